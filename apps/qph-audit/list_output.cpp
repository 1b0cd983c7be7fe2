/*
 * Turns listed lines into text for two readers: a terminal table and CSV. For the table,
 * `tableCells` picks the texts and `printTable` passes each through `visible` and then `cut`, in
 * that order, because escaping makes a text longer and the cut must measure what is shown. For
 * CSV, `csvCells` picks the fields and `printCsvRecord` quotes each through `csvField`, with
 * nothing shortened or escaped. Headings and cells are matched by position alone, so a column has
 * to be added or moved in both.
 */
#include "list_output.h"

#include <algorithm>
#include <cwchar>

namespace qph::audit {

using runtime::TrailLine;

namespace {

// The widest each table column may be, in terminal cells: time, panel, seq, operator, machine,
// key, what, outcome, reason.
constexpr std::size_t kWidest[] = {29, 24, 10, 16, 16, 8, 48, 11, 40};

std::string seqText(const TrailLine &line)
{
    return line.seq ? std::to_string(*line.seq) : "";
}

// Gives the table one column for what CSV splits into kind, variable and value. Kinds without a
// variable show their record or just their name.
std::string what(const TrailLine &line)
{
    using Kind = TrailLine::Kind;
    switch (line.kind) {
    case Kind::Sending:
    case Kind::Write:
    case Kind::UnconfirmedAtStart:
        return std::string(runtime::kindName(line.kind)) + " " + line.variable + " " + line.value;
    case Kind::SessionStart:
    case Kind::Torn:
    case Kind::Continuation:
    case Kind::Other: return line.record;
    default: return runtime::kindName(line.kind);
    }
}

// An answer left open at a start gets a sentence built from the seq it refers to, in the table and
// in CSV alike; its own reason text is then not shown.
std::string reason(const TrailLine &line)
{
    if (line.kind == TrailLine::Kind::UnconfirmedAtStart && line.forSeq)
        return "the panel ended before the outcome for seq " + std::to_string(*line.forSeq);
    return line.reason;
}

// One UTF-8 character at the front of `text`: its code point and length; nullopt for a byte
// that begins none.
struct Character {
    char32_t code;
    std::size_t length;
};
// `text` must not be empty, as its first byte is read unchecked. The lead byte gives the length,
// and each further byte adds six bits. For e2 80 a6, the lead e2 means three bytes and leaves 2;
// then 2 becomes 0x80, and 0x80 becomes 0x2026, the "…".
std::optional<Character> firstCharacter(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || length > text.size())
        return std::nullopt;
    char32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next >> 6) != 0x2)
            return std::nullopt;
        code = (code << 6) | (next & 0x3f);
    }
    // Refuses forms longer than needed, surrogates and codes past the end of Unicode. The bytes c0
    // 80 give code 0 in two bytes, below the least of 0x80 for that length, so they count as no
    // character.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return std::nullopt;
    return Character{code, length};
}

std::string escaped(unsigned char byte)
{
    switch (byte) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: {
        constexpr char kHex[] = "0123456789abcdef";
        return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xf];
    }
    }
}

// A wide character takes two cells and a combining mark none. Where the locale knows no width,
// wcwidth gives -1, which must not reach the unsigned sums, so one cell is assumed.
std::size_t cellsOf(char32_t code)
{
    const int width = ::wcwidth(static_cast<wchar_t>(code));
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

// `text` (already visible) cut to `widest` terminal cells, the last of them "…" when cut; and
// the cells it takes.
std::pair<std::string, std::size_t> cut(std::string_view text, std::size_t widest)
{
    std::string kept;
    std::size_t cells = 0;
    std::size_t keptCells = 0;
    // Kept up to date while copying, since it is known only at the first character too many
    // whether a cut is needed. With `widest` 4, "abcd" stays whole, but "abcdef" falls back to the
    // three bytes noted after "c" and becomes "abc…". A wide character that straddles the last
    // cell is dropped whole, so a cut text can be a cell narrower than `widest`.
    std::size_t beforeEllipsis = 0; // bytes of `kept` that leave room for "…"
    for (std::size_t i = 0; i < text.size();) {
        const auto c = firstCharacter(text.substr(i));
        const std::size_t length = c ? c->length : 1;
        const std::size_t width = c ? cellsOf(c->code) : 1;
        if (cells + width > widest) {
            kept.resize(beforeEllipsis);
            return {kept + "…", keptCells + 1};
        }
        kept.append(text.substr(i, length));
        cells += width;
        if (cells + 1 <= widest) {
            beforeEllipsis = kept.size();
            keptCells = cells;
        }
        i += length;
    }
    return {kept, cells};
}

} // namespace

// Works on characters, not bytes, so that valid text beyond ASCII passes unchanged. A byte that
// begins no character is escaped alone, and decoding starts afresh at the next byte.
std::string visible(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = firstCharacter(text.substr(i));
        if (!c || c->code < 0x20 || c->code == 0x7f || (c->code >= 0x80 && c->code < 0xa0)) {
            // U+009B, for example, is stored as c2 9b and comes out as \xc2\x9b.
            if (c && c->length == 2) {
                // A C1 control in UTF-8: both bytes shown.
                out += escaped(static_cast<unsigned char>(text[i]));
                out += escaped(static_cast<unsigned char>(text[i + 1]));
                i += 2;
                continue;
            }
            out += escaped(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        out.append(text.substr(i, c->length));
        i += c->length;
    }
    return out;
}

std::vector<std::string> tableHeadings()
{
    return {"time", "panel", "seq", "operator", "machine", "key", "what", "outcome", "reason"};
}

std::vector<std::string> tableCells(const ListedLine &listed)
{
    const TrailLine &line = listed.line;
    return {line.time, listed.panel, seqText(line), line.by, line.machine, line.key, what(line), line.outcome,
            reason(line)};
}

// Needs two passes: the first cuts each cell and finds the widest one in each column, the second
// pads to that width. `widths` counts terminal cells, not bytes, so accented or wide characters do
// not shift the columns.
void printTable(std::ostream &out, const std::vector<std::vector<std::string>> &rows)
{
    std::vector<std::vector<std::pair<std::string, std::size_t>>> cells;
    std::vector<std::size_t> widths;
    for (const auto &row : rows) {
        auto &shown = cells.emplace_back();
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::size_t widest = column < std::size(kWidest) ? kWidest[column] : 40;
            shown.push_back(cut(visible(row[column]), widest));
            if (widths.size() <= column)
                widths.push_back(0);
            widths[column] = std::max(widths[column], shown.back().second);
        }
    }
    for (const auto &row : cells) {
        std::string text;
        for (std::size_t column = 0; column < row.size(); ++column) {
            text += row[column].first;
            // Two spaces part the columns. The subtraction cannot wrap below zero, because
            // `widths` holds the largest count of its column.
            if (column + 1 < row.size())
                text.append(widths[column] - row[column].second + 2, ' ');
        }
        // Empty cells at the end of a row would otherwise leave their neighbours' padding behind.
        while (text.ends_with(' '))
            text.pop_back();
        out << text << '\n';
    }
}

std::vector<std::string> csvHeadings()
{
    return {"time", "panel", "seq", "kind", "operator", "machine", "key", "variable", "value",
            "order", "state", "language", "outcome", "reason", "for_seq"};
}

std::vector<std::string> csvCells(const ListedLine &listed)
{
    const TrailLine &line = listed.line;
    return {line.time,     listed.panel, seqText(line), runtime::kindName(line.kind), line.by,
            line.machine,  line.key,     line.variable, line.value,                   line.order,
            line.state,    line.language, line.outcome, reason(line),
            line.forSeq ? std::to_string(*line.forSeq) : ""};
}

std::string csvField(std::string_view cell)
{
    std::string text;
    // This also touches harmless values: "-5" is written as '-5, so a program that reads the CSV
    // has to expect the apostrophe.
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos)
        text = "'";
    text += cell;
    // Tested after the apostrophe is added, so that it lands inside the quotes: =1,2 becomes
    // "'=1,2".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void printCsvRecord(std::ostream &out, const std::vector<std::string> &cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
        out << (i == 0 ? "" : ",") << csvField(cells[i]);
    out << "\r\n";
}

} // namespace qph::audit
