// How a trail stands with the plant store, after the fields of the service's answers.
#include "trail_service/wire/store_standing.h"

#include <gtest/gtest.h>

using namespace qph::trail_service;

namespace {

// Puts standings behind an answer's own fields and reads them back, then damages the encoded
// fields one at a time. decodeStanding gets the whole list, so it has to find the standing after
// fields that aren't part of it, and gives nullopt when the standing doesn't hold together.
TEST(StoreStanding, ComesBackWholeAfterTheAnswersOwnFields)
{
    StoreStanding forwarded{StoreStanding::Kind::Forwarded,
                            {true, 41, 12, 3, "2027-01-04T14:05:09.120+01:00", "the store does not answer", ""},
                            ""};
    StoreStanding notForwarded{StoreStanding::Kind::NotForwarded, {}, "the settings name no panel \"p\""};
    StoreStanding forked{StoreStanding::Kind::Forwarded, {false, 3, 0, 9, "", "", "another line under seq 3"}, ""};
    for (const StoreStanding &standing : {forwarded, notForwarded, forked, StoreStanding{}}) {
        std::vector<std::string> fields{"7", "anyone"};
        const auto tail = encodeStanding(standing);
        fields.insert(fields.end(), tail.begin(), tail.end());
        EXPECT_EQ(decodeStanding(fields), standing);
    }
}

TEST(StoreStanding, ABrokenOrMissingStandingIsNone)
{
    // A whole encoding to damage. Field 0 is the mark, 1 the kind, 2 connected, 3 the seq, 4
    // stored and 5 behind.
    const std::vector<std::string> whole = encodeStanding({StoreStanding::Kind::Forwarded, {true, 1, 1, 0, "", "", ""}, ""});
    struct Case {
        const char *what;
        std::size_t field;
        const char *text;
    } cases[] = {
        {"no mark", 0, "plant"},          {"an unknown kind", 1, "sent"},   {"connected neither 0 nor 1", 2, "yes"},
        {"a seq no number", 3, "4x"},     {"stored negative", 4, "-1"},     {"behind empty", 5, ""},
    };
    for (const Case &c : cases) {
        // A fresh copy per case, so just one field is wrong when decoding fails.
        auto fields = whole;
        fields[c.field] = c.text;
        EXPECT_EQ(decodeStanding(fields), std::nullopt) << c.what;
    }
    EXPECT_EQ(decodeStanding({"7", "anyone"}), std::nullopt) << "an answer of an older service";
    // Without its first field the rest has no mark to be found by.
    EXPECT_EQ(decodeStanding(std::vector<std::string>(whole.begin() + 1, whole.end())), std::nullopt) << "cut short";
}

} // namespace
