/*
 * Keeps one condition per key and a counter of changes, both under one lock, so that a poller
 * copies the list only when the counter has moved.
 */
#include "runtime/audit/standing_conditions.h"

#include <algorithm>

namespace qph::runtime {

namespace {

bool same(const StandingConditions::Condition &a, const StandingConditions::Condition &b)
{
    return a.key == b.key && a.textId == b.textId && a.english == b.english && a.arguments == b.arguments;
}

} // namespace

void StandingConditions::set(Condition condition)
{
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(conditions_.begin(), conditions_.end(),
                                    [&](const Condition &c) { return c.key == condition.key; });
    if (found == conditions_.end()) {
        conditions_.push_back(std::move(condition));
    } else {
        // An equal condition leaves the counter alone; a different one takes the old one's place
        // in the order.
        if (same(*found, condition))
            return;
        *found = std::move(condition);
    }
    ++changes_;
}

void StandingConditions::clear(const std::string &key)
{
    std::lock_guard lock(mutex_);
    if (std::erase_if(conditions_, [&](const Condition &c) { return c.key == key; }) > 0)
        ++changes_;
}

std::vector<StandingConditions::Condition> StandingConditions::current() const
{
    std::lock_guard lock(mutex_);
    return conditions_;
}

// Read this before current(): a change in between then shows at the next poll, while the other
// order could miss it.
std::uint64_t StandingConditions::changes() const
{
    std::lock_guard lock(mutex_);
    return changes_;
}

} // namespace qph::runtime
