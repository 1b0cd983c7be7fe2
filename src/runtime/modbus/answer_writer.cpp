#include "runtime/modbus/answer_writer.h"

namespace qph::modbus {

namespace {
WriteResult unsent(const ModbusChannel &channel, std::uint16_t address, const std::string &why)
{
    return {WriteStatus::Refused, channel.writeTarget(address) + why};
}
} // namespace

AnswerWriter::AnswerWriter(ModbusChannel &channel)
    : channel_(channel), writes_([this](Pending &pending) { deliver(pending); })
{
}

AnswerWriter::~AnswerWriter() { requestStop(); }

void AnswerWriter::post(std::uint16_t address, std::vector<std::uint16_t> words, std::uint64_t decidedFrom,
                        Settled settled, Leaving leaving)
{
    Pending pending{address,         std::move(words),   decidedFrom, std::chrono::steady_clock::now(),
                    std::move(settled), std::move(leaving)};
    if (!writes_.post(pending))
        tell(pending, unsent(channel_, address, " not sent: the channel is closing"));
}

void AnswerWriter::requestStop()
{
    for (const Pending &pending : writes_.stop())
        tell(pending, unsent(channel_, pending.address, " not sent: the channel is closing"));
}

std::string AnswerWriter::heldBack(const Pending &pending) const
{
    const Milliseconds timeout = channel_.config().timing.writeTimeout;
    // Its turn came too late: the operator pressed long ago, so it is not sent at all.
    const auto late = [&] { return std::chrono::steady_clock::now() - pending.posted > timeout; };
    const std::string tooLate = channel_.writeTarget(pending.address) + " not sent within " +
                                std::to_string(timeout.count()) + " ms";
    if (late())
        return tooLate;
    if (pending.leaving) {
        std::string why;
        try {
            why = pending.leaving();
        } catch (...) {
            // Whoever must agree to the write could not say: it does not leave.
            why = channel_.writeTarget(pending.address) + " not sent: its record could not be written";
        }
        if (!why.empty())
            return why;
        // What had to happen first may have taken long itself.
        if (late())
            return tooLate;
    }
    return {};
}

void AnswerWriter::deliver(Pending &pending)
{
    if (const std::string why = heldBack(pending); !why.empty())
        tell(pending, WriteResult{WriteStatus::Refused, why});
    else
        tell(pending, channel_.write(pending.address, std::move(pending.words), pending.decidedFrom));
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
