#pragma once

#include <QuenloParameterHandling/version.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

// One registered class: what a host needs to create it.
struct RegisteredClass {
    std::string progId;  // "QuenloParameterHandling.ParameterH"
    std::string classId; // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
    std::string library; // absolute path of the module that serves the class
};

// The folders of class entries hosts find their controls in, one file per class: the user's
// own, then the one the installed package registers the control in for every user. Every
// folder and entry is opened as the loader opens a library: nobody but root and the current
// user may be able to change them.
class Registry {
public:
    // `folder` alone (absolute).
    explicit Registry(const std::string &folder);
    // $QPH_REGISTRY alone, else $XDG_DATA_HOME/QuenloParameterHandling/registry, else
    // ~/.local/share/QuenloParameterHandling/registry, each of the latter two before the
    // system folder; null, with the reason in `error`, for a relative path.
    static std::unique_ptr<Registry> fromEnvironment(std::string *error = nullptr);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // The folders looked in, in order.
    std::vector<std::string> folders() const;
    // ProgIDs compare without regard to letter case. Nothing when the class is not registered,
    // with a message in `error` that names every entry skipped on the way and why.
    std::optional<RegisteredClass> findByProgId(const std::string &progId, std::string *error = nullptr) const;
    std::optional<RegisteredClass> findByClassId(const std::string &classId, std::string *error = nullptr) const;
    // Every usable entry; each one skipped is named in `refused` with the reason.
    std::vector<RegisteredClass> entries(std::vector<std::string> *refused = nullptr) const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

// A server library loaded as a host loads the one an entry names, with the same checks as the
// registry's entries: an absolute path to a regular file that nobody but root and the current
// user can change, nor any folder above it. It stays loaded while this object lives, and longer
// while a control it made is alive.
class ServerLibrary {
public:
    // Null, with the reason in `error`, for a library refused or without the four entry points.
    static std::unique_ptr<ServerLibrary> load(const std::string &path, std::string *error = nullptr);
    ~ServerLibrary();
    ServerLibrary(const ServerLibrary &) = delete;
    ServerLibrary &operator=(const ServerLibrary &) = delete;

    std::string path() const;
    // Its class entries written into, or removed from, the first folder of
    // Registry::fromEnvironment(); false when the library reports a failure.
    bool registerServer() const;
    bool unregisterServer() const;
    // False while anything the library made is alive or its factory is locked.
    bool canUnloadNow() const;

private:
    ServerLibrary();
    struct Private;
    std::unique_ptr<Private> const d;
};

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
