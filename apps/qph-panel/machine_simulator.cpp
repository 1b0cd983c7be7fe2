#include "machine_simulator.h"

#include "event_log.h"
#include "runtime/hmi_runtime.h"
#include "simulation/machine_model.h"

#include "protocol/handshake.h"

#include <QDateTime>

#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qph::simulation::MachineEvent;
using qph::simulation::MachineTime;
using qph::simulation::Word;

namespace {
// The plant keeps its log short: the control shows the first hundred rows of the file.
constexpr std::size_t kLogLines = 12;
constexpr const char *kPrefix = "@QuenloParameterHandling.";

// reference("Err", 4) gives "@QuenloParameterHandling.Err.4!".
std::string reference(const std::string &key, int n) { return kPrefix + key + "." + std::to_string(n) + "!"; }

// Staggered in time and in their programs, so that the machines do not all ask at once, and each
// fails a transfer within its first three.
qph::simulation::MachineSettings settingsOf(int number)
{
    using namespace std::chrono_literals;
    // Machine 1 starts at 1000 with firstTransfer 3, machine 2 at 3500 with 2, machine 3 at 6000
    // with 1; machine 4 starts at 8500 with 3 again.
    return {.number = number,
            .firstTransfer = 3 - (number - 1) % 3,
            .timing = {.start = MachineTime(1000 + 2500 * (number - 1)),
                       .loading = 2s,
                       .transferring = 2s,
                       .answerTaken = 0s,
                       .accepted = 2s,
                       .idle = 2s,
                       .randomStep = 0s},
            // The demo runs the transfer program, not random request words.
            .seed = std::nullopt};
}

// A machine's handshake words as the tag store's variables.
class TagWords : public qph::simulation::HandshakeWords {
public:
    TagWords(qph::runtime::HmiRuntime &runtime, EventLog &events, const std::string &designation)
        : runtime_(runtime), events_(events), designation_(designation)
    {
    }

    qph::Int16 read(Word word) const
    {
        try {
            return qph::toInteger(runtime_.tags().read(name(word)));
        } catch (...) {
            // A variable the project lacks reads as 0, as an unwired word of the machine would.
            return 0;
        }
    }

    void write(Word word, qph::Int16 value) override
    {
        try {
            runtime_.tags().write(name(word), qph::Variant(value));
        } catch (...) {
            // The simulated machine keeps running; the event log names the missing variable.
            events_.print(QString::fromStdString(designation_),
                          QStringLiteral("has no variable %1").arg(QString::fromStdString(name(word))));
        }
    }

private:
    std::string name(Word word) const
    {
        // The Word's value is the index into HandshakeSuffixes, so the two must keep the same
        // order.
        return qph::protocol::HandshakeName(designation_, qph::protocol::HandshakeSuffixes[int(word)]);
    }

    qph::runtime::HmiRuntime &runtime_;
    EventLog &events_;
    std::string designation_;
};
} // namespace

struct MachineSimulator::Machine {
    Machine(qph::runtime::HmiRuntime &runtime, EventLog &events, std::string name, int number)
        : designation(std::move(name)), words(runtime, events, designation), model(settingsOf(number), words)
    {
    }

    // Keep this order: members are initialised as declared, and words is built from designation,
    // model from words.
    std::string designation;
    TagWords words;
    qph::simulation::MachineModel model;
};

MachineSimulator::MachineSimulator(qph::runtime::HmiRuntime &runtime, EventLog &events, double speed, QObject *parent)
    : QObject(parent), runtime_(runtime), events_(events), speed_(speed > 0 ? speed : 1)
{
    const auto &settings = runtime_.project().simulator;
    int number = 0;
    for (const auto &designation : settings.machines)
        machines_.push_back(std::make_unique<Machine>(runtime_, events_, designation, ++number));
    if (const auto located = runtime_.files().drives().locate(settings.logFile)) {
        // Spelt as the drive has it already, so that the control, matching names without
        // regard to case, finds the same file.
        std::vector<std::string> parts = located->folder.spelling(located->name);
        logName_ = parts.back();
        parts.pop_back();
        std::string holder;
        for (const auto &part : parts)
            holder += (holder.empty() ? "" : "/") + part;
        int error = 0;
        logFolder_ = holder.empty() ? located->folder : qph::safe_open::Folder::make(located->folder, holder, error);
    }
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

// Defined here because unique_ptr needs the complete Machine to delete it, and the header only
// declares it.
MachineSimulator::~MachineSimulator() = default;

void MachineSimulator::start()
{
    // Without machines neither timer nor log is needed, and front() below relies on there being
    // one.
    if (machines_.empty())
        return;
    // Without a log folder the machines still run, and appendLog() returns at once. With one, the
    // last run's log is removed first; that it may not exist does not matter.
    if (!logFolder_.valid()) {
        events_.print(QStringLiteral("simulator"), QStringLiteral("no local path for the log file; no log lines"));
    } else {
        ::unlinkat(logFolder_.fd(), logName_.c_str(), 0);
        appendLog(*machines_.front(), std::string(kPrefix) + "Err.5!", "");
    }
    clock_.start();
    timer_.start();
}

void MachineSimulator::tick()
{
    // The speed stretches time itself, not the timer: at speed 10, 350 ms on the clock are 3500
    // for the machines, the start of machine 2. A tick then covers about 500 of machine time.
    const MachineTime now(static_cast<MachineTime::rep>(clock_.elapsed() * speed_));
    for (auto &m : machines_) {
        // The control writes its answers into the tag store; the machine finds them as it runs.
        for (const MachineEvent &event : m->model.bitsZsWritten(m->words.read(Word::BitsZS)))
            report(*m, event);
        // Comes after the answer has been handed over, so the model knows it before its time moves
        // on.
        for (const MachineEvent &event : m->model.advance(now))
            report(*m, event);
    }
}

void MachineSimulator::report(const Machine &m, const MachineEvent &event)
{
    using Kind = MachineEvent::Kind;
    const QString who = QString::fromStdString(m.designation);
    const QString answer = QString::fromLatin1(qph::protocol::AnswerKeyName(event.answer));
    const QString bitsVs = QString::fromLatin1(qph::protocol::BitsVSWord);
    const QString bitsZs = QString::fromLatin1(qph::protocol::BitsZSWord);
    auto withBitsVs = [&](const QString &what) { events_.print(who, QStringLiteral("%1 (%2 %3)").arg(what, bitsVs).arg(event.bitsVs)); };
    const std::string order = m.designation + " " + reference("Order", event.order);
    switch (event.kind) {
    case Kind::ServiceOn:
        withBitsVs(QStringLiteral("service due"));
        appendLog(m, reference("Err", 4), m.designation);
        return;
    case Kind::ServiceOff:
        withBitsVs(QStringLiteral("service done"));
        return;
    case Kind::TransferStarted:
        events_.print(who, QStringLiteral("loads the parameter set of order %1").arg(event.order));
        appendLog(m, reference("Err", 1), order);
        return;
    case Kind::TransferRunning:
        events_.print(who, QStringLiteral("transfers the parameters"));
        return;
    case Kind::Requested:
        if (event.answer == qph::protocol::AnswerRepeat) {
            withBitsVs(QStringLiteral("transfer failed, asks for Repeat"));
            // 0xB0 is the degree sign of the plant's code page.
            appendLog(m, reference("Err", 3), order + " (182\xB0" "C)");
        } else {
            withBitsVs(QStringLiteral("asks for OK"));
        }
        return;
    case Kind::Answered:
        return; // told with the answer taken
    case Kind::AnswerChangedOtherBits:
        events_.print(who, QStringLiteral("answer changed other bits (%1 %2)").arg(bitsZs).arg(event.bitsZs));
        return;
    case Kind::UnexpectedAnswer:
        events_.print(who, QStringLiteral("unexpected answer (%1 %2)").arg(bitsZs).arg(event.bitsZs));
        return;
    case Kind::Cleared:
        withBitsVs(QStringLiteral("took %1 from %2 %3, cleared request and answer").arg(answer, bitsZs).arg(event.bitsZs));
        if (event.answer == qph::protocol::AnswerOK)
            appendLog(m, reference("Err", 2), order);
        return;
    case Kind::Ready:
        events_.print(who, QStringLiteral("ready"));
        return;
    }
}

std::string MachineSimulator::readLog() const
{
    std::string text;
    const qph::safe_open::Opened log = logFolder_.openBeneath(logName_, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    struct stat info {};
    if (!log.ok() || ::fstat(log.fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(log.fd.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Written beside the log and renamed over it, so a reader never sees half a file. The new file
// is made afresh (O_EXCL), so nothing that waits under its name is written through.
bool MachineSimulator::writeLog(const std::string &bytes) const
{
    const std::string temporary = logName_ + ".new";
    ::unlinkat(logFolder_.fd(), temporary.c_str(), 0);
    qph::safe_open::Opened out = logFolder_.openBeneath(
        temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, qph::safe_open::BeneathWalk::Kernel, 0644);
    if (!out.ok())
        return false;
    const bool written = ::write(out.fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    out.fd = {};
    return written && ::renameat(logFolder_.fd(), temporary.c_str(), logFolder_.fd(), logName_.c_str()) == 0;
}

// Adds a line by rewriting the whole file: it reads the old lines, drops the oldest beyond
// kLogLines and hands the rest to writeLog().
void MachineSimulator::appendLog(const Machine &m, const std::string &reference, const std::string &detail)
{
    if (!logFolder_.valid())
        return;
    // The parts are time, semicolon and reference, then a blank and the detail if there is one.
    const std::string line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + ";" + reference +
        (detail.empty() ? "" : " " + detail);
    std::deque<std::string> lines;
    const std::string text = readLog();
    // Stepping by 2 skips the CR LF. A last line without one ends at the text's end, which puts
    // start past the size and stops the loop.
    for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(line);
    // With 12 lines in the file the new one makes 13, so the oldest goes.
    while (lines.size() > kLogLines)
        lines.pop_front();
    std::string bytes;
    for (const auto &l : lines)
        bytes += l + "\r\n";
    writeLog(bytes);
    // Read as Latin-1, the single byte 0xB0 becomes the degree sign; as UTF-8 it would be invalid.
    events_.print(QString::fromStdString(m.designation), QStringLiteral("log line %1").arg(QString::fromLatin1(line.c_str())));
}
