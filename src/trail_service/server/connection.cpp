/*
 * Answers the requests of one panel's connection and keeps who is signed in on it. answer() picks
 * the handler by verb: open has to come first and takes hold of the trail, and the others write to
 * that trail. The handlers check their fields before using them and reply "ok" with results or
 * "no" with a reason. Lines name the operator signed in here, or for an outcome the one of its
 * sending line, and not the name the panel sends. close() signs out a remaining operator and gives
 * the trail back.
 */
#include "trail_service/server/connection.h"

#include "access/pam_sign_in.h"
#include "runtime/files/value_text.h"
#include "trail_service/server/service_log.h"
#include "trail_service/wire/field_check.h"
#include "trail_service/wire/sign_in_code.h"
#include "trail_service/wire/store_standing.h"
#include "trail_service/wire/value_code.h"

#include <charconv>
#include <chrono>

#include <string.h>

namespace qph::trail_service {

namespace {

// What each field may hold: names and the words written unquoted have no control character.
constexpr FieldRule kPanel{"panel name", 200, false, false};
constexpr FieldRule kProject{"project folder", 4096, false, false};
constexpr FieldRule kVersion{"version", 64, false, false};
constexpr FieldRule kRunFolder{"run folder", 4096, false, true};
constexpr FieldRule kVariable{"variable", 1024, false, false};
constexpr FieldRule kValue{"value", 16384, true, false};
constexpr FieldRule kOperator{"operator", 256, false, true};
constexpr FieldRule kShown{"shown text", 4096, true, true};
constexpr FieldRule kLanguage{"language", 32, false, true};
constexpr FieldRule kReason{"reason", 4096, true, true};
constexpr FieldRule kUser{"user", 256, false, false};
constexpr FieldRule kPassword{"password", 512, true, true};
constexpr FieldRule kWhy{"why", 64, false, false};

Message ok(std::vector<std::string> fields = {}) { return {answer::kOk, std::move(fields)}; }
Message no(std::string why) { return {answer::kNo, {std::move(why)}}; }

// Why the fields of `request` do not keep `rules`, one each; nullopt when they do.
std::optional<std::string> problemOf(const Message &request, std::initializer_list<FieldRule> rules)
{
    // The count comes first: the loop below and the handlers afterwards index the fields without
    // testing again.
    if (request.fields.size() != rules.size())
        return request.verb + ": takes " + std::to_string(rules.size()) + " fields, not " +
               std::to_string(request.fields.size());
    std::size_t index = 0;
    for (const FieldRule &rule : rules)
        if (auto problem = fieldProblem(request.fields[index++], rule))
            return problem;
    return std::nullopt;
}

std::optional<std::uint64_t> seqField(const std::string &text)
{
    std::uint64_t seq = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), seq);
    // The whole text has to be the number: "12x" stops before the end and is refused, and so are
    // "" and "0".
    if (text.empty() || done.ec != std::errc() || done.ptr != text.data() + text.size() || seq == 0)
        return std::nullopt;
    return seq;
}

std::optional<runtime::WriteOutcome> outcomeField(const std::string &text)
{
    // Compared with the trail's own names for the outcomes, so the request and the written line
    // use the same words.
    for (const auto outcome :
         {runtime::WriteOutcome::Delivered, runtime::WriteOutcome::Refused, runtime::WriteOutcome::Unconfirmed})
        if (text == runtime::outcomeName(outcome))
            return outcome;
    return std::nullopt;
}

// A sign-out's reason goes unquoted into its line: words of small letters only.
bool plainWords(const std::string &why)
{
    // A bracket or a quote in the reason could otherwise pass for the end of the line's own
    // bracket.
    for (const char c : why)
        if (!(c >= 'a' && c <= 'z') && c != ' ' && c != '-')
            return false;
    return true;
}

} // namespace

Connection::Connection(std::shared_ptr<PanelTrails> trails, Peer peer, std::string pamService)
    : trails_(std::move(trails)), peer_(peer), pamService_(std::move(pamService))
{
}

Connection::~Connection() { close(); }

std::string Connection::operatorName() const { return operator_ ? operator_->user : std::string(access::kAnyone); }

// Gives the reason when the line was not taken, nullopt when it was. It needs an open trail.
std::optional<std::string> Connection::note(const std::string &event, const std::string &by)
{
    if (trail_->note(event, by))
        return std::nullopt;
    return "the trail " + trail_->where() + " cannot take the line";
}

// Does nothing without a trail, so a second call, as from the destructor, is harmless.
void Connection::close()
{
    if (!trail_)
        return;
    // After an "end" the session is over and no lost connection is noted. The line has to be
    // written before release(), after which another panel may hold the trail.
    if (operator_ && !ended_)
        note("sign-out " + runtime::quotedText(operator_->user) + " (" + kConnectionLost + ")", operator_->user);
    operator_.reset();
    trail_->release();
    trail_.reset();
}

// The request is not const because signIn() wipes the password in it.
Message Connection::answer(Message &request)
{
    const std::string &verb = request.verb;
    if (verb == verb::kOpen)
        return open(request);
    // From here on trail_ is set, and the handlers use it without testing.
    if (!trail_)
        return no(verb + ": no trail is open on this connection");
    if (verb == verb::kBegin)
        return begin(request);
    if (verb == verb::kEnd) {
        if (!request.fields.empty())
            return no("end: takes no fields");
        if (!trail_->end())
            return no("the trail " + trail_->where() + " cannot take the line");
        // The trail stays held after the end; a later begin on this connection clears the mark.
        ended_ = true;
        return ok();
    }
    // With what stands wrong with the trail, which the panel shows until the service ends.
    if (verb == verb::kReserve)
        return trail_->reserve() ? withStanding(ok({trail_->finding()}))
                                 : no("the trail " + trail_->where() + " cannot take a line now");
    if (verb == verb::kSending)
        return withStanding(sending(request));
    if (verb == verb::kRecord)
        return withStanding(record(request));
    if (verb == verb::kStore) {
        // The answer carries nothing but the standing added to it.
        if (!request.fields.empty())
            return no("store: takes no fields");
        return withStanding(ok());
    }
    if (verb == verb::kSignIn)
        return signIn(request);
    if (verb == verb::kSignOut)
        return signOut(request);
    return no("no such request: " + runtime::quotedText(verb));
}

Message Connection::withStanding(Message answer) const
{
    // A "no" stays as it is, its reason the only field. The standing goes last because the panel's
    // side cuts it off from the end.
    if (answer.verb == answer::kOk) {
        const auto standing = encodeStanding(trail_->storeStanding());
        answer.fields.insert(answer.fields.end(), standing.begin(), standing.end());
    }
    return answer;
}

Message Connection::open(const Message &request)
{
    if (trail_)
        return no("open: a trail is open on this connection already");
    if (auto problem = problemOf(request, {kPanel, kProject}))
        return no(*problem);
    const std::string &project = request.fields[1];
    // front() needs a path that is not empty, so the field check has to come before it.
    if (project.front() != '/')
        return no("project folder: not an absolute path");
    const PanelTrails::Opened opened = trails_->open(peer_.uid, request.fields[0], project);
    if (!opened.trail) {
        serviceLog(LogLevel::Warning, "refused panel " + runtime::quotedText(request.fields[0]) + " of project " +
                                          runtime::quotedText(project) + " to uid " + std::to_string(peer_.uid) +
                                          " (pid " + std::to_string(peer_.pid) + "): " + opened.problem);
        return no(opened.problem);
    }
    // This text is kept with the hold and is what a second panel gets to read when it is refused.
    const std::string holder = "pid " + std::to_string(peer_.pid) + " of uid " + std::to_string(peer_.uid) + ", since " +
                               runtime::timestampNow();
    // hold() gives back the present holder when there is one. trail_ is set only after it
    // succeeds, or close() would release a hold that belongs to another connection.
    if (const auto other = opened.trail->hold(holder))
        return no("the trail of this panel is in use by another panel (" + *other +
                  "); it takes one writer only, so end that panel first");
    trail_ = opened.trail;
    // The panel shows this field as the trail's finding.
    return ok({opened.finding});
}

Message Connection::begin(const Message &request)
{
    // The project of the start line is the one the trail was opened for.
    if (auto problem = problemOf(request, {kVersion, kProject, kRunFolder}))
        return no(*problem);
    std::vector<std::uint64_t> unconfirmed;
    if (!trail_->begin(request.fields[0], request.fields[2], unconfirmed))
        return no("the trail " + trail_->where() + " cannot take the panel's start");
    // A new session is running, so losing the connection again writes a sign-out for the operator.
    ended_ = false;
    std::vector<std::string> seqs;
    for (const std::uint64_t seq : unconfirmed)
        seqs.push_back(std::to_string(seq));
    // The numbers of sending lines still without an outcome, one a field, for the panel to settle.
    return ok(std::move(seqs));
}

Message Connection::sending(const Message &request)
{
    // Any count but six is held against the short form, so four fields are answered with "takes 3
    // fields, not 4".
    const bool shown = request.fields.size() == 6;
    const auto problem = shown ? problemOf(request, {kVariable, kValue, kOperator, kShown, kShown, kLanguage})
                               : problemOf(request, {kVariable, kValue, kOperator});
    if (problem)
        return no(*problem);
    const auto value = decodeValue(request.fields[1]);
    if (!value)
        return no("value: no value");
    const std::string by = operatorName();
    // A differing name is logged and does not stop the line. This happens, for instance, after a
    // reconnect, when the panel still names its operator but nobody has signed in on the new
    // connection.
    if (request.fields[2] != by)
        serviceLog(LogLevel::Warning, "panel " + runtime::quotedText(trail_->panel()) + " (pid " +
                                          std::to_string(peer_.pid) + ") named operator " +
                                          runtime::quotedText(request.fields[2]) + ", but " + runtime::quotedText(by) +
                                          " is who signed in through the service: the line names " +
                                          runtime::quotedText(by));
    const runtime::AnswerShown texts{request.field(3), request.field(4), request.field(5)};
    // The texts go along only in the long form; the null pointer says that no texts were shown.
    const auto seq = trail_->sending(request.fields[0], *value, by, shown ? &texts : nullptr);
    if (!seq)
        return no("the trail " + trail_->where() + " cannot take the line");
    // The name goes back with the number, so that the panel can show whom the line really names.
    return ok({std::to_string(*seq), by});
}

Message Connection::record(const Message &request)
{
    constexpr FieldRule kOutcome{"outcome", 16, false, false}, kSeq{"for seq", 20, false, true};
    if (auto problem = problemOf(request, {kVariable, kValue, kOutcome, kReason, kOperator, kSeq}))
        return no(*problem);
    const auto value = decodeValue(request.fields[1]);
    const auto outcome = outcomeField(request.fields[2]);
    if (!value || !outcome)
        return no(value ? "outcome: none of delivered, refused, unconfirmed" : "value: no value");
    std::optional<std::uint64_t> forSeq;
    // The operator field of the request is checked for its form only; the name written comes from
    // here or from the sending line.
    std::string by = operatorName();
    // An empty number means an outcome that belongs to no sending line, and the operator signed in
    // now is named.
    if (!request.fields[5].empty()) {
        // Text that is no number gives nullopt, and is then refused like a number nobody waits
        // for.
        forSeq = seqField(request.fields[5]);
        // The outcome of a sending line names the operator of that line, whoever is signed in now.
        const auto waiting = forSeq ? trail_->waitingFor(*forSeq) : std::nullopt;
        if (!waiting)
            return no("for seq: no sending line " + request.fields[5] + " waits for its outcome");
        by = *waiting;
    }
    if (!trail_->record(request.fields[0], *value, *outcome, request.fields[3], by, forSeq))
        return no("the trail " + trail_->where() + " cannot take the line");
    return ok({by});
}

// Checks the password and changes the operator of this connection. A refused password is still an
// "ok" answer with the refusal inside; "no" is kept for a malformed request or a trail that cannot
// take the sign-in.
Message Connection::signIn(Message &request)
{
    // Whatever comes of it, no copy of the password outlives the answer.
    struct Wipe {
        // Its destructor runs on every way out, also when the field check just below refuses the
        // request.
        Message &request;
        ~Wipe()
        {
            for (std::string &field : request.fields)
                ::explicit_bzero(field.data(), field.size());
        }
    } wipe{request};
    if (auto problem = problemOf(request, {kUser, kPassword}))
        return no(*problem);
    const std::string user = request.fields[0];
    // The gate lets one check run at a time and makes the next wait after a failure. An admitted
    // begin() needs the end() below, which tells it how the check went.
    const auto admission = trail_->gate().begin(access::SignInGate::Clock::now());
    if (!admission.admitted) {
        SignInAnswer refused;
        refused.outcome.refusal = access::SignInRefusal::Other;
        // Rounded up, so that nobody is told to try too early: a wait of 1200 ms reads "wait 2 s".
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(admission.wait).count();
        refused.outcome.problem = admission.checking ? "another sign-in is being checked at this panel"
                                                     : "wait " + std::to_string(seconds) +
                                                           " s before the next sign-in after a failed one";
        refused.wait = std::chrono::duration_cast<std::chrono::milliseconds>(admission.wait);
        return ok(encodeSignIn(refused));
    }
    SignInAnswer answer;
    answer.outcome = access::PamSignIn(pamService_).signIn(user, request.fields[1]);
    // Told before the trail is written, so a trail that takes no line does not keep the gate
    // occupied.
    trail_->gate().end(answer.outcome.signedIn.has_value(), access::SignInGate::Clock::now());
    if (answer.outcome.signedIn) {
        // The earlier operator's sign-out goes in first, while operator_ still names that one, so
        // the trail shows one leaving before the next arrives.
        if (operator_)
            note("sign-out " + runtime::quotedText(operator_->user) + " (another signs in)", operator_->user);
        operator_ = answer.outcome.signedIn;
        if (auto problem = note("sign-in " + runtime::quotedText(operator_->user), operator_->user)) {
            // A sign-in the trail has no line of does not stand.
            operator_.reset();
            return no(*problem);
        }
    } else {
        // Names "anyone", since the user given was not proved. operator_ is untouched, so whoever
        // was signed in before stays so.
        note("sign-in failed " + runtime::quotedText(user) + " (" + answer.outcome.problem + ")",
             std::string(access::kAnyone));
    }
    return ok(encodeSignIn(answer));
}

Message Connection::signOut(const Message &request)
{
    if (auto problem = problemOf(request, {kUser, kWhy}))
        return no(*problem);
    if (!plainWords(request.fields[1]))
        return no("why: small letters, spaces and hyphens only");
    // The sign-out of another than the operator signed in here, already out, has no effect.
    if (!operator_ || operator_->user != request.fields[0])
        return ok({"0"});
    // Copied because operator_ is emptied before the line is written.
    const std::string user = operator_->user;
    // The operator is out even when the trail then cannot take the line; the panel gets a "no",
    // but later lines no longer carry the name.
    operator_.reset();
    if (auto problem = note("sign-out " + runtime::quotedText(user) + " (" + request.fields[1] + ")", user))
        return no(*problem);
    // "1" tells of a sign-out that took effect, "0" above of one that changed nothing.
    return ok({"1"});
}

} // namespace qph::trail_service
