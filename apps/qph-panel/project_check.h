#pragma once

#include <optional>
#include <string>

// qph-panel --check PROJECT: loads the project as the panel would, without a window and without
// a word to a machine, and prints one line per problem an operator would otherwise meet, each
// naming its file (and line or row where the file has them). Returns the exit status: 0 when
// clean, 1 with problems, 2 when the project file cannot be read. `screenWidth` stands for the
// project's screen width, as --resolution does for the panel.
int checkProject(const std::string &folderOrFile, std::optional<int> screenWidth = std::nullopt);
