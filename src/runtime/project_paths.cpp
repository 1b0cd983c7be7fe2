#include "runtime/project_paths.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qph::runtime {

namespace {

std::vector<std::string> splitParts(const std::string &name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + '\\') {
        if (c == '\\' || c == '/') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// The entry of `folder` named `part`: the exact name when it exists, else the first name that
// equals it ignoring case, else `part` itself.
std::string matchEntry(const fs::path &folder, const std::string &part)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / part, ec)))
        return part;
    const QString wanted = QString::fromStdString(part);
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (QString::fromStdString(entry).compare(wanted, Qt::CaseInsensitive) == 0)
            matches.push_back(entry);
    }
    if (matches.empty())
        return part;
    return *std::min_element(matches.begin(), matches.end());
}

bool isInside(const fs::path &candidate, const fs::path &root)
{
    const auto [rootEnd, candidateIt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    return rootEnd == root.end();
}

} // namespace

std::optional<std::string> resolveInside(const std::string &root, const std::string &name)
{
    if (name.empty() || name.front() == '\\' || name.front() == '/' ||
        (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))))
        return std::nullopt;
    const auto parts = splitParts(name);
    if (parts.empty() || std::find(parts.begin(), parts.end(), "..") != parts.end())
        return std::nullopt;

    std::error_code ec;
    const fs::path realRoot = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec)
        return std::nullopt;
    fs::path path = realRoot;
    for (const auto &part : parts)
        path /= matchEntry(path, part);
    // Symbolic links are followed here, so a link that points out of the root is caught.
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec || !isInside(real, realRoot))
        return std::nullopt;
    return path.string();
}

std::string ProjectPathResolver::ResolvePath(const std::string &name)
{
    if (auto path = resolveInside(folder_, name))
        return *path;
    std::string flat = name.empty() ? "\\" : name;
    std::replace(flat.begin(), flat.end(), '/', '\\');
    return (fs::path(folder_) / flat).string();
}

void DriveMapping::map(char drive, std::string folder)
{
    drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))] = std::move(folder);
}

std::optional<std::string> DriveMapping::localPath(const std::string &path) const
{
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
        std::isalpha(static_cast<unsigned char>(path[0]))) {
        const auto drive = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
        if (drive == drives_.end())
            return std::nullopt;
        return resolveInside(drive->second, path.substr(3));
    }
    if (!path.empty() && path.front() == '/')
        return path;
    return std::nullopt;
}

} // namespace qph::runtime
