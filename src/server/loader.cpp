#include "server/loader.h"

#include "server/identity.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::server {

namespace {

void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

bool ownedSafely(const struct stat &st)
{
    return (st.st_uid == 0 || st.st_uid == ::getuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string checkLibrary(const std::string &path)
{
    if (!std::filesystem::path(path).is_absolute())
        return "the library is not an absolute path: " + path;
    struct stat file{}, folder{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return "the library is not a regular file: " + path;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!ownedSafely(file) || ::stat(parent.c_str(), &folder) != 0 || !ownedSafely(folder))
        return "the library or its folder may be changed by another user: " + path;
    return {};
}

// One handle per library, shared by everything made from it.
std::mutex modulesMutex;
std::map<std::string, std::weak_ptr<ServerModule>> modules;

template <typename F> bool resolve(void *handle, const char *name, F &function)
{
    function = reinterpret_cast<F>(::dlsym(handle, name));
    return function != nullptr;
}

} // namespace

std::shared_ptr<ServerModule> ServerModule::load(const std::string &libraryPath, std::string *error)
{
    if (std::string refused = checkLibrary(libraryPath); !refused.empty()) {
        setError(error, refused);
        return nullptr;
    }
    std::lock_guard lock(modulesMutex);
    if (auto loaded = modules[libraryPath].lock())
        return loaded;
    void *handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = ::dlerror();
        setError(error, std::string("cannot load ") + libraryPath + ": " + (reason ? reason : "unknown error"));
        return nullptr;
    }
    std::shared_ptr<ServerModule> module(new ServerModule);
    module->path_ = libraryPath;
    module->handle_ = handle;
    if (!resolve(handle, "DllRegisterServer", module->register_) ||
        !resolve(handle, "DllUnregisterServer", module->unregister_) ||
        !resolve(handle, "DllGetClassObject", module->getClassObject_) ||
        !resolve(handle, "DllCanUnloadNow", module->canUnloadNow_)) {
        setError(error, libraryPath + " is no server library: an entry point is missing");
        return nullptr;
    }
    modules[libraryPath] = module;
    return module;
}

ServerModule::~ServerModule()
{
    // A library that still has live objects stays loaded; unloading it would pull their code away.
    if (handle_ && (!canUnloadNow_ || canUnloadNow_() == hr::Ok))
        ::dlclose(handle_);
}

HResult ServerModule::registerServer() const { return register_(); }
HResult ServerModule::unregisterServer() const { return unregister_(); }
HResult ServerModule::canUnloadNow() const { return canUnloadNow_(); }

FactoryRef ServerModule::classFactory(const Guid &classId, HResult *result) const
{
    void *object = nullptr;
    const HResult hr = getClassObject_(&classId, &kClassFactoryIid, &object);
    if (result)
        *result = hr;
    return FactoryRef(hr == hr::Ok ? static_cast<ClassFactory *>(object) : nullptr);
}

std::shared_ptr<AutomationObject> createControl(const ClassEntry &entry, Site &site, std::string *error)
{
    auto module = ServerModule::load(entry.library, error);
    if (!module)
        return nullptr;
    HResult result = hr::Ok;
    FactoryRef factory = module->classFactory(entry.classId, &result);
    if (!factory) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
        setError(error, entry.library + " has no factory for " + toString(entry.classId) + " (" + code + ")");
        return nullptr;
    }
    auto control = factory->CreateInstance(site);
    factory.reset();
    if (!control) {
        setError(error, "the factory of " + entry.progId + " could not create a control");
        return nullptr;
    }
    // The control is destroyed before the module it came from lets go of its library.
    struct Holder {
        std::shared_ptr<ServerModule> module;
        std::shared_ptr<AutomationObject> control;
    };
    auto holder = std::make_shared<Holder>(Holder{std::move(module), std::move(control)});
    return std::shared_ptr<AutomationObject>(holder, holder->control.get());
}

std::shared_ptr<AutomationObject> createControlByProgId(const Registry &registry, std::string_view progId, Site &site,
                                                  std::string *error)
{
    if (auto entry = registry.findByProgId(progId))
        return createControl(*entry, site, error);
    setError(error, "no class is registered as " + std::string(progId) + " in " + registry.folder().string());
    return nullptr;
}

std::shared_ptr<AutomationObject> createControlByClassId(const Registry &registry, const Guid &classId, Site &site,
                                                   std::string *error)
{
    if (auto entry = registry.findByClassId(classId))
        return createControl(*entry, site, error);
    setError(error, "no class is registered as " + toString(classId) + " in " + registry.folder().string());
    return nullptr;
}

} // namespace qph::server
