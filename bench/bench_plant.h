#pragma once

#include "control/parameter_h.h"
#include "ports/qt/qt_site.h"
#include "runtime/hmi_runtime.h"
#include "runtime/runtime_services.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

namespace qph::bench {

// Element writes the control made, counted by wrappers around its child elements.
struct WriteCounts {
    std::uint64_t elements = 0; // every set() but the timer's
    std::uint64_t timer = 0;    // the timer's Enabled, switched off and on by every poll cycle
};

class CountingSite;

// One started control on its Qt site, hosted by the runtime on a small plant of one machine
// (M1) in a temporary folder, as the panel hosts it. Needs a QApplication.
class BenchPlant {
public:
    // With `ticking`, the control polls on its own timer as on the panel; without, the
    // benchmarks call the cycle themselves and no tick comes between.
    explicit BenchPlant(bool ticking = false);
    ~BenchPlant();
    BenchPlant(const BenchPlant &) = delete;
    BenchPlant &operator=(const BenchPlant &) = delete;

    // The site makes its control in-process, so it is this module's ParameterH.
    ParameterH &control() { return static_cast<ParameterH &>(site_->control()); }
    qt::QtSite &site() { return *site_; }
    runtime::HmiRuntime &runtime() { return *runtime_; }
    const WriteCounts &writes() const { return writes_; }

    // The error log's local file, and writing it (bytes as given).
    const std::string &logFile() const { return logFile_; }
    void writeLog(const std::string &bytes) const;

    // The seven handshake variables of M1, in the order the poll cycle reads them.
    static const char *const kHandshake[7];

private:
    QTemporaryDir dir_;
    std::unique_ptr<runtime::HmiRuntime> runtime_;
    std::unique_ptr<runtime::RuntimeServices> services_;
    WriteCounts writes_;
    std::unique_ptr<CountingSite> counting_; // the control's site, in front of site_
    std::unique_ptr<qt::QtSite> site_;
    std::string logFile_;
};

// A log line of the plant's kind: date, machine, a text reference, some words; about 70 bytes.
std::string logLine(unsigned n);
// Lines of logLine() up to at least `bytes` bytes, CR LF ended.
std::string logOfSize(std::size_t bytes);

} // namespace qph::bench
