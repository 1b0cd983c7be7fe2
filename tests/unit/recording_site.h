#pragma once

// A small host for one control: elements that take every property and call, a surface that
// counts what is drawn, no files, no pictures: the site a host of the registered library gives
// the control it creates through the library's factory.
#include <automation/runtime_error.h>
#include <platform/site.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qph::testing {

class RecordingElement final : public AutomationObject {
public:
    std::string className() const override { return "RecordingElement"; }
    // Reading a property that was not set inserts an empty Variant, so properties also lists names
    // that were only read.
    Variant get(const Member &member) override { return properties[member.text()]; }
    void set(const Member &member, const Variant &value) override { properties[member.text()] = value; }
    Variant call(const Member &, std::span<Variant>) override { return {}; }
    std::map<std::string, Variant> properties;
};

class CountingSurface final : public Surface {
public:
    float width() override { return w; }
    float height() override { return h; }
    void setWidth(float twips) override { w = twips; }
    void setHeight(float twips) override { h = twips; }
    void setBackColor(Colour) override {}
    void cls() override {}
    // Lines and boxes share one counter, and cls does not reset it.
    void line(float, float, float, float, Colour) override { ++lines; }
    void box(float, float, float, float, Colour) override { ++lines; }
    // Counts bytes, not characters: a two-byte UTF-8 letter is 240 wide.
    float textWidth(const std::string &text) override { return 120.0f * float(text.size()); }
    void setFontAttribute(std::string_view, const Variant &) override {}
    float w = 0, h = 0;
    int lines = 0;
};

class NoFiles final : public FileAccess {
public:
    // No path exists here, and asking for a stamp or opening a file regardless raises 53.
    bool exists(const std::string &) override { return false; }
    FileStamp stamp(const std::string &) override { raise(53); }
    std::unique_ptr<TextFile> open(const std::string &) override { raise(53); }
};

class RecordingSite final : public Site {
public:
    RecordingSite(std::shared_ptr<VariableAccess> variables, ObjectRef reporter)
        : variables_(std::move(variables)), reporter_(std::move(reporter))
    {
    }
    ObjectRef createElement(const ElementDesign &design) override
    {
        auto element = std::make_shared<RecordingElement>();
        // The map shares the element with the caller, so the test sees later property changes. A
        // second element of the same display name replaces the first one here.
        elements[design.displayName()] = element;
        return element;
    }
    Surface &surface() override { return canvas; }
    // Only the text is kept; the second argument is dropped.
    void messageBox(const std::string &text, const std::string &) override { messages.push_back(text); }
    void pumpEvents() override {}
    FileAccess &files() override { return noFiles; }
    ObjectRef loadPicture(const std::string &) override { raise(481); }
    ScreenMetrics screen() override { return {}; }
    std::string moduleFileName() override { return "/usr/lib/QuenloParameterHandling.so"; }
    HostContext &hostContext() override { return host_; }
    // Each call returns the same object, as createErrorReporter does, so nothing new is created in
    // spite of the name.
    std::shared_ptr<VariableAccess> createVariableAccess() override { return variables_; }
    std::shared_ptr<PathResolver> createPathResolver() override { raise(429); }
    ObjectRef createErrorReporter() override { return reporter_; }
    void fallbackReport(const std::string &line) override { fallback.push_back(line); }

    std::map<std::string, std::shared_ptr<RecordingElement>> elements;
    std::vector<std::string> messages, fallback;
    CountingSurface canvas;
    NoFiles noFiles;

private:
    HostContext host_;
    std::shared_ptr<VariableAccess> variables_;
    ObjectRef reporter_;
};

} // namespace qph::testing
