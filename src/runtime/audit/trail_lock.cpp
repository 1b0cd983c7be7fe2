/*
 * Makes a run folder's trail exclusive to one panel: opens the lock file, checks whose it is,
 * locks it without waiting and only then writes the holder's pid and start time into it. The
 * descriptor moves into the returned TrailLock, since the lock belongs to that open file.
 */
#include "runtime/audit/trail_lock.h"

#include "runtime/files/value_text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::runtime {

namespace {

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The whole file, locked for writing without waiting.
bool lockWhole(int fd)
{
    // Start and length stay 0, which covers the file to its end however it grows. An open file
    // description lock also requires l_pid to be 0, which the empty braces ensure.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// "pid 4711, started 2027-01-04 13:58:01.123", as the holder wrote it; a holder that has not
// written it yet is named without it.
std::string holderOf(int fd)
{
    // Reads one byte less than the buffer holds, so longer text is cut at 255 bytes.
    char text[256] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0'))
        holder.pop_back();
    return holder.empty() ? "a panel that is just starting" : quotedText(holder);
}

} // namespace

// Like the trail: never through a link or into a FIFO.
constexpr int kLockFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

TrailLock TrailLock::take(const std::string &runFolder)
{
    int error = 0;
    const safe_open::Folder folder = safe_open::Folder::open(runFolder, error);
    if (!folder.valid())
        throw std::runtime_error(runFolder + ": the trail's lock cannot be opened (" + errnoText(error) + ")");
    return take(folder);
}

TrailLock TrailLock::take(const safe_open::Folder &runFolder)
{
    const std::string path = runFolder.path() + "/" + kFileName;
    safe_open::Opened opened = runFolder.openBeneath(kFileName, kLockFlags, safe_open::BeneathWalk::Kernel, 0644);
    if (!opened.ok())
        throw std::runtime_error(path + ": the trail's lock cannot be opened (" + errnoText(opened.error) + ")");
    safe_open::FileDescriptor fd = std::move(opened.fd);
    // Only a file of the panel's own user.
    struct stat file {};
    // Looks at the descriptor already open, not at the path, so the file checked is the very file
    // that gets locked.
    if (::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
        throw std::runtime_error(path + ": the trail's lock is not a regular file of the panel's own user");
    if (!lockWhole(fd.get())) {
        // Saved at once, because building the message makes further calls that may change errno.
        // Either of the next two values can mean that another holder has the lock.
        const int error = errno;
        if (error == EAGAIN || error == EACCES)
            throw TrailInUse(runFolder.path() + ": the run folder is in use by another panel (" + holderOf(fd.get()) +
                             "); its audit trail takes one writer only, so end that panel or give this one "
                             "another --run-folder");
        throw std::runtime_error(path + ": the trail's lock cannot be taken (" + errnoText(error) + ")");
    }
    const std::string holder = "pid " + std::to_string(::getpid()) + ", started " + timestampNow() + "\n";
    // Written only under the lock, so a panel that is turned away leaves the holder's text intact.
    // Emptying the file first matters when the new text is shorter: "pid 98" over "pid 4711" would
    // leave two old characters at the end.
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size()))
        throw std::runtime_error(path + ": the trail's lock cannot be written (" + errnoText(errno) + ")");
    return TrailLock(std::move(fd));
}

} // namespace qph::runtime
