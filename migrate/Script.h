#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "compare/Findings.h"
#include "db/Schema.h"
#include "db/TypeDetails.h"

// The SQL that changes DB 2's structure into DB 1's, in DB 2's dialect,
// planned from what comparing them finds: a list of steps, each one or more
// statements, the unsafe ones (those that can lose data) marked with why.
namespace vantrix::migrate {

// A column renamed on purpose: never guessed, always declared.
struct Rename {
  std::string table;  // DB 1's name
  std::string from;   // the column's name in DB 2
  std::string to;     // its name in DB 1
};

struct ScriptOptions {
  bool allowUnsafe = false;
  std::vector<Rename> renames;
  // What counting DB 2's rows found (--check-rows), by step title: empty
  // when no row breaks the step, which is then written; otherwise what the
  // rows do, added to the reason it stays held back.
  std::map<std::string, std::string> rowsChecked;
  // Kinds of structure left out of the comparison (--ignore): the script
  // leaves them as DB 2 has them in every table both sides have.
  std::vector<compare::Ignorable> ignore;
};

// A query that counts the rows of DB 2 that would make a step fail, run
// only when asked for (--check-rows): "<count> <says>".
struct RowCheck {
  std::string query;
  std::string says;  // e.g. "rows of users share a value of email"
};

struct Step {
  std::string what;  // a short description, written as a comment before it
  std::vector<std::string> statements;
  // Held back unless --allow-unsafe: it can lose data, or existing rows
  // may make it fail. `reason` says which.
  bool unsafe = false;
  std::string reason;
  // Held only because existing rows may break it; the row checks can
  // show that none do.
  bool mayFailOnly = false;
  std::vector<RowCheck> rowChecks;
  // What the step changes and what it relies on, as keys ("t:<table>",
  // "v:<view>", "k:<table>" for its unique keys): a step that needs what a
  // held-back step changes is held back with it. Steps sharing a `bound`
  // key go or stay together.
  std::vector<std::string> makes;
  std::vector<std::string> needs;
  std::vector<std::string> bound;
  // Set by HoldDependants: the held-back step this one waits for.
  std::string heldWith;
  [[nodiscard]] bool Held(bool allowUnsafe) const {
    return !allowUnsafe && (unsafe || !heldWith.empty());
  }
};

// Why a step that existing rows may break is held back.
inline constexpr const char* kMayFail = "may fail on existing rows";

struct Script {
  db::Dialect dialect = db::Dialect::kUnknown;
  std::vector<Step> steps;
  // What could not be written in DB 2's dialect, one comment each.
  std::vector<std::string> notes;
  // Objects DB 2 needs that no script makes (PostgreSQL enums, domains,
  // functions a trigger runs).
  std::vector<std::string> outside;
  // PostgreSQL: DB 2's schema, when not the default one. The script sets
  // its search path to it, inside its transaction, so that every name it
  // writes is DB 2's.
  std::string schema;
  // SQLite: the tables whose references are counted before (DB 2's names)
  // and after (DB 1's) the script: those it makes or makes again and those
  // referring to them. The script stops, and changes nothing, when more
  // rows break a reference after than before.
  std::vector<std::string> referencesBefore;
  std::vector<std::string> referencesAfter;
  [[nodiscard]] int Unsafe() const;
  // The steps left out of the script unless --allow-unsafe.
  [[nodiscard]] int Held() const;
};

// Holds back, with `heldWith` set, every step that needs what a held-back
// step changes, until none is left; PlanScript does this, and so must
// whoever releases a step afterwards (the row checks).
void HoldDependants(Script& script);

// DB 1 with the index names a port to `to` gives them: MySQL's index
// names are per table, SQLite's and PostgreSQL's per schema, so a name
// that two tables use, or that names a table, gets "<table>_" before it
// (cut to 63 bytes on PostgreSQL). Each such name is said in `notes`.
db::Schema IndexNamesFor(const db::Schema& db1, db::Dialect to, std::vector<std::string>* notes);

// Plans the script that makes `db2` like `db1`; `db1.engine` and
// `db2.engine` say whose dialects. DB 2's dialect is the script's.
Script PlanScript(const db::Schema& db1, const db::Schema& db2, const ScriptOptions& options);

// What the script's header says of each side and of the run.
struct ScriptHeader {
  std::string db1;
  std::string db2;
  std::string generatedAt;
  std::string version;
};

// Writes the script: its header (the sides, the time, the version, every
// step held back and why), then every step; a held-back step is a comment
// starting "-- unsafe:" with the reason, unless `allowUnsafe`. Every comment
// goes through CommentLines, so no name or text can end one early.
void WriteScript(std::ostream& out, const Script& script, const ScriptHeader& header,
                 bool allowUnsafe);

// `text` as one "-- " comment line, every control character in it (line
// breaks too) shown as \xNN, so that nothing in it can end the comment
// and be read as SQL: titles, reasons, notes, the header.
std::string CommentLine(std::string_view text);
// `text` as "-- " comment lines, one per line of it, each as CommentLine
// writes it: a held-back statement.
std::string CommentLines(std::string_view text);

// A MySQL script's statements as the mariadb client splits them: at the
// current delimiter (";", or what a DELIMITER line sets) outside quotes
// and comments; comment lines and blank lines are no statements.
std::vector<std::string> SplitAsMariadbClient(std::string_view text);

// The statements of the script as they would run, held-back steps left
// out, in order, for applying it.
std::vector<std::string> Statements(const Script& script, bool allowUnsafe);

}  // namespace vantrix::migrate
