/*
 * Carries the outcome of a sign-in as six text fields and rebuilds it. encodeSignIn() and
 * decodeSignIn() share the order of the fields and the table of refusal names, so both ends have
 * to agree on them. Lists travel as one field with a line feed between entries.
 */
#include "trail_service/wire/sign_in_code.h"

#include <algorithm>
#include <charconv>

namespace qph::trail_service {

namespace {

using access::SignInRefusal;

constexpr std::pair<SignInRefusal, const char *> kRefusals[] = {
    {SignInRefusal::None, "none"},       {SignInRefusal::WrongUserOrPassword, "wrong"},
    {SignInRefusal::AccountExpired, "expired"}, {SignInRefusal::PasswordMustChange, "must-change"},
    {SignInRefusal::AccountLocked, "locked"},   {SignInRefusal::Other, "other"},
};

// Works on a copy of each line and turns its line feeds into spaces, since split() would otherwise
// make two entries of one.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (std::string line : lines) {
        std::replace(line.begin(), line.end(), '\n', ' ');
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> lines;
    // Empty text gives no lines rather than one empty line, so an empty list comes back empty.
    // "a\nb" gives "a" up to index 1, then "b" from index 2 to the end.
    for (std::size_t start = 0; !text.empty();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

std::vector<std::string> encodeSignIn(const SignInAnswer &answer)
{
    const auto &outcome = answer.outcome;
    // Stays "other" for a refusal the table does not list, so the field always holds a name the
    // decoder knows.
    const char *refusal = "other";
    for (const auto &[value, name] : kRefusals)
        if (value == outcome.refusal)
            refusal = name;
    return {refusal,
            outcome.problem,
            std::to_string(answer.wait.count()),
            outcome.signedIn ? outcome.signedIn->user : std::string(),
            outcome.signedIn ? joined(outcome.signedIn->groups) : std::string(),
            joined(outcome.messages)};
}

std::optional<SignInAnswer> decodeSignIn(const std::vector<std::string> &fields)
{
    if (fields.size() != 6)
        return std::nullopt;
    SignInAnswer answer;
    const auto known = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                    [&](const auto &refusal) { return fields[0] == refusal.second; });
    if (known == std::end(kRefusals))
        return std::nullopt;
    answer.outcome.refusal = known->first;
    answer.outcome.problem = fields[1];
    long long wait = 0;
    // The whole field must be one number of zero or more; "15s" stops before its end and is
    // refused.
    const auto done = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), wait);
    if (done.ec != std::errc() || done.ptr != fields[2].data() + fields[2].size() || wait < 0)
        return std::nullopt;
    answer.wait = std::chrono::milliseconds(wait);
    const bool signedIn = answer.outcome.refusal == SignInRefusal::None;
    // Success and a user name must come together. "none" without a user is refused, and so is any
    // other refusal that names one.
    if (signedIn == fields[3].empty())
        return std::nullopt;
    if (signedIn)
        answer.outcome.signedIn = access::Operator{fields[3], split(fields[4])};
    answer.outcome.messages = split(fields[5]);
    return answer;
}

} // namespace qph::trail_service
