#pragma once

#include "platform/outside_objects.h"
#include "runtime/modbus/deferred_writes.h"
#include "runtime/modbus/in_turn.h"

#include <memory>
#include <string>

namespace qph::runtime {

// Any store's writes on a thread of their own, one after the other in the order they were
// handed over, for a trail whose sending line is a round trip to another process: the press
// never waits for it. Reads and WriteVariable pass through on the caller's thread. The store
// must be safe to use from two threads (the panel's TagStore is).
class DeferringStore final : public VariableAccess, public modbus::DeferredWrites {
public:
    explicit DeferringStore(std::shared_ptr<VariableAccess> store);
    ~DeferringStore() override; // what still waits its turn is refused unsent
    DeferringStore(const DeferringStore &) = delete;
    DeferringStore &operator=(const DeferringStore &) = delete;

    Variant ReadVariable(const std::string &name) override { return store_->ReadVariable(name); }
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override
    {
        store_->WriteVariable(name, value, result);
    }
    // Every name is deferred.
    bool writeLater(const std::string &name, const Variant &value, Settled settled, Leaving leaving = {}) override;

private:
    struct Pending {
        std::string name;
        Variant value;
        Settled settled;
        Leaving leaving;
    };
    modbus::WriteResult write(Pending &pending);
    static void tell(const Pending &pending, const modbus::WriteResult &result) noexcept;

    std::shared_ptr<VariableAccess> store_;
    modbus::InTurn<Pending> writes_; // last: its thread starts once everything above exists
};

} // namespace qph::runtime
