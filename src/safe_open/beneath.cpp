#include "safe_open/beneath.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <optional>

#include <dirent.h>
#include <glib.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qph::safe_open {

namespace {

// Linux follows at most 40 links in one name; the walk keeps to the same.
constexpr int kMaxLinks = 40;
// openat2 gives EAGAIN when a rename elsewhere races its check of ".."; it is safe to ask again.
constexpr int kRaceRetries = 8;

std::atomic<bool> kernelLacksOpenat2{false};

std::string joined(const std::vector<std::string> &parts, std::size_t count)
{
    std::string name;
    for (std::size_t i = 0; i < count; ++i)
        name += (i ? "/" : "") + parts[i];
    return name.empty() ? "." : name;
}

Opened failed(int error) { return Opened{FileDescriptor(), error}; }

Opened byKernel(int root, const std::string &name, int flags, unsigned mode)
{
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how);
        if (fd >= 0)
            return Opened{FileDescriptor(static_cast<int>(fd)), 0};
        if ((errno != EAGAIN && errno != EINTR) || attempt == kRaceRetries)
            return failed(errno);
    }
}

// The target of the link `part` in `folder`, or nothing when it is no link.
std::optional<std::string> linkTarget(int folder, const std::string &part)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, part.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The kernel's resolution beneath `root`, one part at a time: every part is opened with
// O_NOFOLLOW relative to the folder held before it, a link is read and its target walked the
// same way, and ".." never climbs above the root. Unlike the kernel's, an absolute link whose
// target lies inside the root (`rootPath`, its real path) is walked on from the root, as project
// folders have such links.
Opened byComponents(int root, const std::string &rootPath, const std::vector<std::string> &parts, int flags,
                    unsigned mode)
{
    std::deque<std::string> rest(parts.begin(), parts.end());
    std::vector<FileDescriptor> below; // the folders entered, deepest last
    int links = 0;
    auto current = [&] { return below.empty() ? root : below.back().get(); };
    // The link `part` of the current folder: its target's parts are walked in its place.
    auto expand = [&](const std::string &part, int error) -> int {
        const auto target = linkTarget(current(), part);
        if (!target)
            return error;
        if (++links > kMaxLinks)
            return ELOOP;
        if (target->empty())
            return ENOENT;
        std::string relative = *target;
        if (relative.front() == '/') {
            if (rootPath.empty() || relative.compare(0, rootPath.size(), rootPath) != 0 ||
                (relative.size() > rootPath.size() && relative[rootPath.size()] != '/' && rootPath != "/"))
                return EXDEV;
            relative.erase(0, rootPath.size());
            below.clear();
        }
        std::vector<std::string> targetParts;
        std::string piece;
        for (char c : relative + '/') {
            if (c != '/') {
                piece += c;
            } else if (!piece.empty()) {
                targetParts.push_back(piece);
                piece.clear();
            }
        }
        rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
        if (rest.empty())
            rest.push_back("."); // a link to the root itself
        return 0;
    };

    if (rest.empty())
        rest.push_back(".");
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        const bool last = rest.empty();
        if (part == "..") {
            if (below.empty())
                return failed(EXDEV);
            below.pop_back();
            if (last)
                rest.push_back(".");
            continue;
        }
        if (part == "." && !last)
            continue;
        if (!last) {
            const int fd = ::openat(current(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                below.emplace_back(fd);
                continue;
            }
            const int error = errno;
            if (error != ENOTDIR && error != ELOOP)
                return failed(error);
            if (const int refused = expand(part, error))
                return failed(refused);
            continue;
        }
        const int fd = ::openat(current(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            const int error = errno;
            if ((error != ELOOP && error != ENOTDIR) || (flags & O_NOFOLLOW))
                return failed(error);
            if (const int refused = expand(part, error))
                return failed(refused);
            continue;
        }
        FileDescriptor opened(fd);
        // O_PATH | O_NOFOLLOW opens a link itself rather than failing on it.
        struct stat info {};
        if ((flags & O_PATH) && !(flags & O_NOFOLLOW) && ::fstat(fd, &info) == 0 && S_ISLNK(info.st_mode)) {
            if (const int refused = expand(part, ELOOP))
                return failed(refused);
            continue;
        }
        return Opened{std::move(opened), 0};
    }
    return failed(ENOENT);
}

Opened openExact(int root, const std::string &rootPath, const std::vector<std::string> &parts, std::size_t count,
                 int flags, unsigned mode, BeneathWalk walk)
{
    if (root < 0)
        return failed(EBADF);
    if (walk == BeneathWalk::Kernel && !kernelLacksOpenat2.load(std::memory_order_relaxed)) {
        Opened opened = byKernel(root, joined(parts, count), flags, mode);
        // EXDEV also stands for an absolute link, which the walk follows while it stays inside.
        if (opened.error != ENOSYS && opened.error != EXDEV)
            return opened;
        if (opened.error == ENOSYS)
            kernelLacksOpenat2.store(true, std::memory_order_relaxed);
    }
    return byComponents(root, rootPath, std::vector<std::string>(parts.begin(), parts.begin() + count), flags, mode);
}

// The real path of the open folder `fd`, as absolute links inside it name it.
std::string realPathOf(int fd)
{
    std::error_code ec;
    const auto real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : real.string();
}

// `name` with its case folded as Unicode has it (GLib's casefold); a name that is not UTF-8 stays
// as it is and so matches only itself.
std::string foldedCase(const std::string &name)
{
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return name;
    gchar *folded = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
    std::string result = folded ? folded : name;
    g_free(folded);
    return result;
}

// The entry of the open folder `folder` that equals `part` ignoring case, the first by name.
std::optional<std::string> entryIgnoringCase(FileDescriptor folder, const std::string &part)
{
    DIR *dir = ::fdopendir(folder.get());
    if (!dir)
        return std::nullopt;
    folder.release(); // the listing owns it now
    const std::string wanted = foldedCase(part);
    std::optional<std::string> match;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (foldedCase(name) == wanted && (!match || name < *match))
            match = name;
    }
    ::closedir(dir);
    return match;
}

} // namespace

std::vector<std::string> plantNameParts(const std::string &name)
{
    if (name.empty() || name.front() == '\\' || name.front() == '/' || name.find('\0') != std::string::npos ||
        (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))))
        return {};
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + '\\') {
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

std::string relativeInside(const std::string &folder, const std::string &path)
{
    namespace fs = std::filesystem;
    auto parts = [](const std::string &p) {
        std::vector<std::string> out;
        for (const auto &part : fs::path(p).lexically_normal())
            if (!part.empty() && part != ".")
                out.push_back(part.string());
        return out;
    };
    if (!fs::path(folder).is_absolute() || !fs::path(path).is_absolute())
        return {};
    const auto base = parts(folder), full = parts(path);
    if (full.size() <= base.size() || !std::equal(base.begin(), base.end(), full.begin()))
        return {};
    std::string relative;
    for (std::size_t i = base.size(); i < full.size(); ++i)
        relative += (i > base.size() ? "/" : "") + full[i];
    return relative;
}

Folder Folder::open(const std::string &path, int &error)
{
    Folder folder;
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        folder.fd_ = std::make_shared<FileDescriptor>(fd);
        folder.real_ = realPathOf(fd);
    }
    folder.path_ = std::filesystem::absolute(path).lexically_normal().string();
    if (folder.path_.size() > 1 && folder.path_.back() == '/')
        folder.path_.pop_back();
    return folder;
}

Folder Folder::make(const Folder &parent, const std::string &name, int &error)
{
    return beneath(parent, name, true, error);
}

Folder Folder::openInside(const Folder &parent, const std::string &name, int &error)
{
    return beneath(parent, name, false, error);
}

Folder Folder::beneath(const Folder &parent, const std::string &name, bool makeMissing, int &error)
{
    Folder folder;
    const auto parts = plantNameParts(name);
    error = parts.empty() ? EXDEV : 0;
    for (std::size_t count = 1; !error && count <= parts.size(); ++count) {
        Opened step = openExact(parent.fd(), parent.real_, parts, count, O_PATH | O_DIRECTORY, 0, BeneathWalk::Kernel);
        if (step.error == ENOENT && makeMissing) {
            // The folder that holds it was found beneath the parent a moment ago; made there.
            Opened holder = openExact(parent.fd(), parent.real_, parts, count - 1, O_PATH | O_DIRECTORY, 0, BeneathWalk::Kernel);
            if (holder.ok() && ::mkdirat(holder.fd.get(), parts[count - 1].c_str(), 0777) != 0 && errno != EEXIST)
                step.error = errno;
            else
                step = openExact(parent.fd(), parent.real_, parts, count, O_PATH | O_DIRECTORY, 0, BeneathWalk::Kernel);
        }
        error = step.error;
        if (step.ok() && count == parts.size()) {
            folder.fd_ = std::make_shared<FileDescriptor>(std::move(step.fd));
            folder.path_ = parent.path_ + "/" + joined(parts, parts.size());
            folder.real_ = realPathOf(folder.fd());
        }
    }
    return folder;
}

std::vector<std::string> Folder::spelling(const std::string &name, BeneathWalk walk) const
{
    std::vector<std::string> parts = plantNameParts(name);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Opened holder = openExact(fd(), real_, parts, i, O_RDONLY | O_DIRECTORY, 0, walk);
        if (!holder.ok())
            break; // the rest stays as written; opening it fails
        struct stat info {};
        if (::fstatat(holder.fd.get(), parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (auto match = entryIgnoringCase(std::move(holder.fd), parts[i]))
            parts[i] = *match;
        else
            break;
    }
    return parts;
}

Opened Folder::openBeneath(const std::string &name, int flags, BeneathWalk walk, unsigned mode) const
{
    const auto parts = plantNameParts(name);
    if (parts.empty())
        return failed(EXDEV);
    Opened opened = openExact(fd(), real_, parts, parts.size(), flags, mode, walk);
    if (opened.error != ENOENT)
        return opened;
    // Each open is beneath the folder, so a name spelt differently in between still stays inside.
    const auto spelt = spelling(name, walk);
    if (spelt == parts)
        return opened;
    return openExact(fd(), real_, spelt, spelt.size(), flags, mode, walk);
}

} // namespace qph::safe_open
