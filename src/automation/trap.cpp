#include "automation/trap.h"

namespace qph {

ErrorInfo currentErrorInfo(std::exception_ptr failure)
{
    // AutomationError and std::bad_alloc both derive from std::exception, so their handlers must
    // stand ahead of the general one, or their own numbers would be lost to 5.
    try {
        std::rethrow_exception(failure);
    } catch (const AutomationError &e) {
        return e.info();
    } catch (const std::bad_alloc &) {
        return {err::OutOfMemory, std::string(standardDescription(err::OutOfMemory)), std::string(kLibrarySource)};
    } catch (const std::exception &e) {
        return {err::InvalidCall, e.what(), std::string(kLibrarySource)};
    } catch (...) {
        // Not one of ours nor a standard exception: it still becomes a run-time error the trap can report.
        return {err::InvalidCall, std::string(standardDescription(err::InvalidCall)), std::string(kLibrarySource)};
    }
}

void Trap::handle(std::exception_ptr failure) noexcept
{
    if (mode_ == Mode::Silent)
        return;
    try {
        ErrorInfo info = currentErrorInfo(failure);
        sink_.ReportError(static_cast<double>(info.number), info.description, info.source, name_);
    } catch (...) {
        // Reporting never propagates: the sink already has its own fallback.
    }
}

} // namespace qph
