#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qph::runtime {

// What stands wrong with the panel's record keeping until it is mended (the trail service out of
// reach, a journal that does not take lines, the plant's store behind): the operator's bar shows
// each until it is cleared. Set and cleared from any thread; the bar asks `changes()` on its own
// timer and reads `current()` only when it moved.
class StandingConditions {
public:
    struct Condition {
        std::string key;                // who set it, to clear it: "trail-service", "journal", "plant-store"
        std::string textId;             // the panel's text in the project's table: "@Panel.JournalFailing"
        std::string english;            // where the table lacks it; "%1", "%2" … take `arguments`
        std::vector<std::string> arguments;
    };

    // Sets the condition under its key, replacing the one before under that key.
    void set(Condition condition);
    void clear(const std::string &key);
    // In the order they were first set.
    std::vector<Condition> current() const;
    // Moves on with every set or clear that changed something.
    std::uint64_t changes() const;

private:
    mutable std::mutex mutex_;
    std::vector<Condition> conditions_;
    std::uint64_t changes_ = 0;
};

} // namespace qph::runtime
