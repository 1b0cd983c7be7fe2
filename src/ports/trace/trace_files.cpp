// In-memory files of the recording platform, read line by line in the 8-bit code page.
#include "ports/trace/trace_files.h"

#include "automation/text.h"
#include "ports/trace/trace_values.h"

#include <array>

namespace qph::trace {

namespace {

// Windows-1252 0x80..0x9F; the five bytes it leaves undefined show as U+FFFD, as the runtime
// shows them.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// An open file is a private vector of raw lines with a cursor; TraceFileAccess::open splits the
// bytes before constructing it. Reads and end checks go through Platform::attempt, so they are
// counted and can be failed by number, but on success they print nothing. A line is decoded when
// it is read, not when the bytes are split. The platform is held by reference and must outlive the
// file.
class TraceTextFile final : public TextFile {
public:
    TraceTextFile(Platform &platform, std::string path, std::vector<std::string> lines)
        : platform_(platform), path_(std::move(path)), lines_(std::move(lines)) {}

    bool atEnd() override
    {
        return platform_.attempt("eof " + quote(path_), [&] {
            if (closed_)
                raise(err::BadFileName);
            return next_ >= lines_.size();
        });
    }

    std::string readLine() override
    {
        return platform_.attempt("readline " + quote(path_), [&] {
            if (closed_)
                raise(err::BadFileName);
            if (next_ >= lines_.size())
                raise(err::InputPastEnd);
            // An injected failure is thrown before this body runs, so the cursor stays put and a
            // retry gets the same line.
            return decodeWindows1252(lines_[next_++]);
        });
    }

    void close() override
    {
        // A repeated close leaves before attempt, so it is neither counted nor printed.
        if (closed_)
            return;
        const std::string line = "close " + quote(path_);
        platform_.attempt(line, [] {});
        // Set only after attempt has returned: a close that fails leaves the file open, and a
        // later close is tried and recorded again.
        closed_ = true;
        platform_.print(line);
    }

private:
    Platform &platform_;
    std::string path_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    bool closed_ = false;
};

} // namespace

// "a\r\nb\nc\r" gives "a" and "b\nc": the CR LF pair is taken as one end, the lone LF stays in its
// line, and the last CR leaves nothing open. Empty input gives no lines, "\r\r" gives two empty
// ones.
std::vector<std::string> splitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::string current;
    bool open = false; // characters since the last line end
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            lines.push_back(std::move(current));
            current.clear();
            open = false;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            current += bytes[i];
            open = true;
        }
    }
    if (open)
        lines.push_back(std::move(current));
    return lines;
}

std::string decodeWindows1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
        // and miss the table range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte <= 0x9F)
            appendUtf8(out, kHighControls[byte - 0x80]);
        else
            appendUtf8(out, byte);
    }
    return out;
}

bool TraceFileAccess::exists(const std::string &path)
{
    const std::string head = "exists " + quote(path);
    const bool found = platform_.attempt(head, [&] {
        const auto it = platform_.files.find(path);
        // Hiding affects this answer alone: stamp and open do not look at the flag, so a hidden
        // file can still be opened. Using find keeps a query from creating an entry.
        return it != platform_.files.end() && it->second.exists && !it->second.hidden;
    });
    platform_.print(head + (found ? " -> True" : " -> False"));
    return found;
}

FileStamp TraceFileAccess::stamp(const std::string &path)
{
    const std::string head = "mtime " + quote(path);
    const FileStamp stamp = platform_.attempt(head, [&] {
        const auto it = platform_.files.find(path);
        if (it == platform_.files.end() || !it->second.exists)
            raise(err::FileNotFound);
        // The size counts stored bytes, before any decoding. It is returned to the caller, while
        // the transcript line shows just the time.
        return FileStamp{it->second.modified(), static_cast<std::int64_t>(it->second.bytes.size())};
    });
    platform_.print(head + " -> " + shortestDecimal(stamp.modified));
    return stamp;
}

std::unique_ptr<TextFile> TraceFileAccess::open(const std::string &path)
{
    const std::string head = "open " + quote(path);
    std::unique_ptr<TextFile> file = platform_.attempt(head, [&]() -> std::unique_ptr<TextFile> {
        const auto it = platform_.files.find(path);
        if (it == platform_.files.end() || !it->second.exists)
            raise(err::FileNotFound);
        if (it->second.unreadable)
            raise(err::PathFileAccess);
        // The open file reads what the file held when it was opened.
        return std::make_unique<TraceTextFile>(platform_, path, splitLines(it->second.bytes));
    });
    platform_.print(head);
    return file;
}

} // namespace qph::trace
