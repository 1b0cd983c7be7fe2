#pragma once

#include "automation/variant.h"

#include <span>
#include <string>
#include <string_view>

namespace qph {

// A member of a late-bound object: a name ("Left") or a dispatch id (28, -501, 1745027072).
class Member {
public:
    Member(const char *name) : name_(name) {}
    Member(std::string name) : name_(std::move(name)) {}
    Member(Int32 dispid) : id_(dispid), byId_(true) {}

    bool byId() const { return byId_; }
    Int32 id() const { return id_; }
    const std::string &name() const { return name_; }
    // As the caller addressed it: the name, or the id in decimal.
    std::string text() const { return byId_ ? std::to_string(id_) : name_; }
    // True when this member is `name` (any letter case) or carries `dispid`.
    bool is(std::string_view name, Int32 dispid) const;
    bool is(std::string_view name) const;

private:
    std::string name_;
    Int32 id_ = 0;
    bool byId_ = false;
};

// An object addressed late: properties by name or dispatch id, members called with arguments
// by reference. What an object does not have fails with 438.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    virtual std::string className() const = 0;
    virtual Variant get(const Member &member);
    virtual void set(const Member &member, const Variant &value);
    virtual Variant call(const Member &member, std::span<Variant> args);
};

// The object a reference holds; an empty reference (Nothing) fails with 91 "Object variable or
// With block variable not set" instead of crashing.
AutomationObject &deref(const ObjectRef &object);

// The dispatch ids the control uses on the HMI kit's elements.
namespace dispid {
inline constexpr Int32 LayoutTyp = 4;                  // picture box, language text
inline constexpr Int32 BackColor = 17;                 // language text
inline constexpr Int32 TextId = 28;                    // language text
inline constexpr Int32 Lookup = 34;                    // language selector
inline constexpr Int32 KeyPicture = 40;                // key
inline constexpr Int32 StdBackColor = -501;            // picture box
inline constexpr Int32 StdFont = -512;
inline constexpr Int32 ScrollPosition = 0x68030000;    // 1745027072
inline constexpr Int32 ScrollMax = 0x68030002;         // 1745027074
inline constexpr Int32 ScrollLayoutTyp = 0x68030004;   // 1745027076
inline constexpr Int32 ScrollRefresh = 0x68030006;     // 1745027078
// Standard font attributes.
inline constexpr Int32 FontName = 0;
inline constexpr Int32 FontSize = 2;
inline constexpr Int32 FontBold = 3;
inline constexpr Int32 FontWeight = 7;
inline constexpr Int32 FontCharset = 8;
} // namespace dispid

} // namespace qph
