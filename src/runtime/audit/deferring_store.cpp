#include "runtime/audit/deferring_store.h"

#include "automation/trap.h"
#include "runtime/modbus/unconfirmed_write.h"

namespace qph::runtime {

namespace {
constexpr const char *kClosing = " not sent: the panel is closing";
} // namespace

DeferringStore::DeferringStore(std::shared_ptr<VariableAccess> store)
    : store_(std::move(store)), writes_([this](Pending &pending) { tell(pending, write(pending)); })
{
}

DeferringStore::~DeferringStore()
{
    for (const Pending &pending : writes_.stop())
        tell(pending, {modbus::WriteStatus::Refused, "\"" + pending.name + "\"" + kClosing});
}

bool DeferringStore::writeLater(const std::string &name, const Variant &value, Settled settled, Leaving leaving)
{
    Pending pending{name, value, std::move(settled), std::move(leaving)};
    if (!writes_.post(pending))
        tell(pending, {modbus::WriteStatus::Refused, "\"" + name + "\"" + kClosing});
    return true;
}

modbus::WriteResult DeferringStore::write(Pending &pending)
{
    try {
        if (std::string why = pending.leaving ? pending.leaving() : std::string(); !why.empty())
            return {modbus::WriteStatus::Refused, why};
    } catch (...) {
        // Whoever must agree to the write could not say: it does not leave.
        return {modbus::WriteStatus::Refused, "\"" + pending.name + "\" not sent: its record could not be written"};
    }
    try {
        Variant result;
        store_->WriteVariable(pending.name, pending.value, result);
        return {modbus::WriteStatus::Confirmed, {}};
    } catch (const modbus::UnconfirmedWrite &unconfirmed) {
        return {modbus::WriteStatus::Unconfirmed, unconfirmed.info().description};
    } catch (...) {
        // Any other failure of the store counts as never sent, as it does for a write made at once.
        return {modbus::WriteStatus::Refused, currentErrorInfo(std::current_exception()).description};
    }
}

void DeferringStore::tell(const Pending &pending, const modbus::WriteResult &result) noexcept
{
    try {
        if (pending.settled)
            pending.settled(result);
    } catch (...) {
        // Whoever is told records the outcome; its failure must not end the writer's thread.
    }
}

} // namespace qph::runtime
