/*
 * Indexes where each numbered line of a growing trail file lies, and reads the texts back from the
 * file on demand. refresh() opens or reopens the file, scans the bytes added and extends the
 * index; the queries search that index by seq and fetch through readAt(). They know nothing of
 * lines written after the last refresh(). Nothing here locks, so an object belongs to one thread
 * at a time.
 */
#include "plant_store/local_trail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qph::plant_store {

LocalTrail::LocalTrail(safe_open::Folder folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}

bool LocalTrail::refresh(std::string &problem)
{
    // Replaced under its name (rotated, restored): the new file is read from its start.
    struct stat named {};
    // Device and inode together identify the file, so a new file under the old name is noticed
    // even though the open descriptor still reads the old one.
    if (fd_ && (::fstatat(folder_.fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                named.st_dev != device_ || named.st_ino != inode_))
        fd_ = {};
    if (!fd_) {
        // O_NONBLOCK keeps the open from hanging on a FIFO under this name; the S_ISREG check on
        // the opened descriptor then refuses it.
        safe_open::Opened opened = folder_.openBeneath(name_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (opened.error == ENOENT)
            return true;
        if (!opened.ok()) {
            problem = "cannot open the trail " + folder_.path() + "/" + name_ + ": " + std::strerror(opened.error);
            return false;
        }
        struct stat status {};
        if (::fstat(opened.fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            problem = "the trail " + folder_.path() + "/" + name_ + " is no regular file";
            return false;
        }
        fd_ = std::move(opened.fd);
        device_ = status.st_dev;
        inode_ = status.st_ino;
        readUpTo_ = 0;
        index_.clear();
    }
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) {
        problem = "cannot read the trail " + folder_.path() + "/" + name_ + ": " + std::strerror(errno);
        return false;
    }
    if (status.st_size < readUpTo_) {
        readUpTo_ = 0;
        index_.clear();
    }
    std::string pending;
    const std::size_t known = index_.size();
    // `lineStart` is the file offset of the first byte in `pending`. With readUpTo_ 100 and the
    // new bytes "abc\nde", the line lies at 100 with length 3, lineStart becomes 104, and "de" is
    // read again from there next time.
    off_t lineStart = readUpTo_;
    char buffer[64 * 1024];
    for (off_t at = readUpTo_; at < status.st_size;) {
        const ssize_t got = ::pread(fd_.get(), buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = "cannot read the trail " + folder_.path() + "/" + name_ + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        at += got;
        pending.append(buffer, std::size_t(got));
        std::size_t from = 0;
        for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string_view text(pending.data() + from, end - from);
            const auto fields = runtime::parseTrailLine(text);
            // Taking only rising seqs keeps the index sorted for the binary search: after 7,
            // another 7 or a 5 is passed over.
            if (fields && fields->seq && *fields->seq > lastSeq())
                index_.push_back({*fields->seq, lineStart, text.size()});
            // Lines left out of the index count too, or later offsets would be wrong; the 1 is the
            // line feed.
            lineStart += off_t(text.size() + 1);
        }
        pending.erase(0, from);
    }
    // A line is read as soon as it is written, before its writer's fdatasync returns; one that
    // never reaches the disk is taken back, and must not reach the store either.
    if (index_.size() > known && ::fdatasync(fd_.get()) != 0) {
        const int error = errno;
        // readUpTo_ has not moved yet, so the next call reads these lines again and retries the
        // sync.
        index_.resize(known);
        problem = "the trail " + folder_.path() + "/" + name_ + " is not on the disk: " + std::strerror(error);
        return false;
    }
    readUpTo_ = lineStart;
    return true;
}

std::vector<LocalTrail::Entry>::const_iterator LocalTrail::firstAfter(std::uint64_t after) const
{
    // With the seqs 3, 4 and 6 indexed, 4 leads to the entry of 6, 5 does too, and 6 leads to the
    // end.
    return std::upper_bound(index_.begin(), index_.end(), after,
                            [](std::uint64_t seq, const Entry &entry) { return seq < entry.seq; });
}

std::uint64_t LocalTrail::countAfter(std::uint64_t after) const { return std::uint64_t(index_.end() - firstAfter(after)); }

std::vector<LocalLine> LocalTrail::linesAfter(std::uint64_t after, std::size_t limit) const
{
    std::vector<LocalLine> lines;
    for (auto entry = firstAfter(after); entry != index_.end() && lines.size() < limit; ++entry) {
        auto read = readAt(*entry);
        // Stops instead of skipping: the forwarder moves its stored seq to the last line it got,
        // so a skipped one would never be sent.
        if (!read)
            break;
        lines.push_back(std::move(*read));
    }
    return lines;
}

std::optional<LocalLine> LocalTrail::line(std::uint64_t seq) const
{
    // For seq 0 the subtraction wraps to the largest value; the test for 0 below gives nullopt
    // whatever was found.
    const auto entry = firstAfter(seq - 1);
    if (seq == 0 || entry == index_.end() || entry->seq != seq)
        return std::nullopt;
    return readAt(*entry);
}

std::optional<LocalLine> LocalTrail::readAt(const Entry &entry) const
{
    std::string text(entry.length, '\0');
    std::size_t done = 0;
    // pread may return fewer bytes than asked for; 0 means the file now ends before the line does.
    while (done < text.size()) {
        const ssize_t got = ::pread(fd_.get(), text.data() + done, text.size() - done, entry.offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += std::size_t(got);
    }
    auto fields = runtime::parseTrailLine(text);
    if (!fields)
        return std::nullopt;
    return LocalLine{std::move(text), std::move(*fields)};
}

} // namespace qph::plant_store
