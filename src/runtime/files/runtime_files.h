#pragma once

#include "platform/file_access.h"
#include "runtime/files/code_page.h"
#include "runtime/files/project_paths.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qph::runtime {

// A text file read through a fixed buffer: opening and reading the first lines of a file cost
// the same whatever its size.
class StreamedTextFile : public TextFile {
public:
    // Lines longer than this many bytes keep their start; the rest is skipped.
    static constexpr std::size_t kMaxLineBytes = 32767 * 4;

    StreamedTextFile(int fd, std::shared_ptr<const CodePage> codePage);
    ~StreamedTextFile() override;

    bool atEnd() override;
    std::string readLine() override;
    void close() override;

    // Bytes taken from the file so far.
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    bool fill(); // false at the end of the file

    int fd_;
    std::shared_ptr<const CodePage> codePage_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t bytesRead_ = 0;
};

// The platform's file access for the control: Windows paths through the drive mapping, text in
// the project's code page. Every file is opened beneath its drive's folder (Folder), never by a
// path, and checked on its descriptor.
//
// The control asks exists(), then stamp(), then open() of its log: the three use the descriptor
// that exists() opened, so the file whose time was compared is the file that is read, however
// the name is swapped in between. A stamp() or open() that follows no call of the same path
// resolves the name afresh.
class RuntimeFileAccess : public FileAccess {
public:
    RuntimeFileAccess(DriveMapping drives, std::shared_ptr<const CodePage> codePage)
        : drives_(std::move(drives)), codePage_(std::move(codePage)) {}

    // A regular file whose name does not start with "." (such a file counts as hidden).
    bool exists(const std::string &path) override;
    FileStamp stamp(const std::string &path) override; // 53 when missing
    std::unique_ptr<TextFile> open(const std::string &path) override; // 53 missing, 75 unreadable or no regular file

    const DriveMapping &drives() const { return drives_; }

private:
    // The descriptor of the last path looked at, and the call that opened or last used it.
    struct Held {
        enum class Step { None, Exists, Stamp } step = Step::None;
        std::string path;
        safe_open::Opened file;
    };
    safe_open::Opened resolve(const std::string &path) const;
    // The held descriptor of `path` when `after` (or Exists) looked at it last, else a fresh one.
    safe_open::Opened &held(const std::string &path, Held::Step after);

    DriveMapping drives_;
    std::shared_ptr<const CodePage> codePage_;
    Held held_;
};

// A modification time (seconds and nanoseconds since 1970, UTC) as an automation date in local
// time, at full resolution.
double automationDate(std::int64_t seconds, long nanoseconds);

} // namespace qph::runtime
