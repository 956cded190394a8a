// vantrix-diff --format sql and --sql, run as a process: the script, its
// proof on a scratch database (a SQLite file, an empty MariaDB database, a
// PostgreSQL database given a schema of its own), which is left as it was
// found; the compared databases never written; Chinook's SQLite structure
// ported into an empty MariaDB and PostgreSQL database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "Process.h"
#include "FakeCubeSqlServer.h"
#include "support/MariaDbTestServer.h"
#include "support/PostgresTestServer.h"
#include "support/TempSqlite.h"

namespace vantrix::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kVerified = "-- verified: applying the script leaves no difference\n";

// A SQLite pair: DB 2 lacks a column, an index, a view and a trigger and has
// a column DB 1 has not.
constexpr const char* kShop1 =
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT);"
    "CREATE INDEX customers_email ON customers (email);"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers (id),"
    " total NUMERIC DEFAULT 0);"
    "CREATE VIEW big_orders AS SELECT id, total FROM orders WHERE total > 100;"
    "CREATE TRIGGER orders_total AFTER INSERT ON orders BEGIN"
    " UPDATE orders SET total = 0 WHERE id = new.id AND total IS NULL; END;";
constexpr const char* kShop2 =
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, fax TEXT);"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers (id),"
    " total NUMERIC DEFAULT 0);";

std::string Bytes(const fs::path& path) { return ReadFile(path); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ScriptProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vx-script-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The script of a SQLite pair is proved by default, on a scratch file of its
// own, on a file named with --verify or on :memory:; a named file is left
// as it was found, absent or empty. Held back, the rebuild that drops a
// column leaves what it would have made too.
TEST_F(ScriptProgramTest, SqliteScriptIsProvedOnAScratchLeftAsFound) {
  TempSqlite one(kShop1);
  TempSqlite two(kShop2);
  const std::string before1 = Bytes(one.path());
  const std::string before2 = Bytes(two.path());
  const fs::path absent = dir_ / "scratch.sqlite";
  const fs::path empty = dir_ / "empty.sqlite";
  std::ofstream(empty).close();
  struct Case {
    std::vector<std::string> extra;
  };
  const std::vector<Case> cases = {
      {{}}, {{"--verify", ":memory:"}}, {{"--verify", absent.string()}},
      {{"--verify", "sqlite:" + empty.string()}}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--format", "sql", "--allow-unsafe"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(one.path().string());
    args.push_back(two.path().string());
    const Outcome outcome = RunDiff(args);
    const std::string context = c.extra.empty() ? "default" : c.extra.back();
    EXPECT_EQ(outcome.status, 1) << context << outcome.err;
    EXPECT_TRUE(EndsWith(outcome.out, kVerified)) << context << outcome.out;
    EXPECT_NE(outcome.out.find("INSERT INTO \"vantrix_new_customers\" (\"id\", \"name\") SELECT"),
              std::string::npos)
        << context;
    EXPECT_FALSE(fs::exists(absent)) << context;
    EXPECT_EQ(fs::file_size(empty), 0u) << context;
  }
  // Held back, the rebuild's column, index and dropped column are left.
  const Outcome safe = RunDiff({"--format", "sql", one.path().string(), two.path().string()});
  EXPECT_EQ(safe.status, 1) << safe.err;
  EXPECT_NE(safe.out.find("-- 1 step held back (--allow-unsafe writes them):\n"
                          "--   make the table customers again in its new shape, keeping its "
                          "rows: drops the column fax and its data"),
            std::string::npos)
      << safe.out;
  EXPECT_TRUE(EndsWith(safe.out,
                       "-- verified: applying the script leaves 3 differences:\n"
                       "--   customers.email: missing_in_db2\n"
                       "--   customers.fax: only_in_db2\n"
                       "--   customers: index customers_email only_in_db1\n"))
      << safe.out;
  EXPECT_EQ(Bytes(one.path()), before1);
  EXPECT_EQ(Bytes(two.path()), before2);
}

// A cubeSQL DB 2 (the fake server, SQLite underneath) gets SQLite's script,
// proved on a scratch file; cubeSQL is never written.
TEST_F(ScriptProgramTest, CubeSqlScriptIsSqlitesAndProved) {
  TempSqlite one(kShop1);
  FakeCubeSqlServer cube{"admin", "s3cret", "shop"};
  cube.Execute(kShop2);
  const std::string url = "cubesql://admin:s3cret@127.0.0.1:" + std::to_string(cube.Port()) + "/shop";
  const Outcome outcome =
      RunDiff({"--format", "sql", "--allow-unsafe", one.path().string(), url});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.out.find("PRAGMA foreign_keys = OFF;"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("CREATE TRIGGER orders_total"), std::string::npos) << outcome.out;
  EXPECT_TRUE(EndsWith(outcome.out, kVerified)) << outcome.out;
  // A server scratch database for a cubeSQL DB 2 is refused: its script is SQLite's.
  const Outcome refused = RunDiff({"--format", "sql", one.path().string(), url, "--verify",
                                   "mysql://127.0.0.1:1/scratch"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "vantrix-diff: --verify \"mysql://127.0.0.1:1/scratch\": the script is in DB 2's "
            "dialect, so it is proved on a SQLite file or :memory:\n");
}

// What --verify refuses, before anything is read: each is exit 2 with the
// reason, and no file is touched.
TEST_F(ScriptProgramTest, VerifyRefusesWhatIsNoScratchDatabase) {
  TempSqlite one(kShop1);
  TempSqlite two(kShop2);
  TempSqlite full("CREATE TABLE kept (a);");
  const std::string db1 = one.path().string();
  const std::string db2 = two.path().string();
  const std::map<fs::path, std::string> before = {{one.path(), Bytes(one.path())},
                                                  {two.path(), Bytes(two.path())},
                                                  {full.path(), Bytes(full.path())}};
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--verify", ":memory:", db1, db2},
       "vantrix-diff: --verify proves the SQL script: give it with --format sql or --sql FILE\n"},
      {{"--format", "sql", "--verify", db1, db1, db2},
       "vantrix-diff: --verify \"" + db1 +
           "\" is DB 1, which is compared and never written: name a scratch database\n"},
      {{"--sql", (dir_ / "s.sql").string(), "--verify", "sqlite:" + db2, db1, db2},
       "vantrix-diff: --verify \"sqlite:" + db2 +
           "\" is DB 2, which is compared and never written: name a scratch database\n"},
      {{"--format", "sql", "--verify", "postgresql://127.0.0.1:1/scratch", db1, db2},
       "vantrix-diff: --verify \"postgresql://127.0.0.1:1/scratch\": the script is in DB 2's "
       "dialect, so it is proved on a SQLite file or :memory:\n"},
      {{"--format", "sql", "--verify", full.path().string(), db1, db2},
       "vantrix-diff: the script could not be proved on a scratch copy of DB 2: (opening the "
       "scratch database " +
           full.path().string() +
           "): it holds 1 table, index, view or trigger; a scratch database must be empty, and "
           "is left so\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunDiff(c.args);
    EXPECT_EQ(outcome.status, 2) << c.error;
    EXPECT_EQ(outcome.err, c.error);
    for (const auto& [path, bytes] : before) EXPECT_EQ(Bytes(path), bytes) << c.error;
  }
  EXPECT_FALSE(fs::exists(dir_ / "s.sql"));
  // --verify and --no-verify contradict each other.
  const Outcome both = RunDiff({"--format", "sql", "--no-verify", "--verify", ":memory:", db1, db2});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--no-verify excludes --verify"), std::string::npos) << both.err;
}

std::string MariaDbUrl(const MariaDbServer& s, const std::string& database) {
  return "mysql://" + s.user + "@" + s.host + ":" + std::to_string(s.port) + "/" + database;
}
std::string PostgresUrl(const PostgresServer& s, const std::string& database) {
  return "postgresql://" + s.user + "@" + s.host + ":" + std::to_string(s.port) + "/" + database;
}

constexpr const char* kTablesOf =
    "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
    "ORDER BY 1";

// On MariaDB the scratch database must be empty, and is emptied again: the
// script makes a view over a view, a trigger and a reference, and is
// proved; DB 2 is not written.
TEST_F(ScriptProgramTest, MariaDbScriptIsProvedOnAnEmptyScratchEmptiedAgain) {
  VANTRIX_REQUIRE_MARIADB(server);
  CreateMariaDbSchema(server, "vx_script_a",
                      "CREATE TABLE t (id INT PRIMARY KEY AUTO_INCREMENT, name VARCHAR(30) NOT "
                      "NULL, UNIQUE KEY (name));"
                      "CREATE TABLE u (id INT PRIMARY KEY, t_id INT, note TEXT DEFAULT 'x',"
                      " FOREIGN KEY (t_id) REFERENCES t (id));"
                      "CREATE VIEW v AS SELECT id FROM t; CREATE VIEW w AS SELECT id FROM v;"
                      "CREATE TRIGGER tr BEFORE INSERT ON u FOR EACH ROW SET NEW.note = 'y';");
  CreateMariaDbSchema(server, "vx_script_b",
                      "CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20));"
                      "CREATE TABLE u (id INT PRIMARY KEY, t_id INT, gone INT);");
  CreateMariaDbSchema(server, "vx_script_scratch", "");
  // A scratch database of another character set: DB 2's tables keep theirs.
  RunMariaDbSql(server, "ALTER DATABASE vx_script_scratch CHARACTER SET latin1");
  const auto db2Before = MariaDbRows(server, "vx_script_b", kTablesOf);
  Process::Options options;
  options.env["VANTRIX_DB1_PASSWORD"] = server.password;
  options.env["VANTRIX_DB2_PASSWORD"] = server.password;
  options.env["VANTRIX_VERIFY_PASSWORD"] = server.password;
  const std::string a = MariaDbUrl(server, "vx_script_a");
  const std::string b = MariaDbUrl(server, "vx_script_b");
  const std::string scratch = MariaDbUrl(server, "vx_script_scratch");

  const Outcome all =
      RunDiff({"--format", "sql", "--allow-unsafe", a, b, "--verify", scratch}, options);
  EXPECT_EQ(all.status, 1) << all.err;
  EXPECT_TRUE(EndsWith(all.out, kVerified)) << all.out;
  EXPECT_EQ(MariaDbRows(server, "vx_script_scratch", kTablesOf), std::vector<std::string>());

  // Held back: the narrowing with the NOT NULL, the new unique key and
  // reference (DB 2's rows may break them) and the dropped column are left.
  const Outcome safe = RunDiff({"--format", "sql", a, b, "--verify", scratch}, options);
  EXPECT_EQ(safe.status, 1) << safe.err;
  EXPECT_TRUE(EndsWith(safe.out,
                       "-- verified: applying the script leaves 5 differences:\n"
                       "--   t.name: declared_type_differs\n"
                       "--   t.name: not_null_differs\n"
                       "--   t: unique name only_in_db1\n"
                       "--   u.gone: only_in_db2\n"
                       "--   u: foreign_key u_ibfk_1 only_in_db1\n"))
      << safe.out;
  EXPECT_EQ(MariaDbRows(server, "vx_script_scratch", kTablesOf), std::vector<std::string>());

  // A scratch database that holds something is refused and kept.
  RunMariaDbSql(server, "CREATE TABLE vx_script_scratch.mine (a INT)");
  const Outcome used = RunDiff({"--format", "sql", a, b, "--verify", scratch}, options);
  EXPECT_EQ(used.status, 2);
  EXPECT_EQ(used.err,
            "vantrix-diff: the script could not be proved on a scratch copy of DB 2: (looking "
            "into the scratch database): it holds 1 table or view; a scratch database must be "
            "empty, and is left so\n");
  EXPECT_EQ(MariaDbRows(server, "vx_script_scratch", kTablesOf),
            std::vector<std::string>{"mine|BASE TABLE"});
  // Its password comes from VANTRIX_VERIFY_PASSWORD, and is said so.
  options.env["VANTRIX_VERIFY_PASSWORD"] = std::nullopt;
  const Outcome nopassword = RunDiff({"--format", "sql", a, b, "--verify", scratch}, options);
  EXPECT_EQ(nopassword.status, 2);
  EXPECT_NE(nopassword.err.find("no password for the scratch database: put it in the URL, set "
                                "VANTRIX_VERIFY_PASSWORD, or run on a terminal"),
            std::string::npos)
      << nopassword.err;
  EXPECT_EQ(MariaDbRows(server, "vx_script_b", kTablesOf), db2Before);
}

// On PostgreSQL the script runs in a schema of the scratch database's own,
// dropped after. A table whose type (an enum) no script makes is named and
// left out with what refers to it or reads it; a trigger's function is not
// compared, so neither is the trigger.
TEST_F(ScriptProgramTest, PostgresScriptIsProvedInASchemaOfItsOwn) {
  VANTRIX_REQUIRE_POSTGRES(server);
  CreatePostgresDatabase(
      server, "vx_script_a",
      "CREATE TYPE mood AS ENUM ('a', 'b');"
      "CREATE TABLE feelings (id int PRIMARY KEY, m mood);"
      "CREATE TABLE notes (id int PRIMARY KEY, feeling_id int REFERENCES feelings (id));"
      "CREATE VIEW moods AS SELECT m FROM feelings;"
      "CREATE VIEW feeling_ids AS SELECT id FROM feelings;"
      "CREATE TABLE t (id int PRIMARY KEY, name varchar(30) NOT NULL);"
      "CREATE TABLE u (id serial PRIMARY KEY, t_id int REFERENCES t (id), note text DEFAULT 'x');"
      "CREATE INDEX ON u (note);"
      "CREATE VIEW v AS SELECT id FROM t;"
      "CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
      "CREATE TRIGGER tr BEFORE INSERT ON u FOR EACH ROW EXECUTE FUNCTION f();"
      "CREATE TRIGGER same BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION f();");
  CreatePostgresDatabase(server, "vx_script_b",
                         "CREATE TYPE mood AS ENUM ('a', 'b');"
                         "CREATE TABLE feelings (id int PRIMARY KEY, m mood);"
                         "CREATE TABLE t (id int PRIMARY KEY, name varchar(20));"
                         "CREATE TABLE u (id serial PRIMARY KEY, t_id int, note text);"
                         // A trigger both have, which the script leaves be: not listed.
                         "CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS "
                         "'BEGIN RETURN NEW; END';"
                         "CREATE TRIGGER same BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION "
                         "f();");
  CreatePostgresDatabase(server, "vx_script_scratch", "");
  constexpr const char* kSchemas =
      "SELECT nspname FROM pg_namespace WHERE nspname NOT LIKE 'pg\\_%' ORDER BY 1";
  const auto schemasBefore = PostgresRows(server, "vx_script_scratch", kSchemas);
  Process::Options options;
  options.env["VANTRIX_DB1_PASSWORD"] = server.password;
  options.env["VANTRIX_DB2_PASSWORD"] = server.password;
  options.env["VANTRIX_VERIFY_PASSWORD"] = server.password;
  const Outcome outcome = RunDiff({"--format", "sql", "--allow-unsafe",
                                   PostgresUrl(server, "vx_script_a"),
                                   PostgresUrl(server, "vx_script_b"), "--verify",
                                   PostgresUrl(server, "vx_script_scratch")},
                                  options);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_TRUE(EndsWith(outcome.out,
                       "-- partly verified: 3 of 7 tables; applying the script leaves no "
                       "difference in them\n"
                       "-- feeling_ids: not verified: it reads the table feelings, which is not "
                       "verified\n"
                       "-- feelings: not verified: it needs the type mood, which no script here "
                       "makes\n"
                       "-- moods: not verified: it needs the type mood, which no script here makes\n"
                       "-- notes: not verified: it refers to the table feelings, which is not "
                       "verified\n"
                       "-- u: the trigger tr is not verified: the function it runs is not part "
                       "of what is compared\n"))
      << outcome.out;
  EXPECT_EQ(PostgresRows(server, "vx_script_scratch", kSchemas), schemasBefore);
  EXPECT_EQ(PostgresRows(server, "vx_script_scratch",
                         "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                         "c.relnamespace WHERE n.nspname = 'public'"),
            std::vector<std::string>{"0"});
}

// Chinook's SQLite structure ported into an empty MariaDB and PostgreSQL
// database: the script is proved on a scratch database, then applied to the
// empty one with the server's own client, and what is read back is Chinook
// under the rules across engines, not even a note left.
TEST_F(ScriptProgramTest, ChinookIsPortedFromSqliteToEachServer) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  TempSqlite chinook(ReadFile(VANTRIX_FIXTURES_DIR "/chinook/Chinook_Sqlite.schema.sql"));
  CreateMariaDbSchema(mariadb, "vx_port_empty", "");
  CreateMariaDbSchema(mariadb, "vx_port_scratch", "");
  CreatePostgresDatabase(postgres, "vx_port_empty", "");
  CreatePostgresDatabase(postgres, "vx_port_scratch", "");
  struct Target {
    std::string name;
    std::string empty;
    std::string scratch;
    std::string password;
    std::function<std::string(const std::vector<std::string>&)> apply;
  };
  const std::vector<Target> targets = {
      {"MariaDB", MariaDbUrl(mariadb, "vx_port_empty"), MariaDbUrl(mariadb, "vx_port_scratch"),
       mariadb.password,
       [&](const std::vector<std::string>& s) {
         return ApplyMariaDbStatements(mariadb, "vx_port_empty", s);
       }},
      {"PostgreSQL", PostgresUrl(postgres, "vx_port_empty"),
       PostgresUrl(postgres, "vx_port_scratch"), postgres.password,
       [&](const std::vector<std::string>& s) {
         return ApplyPostgresStatements(postgres, "vx_port_empty", s);
       }},
  };
  for (const Target& t : targets) {
    Process::Options options;
    options.env["VANTRIX_DB2_PASSWORD"] = t.password;
    options.env["VANTRIX_VERIFY_PASSWORD"] = t.password;
    const fs::path script = dir_ / (t.name + ".sql");
    const Outcome made = RunDiff({"--format", "json", "--sql", script.string(),
                                  chinook.path().string(), t.empty, "--verify", t.scratch},
                                 options);
    ASSERT_EQ(made.status, 1) << t.name << made.err;
    const std::string text = ReadFile(script);
    ASSERT_TRUE(EndsWith(text, kVerified)) << t.name << text;
    EXPECT_EQ(text.find("not written"), std::string::npos) << t.name << text;
    EXPECT_EQ(text.find("-- unsafe"), std::string::npos) << t.name;
    // The script as a user's client runs it: statement by statement, its
    // comments left out.
    std::vector<std::string> statements;
    std::string current;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("--") || line.empty()) continue;
      current += line + "\n";
      if (line.ends_with(";")) {
        current.pop_back();
        current.pop_back();
        statements.push_back(current);
        current.clear();
      }
    }
    ASSERT_EQ(t.apply(statements), "") << t.name;
    options.env["VANTRIX_DB1_PASSWORD"] = t.password;
    const Outcome back = RunDiff({"--format", "json", t.empty, chinook.path().string()}, options);
    ASSERT_EQ(back.status, 0) << t.name << back.err << back.out;
    const Json doc = Json::parse(back.out);
    EXPECT_EQ(doc["summary"]["same"], 11) << t.name;
    EXPECT_EQ(doc["summary"]["notes"], 0) << t.name << back.out;
  }
}

}  // namespace
}  // namespace vantrix::test
