#pragma once

#include <string>

namespace qph::plant_store {

// The plant store's statements. The schema qph_audit holds `panels` (a panel's name bound to the
// database account that writes its lines) and `trail_lines` (every field of each trail line, its
// chain hash and the whole line, with the server's own time and sequence); (panel, seq) is
// unique. The panels' role may insert lines and read back only its own panel's, by row-level
// security on session_user: no UPDATE, DELETE or TRUNCATE, no server time or sequence of its own.

// The schema, tables, policies and grants for `panelRole` (made when missing, without LOGIN: each
// panel's account is a member), as one transaction; run again, it changes nothing.
std::string setupStatements(const std::string &panelRole);
// Binds `panel` to the database account `account`, and with `panelRole` makes the account a
// member of it. A panel already bound to another account stays as it is and the statements fail.
std::string bindPanelStatements(const std::string &panel, const std::string &account, const std::string &panelRole = {});

// "name" with its quotes doubled, and 'text' likewise (the server's standard_conforming_strings).
// Throws std::invalid_argument for a text with a NUL character or "$qph$".
std::string quotedIdentifier(const std::string &name);
std::string quotedLiteral(const std::string &text);

} // namespace qph::plant_store
