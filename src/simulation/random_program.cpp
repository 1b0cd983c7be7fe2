// The machine's random program: random words, some asking for an answer and some not.
#include "simulation/machine_model.h"

#include "protocol/handshake.h"

namespace qph::simulation {

void MachineModel::randomStep(MachineTime now, std::vector<MachineEvent> &events)
{
    std::mt19937 &random = *random_;
    const MachineTime step = settings_.timing.randomStep;
    if (phase_ == Phase::Answered) {
        clearRequest();
        events.push_back(event(MachineEvent::Kind::Cleared, answeredZs_));
        enter(Phase::Holding, now + int(1 + random() % 3) * step);
        return;
    }
    // Words without answer bits, so that only the answer sets one.
    auto word = [&] { return Int16(random() & 0xFFFF & ~(protocol::AnswerOK | protocol::AnswerRepeat)); };
    write(Word::Apparat, Int16(random() % 10));
    write(Word::Auftrag, Int16(random() % 1000));
    write(Word::Status, Int16(random() % 10));
    write(Word::BitsZS, word());
    switch (random() % 3) {
    case 0:
        request(Int16(word() | protocol::BitOK), protocol::AnswerOK, events);
        break;
    case 1:
        request(Int16(word() | protocol::BitRepeat), protocol::AnswerRepeat, events);
        break;
    default:
        // A word that asks for nothing holds for a few steps, then the next one comes.
        request(word(), 0, events);
        enter(Phase::Holding, now + int(1 + random() % 5) * step);
    }
}

} // namespace qph::simulation
