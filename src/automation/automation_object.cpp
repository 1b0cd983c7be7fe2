/*
 * Supplies member matching, the check for empty object references, and default members that raise
 * 438 until a subclass overrides them.
 */
#include "automation/automation_object.h"

#include "automation/runtime_error.h"
#include "automation/text.h"

namespace qph {

bool Member::is(std::string_view name) const
{
    // A member addressed by id matches no name, not even an empty one.
    return !byId_ && equalsIgnoringCase(name_, name);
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
