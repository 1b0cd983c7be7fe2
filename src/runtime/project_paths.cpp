#include "runtime/project_paths.h"

#include "automation/text.h"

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

struct Entry {
    std::string name;
    bool link = false; // a symbolic link, which may lead anywhere
};

// The entry of `folder` named `part`: the exact name when it exists, else the first name that
// equals it ignoring case, else `part` itself.
Entry matchEntry(const fs::path &folder, const std::string &part)
{
    std::error_code ec;
    const fs::file_status exact = fs::symlink_status(folder / part, ec);
    if (fs::exists(exact))
        return {part, fs::is_symlink(exact)};
    const QString wanted = QString::fromStdString(part);
    std::vector<Entry> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (QString::fromStdString(entry).compare(wanted, Qt::CaseInsensitive) == 0) {
            std::error_code linkEc;
            matches.push_back({entry, it->is_symlink(linkEc) || linkEc});
        }
    }
    if (matches.empty())
        return {part, false};
    return *std::min_element(matches.begin(), matches.end(),
                             [](const Entry &a, const Entry &b) { return a.name < b.name; });
}

bool isInside(const fs::path &candidate, const fs::path &root)
{
    const auto [rootEnd, candidateIt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    return rootEnd == root.end();
}

// resolveInside() below a root that is already absolute and free of links.
std::optional<std::string> resolveBelow(const fs::path &realRoot, const std::string &name)
{
    if (name.empty() || name.front() == '\\' || name.front() == '/' ||
        (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))))
        return std::nullopt;
    const auto parts = splitParts(name);
    if (parts.empty() || std::find(parts.begin(), parts.end(), "..") != parts.end())
        return std::nullopt;

    std::error_code ec;
    fs::path path = realRoot;
    bool linked = false;
    for (const auto &part : parts) {
        const Entry entry = matchEntry(path, part);
        path /= entry.name;
        linked = linked || entry.link;
    }
    // Plain entries below the real root, without "..", stay inside it. The log is looked up in
    // every poll cycle, so the full walk is kept for paths that go through a link.
    if (!linked)
        return path.string();
    // Symbolic links are followed here, so a link that points out of the root is caught.
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec || !isInside(real, realRoot))
        return std::nullopt;
    return path.string();
}

std::optional<fs::path> realFolder(const std::string &root)
{
    std::error_code ec;
    fs::path real = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec)
        return std::nullopt;
    return real;
}

} // namespace

std::optional<std::string> resolveInside(const std::string &root, const std::string &name)
{
    const auto realRoot = realFolder(root);
    return realRoot ? resolveBelow(*realRoot, name) : std::nullopt;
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
    const char letter = asciiUpper(drive);
    // Resolved once: the drive folders are the run folder's own, and every poll cycle looks up
    // the log through them.
    if (const auto real = realFolder(folder))
        realRoots_[letter] = real->string();
    else
        realRoots_.erase(letter);
    drives_[letter] = std::move(folder);
}

std::optional<std::string> DriveMapping::localPath(const std::string &path) const
{
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
        std::isalpha(static_cast<unsigned char>(path[0]))) {
        const auto drive = realRoots_.find(asciiUpper(path[0]));
        if (drive == realRoots_.end())
            return std::nullopt;
        return resolveBelow(drive->second, path.substr(3));
    }
    if (!path.empty() && path.front() == '/')
        return path;
    return std::nullopt;
}

} // namespace qph::runtime
