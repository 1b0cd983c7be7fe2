/*
 * Decides whether an operator may do an action by comparing the groups allowed for it with the
 * groups the operator belongs to. A refusal comes back as a sentence to show, permission as
 * nullopt. Actions open to anyone are settled before the operator is looked at.
 */
#include "access/rights.h"

#include <algorithm>

namespace qph::access {

namespace {

// "answer", "start or stop", ...: the action in a sentence.
std::string_view actionWords(Action action)
{
    switch (action) {
    case Action::Answer: return "answer";
    case Action::StartStop: return "start or stop";
    case Action::Machine: return "change the machine";
    case Action::Language: return "change the language";
    }
    return "";
}

bool contains(const std::vector<std::string> &groups, std::string_view group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

std::string_view actionKey(Action action)
{
    switch (action) {
    case Action::Answer: return "answer";
    case Action::StartStop: return "start_stop";
    case Action::Machine: return "machine";
    case Action::Language: return "language";
    }
    return "";
}

// Each action needs an entry here, because groups() reads the map with at(), which throws for a
// missing key. An empty list still demands a sign-in, so it is not the same as listing kAnyone.
Rights::Rights()
    : groups_{{Action::Answer, {}},
              {Action::StartStop, {std::string(kAnyone)}},
              {Action::Machine, {std::string(kAnyone)}},
              {Action::Language, {std::string(kAnyone)}}}
{
}

bool Rights::needsSignIn(Action action) const { return !contains(groups(action), kAnyone); }

std::optional<std::string> Rights::refusal(Action action, const Operator *signedIn) const
{
    const auto &allowed = groups(action);
    if (!needsSignIn(action))
        return std::nullopt;
    if (!signedIn)
        return "sign in to " + std::string(actionWords(action));
    // One shared group is enough: with "ops" and "service" allowed, an operator in "users" and
    // "service" passes.
    if (allowed.empty() || std::any_of(signedIn->groups.begin(), signedIn->groups.end(),
                                       [&](const std::string &group) { return contains(allowed, group); }))
        return std::nullopt;
    return signedIn->user + " may not " + std::string(actionWords(action)) + ": in none of the groups that may";
}

} // namespace qph::access
