// Handshake names built and parsed back, and what counts as the operator's answer.
#include "protocol/handshake.h"

#include <gtest/gtest.h>

namespace qph::protocol {
namespace {

TEST(ProtocolHandshake, TheWireNameOfAMember)
{
    // Pinned once: a machine's controller and every project file use this name.
    EXPECT_EQ(HandshakeName("M1", BitsZSSuffix), "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>");
}

TEST(ProtocolHandshake, EveryMemberParsesBackToItsDesignationAndPlace)
{
    for (const char *designation : {"M1", "Presse_7", "", "_T_rezept"})
        for (int member = 0; member < int(std::size(HandshakeSuffixes)); ++member) {
            const auto parts = ParseHandshakeName(HandshakeName(designation, HandshakeSuffixes[member]));
            ASSERT_TRUE(parts) << designation << HandshakeSuffixes[member];
            EXPECT_EQ(parts->designation, designation);
            EXPECT_EQ(parts->member, member);
        }
}

TEST(ProtocolHandshake, NamesItDoesNotBuildAreNotHandshakeNames)
{
    const std::string good = HandshakeName("M1", BitsVSSuffix);
    for (const std::string name : {
             std::string("Ch2.M1_T_rezept<.mM1_mw_ph_bits_vs>"), // another channel
             std::string("Ch1.M1_T_rezept<.mM2_mw_ph_bits_vs>"), // the designation disagrees
             std::string("Ch1.M1_T_rezept<.mM1_mw_ph_bits_xx>"), // no member
             good + " ",                                          // something after the member
             good.substr(0, good.size() - 1),                     // the member cut short
             std::string("M1_mw_ph_bits_vs>"),
             std::string(),
         })
        EXPECT_FALSE(ParseHandshakeName(name)) << name;
}

TEST(ProtocolHandshake, OnlyAMachinesAnswerWordIsAnAnswer)
{
    EXPECT_TRUE(IsAnswerWord(HandshakeName("M1", BitsZSSuffix)));
    EXPECT_FALSE(IsAnswerWord(HandshakeName("M1", BitsVSSuffix)));
    // A tag that only ends like the answer word is no machine's answer.
    EXPECT_FALSE(IsAnswerWord(std::string("Boiler") + BitsZSSuffix));
}

TEST(ProtocolHandshake, AnswerKeys)
{
    struct Case {
        Int16 answer;
        AnswerKey key;
        const char *name;
    };
    for (const Case &c : {Case{AnswerOK, AnswerKey::OK, "OK"}, Case{AnswerRepeat, AnswerKey::Repeat, "Repeat"},
                          Case{0, AnswerKey::None, "none"}, Case{AnswerOK | AnswerRepeat, AnswerKey::None, "none"},
                          Case{BitService, AnswerKey::None, "none"}}) {
        EXPECT_EQ(AnswerKeyOf(c.answer), c.key) << c.answer;
        EXPECT_STREQ(AnswerKeyName(c.answer), c.name) << c.answer;
    }
}

} // namespace
} // namespace qph::protocol
