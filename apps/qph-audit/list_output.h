#pragma once

#include "listed_line.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qph::audit {

// The columns of the terminal's table, and their texts for one line.
std::vector<std::string> tableHeadings();
std::vector<std::string> tableCells(const ListedLine &listed);

// Rows of cells as aligned columns, each cut to its column's widest allowed width with "…".
// Control characters and bytes that are no UTF-8 are shown as escapes (\n, \x1b), so that a text
// in a trail can never move the cursor, colour or clear the terminal.
void printTable(std::ostream &out, const std::vector<std::vector<std::string>> &rows);

// The CSV columns, and their texts for one line: every field, uncut.
std::vector<std::string> csvHeadings();
std::vector<std::string> csvCells(const ListedLine &listed);

// One RFC 4180 field: quoted when it holds a comma, a double quote, CR or LF, its quotes
// doubled. A cell that begins with = + - @, a tab or CR gets an apostrophe before it, so that a
// spreadsheet takes it as text and never as a formula.
std::string csvField(std::string_view cell);
// A record of fields, ended by CR LF.
void printCsvRecord(std::ostream &out, const std::vector<std::string> &cells);

// `text` with control characters and bytes that are no UTF-8 written as escapes.
std::string visible(std::string_view text);

} // namespace qph::audit
