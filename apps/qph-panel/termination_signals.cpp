/*
 * Carries a signal from its handler to the event loop through a pipe: the handler writes a byte,
 * the notifier wakes, and the callback runs as ordinary code. The write end is a file-level
 * variable, since a handler receives no object.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
int writeEnd = -1;
std::array<struct sigaction, kSignals.size()> before{};

extern "C" void onTermination(int)
{
    // write() may change errno under the code that was interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> ended, QObject *parent)
    : QObject(parent), ended_(std::move(ended))
{
    int ends[2];
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the draining read stops
    // once empty.
    if (writeEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = ends[1];
    notifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Signals that arrive before the loop runs are drained together into one call.
        while (::read(static_cast<int>(notifier_->socket()), bytes, sizeof bytes) > 0) {
        }
        if (ended_)
            ended_();
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &before[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier_)
        return;
    // Handlers go back before the pipe closes, or a late signal would write to a closed or reused
    // descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &before[i], nullptr);
    const int readEnd = static_cast<int>(notifier_->socket());
    delete notifier_;
    notifier_ = nullptr;
    ::close(readEnd);
    ::close(writeEnd);
    writeEnd = -1;
}
