#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qph::runtime {

// The project's language texts: a CSV table whose first row names the columns ("id" and one
// language code per column), then one row per text identifier. Cells are UTF-8; quoted cells
// may hold commas, quotes ("") and line ends.
class TextCatalogue {
public:
    TextCatalogue() = default;
    // Reads the table; std::runtime_error with the file and row for anything malformed (not
    // UTF-8, not separated by commas, no id column, an identifier given twice, a row whose cells
    // are not one per column of the header, more rows, languages or characters in a cell than
    // project_limits.h allows), and with the file for one that cannot be read, is no regular file
    // or is larger than 16 MiB.
    static TextCatalogue fromFile(const std::string &path);
    static TextCatalogue fromText(const std::string &csv, const std::string &origin = "texts");

    const std::vector<std::string> &languages() const { return languages_; }
    bool hasLanguage(const std::string &language) const;

    // The text of `id` in `language`; an empty cell falls back to the table's first language,
    // which may be empty too. Nothing when the identifier is unknown.
    std::optional<std::string> lookup(const std::string &id, const std::string &language) const;
    std::size_t size() const { return texts_.size(); }

    // For a check of the table: the identifiers in the table's order with their rows (from 1,
    // the header being row 1), and whether an identifier has a text of its own in `language`.
    const std::vector<std::pair<std::string, std::size_t>> &rows() const { return rows_; }
    bool hasOwnText(const std::string &id, const std::string &language) const;

private:
    std::vector<std::string> languages_;
    std::map<std::string, std::vector<std::string>> texts_;
    std::vector<std::pair<std::string, std::size_t>> rows_;
};

} // namespace qph::runtime
