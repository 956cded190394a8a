/*
 * Property tests for migration scripts on MariaDB, PostgreSQL and SQLite. An Engine bundles
 * per-engine lambdas that create a database from SQL text, read it with this program's reader,
 * apply statements, describe it by the engine's own account, fetch rows, and run a script through
 * the engine's command-line client. Each test builds DB 1 from a Base, then for every seeded round
 * builds DB 2 from the Base's text with a random subset of Mutations applied. It plans a script
 * from DB 1 to DB 2, runs it on DB 2, and checks that DB 2 now matches DB 1 without losing rows.
 * The seed and the number of rounds come from environment variables, so a failing round can be
 * repeated.
 */
#include "ScriptEngines.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "compare/Findings.h"
#include "db/MySQLCommunityServer.h"
#include "db/PostgreSQLServer.h"
#include "db/SQLiteDatabase.h"
#include "migrate/Script.h"
#include "support/Fixtures.h"
#include "support/TempSqlite.h"

namespace vantrix::scripttest {
namespace {

namespace vt = vantrix::test;
using migrate::PlanScript;
using migrate::Script;
using migrate::Statements;

// Replaces only the first occurrence of each chosen mutation's schema text (or rows text when rows
// is set), in the order chosen, so a later mutation sees the text earlier ones produced. An empty
// from is skipped. A from that is not found fails the test through EXPECT_NE and leaves the text
// unchanged.
std::string Apply(std::string text, const std::vector<const Mutation*>& chosen, bool rows) {
  for (const Mutation* m : chosen) {
    const std::string& from = rows ? m->rowsFrom : m->from;
    const std::string& to = rows ? m->rowsTo : m->to;
    if (from.empty()) continue;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << m->what;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// An engine's description as a sorted list of statements, each with its
// lines sorted and without trailing commas: the columns' order is no part
// of what is compared (adding a column puts it last; the comparison counts
// the order only as a note).
std::vector<std::string> Canonical(const std::vector<std::string>& statements) {
  std::vector<std::string> out;
  for (const std::string& statement : statements) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop runs while start <= size, so the last segment is read even without a trailing
    // newline; the empty segment after a final newline is dropped below.
    while (start <= statement.size()) {
      std::size_t end = statement.find('\n', start);
      if (end == std::string::npos) end = statement.size();
      std::string line = statement.substr(start, end - start);
      while (!line.empty() && (line.back() == ',' || line.back() == ' ')) line.pop_back();
      while (!line.empty() && line.front() == ' ') line.erase(0, 1);
      if (!line.empty()) lines.push_back(line);
      start = end + 1;
    }
    // Sorting lines and then statements makes both column order and statement order irrelevant;
    // for example, "b INT,\na INT" and "a INT,\nb INT" canonicalise alike.
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& l : lines) joined += l + "\n";
    out.push_back(joined);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Reads through the program's own SQLite reader at structure detail. A failed connect or read
// records a test failure and yields an empty Schema, which makes later comparisons fail loudly
// rather than crash.
db::Schema SqliteRead(const std::filesystem::path& file) {
  db::SQLiteDatabase db;
  db.DatabaseFile = file;
  EXPECT_TRUE(db.Connect()) << db.ErrorMessage();
  auto schema = db.WholeSchema(db::Detail::kStructure);
  EXPECT_TRUE(schema.has_value()) << db.ErrorMessage();
  if (!schema) return {};
  // The engine name is set here because the comparison takes it from the Schema.
  schema->engine = "SQLite";
  return *schema;
}

// SQLite's own account of a database, apart from this program's reader:
// every pragma row of every table, index and foreign key, sorted.
std::vector<std::string> SqliteDescribed(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // The open's result is not checked; a failed prepare below becomes a "cannot describe" row, so
  // the problem shows up in the compared output.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> rows;
  const auto collect = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      rows.push_back(std::string("cannot describe: ") + sqlite3_errmsg(db));
      return;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        // Every column, including the last, is followed by "|", and NULL is spelled out, so a NULL
        // and an empty text differ.
        row += std::string(text ? text : "NULL") + "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
  };
  // SQLite's NOT NULL flag follows the text; the rowid (a table's only key
  // column, INTEGER) is never NULL whether the text says so or not.
  collect(
      "SELECT lower(m.name), lower(p.name), upper(p.type),"
      " p.\"notnull\" OR (p.pk = 1 AND upper(p.type) = 'INTEGER' AND"
      " (SELECT count(*) FROM pragma_table_info(m.name) WHERE pk > 0) = 1),"
      " p.dflt_value, p.pk, p.hidden FROM sqlite_master m JOIN pragma_table_xinfo(m.name) p"
      " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%'");
  // Index rows use only key columns (key = 1). SQLite's generated autoindex names become "*", so
  // two files compare equal however the automatic indexes were named.
  collect(
      "SELECT lower(m.name), CASE WHEN il.name LIKE 'sqlite_autoindex%' THEN '*' ELSE il.name END,"
      " il.\"unique\", il.origin, il.partial, ix.seqno, lower(ix.name), ix.\"desc\""
      " FROM sqlite_master m JOIN pragma_index_list(m.name) il"
      " JOIN pragma_index_xinfo(il.name) ix WHERE m.type = 'table' AND ix.key = 1");
  // Foreign keys are compared by referenced table, columns and their update and delete actions.
  collect(
      "SELECT lower(m.name), lower(fk.\"table\"), lower(fk.\"from\"), lower(fk.\"to\"),"
      " fk.on_update, fk.on_delete FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) fk"
      " WHERE m.type = 'table'");
  // Views and triggers are compared only by kind, name and table, not by their text.
  collect("SELECT type, lower(name), lower(tbl_name) FROM sqlite_master WHERE type IN"
          " ('view', 'trigger')");
  sqlite3_close(db);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Unlike SqliteDescribed, columns are joined with "|" between them only, for example "1|Ann|Lee",
// which matches the row strings written in a Base's kept list. A statement that fails to prepare
// yields no rows.
std::vector<std::string> SqliteRows(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row += std::string(c ? "|" : "") + (text ? text : "NULL");
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Runs a script's statements on a file, as a user's client would; the
// failing statement and SQLite's message, or empty.
std::string SqliteRun(const std::filesystem::path& file,
                      const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it is missing, which is how a create after removing the
  // file starts an empty database.
  sqlite3_open(file.c_str(), &db);
  std::string failure;
  for (const std::string& s : statements) {
    char* error = nullptr;
    // sqlite3_exec runs every statement in the string, so one entry may hold a whole script such
    // as a Base's SQL. The first failure stops the loop, and later statements are not run.
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      failure = s + ": " + (error ? error : "?");
      sqlite3_free(error);
      break;
    }
  }
  sqlite3_close(db);
  return failure;
}

// What still counts between two schemas, compared strictly.
std::vector<std::string> Left(const db::Schema& want, const db::Schema& got) {
  compare::FindingsOptions strict;
  strict.strict = true;
  std::vector<std::string> left;
  for (const compare::TableFinding& t : compare::FindDifferences(want, got, strict).tables) {
    if (t.status != compare::TableStatus::kSame) left.push_back(t.Name() + " " + StatusName(t.status));
    for (const compare::FieldFinding& f : t.fields) {
      if (f.counts) left.push_back(t.Name() + "." + f.name + " " + KindName(f.kind));
    }
    for (const compare::StructureFinding& f : t.structure) {
      if (f.counts) left.push_back(t.Name() + " " + ObjectName(f.object) + " " + f.name);
    }
  }
  return left;
}

namespace {

// Runs a shell command line; its exit status, with what it wrote on
// standard error.
std::pair<int, std::string> Shell(const std::string& command) {
  // The file name depends only on the process id, so the same name is reused by every call in this
  // process.
  const std::filesystem::path err =
      std::filesystem::temp_directory_path() / ("vx-client-" + std::to_string(::getpid()) + ".err");
  // Only standard error is redirected here; callers send standard output to /dev/null themselves.
  const int status = std::system((command + " 2>'" + err.string() + "'").c_str());
  std::string said = vt::ReadFile(err);
  std::filesystem::remove(err);
  // A command killed by a signal reports 128 plus the signal number, as a shell does, so it is
  // never mistaken for success.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), said};
}

// A script in a file of its own, for a client to read.
std::filesystem::path ScriptFile(const std::string& script) {
  // Written in binary mode so the script reaches the client byte for byte.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vx-client-" + std::to_string(::getpid()) + ".sql");
  std::ofstream(file, std::ios::binary) << script;
  return file;
}

}  // namespace

// A decimal VANTRIX_PROPERTY_SEED fixes the first round's seed. Because round n uses first + n and
// the context message prints each seed, setting the variable to a printed seed replays that round
// as round 0.
unsigned FirstSeed() {
  const char* given = std::getenv("VANTRIX_PROPERTY_SEED");
  if (given && *given) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

Engine MariaDbEngine(const vt::MariaDbServer& server) {
  Engine e;
  e.name = "MariaDB";
  // Every lambda captures the server by value, so the Engine stays usable after the caller's
  // server object is gone.
  e.create = [server](const std::string& database, const std::string& sql) {
    vt::CreateMariaDbSchema(server, database, sql);
  };
  e.read = [server](const std::string& database) {
    auto db = vt::MariaDbHandle(server, database);
    EXPECT_TRUE(db->Connect()) << db->ErrorMessage();
    auto schema = db->WholeSchema(db::Detail::kStructure);
    EXPECT_TRUE(schema.has_value()) << db->ErrorMessage();
    if (!schema) return db::Schema{};
    // The engine name "Mysql" and the database as qualifier are set on the read schema for the
    // comparison.
    schema->engine = "Mysql";
    schema->qualifier = database;
    return *schema;
  };
  e.apply = [server](const std::string& database, const std::vector<std::string>& statements) {
    return vt::ApplyMariaDbStatements(server, database, statements);
  };
  // The description is SHOW CREATE output for every table and view of the current database, plus
  // each trigger's identifying fields, all canonicalised.
  e.describe = [server](const std::string& database) {
    std::vector<std::string> statements;
    for (const std::string& row : vt::MariaDbRows(
             server, database,
             "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
             "WHERE TABLE_SCHEMA = DATABASE()")) {
      // Rows come as "name|type"; the name is the text before the first bar.
      const std::string name = row.substr(0, row.find('|'));
      const bool view = row.ends_with("|VIEW");
      for (std::string shown : vt::MariaDbRows(
               server, database,
               std::string(view ? "SHOW CREATE VIEW `" : "SHOW CREATE TABLE `") + name + "`")) {
        // The name, then the statement; for a view the character sets too.
        shown = shown.substr(shown.find('|') + 1);
        if (view) shown = shown.substr(0, shown.find('|'));
        // The AUTO_INCREMENT counter depends on the rows inserted, not on the structure, so it is
        // removed.
        shown = std::regex_replace(shown, std::regex(" AUTO_INCREMENT=[0-9]+"), "");
        // Qualifiers naming the database are stripped so DB 1 and DB 2, which differ only in name,
        // describe alike. Names from DatabaseName hold only letters, digits and underscores, so
        // the name is safe inside the regex.
        shown = std::regex_replace(shown, std::regex("`" + database + "`\\."), "");
        statements.push_back(shown);
      }
    }
    for (const std::string& row : vt::MariaDbRows(server, database, "SHOW TRIGGERS")) {
      // Trigger, Event, Table, Statement, Timing: what it is, not when made.
      std::string kept;
      std::size_t at = 0;
      // Only the first five bar-separated fields are kept.
      for (int field = 0; field < 5; ++field) {
        const std::size_t bar = row.find('|', at);
        kept += row.substr(at, bar - at) + "\n";
        at = bar + 1;
      }
      statements.push_back(kept);
    }
    return Canonical(statements);
  };
  e.rows = [server](const std::string& database, const std::string& sql) {
    return vt::MariaDbRows(server, database, sql);
  };
  // Runs the mariadb command-line client on the script file, with the password passed in MYSQL_PWD
  // and standard output discarded. The file is removed before returning.
  e.client = [server](const std::string& database, const std::string& script) {
    const std::filesystem::path file = ScriptFile(script);
    auto result = Shell("MYSQL_PWD='" + server.password + "' mariadb -h " + server.host + " -P " +
                        std::to_string(server.port) + " -u " + server.user + " " + database +
                        " < '" + file.string() + "' > /dev/null");
    std::filesystem::remove(file);
    return result;
  };
  return e;
}

Engine PostgresEngine(const vt::PostgresServer& server) {
  Engine e;
  e.name = "PostgreSQL";
  e.create = [server](const std::string& database, const std::string& sql) {
    vt::CreatePostgresDatabase(server, database, sql);
  };
  e.read = [server](const std::string& database) {
    db::PostgreSQLServer db;
    db.Host = server.host;
    db.Port = server.port;
    db.UserName = server.user;
    db.Password = server.password;
    db.DatabaseName = database;
    EXPECT_TRUE(db.Connect()) << db.ErrorMessage();
    auto schema = db.WholeSchema(db::Detail::kStructure);
    EXPECT_TRUE(schema.has_value()) << db.ErrorMessage();
    if (!schema) return db::Schema{};
    schema->engine = "PostgreSQL";
    return *schema;
  };
  e.apply = [server](const std::string& database, const std::vector<std::string>& statements) {
    return vt::ApplyPostgresStatements(server, database, statements);
  };
  e.describe = [server](const std::string& database) {
    // pg_dump writes the schema without owners or privileges. Its standard error is merged into
    // the dump, so a failed dump changes the description instead of passing silently.
    const std::string command = "PGPASSWORD='" + server.password + "' pg_dump --schema-only" +
                                " --no-owner --no-privileges -h " + server.host + " -p " +
                                std::to_string(server.port) + " -U " + server.user + " " +
                                database + " 2>&1";
    std::string dump;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t read = 0;
      while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) dump.append(buffer, read);
      pclose(pipe);
    }
    // Statements without comments, settings and blank lines.
    std::vector<std::string> statements;
    std::string current;
    std::size_t start = 0;
    // A statement is the run of kept lines up to one that ends with ";". For example, "CREATE
    // TABLE t (\n  a int\n);" becomes one entry of three lines.
    while (start < dump.size()) {
      std::size_t end = dump.find('\n', start);
      if (end == std::string::npos) end = dump.size();
      const std::string line = dump.substr(start, end - start);
      start = end + 1;
      // pg_dump's \restrict lines carry a key of the run's own.
      if (line.empty() || line.starts_with("--") || line.starts_with("SET ") ||
          line.starts_with("SELECT pg_catalog.set_config") || line.starts_with("\\restrict") ||
          line.starts_with("\\unrestrict")) {
        continue;
      }
      current += line + "\n";
      if (line.ends_with(";")) {
        statements.push_back(current);
        current.clear();
      }
    }
    // Trailing lines without a final ";" still form a statement of their own.
    if (!current.empty()) statements.push_back(current);
    return Canonical(statements);
  };
  e.rows = [server](const std::string& database, const std::string& sql) {
    return vt::PostgresRows(server, database, sql);
  };
  // psql's defaults go on after an error: the script's own transaction
  // is what keeps a failure from changing anything.
  e.client = [server](const std::string& database, const std::string& script) {
    const std::filesystem::path file = ScriptFile(script);
    auto result = Shell("PGPASSWORD='" + server.password + "' psql -X -q -h " + server.host +
                        " -p " + std::to_string(server.port) + " -U " + server.user + " -d " +
                        database + " -f '" + file.string() + "' > /dev/null");
    std::filesystem::remove(file);
    // psql's status says nothing of failed statements unless told to stop.
    if (result.first == 0 && result.second.find("ERROR:") != std::string::npos) result.first = 3;
    return result;
  };
  return e;
}

// Each database name maps to its own file "<name>.sqlite" in dir, so DB 1 and DB 2 are separate
// files.
Engine SqliteEngine(const std::filesystem::path& dir) {
  Engine e;
  e.name = "SQLite";
  const auto file = [dir](const std::string& database) { return dir / (database + ".sqlite"); };
  e.apply = [file](const std::string& database, const std::vector<std::string>& statements) {
    return SqliteRun(file(database), statements);
  };
  e.create = [file, apply = e.apply](const std::string& database, const std::string& sql) {
    std::filesystem::remove(file(database));
    const std::string failure = apply(database, {"PRAGMA foreign_keys = OFF", sql});
    // Creation must succeed; the database name in the message tells which side failed.
    EXPECT_EQ(failure, "") << database;
  };
  e.read = [file](const std::string& database) { return SqliteRead(file(database)); };
  e.describe = [file](const std::string& database) {
    return SqliteDescribed(file(database));
  };
  e.rows = [file](const std::string& database, const std::string& sql) {
    return SqliteRows(file(database), sql.c_str());
  };
  // Runs the sqlite3 shell with the script on standard input, like a user would.
  e.client = [file](const std::string& database, const std::string& script) {
    const std::filesystem::path text = ScriptFile(script);
    auto result = Shell("sqlite3 '" + file(database).string() + "' < '" + text.string() +
                        "' > /dev/null");
    std::filesystem::remove(text);
    return result;
  };
  return e;
}

// Builds "vx_" plus the current test's name, lowercased with non-alphanumerics dropped, cut to 40
// characters, then "_" and the side. For example, test "MakesBasesAgain" with side 2 gives
// "vx_makesbasesagain_2".
std::string DatabaseName(int side) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "vx_";
  for (const char c : std::string(test->name())) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return name.substr(0, 40) + "_" + std::to_string(side);
}

// VANTRIX_PROPERTY_ROUNDS multiplies the usual count. A missing, zero, negative or non-numeric
// value (atoi gives 0) counts as 1. For example, usual 20 with "3" gives 60 rounds.
int Rounds(int usual) {
  const char* times = std::getenv("VANTRIX_PROPERTY_ROUNDS");
  const int factor = times && *times ? std::atoi(times) : 1;
  return usual * (factor > 0 ? factor : 1);
}

void ExpectMutatedBasesMadeAgain(const Engine& e, const Base& base, int usual) {
  const int rounds = Rounds(usual);
  const unsigned first = FirstSeed();
  const std::string db1Name = DatabaseName(1);
  // DB 1 is made once per test and is the target every round's script must reach.
  e.create(db1Name, base.sql + base.rows);
  const db::Schema db1 = e.read(db1Name);
  const std::vector<std::string> wanted = e.describe(db1Name);
  // An empty description would make the equality check below pass trivially.
  ASSERT_FALSE(wanted.empty());
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = first + static_cast<unsigned>(round);
    std::mt19937 random(seed);
    std::vector<const Mutation*> chosen;
    for (const Mutation& m : base.mutations) {
      // Each mutation is picked independently with probability 0.3, so a round may pick none, and
      // DB 2 then equals DB 1.
      if (std::bernoulli_distribution(0.3)(random)) chosen.push_back(&m);
    }
    std::string what;
    for (const Mutation* m : chosen) what += m->what + "; ";
    const std::string context =
        e.name + ", " + base.name + ", seed " + std::to_string(seed) + ": " + what;

    // Schema text takes from/to, and rows text takes rowsFrom/rowsTo, so inserts keep naming the
    // mutated tables and columns.
    const std::string db2Sql = Apply(base.sql, chosen, false) + Apply(base.rows, chosen, true);
    const std::string db2Name = DatabaseName(2);
    e.create(db2Name, db2Sql);
    const db::Schema db2 = e.read(db2Name);
    // The plan turns DB 2 into DB 1, so it is applied to DB 2 and the result is checked against DB
    // 1.
    const Script script = PlanScript(db1, db2, {.allowUnsafe = true});
    ASSERT_EQ(e.apply(db2Name, Statements(script, true)), "") << context;
    // Strict findings must be empty, and the engine's own description must equal DB 1's: two
    // independent views of the same outcome.
    EXPECT_EQ(Left(db1, e.read(db2Name)), std::vector<std::string>{}) << context;
    EXPECT_EQ(e.describe(db2Name), wanted) << context;
    // The rows of the columns both have are still there.
    for (const auto& [query, rows] : base.kept) {
      // Each kept query must return the same rows as written in the Base, so the script did not
      // lose data in columns both sides have.
      EXPECT_EQ(e.rows(db2Name, query), rows) << context << "\n" << query;
    }

    // Without --allow-unsafe the rest runs on a fresh copy.
    e.create(db2Name, db2Sql);
    // The plan without allowUnsafe is only required to run without error; its result is not
    // compared with DB 1.
    EXPECT_EQ(e.apply(db2Name, Statements(PlanScript(db1, db2, {}), false)), "") << context;
  }
}

namespace {

// Every row of every table of a database, by the table's name in lower
// case, each table's rows sorted: what a script must never lose.
std::map<std::string, std::vector<std::string>> AllRows(const Engine& e, const std::string& database,
                                                        const std::string& quote) {
  // Views are skipped. Names are lowercased so the table renamed only in letter case keys the same
  // before and after a script.
  std::map<std::string, std::vector<std::string>> out;
  for (const db::Table& t : e.read(database).tables) {
    if (t.view) continue;
    std::vector<std::string> rows = e.rows(database, "SELECT * FROM " + quote + t.name + quote);
    std::sort(rows.begin(), rows.end());
    std::string name;
    for (char c : t.name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out[name] = std::move(rows);
  }
  return out;
}

// The rows counted per table of `before` (tables the script makes are
// not counted): what a script that adds columns keeps of each row.
using Rows = std::map<std::string, std::vector<std::string>>;
// Only tables in before are counted, so tables a script creates are ignored. A table absent from
// rows counts as npos, so a dropped table differs from one left empty.
std::map<std::string, std::size_t> Counts(const Rows& rows, const Rows& before) {
  std::map<std::string, std::size_t> out;
  for (const auto& [name, unused] : before) {
    // A table gone is told from an empty one.
    const auto it = rows.find(name);
    out[name] = it == rows.end() ? std::string::npos : it->second.size();
  }
  return out;
}

}  // namespace

void ExpectBrokenRulesLoseNoRow(const Engine& e, const Base& base, int usual) {
  const int rounds = Rounds(usual);
  const unsigned first = FirstSeed();
  // MariaDB quotes names with backticks and the others with double quotes, for the SELECT * in
  // AllRows.
  const std::string quote = e.name == "MariaDB" ? "`" : "\"";
  const std::string db1Name = DatabaseName(1);
  e.create(db1Name, base.sql + base.rows);
  const db::Schema db1 = e.read(db1Name);
  const std::vector<std::string> wanted = e.describe(db1Name);
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = first + static_cast<unsigned>(round);
    std::mt19937 random(seed);
    std::vector<const Mutation*> chosen;
    for (const Mutation& m : base.mutations) {
      // Mutations that come with rule-breaking rows are picked with probability 0.5, others with
      // 0.2, so most rounds include some breaking rows.
      if (std::bernoulli_distribution(m.breaking.empty() ? 0.2 : 0.5)(random)) chosen.push_back(&m);
    }
    std::string what;
    std::string breaking;
    for (const Mutation* m : chosen) {
      what += m->what + (m->breaking.empty() ? "" : " (with rows that break it)") + "; ";
      breaking += m->breaking;
    }
    // Written as the base's rows are: the changes to those apply to them too.
    for (const Mutation* m : chosen) {
      if (m->rowsFrom.empty()) continue;
      // Every occurrence is replaced, and the search resumes after the replacement. For example,
      // rowsFrom "INSERT INTO departments" and rowsTo "INSERT INTO departments (dept_no,
      // dept_name)" contains its own source, and this keeps the loop from replacing it again
      // forever.
      for (std::size_t at = breaking.find(m->rowsFrom); at != std::string::npos;
           at = breaking.find(m->rowsFrom, at + m->rowsTo.size())) {
        breaking.replace(at, m->rowsFrom.size(), m->rowsTo);
      }
    }
    const std::string context = e.name + ", " + base.name + ", rows that break rules, seed " +
                                std::to_string(seed) + ": " + what;
    const std::string db2Sql =
        Apply(base.sql, chosen, false) + Apply(base.rows, chosen, true) + breaking;
    const std::string db2Name = DatabaseName(2);
    e.create(db2Name, db2Sql);
    const db::Schema db2 = e.read(db2Name);
    // The description and rows of DB 2 are taken before any script runs, as the state a failed
    // script must leave.
    const std::vector<std::string> described = e.describe(db2Name);
    const auto rows = AllRows(e, db2Name, quote);

    // The default script, written and applied as it comes.
    {
      std::ostringstream text;
      WriteScript(text, PlanScript(db1, db2, {}), {"db1", "db2", "now", "test"}, false);
      const auto [status, said] = e.client(db2Name, text.str());
      // The default script must run to the end through the real client.
      EXPECT_EQ(status, 0) << context << "\n" << said << "\n" << text.str();
      // Per table, the row count after the script must equal the count before, so no table lost a
      // row or vanished even if values changed.
      EXPECT_EQ(Counts(AllRows(e, db2Name, quote), rows), Counts(rows, rows)) << context;
    }
    // Everything written: it all applies, or nothing changes.
    e.create(db2Name, db2Sql);
    std::ostringstream text;
    WriteScript(text, PlanScript(db1, db2, {.allowUnsafe = true}), {"db1", "db2", "now", "test"},
                true);
    const auto [status, said] = e.client(db2Name, text.str());
    // A script that succeeds must make DB 2 match DB 1 exactly.
    if (status == 0) {
      EXPECT_EQ(Left(db1, e.read(db2Name)), std::vector<std::string>{}) << context;
      EXPECT_EQ(e.describe(db2Name), wanted) << context;
    } else if (e.name == "MariaDB") {
      EXPECT_EQ(Counts(AllRows(e, db2Name, quote), rows), Counts(rows, rows)) << context << "\n" << said;
    } else {
      // On the other engines, a failed script must leave both structure and every row exactly as
      // they were.
      EXPECT_EQ(e.describe(db2Name), described) << context << "\n" << said;
      EXPECT_EQ(AllRows(e, db2Name, quote), rows) << context << "\n" << said;
    }
  }
}

// Parents are inserted before the rows that reference them, for example customers before orders
// and the manager employee before the one pointing to it.
const char* const kShopRows =
    "INSERT INTO customers (id, email, name) VALUES (1, 'a@example.org', 'Ann'),"
    " (2, 'b@example.org', 'Bob');"
    "INSERT INTO employees (id, manager_id, name) VALUES (1, NULL, 'Boss'), (2, 1, 'Sue');"
    "INSERT INTO orders (id, customer_id, total, status) VALUES (10, 1, 5.5, 'new'),"
    " (11, 2, 7, 'open');"
    "INSERT INTO order_lines (order_id, line_no, product, qty) VALUES (10, 1, 'pen', 2),"
    " (11, 1, 'ink', 1);"
    "INSERT INTO shipments (id, order_id, line_no) VALUES (100, 10, 1);";

// The quote argument is MariaDB's backtick or a double quote, used both for the rename-by-case
// mutation and to choose which breaking rows MariaDB gets.
Base Employees(const std::string& quote) {
  Base b;
  b.name = "employees";
  b.sql = vt::EmployeesDdl();
  b.rows =
      "INSERT INTO employees VALUES (1, '1960-01-01', 'Ann', 'Lee', 'F', '1990-01-01'),"
      " (2, '1970-02-02', 'Bob', 'Kay', 'M', '1995-05-05');\n"
      "INSERT INTO departments VALUES ('d001', 'Sales'), ('d002', 'Research');\n"
      "INSERT INTO dept_manager VALUES (1, 'd001', '1990-01-01', '9999-01-01');\n"
      "INSERT INTO dept_emp VALUES (1, 'd001', '1990-01-01', '9999-01-01'),"
      " (2, 'd002', '1995-05-05', '9999-01-01');\n"
      "INSERT INTO titles (emp_no, title, from_date) VALUES (1, 'Manager', '1990-01-01');\n"
      "INSERT INTO salaries VALUES (1, 60000, '1990-01-01', '9999-01-01'),"
      " (2, 50000, '1995-05-05', '9999-01-01');\n";
  const std::string q = quote;
  // Entries read, in order, as a description, schema text and its replacement, rows text and its
  // replacement, and extra rows that break the rule DB 1 keeps. Each schema text must occur in the
  // employees DDL, or Apply fails the test.
  b.mutations = {
      {"a unique constraint missing", "PRIMARY KEY (dept_no),\n    UNIQUE  (dept_name)",
       "PRIMARY KEY (dept_no)", "", "",
       "INSERT INTO departments VALUES ('d009', 'Sales');\n"},
      {"a foreign key's action", "REFERENCES employees   (emp_no)  ON DELETE CASCADE,",
       "REFERENCES employees   (emp_no),"},
      {"a foreign key missing",
       "   FOREIGN KEY (dept_no) REFERENCES departments (dept_no) ON DELETE CASCADE,\n"
       "   PRIMARY KEY (emp_no,dept_no)",
       "   PRIMARY KEY (emp_no,dept_no)", "", "",
       "INSERT INTO dept_manager (emp_no, dept_no, from_date, to_date) VALUES (2, 'd999', "
       "'1995-05-05', '9999-01-01');\n"},
      {"a column missing", "    to_date     DATE,\n", ""},
      {"a column extra", "    dept_name   VARCHAR(40)     NOT NULL,",
       "    dept_name   VARCHAR(40)     NOT NULL,\n    budget      INT,", "INSERT INTO departments",
       "INSERT INTO departments (dept_no, dept_name)"},
      {"a type narrower", "last_name   VARCHAR(16)", "last_name   VARCHAR(12)"},
      {"a type wider", "title       VARCHAR(50)", "title       VARCHAR(80)", "", "",
       "INSERT INTO titles (emp_no, title, from_date) VALUES (2, "
       "'A title of seventy characters, far longer than the fifty DB 1 allows', '1995-05-05');\n"},
      {"NOT NULL missing", "first_name  VARCHAR(14)     NOT NULL", "first_name  VARCHAR(14)", "",
       "", "INSERT INTO employees (emp_no, birth_date, first_name, last_name, gender, hire_date) "
       "VALUES (3, '1980-03-03', NULL, 'Nul', 'M', '2000-01-01');\n"},
      // MariaDB's gender is an ENUM as well, which refuses such a row itself.
      {"a check dropped", " CHECK(gender in ('M','F'))", "", "", "",
       quote == "`" ? ""
                    : "INSERT INTO employees (emp_no, birth_date, first_name, last_name, gender, "
                      "hire_date) VALUES (4, '1980-04-04', 'Xi', 'Yu', 'X', '2000-01-01');\n"},
      {"a shorter primary key", "PRIMARY KEY (emp_no,title, from_date)",
       "PRIMARY KEY (emp_no,title)"},
      {"a view rewritten", "max( to_date ) AS to_date", "min( to_date ) AS to_date"},
      {"a table in other letter case", "CREATE TABLE titles", "CREATE TABLE " + q + "Titles" + q,
       "INSERT INTO titles", "INSERT INTO " + q + "Titles" + q},
      {"a table missing",
       "CREATE TABLE salaries (\n    emp_no      INT             NOT NULL,\n"
       "    salary      INT             NOT NULL,\n    from_date   DATE            NOT NULL,\n"
       "    to_date     DATE            NOT NULL,\n"
       "    FOREIGN KEY (emp_no) REFERENCES employees (emp_no) ON DELETE CASCADE,\n"
       "    PRIMARY KEY (emp_no, from_date)\n) \n; ",
       "", "INSERT INTO salaries VALUES (1, 60000, '1990-01-01', '9999-01-01'),"
       " (2, 50000, '1995-05-05', '9999-01-01');\n", ""},
      {"a table extra", "create view v_emp_latest_date",
       "CREATE TABLE scratch (x INT);\ncreate view v_emp_latest_date"},
  };
  // Queries whose rows every combination of mutations must keep after the script. The rows are
  // written in the "a|b" form that the row readers return.
  b.kept = {
      {"SELECT emp_no, first_name, last_name FROM employees ORDER BY emp_no",
       {"1|Ann|Lee", "2|Bob|Kay"}},
      {"SELECT dept_no, dept_name FROM departments ORDER BY dept_no",
       {"d001|Sales", "d002|Research"}},
      {"SELECT count(*) FROM dept_emp", {"2"}},
      {"SELECT emp_no, title FROM titles", {"1|Manager"}},
  };
  return b;
}

}  // namespace vantrix::scripttest
