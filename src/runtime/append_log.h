#pragma once

#include <mutex>
#include <string>

namespace qph::runtime {

// A log file that only grows: each line goes out in one write to a file opened for appending,
// so lines from several writers never interleave and nothing waits in a buffer of ours.
class AppendLog {
public:
    explicit AppendLog(std::string path);
    ~AppendLog();
    AppendLog(const AppendLog &) = delete;
    AppendLog &operator=(const AppendLog &) = delete;

    const std::string &path() const { return path_; }
    // Appends `line` and a line end; opens the file (and its folder) on first use or after
    // close(). False when the line could not be written completely.
    bool append(const std::string &line);
    // Flushes to the disk and closes; the next append opens the file again.
    void close();

private:
    bool openLocked();

    std::string path_;
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace qph::runtime
