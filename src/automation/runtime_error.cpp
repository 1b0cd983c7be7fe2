/*
 * Turns error numbers into AutomationError exceptions; both raise overloads fill an ErrorInfo and
 * throw it, one looking the description up and the other taking it from the caller.
 */
#include "automation/runtime_error.h"

#include <utility>

namespace qph {

std::string_view standardDescription(Int32 number)
{
    // The plain numbers repeat the constants of namespace err, so a constant added or changed
    // there needs its case here, or it gets the default text.
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 62: return "Input past end of file";
    case 75: return "Path/File access error";
    case 91: return "Object variable or With block variable not set";
    case 94: return "Invalid use of Null";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 438: return "Object doesn't support this property or method";
    case 481: return "Invalid picture";
    case err::Unspecified: return "Unspecified error";
    default: return "Application-defined or object-defined error";
    }
}

AutomationError::AutomationError(ErrorInfo info) : info_(std::move(info)) {}

// With two arguments, the text is the source and not the description.
void raise(Int32 number, std::string_view source)
{
    throw AutomationError({number, std::string(standardDescription(number)), std::string(source)});
}

void raise(Int32 number, std::string description, std::string source)
{
    throw AutomationError({number, std::move(description), std::move(source)});
}

} // namespace qph
