#pragma once

// A recording platform for unit tests of the trace port: apply scenario lines to it, make
// calls, read the transcript back.
#include "ports/trace/trace_platform.h"
#include "ports/trace/trace_scenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qph::trace::test {

class TracePlatformTest : public ::testing::Test {
protected:
    explicit TracePlatformTest(std::optional<std::int64_t> failNth = std::nullopt) : platform(out, failNth) {}

    void apply(const std::string &scenario)
    {
        auto parsed = parseScenario(scenario);
        ASSERT_TRUE(std::holds_alternative<std::vector<Directive>>(parsed)) << std::get<ParseError>(parsed).reason;
        for (const Directive &d : std::get<std::vector<Directive>>(parsed))
            platform.apply(d);
    }

    std::vector<std::string> transcript() const
    {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The error a call fails with; number 0 when it succeeds.
    static ErrorInfo failure(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const AutomationError &error) {
            return error.info();
        }
        return {};
    }

    std::ostringstream out;
    Platform platform;
};

} // namespace qph::trace::test
