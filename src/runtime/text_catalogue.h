#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qph::runtime {

// The project's language texts: a CSV table whose first row names the columns ("id" and one
// language code per column), then one row per text identifier. Cells are UTF-8; quoted cells
// may hold commas, quotes ("") and line ends.
class TextCatalogue {
public:
    TextCatalogue() = default;
    // Reads the table; std::runtime_error with the file and row for anything malformed (no id
    // column, an identifier given twice, a row with more cells than the header), and with the
    // file for one that cannot be read, is no regular file or is larger than 16 MiB.
    static TextCatalogue fromFile(const std::string &path);
    static TextCatalogue fromText(const std::string &csv, const std::string &origin = "texts");

    const std::vector<std::string> &languages() const { return languages_; }
    bool hasLanguage(const std::string &language) const;

    // The text of `id` in `language`; an empty cell falls back to the table's first language,
    // which may be empty too. Nothing when the identifier is unknown.
    std::optional<std::string> lookup(const std::string &id, const std::string &language) const;
    std::size_t size() const { return texts_.size(); }

private:
    std::vector<std::string> languages_;
    std::map<std::string, std::vector<std::string>> texts_;
};

} // namespace qph::runtime
