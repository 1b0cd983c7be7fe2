// The machine model on a clock the test moves: transfers answered with OK and with Repeat, the
// service bit, answers the machine did not ask for, and the random program.
#include "protocol/handshake.h"
#include "simulation/machine_model.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qph::simulation {
namespace {

using namespace std::chrono_literals;
using Kind = MachineEvent::Kind;

// Every duration is a multiple of the 100 ms step that Rig::runUntil takes, so a phase can end
// exactly on a step. A start of 0 ms lets the first transfer begin without a wait.
constexpr MachineTiming Timing{.start = 0ms,
                               .loading = 200ms,
                               .transferring = 200ms,
                               .answerTaken = 100ms,
                               .accepted = 200ms,
                               .idle = 100ms,
                               .randomStep = 100ms};

// Keeps what the model writes in memory, one slot for each Word. The braces set all seven to 0 at
// the start, and the index operator returns a copy, so a test changes a word only through write or
// value.
struct Words : HandshakeWords {
    std::array<Int16, 7> value{};
    void write(Word word, Int16 v) override { value[std::size_t(word)] = v; }
    Int16 operator[](Word word) const { return value[std::size_t(word)]; }
};

// A machine, its words and everything it reported, on a clock that moves only when told.
struct Rig {
    explicit Rig(MachineSettings settings) : model(settings, words) {}
    // Declared before the model, because the model is built with a reference to it and members are
    // built in the order of declaration.
    Words words;
    MachineModel model;
    MachineTime now{0};
    std::vector<MachineEvent> events;

    void take(std::vector<MachineEvent> more) { events.insert(events.end(), more.begin(), more.end()); }
    // Moves the clock in 100 ms steps until the machine reports `kind`; gives that event.
    MachineEvent runUntil(Kind kind)
    {
        // Only events from here on count, so a second wait for TransferStarted finds the next
        // transfer and not the one already seen.
        const std::size_t from = events.size();
        // The clock stays where the event was found, so the next advance starts from that same
        // time. After 100 steps, 10 s of machine time, the wait gives up.
        for (int step = 0; step < 100; ++step, now += 100ms) {
            take(model.advance(now));
            for (std::size_t i = from; i < events.size(); ++i)
                if (events[i].kind == kind)
                    return events[i];
        }
        ADD_FAILURE() << "no event of kind " << int(kind);
        return MachineEvent{kind};
    }
    // The operator's side writes bits_zs as the control does: the word it read plus the answer.
    std::vector<MachineEvent> answer(Int16 bit)
    {
        // The model is told the new word while the stored one is still old; it is stored only
        // afterwards. The answer is added, not or-ed, so its bit must be clear: a second OK on a
        // word of 8 would give 16.
        const auto more = model.bitsZsWritten(Int16(words[Word::BitsZS] + bit));
        words.value[std::size_t(Word::BitsZS)] = Int16(words[Word::BitsZS] + bit);
        take(more);
        return more;
    }
    std::vector<Kind> kinds() const
    {
        std::vector<Kind> k;
        for (const MachineEvent &e : events)
            k.push_back(e.kind);
        return k;
    }
};

// Without a seed the program is fixed, and the first transfer number picks the case: 1 asks for
// OK, 3 for a Repeat first, 4 has the service bit on.
MachineSettings settings(int firstTransfer, MachineTiming timing = Timing)
{
    return {.number = 1, .firstTransfer = firstTransfer, .timing = timing, .seed = std::nullopt};
}

TEST(MachineModel, TransferAskedForOkIsTakenThenReadyAndTheNextBegins)
{
    Rig rig(settings(1));
    const MachineEvent started = rig.runUntil(Kind::TransferStarted);
    EXPECT_EQ(started.transfer, 1);
    EXPECT_EQ(started.order, 1);
    EXPECT_EQ(started.status, 1);

    const MachineEvent asked = rig.runUntil(Kind::Requested);
    EXPECT_EQ(asked.bitsVs, protocol::BitOK | protocol::BitYellow);
    EXPECT_EQ(asked.answer, protocol::AnswerOK);
    EXPECT_EQ(rig.words[Word::Status], 3);
    EXPECT_EQ(rig.words[Word::Button1], 2);

    // Waiting takes no time of its own: the request stays until it is answered.
    rig.now += 10s;
    EXPECT_TRUE(rig.model.advance(rig.now).empty());
    EXPECT_EQ(rig.words[Word::BitsVS], asked.bitsVs);

    const auto answered = rig.answer(protocol::AnswerOK);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].kind, Kind::Answered);
    EXPECT_EQ(answered[0].bitsZs, 8);
    EXPECT_EQ(rig.words[Word::BitsVS], asked.bitsVs) << "the machine takes the answer one step later";

    const MachineEvent cleared = rig.runUntil(Kind::Cleared);
    // The event keeps the answer as the machine read it, 8, although the word itself is already
    // back to 0.
    EXPECT_EQ(cleared.bitsZs, 8);
    EXPECT_EQ(rig.words[Word::BitsVS], 0);
    EXPECT_EQ(rig.words[Word::BitsZS], 0);
    EXPECT_EQ(rig.words[Word::Button1], 0);
    EXPECT_EQ(rig.words[Word::Status], 4);

    rig.runUntil(Kind::Ready);
    EXPECT_EQ(rig.words[Word::Status], 0);
    EXPECT_EQ(rig.words[Word::Auftrag], 0);
    EXPECT_EQ(rig.runUntil(Kind::TransferStarted).order, 2);
    // Comparing the whole list also catches an event too many, such as one from the 10 s wait.
    EXPECT_EQ(rig.kinds(), (std::vector<Kind>{Kind::TransferStarted, Kind::TransferRunning, Kind::Requested,
                                              Kind::Answered, Kind::Cleared, Kind::Ready, Kind::TransferStarted}));
}

TEST(MachineModel, AnswerIsTakenInTheSameAdvanceWhenTakingItNeedsNoTime)
{
    MachineTiming timing = Timing;
    timing.answerTaken = 0ms;
    Rig rig(settings(1, timing));
    rig.runUntil(Kind::Requested);
    rig.answer(protocol::AnswerOK);
    // The clock has not moved since the request, so only the zero delay lets the answer be taken
    // here. Ready is still to come, so Cleared is the only event.
    const auto taken = rig.model.advance(rig.now);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, Kind::Cleared);
}

TEST(MachineModel, EveryThirdTransferFailsFirstAndAfterTheRepeatAsksForOk)
{
    Rig rig(settings(3));
    const MachineEvent failed = rig.runUntil(Kind::Requested);
    EXPECT_EQ(failed.transfer, 3);
    EXPECT_EQ(failed.bitsVs, protocol::BitRepeat | protocol::BitRed);
    EXPECT_EQ(failed.answer, protocol::AnswerRepeat);
    EXPECT_EQ(rig.words[Word::Status], 5);
    EXPECT_EQ(rig.words[Word::Button2], 1);

    rig.answer(protocol::AnswerRepeat);
    const MachineEvent cleared = rig.runUntil(Kind::Cleared);
    EXPECT_EQ(cleared.answer, protocol::AnswerRepeat);
    EXPECT_EQ(cleared.bitsZs, 32);
    EXPECT_EQ(rig.words[Word::BitsVS], 0);
    EXPECT_EQ(rig.words[Word::Button2], 0);
    EXPECT_EQ(rig.words[Word::Status], 7);

    const MachineEvent again = rig.runUntil(Kind::Requested);
    EXPECT_EQ(again.transfer, 3) << "the same transfer, once more";
    // The request number counts the questions and the transfer number the jobs, so a repeat raises
    // the first and keeps the second.
    EXPECT_EQ(again.request, 2);
    EXPECT_EQ(again.bitsVs, protocol::BitOK | protocol::BitYellow);
}

TEST(MachineModel, EveryFourthTransferRunsWithTheServiceBit)
{
    Rig rig(settings(4));
    rig.runUntil(Kind::TransferStarted);
    EXPECT_EQ(rig.kinds().front(), Kind::ServiceOn);
    EXPECT_EQ(rig.words[Word::BitsVS], protocol::BitService);

    EXPECT_EQ(rig.runUntil(Kind::Requested).bitsVs, protocol::BitOK | protocol::BitYellow | protocol::BitService);
    rig.answer(protocol::AnswerOK);
    EXPECT_EQ(rig.runUntil(Kind::Cleared).bitsVs, protocol::BitService) << "only the request is cleared";
    rig.runUntil(Kind::Ready);
    EXPECT_EQ(rig.words[Word::Status], 6);

    rig.runUntil(Kind::TransferStarted);
    // runUntil stopped at TransferStarted, the last event, so size() - 2 is the one just before
    // it.
    EXPECT_EQ(rig.events[rig.events.size() - 2].kind, Kind::ServiceOff);
    EXPECT_EQ(rig.words[Word::BitsVS], 0);
}

TEST(MachineModel, AnswerTheMachineDidNotAskForIsReportedAndChangesNothing)
{
    struct Case {
        const char *what;
        int firstTransfer;
        Kind askedUntil;
        Int16 answer;
    };
    const Case cases[] = {
        {"an OK while loading", 1, Kind::TransferStarted, protocol::AnswerOK},
        {"a Repeat for an OK request", 1, Kind::Requested, protocol::AnswerRepeat},
        {"an OK for a Repeat request", 3, Kind::Requested, protocol::AnswerOK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(settings(c.firstTransfer));
        rig.runUntil(c.askedUntil);
        // A copy, since the model goes on writing to the rig's words. bits_zs is left out of the
        // comparison below because answer() itself changes it.
        const Words before = rig.words;
        const auto reported = rig.answer(c.answer);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, Kind::UnexpectedAnswer);
        EXPECT_EQ(reported[0].bitsZs, c.answer);
        EXPECT_EQ(rig.model.advance(rig.now).size(), 0u);
        EXPECT_EQ(rig.words[Word::BitsVS], before[Word::BitsVS]);
        EXPECT_EQ(rig.words[Word::Status], before[Word::Status]);
    }
}

TEST(MachineModel, SameBitsZsAgainIsNoNewAnswer)
{
    Rig rig(settings(1));
    rig.runUntil(Kind::Requested);
    rig.answer(protocol::AnswerOK);
    // Written straight to the model, since answer() would add 8 to 8 and send a new value, 16.
    EXPECT_TRUE(rig.model.bitsZsWritten(protocol::AnswerOK).empty());
    rig.runUntil(Kind::Cleared);
    EXPECT_EQ(rig.words[Word::BitsZS], 0);
}

TEST(MachineModel, AnswerThatChangesOtherBitsIsTakenAndReported)
{
    Rig rig(settings(1));
    rig.runUntil(Kind::Requested);
    // 8 | 1 is 9: the OK bit is taken as the answer, and the extra bit is reported first.
    const auto reported = rig.model.bitsZsWritten(Int16(protocol::AnswerOK | 1));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].kind, Kind::AnswerChangedOtherBits);
    EXPECT_EQ(reported[1].kind, Kind::Answered);
}

TEST(MachineModel, RandomProgramTakesExactlyTheAnswersItAsksFor)
{
    MachineSettings random = settings(1);
    // A fixed seed gives the same program on each run, so a failure can be repeated.
    random.seed = 20261222;
    Rig rig(random);
    int asked = 0, unasked = 0;
    for (int request = 1; request <= 60; ++request) {
        const MachineEvent r = rig.runUntil(Kind::Requested);
        ASSERT_EQ(r.request, request);
        // Request and answer use the same bit position in both words, 8 for OK and 32 for Repeat;
        // a request that asks for nothing leaves 0 on both sides.
        EXPECT_EQ(r.bitsVs & (protocol::BitOK | protocol::BitRepeat), r.answer);
        // With nothing asked, OK is sent anyway so the model has something to refuse.
        const auto reported = rig.answer(r.answer ? r.answer : protocol::AnswerOK);
        ASSERT_EQ(reported.size(), 1u);
        if (r.answer) {
            ++asked;
            EXPECT_EQ(reported[0].kind, Kind::Answered);
            rig.runUntil(Kind::Cleared);
            EXPECT_EQ(rig.words[Word::BitsVS], 0);
            EXPECT_EQ(rig.words[Word::BitsZS], 0);
        } else {
            ++unasked;
            EXPECT_EQ(reported[0].kind, Kind::UnexpectedAnswer);
        }
    }
    // Both kinds must occur in the 60 requests, or one branch above would pass unchecked.
    EXPECT_GT(asked, 0);
    EXPECT_GT(unasked, 0);
}

} // namespace
} // namespace qph::simulation
