#pragma once

#include "runtime/audit/trail_line.h"
#include "safe_open/beneath.h"
#include "safe_open/file_descriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qph::plant_store {

// A line of the local trail with its text and fields.
struct LocalLine {
    std::string text; // without its line feed
    runtime::TrailLine fields;
};

// The panel's trail as it grows, read beneath the run folder held open (never by its path
// again), by whole lines: a line still being written is read once its line feed is there.
// Keeps where each sealed line lies, so that any line can be read again by its seq. Lines
// without a seq (a torn rest, an old trail's lines) are no records the store can hold.
class LocalTrail {
public:
    LocalTrail(safe_open::Folder folder, std::string name);

    // Reads what was added since the last call, once it is on the disk; a file that was replaced
    // or cut shorter is read again from its start. False, with `problem` saying why, when it cannot be read; a trail not
    // made yet is no problem.
    bool refresh(std::string &problem);
    // The highest seq read so far, 0 for none.
    std::uint64_t lastSeq() const { return index_.empty() ? 0 : index_.back().seq; }
    // The lines with a seq above `after`, in order.
    std::uint64_t countAfter(std::uint64_t after) const;
    // The first lines with a seq above `after`, at most `limit` of them.
    std::vector<LocalLine> linesAfter(std::uint64_t after, std::size_t limit) const;
    // The line `seq`, nullopt when the trail has none.
    std::optional<LocalLine> line(std::uint64_t seq) const;

private:
    struct Entry {
        std::uint64_t seq;
        off_t offset;
        std::size_t length;
    };
    std::optional<LocalLine> readAt(const Entry &entry) const;
    std::vector<Entry>::const_iterator firstAfter(std::uint64_t after) const;

    safe_open::Folder folder_;
    std::string name_;
    safe_open::FileDescriptor fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t readUpTo_ = 0; // the end of the last whole line read
    std::vector<Entry> index_;
};

} // namespace qph::plant_store
