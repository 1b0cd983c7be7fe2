/*
 * Stands in for the panel around a control and lets a test look at the result from outside.
 * PanelSite hands out elements and keeps a share of each by display name, so a test reads back
 * through property() what the control has set. Errors travel the other way: a reporter made by the
 * site appends them to the site's own list. LocalVariables is a separate in-memory store, filled
 * by plantConfiguration(), that can be given to the site directly or placed behind a routing
 * access.
 */
#pragma once

// A quiet host for a ParameterH in the Modbus tests: elements keep whatever is set on them, the
// surface draws nothing, the log file is missing, and error reports are collected. The process
// variables come from the VariableAccess the test gives it.
#include "automation/runtime_error.h"
#include "platform/site.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qph::modbus::test {

class PanelElement : public AutomationObject {
public:
    explicit PanelElement(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }
    Variant get(const Member &member) override
    {
        // A property that was never set reads as Int16 0 instead of raising, so a 0 does not prove
        // that anyone wrote it.
        auto it = properties_.find(member.text());
        return it == properties_.end() ? Variant(Int16(0)) : it->second;
    }
    void set(const Member &member, const Variant &value) override { properties_[member.text()] = value; }
    Variant call(const Member &, std::span<Variant>) override { return Variant(""); }

private:
    std::string name_;
    std::map<std::string, Variant> properties_;
};

struct Report {
    std::string description, source, message;
};

// Holds the list by reference, so the PanelSite that owns it must outlive each reporter it has
// made.
class Reporter : public AutomationObject {
public:
    explicit Reporter(std::vector<Report> &reports) : reports_(reports) {}
    std::string className() const override { return "ErrorReporter"; }
    Variant call(const Member &member, std::span<Variant> args) override
    {
        // Only a five-argument ErrMessage is recorded, with arguments 1 to 3 as description,
        // source and message; the first and last are dropped. Any other call is ignored and
        // returns an empty Variant.
        if (member.is("ErrMessage") && args.size() == 5)
            reports_.push_back({toString(args[1]), toString(args[2]), toString(args[3])});
        return {};
    }

private:
    std::vector<Report> &reports_;
};

class QuietSurface : public Surface {
public:
    float width() override { return 0; }
    float height() override { return 0; }
    void setWidth(float) override {}
    void setHeight(float) override {}
    void setBackColor(Colour) override {}
    void cls() override {}
    void line(float, float, float, float, Colour) override {}
    void box(float, float, float, float, Colour) override {}
    // Counts bytes, not glyphs, at 100 units each: "M2" is 200 wide and an empty text 0.
    float textWidth(const std::string &text) override { return 100.0f * float(text.size()); }
    void setFontAttribute(std::string_view, const Variant &) override {}
};

// Opening without asking exists() first ends in FileNotFound too, so both ways of looking for a
// file agree.
class NoFiles : public FileAccess {
public:
    bool exists(const std::string &) override { return false; }
    FileStamp stamp(const std::string &) override { raise(err::FileNotFound); }
    std::unique_ptr<TextFile> open(const std::string &) override { raise(err::FileNotFound); }
};

class PanelSite : public Site {
public:
    explicit PanelSite(std::shared_ptr<VariableAccess> variables) : variables_(std::move(variables)) {}

    // Grows until the test empties it; clearing it before a timer call leaves just that cycle's
    // errors.
    std::vector<Report> reports;
    std::map<std::string, std::shared_ptr<PanelElement>> elements;

    ObjectRef createElement(const ElementDesign &design) override
    {
        auto element = std::make_shared<PanelElement>(design.displayName());
        // Seeded from the design so that Visible is right before the control first sets it;
        // without this it would read as Int16 0.
        element->set(Member("Visible"), Variant::boolean(design.visible ? True : False));
        // A second element of the same display name takes over the entry, and property() then sees
        // the newer one only.
        elements[design.displayName()] = element;
        return element;
    }
    Surface &surface() override { return surface_; }
    void messageBox(const std::string &, const std::string &) override {}
    void pumpEvents() override {}
    FileAccess &files() override { return files_; }
    ObjectRef loadPicture(const std::string &) override { raise(err::InvalidPicture); }
    ScreenMetrics screen() override { return {}; }
    std::string moduleFileName() override { return "/usr/lib/QuenloParameterHandling.so"; }
    HostContext &hostContext() override { return host_; }
    // Every call returns the same access, so the control and the test work on one set of
    // variables.
    std::shared_ptr<VariableAccess> createVariableAccess() override { return variables_; }
    std::shared_ptr<PathResolver> createPathResolver() override { raise(err::CantCreateObject); }
    ObjectRef createErrorReporter() override { return std::make_shared<Reporter>(reports); }
    void fallbackReport(const std::string &) override {}

    // An element name that was never created throws std::out_of_range, while an unset property of
    // a known element gives Int16 0.
    Variant property(const std::string &element, const Member &member) { return elements.at(element)->get(member); }

private:
    HostContext host_;
    std::shared_ptr<VariableAccess> variables_;
    QuietSurface surface_;
    NoFiles files_;
};

// The plant configuration a project keeps in the panel itself.
class LocalVariables : public VariableAccess {
public:
    explicit LocalVariables(std::map<std::string, Variant> values) : values_(std::move(values)) {}
    Variant ReadVariable(const std::string &name) override
    {
        auto it = values_.find(name);
        // Names must match exactly; a missing one raises, where an unset element property would
        // read as 0.
        if (it == values_.end())
            raise(err::Unspecified, "no variable " + name, "VariableAccess");
        return it->second;
    }
    // Writing an unknown name adds it, so a later read succeeds; the last argument is left
    // untouched.
    void WriteVariable(const std::string &name, Variant &value, Variant &) override { values_[name] = value; }

private:
    std::map<std::string, Variant> values_;
};

// One machine's plant configuration, as the panel holds it.
inline std::shared_ptr<LocalVariables> plantConfiguration()
{
    return std::make_shared<LocalVariables>(std::map<std::string, Variant>{
        {"parameter<.maschinenanzahl>", Variant(Int16(1))},
        {"Ch-1.param_client<.formatdatum>", Variant(Int16(0))},
        {"parameter<.aufloesung>", Variant(Int16(1280))},
        {"Ch-1.param_client<.arabisch>", Variant::boolean(False)}});
}

} // namespace qph::modbus::test
