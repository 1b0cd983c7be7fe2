#include "machine.h"

#include "control/protocol.h"
#include "runtime/modbus/register_text.h"

#include <algorithm>
#include <stdexcept>

namespace qph::machine {

namespace {
// A request bit of bits_vs and the answer bit of bits_zs that answers it are the same bit.
static_assert(protocol::BitOK == protocol::AntwortOK && protocol::BitRepeat == protocol::AntwortRepeat);
constexpr std::uint16_t OK = protocol::BitOK, Repeat = protocol::BitRepeat, Service = protocol::BitService,
                        Yellow = protocol::BitGelb, Red = protocol::BitRot;
constexpr std::uint16_t AnswerBits = OK | Repeat;

const char *answerName(std::uint16_t bit)
{
    return bit == OK ? "OK" : bit == Repeat ? "Repeat" : "none";
}
} // namespace

Machine::Machine(int unit, std::string designation, std::optional<unsigned> seed, std::FILE *log)
    : unit_(unit), designation_(std::move(designation)), log_(log),
      mapping_(modbus_mapping_new(0, 0, reg::Count, 0))
{
    if (!mapping_)
        throw std::runtime_error("no memory for the registers");
    if (seed)
        random_.emplace(*seed + unsigned(unit));
    auto text = modbus::encodeText(designation_, reg::DesignationLength);
    std::copy(text.begin(), text.end(), mapping_->tab_registers + reg::Designation);
}

Machine::~Machine()
{
    modbus_mapping_free(mapping_);
}

void Machine::log(const std::string &line)
{
    // One line per event, flushed at once: a reader must see it before the client's confirmation.
    std::fprintf(log_, "%s %s\n", designation_.c_str(), line.c_str());
    std::fflush(log_);
}

void Machine::startTransfer()
{
    ++transfer_;
    failedOnce_ = false;
    at(reg::Apparat) = std::uint16_t(1 + (transfer_ - 1) % 3);
    at(reg::Auftrag) = std::uint16_t(transfer_);
    at(reg::Status) = 1;
    at(reg::Button1) = 1;
    at(reg::Button2) = 2;
    at(reg::BitsZS) = 0;
    const bool service = transfer_ % 4 == 0;
    if (service != ((at(reg::BitsVS) & Service) != 0))
        log(service ? "service on" : "service off");
    at(reg::BitsVS) = service ? Service : 0;
    log("transfer " + std::to_string(transfer_) + ": unit " + std::to_string(at(reg::Apparat)) + ", order " +
        std::to_string(at(reg::Auftrag)) + ", state 1");
    phase_ = Phase::Loading;
    ticksLeft_ = 3;
}

void Machine::request(std::uint16_t word, std::uint16_t answerBit)
{
    ++requestId_;
    answerBit_ = answerBit;
    zsBefore_ = at(reg::BitsZS);
    at(reg::BitsVS) = word;
    log("request " + std::to_string(requestId_) + ": bits_vs " + std::to_string(std::int16_t(word)) + ", " +
        answerName(answerBit));
    phase_ = Phase::Waiting;
}

void Machine::randomStep()
{
    std::mt19937 &random = *random_;
    auto word = [&] { return std::uint16_t(random() & 0xFFFF & ~AnswerBits); };
    at(reg::Apparat) = std::uint16_t(random() % 10);
    at(reg::Auftrag) = std::uint16_t(random() % 1000);
    at(reg::Status) = std::uint16_t(random() % 10);
    at(reg::BitsZS) = word();
    switch (random() % 3) {
    case 0:
        request(word() | OK, OK);
        break;
    case 1:
        request(word() | Repeat, Repeat);
        break;
    default:
        // A word that asks for nothing holds for a few steps, then the next one comes.
        request(word(), 0);
        phase_ = Phase::Loading;
        ticksLeft_ = int(1 + random() % 5);
    }
}

void Machine::tick()
{
    if (phase_ == Phase::Waiting || --ticksLeft_ > 0)
        return;
    if (random_) {
        if (phase_ == Phase::Answered) {
            at(reg::BitsVS) = 0;
            at(reg::BitsZS) = 0;
            log("cleared " + std::to_string(requestId_));
            phase_ = Phase::Loading;
            ticksLeft_ = int(1 + (*random_)() % 3);
            return;
        }
        randomStep();
        return;
    }
    const std::uint16_t service = at(reg::BitsVS) & Service;
    switch (phase_) {
    case Phase::Idle:
        startTransfer();
        break;
    case Phase::Loading:
        if (transfer_ % 3 == 0 && !failedOnce_) {
            at(reg::Status) = 9;
            request(Repeat | Red | service, Repeat);
        } else {
            at(reg::Status) = 2;
            request(OK | Yellow | service, OK);
        }
        break;
    case Phase::Answered:
        at(reg::BitsVS) = service;
        at(reg::BitsZS) = 0;
        log("cleared " + std::to_string(requestId_));
        if (answerBit_ == Repeat) {
            // The transfer runs again and then asks for the OK.
            failedOnce_ = true;
            at(reg::Status) = 1;
            phase_ = Phase::Loading;
            ticksLeft_ = 3;
        } else {
            at(reg::Status) = 3;
            phase_ = Phase::Idle;
            ticksLeft_ = 3;
        }
        break;
    case Phase::Waiting:
        break;
    }
}

void Machine::beforeWrite(int address, std::span<const std::uint16_t> values)
{
    if (reg::BitsZS < address || reg::BitsZS >= address + int(values.size()))
        return;
    const std::uint16_t old = at(reg::BitsZS);
    const std::uint16_t written = values[std::size_t(reg::BitsZS - address)];
    const std::uint16_t newly = written & ~old & AnswerBits;
    if (newly == 0)
        return;
    const std::string word = "bits_zs " + std::to_string(std::int16_t(written));
    if (phase_ != Phase::Waiting || newly != answerBit_) {
        ++unexpected_;
        log("unexpected answer: " + word);
        return;
    }
    ++answers_;
    // The answer sets its bit and leaves every other bit as the machine published it.
    if ((written & ~answerBit_) != (zsBefore_ & ~answerBit_)) {
        ++unexpected_;
        log("answer " + std::to_string(requestId_) + " changed other bits: " + word);
    }
    log("answer " + std::to_string(requestId_) + ": " + answerName(answerBit_) + ", " + word);
    phase_ = Phase::Answered;
    ticksLeft_ = 1;
}

} // namespace qph::machine
