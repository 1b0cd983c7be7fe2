#include "runtime/files/whole_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::runtime {

using namespace safe_open;

namespace {

// Reads up to `limit` bytes and one more, so that a file grown since its fstat is still caught.
std::optional<std::string> readUpTo(int fd, std::size_t limit)
{
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

const std::string kTooLarge = "is larger than " + std::to_string(kWholeFileLimit / (1024 * 1024)) + " MiB";
// Non-blocking, so that a FIFO in the file's place fails at once instead of waiting for a writer.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// The bytes of the file opened, which is closed.
std::optional<std::string> readOpened(Opened opened, std::string &problem)
{
    const FileDescriptor fd = std::move(opened.fd);
    if (!fd.valid()) {
        problem = opened.error == EXDEV ? "leads out of its folder" : "cannot be read";
        return std::nullopt;
    }
    // Checked on the descriptor: a device such as /dev/zero would never end.
    struct stat file {};
    std::optional<std::string> bytes;
    if (::fstat(fd.get(), &file) != 0)
        problem = "cannot be read";
    else if (!S_ISREG(file.st_mode))
        problem = "is no regular file";
    else if (static_cast<std::size_t>(file.st_size) > kWholeFileLimit)
        problem = kTooLarge;
    else if (!(bytes = readUpTo(fd.get(), kWholeFileLimit)))
        problem = "cannot be read";
    else if (bytes->size() > kWholeFileLimit) {
        problem = kTooLarge;
        bytes.reset();
    }
    return bytes;
}

} // namespace

std::optional<std::string> readWholeFile(const Folder &folder, const std::string &name, std::string &problem)
{
    return readOpened(folder.openBeneath(name, kReadFlags), problem);
}

} // namespace qph::runtime
