#pragma once

#include "runtime/files/append_log.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qph::runtime {

// The seal of a tamper-evident log: each line ends in " sha256:" and the SHA-256, in hex, of the
// previous line's hash and the line's own text, so that a line changed, removed or put in
// between no longer fits the lines after it. A file begun after the one before it was rotated
// away opens with a line naming that file's last hash, so the chain runs across files.
// Each line also begins with "seq N", one more than the line before it, across restarts and
// rotation; a trail that goes on from lines without one starts at seq 1.
class HashChain final : public LineSeal {
public:
    // The hash the first line of a trail follows.
    static const std::string kStart;

    void resume(std::string_view lastLine) override;
    std::string continuation() const override;
    std::string sealed(std::string_view text, std::string_view covering) const override;
    void accept(std::string_view sealedLine) override;
    std::string now() const override;

    const std::string &head() const { return head_; }
    // The seq the next line gets.
    std::uint64_t next() const { return next_; }
    // What the last line records (after its seq and time), and whether it has a seq.
    const std::string &lastRecord() const { return lastRecord_; }
    bool lastHasSeq() const { return lastHasSeq_; }
    // Told of every line once it is on the disk, in the order of the file, under the log's lock:
    // it must not wait. Set before the log is used.
    void onAccepted(std::function<void(std::string_view sealedLine)> accepted) { accepted_ = std::move(accepted); }

private:
    void remember(std::string_view line);

    std::string head_ = kStart;
    std::uint64_t next_ = 1;
    std::string lastRecord_;
    bool lastHasSeq_ = false;
    std::function<void(std::string_view)> accepted_;
};

// A panel's start and end lines in its trail, after their seq and time.
inline constexpr std::string_view kSessionStart = "panel started: ";
inline constexpr std::string_view kSessionEnd = "panel closed";

// The N of a line that begins with "seq N "; nullopt for a line without one (an old trail's).
std::optional<std::uint64_t> seqOf(std::string_view line);
// A line's text after its seq and time: what it records.
std::string_view recordOf(std::string_view text);

// The hash a line with `text` (and the torn rest it closes, if any) carries after `previous`.
std::string chainHash(std::string_view previous, std::string_view text, std::string_view covering = {});

// A sealed line's text and hash; nullopt for a line that carries no seal.
struct SealedLine {
    std::string_view text;
    std::string_view hash;
};
std::optional<SealedLine> splitSealed(std::string_view line);

// The hash named by a file's first line when it continues a rotated file; nullopt otherwise.
std::optional<std::string_view> continuedFrom(std::string_view text);

// A line cut short by a crash and closed by the line after it (1-based), and its length.
struct TornLine {
    std::size_t line = 0;
    std::size_t bytes = 0;
};
// What checking a chained file found: the first line that does not fit (1-based) and why, or
// none; the hash of its last line; how many lines it has; and the torn lines it closed.
struct ChainCheck {
    std::size_t brokenLine = 0; // 0: every line fits, in seq
    std::string why;
    std::string head;
    std::size_t lines = 0;
    std::vector<TornLine> torn;
    std::optional<std::uint64_t> lastSeq; // of the last line that has one
    // What cannot be proven from the file: a trail begun at seq 1 with no panel's start line,
    // the last line with a seq not a panel's end line. The lines may still all fit.
    bool startMissing = false;
    bool endMissing = false;
};
// Checks the lines of one file in order. `previous` is the last hash of the file before it when
// files are checked in their order; without it the file may start the trail or continue one.
// `previousSeq` is that file's last seq, when it has one. Every line with a seq must have one more
// than the line before it; a gap or a repeat breaks the file at that line.
ChainCheck checkChain(std::istream &in, const std::optional<std::string> &previous = std::nullopt,
                      std::optional<std::uint64_t> previousSeq = std::nullopt);

} // namespace qph::runtime
