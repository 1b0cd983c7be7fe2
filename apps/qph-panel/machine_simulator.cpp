#include "machine_simulator.h"

#include "event_log.h"
#include "handshake_names.h"
#include "runtime/hmi_runtime.h"

#include <QDateTime>

#include <deque>
#include <filesystem>
#include <fstream>

namespace {
// The plant keeps its log short: the control shows the first hundred rows of the file.
constexpr std::size_t kLogLines = 12;
constexpr const char *kPrefix = "@QuenloParameterHandling.";

std::string reference(const std::string &key, int n) { return kPrefix + key + "." + std::to_string(n) + "!"; }
} // namespace

MachineSimulator::MachineSimulator(qph::runtime::HmiRuntime &runtime, EventLog &events, double speed, QObject *parent)
    : QObject(parent), runtime_(runtime), events_(events), speed_(speed > 0 ? speed : 1)
{
    const auto &settings = runtime_.project().simulator;
    int number = 0;
    for (const auto &designation : settings.machines) {
        Machine m;
        m.designation = designation;
        m.number = ++number;
        // Staggered, so that the machines do not all ask at once.
        m.phaseEnd = 1.0 + 2.5 * (number - 1);
        machines_.push_back(m);
    }
    logPath_ = runtime_.localPath(settings.logFile).value_or("");
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void MachineSimulator::start()
{
    if (machines_.empty())
        return;
    if (logPath_.empty()) {
        events_.print(QStringLiteral("simulator"), QStringLiteral("no local path for the log file; no log lines"));
    } else {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(logPath_).parent_path(), ec);
        std::filesystem::remove(logPath_, ec);
        appendLog(machines_.front(), std::string(kPrefix) + "Err.5!", "");
    }
    clock_.start();
    timer_.start();
}

void MachineSimulator::tick()
{
    const double now = clock_.elapsed() / 1000.0 * speed_;
    for (auto &m : machines_)
        step(m, now);
}

qph::Int16 MachineSimulator::read(const Machine &m, const char *member) const
{
    try {
        return qph::toInteger(runtime_.tags().read(handshakeName(m.designation, member)));
    } catch (...) {
        return 0;
    }
}

void MachineSimulator::write(const Machine &m, const char *member, qph::Int16 value)
{
    try {
        runtime_.tags().write(handshakeName(m.designation, member), qph::Variant(value));
    } catch (...) {
        events_.print(QString::fromStdString(m.designation), QStringLiteral("has no variable %1").arg(member));
    }
}

void MachineSimulator::setRequest(Machine &m, qph::Int16 bitsVs, const QString &event)
{
    write(m, "bits_vs", bitsVs);
    events_.print(QString::fromStdString(m.designation), QStringLiteral("%1 (bits_vs %2)").arg(event).arg(bitsVs));
}

void MachineSimulator::enter(Machine &m, Phase phase, double now, double seconds)
{
    m.phase = phase;
    m.phaseEnd = now + seconds;
}

void MachineSimulator::step(Machine &m, double now)
{
    const QString who = QString::fromStdString(m.designation);
    const qph::Int16 bitsZs = read(m, "bits_zs");
    const bool due = now >= m.phaseEnd;
    switch (m.phase) {
    case Phase::Idle:
        if (!due)
            return;
        ++m.cycle;
        if (m.cycle % 4 == 2) {
            write(m, "status", 6);
            setRequest(m, kService, QStringLiteral("service due"));
            appendLog(m, reference("Err", 4), m.designation);
            enter(m, Phase::Service, now, 4);
            return;
        }
        m.order = static_cast<qph::Int16>((m.cycle + m.number) % 4 + 1);
        m.repeated = false;
        write(m, "apparat", static_cast<qph::Int16>((m.number - 1) * 2 + m.cycle % 2 + 1));
        write(m, "auftrag", m.order);
        write(m, "status", 1);
        events_.print(who, QStringLiteral("loads the parameter set of order %1").arg(m.order));
        appendLog(m, reference("Err", 1), m.designation + " " + reference("Order", m.order));
        enter(m, Phase::Loading, now, 2);
        return;
    case Phase::Service:
        if (!due)
            return;
        write(m, "status", 0);
        setRequest(m, 0, QStringLiteral("service done"));
        enter(m, Phase::Idle, now, 2);
        return;
    case Phase::Loading:
        if (!due)
            return;
        write(m, "status", 2);
        events_.print(who, QStringLiteral("transfers the parameters"));
        enter(m, Phase::Transferring, now, 2);
        return;
    case Phase::Transferring:
        if (!due)
            return;
        if (!m.repeated && m.cycle % 3 == m.number % 3) {
            write(m, "button2", 1);
            write(m, "status", 5);
            setRequest(m, kRed | kRepeatRequest, QStringLiteral("transfer failed, asks for Repeat"));
            // 0xB0 is the degree sign of the plant's code page.
            appendLog(m, reference("Err", 3), m.designation + " " + reference("Order", m.order) + " (182\xB0" "C)");
            enter(m, Phase::Faulted, now, 0);
        } else {
            write(m, "button1", static_cast<qph::Int16>(m.cycle % 2 + 1));
            write(m, "status", 3);
            setRequest(m, kYellow | kOkRequest, QStringLiteral("asks for OK"));
            enter(m, Phase::WaitingForOk, now, 0);
        }
        return;
    case Phase::Faulted:
        if (!(bitsZs & kRepeatRequest))
            return;
        // The machine takes the answer: request and answer bit are cleared together.
        write(m, "bits_zs", static_cast<qph::Int16>(bitsZs & ~kRepeatRequest));
        write(m, "button2", 0);
        write(m, "status", 7);
        setRequest(m, 0, QStringLiteral("took Repeat from bits_zs %1, cleared request and answer").arg(bitsZs));
        m.repeated = true;
        enter(m, Phase::Transferring, now, 2);
        return;
    case Phase::WaitingForOk:
        if (!(bitsZs & kOkRequest))
            return;
        write(m, "bits_zs", static_cast<qph::Int16>(bitsZs & ~kOkRequest));
        write(m, "button1", 0);
        write(m, "status", 4);
        setRequest(m, 0, QStringLiteral("took OK from bits_zs %1, cleared request and answer").arg(bitsZs));
        appendLog(m, reference("Err", 2), m.designation + " " + reference("Order", m.order));
        enter(m, Phase::Accepted, now, 2);
        return;
    case Phase::Accepted:
        if (!due)
            return;
        write(m, "status", 0);
        write(m, "auftrag", 0);
        events_.print(who, QStringLiteral("ready"));
        enter(m, Phase::Idle, now, 2);
        return;
    }
}

void MachineSimulator::appendLog(const Machine &m, const std::string &reference, const std::string &detail)
{
    if (logPath_.empty())
        return;
    const std::string line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + ";" + reference +
        (detail.empty() ? "" : " " + detail);
    std::deque<std::string> lines;
    {
        std::ifstream in(logPath_, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
            end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
        }
    }
    lines.push_back(line);
    while (lines.size() > kLogLines)
        lines.pop_front();
    // Written beside the log and renamed over it, so a reader never sees half a file.
    const std::string temporary = logPath_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto &l : lines)
            out << l << "\r\n";
    }
    std::error_code ec;
    std::filesystem::rename(temporary, logPath_, ec);
    events_.print(QString::fromStdString(m.designation), QStringLiteral("log line %1").arg(QString::fromLatin1(line.c_str())));
}
