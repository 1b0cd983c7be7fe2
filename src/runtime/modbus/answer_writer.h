#pragma once

#include "runtime/modbus/in_turn.h"
#include "runtime/modbus/modbus_channel.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qph::modbus {

// Delivers one controller's writes on a thread of its own, one after the other in the order they
// were handed over, so that whoever hands them over (the user-interface thread) never waits for
// a confirmation. Each write is awaited as ModbusChannel::write awaits it; one that is still
// waiting its turn when its write timeout has passed is refused unsent, so nothing arrives late.
class AnswerWriter {
public:
    using Settled = std::function<void(const WriteResult &)>;
    // Asked on the writer's thread when the write's turn has come; a non-empty answer keeps it
    // from leaving (DeferredWrites::Leaving).
    using Leaving = std::function<std::string()>;

    explicit AnswerWriter(ModbusChannel &channel);
    ~AnswerWriter(); // what is still waiting its turn is refused unsent
    AnswerWriter(const AnswerWriter &) = delete;
    AnswerWriter &operator=(const AnswerWriter &) = delete;

    // Queues the write; `settled` is called once, on the writer's thread, with its result.
    void post(std::uint16_t address, std::vector<std::uint16_t> words, std::uint64_t decidedFrom, Settled settled,
              Leaving leaving = {});
    // Refuses what waits its turn and lets the thread end once the channel gives up the write
    // in hand (the channel is stopped beside it).
    void requestStop();

private:
    struct Pending {
        std::uint16_t address;
        std::vector<std::uint16_t> words;
        std::uint64_t decidedFrom;
        std::chrono::steady_clock::time_point posted;
        Settled settled;
        Leaving leaving;
    };
    void deliver(Pending &pending);
    // Why the write in hand must not leave now, or "".
    std::string heldBack(const Pending &pending) const;
    static void tell(const Pending &pending, const WriteResult &result) noexcept;

    ModbusChannel &channel_;
    InTurn<Pending> writes_; // last: its thread starts once everything above exists
};

} // namespace qph::modbus
