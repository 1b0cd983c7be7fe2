#pragma once

#include "automation/variant.h"
#include "runtime/append_log.h"

#include <string>

namespace qph::runtime {

// The record of every operator write to a process variable: time, variable, value written and
// whether it was delivered, one line each, so that no operator answer goes unaccounted for.
class AuditTrail {
public:
    explicit AuditTrail(std::string path) : log_(std::move(path)) {}
    const std::string &path() const { return log_.path(); }

    // "2026-12-22 08:15:07.123 write "NAME" 8 delivered" or "... refused: REASON".
    // False when the line could not be written.
    bool record(const std::string &name, const Variant &value, bool delivered, const std::string &reason = {});
    void close() { log_.close(); }

private:
    AppendLog log_;
};

} // namespace qph::runtime
