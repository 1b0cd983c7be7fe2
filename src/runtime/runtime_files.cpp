/*
 * Looks up, stamps and opens files on the mapped drives and reads text from them line by line.
 * Paths become local through drives_ before a stat; open() then hands its descriptor to a
 * StreamedTextFile, which owns and closes it. There readLine() and atEnd() both go through fill(),
 * so either may read the file and raise.
 */
#include "runtime/runtime_files.h"

#include "automation/runtime_error.h"

#include <cerrno>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::runtime {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr double kUnixEpochDate = 25569; // 1 January 1970 as an automation date
constexpr double kSecondsPerDay = 86400;

bool statLocal(const std::optional<std::string> &local, struct stat &info)
{
    return local && ::stat(local->c_str(), &info) == 0;
}
} // namespace

// The result is in local time: tm_gmtoff adds the zone's offset at that very moment, daylight
// saving included. Second 0 in a zone one hour ahead of UTC gives 25569 + 3600 / 86400, about
// 25569.0417.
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

// True while an unread byte is left, so a block is replaced only once it is used up; false at the
// end of the file.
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
    // A line may span several blocks, so pieces are gathered until a CR or the end of the file.
    // Bytes beyond kMaxLineBytes are dropped but still consumed, so that the next call starts on
    // the next line.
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
    // With the buffer emptied, a later fill() reaches its descriptor check and raises instead of
    // handing out old bytes.
    pos_ = len_ = 0;
}

bool RuntimeFileAccess::exists(const std::string &path)
{
    const auto local = drives_.localPath(path);
    struct stat info {};
    if (!statLocal(local, info) || !S_ISREG(info.st_mode))
        return false;
    // A name that begins with a dot counts as absent, like a folder.
    const std::string name = std::filesystem::path(*local).filename().string();
    return !name.empty() && name.front() != '.';
}

FileStamp RuntimeFileAccess::stamp(const std::string &path)
{
    struct stat info {};
    if (!statLocal(drives_.localPath(path), info))
        raise(err::FileNotFound);
    return FileStamp{automationDate(info.st_mtim.tv_sec, info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_size)};
}

std::unique_ptr<TextFile> RuntimeFileAccess::open(const std::string &path)
{
    const auto local = drives_.localPath(path);
    struct stat info {};
    if (!statLocal(local, info))
        raise(err::FileNotFound);
    // Non-blocking and checked on the descriptor: a FIFO or a device swapped in after the
    // existence test would otherwise hold up the user-interface thread.
    const int fd = ::open(local->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        raise(err::PathFileAccess);
    // Overwrites what the stat by path found: only the object actually opened counts from here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        raise(err::PathFileAccess);
    }
    return std::make_unique<StreamedTextFile>(fd, codePage_);
}

} // namespace qph::runtime
