#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qph {

// What the change test of a file compares: modification time (automation date, full
// resolution) and size in bytes.
struct FileStamp {
    double modified = 0;
    std::int64_t size = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// A text file opened for reading line by line. A line ends at CR or CR LF (neither belongs to
// the line); a lone LF is no line end; a file that ends with a line end has no empty line after
// it. Lines come decoded from the runtime's 8-bit code page to UTF-8.
class TextFile {
public:
    virtual ~TextFile() = default;
    virtual bool atEnd() = 0;
    virtual std::string readLine() = 0; // 62 "Input past end of file" at the end
    virtual void close() = 0;           // closing twice does nothing
};

// File access of the platform. Every call may fail with an AutomationError.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    // A regular file that is neither hidden nor a system file.
    virtual bool exists(const std::string &path) = 0;
    virtual FileStamp stamp(const std::string &path) = 0;
    virtual std::unique_ptr<TextFile> open(const std::string &path) = 0;
};

} // namespace qph
