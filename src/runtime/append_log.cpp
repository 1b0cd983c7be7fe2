/*
 * Appends lines to a file that is opened at the first append and then kept open. Appending and
 * closing take the same mutex, and an append after a close opens the file again.
 */
#include "runtime/append_log.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace qph::runtime {

AppendLog::AppendLog(std::string path) : path_(std::move(path)) {}

AppendLog::~AppendLog() { close(); }

bool AppendLog::openLocked()
{
    if (fd_ >= 0)
        return true;
    // The error code only keeps this from throwing; without a usable folder the open below fails.
    std::error_code ec;
    const auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool AppendLog::append(const std::string &line)
{
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return false;
    const std::string data = line + "\n";
    std::size_t done = 0;
    // A write may take only part of the data, so the loop goes on from there; a failure midway
    // leaves a partial line.
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendLog::close()
{
    std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return;
    ::fdatasync(fd_);
    ::close(fd_);
    fd_ = -1;
}

} // namespace qph::runtime
