#include "automation/automation_object.h"

#include "automation/runtime_error.h"

#include <algorithm>
#include <cctype>

namespace qph {

bool Member::is(std::string_view name) const
{
    if (byId_ || name_.size() != name.size())
        return false;
    return std::equal(name_.begin(), name_.end(), name.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool Member::is(std::string_view name, Int32 dispid) const
{
    return byId_ ? id_ == dispid : is(name);
}

AutomationObject &deref(const ObjectRef &object)
{
    if (!object)
        raise(err::ObjectNotSet);
    return *object;
}

Variant AutomationObject::get(const Member &) { raise(err::NotSupported); }
void AutomationObject::set(const Member &, const Variant &) { raise(err::NotSupported); }
Variant AutomationObject::call(const Member &, std::span<Variant>) { raise(err::NotSupported); }

} // namespace qph
