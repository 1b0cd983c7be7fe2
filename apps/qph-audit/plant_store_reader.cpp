#include "plant_store_reader.h"

#include <libpq-fe.h>

#include <charconv>
#include <stdexcept>

namespace qph::audit {

namespace {

// The columns that hold a field of the line, in the table's order.
constexpr const char *kFieldColumns[] = {"line_time", "kind",     "operator", "machine",  "variable",
                                         "value",     "key",      "order_text", "state_text", "language",
                                         "outcome",   "reason",   "for_seq",  "record",   "hash"};

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string message(PGconn *connection)
{
    return trimmed(PQerrorMessage(connection));
}

struct Result {
    PGresult *result;
    ~Result() { PQclear(result); }
};

} // namespace

struct PlantStoreReader::Connection {
    PGconn *pg = nullptr;
    ~Connection() { PQfinish(pg); }
};

PlantStoreReader::PlantStoreReader(const std::string &conninfo) : connection_(std::make_unique<Connection>())
{
    connection_->pg = PQconnectdb(conninfo.c_str());
    if (connection_->pg == nullptr)
        throw std::runtime_error("the plant store cannot be reached: out of memory");
    if (PQstatus(connection_->pg) != CONNECTION_OK)
        throw std::runtime_error("the plant store cannot be reached: " + message(connection_->pg));
}

PlantStoreReader::~PlantStoreReader() = default;

void PlantStoreReader::forEachRow(const std::optional<std::string> &panel, const std::function<void(StoreRow &&)> &take)
{
    std::string sql = "SELECT panel, seq, line";
    for (const char *column : kFieldColumns)
        sql += std::string(", ") + column + (std::string_view(column) == "for_seq" ? "::text" : "");
    sql += " FROM qph_audit.trail_lines";
    if (panel)
        sql += " WHERE panel = $1";
    sql += " ORDER BY panel, seq";
    const char *values[] = {panel ? panel->c_str() : nullptr};
    PGconn *pg = connection_->pg;
    if (PQsendQueryParams(pg, sql.c_str(), panel ? 1 : 0, nullptr, values, nullptr, nullptr, 0) == 0 ||
        PQsetSingleRowMode(pg) == 0)
        throw std::runtime_error("the plant store refuses the rows: " + message(pg));
    std::string failure;
    while (PGresult *raw = PQgetResult(pg)) {
        const Result result{raw};
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_TUPLES_OK)
            continue;
        if (status != PGRES_SINGLE_TUPLE) {
            if (failure.empty())
                failure = PQresultErrorMessage(raw);
            continue;
        }
        if (!failure.empty())
            continue;
        StoreRow row;
        row.panel = PQgetvalue(raw, 0, 0);
        const std::string_view seq = PQgetvalue(raw, 0, 1);
        std::from_chars(seq.data(), seq.data() + seq.size(), row.seq);
        row.line = PQgetvalue(raw, 0, 2);
        for (int i = 0; i < static_cast<int>(std::size(kFieldColumns)); ++i)
            row.fields.emplace_back(kFieldColumns[i], PQgetvalue(raw, 0, 3 + i));
        try {
            take(std::move(row));
        } catch (...) {
            // The rest of the result must still be read before the connection can be used or closed cleanly.
            while (PGresult *rest = PQgetResult(pg))
                PQclear(rest);
            throw;
        }
    }
    if (!failure.empty())
        throw std::runtime_error("the plant store refuses the rows: " + trimmed(failure));
}

std::vector<std::string> PlantStoreReader::panels()
{
    const Result result{PQexec(connection_->pg, "SELECT panel FROM qph_audit.panels ORDER BY panel")};
    if (PQresultStatus(result.result) != PGRES_TUPLES_OK)
        throw std::runtime_error("the plant store refuses its panels: " + message(connection_->pg));
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(result.result); ++i)
        names.emplace_back(PQgetvalue(result.result, i, 0));
    return names;
}

} // namespace qph::audit
