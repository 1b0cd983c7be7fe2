#pragma once

#include "server/com_types.h"

#include <memory>

namespace qph {
class AutomationObject;
class Site;
} // namespace qph

namespace qph::server {

// The class factory DllGetClassObject hands out (interface id kClassFactoryIid). It counts its
// references like a COM object: the pointer a host receives carries one reference, which the
// host gives back with Release. A host that keeps the factory for later may LockServer(true)
// to keep the library loaded while it holds no control.
class ClassFactory {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual HResult LockServer(bool lock) = 0;
    // A new ParameterH on the host's site, which must outlive it; null when it cannot be
    // created. While the control lives the library cannot be unloaded. Never throws.
    // The control comes as its automation interface: a host in another module reaches the
    // control's code only through these virtual members (Maschine and Start by dispatch id),
    // never through its own copy of the class.
    virtual std::shared_ptr<AutomationObject> CreateInstance(Site &site) = 0;

protected:
    ~ClassFactory() = default;
};

// A factory reference that gives itself back.
struct FactoryRelease {
    void operator()(ClassFactory *factory) const { factory->Release(); }
};
using FactoryRef = std::unique_ptr<ClassFactory, FactoryRelease>;

} // namespace qph::server
