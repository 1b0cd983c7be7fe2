#pragma once

#include "automation/variant.h"
#include "runtime/modbus/modbus_channel.h"

#include <functional>
#include <string>

namespace qph::modbus {

// A store some of whose writes are awaited off the caller's thread.
class DeferredWrites {
public:
    using Settled = std::function<void(const WriteResult &)>;
    // Called on that other thread just before the write leaves: an empty answer lets it go, any
    // other is why it must not, and the write is settled as refused with it, never sent.
    using Leaving = std::function<std::string()>;
    virtual ~DeferredWrites() = default;
    // Hands the write of `name` over and returns at once: true, and `settled` is called once
    // later, on another thread, with its result; false for a name this store does not defer
    // (write it with WriteVariable). A write refused before it is sent fails here, as
    // WriteVariable fails, and neither `leaving` nor `settled` is called.
    virtual bool writeLater(const std::string &name, const Variant &value, Settled settled, Leaving leaving = {}) = 0;
};

} // namespace qph::modbus
