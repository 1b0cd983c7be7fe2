/*
 * Seals log lines into a chain and checks a finished file against it: a line gets the next seq and
 * a SHA-256 over the hash before it and its own text. A writer first calls resume() with the
 * file's last line, then sealed() for the text to write, and accept() once that line is out; only
 * resume() and accept() move the head and the next seq. checkChain() recomputes the same hashes
 * with chainHash() and stops at the first line that does not follow. The text helpers at the top
 * are shared by both sides, so a change to the line format must suit files already written.
 */
#include "runtime/audit/hash_chain.h"

#include "runtime/files/value_text.h"

#include <openssl/evp.h>

#include <string>
#include <utility>
#include <vector>

namespace qph::runtime {

namespace {

constexpr std::string_view kSealMark = " sha256:";
constexpr std::size_t kHashDigits = 64;
// Written by continuation() and read back by continuedFrom(); with other words, files already
// written would no longer count as continuing one another.
constexpr std::string_view kContinues = "continues the trail whose last line has sha256:";

std::string hex(const unsigned char *bytes, unsigned size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (unsigned i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Capitals are refused, as hex() writes lower case and hashes are compared as text.
bool isHash(std::string_view text)
{
    return text.size() == kHashDigits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

constexpr std::string_view kSeq = "seq ";
constexpr std::string_view kPutIn = "was put in between: the line after it follows the one before it";

// A line without a seq comes back whole; "seq 12 2027-01-04T..." comes back from "2027" on.
std::string_view afterSeq(std::string_view text)
{
    if (!text.starts_with(kSeq))
        return text;
    const auto end = text.find(' ', kSeq.size());
    return end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
}

} // namespace

std::optional<std::uint64_t> seqOf(std::string_view line)
{
    if (!line.starts_with(kSeq))
        return std::nullopt;
    // Without a second space the length wraps to a huge number and substr stops at the end of the
    // line, so "seq 12" still gives 12.
    const std::string_view digits = line.substr(kSeq.size(), line.find(' ', kSeq.size()) - kSeq.size());
    // Nineteen digits always fit 64 bits, so the sum below cannot overflow. A leading zero is
    // refused, which rules out seq 0 and gives each number one spelling.
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        digits[0] == '0')
        return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : digits)
        n = 10 * n + static_cast<std::uint64_t>(c - '0');
    return n;
}

std::string_view recordOf(std::string_view text)
{
    const std::string_view rest = afterSeq(text);
    // "2027-01-04T14:05:09.123+01:00 " ends at the first space; an old trail's
    // "2026-12-22 08:15:07.123 " is 24 characters.
    if (rest.size() > 10 && rest[10] == 'T') {
        const auto space = rest.find(' ');
        return space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    return rest.size() > 24 ? rest.substr(24) : std::string_view{};
}

// The head while there is no line to follow: a new trail's first line is hashed after it, and
// continuation() has nothing to say.
const std::string HashChain::kStart(kHashDigits, '0');

std::string chainHash(std::string_view previous, std::string_view text, std::string_view covering)
{
    // The previous hash, then a torn rest this line closes, then the line, each ended by a line end.
    std::string input;
    input.reserve(previous.size() + covering.size() + text.size() + 2);
    input.append(previous).append("\n");
    if (!covering.empty())
        input.append(covering).append("\n");
    input.append(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    // Fetched once: OpenSSL 3 looks an algorithm up anew on each use of EVP_sha256().
    static EVP_MD *const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // The empty hash also fails isHash(), so accept() leaves the head where it was after such a
    // line.
    if (!sha256 || EVP_Digest(input.data(), input.size(), digest, &size, sha256, nullptr) != 1)
        return {}; // no hash fits this, so the line will not verify
    return hex(digest, size);
}

// Looks for the last mark, since a record may hold the same characters itself. The text returned
// keeps its seq, which the hash covers; both parts are views into `line`.
std::optional<SealedLine> splitSealed(std::string_view line)
{
    const auto mark = line.rfind(kSealMark);
    if (mark == std::string_view::npos || !isHash(line.substr(mark + kSealMark.size())))
        return std::nullopt;
    return SealedLine{line.substr(0, mark), line.substr(mark + kSealMark.size())};
}

std::optional<std::string_view> continuedFrom(std::string_view text)
{
    const std::string_view rest = recordOf(text);
    if (!rest.starts_with(kContinues) || !isHash(rest.substr(kContinues.size())))
        return std::nullopt;
    return rest.substr(kContinues.size());
}

void HashChain::resume(std::string_view lastLine)
{
    // An empty file keeps the chain so far: it is the next file after a rotation.
    if (lastLine.empty())
        return;
    const auto sealed = splitSealed(lastLine);
    head_ = sealed ? std::string(sealed->hash) : kStart;
    const auto seq = seqOf(lastLine);
    // A last line with seq 41 makes the next one 42; one without a seq starts the count at 1,
    // which outOfSeq() in checkChain() expects too.
    next_ = seq ? *seq + 1 : 1;
    remember(lastLine);
}

void HashChain::remember(std::string_view line)
{
    const auto sealed = splitSealed(line);
    lastRecord_ = sealed ? std::string(recordOf(sealed->text)) : std::string();
    lastHasSeq_ = seqOf(line).has_value();
}

std::string HashChain::continuation() const
{
    return head_ == kStart ? std::string() : now() + " " + std::string(kContinues) + head_;
}

// Changes nothing in the chain, so a line that could not be written leaves no gap: the next call
// uses the same seq and head again.
std::string HashChain::sealed(std::string_view text, std::string_view covering) const
{
    const std::string numbered = std::string(kSeq) + std::to_string(next_) + " " + std::string(text);
    return numbered + std::string(kSealMark) + chainHash(head_, numbered, covering);
}

void HashChain::accept(std::string_view sealedLine)
{
    if (const auto sealed = splitSealed(sealedLine))
        head_ = std::string(sealed->hash);
    if (const auto seq = seqOf(sealedLine))
        next_ = *seq + 1;
    remember(sealedLine);
    // Called last, so the head and seq already match the line even if the observer throws.
    if (accepted_)
        accepted_(sealedLine);
}

std::string HashChain::now() const { return isoTimestampNow(); }

ChainCheck checkChain(std::istream &in, const std::optional<std::string> &previous,
                      std::optional<std::uint64_t> previousSeq)
{
    // All lines are kept, because judging one can need the line after it.
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    ChainCheck check;
    check.lines = lines.size();
    std::string head = previous.value_or(HashChain::kStart);
    const auto broken = [&](std::size_t index, std::string why) {
        check.brokenLine = index + 1;
        check.why = std::move(why);
        check.head = head;
        return check;
    };
    if (!lines.empty()) {
        const auto first = splitSealed(lines[0]);
        const auto named = first ? continuedFrom(first->text) : std::nullopt;
        if (named && previous && *named != *previous)
            return broken(0, "names another last hash than the file before it ends with");
        if (!named && previous)
            return broken(0, "begins a new trail instead of continuing the file before it");
        // Without `previous`, the hash the file names is where its own chain starts.
        if (named)
            head = std::string(*named);
    }
    // A file that continues another whose lines were not given may begin at any seq.
    const bool anySeqFirst = !previous && !lines.empty() && splitSealed(lines[0]) && continuedFrom(splitSealed(lines[0])->text);
    check.lastSeq = previousSeq;
    // Why line `index`, which fits the chain, breaks the sequence; "" when it does not.
    const auto outOfSeq = [&](std::size_t index) -> std::string {
        const auto seq = seqOf(lines[index]);
        // Lines without a seq pass only until the first one that has it.
        if (!seq)
            return check.lastSeq ? "carries no seq after seq " + std::to_string(*check.lastSeq) : std::string();
        const std::optional<std::uint64_t> expected =
            check.lastSeq ? std::optional(*check.lastSeq + 1) : anySeqFirst ? std::nullopt : std::optional<std::uint64_t>(1);
        // Moves lastSeq on even when the line is then reported, so call this once per line. After
        // seq 8, seq 11 skips 9, and a second 8 repeats.
        const auto last = std::exchange(check.lastSeq, *seq);
        if (!expected || *seq == *expected)
            return {};
        if (last && *seq <= *last)
            return "repeats or goes back: seq " + std::to_string(*seq) + " after seq " + std::to_string(*last);
        return "skips: seq " + std::to_string(*seq) + " where seq " + std::to_string(*expected) +
               " was due, so a line is missing before it";
    };
    // Line `index` carries a hash that fits after `after` (and the torn rest it closes).
    const auto fits = [&](std::size_t index, std::string_view after, std::string_view covering = {}) {
        // An index past the end simply does not fit, so callers may ask about i + 1 on the last
        // line.
        const auto sealed = index < lines.size() ? splitSealed(lines[index]) : std::nullopt;
        return sealed && chainHash(after, sealed->text, covering) == sealed->hash;
    };
    const auto hashOf = [&](std::size_t index) { return std::string(splitSealed(lines[index])->hash); };
    std::string earlier; // the hash before the last line that fitted
    // The torn mark after line `index` (which may look whole: cut off before its line end).
    const auto tornMarkAfter = [&](std::size_t index) {
        const auto sealed = index + 1 < lines.size() ? splitSealed(lines[index + 1]) : std::nullopt;
        return sealed && recordOf(sealed->text) == AppendLog::kTornMark;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line torn by a crash is closed by the next line, whose hash covers it.
        if ((!splitSealed(lines[i]) || tornMarkAfter(i)) && fits(i + 1, head, lines[i])) {
            check.torn.push_back({i + 1, lines[i].size()});
            earlier = std::exchange(head, hashOf(++i));
            if (auto why = outOfSeq(i); !why.empty())
                return broken(i, fits(i + 1, earlier) ? std::string(kPutIn) : std::move(why));
            continue;
        }
        if (!splitSealed(lines[i]))
            return broken(i, "carries no hash");
        if (fits(i, head)) {
            earlier = std::exchange(head, hashOf(i));
            // The hash fits but the seq does not: if the next line follows the hash before this
            // one, this line was put in; otherwise the seq's own reason stands.
            if (auto why = outOfSeq(i); !why.empty())
                return broken(i, fits(i + 1, earlier) ? std::string(kPutIn) : std::move(why));
            continue;
        }
        // A line put in with a hash of its own fits, but the line after it follows the one before.
        if (i > 0 && fits(i, earlier))
            return broken(i - 1, std::string(kPutIn));
        // Here the extra line's own hash does not fit: in A, X, B, where B was hashed after A, X
        // fails and B fits A's hash, so X is named.
        if (fits(i + 1, head))
            return broken(i, std::string(kPutIn));
        return broken(i, "was changed, or the line before it was removed");
    }
    check.head = head;
    const auto recordIn = [](std::string_view line) {
        const auto sealed = splitSealed(line);
        return sealed ? recordOf(sealed->text) : std::string_view{};
    };
    for (const auto &line : lines) {
        if (const auto seq = seqOf(line); seq && splitSealed(line)) {
            // Only the first sealed line with a seq is judged; a file that begins at a later seq
            // is not expected to open with a session start.
            check.startMissing = *seq == 1 && !recordIn(line).starts_with(kSessionStart);
            break;
        }
    }
    // Also set while a session is still running, as its end line is yet to come.
    check.endMissing = !lines.empty() && seqOf(lines.back()) && recordIn(lines.back()) != kSessionEnd;
    return check;
}

} // namespace qph::runtime
