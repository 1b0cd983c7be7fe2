#pragma once

#include "safe_open/beneath.h"
#include "safe_open/file_descriptor.h"

#include <stdexcept>
#include <string>

namespace qph::runtime {

// Another panel writes the trail of this run folder; its message names that panel.
class TrailInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One writer per trail: a write lock on `audit.lock` in the run folder, held as long as the
// holder lives. Two writers would fork the hash chain, and the verifier would then call genuine
// lines tampered with. The lock is an open file description lock, so the kernel drops it when its
// holder ends however it ends, and two holders in one process exclude each other as two panels
// do. The file keeps the holder's pid and start time for the message a second panel gets.
class TrailLock {
public:
    TrailLock() = default;
    // Takes the lock of `runFolder` (which exists). Throws TrailInUse when another holds it, and
    // std::runtime_error when the lock file cannot be opened or locked.
    static TrailLock take(const std::string &runFolder);
    // The same beneath the run folder a runtime holds open, so that a folder swapped for a link
    // after start is never where the lock is taken.
    static TrailLock take(const safe_open::Folder &runFolder);

    bool held() const { return fd_.valid(); }
    static constexpr const char *kFileName = "audit.lock";

private:
    explicit TrailLock(safe_open::FileDescriptor fd) : fd_(std::move(fd)) {}
    safe_open::FileDescriptor fd_;
};

} // namespace qph::runtime
