#pragma once

#include "platform/outside_objects.h"
#include "safe_open/beneath.h"

#include <map>
#include <optional>
#include <string>

namespace qph::runtime {

// Resolves a relative name ("Standard\OK_1280.gif", "\" or "/" between the parts) inside
// `root`, matching every part case-insensitively as a Windows project expects. Nothing when the
// name would leave the root: an absolute name, a drive letter, a ".." part, or a symbolic link
// whose target lies outside. A part that does not exist is kept as written.
std::optional<std::string> resolveInside(const safe_open::Folder &root, const std::string &name);
std::optional<std::string> resolveInside(const std::string &root, const std::string &name);

// The project folder's picture resolver. A name that would leave the folder resolves to a path
// that cannot exist (the name flattened into one file name inside the folder), so it fails to
// load and is reported like a missing picture.
class ProjectPathResolver : public PathResolver {
public:
    explicit ProjectPathResolver(safe_open::Folder folder) : folder_(std::move(folder)) {}
    explicit ProjectPathResolver(const std::string &folder);
    std::string ResolvePath(const std::string &name) override;

private:
    safe_open::Folder folder_;
};

// Where the Windows drives of the plant's paths live on this machine: "C:\RuzuzEdodad\x.log"
// lies inside the folder mapped to C. Each drive's folder is held open from the time it is
// mapped, and every file on it is opened beneath that descriptor (Folder): a drive folder
// replaced later, by a link or another folder, is not followed; the panel keeps the original.
class DriveMapping {
public:
    // Drive letters in any case; the folder is opened now (a folder that cannot be opened maps
    // the drive to nothing: its paths are missing files).
    void map(char drive, const std::string &folder);
    void map(char drive, safe_open::Folder folder);
    bool mapped(char drive) const;

    // A Windows path on a mapped drive as its drive's folder and the name beneath it; nothing
    // for an unmapped drive, a path that is no absolute Windows path, or one that would leave
    // its drive's folder by its name.
    struct Located {
        safe_open::Folder folder;
        std::string name;
    };
    std::optional<Located> locate(const std::string &path) const;

    // The local path of a Windows path on a mapped drive, spelt as the drive has it, for
    // messages and tools; nothing where locate() gives nothing or a link leads out of the drive.
    // The panel's own reads and writes go through locate().
    std::optional<std::string> localPath(const std::string &path) const;

private:
    std::map<char, safe_open::Folder> drives_;
};

} // namespace qph::runtime
