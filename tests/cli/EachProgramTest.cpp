// vantrix-diff --each: a reference against a fleet of databases on every
// engine, some changed, one unreachable, one with a wrong password.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "Process.h"
#include "support/LoopbackPorts.h"
#include "support/MariaDbTestServer.h"
#include "support/PostgresTestServer.h"
#include "support/TempSqlite.h"

namespace vantrix::test {
namespace {

using Json = nlohmann::json;

const char* const kTenant =
    "CREATE TABLE customers (id INTEGER NOT NULL, name VARCHAR(40), email VARCHAR(80));"
    "CREATE TABLE orders (id INTEGER NOT NULL, customer_id INTEGER, total DECIMAL(10,2));";
const char* const kChanged =
    "CREATE TABLE customers (id INTEGER NOT NULL, name VARCHAR(40));"
    "CREATE TABLE orders (id INTEGER NOT NULL, customer_id INTEGER, total DECIMAL(10,2));";

TEST(EachProgramTest, EveryTargetGetsItsLineAndTheStatusSaysTheWorst) {
  VANTRIX_REQUIRE_MARIADB(maria);
  VANTRIX_REQUIRE_POSTGRES(pg);
  TempDir dir;
  {
    TempSqlite reference(kTenant);
    std::filesystem::copy_file(reference.path(), dir.path() / "reference.sqlite");
  }
  // What each target must be found to be.
  std::map<std::string, std::string> expected;
  std::vector<std::string> targets;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "tenant" + std::to_string(i) + ".sqlite";
    TempSqlite made(i % 10 == 3 ? kChanged : kTenant);
    std::filesystem::copy_file(made.path(), dir.path() / name);
    targets.push_back(name);
    expected[name] = i % 10 == 3 ? "differ" : "same";
  }
  for (int i = 0; i < 10; ++i) {
    const std::string database = "vx_each_" + std::to_string(i);
    CreateMariaDbSchema(maria, database, i == 4 ? kChanged : kTenant);
    const std::string url = "mysql://" + maria.user + ":" + maria.password + "@" + maria.host +
                            ":" + std::to_string(maria.port) + "/" + database;
    targets.push_back(url);
    expected["mysql://" + maria.user + ":***@" + maria.host + ":" + std::to_string(maria.port) +
             "/" + database] = i == 4 ? "differ" : "same";
  }
  for (int i = 0; i < 10; ++i) {
    const std::string database = "vx_each_pg_" + std::to_string(i);
    CreatePostgresDatabase(pg, database, i == 7 ? kChanged : kTenant);
    // The password from VANTRIX_DB2_PASSWORD, as for every target without one.
    const std::string url = "postgresql://" + pg.user + "@" + pg.host + ":" +
                            std::to_string(pg.port) + "/" + database;
    targets.push_back(url);
    expected[url] = i == 7 ? "differ" : "same";
  }
  const std::string unreachable =
      "mysql://ann:nope@127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/shop";
  targets.push_back(unreachable);
  expected["mysql://ann:***@127.0.0.1:" + unreachable.substr(unreachable.rfind(':') + 1)] =
      "trouble";
  const std::string wrongPassword = "mysql://" + maria.user + ":Wr0ng-Secret@" + maria.host + ":" +
                                    std::to_string(maria.port) + "/vx_each_0";
  targets.push_back(wrongPassword);
  expected["mysql://" + maria.user + ":***@" + maria.host + ":" + std::to_string(maria.port) +
           "/vx_each_0"] = "trouble";
  // Half on the command line, half in a file.
  {
    std::ofstream file(dir.path() / "targets.txt");
    file << "# the second half\n\n";
    for (std::size_t i = targets.size() / 2; i < targets.size(); ++i) file << targets[i] << "\n";
  }
  std::vector<std::string> args = {"--each", "--columns-only", "-f", "json", "--jobs", "4",
                                   "--targets", "targets.txt", "reference.sqlite"};
  args.insert(args.end(), targets.begin(), targets.begin() + targets.size() / 2);
  Process::Options options;
  options.workDir = dir.path().string();
  options.env["VANTRIX_DB2_PASSWORD"] = pg.password;
  const Outcome outcome = RunDiff(args, options);
  EXPECT_EQ(outcome.status, 2) << outcome.err;

  // Only JSON lines: one per target, then the summary.
  std::map<std::string, std::string> found;
  std::istringstream lines(outcome.out);
  std::vector<Json> docs;
  for (std::string line; std::getline(lines, line);) docs.push_back(Json::parse(line));
  ASSERT_EQ(docs.size(), targets.size() + 1);
  for (std::size_t i = 0; i + 1 < docs.size(); ++i) {
    const Json& d = docs[i];
    found[d["target"]] = d["verdict"];
    if (d["verdict"] == "trouble") {
      EXPECT_TRUE(d["summary"].is_null());
      EXPECT_TRUE(d["message"].is_string());
    } else {
      EXPECT_EQ(d["summary"]["db1_tables"], 2);
      EXPECT_TRUE(d["message"].is_null());
    }
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(docs.back(), Json::parse(R"({"summary": {"targets": 72, "same": 63, "differ": 7,
                                                    "trouble": 2}})"));
  // No password, whoever gave it.
  for (const std::string* text : {&outcome.out, &outcome.err}) {
    EXPECT_EQ(text->find(maria.password), std::string::npos);
    EXPECT_EQ(text->find("Wr0ng-Secret"), std::string::npos);
    EXPECT_EQ(text->find(pg.password), std::string::npos);
  }

  // Without the trouble: 1 when any differs, 0 when all are the same.
  std::vector<std::string> fine = {"--each", "--columns-only", "reference.sqlite"};
  fine.insert(fine.end(), targets.begin(), targets.begin() + 3);  // tenants 0 to 2
  fine.insert(fine.end(), targets.begin() + 50, targets.begin() + 54);  // MariaDB 0 to 3
  EXPECT_EQ(RunDiff(fine, options).status, 0);
  fine.push_back(targets[3]);
  const Outcome text = RunDiff(fine, options);
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("tenant3.sqlite: differ (1 differing tables, 1 field differences, 0 "
                          "structure differences)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Summary: 8 targets: 7 same, 1 differ, 0 trouble\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vantrix::test
