// Scripts each engine takes as written: applied with its own client, they
// leave DB 2 what DB 1 is, and --strict finds nothing after.
#include <gtest/gtest.h>

#include "Clients.h"
#include "Process.h"
#include "support/TempSqlite.h"

namespace vantrix::test {
namespace {

class ScriptDialectTest : public ::testing::Test {};

// A MariaDB column with a character set and collation of its own, NOT NULL
// and a default: made, added and changed by statements MariaDB takes (the
// character set right after the type), in the script and in its proof.
TEST_F(ScriptDialectTest, MariaDbColumnsOfTheirOwnCharacterSet) {
  VANTRIX_REQUIRE_MARIADB(server);
  const std::string own =
      " CHARACTER SET utf8mb3 COLLATE utf8mb3_general_ci NOT NULL DEFAULT 'x'";
  CreateMariaDbSchema(server, "vx_dialect_charset_1",
                      "CREATE TABLE c (id INT PRIMARY KEY, name VARCHAR(160)" + own +
                          ", note TEXT CHARACTER SET latin1 COLLATE latin1_swedish_ci);"
                          "CREATE TABLE d (id INT PRIMARY KEY, code CHAR(3)" + own + ");");
  CreateMariaDbSchema(server, "vx_dialect_charset_2",
                      "CREATE TABLE c (id INT PRIMARY KEY, name VARCHAR(100)" + own +
                          "); INSERT INTO c (id, name) VALUES (1, 'Zoë');");
  CreateMariaDbSchema(server, "vx_dialect_charset_scratch", "");
  Process::Options options = Passwords(server.password, server.password, server.password);
  const std::string a = MariaDbUrl(server, "vx_dialect_charset_1");
  const std::string b = MariaDbUrl(server, "vx_dialect_charset_2");
  const Outcome script =
      RunDiff({"--format", "sql", a, b, "--verify", MariaDbUrl(server, "vx_dialect_charset_scratch")},
              options);
  EXPECT_EQ(script.status, 1) << script.err;
  EXPECT_TRUE(Has(script.out, "-- verified: applying the script leaves no difference")) << script.out;
  const Outcome applied = Mariadb(server, "vx_dialect_charset_2", script.out);
  EXPECT_EQ(applied.status, 0) << applied.err << script.out;
  EXPECT_EQ(RunDiff({"--strict", a, b}, options).status, 0);
  EXPECT_EQ(MariaDbRows(server, "vx_dialect_charset_2", "SELECT name FROM c"),
            std::vector<std::string>{"Zoë"});
}

// A PostgreSQL column whose type changes keeps its default: the default
// cannot be cast with the column, so it goes first and comes back after.
TEST_F(ScriptDialectTest, PostgresTypeChangeKeepsTheDefault) {
  VANTRIX_REQUIRE_POSTGRES(server);
  CreatePostgresDatabase(server, "vx_dialect_default_1",
                         "CREATE TABLE t (id int PRIMARY KEY, code integer DEFAULT 7, "
                         "label varchar(40) DEFAULT 'none');");
  CreatePostgresDatabase(server, "vx_dialect_default_2",
                         "CREATE TABLE t (id int PRIMARY KEY, code text DEFAULT '7', "
                         "label varchar(20) DEFAULT 'none'); INSERT INTO t VALUES (1, '3', 'a');");
  Process::Options options = Passwords(server.password, server.password);
  const std::string a = PostgresUrl(server, "vx_dialect_default_1");
  const std::string b = PostgresUrl(server, "vx_dialect_default_2");
  const Outcome script = RunDiff({"--format", "sql", "--allow-unsafe", a, b}, options);
  EXPECT_EQ(script.status, 1) << script.err;
  const Outcome applied = Psql(server, "vx_dialect_default_2", script.out, true);
  EXPECT_EQ(applied.status, 0) << applied.err << script.out;
  EXPECT_EQ(RunDiff({"--strict", a, b}, options).status, 0);
  RunPostgresSql(server, "vx_dialect_default_2", "INSERT INTO t (id) VALUES (2)");
  EXPECT_EQ(PostgresRows(server, "vx_dialect_default_2", "SELECT id, code, label FROM t ORDER BY id"),
            (std::vector<std::string>{"1|3|a", "2|7|none"}));
}

// A MariaDB trigger whose body is BEGIN ... END with statements of its own:
// the script applies with the mariadb client as written, and its proof
// runs it split as the client splits it.
TEST_F(ScriptDialectTest, MariaDbTriggerBodiesOfSeveralStatements) {
  VANTRIX_REQUIRE_MARIADB(server);
  const std::string table = "CREATE TABLE t (id INT PRIMARY KEY, a INT, b VARCHAR(9));";
  CreateMariaDbSchema(server, "vx_dialect_trigger_1",
                      table +
                          "CREATE TRIGGER fill BEFORE INSERT ON t FOR EACH ROW BEGIN "
                          "SET NEW.a = 1; SET NEW.b = 'x;y'; END");
  CreateMariaDbSchema(server, "vx_dialect_trigger_2", table);
  CreateMariaDbSchema(server, "vx_dialect_trigger_scratch", "");
  Process::Options options = Passwords(server.password, server.password, server.password);
  const std::string a = MariaDbUrl(server, "vx_dialect_trigger_1");
  const std::string b = MariaDbUrl(server, "vx_dialect_trigger_2");
  // The proof splits the script as the client does.
  const Outcome script =
      RunDiff({"--format", "sql", a, b, "--verify", MariaDbUrl(server, "vx_dialect_trigger_scratch")},
              options);
  EXPECT_EQ(script.status, 1) << script.err;
  EXPECT_TRUE(Has(script.out, "-- verified: applying the script leaves no difference")) << script.out;
  const Outcome applied = Mariadb(server, "vx_dialect_trigger_2", script.out);
  EXPECT_EQ(applied.status, 0) << applied.err << script.out;
  EXPECT_EQ(RunDiff({"--strict", a, b}, options).status, 0);
  RunMariaDbSql(server, "INSERT INTO vx_dialect_trigger_2.t (id) VALUES (1)");
  EXPECT_EQ(MariaDbRows(server, "vx_dialect_trigger_2", "SELECT a, b FROM t"),
            std::vector<std::string>{"1|x;y"});
}

// What --ignore leaves out of the report, the script leaves out too: DB
// 2's own indexes, triggers and defaults stay, the rest is made, and the
// proof does not count what is left out.
TEST_F(ScriptDialectTest, IgnoredKindsAreLeftOutOfTheScript) {
  TempSqlite one(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT DEFAULT 'one', b TEXT);"
      "CREATE INDEX t_a ON t (a);"
      "CREATE TRIGGER t_b AFTER INSERT ON t BEGIN UPDATE t SET b = 'x' WHERE id = new.id; END;");
  TempSqlite two(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT DEFAULT 'two');"
      "CREATE INDEX t_mine ON t (a);");
  const Outcome all = RunDiff({"--format", "sql", one.path().string(), two.path().string()});
  EXPECT_TRUE(Has(all.out, "CREATE INDEX \"t_a\"")) << all.out;
  const Outcome some = RunDiff({"--format", "sql", "--ignore", "indexes,triggers,defaults",
                                one.path().string(), two.path().string()});
  EXPECT_EQ(some.status, 1) << some.err;
  EXPECT_TRUE(Has(some.out, "ADD COLUMN \"b\" TEXT")) << some.out;
  EXPECT_FALSE(Has(some.out, "INDEX")) << some.out;
  EXPECT_FALSE(Has(some.out, "TRIGGER")) << some.out;
  EXPECT_FALSE(Has(some.out, "'one'")) << some.out;
  EXPECT_TRUE(Has(some.out, "-- verified: applying the script leaves no difference")) << some.out;
  const Outcome applied = Sqlite3(two.path(), some.out);
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(Sqlite3(two.path(), "SELECT name FROM sqlite_schema WHERE type IN ('index', 'trigger');"
                                "SELECT dflt_value FROM pragma_table_info('t') WHERE name = 'a';\n")
                .out,
            "t_mine\n'two'\n");
}

// A MariaDB reference dropped takes the index MariaDB made for it along,
// when DB 1 has no such index: nothing is left over.
TEST_F(ScriptDialectTest, MariaDbReferenceGoesWithItsIndex) {
  VANTRIX_REQUIRE_MARIADB(server);
  const std::string parent = "CREATE TABLE p (id INT PRIMARY KEY);";
  CreateMariaDbSchema(server, "vx_dialect_fk_1",
                      parent + "CREATE TABLE c (id INT PRIMARY KEY, p_id INT);");
  CreateMariaDbSchema(server, "vx_dialect_fk_2",
                      parent +
                          "CREATE TABLE c (id INT PRIMARY KEY, p_id INT, CONSTRAINT fk_c_p "
                          "FOREIGN KEY (p_id) REFERENCES p (id));");
  Process::Options options = Passwords(server.password, server.password);
  const std::string a = MariaDbUrl(server, "vx_dialect_fk_1");
  const std::string b = MariaDbUrl(server, "vx_dialect_fk_2");
  const Outcome script = RunDiff({"--format", "sql", a, b}, options);
  EXPECT_EQ(script.status, 1) << script.err;
  const Outcome applied = Mariadb(server, "vx_dialect_fk_2", script.out);
  EXPECT_EQ(applied.status, 0) << applied.err << script.out;
  EXPECT_EQ(RunDiff({"--strict", a, b}, options).status, 0);
  EXPECT_EQ(MariaDbRows(server, "vx_dialect_fk_2",
                        "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                        "DATABASE() AND TABLE_NAME = 'c' AND INDEX_NAME <> 'PRIMARY'"),
            std::vector<std::string>{"0"});
}

// New MariaDB columns go where DB 1 has them: the server then describes
// DB 2's table as DB 1's, column for column.
TEST_F(ScriptDialectTest, MariaDbNewColumnsTakeDb1sPlaces) {
  VANTRIX_REQUIRE_MARIADB(server);
  CreateMariaDbSchema(server, "vx_dialect_order_1",
                      "CREATE TABLE t (first_one INT, id INT PRIMARY KEY, a INT, b TEXT, c INT);");
  CreateMariaDbSchema(server, "vx_dialect_order_2", "CREATE TABLE t (id INT PRIMARY KEY, c INT);");
  Process::Options options = Passwords(server.password, server.password);
  const std::string a = MariaDbUrl(server, "vx_dialect_order_1");
  const std::string b = MariaDbUrl(server, "vx_dialect_order_2");
  const Outcome script = RunDiff({"--format", "sql", a, b}, options);
  const Outcome applied = Mariadb(server, "vx_dialect_order_2", script.out);
  EXPECT_EQ(applied.status, 0) << applied.err << script.out;
  EXPECT_EQ(MariaDbRows(server, "vx_dialect_order_2", "SHOW CREATE TABLE t"),
            MariaDbRows(server, "vx_dialect_order_1", "SHOW CREATE TABLE t"));
  EXPECT_EQ(RunDiff({"--strict", a, b}, options).status, 0);
}

// MariaDB names indexes per table; PostgreSQL and SQLite per schema. A
// port of two tables with an index of one name gives each a name of its
// own, says so, and applies with the target's client.
TEST_F(ScriptDialectTest, IndexNamesTwoMariaDbTablesShareArePortedApart) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreateMariaDbSchema(mariadb, "vx_dialect_names",
                      "CREATE TABLE film (id INT PRIMARY KEY, lang INT, KEY idx_fk_lang (lang));"
                      "CREATE TABLE store (id INT PRIMARY KEY, lang INT, KEY idx_fk_lang (lang));");
  CreatePostgresDatabase(postgres, "vx_dialect_names_port", "");
  TempSqlite empty("");
  Process::Options options = Passwords(mariadb.password, postgres.password);
  const std::string a = MariaDbUrl(mariadb, "vx_dialect_names");
  const Outcome pg =
      RunDiff({"--format", "sql", a, PostgresUrl(postgres, "vx_dialect_names_port")}, options);
  EXPECT_EQ(pg.status, 1) << pg.err;
  EXPECT_TRUE(Has(pg.out, "-- not written: the index idx_fk_lang of store is named "
                          "store_idx_fk_lang"))
      << pg.out;
  const Outcome applied = Psql(postgres, "vx_dialect_names_port", pg.out, true);
  EXPECT_EQ(applied.status, 0) << applied.err << pg.out;
  EXPECT_EQ(PostgresRows(postgres, "vx_dialect_names_port",
                         "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                         "WHERE indexname LIKE '%idx%'"),
            std::vector<std::string>{"film_idx_fk_lang,store_idx_fk_lang"});
  const Outcome lite = RunDiff({"--format", "sql", a, empty.path().string()}, options);
  EXPECT_TRUE(Has(lite.out, "-- verified: applying the script leaves no difference")) << lite.out;
  const Outcome made = Sqlite3(empty.path(), lite.out, {"-bail"});
  EXPECT_EQ(made.status, 0) << made.err << lite.out;
}

// MariaDB's unsigned integers ported to PostgreSQL keep their range: the
// next wider type, numeric(20) for bigint unsigned, each with a note; a
// FULLTEXT index becomes a plain one, and says so.
TEST_F(ScriptDialectTest, UnsignedIntegersKeepTheirRangeOnPostgres) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreateMariaDbSchema(mariadb, "vx_dialect_unsigned",
                      "CREATE TABLE n (id INT PRIMARY KEY, s SMALLINT UNSIGNED, i INT UNSIGNED, "
                      "b BIGINT UNSIGNED, words VARCHAR(200), FULLTEXT KEY n_words (words));");
  CreatePostgresDatabase(postgres, "vx_dialect_unsigned_port", "");
  Process::Options options = Passwords(mariadb.password, postgres.password);
  const Outcome pg = RunDiff({"--format", "sql", MariaDbUrl(mariadb, "vx_dialect_unsigned"),
                              PostgresUrl(postgres, "vx_dialect_unsigned_port")},
                             options);
  EXPECT_EQ(pg.status, 1) << pg.err;
  EXPECT_TRUE(Has(pg.out, "-- not written: i: int(10) unsigned has no PostgreSQL type; written as "
                          "bigint, which holds every value"))
      << pg.out;
  EXPECT_TRUE(Has(pg.out, "-- not written: n: the index n_words is a fulltext index in DB 1, "
                          "which this engine has not; written as a plain index"))
      << pg.out;
  const Outcome applied = Psql(postgres, "vx_dialect_unsigned_port", pg.out, true);
  EXPECT_EQ(applied.status, 0) << applied.err << pg.out;
  RunPostgresSql(postgres, "vx_dialect_unsigned_port",
                 "INSERT INTO n VALUES (1, 65535, 4294967295, 18446744073709551615, 'a b')");
  EXPECT_EQ(PostgresRows(postgres, "vx_dialect_unsigned_port", "SELECT s, i, b FROM n"),
            std::vector<std::string>{"65535|4294967295|18446744073709551615"});
}

// PostgreSQL ported to MariaDB: a column counting by a sequence that is no
// key's first column, and SET NULL on a column that may not be NULL, are
// written as MariaDB takes them, each with a note, never a statement it
// refuses.
TEST_F(ScriptDialectTest, PostgresPortsToMariaDbAsMariaDbTakesThem) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreatePostgresDatabase(postgres, "vx_dialect_to_mariadb",
                         "CREATE TABLE p (id serial PRIMARY KEY);"
                         "CREATE TABLE c (id int PRIMARY KEY, p_id int NOT NULL REFERENCES p (id) "
                         "ON DELETE SET NULL, n serial);");
  CreateMariaDbSchema(mariadb, "vx_dialect_to_mariadb_port", "");
  Process::Options options = Passwords(postgres.password, mariadb.password);
  const Outcome my = RunDiff({"--format", "sql", PostgresUrl(postgres, "vx_dialect_to_mariadb"),
                              MariaDbUrl(mariadb, "vx_dialect_to_mariadb_port")},
                             options);
  EXPECT_EQ(my.status, 1) << my.err;
  EXPECT_TRUE(Has(my.out, "c.n: counts by a sequence in DB 1")) << my.out;
  EXPECT_TRUE(Has(my.out, "written as RESTRICT")) << my.out;
  const Outcome applied = Mariadb(mariadb, "vx_dialect_to_mariadb_port", my.out);
  EXPECT_EQ(applied.status, 0) << applied.err << my.out;
  EXPECT_EQ(MariaDbRows(mariadb, "vx_dialect_to_mariadb_port",
                        "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                        "DATABASE()"),
            std::vector<std::string>{"2"});
}

// Findings that had no step: a MariaDB index's prefix length, a
// PostgreSQL column's collation. The script now makes them, and --strict
// finds nothing after.
TEST_F(ScriptDialectTest, PrefixLengthsAndCollationsAreChanged) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  CreateMariaDbSchema(mariadb, "vx_dialect_prefix_1",
                      "CREATE TABLE t (id INT PRIMARY KEY, a VARCHAR(100), KEY a_idx (a(10)));");
  CreateMariaDbSchema(mariadb, "vx_dialect_prefix_2",
                      "CREATE TABLE t (id INT PRIMARY KEY, a VARCHAR(100), KEY a_idx (a(20)));");
  Process::Options options = Passwords(mariadb.password, mariadb.password);
  const std::string a = MariaDbUrl(mariadb, "vx_dialect_prefix_1");
  const std::string b = MariaDbUrl(mariadb, "vx_dialect_prefix_2");
  const Outcome my = RunDiff({"--format", "sql", "--strict", a, b}, options);
  EXPECT_EQ(my.status, 1) << my.err;
  EXPECT_EQ(Mariadb(mariadb, "vx_dialect_prefix_2", my.out).status, 0) << my.out;
  EXPECT_EQ(RunDiff({"--strict", a, b}, options).status, 0);

  CreatePostgresDatabase(postgres, "vx_dialect_collate_1",
                         "CREATE TABLE t (id int PRIMARY KEY, name text COLLATE \"C\");"
                         "CREATE VIEW v AS SELECT name FROM t;");
  CreatePostgresDatabase(postgres, "vx_dialect_collate_2",
                         "CREATE TABLE t (id int PRIMARY KEY, name text);"
                         "CREATE VIEW v AS SELECT name FROM t;");
  options = Passwords(postgres.password, postgres.password);
  const std::string c = PostgresUrl(postgres, "vx_dialect_collate_1");
  const std::string d = PostgresUrl(postgres, "vx_dialect_collate_2");
  const Outcome pg = RunDiff({"--format", "sql", "--strict", c, d}, options);
  EXPECT_EQ(pg.status, 1) << pg.err;
  const Outcome applied = Psql(postgres, "vx_dialect_collate_2", pg.out, true);
  EXPECT_EQ(applied.status, 0) << applied.err << pg.out;
  EXPECT_EQ(RunDiff({"--strict", c, d}, options).status, 0);
}

// --check-rows on the servers: the counts run in DB 2's read-only
// session; the step that rows break stays held with how many, the one
// none breaks is written, and the script applies.
TEST_F(ScriptDialectTest, RowsAreCountedOnEachServer) {
  VANTRIX_REQUIRE_MARIADB(mariadb);
  VANTRIX_REQUIRE_POSTGRES(postgres);
  const std::string one =
      "CREATE TABLE u (id INT PRIMARY KEY, email VARCHAR(50) UNIQUE, name VARCHAR(9) NOT NULL);";
  const std::string two =
      "CREATE TABLE u (id INT PRIMARY KEY, email VARCHAR(50), name VARCHAR(9));"
      "INSERT INTO u VALUES (1, 'a@x', 'Ann'), (2, 'a@x', 'Al'), (3, NULL, 'Bo');";
  CreateMariaDbSchema(mariadb, "vx_dialect_rows_1", one);
  CreateMariaDbSchema(mariadb, "vx_dialect_rows_2", two);
  CreatePostgresDatabase(postgres, "vx_dialect_rows_1", one);
  CreatePostgresDatabase(postgres, "vx_dialect_rows_2", two);
  struct Side {
    std::string a;
    std::string b;
    std::string password;
  };
  for (const Side& side : {Side{MariaDbUrl(mariadb, "vx_dialect_rows_1"),
                                MariaDbUrl(mariadb, "vx_dialect_rows_2"), mariadb.password},
                           Side{PostgresUrl(postgres, "vx_dialect_rows_1"),
                                PostgresUrl(postgres, "vx_dialect_rows_2"), postgres.password}}) {
    Process::Options options = Passwords(side.password, side.password);
    const Outcome counted = RunDiff({"--format", "sql", "--check-rows", side.a, side.b}, options);
    EXPECT_EQ(counted.status, 1) << counted.err;
    EXPECT_TRUE(Has(counted.out, ": 2 rows of u share a value of (\"email\")")) << counted.out;
    EXPECT_FALSE(Has(counted.out, "--   forbid NULL")) << counted.out;
    EXPECT_FALSE(Has(counted.out, "--   change the column name")) << counted.out;
    const bool postgresSide = side.a.starts_with("postgresql");
    Outcome applied;
    if (postgresSide) {
      applied = Psql(postgres, "vx_dialect_rows_2", counted.out, true);
    } else {
      applied = Mariadb(mariadb, "vx_dialect_rows_2", counted.out);
    }
    EXPECT_EQ(applied.status, 0) << applied.err << counted.out;
  }
}

}  // namespace
}  // namespace vantrix::test
