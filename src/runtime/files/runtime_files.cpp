#include "runtime/files/runtime_files.h"

#include "automation/runtime_error.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::runtime {

using namespace safe_open;

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr double kUnixEpochDate = 25569; // 1 January 1970 as an automation date
constexpr double kSecondsPerDay = 86400;

// Not found: missing, or its name or a link on the way would leave the drive.
bool missing(int error) { return error == ENOENT || error == ENOTDIR || error == EXDEV || error == ELOOP || error == EBADF; }
} // namespace

double automationDate(std::int64_t seconds, long nanoseconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    const double localSeconds = static_cast<double>(seconds + local.tm_gmtoff);
    return kUnixEpochDate + localSeconds / kSecondsPerDay + static_cast<double>(nanoseconds) / (kSecondsPerDay * 1e9);
}

StreamedTextFile::StreamedTextFile(int fd, std::shared_ptr<const CodePage> codePage)
    : fd_(fd), codePage_(std::move(codePage)), buffer_(new char[kBufferBytes])
{
}

StreamedTextFile::~StreamedTextFile() { close(); }

bool StreamedTextFile::fill()
{
    if (pos_ < len_)
        return true;
    if (fd_ < 0)
        raise(err::BadFileName);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.get(), kBufferBytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        raise(err::PathFileAccess);
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    bytesRead_ += len_;
    return len_ > 0;
}

bool StreamedTextFile::atEnd() { return !fill(); }

std::string StreamedTextFile::readLine()
{
    if (!fill())
        raise(err::InputPastEnd);
    std::string bytes;
    bool ended = false;
    while (!ended && fill()) {
        const char *start = buffer_.get() + pos_;
        const char *stop = buffer_.get() + len_;
        const char *cr = start;
        while (cr < stop && *cr != '\r')
            ++cr;
        if (bytes.size() < kMaxLineBytes)
            bytes.append(start, std::min<std::size_t>(cr - start, kMaxLineBytes - bytes.size()));
        pos_ += static_cast<std::size_t>(cr - start);
        if (cr < stop) {
            ++pos_; // the CR
            ended = true;
        }
    }
    // A LF right after the CR belongs to the line end, also when it starts the next buffer.
    if (ended && fill() && buffer_[pos_] == '\n')
        ++pos_;
    return codePage_->toUtf8(bytes);
}

void StreamedTextFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pos_ = len_ = 0;
}

Opened RuntimeFileAccess::resolve(const std::string &path) const
{
    const auto located = drives_.locate(path);
    if (!located)
        return Opened{FileDescriptor(), ENOENT};
    // Non-blocking: a FIFO or a device in the log's place must not hold up the user-interface
    // thread. A file the panel may not read still exists and has a time; reading it fails.
    Opened file = located->folder.openBeneath(located->name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (file.error == EACCES)
        file = located->folder.openBeneath(located->name, O_PATH);
    return file;
}

Opened &RuntimeFileAccess::held(const std::string &path, Held::Step after)
{
    const bool reuse = held_.path == path && (held_.step == Held::Step::Exists || held_.step == after);
    if (!reuse)
        held_ = Held{Held::Step::None, path, resolve(path)};
    return held_.file;
}

bool RuntimeFileAccess::exists(const std::string &path)
{
    held_ = Held{Held::Step::Exists, path, resolve(path)};
    struct stat info {};
    if (!held_.file.ok() || ::fstat(held_.file.fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto parts = plantNameParts(drives_.locate(path)->name);
    return parts.back().front() != '.';
}

FileStamp RuntimeFileAccess::stamp(const std::string &path)
{
    const Opened &file = held(path, Held::Step::Exists);
    held_.step = Held::Step::Stamp;
    struct stat info {};
    if (!file.ok() || ::fstat(file.fd.get(), &info) != 0)
        raise(err::FileNotFound);
    return FileStamp{automationDate(info.st_mtim.tv_sec, info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_size)};
}

std::unique_ptr<TextFile> RuntimeFileAccess::open(const std::string &path)
{
    Opened file = std::move(held(path, Held::Step::Stamp));
    held_ = Held{};
    if (!file.ok())
        raise(missing(file.error) ? err::FileNotFound : err::PathFileAccess);
    // Checked on the descriptor: only a regular file opened for reading is read.
    struct stat info {};
    const int flags = ::fcntl(file.fd.get(), F_GETFL);
    if (::fstat(file.fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || (flags & O_PATH))
        raise(err::PathFileAccess);
    return std::make_unique<StreamedTextFile>(file.fd.release(), codePage_);
}

} // namespace qph::runtime
