/*
 * Builds the SQL that prepares the plant's store, as text that the caller has to run.
 * setupStatements() gives the schema, tables, panel role, row policies and grants;
 * bindPanelStatements() ties a panel to an account and needs those tables to exist. Each script is
 * one transaction, so an error leaves nothing half done, and each can be run again. Names and
 * texts from the caller enter the SQL through quoted().
 */
#include "plant_store/schema.h"

#include <stdexcept>

namespace qph::plant_store {
namespace {

// Doubles the quote character inside the text, so that a'b becomes 'a''b' as a literal and cannot
// end it early.
std::string quoted(const std::string &text, char quote)
{
    // The conditional statements stand between $qph$ quotes, which no text may end.
    if (text.find('\0') != std::string::npos || text.find("$qph$") != std::string::npos)
        throw std::invalid_argument("a name or text with a NUL character or \"$qph$\"");
    std::string out(1, quote);
    for (const char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out + quote;
}

// The lines a panel's account may see: those of the panels bound to it.
constexpr const char *kOwnPanels = "panel IN (SELECT p.panel FROM qph_audit.panels p WHERE p.account = session_user)";

} // namespace

// Quoting also keeps upper case, which PostgreSQL would otherwise fold, so the role created has
// the very name that the pg_roles lookup compares as a literal.
std::string quotedIdentifier(const std::string &name) { return quoted(name, '"'); }
std::string quotedLiteral(const std::string &text) { return quoted(text, '\''); }

// The role must exist before the policies and grants that name it, and CREATE ROLE has no IF NOT
// EXISTS, hence the DO block. REVOKE comes before the grants so that a repeated run ends with just
// those listed: no UPDATE or DELETE, and no INSERT into server_seq or server_time, which the
// server fills. The SELECT columns include what the forwarder's queries and its ON CONFLICT and
// RETURNING read. The line policies look into panels with the account's own rights, so they depend
// on own_binding and the SELECT grant there.
std::string setupStatements(const std::string &panelRole)
{
    const std::string role = quotedIdentifier(panelRole);
    return R"(BEGIN;
CREATE SCHEMA IF NOT EXISTS qph_audit;
CREATE TABLE IF NOT EXISTS qph_audit.panels (
  panel   text PRIMARY KEY,
  account name NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS qph_audit.trail_lines (
  server_seq  bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  server_time timestamptz NOT NULL DEFAULT clock_timestamp(),
  panel       text NOT NULL REFERENCES qph_audit.panels,
  seq         bigint NOT NULL CHECK (seq > 0),
  line_time   text NOT NULL,
  kind        text NOT NULL,
  operator    text NOT NULL DEFAULT '',
  machine     text NOT NULL DEFAULT '',
  variable    text NOT NULL DEFAULT '',
  value       text NOT NULL DEFAULT '',
  key         text NOT NULL DEFAULT '',
  order_text  text NOT NULL DEFAULT '',
  state_text  text NOT NULL DEFAULT '',
  language    text NOT NULL DEFAULT '',
  outcome     text NOT NULL DEFAULT '',
  reason      text NOT NULL DEFAULT '',
  for_seq     bigint,
  record      text NOT NULL,
  hash        char(64) NOT NULL,
  line        text NOT NULL,
  UNIQUE (panel, seq));
DO $qph$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = )" +
           quotedLiteral(panelRole) + R"() THEN
    CREATE ROLE )" + role + R"( NOLOGIN;
  END IF;
END $qph$;
ALTER TABLE qph_audit.panels ENABLE ROW LEVEL SECURITY;
ALTER TABLE qph_audit.trail_lines ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_binding ON qph_audit.panels;
CREATE POLICY own_binding ON qph_audit.panels FOR SELECT TO )" +
           role + R"( USING (account = session_user);
DROP POLICY IF EXISTS own_lines_read ON qph_audit.trail_lines;
CREATE POLICY own_lines_read ON qph_audit.trail_lines FOR SELECT TO )" +
           role + " USING (" + kOwnPanels + R"();
DROP POLICY IF EXISTS own_lines_added ON qph_audit.trail_lines;
CREATE POLICY own_lines_added ON qph_audit.trail_lines FOR INSERT TO )" +
           role + " WITH CHECK (" + kOwnPanels + R"();
REVOKE ALL ON ALL TABLES IN SCHEMA qph_audit FROM )" +
           role + R"(;
GRANT USAGE ON SCHEMA qph_audit TO )" +
           role + R"(;
GRANT SELECT ON qph_audit.panels TO )" +
           role + R"(;
GRANT INSERT (panel, seq, line_time, kind, operator, machine, variable, value, key, order_text, state_text,
              language, outcome, reason, for_seq, record, hash, line) ON qph_audit.trail_lines TO )" +
           role + R"(;
GRANT SELECT (panel, seq, hash, line) ON qph_audit.trail_lines TO )" +
           role + R"(;
COMMIT;
)";
}

std::string bindPanelStatements(const std::string &panel, const std::string &account, const std::string &panelRole)
{
    // ON CONFLICT covers the panel only: an account already bound to a different panel breaks the
    // UNIQUE constraint and the script fails.
    std::string sql = "BEGIN;\nINSERT INTO qph_audit.panels (panel, account) VALUES (" + quotedLiteral(panel) + ", " +
                      quotedLiteral(account) + ") ON CONFLICT (panel) DO NOTHING;\n";
    // DO NOTHING also passes silently over a panel that another account holds, so the binding is
    // checked afterwards; repeating the same pair passes.
    sql += "DO $qph$ BEGIN\n  IF NOT EXISTS (SELECT FROM qph_audit.panels WHERE panel = " + quotedLiteral(panel) +
           " AND account = " + quotedLiteral(account) + ") THEN\n    RAISE EXCEPTION 'panel % is bound to another account', " +
           quotedLiteral(panel) + ";\n  END IF;\nEND $qph$;\n";
    // The role cannot log in, so an account gets its rights by membership; an empty `panelRole`
    // leaves the grant out.
    if (!panelRole.empty())
        sql += "GRANT " + quotedIdentifier(panelRole) + " TO " + quotedIdentifier(account) + ";\n";
    return sql + "COMMIT;\n";
}

} // namespace qph::plant_store
