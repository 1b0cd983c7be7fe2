#pragma once

#include "automation/types.h"

#include <exception>
#include <string>
#include <string_view>

namespace qph {

// The source that the library's own run-time errors carry.
inline constexpr std::string_view kLibrarySource = "QuenloParameterHandling";

// Standard error numbers of the automation runtime.
namespace err {
inline constexpr Int32 InvalidCall = 5;
inline constexpr Int32 Overflow = 6;
inline constexpr Int32 OutOfMemory = 7;
inline constexpr Int32 SubscriptOutOfRange = 9;
inline constexpr Int32 DivisionByZero = 11;
inline constexpr Int32 TypeMismatch = 13;
inline constexpr Int32 BadFileName = 52;
inline constexpr Int32 FileNotFound = 53;
inline constexpr Int32 InputPastEnd = 62;
inline constexpr Int32 PathFileAccess = 75;
inline constexpr Int32 ObjectNotSet = 91;
inline constexpr Int32 InvalidUseOfNull = 94;
inline constexpr Int32 ObjectRequired = 424;
inline constexpr Int32 CantCreateObject = 429;
inline constexpr Int32 NotSupported = 438;
inline constexpr Int32 InvalidPicture = 481;
inline constexpr Int32 Unspecified = -2147467259; // E_FAIL
} // namespace err

// The standard description of an error number, or "Application-defined or object-defined error".
std::string_view standardDescription(Int32 number);

// One run-time error as the trap receives it: number, description, source.
struct ErrorInfo {
    Int32 number = 0;
    std::string description;
    std::string source;
};

// A failing statement throws this; the error trap catches it.
class AutomationError : public std::exception {
public:
    explicit AutomationError(ErrorInfo info);
    const ErrorInfo &info() const noexcept { return info_; }
    Int32 number() const noexcept { return info_.number; }
    const char *what() const noexcept override { return info_.description.c_str(); }

private:
    ErrorInfo info_;
};

// Raises a standard error with its standard description.
[[noreturn]] void raise(Int32 number, std::string_view source = kLibrarySource);
// Raises an error with a description of its own.
[[noreturn]] void raise(Int32 number, std::string description, std::string source);

} // namespace qph
