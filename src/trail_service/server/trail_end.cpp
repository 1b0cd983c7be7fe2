/*
 * Stores the seq and hash of a trail's last line as one line of text in a small file, and reads
 * them back. writeTrailEnd() overwrites the record in place, and readTrailEnd() accepts just that
 * form, looking no further than the first line end. The two must change together.
 */
#include "trail_service/server/trail_end.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace qph::trail_service {

namespace {
constexpr std::string_view kSeq = "seq ", kHash = " sha256:";
} // namespace

std::string describe(const TrailEnd &end)
{
    return end.seq == 0 && end.hash.empty() ? std::string("no line")
                                            : "seq " + std::to_string(end.seq) + " sha256:" + end.hash;
}

std::optional<TrailEnd> readTrailEnd(const safe_open::Folder &folder)
{
    const safe_open::Opened opened = folder.openBeneath(kTrailEndFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!opened.ok())
        return std::nullopt;
    // Room enough for a full record: with a seq of 20 digits and a hash of 64 it takes 97 bytes.
    char buffer[256];
    const ssize_t got = ::pread(opened.fd.get(), buffer, sizeof buffer, 0);
    if (got <= 0)
        return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(got));
    text = text.substr(0, text.find('\n'));
    if (!text.starts_with(kSeq))
        return std::nullopt;
    text.remove_prefix(kSeq.size());
    const std::size_t mark = text.find(kHash);
    if (mark == std::string_view::npos)
        return std::nullopt;
    TrailEnd end;
    // The number must fill all the text before the mark. In "9 sha256:ab" the mark is at 1 and
    // parsing stops there; "9x sha256:ab" stops short of its mark and is refused, as is a seq too
    // large for 64 bits.
    const auto done = std::from_chars(text.data(), text.data() + mark, end.seq);
    if (done.ec != std::errc() || done.ptr != text.data() + mark)
        return std::nullopt;
    end.hash = std::string(text.substr(mark + kHash.size()));
    return end;
}

bool writeTrailEnd(const safe_open::Folder &folder, const TrailEnd &end)
{
    // Opened without O_TRUNC, so the old record is not emptied before the new one is written.
    // False does not mean that the old record still stands: the write may have succeeded and a
    // later step failed.
    const safe_open::Opened opened =
        folder.openBeneath(kTrailEndFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, safe_open::BeneathWalk::Kernel, 0640);
    if (!opened.ok())
        return false;
    const std::string text = "seq " + std::to_string(end.seq) + " sha256:" + end.hash + "\n";
    // One short write at the start: the record is read up to its line end, so a longer one
    // before it leaves nothing that misleads.
    return ::pwrite(opened.fd.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ::ftruncate(opened.fd.get(), static_cast<off_t>(text.size())) == 0 && ::fdatasync(opened.fd.get()) == 0;
}

} // namespace qph::trail_service
