/*
 * Joins the answers in a trail to the lines they answer, and decides which lines a listing keeps.
 * `AnswerContext` remembers sending lines as they pass, so lines must reach `complete` in trail
 * order, and `ListFilter::matches` should see a line only after that.
 */
#include "listed_line.h"

namespace qph::audit {

using runtime::TrailLine;

void AnswerContext::complete(ListedLine &listed)
{
    TrailLine &line = listed.line;
    if (line.kind == TrailLine::Kind::Sending && line.seq) {
        sendings_[{listed.trail, *line.seq}] = line;
        return;
    }
    if ((line.kind != TrailLine::Kind::Write && line.kind != TrailLine::Kind::UnconfirmedAtStart) || !line.forSeq)
        return;
    const auto found = sendings_.find({listed.trail, *line.forSeq});
    if (found == sendings_.end())
        return;
    const TrailLine &sending = found->second;
    // Only empty fields are filled, so what the answer says itself stands.
    for (auto [field, from] : {std::pair{&line.variable, &sending.variable}, {&line.value, &sending.value},
                               {&line.machine, &sending.machine}, {&line.key, &sending.key},
                               {&line.order, &sending.order}, {&line.state, &sending.state},
                               {&line.language, &sending.language}, {&line.by, &sending.by}})
        if (field->empty())
            *field = *from;
    // Each sending line has one outcome.
    sendings_.erase(found);
}

bool ListFilter::matches(const ListedLine &listed) const
{
    const TrailLine &line = listed.line;
    if (asksForTime()) {
        const auto at = lineInstant(line.time);
        // Once a time is asked for, a line whose time cannot be read is left out. The begin
        // belongs to the span and the end does not.
        if (!at || (since && *at < *since) || (until && *at >= *until))
            return false;
    }
    return (panel.empty() || listed.panel == panel) && (machine.empty() || line.machine == machine) &&
           (operatorName.empty() || line.by == operatorName) && (outcome.empty() || line.outcome == outcome);
}

bool isOutcome(const std::string &text)
{
    return text == "delivered" || text == "refused" || text == "unconfirmed";
}

} // namespace qph::audit
