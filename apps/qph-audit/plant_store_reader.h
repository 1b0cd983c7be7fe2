#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qph::plant_store {
class StoreConnection;
}

namespace qph::audit {

// A row of qph_audit.trail_lines: the line as the panel sent it, and the fields stored beside it.
struct StoreRow {
    std::string panel;
    std::uint64_t seq = 0;
    std::string line;
    // Column name and text, in the table's order, for every field taken from the line.
    std::vector<std::pair<std::string, std::string>> fields;
};

// Reads the plant's store for review, over one connection. Every failure (no connection,
// a statement refused) is a std::runtime_error with the server's message; the connection
// string itself is never in it, since it may hold a password.
class PlantStoreReader {
public:
    explicit PlantStoreReader(const std::string &conninfo);
    ~PlantStoreReader();
    PlantStoreReader(const PlantStoreReader &) = delete;
    PlantStoreReader &operator=(const PlantStoreReader &) = delete;

    // Every row, or those of one panel, by panel and seq, one at a time as they come, so that a
    // large store is never held whole.
    void forEachRow(const std::optional<std::string> &panel, const std::function<void(StoreRow &&)> &take);
    // The panels the store knows.
    std::vector<std::string> panels();

private:
    std::unique_ptr<plant_store::StoreConnection> store_;
};

} // namespace qph::audit
