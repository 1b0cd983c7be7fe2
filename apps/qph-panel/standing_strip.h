#pragma once

#include <QLabel>

#include <cstdint>

namespace qph::runtime {
class HmiRuntime;
}

// The line below the operator's bar that says, for as long as it stands, what is wrong with the
// panel's record keeping (runtime/audit/standing_conditions.h): one sentence per condition in the
// operator's language. Hidden while nothing stands, so that it takes no room from the page then.
class StandingStrip : public QLabel {
public:
    StandingStrip(qph::runtime::HmiRuntime &runtime, QWidget *parent);

    // Reads the conditions again when they changed, or the language did.
    void refresh(bool languageChanged = false);

    // How often the strip looks for a change, in milliseconds.
    static constexpr int kLookMs = 500;

private:
    qph::runtime::HmiRuntime &runtime_;
    std::uint64_t seen_ = 0;
};
