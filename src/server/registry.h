#pragma once

#include "server/com_types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qph::server {

// One registered class: what a host needs to create it (written under [Class]), and the rest of
// its type-library identity as "Section.Key" = value pairs in the order they were written.
struct ClassEntry {
    std::string progId;
    Guid classId;
    std::string library; // absolute path of the module that serves the class
    std::vector<std::pair<std::string, std::string>> values;

    // A value by "Section.Key" ("TypeLib.Version"); empty when the entry has none.
    std::string value(std::string_view key) const;
};

// The text of an entry as it is stored, and back. Values are taken exactly as written after the
// blanks that follow "=" (a trailing blank belongs to the value). Parsing fails (nullopt, the
// line and the reason in `error`) on a malformed line, a line break or NUL inside a line, a key
// given twice, or when ProgID, ClassID or Library is missing.
std::string formatEntry(const ClassEntry &entry);
std::optional<ClassEntry> parseEntry(std::string_view text, std::string *error = nullptr);

// A file of the registry that was not used, and why.
struct RefusedEntry {
    std::filesystem::path file;
    std::string reason;
};

// Where the installed package registers the control for every user (its postinst).
inline constexpr std::string_view kSystemRegistryFolder = "/var/lib/QuenloParameterHandling/registry";

// The folder of class entries, one file per class, named after its class id. Hosts find their
// controls here by ProgID or class id; DllRegisterServer writes here. Look-ups read the folders
// of `readAfter` after it, in order, and a class found earlier hides the same class later;
// writing and removing touch `folder` only. Every folder and entry is opened as the loader opens
// a library (safe_open/checked_path.h): nobody but root and the current user may be able to change
// them, and an entry must be a regular file of 64 KiB at most.
class Registry {
public:
    explicit Registry(std::filesystem::path folder, std::vector<std::filesystem::path> readAfter = {})
        : folder_(std::move(folder)), readAfter_(std::move(readAfter))
    {
    }

    // $QPH_REGISTRY alone, else $XDG_DATA_HOME/QuenloParameterHandling/registry, else
    // ~/.local/share/QuenloParameterHandling/registry, each of the latter two read before the
    // system folder kSystemRegistryFolder. Relative paths are refused.
    static std::optional<Registry> fromEnvironment(std::string *error = nullptr);

    const std::filesystem::path &folder() const { return folder_; }
    const std::vector<std::filesystem::path> &readAfter() const { return readAfter_; }
    std::filesystem::path entryPath(const Guid &classId) const;

    // Null when the class is not registered, with a message in `error` that names every file
    // of the registry skipped on the way and why: a host must hear why its class was not found.
    std::optional<ClassEntry> findByClassId(const Guid &classId, std::string *error = nullptr) const;
    // ProgIDs compare without regard to letter case.
    std::optional<ClassEntry> findByProgId(std::string_view progId, std::string *error = nullptr) const;
    // Every usable entry, in file-name order; each one skipped, or the folder when it is refused,
    // is added to `refused` with the reason.
    std::vector<ClassEntry> entries(std::vector<RefusedEntry> *refused = nullptr) const;

    // Replaces the class's entry atomically (a reader sees the old or the new file, never a
    // part); creates the folder when needed and refuses one that readers would refuse. Values
    // must be single lines that do not start with a blank, so that they read back as written.
    bool write(const ClassEntry &entry, std::string *error = nullptr) const;
    // Removes the class's entry; a class that is not registered is no error.
    bool remove(const Guid &classId, std::string *error = nullptr) const;

private:
    // folder_, then readAfter_: the order of look-ups.
    std::vector<std::filesystem::path> searched() const;

    std::filesystem::path folder_;
    std::vector<std::filesystem::path> readAfter_;
};

} // namespace qph::server
