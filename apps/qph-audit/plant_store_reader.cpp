/*
 * Reads the plant's store through SQL and hands its rows to a callback in order of panel and seq.
 * Each page is a query of its own that starts after the last row taken, so no place has to be kept
 * in the server between pages. Errors of the store's own type are turned into std::runtime_error
 * here, so callers need not know that type.
 */
#include "plant_store_reader.h"

#include "plant_store/store_connection.h"

#include <charconv>

namespace qph::audit {

namespace {

// The columns that hold a field of the line, in the table's order.
constexpr const char *kFieldColumns[] = {"line_time", "kind",       "operator",   "machine",  "variable",
                                         "value",     "key",        "order_text", "state_text", "language",
                                         "outcome",   "reason",     "for_seq",    "record",   "hash"};

// Rows are read a page at a time, so that a large store is never held whole.
constexpr int kPage = 5000;
constexpr std::chrono::seconds kTimeout{30};

// A null or a text that begins with no number gives 0, since from_chars then leaves `n` untouched.
std::uint64_t number(const std::optional<std::string> &text)
{
    std::uint64_t n = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), n);
    return n;
}

} // namespace

PlantStoreReader::PlantStoreReader(const std::string &conninfo)
try : store_(std::make_unique<plant_store::StoreConnection>(conninfo, kTimeout)) {
} catch (const plant_store::StoreError &error) {
    throw std::runtime_error(std::string("the plant store cannot be reached: ") + error.what());
}

// Defined here because unique_ptr needs the complete StoreConnection to delete it, and the header
// only declares that class.
PlantStoreReader::~PlantStoreReader() = default;

void PlantStoreReader::forEachRow(const std::optional<std::string> &panel, const std::function<void(StoreRow &&)> &take)
{
    std::string sql = "SELECT panel, seq, line";
    for (const char *column : kFieldColumns)
        sql += std::string(", ") + column + (std::string_view(column) == "for_seq" ? "::text" : "");
    // The pair is compared as a whole: after ('A', 5000) come A's 5001 and then the first row of
    // B.
    sql += " FROM qph_audit.trail_lines WHERE (panel, seq) > ($1, $2)";
    if (panel)
        sql += " AND panel = $3";
    // The order must be that of the comparison above, or a page would skip rows.
    sql += " ORDER BY panel, seq LIMIT " + std::to_string(kPage);
    // The first two hold the place reached and the third, if present, answers to $3, so both tests
    // of `panel` must agree.
    std::vector<std::optional<std::string>> parameters{std::string(), "0"};
    if (panel)
        parameters.push_back(*panel);
    for (;;) {
        plant_store::StoreConnection::Rows rows;
        try {
            // Only the query stands in the try block, so what `take` throws passes through
            // unchanged.
            rows = store_->run(sql, parameters);
        } catch (const plant_store::StoreError &error) {
            throw std::runtime_error(std::string("the plant store refuses its rows: ") + error.what());
        }
        for (auto &cells : rows) {
            StoreRow row;
            row.panel = cells[0].value_or("");
            row.seq = number(cells[1]);
            row.line = cells[2].value_or("");
            // The first three cells are panel, seq and line, so field i is in cell 3 + i:
            // line_time, the first, is in cells[3].
            for (std::size_t i = 0; i < std::size(kFieldColumns); ++i)
                row.fields.emplace_back(kFieldColumns[i], cells[3 + i].value_or(""));
            // The place is noted before `take`, because the row is moved away there.
            parameters[0] = row.panel;
            parameters[1] = std::to_string(row.seq);
            take(std::move(row));
        }
        // A short page is the last. With exactly 10000 rows, a third query comes back empty and
        // ends the loop.
        if (rows.size() < static_cast<std::size_t>(kPage))
            return;
    }
}

std::vector<std::string> PlantStoreReader::panels()
{
    plant_store::StoreConnection::Rows rows;
    try {
        rows = store_->run("SELECT panel FROM qph_audit.panels ORDER BY panel");
    } catch (const plant_store::StoreError &error) {
        throw std::runtime_error(std::string("the plant store refuses its panels: ") + error.what());
    }
    std::vector<std::string> names;
    for (const auto &row : rows)
        names.push_back(row[0].value_or(""));
    return names;
}

} // namespace qph::audit
