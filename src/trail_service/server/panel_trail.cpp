/*
 * Keeps one panel's trail beside the service's own record of the seq and hash where it ends, so
 * that a file changed from outside shows as a difference between the two. A write takes mutex_,
 * has the AuditTrail append the line, then moves the record to the new end. Sending lines also
 * wait in a map by seq until an outcome names them. check() compares file, record and chain and
 * rebuilds that map; reserve() compares the ends again on the open trail. A forwarder passes lines
 * on to the plant store from its own thread.
 */
#include "trail_service/server/panel_trail.h"

#include "runtime/audit/journal_copy.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/audit/trail_line.h"
#include "runtime/files/value_text.h"
#include "trail_service/server/service_log.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace qph::trail_service {

namespace {

// The file's whole text; nullopt when it does not exist.
std::optional<std::string> readWhole(const safe_open::Folder &folder, const char *name, int &error)
{
    // O_NOFOLLOW refuses a symbolic link in the file's place, and O_NONBLOCK keeps the open from
    // hanging on a FIFO of that name.
    const safe_open::Opened opened = folder.openBeneath(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    error = opened.error;
    if (!opened.ok())
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(opened.fd.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// The seq and hash of the last sealed line of `text`, as a record of the end would have them.
TrailEnd endOf(std::string_view text)
{
    // Steps back a line at a time until one is sealed, so a fragment at the end is passed over: of
    // two sealed lines and a fragment, the second line is taken. With none sealed, the default
    // TrailEnd comes back.
    while (!text.empty()) {
        if (text.back() == '\n')
            text.remove_suffix(1);
        const std::size_t start = text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
        const std::string_view line = text.substr(start);
        if (const auto sealed = runtime::splitSealed(line))
            return {runtime::seqOf(line).value_or(0), std::string(sealed->hash)};
        text = text.substr(0, start);
    }
    return {};
}

// The lines of `text`, a last one cut short (no line end) left out: the trail closes it when it
// opens, as a crash leaves it.
std::vector<std::string_view> wholeLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
        lines.push_back(text.substr(0, end));
    return lines;
}

// True when `text` ends in the torn mark that closed a line cut short right after `end`: what
// opening the trail writes after a crash of the service in the middle of a line.
bool closedTornAfter(std::string_view text, const TrailEnd &end)
{
    const auto lines = wholeLines(text);
    if (lines.size() < 2)
        return false;
    const std::string_view mark = lines.back(), rest = lines[lines.size() - 2];
    const auto sealed = runtime::splitSealed(mark);
    // The mark must carry the very next seq, and its hash must follow from the recorded end's
    // hash, its own text and the fragment before it. With the record at 41 only a mark numbered 42
    // fits.
    return sealed && runtime::recordOf(sealed->text) == runtime::AppendLog::kTornMark &&
           runtime::seqOf(mark) == end.seq + 1 && runtime::chainHash(end.hash, sealed->text, rest) == sealed->hash;
}

} // namespace

// Members are set up in the order the header declares them: the lock is held before the trail is
// opened and its recorded end read, and a lock that cannot be taken throws before either.
PanelTrail::PanelTrail(safe_open::Folder folder, std::string panel, std::string project, uid_t owner,
                       std::shared_ptr<const runtime::SystemLog> systemLog)
    : panel_(std::move(panel)), project_(std::move(project)), owner_(owner), folder_(std::move(folder)),
      lock_(runtime::TrailLock::take(folder_)), trail_(std::make_shared<runtime::AuditTrail>(folder_, kTrailFile)),
      end_(readTrailEnd(folder_))
{
    // The service has no bar: a journal that cannot take a line is said on its standard error,
    // which its unit hands to the journal or the console, and the line is kept and sent again.
    if (systemLog)
        trail_->copyTo(std::make_shared<runtime::JournalCopy>(
            std::move(systemLog), [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); }, nullptr));
}

std::string PanelTrail::check()
{
    std::lock_guard lock(mutex_);
    int error = 0;
    const std::optional<std::string> text = readWhole(folder_, kTrailFile, error);
    std::string finding;
    if (!text && error != ENOENT) {
        finding = "the trail cannot be read (" + std::string(std::strerror(error)) + ")";
    } else if (!text || text->empty()) {
        // A new panel has no file and no record, or a record at seq 0; neither is a finding.
        if (end_ && end_->seq > 0)
            finding = std::string(text ? "the trail is empty" : "the trail's file is gone") + ", where the service last wrote " +
                      describe(*end_) + ": it was cut or removed while the service was down";
    } else {
        const TrailEnd found = endOf(*text);
        // Only whole lines go to the chain check, or a fragment left by a crash would count as a
        // broken chain.
        std::string whole;
        for (const std::string_view line : wholeLines(*text))
            whole.append(line).push_back('\n');
        std::istringstream in(whole);
        const runtime::ChainCheck chain = runtime::checkChain(in);
        // The order decides what is told: a missing record first, then a different end; a break
        // inside the chain is named only where the end still fits.
        if (!end_)
            finding = "the service has no record of where this trail ends; it ends at " + describe(found);
        else if (found != *end_)
            finding = "the trail ends at " + describe(found) + ", where the service last wrote " + describe(*end_) +
                      ": it was rewritten, cut or replaced while the service was down";
        else if (chain.brokenLine)
            finding = "line " + std::to_string(chain.brokenLine) + " " + chain.why;
        // The sending lines still waiting, with their operators, for the outcomes that may come.
        waiting_.clear();
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            const auto parsed = runtime::parseTrailLine(line);
            if (!parsed || !parsed->seq)
                continue;
            // A sending line with seq 7 enters the map, and a later line whose forSeq is 7 takes
            // it out; what is left has no outcome yet.
            if (parsed->kind == runtime::TrailLine::Kind::Sending)
                waiting_[*parsed->seq] = parsed->by;
            else if (parsed->forSeq)
                waiting_.erase(*parsed->forSeq);
        }
    }
    // A break found before is told again, but written only once.
    if (!finding.empty() && finding != finding_)
        reportLocked(finding);
    return finding;
}

void PanelTrail::reportLocked(const std::string &finding)
{
    finding_ = finding;
    serviceLog(LogLevel::Error, "the trail of panel " + runtime::quotedText(panel_) + " of project " +
                                    runtime::quotedText(project_) + " (" + trail_->where() + "): " + finding);
    // Written through trail_ and not through note(), which would lock the mutex_ already held
    // here. Once the line is in, the record moves to the new end, so later comparisons start from
    // there.
    if (trail_->note(std::string(kRewritten) + runtime::quotedText(finding), access::kAnyone))
        recorded();
}

std::string PanelTrail::finding() const
{
    std::lock_guard lock(mutex_);
    return finding_;
}

std::optional<std::string> PanelTrail::hold(const std::string &holder)
{
    std::lock_guard lock(mutex_);
    if (holder_)
        return holder_;
    holder_ = holder;
    return std::nullopt;
}

void PanelTrail::release()
{
    std::lock_guard lock(mutex_);
    holder_.reset();
}

void PanelTrail::recorded()
{
    const runtime::AuditTrail::End written = trail_->end();
    const TrailEnd now{written.seq, written.hash};
    // The copy in memory moves on even when the file cannot be written, so comparisons while the
    // service runs use the latest end.
    end_ = now;
    if (!writeTrailEnd(folder_, now))
        serviceLog(LogLevel::Error, "the record of where the trail " + trail_->where() + " ends cannot be written (" +
                                        std::strerror(errno) + "); its next check will report a rewrite");
}

void PanelTrail::checkEndLocked()
{
    const runtime::AuditTrail::End known = trail_->end();
    // A trail the service has not written yet is known from its record; an opened one must end there.
    if (!end_ || (known.seq == end_->seq && known.hash == end_->hash))
        return;
    int error = 0;
    // Opening the trail may have closed a fragment with a torn mark. That moves the end without a
    // rewrite, so the record takes over the new end.
    if (const auto text = readWhole(folder_, kTrailFile, error); text && closedTornAfter(*text, *end_)) {
        recorded();
        return;
    }
    reportLocked("the trail ends at " + describe({known.seq, known.hash}) + ", where the service last wrote " +
                 describe(*end_) + ": it was replaced while the service ran");
}

bool PanelTrail::reserve()
{
    std::lock_guard lock(mutex_);
    if (!trail_->reserve())
        return false;
    // The comparison follows the reservation because it needs the end as the opened trail knows
    // it. A difference is reported but does not stop the writing: the result is still true.
    checkEndLocked();
    return true;
}

std::optional<std::uint64_t> PanelTrail::sending(const std::string &name, const Variant &value, const std::string &by,
                                                 const runtime::AnswerShown *shown)
{
    std::lock_guard lock(mutex_);
    const auto seq = trail_->sending(name, value, by, shown);
    if (!seq)
        return std::nullopt;
    recorded();
    waiting_[*seq] = by;
    return seq;
}

std::optional<std::string> PanelTrail::waitingFor(std::uint64_t seq) const
{
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(seq);
    return found == waiting_.end() ? std::nullopt : std::optional(found->second);
}

bool PanelTrail::record(const std::string &name, const Variant &value, runtime::WriteOutcome outcome,
                        const std::string &reason, const std::string &by, std::optional<std::uint64_t> forSeq)
{
    std::lock_guard lock(mutex_);
    // A failed write returns before the erase, so the sending line goes on waiting and its outcome
    // can be given again.
    if (!trail_->record(name, value, outcome, reason, by, forSeq))
        return false;
    recorded();
    if (forSeq)
        waiting_.erase(*forSeq);
    return true;
}

bool PanelTrail::note(const std::string &event, const std::string &by)
{
    std::lock_guard lock(mutex_);
    if (!trail_->note(event, by))
        return false;
    recorded();
    return true;
}

bool PanelTrail::begin(const std::string &version, const std::string &runFolder, std::vector<std::uint64_t> &unconfirmed)
{
    std::lock_guard lock(mutex_);
    const bool written = trail_->beginSession(version, project_, runFolder, &unconfirmed);
    // Some of its lines may be on the disk even when the last is not.
    recorded();
    // These seqs stop waiting even when beginSession fails; waitingFor() gives nullopt for them
    // from here on.
    for (const std::uint64_t seq : unconfirmed)
        waiting_.erase(seq);
    return written;
}

bool PanelTrail::end()
{
    std::lock_guard lock(mutex_);
    if (!trail_->endSession())
        return false;
    recorded();
    return true;
}

} // namespace qph::trail_service

namespace qph::trail_service {

void PanelTrail::forward(plant_store::Forwarder::Settings settings)
{
    settings.folder = folder_;
    settings.trailName = kTrailFile;
    auto forwarder = std::make_shared<plant_store::Forwarder>(std::move(settings));
    std::lock_guard lock(mutex_);
    forwarder_ = forwarder;
    notForwarded_.clear();
    // The hook holds the forwarder weakly, so it does not keep it alive and does nothing once it
    // is gone. It must not take mutex_, which the methods that write lines hold.
    trail_->afterEachLine([weak = std::weak_ptr(forwarder)] {
        if (const auto alive = weak.lock())
            alive->wake();
    });
}

void PanelTrail::notForwarded(std::string why)
{
    std::lock_guard lock(mutex_);
    notForwarded_ = std::move(why);
}

StoreStanding PanelTrail::storeStanding() const
{
    std::shared_ptr<plant_store::Forwarder> forwarder;
    StoreStanding standing;
    {
        // Only the pointer and the note are copied under the lock. status() is asked after its
        // release, so it cannot hold up a writer, and the copied pointer keeps the forwarder alive
        // meanwhile.
        std::lock_guard lock(mutex_);
        forwarder = forwarder_;
        standing.note = notForwarded_;
    }
    // A forwarder goes before a note; with neither, the standing keeps its default kind.
    if (forwarder) {
        standing.kind = StoreStanding::Kind::Forwarded;
        standing.status = forwarder->status();
    } else if (!standing.note.empty()) {
        standing.kind = StoreStanding::Kind::NotForwarded;
    }
    return standing;
}

} // namespace qph::trail_service
