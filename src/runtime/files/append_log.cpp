#include "runtime/files/append_log.h"

#include "runtime/files/value_text.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qph::runtime {

namespace {

// The open file is still the one at `path` (beneath `at`, or AT_FDCWD): not removed, renamed
// away or replaced by another.
bool stillAtPath(int fd, int at, const std::string &path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::fstatat(at, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A new file's name is on the disk only once its folder (beneath `at`, or AT_FDCWD) is synced.
bool syncFolder(int at, const std::filesystem::path &folder)
{
    const int fd = ::openat(at, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The process may not grow a file beyond its RLIMIT_FSIZE; a write past it stops short.
bool withinSizeLimit(off_t size)
{
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           static_cast<rlim_t>(size) <= limit.rlim_cur;
}

// Allocates room past the end of the file without changing its size, so the next append
// cannot run out of disk; where the file system cannot allocate ahead, its free space counts.
bool roomAhead(int fd, off_t size, off_t room)
{
    int done;
    do
        done = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, room);
    while (done != 0 && errno == EINTR);
    if (done == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    struct statvfs disk {};
    return ::fstatvfs(fd, &disk) == 0 && disk.f_bavail * disk.f_frsize >= static_cast<unsigned long>(room);
}

// The end of a log: its last whole line and what follows it without a line end. Read back from
// the end until both are whole, however long a torn rest is: a window too short for it would
// lose the last line's hash and start the chain again.
struct LogEnd {
    std::string lastLine;
    std::string tornRest;
};
std::optional<LogEnd> readEnd(int fd, off_t size)
{
    std::string tail;
    off_t from = size;
    for (off_t window = 16384;; window *= 2) {
        const off_t start = from > window ? from - window : 0;
        std::string chunk(static_cast<std::size_t>(from - start), '\0');
        if (!chunk.empty() && ::pread(fd, chunk.data(), chunk.size(), start) != static_cast<ssize_t>(chunk.size()))
            return std::nullopt;
        tail.insert(0, chunk);
        from = start;
        // Two line ends, or one and the file's beginning, bound the last whole line.
        const auto lastEnd = tail.rfind('\n');
        if (from == 0 || (lastEnd != std::string::npos && lastEnd > 0 && tail.rfind('\n', lastEnd - 1) != std::string::npos))
            break;
    }
    LogEnd end;
    const auto lastEnd = tail.rfind('\n');
    if (lastEnd == std::string::npos) {
        end.tornRest = std::move(tail);
        return end;
    }
    end.tornRest = tail.substr(lastEnd + 1);
    const auto before = lastEnd == 0 ? std::string::npos : tail.rfind('\n', lastEnd - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    end.lastLine = tail.substr(start, lastEnd - start);
    return end;
}

} // namespace

AppendLog::AppendLog(std::string path, std::unique_ptr<LineSeal> seal) : path_(std::move(path)), seal_(std::move(seal)) {}

AppendLog::AppendLog(safe_open::Folder folder, const std::string &name, std::unique_ptr<LineSeal> seal)
    : path_(folder.path() + "/" + name), beneath_(true), folder_(std::move(folder)), name_(name), seal_(std::move(seal))
{
    // One name, so that openat with O_NOFOLLOW cannot leave the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        folder_ = {};
}

AppendLog::~AppendLog() { close(); }

bool AppendLog::openLocked()
{
    if (fd_ >= 0 && (beneath_ ? stillAtPath(fd_, folder_.fd(), name_) : stillAtPath(fd_, AT_FDCWD, path_)))
        return true;
    closeLocked();
    return openFileLocked() && repairTornEndLocked() && continueChainLocked();
}

int AppendLog::openForReading() const
{
    if (beneath_ && !folder_.valid())
        return -1;
    const int fd = ::openat(beneath_ ? folder_.fd() : AT_FDCWD, beneath_ ? name_.c_str() : path_.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat file {};
    if (fd >= 0 && (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool AppendLog::openFileLocked()
{
    if (beneath_ && !folder_.valid())
        return false;
    std::filesystem::path folder;
    if (!beneath_) {
        std::error_code ec;
        folder = std::filesystem::path(path_).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
    }
    const int at = beneath_ ? folder_.fd() : AT_FDCWD;
    // No link is followed and no FIFO waited on; read access is for looking at the last byte.
    const int fd = ::openat(at, beneath_ ? name_.c_str() : path_.c_str(),
                            O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    // Checked on the descriptor, so that nothing can be swapped in between the check and the use.
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid() || !syncFolder(at, folder)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

std::string LineSeal::now() const { return timestampNow(); }

bool AppendLog::repairTornEndLocked()
{
    struct stat file {};
    const auto end = ::fstat(fd_, &file) == 0 ? readEnd(fd_, file.st_size) : std::nullopt;
    if (!end) {
        closeLocked();
        return false;
    }
    if (seal_)
        seal_->resume(end->lastLine);
    // The fragment gets its line end and a line saying what it is; nothing is ever glued to it.
    if (!end->tornRest.empty() && !writeLineLocked((seal_ ? seal_->now() : timestampNow()) + " " + kTornMark, "\n", end->tornRest)) {
        closeLocked();
        return false;
    }
    return true;
}

bool AppendLog::continueChainLocked()
{
    struct stat file {};
    if (!seal_ || (::fstat(fd_, &file) == 0 && file.st_size > 0))
        return true;
    const std::string first = seal_->continuation();
    if (first.empty() || writeLineLocked(first))
        return true;
    closeLocked();
    return false;
}

// One line, sealed when the log has a seal, after `before` (a line end that closes a torn rest).
bool AppendLog::writeLineLocked(const std::string &text, std::string_view before, std::string_view covering)
{
    const std::string line = seal_ ? seal_->sealed(text, covering) : text;
    if (!writeWholeLocked(std::string(before) + line + "\n"))
        return false;
    if (seal_)
        seal_->accept(line);
    return true;
}

bool AppendLog::writeWholeLocked(const std::string &data)
{
    struct stat before {};
    if (::fstat(fd_, &before) != 0)
        return false;
    ssize_t written;
    do
        written = ::write(fd_, data.data(), data.size());
    while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(data.size()) && ::fdatasync(fd_) == 0)
        return true;
    // What got in is taken back, so the file holds whole lines only; a file that cannot be cut
    // back is closed, and its torn line is closed when it is next opened.
    if (::ftruncate(fd_, before.st_size) != 0 || ::fdatasync(fd_) != 0)
        closeLocked();
    return false;
}

bool AppendLog::reserve(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return false;
    struct stat file {};
    const auto room = static_cast<off_t>(bytes);
    return ::fstat(fd_, &file) == 0 && withinSizeLimit(file.st_size + room) && roomAhead(fd_, file.st_size, room);
}

bool AppendLog::append(const std::string &line)
{
    std::lock_guard lock(mutex_);
    return openLocked() && writeLineLocked(line);
}

void AppendLog::close()
{
    std::lock_guard lock(mutex_);
    closeLocked();
}

void AppendLog::closeLocked()
{
    if (fd_ < 0)
        return;
    ::fdatasync(fd_);
    ::close(fd_);
    fd_ = -1;
}

} // namespace qph::runtime
