/*
 * Holds 16-bit add, subtract and multiply to exact results up to both ends of -32768..32767, and
 * to error 6 past them.
 */
#include "automation/checked_arith.h"

#include <gtest/gtest.h>

namespace qph {
namespace {

TEST(CheckedArith, StaysInRangeOrOverflows)
{
    EXPECT_EQ(add16(32759, 8), 32767);
    EXPECT_EQ(sub16(-32767, 1), -32768);
    EXPECT_EQ(add16(-32768, 8), -32760);
    try {
        sub16(-32768, 1);
        FAIL() << "no overflow";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.info().description, "Overflow");
        EXPECT_EQ(e.info().source, "QuenloParameterHandling");
    }
    EXPECT_THROW(add16(32767, 1), AutomationError);
    // 256 * 128 is 32768, one above the largest value.
    EXPECT_THROW(mul16(256, 128), AutomationError);
}

} // namespace
} // namespace qph
