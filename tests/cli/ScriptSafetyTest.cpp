// The scripts vantrix-diff writes, applied as the README says and as a
// hurried user would: with sqlite3, mariadb and psql at their default
// settings. DB 2's rows that break a new rule never get lost, a failing
// statement is never followed by a destructive one, names cannot write SQL
// into comments, and no output may overwrite a compared database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "Clients.h"
#include "Process.h"
#include "support/Fixtures.h"
#include "support/MariaDbTestServer.h"
#include "support/PostgresTestServer.h"
#include "support/TempSqlite.h"

namespace vantrix::test {
namespace {

namespace fs = std::filesystem;

// The lines of a script that are not comments, blank, or the shell's
// .bail: what runs.
std::vector<std::string> Statements(const std::string& script) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(start, end - start);
    if (!line.empty() && !line.starts_with("--") && line != ".bail on") out.push_back(line);
    start = end + 1;
  }
  return out;
}

class ScriptSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vx-safety-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// DB 2's rows break the rule DB 1 adds: duplicates for a new UNIQUE or
// key, a row failing a new CHECK, an orphan for a new reference, NULLs for
// NOT NULL. By default the step is held back, so the script applied with
// sqlite3 as it comes changes nothing; with --allow-unsafe the proof (on a
// copy of DB 2 with its rows) fails, nothing is written to -o, and the
// script from standard output, applied with or without -bail, leaves
// DB 2 as it was. --check-rows counts the rows.
TEST_F(ScriptSafetyTest, SqliteRowsThatBreakANewRuleAreNeverLost) {
  struct Case {
    std::string what;
    std::string db1;
    std::string db2;
    std::string counted;  // what --check-rows says
  };
  const std::vector<Case> cases = {
      {"a new UNIQUE",
       "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT UNIQUE, name TEXT);",
       "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT, name TEXT);"
       "INSERT INTO users VALUES (1, 'a@x', 'Ann'), (2, 'a@x', 'Al'), (3, 'b@x', 'Bo');",
       "2 rows of users share a value of (\"email\")"},
      {"a new CHECK",
       "CREATE TABLE items (id INTEGER PRIMARY KEY, qty INTEGER CHECK (qty >= 0));",
       "CREATE TABLE items (id INTEGER PRIMARY KEY, qty INTEGER);"
       "INSERT INTO items VALUES (1, 5), (2, -1);",
       "1 rows of items break the check qty >= 0"},
      {"a new reference",
       "CREATE TABLE p (id INTEGER PRIMARY KEY);"
       "CREATE TABLE c (id INTEGER PRIMARY KEY, p_id INTEGER REFERENCES p (id));",
       "CREATE TABLE p (id INTEGER PRIMARY KEY);"
       "CREATE TABLE c (id INTEGER PRIMARY KEY, p_id INTEGER);"
       "INSERT INTO p VALUES (1); INSERT INTO c VALUES (1, 1), (2, 7);",
       "1 rows of c refer to no row of p"},
      {"NOT NULL",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL);",
       "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
       "INSERT INTO t VALUES (1, 'a'), (2, NULL);",
       "1 rows of t hold NULL in name"},
      {"a new primary key",
       "CREATE TABLE k (a INTEGER, b TEXT, PRIMARY KEY (a));",
       "CREATE TABLE k (a INTEGER, b TEXT);"
       "INSERT INTO k VALUES (1, 'x'), (1, 'y');",
       "2 rows of k share a value of (\"a\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempSqlite one(c.db1);
    TempSqlite two(c.db2);
    const std::string before = Dump(two.path());

    const fs::path file = dir_ / "change.sql";
    const Outcome safe =
        RunDiff({"--format", "sql", "-o", file.string(), one.path().string(), two.path().string()});
    EXPECT_NE(safe.status, 2) << safe.err;
    const std::string script = ReadFile(file);
    EXPECT_TRUE(Has(script, "--   make the table")) << script;
    EXPECT_TRUE(Has(script, "may fail on existing rows")) << script;
    const Outcome applied = Sqlite3(two.path(), script);
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(Dump(two.path()), before);

    // Written anyway, it fails, on the proof first and then on DB 2.
    std::ofstream(file) << "-- an earlier script\n";
    const Outcome forced = RunDiff({"--format", "sql", "--allow-unsafe", "-o", file.string(),
                                    one.path().string(), two.path().string()});
    EXPECT_EQ(forced.status, 2) << forced.err;
    EXPECT_EQ(ReadFile(file), "-- an earlier script\n");
    EXPECT_TRUE(Has(forced.err, "not written to " + file.string())) << forced.err;
    const Outcome shown = RunDiff({"--format", "sql", "--allow-unsafe", one.path().string(),
                                   two.path().string()});
    EXPECT_EQ(shown.status, 2);
    EXPECT_TRUE(shown.out.starts_with("-- THIS SCRIPT FAILED ITS PROOF; do not apply it: "))
        << shown.out;
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{}, std::vector<std::string>{"-bail"}}) {
      const Outcome failed = Sqlite3(two.path(), shown.out, flags);
      EXPECT_NE(failed.status, 0) << failed.err;
      EXPECT_EQ(Dump(two.path()), before) << (flags.empty() ? "default" : "-bail");
    }

    const Outcome counted = RunDiff(
        {"--format", "sql", "--check-rows", one.path().string(), two.path().string()});
    EXPECT_NE(counted.status, 2) << counted.err;
    EXPECT_TRUE(Has(counted.out, c.counted)) << counted.out;
  }
}

// Without offending rows, --check-rows lets the step through and the
// script makes DB 2 DB 1; references DB 2 had broken already do not stop
// a rebuild that breaks none more.
TEST_F(ScriptSafetyTest, SqliteStepsNoRowBreaksAreWrittenAfterCounting) {
  TempSqlite one(
      "CREATE TABLE p (id INTEGER PRIMARY KEY);"
      "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT UNIQUE, p_id INTEGER REFERENCES p "
      "(id), note TEXT NOT NULL DEFAULT '');");
  TempSqlite two(
      "CREATE TABLE p (id INTEGER PRIMARY KEY);"
      "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT, p_id INTEGER REFERENCES p (id));"
      "INSERT INTO p VALUES (1);"
      "INSERT INTO users VALUES (1, 'a@x', 1), (2, 'b@x', 9), (3, NULL, NULL);");
  const Outcome held = RunDiff({"--format", "sql", one.path().string(), two.path().string()});
  EXPECT_TRUE(Has(held.out, "-- unsafe: may fail on existing rows")) << held.out;
  const Outcome counted = RunDiff(
      {"--format", "sql", "--check-rows", one.path().string(), two.path().string()});
  EXPECT_EQ(counted.status, 1) << counted.err;
  EXPECT_TRUE(Has(counted.out, "-- No step held back.")) << counted.out;
  EXPECT_TRUE(Has(counted.out, "-- verified: applying the script leaves no difference"))
      << counted.out;
  const Outcome applied = Sqlite3(two.path(), counted.out, {"-bail"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(RunDiff({"--strict", one.path().string(), two.path().string()}).status, 0);
  EXPECT_EQ(Sqlite3(two.path(), "SELECT id, email, p_id FROM users ORDER BY id;\n").out,
            "1|a@x|1\n2|b@x|9\n3||\n");
}

// A SQLite table made again that its triggers belong to: when the rebuild
// is held back, so are they, and the default script applies cleanly.
TEST_F(ScriptSafetyTest, SqliteHeldRebuildHoldsItsTriggers) {
  TempSqlite one(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT);"
      "CREATE TABLE log (x TEXT);"
      "CREATE TRIGGER t_log AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a); END;");
  TempSqlite two(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, gone TEXT);"
      "CREATE TABLE log (x TEXT);"
      "CREATE TRIGGER t_log AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a); END;"
      "INSERT INTO t VALUES (1, 'a', 'kept');");
  const Outcome safe = RunDiff({"--format", "sql", one.path().string(), two.path().string()});
  EXPECT_EQ(safe.status, 1) << safe.err;
  EXPECT_TRUE(Has(safe.out, "--   make the trigger t_log: it needs the held-back step \"make the "
                            "table t again in its new shape, keeping its rows\""))
      << safe.out;
  EXPECT_TRUE(Has(safe.out, "-- verified: applying the script leaves 1 difference:")) << safe.out;
  const Outcome applied = Sqlite3(two.path(), safe.out);
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.err, "");
  EXPECT_EQ(Sqlite3(two.path(), "SELECT gone FROM t;\n").out, "kept\n");
}

// A rename in letter case keeps the AUTOINCREMENT counter: ids are not
// used again after rows were deleted.
TEST_F(ScriptSafetyTest, SqliteCaseOnlyRenameKeepsTheCounter) {
  TempSqlite one("CREATE TABLE Users (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);");
  TempSqlite two(
      "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
      "INSERT INTO users (name) VALUES ('a'), ('b'), ('c'), ('d'), ('e');"
      "DELETE FROM users WHERE id > 2;");
  const Outcome script = RunDiff(
      {"--format", "sql", "--allow-unsafe", one.path().string(), two.path().string()});
  EXPECT_NE(script.status, 2) << script.err;
  EXPECT_TRUE(Has(script.out, "RENAME TO \"Users\"")) << script.out;
  const Outcome applied = Sqlite3(two.path(), script.out, {"-bail"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(Sqlite3(two.path(), "INSERT INTO Users (name) VALUES ('f'); SELECT max(id) FROM Users;"
                                "SELECT name, seq FROM sqlite_sequence;\n")
                .out,
            "6\nUsers|6\n");
}

// A name that holds a newline, a comment's end or start, quotes and other
// control characters: the script's comments (step titles, the header's
// list of held-back steps) cannot carry SQL out of them, and applied with
// each engine's client it makes exactly DB 1's tables, the others kept.
const std::vector<std::string>& HostileNames() {
  static const std::vector<std::string> names = {
      "x\nDROP TABLE keep; --", "a*/b", "c--d", "q'uo\"te", "back`tick", "ctl\x01\x1f\r\tz"};
  return names;
}

TEST_F(ScriptSafetyTest, HostileNamesOnlyMakeTheirOwnTablesWithSqlite) {
  std::string db1 = "CREATE TABLE keep (id INTEGER PRIMARY KEY);";
  for (const std::string& n : HostileNames()) {
    std::string quoted = "\"";
    for (char c : n) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // The column is dropped from DB 2's side: its step is held back, and
    // its title lands in the header's list too.
    db1 += "CREATE TABLE " + quoted + " (" + quoted + " TEXT);";
  }
  TempSqlite one(db1);
  std::string db2 = "CREATE TABLE keep (id INTEGER PRIMARY KEY, \"x\nDROP TABLE keep; --\" TEXT);"
                    "INSERT INTO keep VALUES (1, 'one');";
  TempSqlite two(db2);
  const Outcome script = RunDiff({"--format", "sql", one.path().string(), two.path().string()});
  EXPECT_EQ(script.status, 1) << script.err;
  // Each title and reason is one comment line, its control characters shown.
  EXPECT_TRUE(Has(script.out, "\n--   make the table keep again in its new shape, keeping its "
                              "rows: drops the column x\\x0ADROP TABLE keep; -- and its data\n"))
      << script.out;
  EXPECT_TRUE(Has(script.out, "\n-- make the table ctl\\x01\\x1F\\x0D\\x09z\n")) << script.out;
  const Outcome applied = Sqlite3(two.path(), script.out);
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(Sqlite3(two.path(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table';"
                                "SELECT id FROM keep;\n")
                .out,
            std::to_string(HostileNames().size() + 1) + "\n1\n");
}

TEST_F(ScriptSafetyTest, HostileNamesOnlyMakeTheirOwnTablesWithServerClients) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  const auto quote = [](const std::string& n, char q) {
    std::string out(1, q);
    for (char c : n) out += c == q ? std::string(2, q) : std::string(1, c);
    return out + q;
  };
  std::string my1 = "CREATE TABLE keep (id INT PRIMARY KEY);";
  std::string pg1 = my1;
  for (const std::string& n : HostileNames()) {
    my1 += "CREATE TABLE " + quote(n, '`') + " (" + quote(n, '`') + " TEXT);";
    pg1 += "CREATE TABLE " + quote(n, '"') + " (" + quote(n, '"') + " TEXT);";
  }
  const std::string two = "CREATE TABLE keep (id INT PRIMARY KEY); INSERT INTO keep VALUES (1);";
  CreateMariaDbSchema(mariadb, "vx_safety_names_1", my1);
  CreateMariaDbSchema(mariadb, "vx_safety_names_2", two);
  CreatePostgresDatabase(postgres, "vx_safety_names_1", pg1);
  CreatePostgresDatabase(postgres, "vx_safety_names_2", two);
  Process::Options options = Passwords(mariadb.password, mariadb.password);
  const Outcome my = RunDiff({"--format", "sql", MariaDbUrl(mariadb, "vx_safety_names_1"),
                              MariaDbUrl(mariadb, "vx_safety_names_2")},
                             options);
  EXPECT_EQ(my.status, 1) << my.err;
  const Outcome myApplied = Mariadb(mariadb, "vx_safety_names_2", my.out);
  EXPECT_EQ(myApplied.status, 0) << myApplied.err << my.out;
  EXPECT_EQ(MariaDbRows(mariadb, "vx_safety_names_2",
                        "SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                        "TABLE_SCHEMA = DATABASE()), (SELECT COUNT(*) FROM keep)"),
            std::vector<std::string>{std::to_string(HostileNames().size() + 1) + "|1"});

  options = Passwords(postgres.password, postgres.password);
  const Outcome pg = RunDiff({"--format", "sql", PostgresUrl(postgres, "vx_safety_names_1"),
                              PostgresUrl(postgres, "vx_safety_names_2")},
                             options);
  EXPECT_EQ(pg.status, 1) << pg.err;
  const Outcome pgApplied = Psql(postgres, "vx_safety_names_2", pg.out, false);
  EXPECT_EQ(pgApplied.status, 0) << pgApplied.err;
  EXPECT_EQ(pgApplied.err, "");
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_names_2",
                         "SELECT (SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'), "
                         "(SELECT COUNT(*) FROM keep)"),
            std::vector<std::string>{std::to_string(HostileNames().size() + 1) + "|1"});
}

// -o, --sql and --dump -o never name DB 1, DB 2 or the scratch database,
// however the path is spelled (another way through the folders, a hard
// link); nothing is written then.
TEST_F(ScriptSafetyTest, OutputsNeverOverwriteAComparedDatabase) {
  TempSqlite one("CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT UNIQUE);");
  const fs::path victim = dir_ / "victim.db";
  ASSERT_EQ(Sqlite3(victim, "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT);"
                            "INSERT INTO users VALUES (1, 'a');\n")
                .status,
            0);
  const fs::path linked = dir_ / "linked.db";
  fs::create_hard_link(victim, linked);
  const fs::path scratch = dir_ / "scratch.db";
  std::ofstream(scratch).close();
  const std::string other = (dir_ / "sub" / ".." / "victim.db").string();
  fs::create_directories(dir_ / "sub");
  const std::string before = ReadFile(victim);
  const std::string a = one.path().string();
  const std::string b = victim.string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--sql", b, a, b}, "--sql \"" + b + "\" is DB 2's file"},
      {{"--sql", linked.string(), a, b}, "is DB 2's file"},
      {{"--format", "sql", "-o", other, a, b}, "is DB 2's file"},
      {{"-o", linked.string(), b, a}, "is DB 1's file"},
      {{"--dump", "-o", other, b}, "is DB 1's file"},
      {{"--format", "sql", "--verify", scratch.string(), "-o", scratch.string(), a, b},
       "is the --verify database's file"},
      {{"--sql", scratch.string(), "--verify", scratch.string(), a, b},
       "is the --verify database's file"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunDiff(c.args);
    EXPECT_EQ(outcome.status, 2) << c.says;
    EXPECT_TRUE(Has(outcome.err, c.says)) << outcome.err;
    EXPECT_EQ(ReadFile(victim), before) << c.says;
    EXPECT_EQ(fs::file_size(scratch), 0u) << c.says;
  }
}

// Two equal schemas give a script with nothing to run, on every engine and
// for every fixture: no view made again, nothing dropped.
TEST_F(ScriptSafetyTest, EqualSchemasGiveAnEmptyScript) {
  const auto every = [](const char* engine) {
    return ReadFile(std::string(VANTRIX_SOURCE_DIR "/tests/fixtures/every_object/") + engine +
                    ".sql");
  };
  const auto expectEmpty = [](const Outcome& o, const std::string& what) {
    EXPECT_EQ(o.status, 0) << what << o.err;
    EXPECT_TRUE(Has(o.out, "-- Nothing to change: DB 2's structure is already DB 1's.")) << what;
    EXPECT_EQ(Statements(o.out), std::vector<std::string>{}) << what << o.out;
  };
  for (const std::string& sql :
       {every("sqlite"), ReadFile(VANTRIX_FIXTURES_DIR "/chinook/Chinook_Sqlite.schema.sql"),
        EmployeesDdl()}) {
    TempSqlite one(sql);
    TempSqlite two(sql);
    expectEmpty(RunDiff({"--format", "sql", one.path().string(), two.path().string()}), "sqlite");
  }
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  Process::Options options = Passwords(mariadb.password, mariadb.password);
  const std::vector<std::pair<std::string, std::string>> mysql = {
      {"every_object", every("mariadb")}, {"chinook", ChinookMySqlScript()},
      {"employees", EmployeesDdl()}};
  for (const auto& [name, sql] : mysql) {
    CreateMariaDbSchema(mariadb, "vx_safety_equal_1", sql);
    CreateMariaDbSchema(mariadb, "vx_safety_equal_2", sql);
    expectEmpty(RunDiff({"--format", "sql", MariaDbUrl(mariadb, "vx_safety_equal_1"),
                         MariaDbUrl(mariadb, "vx_safety_equal_2")},
                        options),
                "mariadb " + name);
  }
  options = Passwords(postgres.password, postgres.password);
  const std::vector<std::pair<std::string, std::string>> pg = {
      {"every_object", every("postgresql")},
      {"chinook",
       AfterPsqlConnect(ReadFile(VANTRIX_FIXTURES_DIR "/chinook/Chinook_PostgreSql.schema.sql"))},
      {"employees", EmployeesDdl()}};
  for (const auto& [name, sql] : pg) {
    CreatePostgresDatabase(postgres, "vx_safety_equal_1", sql);
    CreatePostgresDatabase(postgres, "vx_safety_equal_2", sql);
    expectEmpty(RunDiff({"--format", "sql", PostgresUrl(postgres, "vx_safety_equal_1"),
                         PostgresUrl(postgres, "vx_safety_equal_2")},
                        options),
                "postgresql " + name);
  }
}

// PostgreSQL, applied with psql as the README says: an identity added to a
// column with rows counts on after the largest; a serial column made plain
// loses the default that counted; a view that reads a
// held-back column is held back with it; a view only DB 2 has is dropped
// only as an unsafe step; no CASCADE; DB 2's other views are not touched.
TEST_F(ScriptSafetyTest, PostgresScriptsKeepRowsAndViewsApart) {
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreatePostgresDatabase(postgres, "vx_safety_pg_1",
                         "CREATE TABLE t (id INT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                         "name TEXT, code TEXT NOT NULL);"
                         "CREATE VIEW names AS SELECT id, name FROM t;"
                         "CREATE VIEW codes AS SELECT id, code FROM t;"
                         "CREATE TABLE s (id int PRIMARY KEY);");
  CreatePostgresDatabase(postgres, "vx_safety_pg_2",
                         "CREATE TABLE t (id INT PRIMARY KEY, name TEXT);"
                         "CREATE VIEW names AS SELECT id, name FROM t;"
                         "CREATE VIEW mine AS SELECT id FROM t;"
                         "CREATE VIEW over_mine AS SELECT id FROM mine;"
                         "INSERT INTO t VALUES (1, 'a'), (5, 'b');"
                         "CREATE TABLE s (id serial PRIMARY KEY);");
  Process::Options options = Passwords(postgres.password, postgres.password);
  const std::string a = PostgresUrl(postgres, "vx_safety_pg_1");
  const std::string b = PostgresUrl(postgres, "vx_safety_pg_2");
  const Outcome safe = RunDiff({"--format", "sql", a, b}, options);
  EXPECT_EQ(safe.status, 1) << safe.err;
  EXPECT_FALSE(Has(safe.out, "CASCADE")) << safe.out;
  EXPECT_TRUE(Has(safe.out, "--   make the view codes: it needs the held-back step \"add the "
                            "column code to t\""))
      << safe.out;
  EXPECT_TRUE(Has(safe.out, "drops the view mine, which DB 1 does not have")) << safe.out;
  const Outcome applied = Psql(postgres, "vx_safety_pg_2", safe.out, true);
  EXPECT_EQ(applied.status, 0) << applied.err << safe.out;
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_pg_2",
                         "SELECT string_agg(viewname, ',' ORDER BY viewname) FROM pg_views "
                         "WHERE schemaname = 'public'"),
            std::vector<std::string>{"mine,names,over_mine"});
  RunPostgresSql(postgres, "vx_safety_pg_2", "INSERT INTO t (name) VALUES ('c')");
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_pg_2", "SELECT max(id) FROM t"),
            std::vector<std::string>{"6"});
  // A serial column counts no more: its default is gone with it.
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_pg_2",
                         "SELECT count(*) FROM information_schema.columns WHERE table_name = 's' "
                         "AND column_default IS NOT NULL"),
            std::vector<std::string>{"0"});
}

// A DB 2 in a schema other than public, and a DB 1 in another schema of
// the same database: the script changes only DB 2's schema, and what it
// copies reads DB 2's tables and runs DB 2's functions, not DB 1's.
TEST_F(ScriptSafetyTest, PostgresScriptKeepsToDb2sSchema) {
  VANTRIX_REQUIRE_POSTGRES(postgres);
  const std::string schema =
      "CREATE TABLE %s.tickets (id INT PRIMARY KEY, title TEXT);"
      "CREATE FUNCTION %s.stamp() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN NEW.title := coalesce(NEW.title, TG_TABLE_SCHEMA); RETURN NEW; END $$;";
  const auto in = [&](const std::string& name) {
    std::string out = schema;
    for (std::size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, name);
    return "CREATE SCHEMA " + name + ";" + out;
  };
  CreatePostgresDatabase(
      postgres, "vx_safety_schemas",
      "CREATE TABLE public.tickets (id INT PRIMARY KEY); INSERT INTO public.tickets VALUES (7);" +
          in("s1") + in("s2") +
          "ALTER TABLE s1.tickets ADD COLUMN due DATE;"
          "CREATE VIEW s1.open_tickets AS SELECT id, title, due FROM s1.tickets;"
          "CREATE TRIGGER stamp BEFORE INSERT ON s1.tickets FOR EACH ROW EXECUTE FUNCTION "
          "s1.stamp();");
  Process::Options options = Passwords(postgres.password, postgres.password);
  const std::string url = PostgresUrl(postgres, "vx_safety_schemas");
  const Outcome script = RunDiff({"--format", "sql", url + "?schema=s1", url + "?schema=s2"},
                                 options);
  EXPECT_EQ(script.status, 1) << script.err;
  EXPECT_FALSE(Has(script.out, "s1.")) << script.out;
  const Outcome applied = Psql(postgres, "vx_safety_schemas", script.out, true);
  EXPECT_EQ(applied.status, 0) << applied.err << script.out;
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_schemas",
                         "SELECT table_schema || '.' || column_name FROM information_schema.columns "
                         "WHERE table_name = 'tickets' ORDER BY 1"),
            (std::vector<std::string>{"public.id", "s1.due", "s1.id", "s1.title", "s2.due",
                                      "s2.id", "s2.title"}));
  // The view reads s2's table, the trigger runs s2's function.
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_schemas",
                         "SELECT pg_get_viewdef('s2.open_tickets'::regclass) LIKE '%s1.%' OR "
                         "pg_get_viewdef('s2.open_tickets'::regclass) NOT LIKE '%s2.tickets%', "
                         "(SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgrelid = "
                         "'s2.tickets'::regclass)"),
            std::vector<std::string>{"f|CREATE TRIGGER stamp BEFORE INSERT ON s2.tickets FOR EACH "
                                     "ROW EXECUTE FUNCTION s2.stamp()"});
  EXPECT_EQ(RunDiff({"--strict", url + "?schema=s1", url + "?schema=s2"}, options).status, 0);
}

// --verify may not reach DB 2 by another spelling of its URL: the servers
// say who they are, and the run is refused before anything is made.
TEST_F(ScriptSafetyTest, VerifyRefusesDb2SpelledAnotherWay) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreatePostgresDatabase(postgres, "vx_safety_same_1", "CREATE TABLE t (id INT, x INT);");
  CreatePostgresDatabase(postgres, "vx_safety_same_2", "CREATE TABLE t (id INT);");
  CreateMariaDbSchema(mariadb, "vx_safety_same_1", "CREATE TABLE t (id INT, x INT);");
  CreateMariaDbSchema(mariadb, "vx_safety_same_2", "CREATE TABLE t (id INT);");
  Process::Options options = Passwords(postgres.password, postgres.password, postgres.password);
  const Outcome pg = RunDiff({"--format", "sql", PostgresUrl(postgres, "vx_safety_same_1"),
                              PostgresUrl(postgres, "vx_safety_same_2"), "--verify",
                              PostgresUrl(postgres, "vx_safety_same_2", "localhost")},
                             options);
  EXPECT_EQ(pg.status, 2) << pg.out;
  EXPECT_TRUE(Has(pg.err, "reaches the same database as DB 2")) << pg.err;
  EXPECT_EQ(PostgresRows(postgres, "vx_safety_same_2",
                         "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'vantrix%'"),
            std::vector<std::string>{"0"});
  options = Passwords(mariadb.password, mariadb.password, mariadb.password);
  const std::string spelled = "mysql://" + mariadb.user + "@localhost:" +
                              std::to_string(mariadb.port) + "/vx_safety_same_2";
  const Outcome my = RunDiff({"--format", "sql", MariaDbUrl(mariadb, "vx_safety_same_1"),
                              MariaDbUrl(mariadb, "vx_safety_same_2"), "--verify", spelled},
                             options);
  EXPECT_EQ(my.status, 2) << my.out;
  EXPECT_TRUE(Has(my.err, "reaches the same database as DB 2")) << my.err;
}

// An interrupt or a termination at any point of --verify leaves the
// scratch database as it was found: no table on MariaDB, no schema on
// PostgreSQL, no file in TMPDIR for SQLite. The point is drawn from a
// seed (VANTRIX_PROPERTY_SEED replays one).
TEST_F(ScriptSafetyTest, InterruptedProofLeavesTheScratchAsFound) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  const char* given = std::getenv("VANTRIX_PROPERTY_SEED");
  const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                        : std::random_device{}();
  std::mt19937 random(seed);
  std::string wide;
  for (int i = 0; i < 60; ++i) {
    wide += "CREATE TABLE t" + std::to_string(i) + " (id INT PRIMARY KEY, a INT, b TEXT);";
  }
  std::string narrow;
  for (int i = 0; i < 60; ++i) narrow += "CREATE TABLE t" + std::to_string(i) + " (id INT PRIMARY KEY);";
  CreateMariaDbSchema(mariadb, "vx_safety_stop_1", wide);
  CreateMariaDbSchema(mariadb, "vx_safety_stop_2", narrow);
  CreateMariaDbSchema(mariadb, "vx_safety_stop_scratch", "");
  CreatePostgresDatabase(postgres, "vx_safety_stop_1", wide);
  CreatePostgresDatabase(postgres, "vx_safety_stop_2", narrow);
  CreatePostgresDatabase(postgres, "vx_safety_stop_scratch", "");
  TempSqlite one(wide);
  TempSqlite two(narrow);
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string password;
    std::function<bool()> clean;
  };
  const std::vector<Case> cases = {
      {"mariadb",
       {MariaDbUrl(mariadb, "vx_safety_stop_1"), MariaDbUrl(mariadb, "vx_safety_stop_2"),
        "--verify", MariaDbUrl(mariadb, "vx_safety_stop_scratch")},
       mariadb.password,
       [&] {
         return MariaDbRows(mariadb, "vx_safety_stop_scratch",
                            "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                            "DATABASE()") == std::vector<std::string>{"0"};
       }},
      {"postgresql",
       {PostgresUrl(postgres, "vx_safety_stop_1"), PostgresUrl(postgres, "vx_safety_stop_2"),
        "--verify", PostgresUrl(postgres, "vx_safety_stop_scratch")},
       postgres.password,
       [&] {
         return PostgresRows(postgres, "vx_safety_stop_scratch",
                             "SELECT count(*) FROM pg_namespace WHERE nspname LIKE "
                             "'vantrix_verify%'") == std::vector<std::string>{"0"};
       }},
      {"sqlite", {one.path().string(), two.path().string()}, "",
       [&] { return fs::is_empty(tmp); }},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      const int wait = std::uniform_int_distribution<int>(0, 60)(random);
      const std::string context = c.name + " signal " + std::to_string(signal) + " " +
                                  std::to_string(wait) + " ms into the proof, seed " +
                                  std::to_string(seed);
      Process::Options options = Passwords(c.password, c.password, c.password);
      options.env["TMPDIR"] = tmp.string();
      std::vector<std::string> args = {"--format", "sql", "--allow-unsafe"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      Process run(VANTRIX_DIFF_BINARY, args, DiffOptions(options));
      // Once the proof has begun writing its scratch, a little later.
      for (int tries = 0; tries < 2000 && c.clean(); ++tries) ::usleep(2000);
      ::usleep(static_cast<useconds_t>(wait) * 1000);
      run.Signal(signal);
      const Outcome outcome = run.Finish();
      if (std::getenv("VANTRIX_SHOW_STOPS")) std::cerr << context << ": " << outcome.status << "\n";
      // Ended by the signal, or finished before it came.
      EXPECT_TRUE(outcome.status == 128 + signal || outcome.status == 1)
          << context << ": " << outcome.status << outcome.err;
      EXPECT_TRUE(c.clean()) << context;
    }
  }
}

// Shapes earlier fixtures lacked, each a wrong script once: a SQLite
// table with a keyword for a name rebuilt against another engine's DB 1,
// with its AUTOINCREMENT counter above its rows and a trigger of DB 2's
// own that must come back; on MariaDB, a view over a table the script
// makes. Applied with the engines' own clients.
TEST_F(ScriptSafetyTest, RebuildsAndViewsHoldUpOnShapesFixturesLacked) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreatePostgresDatabase(postgres, "vx_safety_shapes",
                         "CREATE TABLE \"order\" (id int GENERATED BY DEFAULT AS IDENTITY PRIMARY "
                         "KEY, qty int); CREATE TABLE log (what text);");
  TempSqlite two(
      "CREATE TABLE \"order\" (id INTEGER PRIMARY KEY AUTOINCREMENT, qty INTEGER, gone TEXT);"
      "CREATE TABLE log (what TEXT);"
      "CREATE TRIGGER order_log AFTER INSERT ON \"order\" BEGIN INSERT INTO log VALUES "
      "('order ' || new.id); END;"
      "INSERT INTO \"order\" (qty, gone) VALUES (1, 'a'), (2, 'b'), (3, 'c');"
      "DELETE FROM \"order\" WHERE id = 3; DELETE FROM log;");
  Process::Options options;
  options.env["VANTRIX_DB1_PASSWORD"] = postgres.password;
  const Outcome sqlite = RunDiff(
      {"--format", "sql", "--allow-unsafe", PostgresUrl(postgres, "vx_safety_shapes"),
       two.path().string()},
      options);
  EXPECT_NE(sqlite.status, 2) << sqlite.err;
  EXPECT_TRUE(Has(sqlite.out, "make DB 2's trigger order_log again")) << sqlite.out;
  const Outcome applied = Sqlite3(two.path(), sqlite.out, {"-bail"});
  EXPECT_EQ(applied.status, 0) << applied.err << sqlite.out;
  EXPECT_EQ(Sqlite3(two.path(), "INSERT INTO \"order\" (qty) VALUES (9);"
                                "SELECT group_concat(id || ':' || qty) FROM \"order\";"
                                "SELECT what FROM log;\n")
                .out,
            "1:1,2:2,4:9\norder 4\n");

  CreateMariaDbSchema(mariadb, "vx_safety_shapes_1",
                      "CREATE TABLE kept (id INT PRIMARY KEY);"
                      "CREATE TABLE fresh (id INT PRIMARY KEY, kept_id INT);"
                      "CREATE VIEW fresh_view AS SELECT f.id, k.id AS k FROM fresh f JOIN kept k "
                      "ON k.id = f.kept_id;");
  CreateMariaDbSchema(mariadb, "vx_safety_shapes_2",
                      "CREATE TABLE kept (id INT PRIMARY KEY); INSERT INTO kept VALUES (1);");
  options = Passwords(mariadb.password, mariadb.password);
  const Outcome my = RunDiff({"--format", "sql", MariaDbUrl(mariadb, "vx_safety_shapes_1"),
                              MariaDbUrl(mariadb, "vx_safety_shapes_2")},
                             options);
  EXPECT_EQ(my.status, 1) << my.err;
  const Outcome myApplied = Mariadb(mariadb, "vx_safety_shapes_2", my.out);
  EXPECT_EQ(myApplied.status, 0) << myApplied.err << my.out;
  EXPECT_EQ(RunDiff({"--strict", MariaDbUrl(mariadb, "vx_safety_shapes_1"),
                     MariaDbUrl(mariadb, "vx_safety_shapes_2")},
                    options)
                .status,
            0);
}

}  // namespace
}  // namespace vantrix::test
