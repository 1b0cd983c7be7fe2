#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qph::access {

// What an operator can do at the panel that a project may reserve for some of its accounts.
enum class Action {
    Answer,    // OK and Repeat
    StartStop, // Start and Stop of the panel's controls
    Machine,   // changing the machine a control follows
    Language,  // changing the panel's language
};
// "answer", "start_stop", "machine", "language": its key in the project's [access] table.
std::string_view actionKey(Action action);
// The group that stands for every operator, signed in or not.
inline constexpr std::string_view kAnyone = "anyone";

// A signed-in operator: the account's name and the Unix groups it belongs to.
struct Operator {
    std::string user;
    std::vector<std::string> groups;
};

// Which Unix groups may do each action. "anyone" among them lets an action be done without
// signing in; no groups at all let every signed-in operator do it. By default answers need a
// signed-in operator and everything else is open to anyone, as it was before sign-in existed.
class Rights {
public:
    Rights();
    void allow(Action action, std::vector<std::string> groups) { groups_[action] = std::move(groups); }
    const std::vector<std::string> &groups(Action action) const { return groups_.at(action); }
    bool needsSignIn(Action action) const;

    // Why `signedIn` (null: nobody is signed in) may not do `action`, as the panel says it:
    // "sign in to answer"; nullopt when it may.
    std::optional<std::string> refusal(Action action, const Operator *signedIn) const;

private:
    std::map<Action, std::vector<std::string>> groups_;
};

} // namespace qph::access
