#include "runtime/audit_trail.h"

#include "automation/runtime_error.h"
#include "automation/trap.h"
#include "runtime/modbus/unconfirmed_write.h"
#include "runtime/value_text.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qph::runtime {

namespace {

constexpr const char *kSource = "VariableAccess";
// Bytes reserved for the next line; a line is far shorter.
constexpr off_t kLineRoom = 4096;

// Allocates room past the end of the file without changing its size, so the next append
// cannot run out of disk; where the file system cannot allocate ahead, its free space counts.
bool roomAhead(int fd, off_t size)
{
    int done;
    do
        done = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, kLineRoom);
    while (done != 0 && errno == EINTR);
    if (done == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    struct statvfs disk {};
    return ::fstatvfs(fd, &disk) == 0 && disk.f_bavail * disk.f_frsize >= static_cast<unsigned long>(kLineRoom);
}

} // namespace

bool AuditTrail::reserve()
{
    std::error_code ec;
    const auto folder = std::filesystem::path(path()).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    // Non-blocking: a FIFO in the trail's place must fail here, not hold up the caller.
    const int fd = ::open(path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    struct stat file {};
    // Only a regular file keeps what it is given.
    const bool ready = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && roomAhead(fd, file.st_size);
    ::close(fd);
    return ready;
}

const char *outcomeName(WriteOutcome outcome)
{
    switch (outcome) {
    case WriteOutcome::Delivered: return "delivered";
    case WriteOutcome::Refused: return "refused";
    case WriteOutcome::Unconfirmed: return "unconfirmed";
    }
    return "";
}

std::string AuditTrail::entry(const std::string &name, const Variant &value, WriteOutcome outcome,
                              const std::string &reason)
{
    std::string line = "write " + quotedText(name) + " " + valueText(value) + " " + outcomeName(outcome);
    if (outcome != WriteOutcome::Delivered)
        line += ": " + quotedText(reason);
    return line;
}

bool AuditTrail::record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason)
{
    return log_.append(timestampNow() + " " + entry(name, value, outcome, reason));
}

AuditedVariableAccess::AuditedVariableAccess(std::shared_ptr<VariableAccess> store, std::shared_ptr<AuditTrail> audit,
                                             WriteObserver observer, FallbackReport fallback)
    : store_(std::move(store)), audit_(std::move(audit)), observer_(std::move(observer)), fallback_(std::move(fallback))
{
}

Variant AuditedVariableAccess::ReadVariable(const std::string &name) { return store_->ReadVariable(name); }

void AuditedVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &result)
{
    if (!audit_->reserve()) {
        tell(name, value, WriteOutcome::Refused);
        raise(err::PathFileAccess, "The audit trail " + audit_->path() + " cannot be written; the write was refused",
              kSource);
    }
    try {
        store_->WriteVariable(name, value, result);
    } catch (const modbus::UnconfirmedWrite &unconfirmed) {
        settle(name, value, WriteOutcome::Unconfirmed, unconfirmed.info().description);
        throw;
    } catch (...) {
        settle(name, value, WriteOutcome::Refused, currentErrorInfo(std::current_exception()).description);
        throw;
    }
    settle(name, value, WriteOutcome::Delivered, {});
}

// The write's outcome stands whatever happens here.
void AuditedVariableAccess::settle(const std::string &name, const Variant &value, WriteOutcome outcome,
                                   const std::string &reason) noexcept
{
    try {
        if (!audit_->record(name, value, outcome, reason) && fallback_)
            fallback_("The audit trail " + audit_->path() + " cannot be written; not recorded: " +
                      AuditTrail::entry(name, value, outcome, reason));
    } catch (...) {
    }
    tell(name, value, outcome);
}

void AuditedVariableAccess::tell(const std::string &name, const Variant &value, WriteOutcome outcome) noexcept
{
    try {
        if (observer_)
            observer_(name, value, outcome);
    } catch (...) {
    }
}

} // namespace qph::runtime
