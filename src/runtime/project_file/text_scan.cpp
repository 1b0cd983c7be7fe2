#include "runtime/project_file/text_scan.h"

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
        } else if (c == '\\' && quote == '"' && pos + 1 < text.size() && (multiline || text[pos + 1] != '\n')) {
            line += text[++pos] == '\n'; // an escaped character, or a line end that continues the string
        } else if (c == quote && !multiline) {
            return pos + 1;
        } else if (multiline && text.substr(pos, 3) == three) {
            // Up to two quotes just before the closing three belong to the string.
            return std::min(text.find_first_not_of(quote, pos), text.size());
        }
    }
    return text.size();
}

class TextScan {
public:
    TextScan(std::string_view text, const std::string &file) : text_(text), file_(file) {}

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
            // An entry of a list begins with the first character of it after "[" or ",".
            if (!open_.empty() && open_.back() == '[' && !inEntry_ && c != ']' && c != ',' && c != '#' && c != '\n') {
                countValues(1);
                inEntry_ = true;
            }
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
                if (c == '[' && first && open_.empty()) {
                    header = true;
                    pos += text_.substr(pos, 2) == "[[";
                } else {
                    open_.push_back(c);
                    inEntry_ = false;
                    if (open_.size() > deepest_) {
                        deepest_ = open_.size();
                        if (deepest_ == limits::kNesting + 1)
                            depthLine_ = line_;
                    }
                }
                break;
            case ']':
            case '}':
                if (c == ']' && header && open_.empty()) {
                    countValues(parts_); // the table's key
                    endKey();
                    header = false;
                    pos += text_.substr(pos, 2) == "]]";
                    break;
                }
                endKey();
                if (!open_.empty()) {
                    open_.pop_back();
                    inEntry_ = true; // the list or table just closed is the entry of the one around it
                    if (open_.empty())
                        endNest();
                }
                break;
            case '=':
                countValues(parts_); // the key of a value
                endKey();
                break;
            case ',':
                endKey();
                inEntry_ = false;
                break;
            }
        }
        endKey();
        endNest();
        if (values_ > limits::kValues)
            fail(valuesLine_, std::to_string(values_) + " values", limits::kValues);
    }

private:
    // Parts are counted from one separator to the next; the count is told once the key ends.
    void endKey()
    {
        if (parts_ > limits::kNesting)
            fail(keyLine_, "a dotted key of " + std::to_string(parts_) + " parts", limits::kNesting);
        parts_ = 1;
    }

    void endNest()
    {
        if (deepest_ > limits::kNesting)
            fail(depthLine_, "lists and tables nested " + std::to_string(deepest_) + " deep", limits::kNesting);
        deepest_ = 0;
    }

    // Each part of a key may be a table of its own. Counted to the end, so that the error tells
    // them all.
    void countValues(std::size_t count)
    {
        if (values_ <= limits::kValues && values_ + count > limits::kValues)
            valuesLine_ = line_;
        values_ += count;
    }

    [[noreturn]] void fail(std::size_t line, const std::string &found, std::size_t most) const
    {
        throw ProjectFileError(file_ + ":" + std::to_string(line) + ": " + found + ", over the limit of " +
                               std::to_string(most));
    }

    std::string_view text_;
    const std::string &file_;
    std::size_t line_ = 1;
    std::size_t parts_ = 1, keyLine_ = 0;
    std::string open_; // the lists ('[') and inline tables ('{') open around the current character
    bool inEntry_ = false; // within an entry of the innermost list
    std::size_t deepest_ = 0, depthLine_ = 0;
    std::size_t values_ = 0, valuesLine_ = 0;
};

} // namespace

void checkText(std::string_view text, const std::string &file)
{
    TextScan(text, file).run();
}

} // namespace qph::runtime
