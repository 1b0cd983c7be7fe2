#pragma once

#include "safe_open/beneath.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qph::runtime {

// What a log adds to each line from the lines before it (runtime/audit/hash_chain.h). The log calls
// it under its lock, so it sees the lines in the order they reach the file.
class LineSeal {
public:
    virtual ~LineSeal() = default;
    // The file was opened and ends with `lastLine`, its last whole line ("" for an empty file).
    virtual void resume(std::string_view lastLine) = 0;
    // The line an empty file begins with when the lines before it went to another file; "" for none.
    virtual std::string continuation() const = 0;
    // `text` with its seal after the lines so far; `covering` is a torn rest this line closes.
    virtual std::string sealed(std::string_view text, std::string_view covering = {}) const = 0;
    // The sealed line is on the disk: the next seals follow it.
    virtual void accept(std::string_view sealedLine) = 0;
    // The time a line the log writes itself (the torn mark) begins with.
    virtual std::string now() const;
};

// A log file that only grows by whole lines, each on the disk before append() returns. A record
// is one write to a regular file of the panel's own user, opened without following a link or
// waiting on a FIFO; a record that does not fit whole is taken back, a line left torn by a
// crash is closed and marked when the file is opened, and a log that was removed or replaced is
// opened again at its path. Lines from several writers never interleave.
class AppendLog {
public:
    // With a seal, every line the log writes carries it, the torn mark and a continuation too.
    explicit AppendLog(std::string path, std::unique_ptr<LineSeal> seal = nullptr);
    // The file `name` (one name, no folder) of a folder held open: however the folder's own name
    // is swapped later, for a link say, the log stays in the folder that was opened. An invalid
    // folder makes a log that never opens.
    AppendLog(safe_open::Folder folder, const std::string &name, std::unique_ptr<LineSeal> seal = nullptr);
    ~AppendLog();
    AppendLog(const AppendLog &) = delete;
    AppendLog &operator=(const AppendLog &) = delete;

    const std::string &path() const { return path_; }
    // Makes sure the log can take a record of up to `bytes` now: it is open, still the file at
    // its path, and that much room is allocated on its disk. False when it cannot.
    bool reserve(std::size_t bytes);
    // Appends `line` and a line end; opens the file (and its folder) when needed. False, with
    // the file as it was, when the line could not be written and synced whole.
    bool append(const std::string &line);
    // Flushes to the disk and closes; the next append opens the file again.
    void close();
    // The log opened anew for reading, where append() writes it (beneath the held folder when the
    // log has one), without following a link or waiting on a FIFO; -1 when it cannot be opened.
    // The caller closes it.
    int openForReading() const;

    // The line that closes a torn last line when the log is opened, after its time.
    static constexpr const char *kTornMark = "torn: the line before was cut short and is no record";

private:
    bool openLocked();
    bool openFileLocked();
    bool repairTornEndLocked();
    bool continueChainLocked();
    bool writeLineLocked(const std::string &text, std::string_view before = {}, std::string_view covering = {});
    bool writeWholeLocked(const std::string &data);
    void closeLocked();

    std::string path_;                 // for messages, and to open by when no folder is held
    bool beneath_ = false;             // the log is `name_` beneath `folder_`
    safe_open::Folder folder_;
    std::string name_;
    std::unique_ptr<LineSeal> seal_;
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace qph::runtime
