#include "server/loader.h"

#include "safe_open/checked_path.h"
#include "server/identity.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <link.h>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qph::server {

using namespace safe_open;

namespace {

void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// One handle per library file, shared by everything made from it. A file is known by its device
// and inode, as the dynamic loader knows it: a path may name another file by the next load.
std::mutex modulesMutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<ServerModule>> modules;

// Null when `handle` has the entry point `name`, otherwise the name that is missing.
template <typename F> const char *resolve(void *handle, const char *name, F &function)
{
    function = reinterpret_cast<F>(::dlsym(handle, name));
    return function ? nullptr : name;
}

// Whether the object behind `handle` was mapped from the file `file`. The dynamic loader hands
// back an object it still holds whenever the name matches, and a /proc/self/fd/N name may have
// named another file when that object was loaded (one glibc never unloads: -z nodelete, a unique
// symbol, or one a caller opened through a descriptor it closed). The mapping of the object's
// dynamic section tells which file it really came from; Unknown when no mapping tells.
enum class Origin { Checked, Other, Unknown };
Origin mappedFrom(void *handle, const struct stat &file)
{
    struct link_map *map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld)
        return Origin::Unknown;
    const auto address = reinterpret_cast<std::uintptr_t>(map->l_ld);
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return Origin::Unknown;
    Origin origin = Origin::Unknown;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        std::uintptr_t start = 0, end = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %llu", &start, &end, &major, &minor, &inode) != 5)
            continue;
        if (address >= start && address < end) {
            origin = ::makedev(major, minor) == file.st_dev && inode == file.st_ino ? Origin::Checked : Origin::Other;
            break;
        }
    }
    std::fclose(maps);
    return origin;
}

// The checked file loaded through a name of its own descriptor, proven to be that file. A name
// that turns out to be held for another object stays taken for good (its descriptor is kept
// open, so the number is never handed out again) and the file is tried under a new number; each
// try uses up one such name, so the tries end.
void *openChecked(FileDescriptor &library, const struct stat &file, const std::string &libraryPath,
                  std::string *error)
{
    for (;;) {
        void *handle = ::dlopen(descriptorPath(library.get()).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *reason = ::dlerror();
            setError(error, "cannot load " + inQuotes(libraryPath) + ": " + (reason ? reason : "unknown error"));
            return nullptr;
        }
        const Origin origin = mappedFrom(handle, file);
        if (origin == Origin::Checked)
            return handle;
        ::dlclose(handle);
        if (origin == Origin::Unknown) {
            setError(error, "cannot load " + inQuotes(libraryPath) +
                                ": cannot tell which file the dynamic loader mapped (/proc/self/maps)");
            return nullptr;
        }
        const int fresh = ::fcntl(library.get(), F_DUPFD_CLOEXEC, 0);
        if (fresh < 0) {
            setError(error, "cannot load " + inQuotes(libraryPath) +
                                ": the dynamic loader handed back another file than the one checked");
            return nullptr;
        }
        library.release();
        library = FileDescriptor(fresh);
    }
}

} // namespace

std::shared_ptr<ServerModule> ServerModule::load(const std::string &libraryPath, std::string *error)
{
    CheckedPath library = openChecked(libraryPath, PathKind::RegularFile);
    if (!library) {
        setError(error, "cannot load " + inQuotes(libraryPath) + ": " + library.refusal);
        return nullptr;
    }
    std::lock_guard lock(modulesMutex);
    auto &known = modules[{library.status.st_dev, library.status.st_ino}];
    if (auto loaded = known.lock())
        return loaded;
    // The checked file itself, through its descriptor: its path may lead elsewhere by now.
    void *handle = openChecked(library.fd, library.status, libraryPath, error);
    if (!handle)
        return nullptr;
    std::shared_ptr<ServerModule> module(new ServerModule);
    module->path_ = libraryPath;
    module->handle_ = handle;
    module->fd_ = library.fd.release();
    for (const char *missing : {resolve(handle, "DllRegisterServer", module->register_),
                                resolve(handle, "DllUnregisterServer", module->unregister_),
                                resolve(handle, "DllGetClassObject", module->getClassObject_),
                                resolve(handle, "DllCanUnloadNow", module->canUnloadNow_)})
        if (missing) {
            setError(error, inQuotes(libraryPath) + " is no server library: " + missing + " is missing");
            // Nothing of it has run but its initialisers; without its unload rule it goes at once.
            module->canUnloadNow_ = nullptr;
            return nullptr;
        }
    known = module;
    return module;
}

ServerModule::~ServerModule()
{
    // A library that still has live objects stays loaded; unloading it would pull their code away.
    if (handle_ && (!canUnloadNow_ || canUnloadNow_() == hr::Ok)) {
        ::dlclose(handle_);
        // The program may hold the same file loaded for its own (it links it); then the name
        // stays the library's too.
        if (void *still = ::dlopen(descriptorPath(fd_).c_str(), RTLD_NOW | RTLD_NOLOAD))
            ::dlclose(still);
        else
            ::close(fd_);
    }
    // Otherwise the descriptor stays open for good: the loader knows the library by its name
    // under /proc/self/fd, which must not come to name another file.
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
    if (auto entry = registry.findByProgId(progId, error))
        return createControl(*entry, site, error);
    return nullptr;
}

std::shared_ptr<AutomationObject> createControlByClassId(const Registry &registry, const Guid &classId, Site &site,
                                                   std::string *error)
{
    if (auto entry = registry.findByClassId(classId, error))
        return createControl(*entry, site, error);
    return nullptr;
}

} // namespace qph::server
