/*
 * Turns project-relative names and Windows drive paths into local paths, checking each name
 * beneath a folder held open. ProjectPathResolver and DriveMapping::localPath() both rely on
 * resolveInside(), which opens the name only to test it and returns text. DriveMapping::locate()
 * stops earlier: it splits a path into folder and name without looking at the disk beneath the
 * folder.
 */
#include "runtime/files/project_paths.h"

#include "automation/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>

namespace qph::runtime {

using namespace safe_open;

std::optional<std::string> resolveInside(const Folder &root, const std::string &name)
{
    const auto spelt = root.spelling(name);
    if (spelt.empty())
        return std::nullopt;
    // A missing part is a missing picture; only a way out of the folder is refused.
    const int error = root.openBeneath(name, O_PATH).error;
    // Other errors, ENOENT among them, fall through and still give a path.
    if (error == EXDEV || error == ELOOP || error == EBADF)
        return std::nullopt;
    std::string path = root.path();
    for (const auto &part : spelt)
        path += "/" + part;
    return path;
}

std::optional<std::string> resolveInside(const std::string &root, const std::string &name)
{
    int error = 0;
    return resolveInside(Folder::open(root, error), name);
}

ProjectPathResolver::ProjectPathResolver(const std::string &folder)
{
    int error = 0;
    folder_ = Folder::open(folder, error);
}

std::string ProjectPathResolver::ResolvePath(const std::string &name)
{
    if (auto path = resolveInside(folder_, name))
        return *path;
    // A backslash is an ordinary character in a Linux file name, so "../a.gif" becomes the single
    // name "..\a.gif" and cannot climb out. An empty name becomes "\", or the result would be the
    // folder itself.
    std::string flat = name.empty() ? "\\" : name;
    std::replace(flat.begin(), flat.end(), '/', '\\');
    return folder_.path() + "/" + flat;
}

void DriveMapping::map(char drive, const std::string &folder)
{
    int error = 0;
    map(drive, Folder::open(folder, error));
}

void DriveMapping::map(char drive, Folder folder) { drives_[asciiUpper(drive)] = std::move(folder); }

bool DriveMapping::mapped(char drive) const
{
    const auto found = drives_.find(asciiUpper(drive));
    // A drive whose folder failed to open keeps its entry but counts as unmapped.
    return found != drives_.end() && found->second.valid();
}

std::optional<DriveMapping::Located> DriveMapping::locate(const std::string &path) const
{
    // The length test comes first because the others index up to path[2]. "C:x.log" is refused: it
    // has no separator after the colon.
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/') ||
        !std::isalpha(static_cast<unsigned char>(path[0])))
        return std::nullopt;
    const auto drive = drives_.find(asciiUpper(path[0]));
    if (drive == drives_.end() || !drive->second.valid() || plantNameParts(path.substr(3)).empty())
        return std::nullopt;
    // "C:\Logs\x.log" gives the folder of C and the name "Logs\x.log".
    return Located{drive->second, path.substr(3)};
}

std::optional<std::string> DriveMapping::localPath(const std::string &path) const
{
    const auto located = locate(path);
    return located ? resolveInside(located->folder, located->name) : std::nullopt;
}

} // namespace qph::runtime
