/*
 * Holds a write at its sending step so that a test can look at the program while the trail has not
 * yet answered. The writing thread enters sending(), reports that through entered and sleeps; the
 * test thread uses awaits() to see it arrive, then calls release(). One mutex guards the shared
 * state and one condition variable carries the wake-ups both ways.
 */
#pragma once

#include "runtime/audit/trail.h"
#include "runtime/files/value_text.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qph::test {

// A trail whose sending line waits until the test lets it go (at most 5 s, to catch a hang
// only), and then takes or refuses it; it keeps what it was given, in turn.
class HeldTrail final : public runtime::Trail {
public:
    std::string where() const override { return "held"; }
    bool keptByPanel() const override { return byPanel; }
    bool reserve() override { return true; }
    std::optional<std::uint64_t> sending(const std::string &, const Variant &value, std::string_view,
                                         const runtime::AnswerShown *) override
    {
        std::unique_lock lock(mutex);
        sendingThread = std::this_thread::get_id();
        entered = true;
        changed.notify_all();
        // The wait gives up the mutex while it sleeps, which lets release() and awaits() take it.
        // Its result is ignored, so after a timeout the call goes on as if released.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
        // Read only after the wait, so a test may still set refuses while the line is held. A
        // refusal uses no number: one refused line and then one accepted gives seq 1.
        if (refuses) {
            lines.push_back("sending refused");
            return std::nullopt;
        }
        lines.push_back("sending " + runtime::valueText(value));
        return ++seq;
    }
    bool record(const std::string &, const Variant &value, runtime::WriteOutcome outcome, const std::string &,
                std::string_view, std::optional<std::uint64_t> forSeq) override
    {
        std::lock_guard lock(mutex);
        lines.push_back(std::string("write ") + runtime::valueText(value) + " " + runtime::outcomeName(outcome) +
                        (forSeq ? " for seq " + std::to_string(*forSeq) : ""));
        changed.notify_all();
        return true;
    }
    bool note(const std::string &, std::string_view) override { return true; }
    bool beginSession(std::string_view, std::string_view, std::string_view, std::vector<std::uint64_t> *) override
    {
        return true;
    }
    bool endSession() override { return true; }

    void release()
    {
        std::lock_guard lock(mutex);
        // Never set back here, so later sendings pass without waiting.
        released = true;
        changed.notify_all();
    }
    bool awaits(const std::function<bool()> &what)
    {
        std::unique_lock lock(mutex);
        // The condition runs with the mutex held, so it must read the fields directly; calling
        // release() from it would deadlock. False means it still did not hold after 5 s.
        return changed.wait_for(lock, std::chrono::seconds(5), what);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false, refuses = false;
    bool byPanel = true; // false: as a trail kept by another process
    std::thread::id sendingThread;
    std::vector<std::string> lines;
    std::uint64_t seq = 0;
};

} // namespace qph::test
