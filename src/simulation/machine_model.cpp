/*
 * Steps a machine's program on a clock supplied by the host and pairs its request bits with the
 * operator's answers. Time ends a phase in advance, except Waiting, which request enters and a
 * matching answer in bitsZsWritten ends. Sent words are mirrored in published_, from which events
 * are built, so a word must be written before the event reporting it.
 */
#include "simulation/machine_model.h"

#include "protocol/handshake.h"

#include <algorithm>

namespace qph::simulation {

// A request bit of bits_vs and the answer bit of bits_zs that answers it are the same bit.
static_assert(protocol::BitOK == protocol::AnswerOK && protocol::BitRepeat == protocol::AnswerRepeat);
static_assert(int(Word::BitsZS) == protocol::BitsZSIndex);

// phaseEnd_ and transfer_ read the member settings_, as the parameter is already moved from;
// settings_ must stay declared before them.
MachineModel::MachineModel(MachineSettings settings, HandshakeWords &words)
    : settings_(std::move(settings)), words_(words), phaseEnd_(settings_.timing.start),
      transfer_(std::max(settings_.firstTransfer, 1) - 1)
{
    if (settings_.seed) {
        // Machines sharing a seed still differ: seed 7 gives machine 1 the seed 8 and machine 2
        // the seed 9.
        random_.emplace(*settings_.seed + unsigned(settings_.number));
        phase_ = Phase::Holding;
    }
}

std::vector<MachineEvent> MachineModel::advance(MachineTime now)
{
    std::vector<MachineEvent> events;
    // Kept because bitsZsWritten receives no time and counts answerTaken from here.
    lastAdvance_ = now;
    // A phase of no duration ends in the same advance.
    while (phase_ != Phase::Waiting && now >= phaseEnd_) {
        if (random_)
            randomStep(now, events);
        else
            transferStep(now, events);
    }
    return events;
}

std::vector<MachineEvent> MachineModel::bitsZsWritten(Int16 value)
{
    constexpr Int16 answerBits = protocol::AnswerOK | protocol::AnswerRepeat;
    // Only rising answer bits count: with the OK bit 8, going from 1 to 9 yields 8, and writing 9
    // again yields 0.
    const Int16 newly = Int16(value & ~bitsZs_ & answerBits);
    bitsZs_ = value;
    if (newly == 0)
        return {};
    // Both answer bits rising together match no single request, so the machine goes on waiting.
    if (phase_ != Phase::Waiting || newly != answer_)
        return {event(MachineEvent::Kind::UnexpectedAnswer, value)};
    std::vector<MachineEvent> events;
    // The answer sets its bit and leaves every other bit as the machine published it.
    if ((value & ~answer_) != (zsAsked_ & ~answer_))
        events.push_back(event(MachineEvent::Kind::AnswerChangedOtherBits, value));
    events.push_back(event(MachineEvent::Kind::Answered, value));
    answeredZs_ = value;
    enter(Phase::Answered, lastAdvance_ + settings_.timing.answerTaken);
    return events;
}

void MachineModel::request(Int16 bitsVs, Int16 answer, std::vector<MachineEvent> &events)
{
    ++request_;
    answer_ = answer;
    // Snapshot against which the answer's other bits are compared.
    zsAsked_ = bitsZs_;
    write(Word::BitsVS, bitsVs);
    events.push_back(event(MachineEvent::Kind::Requested));
    phase_ = Phase::Waiting;
}

void MachineModel::clearRequest()
{
    write(Word::BitsVS, serviceBit());
    // Going through write also zeroes bitsZs_, so the same answer bit counts as new for the next
    // request.
    write(Word::BitsZS, 0);
}

void MachineModel::enter(Phase phase, MachineTime end)
{
    phase_ = phase;
    phaseEnd_ = end;
}

void MachineModel::write(Word word, Int16 value)
{
    if (word == Word::BitsZS)
        bitsZs_ = value;
    published_[std::size_t(word)] = value;
    words_.write(word, value);
}

Int16 MachineModel::serviceBit() const
{
    return service_ ? protocol::BitService : Int16(0);
}

MachineEvent MachineModel::event(MachineEvent::Kind kind, Int16 bitsZs) const
{
    auto word = [&](Word w) { return published_[std::size_t(w)]; };
    MachineEvent e{kind};
    e.transfer = transfer_;
    e.request = request_;
    e.answer = answer_;
    e.bitsZs = bitsZs;
    e.unit = word(Word::Apparat);
    e.order = word(Word::Auftrag);
    e.status = word(Word::Status);
    e.bitsVs = word(Word::BitsVS);
    return e;
}

} // namespace qph::simulation
