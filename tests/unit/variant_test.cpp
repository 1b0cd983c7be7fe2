/*
 * Checks how a Variant is converted, added, subtracted and written as decimal text. Most tests run
 * a table of inputs through one function, with errorOf turning a raised AutomationError into its
 * number so that results and failures fit in the same table. The numbers that recur are 6 for a
 * value out of range, 13 for one of the wrong kind, 94 for Null and 424 where an object is
 * required. The expected value of a failing row is only a filler and is not compared.
 */
#include "automation/automation_object.h"
#include "automation/runtime_error.h"
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qph {
namespace {

// The error number a call raises, or 0 when it returns.
Int32 errorOf(const std::function<void()> &f)
{
    // Only AutomationError is turned into a number; any other exception passes through and fails
    // the running test.
    try {
        f();
    } catch (const AutomationError &e) {
        return e.number();
    }
    return 0;
}

// An object with nothing but a class name. The rows that use it expect error 13, as it offers no
// value to convert.
class Plain : public AutomationObject {
public:
    std::string className() const override { return "Plain"; }
};

// The value is 32 bits wide so that the same row type serves both toInteger and toLong.
struct IntCase {
    Variant in;
    Int32 value; // expected when error is 0
    Int32 error;
};

// Halves go to the even neighbour, and the range is checked after rounding. So 32767.4 becomes
// 32767 and fits, while 32767.5 becomes 32768 and raises 6; at the other end -32768.5 becomes
// -32768 and fits, while -32768.6 becomes -32769 and does not.
TEST(VariantConversion, ToIntegerRoundsHalvesToEvenAndChecksRange)
{
    // Text may have blanks around it, a sign, an exponent or an &H or &O prefix, but must be a
    // number as a whole: "12abc" and "1 2" raise 13. A number that is merely too big raises 6, as
    // "1e400" does. Prefixed text is read as a 16-bit pattern, so &HFFFF is 65535 - 65536 = -1,
    // while &H10000 needs a 17th bit and raises 6. Empty counts as 0, but an empty string raises
    // 13.
    const std::vector<IntCase> cases = {
        {Variant(2.5), 2, 0},          {Variant(3.5), 4, 0},          {Variant(-2.5), -2, 0},
        {Variant(-3.5), -4, 0},        {Variant(0.5), 0, 0},          {Variant(1.5), 2, 0},
        {Variant(2.4999), 2, 0},       {Variant(2.5001), 3, 0},       {Variant(-0.5), 0, 0},
        {Variant(32767.4), 32767, 0},  {Variant(32767.5), 0, 6},      {Variant(32766.5), 32766, 0},
        {Variant(-32768.5), -32768, 0}, {Variant(-32768.6), 0, 6},    {Variant(-32769.0), 0, 6},
        {Variant(32768.0), 0, 6},      {Variant(2.5f), 2, 0},         {Variant(Int32(32767)), 32767, 0},
        {Variant(Int32(40000)), 0, 6}, {Variant(Int32(-32768)), -32768, 0},
        {Variant(std::numeric_limits<double>::quiet_NaN()), 0, 6},
        {Variant(std::numeric_limits<double>::infinity()), 0, 6},
        {Variant("12"), 12, 0},        {Variant(" 12 "), 12, 0},      {Variant("-7"), -7, 0},
        {Variant("+7"), 7, 0},         {Variant("2.5"), 2, 0},        {Variant("3.5"), 4, 0},
        {Variant("1e3"), 1000, 0},     {Variant("1E+3"), 1000, 0},    {Variant("25e-1"), 2, 0},
        {Variant(".5"), 0, 0},         {Variant("1.5"), 2, 0},        {Variant("&H10"), 16, 0},
        {Variant("&h1f"), 31, 0},      {Variant("&O17"), 15, 0},      {Variant("&HFFFF"), -1, 0},
        {Variant("&H8000"), -32768, 0}, {Variant("&H7FFF"), 32767, 0}, {Variant("&H10000"), 0, 6},
        {Variant("40000"), 0, 6},      {Variant("1e400"), 0, 6},      {Variant("abc"), 0, 13},
        {Variant(""), 0, 13},          {Variant(" "), 0, 13},         {Variant("12abc"), 0, 13},
        {Variant("1e"), 0, 13},        {Variant("."), 0, 13},         {Variant("&H"), 0, 13},
        {Variant("&HG"), 0, 13},       {Variant("&O8"), 0, 13},       {Variant("1 2"), 0, 13},
        {Variant(), 0, 0},             {Variant::null(), 0, 94},      {Variant::boolean(True), -1, 0},
        {Variant::boolean(False), 0, 0}, {Variant::date(4.5), 4, 0},   {Variant::date(32768.0), 0, 6},
        {Variant(ObjectRef(std::make_shared<Plain>())), 0, 13},        {Variant::nothing(), 0, 13},
    };
    for (const auto &c : cases) {
        // Only String rows add their text to the trace; the others show the expected value and
        // error.
        SCOPED_TRACE(testing::Message() << "case value " << c.value << " error " << c.error
                                        << (c.in.type() == VarType::String ? " \"" + c.in.string() + "\"" : ""));
        Int16 got = 0;
        EXPECT_EQ(errorOf([&] { got = toInteger(c.in); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(VariantConversion, ToLongUsesTheThirtyTwoBitRange)
{
    // Rounding comes before the range check here too: 2147483647.5 becomes 2147483648 and raises
    // 6. Prefixed text keeps its 16-bit reading even though the target is wider, so &HFFFF is
    // still -1. A leading zero changes that: &H0FFFF gives 65535. In octal, 177777 is the last
    // 16-bit pattern and gives -1, and 200000 gives 65536. Eight hex digits fill 32 bits, so
    // &HFFFFFFFF is -1 again, and a ninth raises 6.
    const std::vector<IntCase> cases = {
        {Variant(2147483647.4), 2147483647, 0}, {Variant(2147483647.5), 0, 6},
        {Variant(-2147483648.5), std::numeric_limits<Int32>::min(), 0}, {Variant(-2147483649.0), 0, 6},
        {Variant(40000.5), 40000, 0},            {Variant(40001.5), 40002, 0},
        {Variant("&HFFFF"), -1, 0},              {Variant("&H0FFFF"), 65535, 0},
        {Variant("&HFFFFFFFF"), -1, 0},          {Variant("&H80000000"), std::numeric_limits<Int32>::min(), 0},
        {Variant("&H100000000"), 0, 6},          {Variant("&O177777"), -1, 0},
        {Variant("&O200000"), 65536, 0},         {Variant("&O37777777777"), -1, 0},
        {Variant(Int16(-5)), -5, 0},             {Variant("abc"), 0, 13},
        {Variant(), 0, 0},                       {Variant::null(), 0, 94},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case value " << c.value << " error " << c.error);
        Int32 got = 0;
        EXPECT_EQ(errorOf([&] { got = toLong(c.in); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(VariantConversion, FloatingKinds)
{
    EXPECT_EQ(toSingle(Variant(0.8)), 0.8f);
    EXPECT_EQ(toSingle(Variant("1.5")), 1.5f);
    // 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so narrowing raises
    // 6 instead of giving infinity. The largest float itself still passes.
    EXPECT_EQ(errorOf([] { toSingle(Variant(1e39)); }), 6);
    EXPECT_EQ(errorOf([] { toSingle(Variant("-1e39")); }), 6);
    EXPECT_EQ(toSingle(Variant(double(std::numeric_limits<float>::max()))), std::numeric_limits<float>::max());
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. The loss of precision is
    // accepted without an error.
    EXPECT_EQ(toSingle(Variant(Int32(16777217))), 16777216.0f);
    // Widening keeps the exact value of the float, which is not the double nearest to 0.8.
    EXPECT_EQ(toDouble(Variant(0.8f)), double(0.8f));
    EXPECT_EQ(toDouble(Variant(" -1.25e2 ")), -125.0);
    // Too small a number quietly becomes 0, unlike "1e400", which is too large and raises 6.
    EXPECT_EQ(toDouble(Variant("1e-400")), 0.0);
    EXPECT_EQ(toDouble(Variant()), 0.0);
    EXPECT_EQ(toDouble(Variant::boolean(True)), -1.0);
    EXPECT_EQ(errorOf([] { toDouble(Variant::null()); }), 94);
    EXPECT_EQ(errorOf([] { toDouble(Variant("x")); }), 13);
    EXPECT_EQ(toDate(Variant(Int16(3))), 3.0);
    EXPECT_EQ(toDate(Variant::date(45000.25)), 45000.25);
}

TEST(VariantConversion, ToBoolean)
{
    struct Case {
        Variant in;
        Bool16 value;
        Int32 error;
    };
    // Text is matched against True and False without regard to case or surrounding blanks, and
    // otherwise read as a number, where non-zero is true: "2.5" gives True and "yes" raises 13.
    // The result is normalised, so a Boolean that holds 1 comes back as True, which is -1.
    const std::vector<Case> cases = {
        {Variant(Int16(0)), False, 0}, {Variant(Int16(1)), True, 0}, {Variant(Int32(-7)), True, 0},
        {Variant(0.0), False, 0},      {Variant(0.1), True, 0},      {Variant(0.0f), False, 0},
        {Variant("True"), True, 0},    {Variant("false"), False, 0}, {Variant(" TRUE "), True, 0},
        {Variant("fAlSe"), False, 0},  {Variant("0"), False, 0},     {Variant("-1"), True, 0},
        {Variant("2.5"), True, 0},     {Variant("yes"), 0, 13},      {Variant(""), 0, 13},
        {Variant(), False, 0},         {Variant::null(), 0, 94},     {Variant::boolean(True), True, 0},
        {Variant::boolean(1), True, 0}, {Variant::nothing(), 0, 13},
    };
    for (const auto &c : cases) {
        // Starts at 7, which is neither True nor False, so a conversion that returned without
        // setting a result would be noticed.
        Bool16 got = 7;
        EXPECT_EQ(errorOf([&] { got = toBoolean(c.in); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(VariantConversion, ToString)
{
    struct Case {
        Variant in;
        std::string text;
        Int32 error;
    };
    // A Single is written with the digits its own width needs, so 0.8f gives "0.8" and not the
    // longer text of its double value. Negative zero loses its sign, large numbers get no
    // exponent, and a date is written as its plain number. Empty gives an empty string, whereas
    // Null raises 94.
    const std::vector<Case> cases = {
        {Variant(Int16(-2)), "-2", 0},    {Variant(Int32(1745027072)), "1745027072", 0},
        {Variant(1.5), "1.5", 0},         {Variant(3.0), "3", 0},          {Variant(0.8f), "0.8", 0},
        {Variant(0.1), "0.1", 0},         {Variant(-0.0), "0", 0},         {Variant(1e20), "100000000000000000000", 0},
        {Variant::boolean(True), "True", 0}, {Variant::boolean(False), "False", 0},
        {Variant(), "", 0},               {Variant("ä x"), "ä x", 0},       {Variant::date(45000.5), "45000.5", 0},
        {Variant::null(), "", 94},        {Variant(ObjectRef(std::make_shared<Plain>())), "", 13},
    };
    for (const auto &c : cases) {
        std::string got;
        EXPECT_EQ(errorOf([&] { got = toString(c.in); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.text);
        }
    }
}

TEST(VariantConversion, ToObject)
{
    auto obj = std::make_shared<Plain>();
    // Compares pointers: the same object must come back, not a copy of it.
    EXPECT_EQ(toObject(Variant(ObjectRef(obj))), obj);
    // An object Variant that refers to nothing is still an object, so it gives a null pointer and
    // no error. Empty is no object and raises 424.
    EXPECT_EQ(toObject(Variant::nothing()), nullptr);
    EXPECT_EQ(errorOf([] { toObject(Variant(Int16(1))); }), 424);
    EXPECT_EQ(errorOf([] { toObject(Variant()); }), 424);
}

TEST(VariantConversion, ErrorsCarryStandardTextAndLibrarySource)
{
    try {
        toInteger(Variant("abc"));
        // Reached only when the conversion returns, which would otherwise let the test pass
        // without checking anything.
        FAIL() << "no error";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.info().description, "Type mismatch");
        EXPECT_EQ(e.info().source, "QuenloParameterHandling");
    }
}

TEST(RoundHalfEven, BothDirectionsAndLargeValues)
{
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and cutting off would give 1
    // instead of 0. 4503599627370497 is 2^52 + 1, where doubles are whole numbers one apart, so
    // the same trick would move it to its even neighbour. The sign of -0.0 is not checked, since
    // it compares equal to 0.
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 0},     {1.5, 2},     {2.5, 2},       {-0.5, -0.0},   {-1.5, -2},   {-2.5, -2},
        {2.49, 2},    {-2.51, -3},  {7.0, 7},       {1e300, 1e300}, {4503599627370497.0, 4503599627370497.0},
        {0.49999999999999994, 0},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(roundHalfEven(in), out) << in;
    // NaN is unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(roundHalfEven(std::nan(""))));
}

TEST(ShortestDecimal, DoubleHasNoExponentAndReadsBack)
{
    // Small and large numbers are written out in full with zeros: 1e-7 gives "0.0000001". The
    // float 0.8 widened to double needs 0.800000011920929 to be told from its neighbours, whereas
    // the double 0.1 needs one digit.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {7800.0, "7800"},
        {6918.75, "6918.75"},
        {6240.234375, "6240.234375"},
        {0.5859375, "0.5859375"},
        {double(0.8f), "0.800000011920929"},
        {0.1, "0.1"},
        {-2.0, "-2"},
        {1e20, "100000000000000000000"},
        {1e-7, "0.0000001"},
        {-1.25e-5, "-0.0000125"},
        {123456789012.5, "123456789012.5"},
        {45000.00001157408, "45000.00001157408"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &[in, text] : cases)
        EXPECT_EQ(shortestDecimal(in), text);
    // The smallest positive double takes more than 300 zeros before its first digit, so only the
    // start of the text is compared, and reading it back proves the rest. The largest double is
    // checked by reading back alone.
    EXPECT_EQ(shortestDecimal(5e-324).substr(0, 6), "0.0000");
    EXPECT_EQ(std::strtod(shortestDecimal(5e-324).c_str(), nullptr), 5e-324);
    EXPECT_EQ(std::strtod(shortestDecimal(1.7976931348623157e308).c_str(), nullptr), 1.7976931348623157e308);
}

TEST(ShortestDecimal, SingleReadsBackToTheSameFloat)
{
    // The overload for float needs only enough digits to find the same float again, so 0.8f is
    // "0.8" here.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.8f, "0.8"},     {1.5f, "1.5"},   {3.0f, "3"},     {-2.0f, "-2"}, {0.1f, "0.1"},
        {6918.75f, "6918.75"}, {1e10f, "10000000000"}, {1e-3f, "0.001"}, {-0.0f, "0"},
    };
    for (const auto &[in, text] : cases)
        EXPECT_EQ(shortestDecimal(in), text);
}

TEST(VariantArithmetic, ResultKindAndWidening)
{
    // The flag picks add when true and subtract when false; subtract takes b from a, so the order
    // of the two matters.
    struct Case {
        Variant a, b;
        bool plus;
        Variant result;
        Int32 error;
    };
    // A whole-number result that overflows widens instead of raising: 32767 + 1 becomes the Long
    // 32768, and 2147483647 + 1 becomes a Double. Empty counts as an Integer 0 and True as -1, so
    // True + True is -2. Text is read as a Double. A date plus or minus a number stays a date, but
    // the difference of two dates is a Double in days. Null wins over the other operand, even over
    // text that is no number. A Double has nothing wider to go to, so 1e308 + 1e308 raises 6.
    const std::vector<Case> cases = {
        {Variant(Int16(2)), Variant(Int16(3)), true, Variant(Int16(5)), 0},
        {Variant(Int16(32767)), Variant(Int16(1)), true, Variant(Int32(32768)), 0},
        {Variant(Int16(-32768)), Variant(Int16(1)), false, Variant(Int32(-32769)), 0},
        {Variant(Int16(-32767)), Variant(Int16(1)), false, Variant(Int16(-32768)), 0},
        {Variant(Int32(2147483647)), Variant(Int16(1)), true, Variant(2147483648.0), 0},
        {Variant(Int32(-2147483647 - 1)), Variant(Int32(1)), false, Variant(-2147483649.0), 0},
        {Variant(Int32(5)), Variant(Int16(1)), true, Variant(Int32(6)), 0},
        {Variant(), Variant(), true, Variant(Int16(0)), 0},
        {Variant(), Variant(Int16(4)), false, Variant(Int16(-4)), 0},
        {Variant::boolean(True), Variant(Int16(1)), true, Variant(Int16(0)), 0},
        {Variant::boolean(True), Variant::boolean(True), true, Variant(Int16(-2)), 0},
        {Variant("12"), Variant(Int16(1)), true, Variant(13.0), 0},
        {Variant(Int16(1)), Variant(" 2.5 "), false, Variant(-1.5), 0},
        {Variant(1.5f), Variant(Int16(1)), true, Variant(2.5f), 0},
        {Variant(0.1f), Variant(0.2f), true, Variant(0.1f + 0.2f), 0},
        {Variant(1.5f), Variant(0.25), true, Variant(1.75), 0},
        {Variant::date(45000.0), Variant(Int16(1)), true, Variant::date(45001.0), 0},
        {Variant::date(45000.0), Variant(0.5), false, Variant::date(44999.5), 0},
        {Variant::date(45001.0), Variant::date(45000.0), false, Variant(1.0), 0},
        {Variant::null(), Variant(Int16(1)), true, Variant::null(), 0},
        {Variant(Int16(1)), Variant::null(), false, Variant::null(), 0},
        {Variant("abc"), Variant::null(), true, Variant::null(), 0},
        {Variant("abc"), Variant(Int16(1)), true, Variant(), 13},
        {Variant(Int16(1)), Variant(ObjectRef(std::make_shared<Plain>())), true, Variant(), 13},
        {Variant(1e308), Variant(1e308), true, Variant(), 6},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        Variant got;
        EXPECT_EQ(errorOf([&] { got = c.plus ? add(c.a, c.b) : subtract(c.a, c.b); }), c.error);
        if (c.error == 0) {
            // The kind is checked on its own, because the widening rules are about the kind as
            // much as about the value.
            EXPECT_EQ(got.type(), c.result.type());
            EXPECT_TRUE(got == c.result);
        }
    }
}

TEST(VariantType, KindsAndNumericness)
{
    EXPECT_EQ(Variant().type(), VarType::Empty);
    EXPECT_EQ(Variant::null().type(), VarType::Null);
    EXPECT_EQ(Variant(Int16(1)).type(), VarType::Integer);
    EXPECT_EQ(Variant(Int32(1)).type(), VarType::Long);
    EXPECT_EQ(Variant(1.0f).type(), VarType::Single);
    EXPECT_EQ(Variant(1.0).type(), VarType::Double);
    EXPECT_EQ(Variant::boolean(True).type(), VarType::Boolean);
    EXPECT_EQ(Variant("x").type(), VarType::String);
    EXPECT_EQ(Variant::date(1).type(), VarType::Date);
    EXPECT_EQ(Variant::nothing().type(), VarType::Object);
    // isNumeric goes by the kind held, not by whether a conversion would succeed: Boolean and Date
    // count as numeric, while the text "1" and Empty do not, although toInteger accepts both.
    EXPECT_TRUE(Variant::boolean(False).isNumeric());
    EXPECT_TRUE(Variant::date(0).isNumeric());
    EXPECT_FALSE(Variant("1").isNumeric());
    EXPECT_FALSE(Variant().isNumeric());
}

} // namespace
} // namespace qph
