#pragma once

#include "server/class_factory.h"
#include "server/com_types.h"

#include <memory>
#include <string>

namespace qph {
class ParameterH;
}

// The server side of the library: its class factory and its self-registration, linked into
// QuenloParameterHandling.so and into this project's own hosts that create the control
// in-process. It is not installed: embedders reach the control through the library's entry
// points (server/loader.h) or through qph::qt::QtSite.
namespace qph::server {

// The factory of ParameterH in this module, with one reference for the caller.
FactoryRef classFactory();

// What DllGetClassObject answers: the factory for (kClassId, kClassFactoryIid), else an error.
HResult getClassObject(const Guid *classId, const Guid *interfaceId, void **object);

// S_OK when no control of this module lives and no factory is referenced or locked.
HResult canUnloadNow();

// Writes the registry entry of every class of the library, naming `libraryPath` as its module;
// removes them again. `error` (optional) receives why a call failed.
HResult registerServer(const std::string &libraryPath, std::string *error = nullptr);
HResult unregisterServer(std::string *error = nullptr);

// A control of this module, for in-process hosts (qph-trace, the panel), counted like those the
// factory makes. Null when it cannot be created.
std::shared_ptr<ParameterH> createControl(Site &site);

} // namespace qph::server
