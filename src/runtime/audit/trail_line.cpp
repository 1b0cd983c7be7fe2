/*
 * Takes a sealed trail line apart in two stages: parseTrailLine separates seal, number, time and
 * record, then parseRecord picks the kind by the record's opening words and passes what follows to
 * the parser for that shape. These share `rest` as a cursor: the take helpers match at its front
 * and move it past what they matched. Write and sending records must be consumed to their last
 * character, while a record with unknown opening words is still accepted as Other.
 */
#include "runtime/audit/trail_line.h"

#include "runtime/audit/hash_chain.h"

#include <charconv>

namespace qph::runtime {

namespace {

// Leaves `rest` alone when the word does not match, so callers can try one word after another on
// the same cursor.
bool take(std::string_view &rest, std::string_view word)
{
    if (!rest.starts_with(word))
        return false;
    rest.remove_prefix(word.size());
    return true;
}

std::optional<std::uint64_t> takeNumber(std::string_view &rest)
{
    std::uint64_t number = 0;
    // For an unsigned type from_chars takes no sign and no leading blank, and a number too large
    // for 64 bits comes back as an error instead of wrapping.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end == rest.data())
        return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return number;
}

// A value as valueText writes it: a quoted string, or a word up to the next blank.
std::optional<std::string> takeValue(std::string_view &rest)
{
    if (rest.starts_with('"')) {
        const std::string_view before = rest;
        if (!takeQuoted(rest))
            return std::nullopt;
        // The decoded text is dropped and the source characters are kept, quotes and escapes
        // included. With `"a b" by "mara"` the cursor moves 5 characters, so the first 5, `"a b"`,
        // are the value; that keeps the text "8" distinct from the number 8.
        return std::string(before.substr(0, before.size() - rest.size()));
    }
    const auto blank = rest.find(' ');
    std::string word(rest.substr(0, blank));
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank);
    return word.empty() ? std::nullopt : std::optional(word);
}

// `word` carries its own blanks, as in " key ", so the separators are checked along with the name.
// `into` changes only when the whole field is well formed.
bool takeField(std::string_view &rest, std::string_view word, std::string &into)
{
    if (!take(rest, word))
        return false;
    auto text = takeQuoted(rest);
    if (!text)
        return false;
    into = std::move(*text);
    return true;
}

bool takeForSeq(std::string_view &rest, TrailLine &line)
{
    // A missing suffix is fine and leaves forSeq empty; once the words are there, a number has to
    // follow.
    if (!take(rest, " for seq "))
        return true;
    line.forSeq = takeNumber(rest);
    return line.forSeq.has_value();
}

// sending write "NAME" VALUE [ machine "M" key "K" [ order "O" state "S" language "L"]] by "OP"
bool parseSending(std::string_view rest, TrailLine &line)
{
    auto name = takeQuoted(rest);
    if (!name || !take(rest, " "))
        return false;
    line.variable = std::move(*name);
    auto value = takeValue(rest);
    if (!value)
        return false;
    line.value = std::move(*value);
    // The optional parts nest: a machine needs a key, and order, state and language come together
    // or not at all, and only after a key.
    if (rest.starts_with(" machine ")) {
        if (!takeField(rest, " machine ", line.machine) || !takeField(rest, " key ", line.key))
            return false;
        if (rest.starts_with(" order ") &&
            (!takeField(rest, " order ", line.order) || !takeField(rest, " state ", line.state) ||
             !takeField(rest, " language ", line.language)))
            return false;
    }
    return takeField(rest, " by ", line.by) && rest.empty();
}

// write "NAME" VALUE delivered|refused: "WHY"|unconfirmed: "WHY" by "OP" [for seq N]
bool parseWrite(std::string_view rest, TrailLine &line)
{
    auto name = takeQuoted(rest);
    if (!name || !take(rest, " "))
        return false;
    line.variable = std::move(*name);
    auto value = takeValue(rest);
    if (!value || !take(rest, " "))
        return false;
    line.value = std::move(*value);
    // None of the three words begins another, so the order of the tries does not matter. After
    // refused or unconfirmed a quoted reason is required; after delivered the operator must follow
    // directly.
    for (const char *outcome : {"delivered", "refused", "unconfirmed"}) {
        if (!take(rest, outcome))
            continue;
        line.outcome = outcome;
        if (line.outcome != "delivered") {
            auto why = take(rest, ": ") ? takeQuoted(rest) : std::nullopt;
            if (!why)
                return false;
            line.reason = std::move(*why);
        }
        return takeField(rest, " by ", line.by) && takeForSeq(rest, line) && rest.empty();
    }
    return false;
}

// sign-in "mara", sign-in failed "mara" (why), sign-out "mara" (why)
bool parseSignIn(std::string_view rest, TrailLine &line)
{
    auto user = takeQuoted(rest);
    if (!user)
        return false;
    line.by = std::move(*user);
    if (rest.empty())
        return true;
    // The reason is not quoted, so it runs to the last character, which must be the closing
    // parenthesis. Parentheses inside stay: ` (idle (10 min))` gives `idle (10 min)`.
    if (!take(rest, " (") || !rest.ends_with(')'))
        return false;
    line.reason = std::string(rest.substr(0, rest.size() - 1));
    return true;
}

bool parseRecord(std::string_view record, TrailLine &line)
{
    using Kind = TrailLine::Kind;
    std::string_view rest = record;
    if (take(rest, "sending write ")) {
        line.kind = Kind::Sending;
        return parseSending(rest, line);
    }
    if (take(rest, "write ")) {
        line.kind = Kind::Write;
        return parseWrite(rest, line);
    }
    // Must be tried before "sign-in ", which also matches the start of this text; the parser would
    // then meet `failed` where it expects the quoted user and reject the line.
    if (take(rest, "sign-in failed ")) {
        line.kind = Kind::SignInFailed;
        return parseSignIn(rest, line);
    }
    if (take(rest, "sign-in ")) {
        line.kind = Kind::SignIn;
        return parseSignIn(rest, line);
    }
    if (take(rest, "sign-out ")) {
        line.kind = Kind::SignOut;
        return parseSignIn(rest, line);
    }
    if (take(rest, "unconfirmed: the panel ended before the outcome")) {
        line.kind = Kind::UnconfirmedAtStart;
        line.outcome = "unconfirmed";
        // takeForSeq accepts a missing suffix, so the extra test on forSeq makes the number
        // mandatory for this kind.
        return takeForSeq(rest, line) && line.forSeq && rest.empty();
    }
    // From here on only the kind is set and no field is read. When nothing matches, the kind stays
    // Other and the line still counts as parsed.
    if (record.starts_with(kSessionStart))
        line.kind = Kind::SessionStart;
    else if (record == kSessionEnd)
        line.kind = Kind::SessionEnd;
    else if (record == "the last session ended without a sign-out/end")
        line.kind = Kind::EndMissing;
    else if (record.starts_with("torn: "))
        line.kind = Kind::Torn;
    else if (record.starts_with("continues the trail "))
        line.kind = Kind::Continuation;
    return true;
}

} // namespace

const char *kindName(TrailLine::Kind kind)
{
    using Kind = TrailLine::Kind;
    switch (kind) {
    case Kind::Sending: return "sending";
    case Kind::Write: return "write";
    case Kind::SessionStart: return "session start";
    case Kind::SessionEnd: return "session end";
    case Kind::EndMissing: return "end missing";
    case Kind::UnconfirmedAtStart: return "unconfirmed at start";
    case Kind::SignIn: return "sign-in";
    case Kind::SignInFailed: return "sign-in failed";
    case Kind::SignOut: return "sign-out";
    case Kind::Torn: return "torn";
    case Kind::Continuation: return "continuation";
    case Kind::Other: return "other";
    }
    // Reached only by a value that is none of the enumerators.
    return "other";
}

// `rest` moves only once the closing quote is found; on a bad escape or a missing quote it stays
// where it was.
std::optional<std::string> takeQuoted(std::string_view &rest)
{
    if (!rest.starts_with('"'))
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == rest.size())
            return std::nullopt;
        switch (rest[i]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'x': {
            unsigned byte = 0;
            // `i` stands on the x and both digits must exist. The end pointer has to be exactly
            // two characters on, so `\x1b` gives one byte while `\x1g` is rejected, since parsing
            // stops after the first digit. The loop's own ++i then steps past the second digit.
            if (i + 2 >= rest.size() ||
                std::from_chars(rest.data() + i + 1, rest.data() + i + 3, byte, 16).ptr != rest.data() + i + 3)
                return std::nullopt;
            text += static_cast<char>(byte);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<TrailLine> parseTrailLine(std::string_view text, std::string *problem)
{
    // Writes `problem` only on failure, so after a success the caller's string holds what it held
    // before.
    const auto fail = [problem](const char *why) -> std::optional<TrailLine> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const auto sealed = splitSealed(text);
    if (!sealed)
        return fail("it carries no sha256 seal");
    TrailLine line;
    line.seq = seqOf(sealed->text);
    line.hash = std::string(sealed->hash);
    const std::string_view record = recordOf(sealed->text);
    // The record is the tail of the text, so what its length leaves over at the front is the
    // number, if there is one, and the time.
    std::string_view head = sealed->text.substr(0, sealed->text.size() - record.size());
    if (line.seq) {
        // Cuts through the first blank at index 4 or later, so an earlier blank is not taken for
        // the end of the number. Should none be found, npos + 1 wraps to 0 and nothing is cut.
        head.remove_prefix(head.find(' ', 4) + 1);
    }
    while (head.ends_with(' '))
        head.remove_suffix(1);
    line.time = std::string(head);
    line.record = std::string(record);
    if (line.record.empty() || line.time.empty())
        return fail("it has no time or no record");
    if (!parseRecord(record, line))
        return fail("its record does not have the fields its kind has");
    return line;
}

} // namespace qph::runtime
