#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qph::runtime {

// One line of an audit trail taken apart into its fields (docs/audit.md has the grammar), for
// whatever compares or lists trails: the journal's copy, the plant's store, `qph-audit list`.
struct TrailLine {
    enum class Kind {
        Sending,            // sending write "NAME" VALUE [machine … key … [order … state … language …]] by "OP"
        Write,              // write "NAME" VALUE OUTCOME by "OP" [for seq N]
        SessionStart,       // panel started: …
        SessionEnd,         // panel closed
        EndMissing,         // the last session ended without a sign-out/end
        UnconfirmedAtStart, // unconfirmed: the panel ended before the outcome for seq N
        SignIn,             // sign-in "mara"
        SignInFailed,       // sign-in failed "mara" (why)
        SignOut,            // sign-out "mara" (why)
        Torn,               // torn: the line before was cut short …
        Continuation,       // continues the trail whose last line has sha256:…
        Other,              // a record this reader does not know: kept whole in `record`
    };

    std::optional<std::uint64_t> seq; // none on an old trail's lines
    std::string time;                 // as written: "2027-01-04T14:05:09.123+01:00"
    std::string record;               // everything between the time and " sha256:"
    std::string hash;                 // 64 hex digits
    Kind kind = Kind::Other;

    // The fields of the kinds that have them, unquoted; empty where a line has none.
    std::string variable;
    std::string value; // as written: 8, True, "text" (quoted), Empty, Null
    std::string machine;
    std::string key; // "OK", "Repeat" or "none"
    std::string order;
    std::string state;
    std::string language;
    std::string outcome; // "delivered", "refused", "unconfirmed"
    std::string reason;  // why refused or unconfirmed; why a sign-in failed or a sign-out came
    std::string by;      // the operator; for a sign-in line, the user it names
    std::optional<std::uint64_t> forSeq;
};

// "sending", "write", "session start", … : a kind's name for tables and fields.
const char *kindName(TrailLine::Kind kind);

// The fields of one line (without its line feed); nullopt, with `problem` saying why, for a line
// that is no sealed trail line at all. A record of a kind this reader does not know is Other.
std::optional<TrailLine> parseTrailLine(std::string_view line, std::string *problem = nullptr);

// `text` of a quoted field with its escapes undone (docs/audit.md); nullopt when it is no
// well-formed quoted text. `rest` is moved past it.
std::optional<std::string> takeQuoted(std::string_view &rest);

} // namespace qph::runtime
