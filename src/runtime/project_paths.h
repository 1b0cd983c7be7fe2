#pragma once

#include "platform/outside_objects.h"

#include <map>
#include <optional>
#include <string>

namespace qph::runtime {

// Resolves a relative name ("Standard\OK_1280.gif", "\" or "/" between the parts) inside
// `root`, matching every part case-insensitively as a Windows project expects. Nothing when the
// name would leave the root: an absolute name, a drive letter, a ".." part, or a symbolic link
// whose target lies outside. A part that does not exist is kept as written.
std::optional<std::string> resolveInside(const std::string &root, const std::string &name);

// The project folder's picture resolver. A name that would leave the folder resolves to a path
// that cannot exist (the name flattened into one file name inside the folder), so it fails to
// load and is reported like a missing picture.
class ProjectPathResolver : public PathResolver {
public:
    explicit ProjectPathResolver(std::string folder) : folder_(std::move(folder)) {}
    std::string ResolvePath(const std::string &name) override;

private:
    std::string folder_;
};

// Where the Windows drives of the plant's paths live on this machine: "C:\RuzuzEdodad\x.log"
// lies inside the folder mapped to C, found as resolveInside() finds it.
class DriveMapping {
public:
    // Drive letters in any case; folders as given.
    void map(char drive, std::string folder);
    const std::map<char, std::string> &drives() const { return drives_; }
    // The local path of a Windows path on a mapped drive, or of an absolute local path as it
    // stands; nothing for an unmapped drive, a relative path or a path that would leave its
    // drive's folder.
    std::optional<std::string> localPath(const std::string &path) const;

private:
    std::map<char, std::string> drives_;
    std::map<char, std::string> realRoots_; // the folders absolute and with their links resolved
};

} // namespace qph::runtime
