#include "runtime/modbus/answer_writer.h"

namespace qph::modbus {

namespace {
WriteResult unsent(const ModbusChannel &channel, std::uint16_t address, const std::string &why)
{
    return {WriteStatus::Refused, channel.writeTarget(address) + why};
}
} // namespace

AnswerWriter::AnswerWriter(ModbusChannel &channel) : channel_(channel), thread_([this] { run(); }) {}

AnswerWriter::~AnswerWriter()
{
    requestStop();
    thread_.join();
}

void AnswerWriter::post(std::uint16_t address, std::vector<std::uint16_t> words, std::uint64_t decidedFrom,
                        Settled settled)
{
    Pending pending{address, std::move(words), decidedFrom, std::chrono::steady_clock::now(), std::move(settled)};
    {
        std::lock_guard lock(mutex_);
        if (!stop_) {
            queue_.push_back(std::move(pending));
            wake_.notify_all();
            return;
        }
    }
    tell(pending, unsent(channel_, address, " not sent: the channel is closing"));
}

void AnswerWriter::requestStop()
{
    std::deque<Pending> left;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        left.swap(queue_);
    }
    wake_.notify_all();
    for (const Pending &pending : left)
        tell(pending, unsent(channel_, pending.address, " not sent: the channel is closing"));
}

void AnswerWriter::run()
{
    const Milliseconds timeout = channel_.config().timing.writeTimeout;
    for (;;) {
        Pending pending;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            pending = std::move(queue_.front());
            queue_.pop_front();
        }
        // Its turn came too late: the operator pressed long ago, so it is not sent at all.
        if (std::chrono::steady_clock::now() - pending.posted > timeout)
            tell(pending, unsent(channel_, pending.address,
                                 " not sent within " + std::to_string(timeout.count()) + " ms"));
        else
            tell(pending, channel_.write(pending.address, std::move(pending.words), pending.decidedFrom));
    }
}

void AnswerWriter::tell(const Pending &pending, const WriteResult &result) noexcept
{
    try {
        if (pending.settled)
            pending.settled(result);
    } catch (...) {
        // Whoever is told records the outcome; its failure must not end the writer's thread.
    }
}

} // namespace qph::modbus
