// The machine's fixed program of parameter transfers.
#include "simulation/machine_model.h"

#include "protocol/handshake.h"

namespace qph::simulation {

namespace {
// The state word, as the plant's texts read it (@QuenloParameterHandling.State.N).
namespace state {
constexpr Int16 Ready = 0, Loading = 1, Transferring = 2, WaitingForOk = 3, Accepted = 4, Failed = 5, ServiceDue = 6,
                Repeating = 7;
}
} // namespace

// Advances to the next transfer and puts its opening words in the data block. Everything set here
// follows from transfer_, so the program runs the same course each time from the same count.
void MachineModel::startTransfer(std::vector<MachineEvent> &events)
{
    // The count goes up first, since the service turn, the unit and the order below are all worked
    // out from it.
    ++transfer_;
    failedOnce_ = false;
    const bool service = transfer_ % 4 == 0;
    // Compared before service_ is overwritten. Transfer 4 turns service on and transfer 5 turns it
    // off, while 6 and 7 change nothing and so raise no service event.
    const bool serviceChanged = service != service_;
    service_ = service;
    // Each machine of a line has two units of its own; the plant's texts name units 1 to 6 and
    // orders 1 to 4.
    write(Word::Apparat, Int16(2 * ((settings_.number - 1) % 3) + transfer_ % 2 + 1));
    // Orders run 1, 2, 3, 4 and start again: transfer 4 gives 3 % 4 + 1 = 4, transfer 5 gives 4 %
    // 4 + 1 = 1.
    write(Word::Auftrag, Int16((transfer_ - 1) % 4 + 1));
    write(Word::Status, state::Loading);
    write(Word::Button1, 0);
    write(Word::Button2, 0);
    write(Word::BitsZS, 0);
    write(Word::BitsVS, serviceBit());
    if (serviceChanged)
        events.push_back(event(service ? MachineEvent::Kind::ServiceOn : MachineEvent::Kind::ServiceOff));
    events.push_back(event(MachineEvent::Kind::TransferStarted));
}

void MachineModel::transferStep(MachineTime now, std::vector<MachineEvent> &events)
{
    using Kind = MachineEvent::Kind;
    const MachineTiming &timing = settings_.timing;
    switch (phase_) {
    case Phase::Idle:
        startTransfer(events);
        enter(Phase::Loading, now + timing.loading);
        return;
    case Phase::Loading:
        write(Word::Status, state::Transferring);
        events.push_back(event(Kind::TransferRunning));
        enter(Phase::Transferring, now + timing.transferring);
        return;
    case Phase::Transferring:
        // Each third transfer fails on its first pass. Transfer 3 asks for a repeat, the answer
        // sets failedOnce_, and the second pass takes the other branch and asks for an OK.
        if (transfer_ % 3 == 0 && !failedOnce_) {
            write(Word::Button2, 1);
            write(Word::Status, state::Failed);
            request(Int16(protocol::BitRepeat | protocol::BitRed | serviceBit()), protocol::AnswerRepeat, events);
        } else {
            write(Word::Button1, Int16(transfer_ % 2 + 1));
            write(Word::Status, state::WaitingForOk);
            request(Int16(protocol::BitOK | protocol::BitYellow | serviceBit()), protocol::AnswerOK, events);
        }
        return;
    case Phase::Answered:
        clearRequest();
        // answer_, like answeredZs_ below, is read after clearRequest(), which therefore has to
        // leave both alone.
        if (answer_ == protocol::AnswerRepeat) {
            failedOnce_ = true;
            write(Word::Button2, 0);
            write(Word::Status, state::Repeating);
            // Back to Transferring and not to Loading, so the unit and the order stay those of the
            // failed pass and transfer_ does not count up.
            enter(Phase::Transferring, now + timing.transferring);
        } else {
            write(Word::Button1, 0);
            write(Word::Status, state::Accepted);
            enter(Phase::Accepted, now + timing.accepted);
        }
        events.push_back(event(Kind::Cleared, answeredZs_));
        return;
    case Phase::Accepted:
        // The service bit stays until the next transfer; until then the machine is due for it.
        write(Word::Status, service_ ? state::ServiceDue : state::Ready);
        write(Word::Auftrag, 0);
        events.push_back(event(Kind::Ready));
        enter(Phase::Idle, now + timing.idle);
        return;
    case Phase::Waiting:
    case Phase::Holding:
        return;
    }
}

} // namespace qph::simulation
