#pragma once

#include "automation/automation_object.h"
#include "platform/element_design.h"
#include "ports/trace/trace_platform.h"

#include <map>
#include <memory>
#include <string>

namespace qph::trace {

// The font object of a language text or key: its size set is recorded, its reads are silent.
class TraceFont final : public AutomationObject {
public:
    TraceFont(Platform &platform, std::string owner, const FontDesign &font);
    std::string className() const override { return "Font"; }
    Variant get(const Member &member) override;
    void set(const Member &member, const Variant &value) override;

private:
    Platform &platform_;
    std::string owner_;
    std::map<std::string, Variant> attributes_; // keyed by attribute name in lower case
};

// One child element of the control, as the HMI kit would create it. Its properties live in a
// map keyed by the member as addressed (a decimal dispatch id, or a name in any letter case).
class TraceElement final : public AutomationObject {
public:
    TraceElement(Platform &platform, const ElementDesign &design);

    std::string className() const override;
    Variant get(const Member &member) override;
    void set(const Member &member, const Variant &value) override;
    Variant call(const Member &member, std::span<Variant> args) override;

    const std::string &name() const { return name_; }
    const ElementDesign &design() const { return design_; }
    // Sets a property without a transcript line, as the kit or the container would.
    void init(const std::string &prop, const Variant &value);
    // True for a timer whose Enabled is set.
    bool enabled() const;
    // Raises the element's event; false when it has none.
    bool raiseEvent(std::span<Variant> args);

private:
    void store(const std::string &key, const Variant &value);
    std::string lookup(const Variant &id);

    Platform &platform_;
    ElementDesign design_;
    std::string name_;
    std::map<std::string, Variant> props_;
    std::shared_ptr<TraceFont> font_;
};

} // namespace qph::trace
