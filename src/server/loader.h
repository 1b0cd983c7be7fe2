#pragma once

#include "server/class_factory.h"
#include "server/com_types.h"
#include "server/registry.h"

#include <memory>
#include <string>

// The host side: finding a registered control and creating it from its library, as HMI
// runtimes do with the controls their pages name.
//
//     auto registry = qph::server::Registry::fromEnvironment(&error);
//     auto control = qph::server::createControlByProgId(*registry, qph::server::kProgId, site, &error);
//     control->set(qph::Member("Maschine"), qph::Variant(qph::Int16(1)));
//     control->set(qph::Member("Start"), qph::Variant::boolean(qph::True));
namespace qph::server {

// A loaded server library and its four entry points. It stays loaded while anything made from
// it lives; on destruction it is unloaded only when the library says it can be.
class ServerModule {
public:
    // Refuses a library unless it is a regular file at an absolute path on which every folder,
    // from `/` down and through every symbolic link, belongs to root or the current user and is
    // writable by nobody else, and the file too: a registry entry must not make a host run code
    // that someone else could have put there. The file checked is the file loaded. A library
    // without the four entry points is unloaded at once.
    static std::shared_ptr<ServerModule> load(const std::string &libraryPath, std::string *error = nullptr);
    ~ServerModule();
    ServerModule(const ServerModule &) = delete;
    ServerModule &operator=(const ServerModule &) = delete;

    const std::string &path() const { return path_; }
    HResult registerServer() const;
    HResult unregisterServer() const;
    HResult canUnloadNow() const;
    // The library's factory for `classId`, or null with the library's result in `result`.
    FactoryRef classFactory(const Guid &classId, HResult *result = nullptr) const;

private:
    ServerModule() = default;
    std::string path_;
    void *handle_ = nullptr;
    int fd_ = -1; // the checked file, which the dynamic loader knows by its descriptor
    HResult (*register_)() = nullptr;
    HResult (*unregister_)() = nullptr;
    HResult (*getClassObject_)(const Guid *, const Guid *, void **) = nullptr;
    HResult (*canUnloadNow_)() = nullptr;
};

// A control of the registered class on `site`, made by the factory of the library its entry
// names. The control keeps the library loaded. Null, with the reason in `error`, when the class
// is not registered or its library cannot be loaded or refuses.
std::shared_ptr<AutomationObject> createControl(const ClassEntry &entry, Site &site, std::string *error = nullptr);
std::shared_ptr<AutomationObject> createControlByProgId(const Registry &registry, std::string_view progId, Site &site,
                                                  std::string *error = nullptr);
std::shared_ptr<AutomationObject> createControlByClassId(const Registry &registry, const Guid &classId, Site &site,
                                                   std::string *error = nullptr);

} // namespace qph::server
