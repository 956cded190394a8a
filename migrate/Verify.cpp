/*
 * Proves a migration script by running it on a scratch database that holds DB 2's structure (or,
 * for a SQLite DB 2 file, a copy of it) and comparing the result with DB 1. VerifyOnSqlite uses a
 * scratch file, either its own or one the user names, which must be empty. VerifyOnServer uses a
 * connected scratch server: on PostgreSQL it works in a throwaway schema, and first trims with
 * KeepVerifiable what that schema cannot hold. Both lay down DB 2, run the script's statements,
 * read the schema back, empty the scratch again and list what still differs through Left.
 * StopVerifying shares a flag with both loops and interrupts the open SQLite connection. Describe
 * turns the Verification into report lines.
 */
#include "migrate/Verify.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <filesystem>
#include <optional>

#include "compare/Findings.h"
#include "db/Ascii.h"
#include "db/Database.h"
#include "db/SQLiteDatabase.h"
#include "migrate/Sql.h"

namespace vantrix::migrate {
namespace {

// Set by StopVerifying; the SQLite scratch being written, to interrupt.
std::atomic<bool> stopping{false};
// Holds the SQLite connection only while statements run on it (set before the first, cleared after
// the last), so StopVerifying, called from elsewhere, has something to interrupt.
std::atomic<sqlite3*> running{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<sqlite3*>::is_always_lock_free);

// A scratch file of its own, removed with it.
class ScratchFile {
public:
  // mkstemp replaces the trailing XXXXXX in place and creates the file. With TMPDIR unset or empty
  // the pattern is /tmp/vantrix-verify-XXXXXX. On failure path_ stays empty, which the caller
  // takes as "no scratch file".
  ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vantrix-verify-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    // Only the name is kept; SQLite opens the file again by path.
    if (fd >= 0) {
      ::close(fd);
      path_ = pattern;
    }
  }
  // Removal errors go into ec, so the destructor never throws.
  ~ScratchFile() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
  }
  // Not copyable, so no two objects remove the same file.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// DB 2's structure, as statements of its own dialect: the tables (and,
// on a server, their references once every table is there), then the
// views, then the triggers.
struct Recreation {
  std::vector<std::string> statements;
  std::vector<std::string> views;
  std::vector<std::string> triggers;
};

// Builds DB 2 in its own dialect (from and to are the same), keeping only tables and views read in
// state kRead; the notes are collected and dropped. On SQLite the foreign keys go inside CREATE
// TABLE, because SQLite cannot add them with ALTER TABLE. A server gets them in a second pass, so
// the order of the tables does not matter.
Recreation Recreate(const db::Schema& db2, Dialect dialect) {
  std::vector<std::string> notes;
  const Translation own{dialect, dialect, &notes, db2.qualifier};
  const bool sqlite = dialect == Dialect::kSqlite;
  Recreation out;
  for (const db::Table& t : db2.tables) {
    if (t.view || t.state != db::TableState::kRead) continue;
    for (std::string& s : CreateTable(own, t, sqlite)) out.statements.push_back(std::move(s));
  }
  for (const db::Table& t : db2.tables) {
    if (t.view || t.state != db::TableState::kRead || sqlite) continue;
    for (const db::ForeignKey& k : t.foreignKeys) {
      out.statements.push_back("ALTER TABLE " + Quote(dialect, t.name) + " ADD " +
                               ForeignKeyClause(own, k));
    }
  }
  // Views come after every table, so a view's tables exist when it is made.
  for (const db::Table& t : db2.tables) {
    if (t.view && t.state == db::TableState::kRead) {
      for (std::string& s : CreateView(own, t)) out.views.push_back(std::move(s));
    }
  }
  // Triggers are taken from every entry, whatever its state, and come last.
  for (const db::Table& t : db2.tables) {
    for (const db::Trigger& tr : t.triggers) {
      for (std::string& s : CreateTrigger(own, tr, t.name)) out.triggers.push_back(std::move(s));
    }
  }
  return out;
}

// What still differs between DB 1 and the scratch database after the
// script, by every attribute, one line each.
std::vector<std::string> Left(const db::Schema& db1, const db::Schema& after,
                              const std::vector<compare::Ignorable>& ignore) {
  // Strict findings with the caller's ignorables. A table on one side only gives one line with its
  // status, e.g. "orders: " plus StatusName. Otherwise each field or structure finding with counts
  // set gives its own line.
  std::vector<std::string> left;
  compare::FindingsOptions options;
  options.strict = true;
  options.ignore = ignore;
  const compare::Findings findings = compare::FindDifferences(db1, after, options);
  for (const compare::TableFinding& t : findings.tables) {
    if (t.status == compare::TableStatus::kOnlyInDb1 || t.status == compare::TableStatus::kOnlyInDb2) {
      left.push_back(t.Name() + ": " + compare::StatusName(t.status));
      continue;
    }
    for (const compare::FieldFinding& f : t.fields) {
      if (f.counts) left.push_back(t.Name() + "." + f.name + ": " + compare::KindName(f.kind));
    }
    for (const compare::StructureFinding& f : t.structure) {
      if (f.counts) {
        left.push_back(t.Name() + ": " + compare::ObjectName(f.object) + " " + f.name + " " +
                       compare::ChangeName(f.change));
      }
    }
  }
  return left;
}

}  // namespace

// The flag is set before the interrupt, so a run loop that survives the interrupt still stops at
// its next statement. Nothing here resets the flag.
void StopVerifying() {
  stopping = true;
  if (sqlite3* db = running.load()) sqlite3_interrupt(db);
}

// Opens the scratch, checks a named file is empty, lays down DB 2, runs the script and reads the
// result back. Every path after the open empties the scratch again before returning.
Verification VerifyOnSqlite(const db::Schema& db1, const db::Schema& db2, const Script& script,
                            bool allowUnsafe, const std::string& path,
                            const std::string& db2File,
                            const std::vector<compare::Ignorable>& ignore) {
  Verification v;
  v.ran = true;
  // Made only when no path is given; its destructor removes the file when this function returns.
  std::optional<ScratchFile> own;
  std::string where = path;
  bool existed = false;
  bool wasEmptyFile = false;
  if (where.empty()) {
    own.emplace();
    where = own->Path();
    if (where.empty()) {
      v.failedStatement = "(making a scratch file)";
      v.message = "no scratch file could be made";
      return v;
    }
  } else {
    std::error_code ec;
    existed = std::filesystem::exists(where, ec);
    // Remembered so that a zero-byte file given by the user can be cut back to zero bytes after
    // cleanUp's VACUUM.
    wasEmptyFile = existed && std::filesystem::file_size(where, ec) == 0 && !ec;
  }
  db::PrepareSqlite();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(where.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    v.failedStatement = "(opening the scratch database " + where + ")";
    // sqlite3_open_v2 can return a handle even when it fails; it must still be closed, and closing
    // a null handle does nothing.
    v.message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return v;
  }
  // A file the user named must hold nothing yet, and holds nothing after:
  // it was made for this and goes, or it is emptied again.
  const auto count = [&]() -> int {
    // Gives -1 when the query cannot run, and the caller then reports SQLite's own error message.
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    return n;
  };
  // Only a named file is checked; the function's own scratch file was just created empty.
  if (!path.empty()) {
    const int objects = count();
    if (objects != 0) {
      v.failedStatement = "(opening the scratch database " + where + ")";
      v.message = objects < 0 ? std::string(sqlite3_errmsg(db))
                              : "it holds " + std::to_string(objects) +
                                    (objects == 1 ? " table, index, view or trigger"
                                                  : " tables, indexes, views or triggers") +
                                    "; a scratch database must be empty, and is left so";
      sqlite3_close(db);
      return v;
    }
  }
  // Its own scratch file is left to ScratchFile. A named file that did not exist before is
  // deleted. An existing one is emptied through a new connection.
  const auto cleanUp = [&] {
    if (path.empty()) return;
    if (!existed) {
      std::error_code ec;
      std::filesystem::remove(where, ec);
      return;
    }
    std::vector<std::pair<std::string, std::string>> objects;
    sqlite3* again = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so a file that has gone is not made again.
    if (sqlite3_open_v2(where.c_str(), &again, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      // With foreign keys off, a referenced table can be dropped before the tables that refer to
      // it.
      sqlite3_exec(again, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
      sqlite3_stmt* st = nullptr;
      // ORDER BY type = 'table' sorts views (0) before tables (1), so each view goes before the
      // tables it reads. The escaped underscore keeps SQLite's own sqlite_ tables out.
      if (sqlite3_prepare_v2(again,
                             "SELECT type, name FROM sqlite_schema WHERE type IN ('view', 'table') "
                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type = 'table'",
                             -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
      }
      sqlite3_finalize(st);
      for (const auto& [type, name] : objects) {
        const std::string drop = (type == "view" ? "DROP VIEW " : "DROP TABLE ") +
                                 Quote(Dialect::kSqlite, name);
        sqlite3_exec(again, drop.c_str(), nullptr, nullptr, nullptr);
      }
      // Clears the AUTOINCREMENT counters; errors are ignored. VACUUM then gives back the freed
      // pages.
      sqlite3_exec(again, "DELETE FROM sqlite_sequence", nullptr, nullptr, nullptr);
      sqlite3_exec(again, "DROP TABLE IF EXISTS sqlite_sequence", nullptr, nullptr, nullptr);
      sqlite3_exec(again, "VACUUM", nullptr, nullptr, nullptr);
    }
    sqlite3_close(again);
    // VACUUM leaves a file with content, so a file that was empty before is truncated to zero
    // bytes again.
    if (wasEmptyFile) {
      std::error_code ec;
      std::filesystem::resize_file(where, 0, ec);
    }
  };
  running = db;
  // Checks the stop flag before each statement and stops at the first failure. A failure while
  // laying down DB 2 is prefixed, so it is not taken for a statement of the script.
  const auto run = [&](const std::vector<std::string>& statements, bool recreating) {
    for (const std::string& s : statements) {
      char* error = nullptr;
      if (stopping) {
        v.failedStatement = "(proving the script)";
        v.message = kStoppedMessage;
        return false;
      }
      if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        v.failedStatement = recreating ? "(making DB 2's structure again) " + s : s;
        v.message = error ? error : "failed";
        sqlite3_free(error);
        return false;
      }
    }
    return true;
  };
  // A SQLite DB 2 is copied whole, rows and all, so that the proof meets
  // what the script will meet: duplicates for a new key, orphans for a
  // new reference. Otherwise its structure is made again, without rows.
  const auto copy = [&] {
    // A page count of -1 makes the backup copy the whole main database, rows included, in one
    // step; any other result than SQLITE_DONE counts as failure.
    sqlite3* source = nullptr;
    bool done = false;
    std::string message;
    if (sqlite3_open_v2(db2File.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      message = source ? sqlite3_errmsg(source) : "out of memory";
    } else if (sqlite3_backup* backup = sqlite3_backup_init(db, "main", source, "main"); !backup) {
      message = sqlite3_errmsg(db);
    } else {
      const int rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      done = rc == SQLITE_DONE;
      if (!done) message = sqlite3_errstr(rc);
    }
    if (!done) {
      v.failedStatement = "(copying DB 2 " + db2File + ")";
      v.message = message;
    }
    sqlite3_close(source);
    return done;
  };
  // Computed even when DB 2 is copied; only the recreation path uses it.
  const Recreation again = Recreate(db2, Dialect::kSqlite);
  // Tables, then views, then triggers. The && stops at the first part that fails, and the script
  // runs only on a complete DB 2.
  const bool made = db2File.empty() ? run(again.statements, true) && run(again.views, true) &&
                                          run(again.triggers, true)
                                    : copy();
  const bool applied = made && run(Statements(script, allowUnsafe), false);
  running = nullptr;
  // The stop came after the last statement; the proof is dropped anyway.
  if (stopping && applied) {
    v.failedStatement = "(proving the script)";
    v.message = kStoppedMessage;
  }
  // Closed before cleanUp opens the file again and before the reader opens it.
  sqlite3_close(db);
  if (stopping) {
    v.failedStatement = "(proving the script)";
    v.message = kStoppedMessage;
    cleanUp();
    return v;
  }
  if (!applied) {
    cleanUp();
    return v;
  }

  // The result is read back through the normal SQLite reader, and Close comes before cleanUp
  // removes or empties the file.
  db::SQLiteDatabase reader;
  reader.DatabaseFile = where;
  std::optional<db::Schema> after;
  if (reader.Connect()) after = reader.WholeSchema(db::Detail::kStructure);
  reader.Close();
  cleanUp();
  if (!after) {
    v.failedStatement = "(reading the result back)";
    v.message = reader.ErrorMessage();
    return v;
  }
  after->engine = "SQLite";
  // DB 1 goes through IndexNamesFor for SQLite before it is compared with the read-back schema.
  v.left = Left(IndexNamesFor(db1, Dialect::kSqlite, nullptr), *after, ignore);
  return v;
}

namespace {

// A name for a PostgreSQL scratch schema no one else uses.
std::string ScratchSchemaName() {
  // For process 4242 and a random value of 0x1a2b the name is vantrix_verify_4242_00001a2b.
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "vantrix_verify_%d_%08x", static_cast<int>(::getpid()),
                static_cast<unsigned>(random()));
  return name;
}

// Leaves out of both schemas what a PostgreSQL scratch schema cannot be
// given: the tables whose columns use a type this script does not make (an
// enum or a domain of DB 2's schema), those that refer to them, and the
// triggers, whose functions are not part of what is compared. Each is named
// in `v.notVerified`. False with v's failure when the types cannot be looked up.
bool KeepVerifiable(db::Database& scratch, db::Schema& db1, db::Schema& db2, Verification& v,
                    const std::set<std::string>& scriptTriggers) {
  // Types come from DB 2, and from DB 1 only when DB 1 is PostgreSQL, since only then do its
  // declared types name PostgreSQL types.
  std::set<std::string> types;
  const bool db1Postgres = db::DialectOf(db1.engine) == Dialect::kPostgres;
  for (const db::Schema* schema : {&db1, &db2}) {
    if (schema == &db1 && !db1Postgres) continue;
    for (const db::Table& t : schema->tables) {
      for (const db::Column& c : t.columns) {
        if (!c.declaredType.empty()) types.insert(c.declaredType);
      }
    }
  }
  std::set<std::string> missing;
  if (!types.empty()) {
    std::string values;
    for (const std::string& t : types) {
      // Builds ('a'), ('b') for the VALUES list. to_regtype gives NULL for a type name the scratch
      // server does not know, so each row returned is a missing type.
      values += (values.empty() ? "(" : ", (") + Literal(Dialect::kPostgres, t) + ")";
    }
    auto rows = scratch.SelectSQL("SELECT t FROM (VALUES " + values +
                                  ") AS v(t) WHERE pg_catalog.to_regtype(t) IS NULL");
    if (!rows) {
      v.failedStatement = "(looking up the types DB 2 uses)";
      v.message = scratch.ErrorMessage();
      return false;
    }
    for (; !rows->AfterLastRow(); rows->MoveToNextRow()) {
      missing.insert(rows->ColumnAt(0).StringValue());
    }
  }
  // Tables left out, by folded name, with why.
  std::map<std::string, std::string> out;
  // Keyed by the folded name; a table's first column with a missing type gives its reason.
  for (const db::Schema* schema : {&db1, &db2}) {
    for (const db::Table& t : schema->tables) {
      for (const db::Column& c : t.columns) {
        if (missing.count(c.declaredType) && !out.count(db::AsciiLower(t.name))) {
          out[db::AsciiLower(t.name)] =
              t.name + ": not verified: it needs the type " + c.declaredType +
              ", which no script here makes";
        }
      }
    }
  }
  // Repeats until a round adds nothing. If c refers to b and b refers to a, which has a missing
  // type, then b and c are both left out. It ends, because each round that adds a table grows
  // `out`, and there are finitely many tables.
  for (bool more = true; more;) {
    more = false;
    for (const db::Schema* schema : {&db1, &db2}) {
      for (const db::Table& t : schema->tables) {
        if (out.count(db::AsciiLower(t.name))) continue;
        for (const db::ForeignKey& k : t.foreignKeys) {
          const auto refused = out.find(db::AsciiLower(k.referencedTable));
          if (refused == out.end()) continue;
          out[db::AsciiLower(t.name)] = t.name + ": not verified: it refers to the table " +
                                        k.referencedTable + ", which is not verified";
          more = true;
          break;
        }
      }
    }
  }
  // A view reading a table left out goes too; a mention of its name is
  // taken as reading it.
  if (!out.empty()) {
    for (const db::Schema* schema : {&db1, &db2}) {
      for (const db::Table& t : schema->tables) {
        if (!t.view || out.count(db::AsciiLower(t.name))) continue;
        const std::string query = db::AsciiLower(t.viewDefinition);
        for (const auto& [name, why] : out) {
          if (MentionsName(query, name)) {
            out[db::AsciiLower(t.name)] = t.name + ": not verified: it reads the table " +
                                          why.substr(0, why.find(':')) + ", which is not verified";
            break;
          }
        }
      }
    }
  }
  std::set<std::string> triggers;
  for (db::Schema* schema : {&db1, &db2}) {
    auto& tables = schema->tables;
    // Removed from both schemas by folded name, so a table left out on one side is left out on
    // both.
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [&](const db::Table& t) { return out.count(db::AsciiLower(t.name)); }),
                 tables.end());
    for (db::Table& t : tables) {
      // Only those the script makes or drops: the others it does not touch.
      for (const db::Trigger& tr : t.triggers) {
        if (!scriptTriggers.contains(db::AsciiLower(tr.name))) continue;
        triggers.insert(t.name + ": the trigger " + tr.name +
                        " is not verified: the function it runs is not part of what is compared");
      }
      // Every kept table loses its triggers; only the triggers the script touches get a note.
      t.triggers.clear();
    }
  }
  // Notes on tables come in folded-name order, followed by the sorted trigger notes.
  for (auto& [name, why] : out) v.notVerified.push_back(why);
  v.notVerified.insert(v.notVerified.end(), triggers.begin(), triggers.end());
  return true;
}

}  // namespace

// Works on copies of the schemas, because KeepVerifiable removes tables and triggers from them.
Verification VerifyOnServer(db::Database& scratch, const db::Schema& db1In,
                            const db::Schema& db2In, const ScriptOptions& options,
                            bool allowUnsafe) {
  Verification v;
  v.ran = true;
  const Dialect dialect = db::DialectOf(db2In.engine);
  const bool postgres = dialect == Dialect::kPostgres;
  db::Schema db1 = db1In;
  db::Schema db2 = db2In;
  // Records the failure and returns a copy of v, for early exits.
  const auto fail = [&](std::string what, std::string message) {
    v.failedStatement = std::move(what);
    v.message = std::move(message);
    return v;
  };
  std::string schema;
  if (postgres) {
    // Everything is made in a schema of its own, dropped with all in it.
    schema = ScratchSchemaName();
    if (!scratch.ExecuteSQL("CREATE SCHEMA " + Quote(dialect, schema)) ||
        !scratch.ExecuteSQL("SET search_path TO " + Quote(dialect, schema))) {
      return fail("(making the scratch schema " + schema + ")", scratch.ErrorMessage());
    }
  } else {
    // Any other server must have an empty current database, since cleanUp drops everything in it.
    auto rows = scratch.SelectSQL(
        "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
    if (!rows) return fail("(looking into the scratch database)", scratch.ErrorMessage());
    const std::string objects = rows->ColumnAt(0).StringValue();
    if (objects != "0") {
      return fail("(looking into the scratch database)",
                  "it holds " + objects + (objects == "1" ? " table or view" : " tables or views") +
                      "; a scratch database must be empty, and is left so");
    }
  }
  const auto cleanUp = [&] {
    bool clean = true;
    if (postgres) {
      scratch.ExecuteSQL("ROLLBACK");  // after a failed statement in the script's transaction
      // CASCADE drops the schema together with everything the script and the recreation made in
      // it.
      clean = scratch.ExecuteSQL("DROP SCHEMA " + Quote(dialect, schema) + " CASCADE");
    } else {
      // TABLE_TYPE = 'VIEW' DESC lists views first. With foreign key checks off, the tables then
      // drop in any order. The checks are turned on again even after a failed drop.
      auto rows = scratch.SelectSQL(
          "SELECT TABLE_NAME, TABLE_TYPE = 'VIEW' FROM information_schema.TABLES "
          "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_TYPE = 'VIEW' DESC");
      clean = rows && scratch.ExecuteSQL("SET FOREIGN_KEY_CHECKS = 0");
      for (; clean && !rows->AfterLastRow(); rows->MoveToNextRow()) {
        const bool view = rows->ColumnAt(1).StringValue() == "1";
        clean = scratch.ExecuteSQL((view ? "DROP VIEW " : "DROP TABLE ") +
                                Quote(dialect, rows->ColumnAt(0).StringValue()));
      }
      scratch.ExecuteSQL("SET FOREIGN_KEY_CHECKS = 1");
    }
    // A failed clean-up is reported on its own line and does not turn a proof into a failure.
    if (!clean) v.cleanUp = scratch.ErrorMessage();
  };
  // The triggers the script itself makes or drops, by name.
  std::set<std::string> scriptTriggers;
  // Every table and view of both sides, counted once by folded name, gives v.tables.
  std::set<std::string> names;
  for (const db::Schema* side : {&db1In, &db2In}) {
    for (const db::Table& t : side->tables) {
      names.insert(db::AsciiLower(t.name));
      for (const db::Trigger& tr : t.triggers) {
        const std::string name = db::AsciiLower(tr.name);
        scriptTriggers.insert(name);
      }
    }
  }
  // On PostgreSQL a trigger counts only when a planned step's lowercased text holds "trigger "
  // followed by its name, e.g. "create trigger audit_orders".
  if (postgres) {
    std::set<std::string> touched;
    for (const Step& step : PlanScript(db1In, db2In, options).steps) {
      const std::string what = db::AsciiLower(step.what);
      for (const std::string& name : scriptTriggers) {
        if (what.find("trigger " + name) != std::string::npos) touched.insert(name);
      }
    }
    scriptTriggers = std::move(touched);
  }
  if (postgres && !KeepVerifiable(scratch, db1, db2, v, scriptTriggers)) {
    cleanUp();
    return v;
  }
  // v.tables counts before trimming and v.verifiedTables after, which lets Describe tell a partial
  // proof.
  v.tables = static_cast<int>(names.size());
  std::set<std::string> kept;
  for (const db::Schema* side : {&db1, &db2}) {
    for (const db::Table& t : side->tables) kept.insert(db::AsciiLower(t.name));
  }
  v.verifiedTables = static_cast<int>(kept.size());
  // Planned again from the trimmed schemas, so the script leaves out the tables left out.
  Script script = PlanScript(db1, db2, options);
  if (postgres) script.schema = schema;  // the scratch schema stands for DB 2's
  const Recreation again = Recreate(db2, dialect);
  const auto run = [&](const std::vector<std::string>& statements, bool recreating) {
    for (const std::string& s : statements) {
      if (stopping) {
        v.failedStatement = "(proving the script)";
        v.message = kStoppedMessage;
        return false;
      }
      if (!scratch.ExecuteSQL(s)) {
        v.failedStatement = recreating ? "(making DB 2's structure again) " + s : s;
        v.message = scratch.ErrorMessage();
        return false;
      }
    }
    return true;
  };
  // A view may read another made after it: each round makes those that
  // can be made, until none is left or a round makes none.
  const auto makeViews = [&] {
    // A round that makes nothing reports its first failed statement with the error of the last one
    // that failed.
    std::vector<std::string> pending = again.views;
    while (!pending.empty()) {
      std::vector<std::string> failed;
      std::string message;
      if (stopping) {
        v.failedStatement = "(proving the script)";
        v.message = kStoppedMessage;
        return false;
      }
      for (const std::string& s : pending) {
        if (!scratch.ExecuteSQL(s)) {
          failed.push_back(s);
          message = scratch.ErrorMessage();
        }
      }
      if (failed.size() == pending.size()) {
        v.failedStatement = "(making DB 2's structure again) " + failed.front();
        v.message = message;
        return false;
      }
      pending = std::move(failed);
    }
    return true;
  };
  // On MariaDB the script runs as the mariadb client would send it: the
  // text written, split where the client splits it.
  std::vector<std::string> statements = Statements(script, allowUnsafe);
  if (!postgres) {
    std::ostringstream text;
    WriteScript(text, script, {}, allowUnsafe);
    statements = SplitAsMariadbClient(text.str());
  }
  // DB 2's tables, then its views, then its triggers, then the script, each only if the one before
  // succeeded.
  const bool applied = run(again.statements, true) && makeViews() &&
                       run(again.triggers, true) && run(statements, false);
  std::optional<db::Schema> after;
  if (applied && stopping) {
    v.failedStatement = "(proving the script)";
    v.message = kStoppedMessage;
  } else if (applied) {
    // Points the reader at the scratch schema instead of the connection's own.
    if (postgres) scratch.SchemaName = schema;
    after = scratch.WholeSchema(db::Detail::kStructure);
    if (!after) {
      v.failedStatement = "(reading the result back)";
      v.message = scratch.ErrorMessage();
    }
  }
  cleanUp();
  if (!after) return v;
  after->engine = db2.engine;
  // The read-back schema carries the scratch database's name as its qualifier.
  if (!postgres) after->qualifier = scratch.DatabaseName;
  v.left = Left(IndexNamesFor(db1, dialect, nullptr), *after, options.ignore);
  return v;
}

using db::OneLine;

// A failure gives two lines, the step and the engine's message; otherwise the proof and its
// differences are listed. Notes and any clean-up failure follow in either case.
std::vector<std::string> Describe(const Verification& v) {
  if (!v.ran) return {"not verified"};
  std::vector<std::string> lines;
  if (!v.failedStatement.empty()) {
    lines = {"verification failed: " + OneLine(v.failedStatement),
             "the engine said: " + OneLine(v.message)};
  } else {
    // Whatever was left out is said first: the proof covers the rest only.
    const bool partly = !v.notVerified.empty() && v.verifiedTables < v.tables;
    const std::string proved =
        partly ? "partly verified: " + std::to_string(v.verifiedTables) + " of " +
                     std::to_string(v.tables) + " tables; applying the script leaves "
               : std::string("verified: applying the script leaves ");
    const std::string where = partly ? " in them" : "";
    if (v.left.empty()) {
      lines = {proved + "no difference" + where};
    } else {
      lines = {proved + std::to_string(v.left.size()) +
               (v.left.size() == 1 ? " difference" : " differences") + where + ":"};
      for (const std::string& l : v.left) lines.push_back("  " + l);
    }
  }
  for (const std::string& n : v.notVerified) lines.push_back(n);
  if (!v.cleanUp.empty()) {
    lines.push_back("the scratch database could not be emptied again: " + OneLine(v.cleanUp));
  }
  return lines;
}

}  // namespace vantrix::migrate
