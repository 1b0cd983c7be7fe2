#include "control_factory.h"

#include "server/class_factory.h"
#include "server/identity.h"
#include "server/server.h"

#include <QuenloParameterHandling/registry.h>

#include <iostream>

std::shared_ptr<qph::ParameterH> createControlByProgId(qph::Site &site, std::string_view progId)
{
    using namespace qph::server;
    // The ProgID is resolved to its class id through the registry when the class is registered;
    // an unregistered panel still knows the class that is linked into it.
    Guid classId = kClassId;
    bool known = progId == kProgId;
    std::string why; // names every registry entry that was not used, and its reason
    if (auto registry = QuenloParameterHandling::Registry::fromEnvironment(&why))
        if (auto entry = registry->findByProgId(std::string(progId), &why))
            if (auto id = parseGuid(entry->classId)) {
                classId = *id;
                known = true;
            }
    if (!known) {
        std::cerr << "qph-panel: cannot make a control of " << progId << ": " << why << "\n";
        return {};
    }
    void *object = nullptr;
    if (getClassObject(&classId, &kClassFactoryIid, &object) != 0 || !object) {
        std::cerr << "qph-panel: the class of " << progId << " has no factory in this panel\n";
        return {};
    }
    FactoryRef factory(static_cast<ClassFactory *>(object));
    return std::dynamic_pointer_cast<qph::ParameterH>(factory->CreateInstance(site));
}
