/*
 * Turns the trail's calls into requests to the service and keeps a status of how they went. Nearly
 * every call passes through ok(), which asks the channel, records whether the service answered,
 * takes the store's standing off the answer and hands the remaining fields to the caller.
 * changed() is where the status is altered, and it tells the observer. A missing answer and a "no"
 * both reach the caller as failure.
 */
#include "trail_service/client/service_trail.h"

#include "runtime/audit/trail_line.h"
#include "trail_service/wire/store_standing.h"
#include "trail_service/wire/value_code.h"

#include <charconv>

namespace qph::trail_service {

// Nothing connects here. The channel sends this opening request first on each connection it makes,
// so a restarted service learns again which trail is meant.
ServiceTrail::ServiceTrail(std::string socketPath, std::string panel, std::string projectFolder)
    : channel_(std::move(socketPath), Message{verb::kOpen, {std::move(panel), std::move(projectFolder)}})
{
}

std::string ServiceTrail::where() const { return channel_.socketPath() + " (the trail service)"; }

ServiceTrail::Status ServiceTrail::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

void ServiceTrail::onStatus(std::function<void(const Status &)> observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Applies a change under the lock, then tells the observer with copies after the lock is released.
// An observer that calls status() would otherwise wait for ever on mutex_.
void ServiceTrail::changed(const std::function<void(Status &)> &change)
{
    Status now;
    std::function<void(const Status &)> observer;
    {
        std::lock_guard lock(mutex_);
        const Status before = status_;
        change(status_);
        // A request that changes nothing in the status, as with a run of accepted lines, does not
        // disturb the observer.
        if (before == status_)
            return;
        now = status_;
        observer = observer_;
    }
    try {
        if (observer)
            observer(now);
    } catch (...) {
        // Only the display of the status is lost.
    }
}

std::optional<std::vector<std::string>> ServiceTrail::ok(const Message &request)
{
    const std::optional<Message> answer = channel_.ask(request);
    if (!answer) {
        const std::string problem = channel_.problem();
        // The finding and the store's standing keep their last known values while the service is
        // away.
        changed([&](Status &status) {
            status.reachable = false;
            status.problem = problem;
        });
        return std::nullopt;
    }
    const bool accepted = answer->verb == answer::kOk;
    // Taken after ask(), which may just have connected. Its first field is what the service found
    // on opening the trail.
    const std::optional<Message> greeted = channel_.takeGreeting();
    std::vector<std::string> fields = answer->fields;
    const std::optional<StoreStanding> standing = accepted ? decodeStanding(fields) : std::nullopt;
    // The service appends the standing at the end, so as many fields as it encodes to are cut off
    // there. A reserve's answer is then left with the finding alone.
    if (standing)
        fields.resize(fields.size() - encodeStanding(*standing).size());
    changed([&](Status &status) {
        if (greeted)
            status.finding = greeted->field(0);
        // A service that says "no" is still reachable; its reason goes into problem.
        status.reachable = true;
        status.problem = accepted ? std::string() : answer->field(0);
        if (standing) {
            status.plantStore = standing->kind == StoreStanding::Kind::Forwarded ? std::optional(standing->status)
                                                                                 : std::nullopt;
            status.plantStoreNote = standing->note;
        }
    });
    if (!accepted)
        return std::nullopt;
    return fields;
}

// The request has no result of its own: ok() has already put the standing in the status.
bool ServiceTrail::refreshPlantStore() { return ok({verb::kStore, {}}).has_value(); }

bool ServiceTrail::reserve()
{
    const auto fields = ok({verb::kReserve, {}});
    if (fields && !fields->empty())
        changed([&](Status &status) { status.finding = fields->front(); });
    return fields.has_value();
}

std::optional<std::uint64_t> ServiceTrail::sending(const std::string &name, const Variant &value, std::string_view by,
                                                   const runtime::AnswerShown *shown)
{
    // A value that cannot be coded fails here, before anything is sent.
    const auto coded = encodeValue(value);
    if (!coded)
        return std::nullopt;
    Message request{verb::kSending, {name, *coded, std::string(by)}};
    // Three more fields or none: the service tells the two forms apart by counting six or three.
    if (shown)
        request.fields.insert(request.fields.end(), {shown->order, shown->state, shown->language});
    const auto fields = ok(request);
    // Stays 0 when no field came, and 0 is no line's number, so the test below covers both.
    std::uint64_t seq = 0;
    const std::string text = fields && !fields->empty() ? fields->front() : std::string();
    const auto done = std::from_chars(text.data(), text.data() + text.size(), seq);
    if (text.empty() || done.ec != std::errc() || seq == 0)
        return std::nullopt;
    // The operator the service wrote on the line, which can differ from `by`.
    if (fields->size() > 1)
        changed([&](Status &status) { status.operatorName = (*fields)[1]; });
    return seq;
}

bool ServiceTrail::record(const std::string &name, const Variant &value, runtime::WriteOutcome outcome,
                          const std::string &reason, std::string_view by, std::optional<std::uint64_t> forSeq)
{
    const auto coded = encodeValue(value);
    return coded && ok({verb::kRecord,
                        {name, *coded, runtime::outcomeName(outcome), reason, std::string(by),
                         forSeq ? std::to_string(*forSeq) : std::string()}});
}

bool ServiceTrail::note(const std::string &event, std::string_view)
{
    // `sign-in "mara"`, `sign-in failed "mara" (why)`, `sign-out "mara" (why)` (runtime/hmi_runtime.cpp).
    constexpr std::string_view kSignIn = "sign-in ", kSignOut = "sign-out ";
    std::string_view rest = event;
    // This also matches "sign-in failed", so both sign-in lines end here without a request.
    if (rest.starts_with(kSignIn))
        return true;
    if (!rest.starts_with(kSignOut))
        return false;
    rest.remove_prefix(kSignOut.size());
    const auto user = runtime::takeQuoted(rest);
    if (!user || !rest.starts_with(" (") || !rest.ends_with(")"))
        return false;
    // For `sign-out "mara" (idle)` the rest is ` (idle)`, 7 characters, and 4 from position 2 give
    // "idle". The tests above ensure at least 3, so the length cannot wrap below zero.
    const std::string why(rest.substr(2, rest.size() - 3));
    return ok({verb::kSignOut, {*user, why}}).has_value();
}

bool ServiceTrail::beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                                std::vector<std::uint64_t> *unconfirmed)
{
    const auto fields = ok({verb::kBegin, {std::string(version), std::string(project), std::string(runFolder)}});
    if (!fields)
        return false;
    // Numbers of sending lines without an outcome, added to what the caller's list already holds.
    for (const std::string &text : *fields) {
        std::uint64_t seq = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), seq).ec == std::errc() && unconfirmed)
            unconfirmed->push_back(seq);
    }
    return true;
}

bool ServiceTrail::endSession() { return ok({verb::kEnd, {}}).has_value(); }

} // namespace qph::trail_service
