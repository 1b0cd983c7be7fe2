#include "plant_store/forwarder.h"

#include "plant_store/local_trail.h"
#include "plant_store/store_connection.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qph::plant_store {
namespace {

// At most this many lines in one transaction, so that a long wait is caught up in a few.
constexpr std::size_t kBatch = 200;

constexpr const char *kLastStored =
    "SELECT seq, line FROM qph_audit.trail_lines WHERE panel = $1 ORDER BY seq DESC LIMIT 1";
constexpr const char *kStoredLine = "SELECT line FROM qph_audit.trail_lines WHERE panel = $1 AND seq = $2";
constexpr const char *kInsert =
    "INSERT INTO qph_audit.trail_lines (panel, seq, line_time, kind, operator, machine, variable, value, key, "
    "order_text, state_text, language, outcome, reason, for_seq, record, hash, line) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18) "
    "ON CONFLICT (panel, seq) DO NOTHING RETURNING seq";

std::vector<std::optional<std::string>> insertParameters(const std::string &panel, const LocalLine &line)
{
    const runtime::TrailLine &f = line.fields;
    return {panel,      std::to_string(*f.seq), f.time,     runtime::kindName(f.kind),
            f.by,       f.machine,              f.variable, f.value,
            f.key,      f.order,                f.state,    f.language,
            f.outcome,  f.reason,               f.forSeq ? std::optional(std::to_string(*f.forSeq)) : std::nullopt,
            f.record,   f.hash,                 line.text};
}

// A descriptor that becomes readable once signalled, until drained.
class Signal {
public:
    Signal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Signal()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void raise() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }
    void drain() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

struct Forwarder::Worker {
    explicit Worker(Settings s) : settings(std::move(s)), trail(settings.folder, settings.trailName) {}

    void run();
    void resume(StoreConnection &store);
    void sendWaiting(StoreConnection &store);
    void publish(const std::string &problem);
    // Until woken, stopped, or `period` has passed.
    void rest(std::chrono::milliseconds period) const;

    Settings settings;
    LocalTrail trail; // the worker's thread only
    Signal woken;
    Signal stopping;
    std::atomic<bool> stop{false};
    std::thread thread;

    // The worker's thread only.
    std::uint64_t storedSeq = 0;
    std::uint64_t stored = 0;
    bool connected = false;
    std::string fork;

    mutable std::mutex mutex;
    ForwarderStatus current; // under mutex
};

void Forwarder::Worker::run()
{
    std::unique_ptr<StoreConnection> store;
    while (!stop) {
        woken.drain();
        std::string problem;
        if (!trail.refresh(problem)) {
            publish(problem);
            rest(settings.retry);
            continue;
        }
        if (!fork.empty()) {
            store.reset();
            connected = false;
            publish({});
            rest(settings.reread);
            continue;
        }
        try {
            if (!store) {
                store = std::make_unique<StoreConnection>(settings.conninfo, settings.timeout, stopping.fd());
                resume(*store);
                connected = true;
            }
            sendWaiting(*store);
        } catch (const std::exception &e) {
            // Whatever went wrong, the panel goes on and the lines wait: a thread that ended in
            // an exception would end the panel.
            store.reset();
            connected = false;
            if (stop)
                break;
            publish(e.what());
            rest(settings.retry);
            continue;
        }
        publish({});
        if (fork.empty() && trail.countAfter(storedSeq) == 0)
            rest(settings.reread);
    }
}

// Where the store left off, and whether its last line is the local trail's.
void Forwarder::Worker::resume(StoreConnection &store)
{
    const auto rows = store.run(kLastStored, {settings.panel});
    storedSeq = 0;
    if (rows.empty() || !rows[0][0] || !rows[0][1])
        return;
    storedSeq = std::stoull(*rows[0][0]);
    // Read the trail again after the store answered: what another forwarder of this trail stored
    // meanwhile was on the disk before, and must not look like a store ahead of the trail.
    std::string problem;
    if (!trail.refresh(problem))
        throw std::runtime_error(problem);
    const auto local = trail.line(storedSeq);
    if (!local && trail.lastSeq() < storedSeq)
        fork = "the store holds this panel's lines up to seq " + std::to_string(storedSeq) +
               ", the local trail only up to seq " + std::to_string(trail.lastSeq());
    else if (local && local->text != *rows[0][1])
        fork = "the store holds another line under seq " + std::to_string(storedSeq) + " than the local trail";
    // A seq before the file's first line went with a rotated file: there is nothing to compare.
}

void Forwarder::Worker::sendWaiting(StoreConnection &store)
{
    const auto lines = fork.empty() ? trail.linesAfter(storedSeq, kBatch) : std::vector<LocalLine>{};
    if (lines.empty())
        return;
    store.run("BEGIN");
    std::uint64_t last = storedSeq;
    std::uint64_t added = 0;
    for (const LocalLine &line : lines) {
        if (!store.run(kInsert, insertParameters(settings.panel, line)).empty()) {
            ++added;
        } else {
            // Stored before, by a forwarder that ended before it learned so; or another line.
            const auto rows = store.run(kStoredLine, {settings.panel, std::to_string(*line.fields.seq)});
            if (rows.empty() || !rows[0][0] || *rows[0][0] != line.text) {
                fork = "the store holds another line under seq " + std::to_string(*line.fields.seq) +
                       " than the local trail";
                break;
            }
        }
        last = *line.fields.seq;
    }
    store.run("COMMIT");
    storedSeq = last;
    stored += added;
}

void Forwarder::Worker::publish(const std::string &problem)
{
    // The count of what waits includes the lines written while the store kept us waiting.
    std::string unread;
    const bool read = trail.refresh(unread);
    ForwarderStatus now;
    now.connected = connected;
    now.storedSeq = storedSeq;
    now.stored = stored;
    now.behind = trail.countAfter(storedSeq);
    if (now.behind > 0) {
        const auto oldest = trail.linesAfter(storedSeq, 1);
        if (!oldest.empty())
            now.behindSince = oldest.front().fields.time;
    }
    now.problem = !problem.empty() || read ? problem : unread;
    now.fork = fork;
    {
        std::lock_guard lock(mutex);
        if (now == current)
            return;
        current = now;
    }
    if (settings.changed) {
        try {
            settings.changed(now);
        } catch (...) {
        }
    }
}

void Forwarder::Worker::rest(std::chrono::milliseconds period) const
{
    pollfd waits[2] = {{woken.fd(), POLLIN, 0}, {stopping.fd(), POLLIN, 0}};
    while (::poll(waits, 2, int(period.count())) < 0 && errno == EINTR) {
    }
}

Forwarder::Forwarder(Settings settings) : worker_(std::make_shared<Worker>(std::move(settings)))
{
    worker_->thread = std::thread([worker = worker_] { worker->run(); });
}

Forwarder::~Forwarder()
{
    worker_->stop = true;
    worker_->stopping.raise();
    worker_->thread.join();
}

void Forwarder::wake() { worker_->woken.raise(); }

ForwarderStatus Forwarder::status() const
{
    std::lock_guard lock(worker_->mutex);
    return worker_->current;
}

} // namespace qph::plant_store
