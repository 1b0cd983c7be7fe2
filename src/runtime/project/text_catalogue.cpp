#include "runtime/project/text_catalogue.h"

#include "automation/text.h"
#include "runtime/project_file/project_limits.h"
#include "runtime/files/whole_file.h"

#include <csv.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace qph::runtime {

using namespace safe_open;

namespace {

// An identifier and one text per language.
constexpr std::size_t kMostCells = 1 + limits::kLanguages;

// Collects the rows libcsv reports while the table stays within its limits; from the first cell or
// row over one, it only counts, so that a table of a million cells costs no more than one within
// them, and the problem can tell how much it found.
struct RowCollector {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> current;
    std::size_t cells = 0;     // of the current row, stored or not
    std::size_t allRows = 0;   // the header included, stored or not
    std::string overLimit;     // the first cell or row over its limit, as "row 3, column 2: ..."

    static void field(void *data, std::size_t length, void *self)
    {
        static_cast<RowCollector *>(self)->cell(std::string_view(data ? static_cast<const char *>(data) : "", data ? length : 0));
    }
    static void rowEnd(int, void *self) { static_cast<RowCollector *>(self)->endRow(); }

    void cell(std::string_view text)
    {
        ++cells;
        if (counting() || cells > kMostCells)
            return;
        // The header names languages, the rows below identifiers and texts.
        const std::size_t most = cells == 1 ? limits::kName : rows.empty() ? limits::kLanguageCode : limits::kText;
        if (const std::size_t length = utf8Characters(text); length > most)
            overLimit = "row " + std::to_string(allRows + 1) + ", column " + std::to_string(cells) + ": " +
                        std::to_string(length) + " characters, over the limit of " + std::to_string(most);
        else
            current.emplace_back(text);
    }
    void endRow()
    {
        if (!counting() && cells > kMostCells)
            overLimit = "row " + std::to_string(allRows + 1) + ": " + std::to_string(cells) + " cells, over the limit of " +
                        std::to_string(kMostCells) + " (the identifier and " + std::to_string(limits::kLanguages) +
                        " languages)";
        if (!counting())
            rows.push_back(std::move(current));
        current.clear();
        cells = 0;
        ++allRows;
    }
    // Past a problem, or once the header and the most rows of texts are in.
    bool counting() const { return !overLimit.empty() || rows.size() > limits::kTextRows; }
    // The rows below the header beyond the limit, told once all are counted.
    std::string tooManyRows() const
    {
        if (allRows <= 1 + limits::kTextRows)
            return {};
        return "row " + std::to_string(limits::kTextRows + 2) + ": " + std::to_string(allRows - 1) +
               " rows of texts, over the limit of " + std::to_string(limits::kTextRows);
    }
};

// Refuses a table that is not UTF-8, at the row and column where it stops being so: a
// spreadsheet saved in its 8-bit or UTF-16 form would otherwise show as damaged characters.
void requireUtf8(std::string_view body, const std::string &origin)
{
    if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF")
        throw std::runtime_error(origin + ": the table is UTF-16; save it as UTF-8");
    std::size_t row = 1, column = 1;
    bool quoted = false; // a doubled quote toggles twice, so it leaves the state as it was
    for (std::size_t pos = 0; pos < body.size();) {
        const Utf8Char c = utf8CharAt(body, pos);
        if (c.damaged) {
            std::string byte;
            appendHexEscape(byte, static_cast<unsigned char>(body[pos]));
            throw std::runtime_error(origin + ": row " + std::to_string(row) + ", column " + std::to_string(column) +
                                     ": not UTF-8 (byte " + byte + "); save the table as UTF-8");
        }
        if (body[pos] == '"')
            quoted = !quoted;
        else if (body[pos] == ',' && !quoted)
            ++column;
        else if (body[pos] == '\n' && !quoted) {
            ++row;
            column = 1;
        }
        pos += c.length;
    }
}

std::vector<std::vector<std::string>> parseCsv(const std::string &text, const std::string &origin)
{
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw std::runtime_error(origin + ": the CSV parser cannot start");
    RowCollector collector;
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") // a spreadsheet's UTF-8 byte order mark
        body.remove_prefix(3);
    requireUtf8(body, origin);
    const bool parsed = csv_parse(&parser, body.data(), body.size(), RowCollector::field, RowCollector::rowEnd,
                                  &collector) == body.size() &&
                        csv_fini(&parser, RowCollector::field, RowCollector::rowEnd, &collector) == 0;
    const std::string problem = parsed ? "" : csv_strerror(csv_error(&parser));
    csv_free(&parser);
    if (!parsed)
        throw std::runtime_error(origin + ": not a valid CSV table after row " + std::to_string(collector.allRows) +
                                 " (" + problem + ")");
    for (const std::string &overLimit : {collector.overLimit, collector.tooManyRows()})
        if (!overLimit.empty())
            throw std::runtime_error(origin + ": " + overLimit);
    return collector.rows;
}

} // namespace

TextCatalogue TextCatalogue::fromFile(const std::string &path)
{
    const std::filesystem::path file = std::filesystem::absolute(path);
    int error = 0;
    std::string problem;
    const auto text = readWholeFile(Folder::open(file.parent_path().string(), error), file.filename().string(), problem);
    if (!text)
        throw std::runtime_error(path + ": the text table " + problem);
    return fromText(*text, path);
}

TextCatalogue TextCatalogue::fromText(const std::string &csv, const std::string &origin)
{
    const auto rows = parseCsv(csv, origin);
    const std::string header = rows.empty() || rows[0].empty() ? "" : rows[0][0];
    for (const auto &[separator, name] : {std::pair{';', "semicolons"}, std::pair{'\t', "tabs"}})
        if (rows.empty() || rows[0].size() == 1)
            if (header.find(separator) != std::string::npos)
                throw std::runtime_error(origin + ": row 1: the table is separated by " + name +
                                         "; separate its cells by commas");
    if (header != "id")
        throw std::runtime_error(origin + ": row 1: the first row must name the columns: id, then one language code each "
                                          "(as \"id,de,en\")");
    TextCatalogue catalogue;
    catalogue.languages_.assign(rows[0].begin() + 1, rows[0].end());
    if (catalogue.languages_.empty())
        throw std::runtime_error(origin + ": the table has no language column");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto &row = rows[r];
        const std::string where = origin + ": row " + std::to_string(r + 1);
        if (row.size() == 1 && row[0].empty())
            continue; // a blank line
        if (row[0].empty())
            throw std::runtime_error(where + " has no identifier");
        if (row.size() != catalogue.languages_.size() + 1)
            throw std::runtime_error(where + " has " + std::to_string(row.size()) + " cells; the header has " +
                                     std::to_string(catalogue.languages_.size() + 1) +
                                     " (id and one per language), an empty text is an empty cell");
        std::vector<std::string> texts(row.begin() + 1, row.end());
        if (!catalogue.texts_.emplace(row[0], std::move(texts)).second)
            throw std::runtime_error(where + ": identifier \"" + row[0] + "\" appears twice");
        catalogue.rows_.emplace_back(row[0], r + 1);
    }
    return catalogue;
}

bool TextCatalogue::hasLanguage(const std::string &language) const
{
    return std::find(languages_.begin(), languages_.end(), language) != languages_.end();
}

bool TextCatalogue::hasOwnText(const std::string &id, const std::string &language) const
{
    const auto row = texts_.find(id);
    const auto column = std::find(languages_.begin(), languages_.end(), language);
    return row != texts_.end() && column != languages_.end() &&
           !row->second[static_cast<std::size_t>(column - languages_.begin())].empty();
}

std::optional<std::string> TextCatalogue::lookup(const std::string &id, const std::string &language) const
{
    const auto row = texts_.find(id);
    if (row == texts_.end())
        return std::nullopt;
    const auto column = std::find(languages_.begin(), languages_.end(), language);
    if (column != languages_.end()) {
        const auto &text = row->second[static_cast<std::size_t>(column - languages_.begin())];
        if (!text.empty())
            return text;
    }
    return row->second.front();
}

} // namespace qph::runtime
