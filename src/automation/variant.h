#pragma once

#include "automation/types.h"

#include <memory>
#include <string>
#include <variant>

namespace qph {

class AutomationObject;
using ObjectRef = std::shared_ptr<AutomationObject>;

enum class VarType { Empty, Null, Integer, Long, Single, Double, Boolean, String, Date, Object };

// A value of the automation runtime. Strings are UTF-8; an Object may be Nothing (a null ref).
class Variant {
public:
    Variant() = default;
    Variant(Int16 v) : value_(v) {}
    Variant(Int32 v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char *v) : value_(std::string(v)) {}
    Variant(ObjectRef v) : value_(std::move(v)) {}

    static Variant null() { return Variant(NullTag{}); }
    static Variant boolean(Bool16 v) { return Variant(BoolBox{v}); }
    static Variant date(double v) { return Variant(DateBox{v}); }
    static Variant nothing() { return Variant(ObjectRef{}); }

    VarType type() const;
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNull() const { return type() == VarType::Null; }
    bool isNumeric() const; // Integer, Long, Single, Double, Boolean, Date

    // Direct access to the stored value; the caller has checked type().
    Int16 integer() const { return std::get<Int16>(value_); }
    Int32 longValue() const { return std::get<Int32>(value_); }
    float single() const { return std::get<float>(value_); }
    double doubleValue() const { return std::get<double>(value_); }
    Bool16 booleanValue() const { return std::get<BoolBox>(value_).v; }
    double dateValue() const { return std::get<DateBox>(value_).v; }
    const std::string &string() const { return std::get<std::string>(value_); }
    const ObjectRef &object() const { return std::get<ObjectRef>(value_); }

    friend bool operator==(const Variant &a, const Variant &b) { return a.value_ == b.value_; }

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    struct BoolBox {
        Bool16 v;
        friend bool operator==(BoolBox a, BoolBox b) { return a.v == b.v; }
    };
    struct DateBox {
        double v;
        friend bool operator==(DateBox a, DateBox b) { return a.v == b.v; }
    };
    explicit Variant(NullTag t) : value_(t) {}
    explicit Variant(BoolBox b) : value_(b) {}
    explicit Variant(DateBox d) : value_(d) {}

    std::variant<std::monostate, NullTag, Int16, Int32, float, double, BoolBox, std::string, DateBox, ObjectRef>
        value_;
};

// Conversions with the automation runtime's rules. Each throws AutomationError:
// 6 "Overflow" out of range, 13 "Type mismatch" for a string that is no number or an object,
// 94 "Invalid use of Null" for Null. Numbers round to nearest, halves to even.
Int16 toInteger(const Variant &v);
Int32 toLong(const Variant &v);
float toSingle(const Variant &v);
double toDouble(const Variant &v);
Bool16 toBoolean(const Variant &v);  // True (-1) or False (0)
std::string toString(const Variant &v); // numbers in shortest decimal form, "True"/"False", Empty ""
double toDate(const Variant &v);
ObjectRef toObject(const Variant &v); // 424 "Object required" when v holds no object

// Reads a string as a number the way the runtime does: surrounding blanks, sign, decimal point,
// exponent, &H and &O prefixes. Throws 13 when it is no number.
double parseNumber(const std::string &text);

// Rounds to nearest with halves to even (banker's rounding) in double precision.
double roundHalfEven(double v);

// Variant arithmetic as in the runtime's expression evaluator: Empty counts as 0, Null gives
// Null, numeric strings count as Double, an Integer result that overflows widens to Long and a
// Long one to Double.
Variant add(const Variant &a, const Variant &b);
Variant subtract(const Variant &a, const Variant &b);

// Shortest decimal text that reads back to the same value, no exponent, no trailing ".0".
std::string shortestDecimal(double v);
std::string shortestDecimal(float v);

} // namespace qph
