// Pieces of the scripts' SQL that have rules of their own.
#include <gtest/gtest.h>

#include "db/TypeCodes.h"
#include "migrate/Planner.h"
#include "migrate/Script.h"
#include "migrate/Sql.h"

namespace vantrix::migrate {
namespace {

// PostgreSQL writes a trigger's table with its schema; the script makes it
// in the schema it runs in, whatever the names hold.
TEST(SqlTest, PostgresTriggerLosesOnlyItsTablesSchema) {
  struct Case {
    std::string declared;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"CREATE TRIGGER tr BEFORE INSERT ON public.u FOR EACH ROW EXECUTE FUNCTION f()",
       "CREATE TRIGGER tr BEFORE INSERT ON u FOR EACH ROW EXECUTE FUNCTION f()"},
      {"CREATE TRIGGER \"a ON b.c\" AFTER UPDATE ON \"Sales\".\"Order \"\"x\"\"\" FOR EACH ROW "
       "EXECUTE FUNCTION sales.f()",
       "CREATE TRIGGER \"a ON b.c\" AFTER UPDATE ON \"Order \"\"x\"\"\" FOR EACH ROW EXECUTE "
       "FUNCTION sales.f()"},
      {"CREATE TRIGGER tr AFTER DELETE ON u FOR EACH STATEMENT EXECUTE FUNCTION f()",
       "CREATE TRIGGER tr AFTER DELETE ON u FOR EACH STATEMENT EXECUTE FUNCTION f()"},
      {"CREATE CONSTRAINT TRIGGER tr AFTER INSERT ON s.u DEFERRABLE FOR EACH ROW EXECUTE "
       "FUNCTION f()",
       "CREATE CONSTRAINT TRIGGER tr AFTER INSERT ON u DEFERRABLE FOR EACH ROW EXECUTE FUNCTION "
       "f()"},
  };
  for (const Case& c : cases) EXPECT_EQ(TriggerOnTableOnly(c.declared), c.expected) << c.declared;
}

// A view is made from its query, or left out with a note when the query
// could not be read: never an empty CREATE VIEW.
TEST(SqlTest, AViewIsMadeFromTheQueryReadOrLeftOut) {
  db::Table view;
  view.name = "totals";
  view.view = true;
  std::vector<std::string> notes;
  const Translation mysql{Dialect::kMysql, Dialect::kMysql, &notes, "shop"};
  view.viewDefinition = "select `shop`.`t`.`a` AS `a` from `shop`.`t`";
  EXPECT_EQ(CreateView(mysql, view),
            std::vector<std::string>{"CREATE VIEW `totals` AS select `t`.`a` AS `a` from `t`"});
  EXPECT_TRUE(notes.empty());
  view.viewDefinition.clear();
  EXPECT_TRUE(CreateView(mysql, view).empty());
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_NE(notes[0].find("the view totals's query was not shown"), std::string::npos) << notes[0];
}

// Which changes of a column's type can lose a value of DB 2's: within
// one type code too (a smaller text or integer type, a scale, a list of
// values, a character set, a date range), and which keep every value.
TEST(SqlTest, NarrowingIsFoundWithinATypeCode) {
  struct Case {
    std::string before;
    std::string after;
    bool narrows;
    std::string charsetBefore = {};
    std::string charsetAfter = {};
  };
  const std::vector<Case> cases = {
      {"varchar(20)", "varchar(10)", true},       {"varchar(10)", "varchar(20)", false},
      {"decimal(10,2)", "decimal(10,1)", true},   {"decimal(10,2)", "decimal(12,2)", false},
      {"decimal(10,2)", "decimal(9,2)", true},    {"text", "tinytext", true},
      {"tinytext", "text", false},                {"longblob", "blob", true},
      {"blob", "mediumblob", false},              {"int", "mediumint", true},
      {"mediumint", "int", false},                {"bigint", "int", true},
      {"int", "int unsigned", true},              {"enum('a','bb')", "varchar(1)", true},
      {"enum('a','bb')", "varchar(2)", false},    {"varchar(5)", "enum('a','b')", true},
      {"enum('a','b')", "enum('a','b','c')", false},
      {"enum('a','b','c')", "enum('a','c')", true},
      {"datetime", "timestamp", true},            {"timestamp", "datetime", false},
      {"varchar(10)", "varchar(10)", true, "utf8mb4", "latin1"},
      {"varchar(10)", "varchar(10)", false, "latin1", "utf8mb4"},
      {"varchar(10)", "varchar(10)", false, "latin1", "utf8mb3"},
  };
  for (const Case& c : cases) {
    db::Column before;
    before.name = "c";
    before.declaredType = c.before;
    before.typeCode = db::TypeCodeForDeclaredType(c.before, db::TypeRules::kServer);
    before.charset = c.charsetBefore;
    db::Column after = before;
    after.declaredType = c.after;
    after.typeCode = db::TypeCodeForDeclaredType(c.after, db::TypeRules::kServer);
    after.charset = c.charsetAfter;
    EXPECT_EQ(!plan::Narrowing(before, after).empty(), c.narrows)
        << c.before << " " << c.charsetBefore << " to " << c.after << " " << c.charsetAfter << ": "
        << plan::Narrowing(before, after);
  }
}

// A MariaDB script split as the mariadb client splits it, which is how
// the proof runs it: at the delimiter a DELIMITER line sets, never inside
// quotes or comments; a trigger body without DELIMITER is cut in two, as
// the client cuts it.
TEST(SqlTest, MariaDbScriptsAreSplitAsTheClientSplitsThem) {
  struct Case {
    std::string text;
    std::vector<std::string> statements;
  };
  const std::vector<Case> cases = {
      {"CREATE TABLE a (x TEXT);\nINSERT INTO a VALUES (';', 'it\\'s;');\n",
       {"CREATE TABLE a (x TEXT)", "INSERT INTO a VALUES (';', 'it\\'s;')"}},
      {"DELIMITER ;;\nCREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN SET NEW.x = 1; "
       "END;;\nDELIMITER ;\nSELECT 1;\n",
       {"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN SET NEW.x = 1; END", "SELECT 1"}},
      {"-- DROP TABLE a;\nSELECT `a;b`; # c;\n/* x; */ SELECT 2;\n-- the end",
       {"SELECT `a;b`", "/* x; */ SELECT 2"}},
      {"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN SET NEW.x = 1; END;",
       {"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN SET NEW.x = 1", "END"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAsMariadbClient(c.text), c.statements) << c.text;
}

}  // namespace
}  // namespace vantrix::migrate
