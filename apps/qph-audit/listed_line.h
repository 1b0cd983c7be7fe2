#pragma once

#include "runtime/audit/trail_line.h"
#include "trail_time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qph::audit {

// One trail line as `qph-audit list` shows it: the panel (or file) it came from, the trail whose
// seqs it shares (the files given together are one trail), and its fields.
struct ListedLine {
    std::string panel;
    std::string trail;
    runtime::TrailLine line;
};

// A write's line names only its variable, value and outcome: its machine, key and shown texts
// are on the sending line it answers (`for seq N`), and an answer left unconfirmed at a start
// has only that seq. This gives them the fields of their sending line, when it came before them
// in the same panel's trail.
class AnswerContext {
public:
    void complete(ListedLine &listed);

private:
    std::map<std::tuple<std::string, std::uint64_t>, runtime::TrailLine> sendings_;
};

// What the lines listed must have; an empty text asks for nothing.
struct ListFilter {
    std::optional<Instant> since; // the line's time at or after
    std::optional<Instant> until; // the line's time before
    std::string panel;
    std::string machine;
    std::string operatorName;
    std::string outcome; // "delivered", "refused" or "unconfirmed"

    bool asksForTime() const { return since || until; }
    bool matches(const ListedLine &listed) const;
};

// The three outcomes a write can have.
bool isOutcome(const std::string &text);

} // namespace qph::audit
