#pragma once

#include "platform/file_access.h"
#include "ports/trace/trace_platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace qph::trace {

// The lines of a file's bytes: CR or CR LF end a line, a lone LF does not, and a final line end
// is followed by no empty line.
std::vector<std::string> splitLines(std::string_view bytes);

// Bytes of the runtime's 8-bit code page (Windows-1252) as UTF-8.
std::string decodeWindows1252(std::string_view bytes);

// The files of the recording platform, in memory.
class TraceFileAccess final : public FileAccess {
public:
    explicit TraceFileAccess(Platform &platform) : platform_(platform) {}
    bool exists(const std::string &path) override;
    FileStamp stamp(const std::string &path) override;
    std::unique_ptr<TextFile> open(const std::string &path) override;

private:
    Platform &platform_;
};

} // namespace qph::trace
