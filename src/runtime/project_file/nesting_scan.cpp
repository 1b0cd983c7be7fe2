#include "runtime/project_file/nesting_scan.h"

#include "runtime/project_file/project_limits.h"
#include "runtime/project_file/project_reader.h"

#include <algorithm>

namespace qph::runtime {

namespace {

// The position just after the string that opens at text[pos], counting the line ends it spans.
// A single-line string ends at the end of its line at the latest, where the reader refuses it.
std::size_t stringEnd(std::string_view text, std::size_t pos, std::size_t &line)
{
    const char quote = text[pos];
    const std::string_view three = quote == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
    const bool multiline = text.substr(pos, 3) == three;
    for (pos += multiline ? 3 : 1; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '\n') {
            if (!multiline)
                return pos;
            ++line;
        } else if (c == '\\' && quote == '"' && pos + 1 < text.size()) {
            line += text[++pos] == '\n';
        } else if (c == quote && !multiline) {
            return pos + 1;
        } else if (multiline && text.substr(pos, 3) == three) {
            // Up to two quotes just before the closing three belong to the string.
            return std::min(text.find_first_not_of(quote, pos), text.size());
        }
    }
    return text.size();
}

class NestingScan {
public:
    NestingScan(std::string_view text, const std::string &file) : text_(text), file_(file) {}

    void run()
    {
        bool lineStart = true; // nothing but blanks since the line began
        bool header = false;   // within "[table]" or "[[array]]"
        for (std::size_t pos = 0; pos < text_.size(); ++pos) {
            const char c = text_[pos];
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            const bool first = lineStart;
            lineStart = c == '\n';
            switch (c) {
            case '\n':
                endKey();
                ++line_;
                break;
            case '#':
                pos = std::min(text_.find('\n', pos), text_.size()) - 1;
                break;
            case '"':
            case '\'':
                pos = stringEnd(text_, pos, line_) - 1;
                break;
            case '.':
                if (++parts_ == limits::kNesting + 1)
                    keyLine_ = line_;
                break;
            case '[':
            case '{':
                endKey();
                if (c == '[' && first && depth_ == 0) {
                    header = true;
                    pos += text_.substr(pos, 2) == "[[";
                } else if (++depth_ > deepest_) {
                    deepest_ = depth_;
                    if (depth_ == limits::kNesting + 1)
                        depthLine_ = line_;
                }
                break;
            case ']':
            case '}':
                endKey();
                if (c == ']' && header && depth_ == 0) {
                    header = false;
                    pos += text_.substr(pos, 2) == "]]";
                } else if (depth_ > 0 && --depth_ == 0) {
                    endNest();
                }
                break;
            case '=':
            case ',':
                endKey();
                break;
            }
        }
        endKey();
        endNest();
    }

private:
    // Parts are counted from one separator to the next; the count is told once the key ends.
    void endKey()
    {
        if (parts_ > limits::kNesting)
            fail(keyLine_, "a dotted key of " + std::to_string(parts_) + " parts");
        parts_ = 1;
    }

    void endNest()
    {
        if (deepest_ > limits::kNesting)
            fail(depthLine_, "lists and tables nested " + std::to_string(deepest_) + " deep");
        deepest_ = 0;
    }

    [[noreturn]] void fail(std::size_t line, const std::string &found) const
    {
        throw ProjectFileError(file_ + ":" + std::to_string(line) + ": " + found + ", over the limit of " +
                               std::to_string(limits::kNesting));
    }

    std::string_view text_;
    const std::string &file_;
    std::size_t line_ = 1;
    std::size_t parts_ = 1, keyLine_ = 0;
    std::size_t depth_ = 0, deepest_ = 0, depthLine_ = 0;
};

} // namespace

void checkNesting(std::string_view text, const std::string &file)
{
    NestingScan(text, file).run();
}

} // namespace qph::runtime
