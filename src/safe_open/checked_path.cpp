#include "safe_open/checked_path.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qph::safe_open {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;

// The names of `path` that lead somewhere, in order; "" and "." lead nowhere.
std::deque<std::string> namesOf(std::string_view path)
{
    std::deque<std::string> names;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return names;
}

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a regular file";
}

bool writableByOthers(const struct stat &status) { return status.st_mode & (S_IWGRP | S_IWOTH); }

std::string ownedByOthers(const struct stat &status, const std::string &shown)
{
    const uid_t user = ::geteuid();
    if (status.st_uid == 0 || status.st_uid == user)
        return {};
    return shown + " belongs to user " + std::to_string(status.st_uid) + ", neither root nor user " +
           std::to_string(user);
}

std::string writableReason(const struct stat &status, const std::string &shown)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
    return shown + " is writable by group or others (mode " + mode + ")";
}

// Why another user could change what `status` describes, or nothing; `asAncestor` for a folder
// that is only passed through. A sticky folder's entries can be renamed or removed only by their
// owner, the folder's owner or root, so a sticky folder owned by root or this user may be passed
// through when every entry taken from it is owned by root or this user too.
std::string mayBeChangedByOthers(const struct stat &status, const std::string &shown, bool asAncestor = false)
{
    if (std::string reason = ownedByOthers(status, shown); !reason.empty())
        return reason;
    if (writableByOthers(status) && !(asAncestor && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)))
        return writableReason(status, shown);
    return {};
}

// The folders walked so far, from `/` down, each checked, with the names that reached them.
class Walk {
public:
    bool startAtRoot(CheckedPath &result)
    {
        folders_.clear();
        names_.clear();
        statuses_.clear();
        return enter(FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "", result);
    }
    void up()
    {
        if (folders_.size() > 1) {
            folders_.pop_back();
            names_.pop_back();
            statuses_.pop_back();
        }
    }
    int current() const { return folders_.back().get(); }
    // Why the entry `name` of the current folder, of `status`, may have been put there by another
    // user: only a folder others may write to lets them, and then only what is not root's or ours.
    std::string takenFromShared(const struct stat &status, const std::string &name) const
    {
        return writableByOthers(statuses_.back()) ? ownedByOthers(status, shown(name)) : std::string();
    }
    std::string shown(const std::string &name) const
    {
        const std::string text = walked();
        return inQuotes(name.empty() && text.empty() ? "/" : text + "/" + name);
    }
    // Why the current folder may be changed by others when the walk ends in it or at one of its
    // entries: there even a sticky folder would let others add what the walk is to take.
    std::string endFolderReason() const
    {
        const std::string text = walked();
        return writableByOthers(statuses_.back()) ? writableReason(statuses_.back(), inQuotes(text.empty() ? "/" : text))
                                                  : std::string();
    }
    // Takes `fd`, a folder reached by `name`, onto the walk when no other user can change it.
    bool enter(FileDescriptor fd, const std::string &name, CheckedPath &result)
    {
        struct stat status{};
        if (!fd || ::fstat(fd.get(), &status) != 0)
            return cannotOpen(result, name);
        if (std::string reason = mayBeChangedByOthers(status, shown(name), true); !reason.empty())
            return refuse(result, reason);
        folders_.push_back(std::move(fd));
        names_.push_back(name);
        statuses_.push_back(status);
        return true;
    }
    bool cannotOpen(CheckedPath &result, const std::string &name) const
    {
        const int failure = errno;
        return refuse(result, "cannot open " + shown(name) + ": " + std::strerror(failure), failure);
    }
    static bool refuse(CheckedPath &result, std::string reason, int error = 0)
    {
        result.refusal = std::move(reason);
        result.error = error;
        return false;
    }

private:
    std::string walked() const
    {
        std::string text;
        for (std::size_t i = 1; i < names_.size(); ++i)
            text += "/" + names_[i];
        return text;
    }

    std::vector<FileDescriptor> folders_;
    std::vector<std::string> names_;
    std::vector<struct stat> statuses_;
};

std::string readLink(int link, int folder, const std::string &name)
{
    std::array<char, 4096> target{};
    // A link opened with O_PATH reads through its descriptor; older kernels need its name, which
    // is as safe here, since only root or this user can change the checked folder it is in.
    ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length < 0 && errno == ENOENT)
        length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length <= 0 || std::size_t(length) >= target.size())
        return {};
    return std::string(target.data(), std::size_t(length));
}

} // namespace

std::string inQuotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

CheckedPath openChecked(std::string_view path, PathKind kind)
{
    CheckedPath result;
    if (path.empty() || path.front() != '/') {
        Walk::refuse(result, inQuotes(path) + " is not an absolute path");
        return result;
    }
    Walk walk;
    if (!walk.startAtRoot(result))
        return result;
    std::deque<std::string> rest = namesOf(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "..") {
            walk.up();
            continue;
        }
        FileDescriptor next(::openat(walk.current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status{};
        if (!next || ::fstat(next.get(), &status) != 0) {
            walk.cannotOpen(result, name);
            return result;
        }
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks) {
                Walk::refuse(result, inQuotes(path) + " leads through more than " + std::to_string(kMaxLinks) +
                                         " symbolic links", ELOOP);
                return result;
            }
            const std::string target = readLink(next.get(), walk.current(), name);
            if (target.empty()) {
                Walk::refuse(result, "cannot read the symbolic link " + walk.shown(name));
                return result;
            }
            // A link's mode means nothing, and its owner only in a folder others may write to.
            if (std::string reason = walk.takenFromShared(status, name); !reason.empty()) {
                Walk::refuse(result, "the symbolic link " + reason);
                return result;
            }
            if (target.front() == '/' && !walk.startAtRoot(result))
                return result;
            std::deque<std::string> through = namesOf(target);
            rest.insert(rest.begin(), through.begin(), through.end());
            continue;
        }
        const bool last = rest.empty();
        if (S_ISDIR(status.st_mode) && !(last && kind == PathKind::RegularFile)) {
            if (!walk.enter(std::move(next), name, result))
                return result;
            if (last) {
                if (std::string reason = walk.endFolderReason(); !reason.empty()) {
                    Walk::refuse(result, reason);
                    return result;
                }
                result.fd = FileDescriptor(::fcntl(walk.current(), F_DUPFD_CLOEXEC, 0));
                result.status = status;
                return result;
            }
            continue;
        }
        if (!last) {
            Walk::refuse(result, walk.shown(name) + " is not a folder", ENOTDIR);
            return result;
        }
        if (!S_ISREG(status.st_mode) || kind != PathKind::RegularFile) {
            Walk::refuse(result, walk.shown(name) + " is " + kindOf(status.st_mode) + ", not " +
                                     (kind == PathKind::RegularFile ? "a regular file" : "a folder"));
            return result;
        }
        std::string reason = mayBeChangedByOthers(status, walk.shown(name));
        if (reason.empty())
            reason = walk.endFolderReason();
        if (!reason.empty()) {
            Walk::refuse(result, reason);
            return result;
        }
        result.fd = std::move(next);
        result.status = status;
        return result;
    }
    // The path named `/` itself, or ended in "..": the folder it came back up to.
    if (kind == PathKind::RegularFile) {
        Walk::refuse(result, inQuotes(path) + " is a folder, not a regular file");
        return result;
    }
    if (std::string reason = walk.endFolderReason(); !reason.empty()) {
        Walk::refuse(result, reason);
        return result;
    }
    result.fd = FileDescriptor(::fcntl(walk.current(), F_DUPFD_CLOEXEC, 0));
    ::fstat(result.fd.get(), &result.status);
    return result;
}

} // namespace qph::safe_open
