#include "server/server.h"

#include "control/parameter_h.h"
#include "server/identity.h"

#include <atomic>

namespace qph::server {

// The dispatch ids the control answers to and the ids registration publishes are one set.
static_assert(kDispatchMembers[0].dispid == dispid::Maschine);
static_assert(kDispatchMembers[1].dispid == dispid::Start);
static_assert(kDispatchMembers[2].dispid == dispid::Rahmen);
static_assert(kEventMembers[0].dispid == dispid::ValueEvent);

namespace {

// What keeps the module loaded: live controls, references to the factory, and host locks.
std::atomic<long> liveControls{0};
std::atomic<long> factoryReferences{0};
std::atomic<long> serverLocks{0};

// Decrements without going below zero, so that a host's extra Release cannot make the count lie.
long decrement(std::atomic<long> &count)
{
    long value = count.load();
    while (value > 0 && !count.compare_exchange_weak(value, value - 1)) {
    }
    return value > 0 ? value - 1 : 0;
}

struct ControlDeleter {
    void operator()(ParameterH *control) const noexcept
    {
        delete control;
        decrement(liveControls);
    }
};

class ParameterHFactory final : public ClassFactory {
public:
    std::uint32_t AddRef() override { return std::uint32_t(++factoryReferences); }
    std::uint32_t Release() override { return std::uint32_t(decrement(factoryReferences)); }

    HResult LockServer(bool lock) override
    {
        if (lock)
            ++serverLocks;
        else
            decrement(serverLocks);
        return hr::Ok;
    }

    std::shared_ptr<AutomationObject> CreateInstance(Site &site) override { return createControl(site); }
};

// One factory per module; it is never destroyed while a host may still hold it.
ParameterHFactory factory;

} // namespace

FactoryRef classFactory()
{
    factory.AddRef();
    return FactoryRef(&factory);
}

HResult getClassObject(const Guid *classId, const Guid *interfaceId, void **object)
{
    if (!object)
        return hr::Pointer;
    *object = nullptr;
    if (!classId || !interfaceId)
        return hr::Pointer;
    if (*classId != kClassId)
        return hr::ClassNotAvailable;
    if (*interfaceId != kClassFactoryIid)
        return hr::NoInterface;
    *object = static_cast<ClassFactory *>(classFactory().release());
    return hr::Ok;
}

HResult canUnloadNow()
{
    return liveControls == 0 && factoryReferences == 0 && serverLocks == 0 ? hr::Ok : hr::False;
}

std::shared_ptr<ParameterH> createControl(Site &site)
{
    ParameterH *control = nullptr;
    try {
        control = new ParameterH(site);
    } catch (...) {
        // A factory hands back no control rather than an exception; the loader reports the null.
        return nullptr;
    }
    ++liveControls;
    try {
        return std::shared_ptr<ParameterH>(control, ControlDeleter{});
    } catch (...) {
        return nullptr; // shared_ptr has already handed the control to the deleter
    }
}

} // namespace qph::server
