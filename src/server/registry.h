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

// The text of an entry as it is stored, and back. Parsing fails (nullopt) on a malformed line
// or when ProgID, ClassID or Library is missing.
std::string formatEntry(const ClassEntry &entry);
std::optional<ClassEntry> parseEntry(std::string_view text);

// Where the installed package registers the control for every user (its postinst).
inline constexpr std::string_view kSystemRegistryFolder = "/var/lib/QuenloParameterHandling/registry";

// The folder of class entries, one file per class, named after its class id. Hosts find their
// controls here by ProgID or class id; DllRegisterServer writes here. Look-ups read the folders
// of `readAfter` after it, in order, and a class found earlier hides the same class later;
// writing and removing touch `folder` only.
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

    std::optional<ClassEntry> findByClassId(const Guid &classId) const;
    // ProgIDs compare without regard to letter case.
    std::optional<ClassEntry> findByProgId(std::string_view progId) const;
    // Every readable entry, in file-name order; unreadable files are skipped.
    std::vector<ClassEntry> entries() const;

    // Replaces the class's entry atomically (a reader sees the old or the new file, never a
    // part); creates the folder when needed. Values must be single lines.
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
