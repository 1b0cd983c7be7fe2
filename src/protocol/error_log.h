#pragma once

namespace qph::protocol {

// The plant's parameter-handling error log, which another program of the plant writes.
inline constexpr const char *ErrorLogPath = "C:\\RuzuzEdodad\\qph_errors.log";

} // namespace qph::protocol
