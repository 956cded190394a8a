// vantrix-diff end to end: the real program run as a process against real
// SQLite files, the MariaDB test server and the cubeSQL test server; its
// reports checked as their readers would read them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "EveryKind.h"
#include "FakeCubeSqlServer.h"
#include "Process.h"
#include "ReportSchema.h"
#include "app/App.h"
#include "support/LoopbackPorts.h"
#include "support/MariaDbTestServer.h"
#include "support/TempSqlite.h"

namespace vantrix::test {
namespace {

using Json = nlohmann::json;

const char* const kSymmetricText =
    "Users (DB 2: users): same\n"
    "  note: table name differs in letter case\n"
    "  note: Id: primary key differs (DB 1: in the primary key, DB 2: not in the primary key)\n"
    "  note: Name: NOT NULL differs (DB 1: NOT NULL, DB 2: NULL allowed)\n"
    "Orders: only in DB 1\n"
    "Items: fields differ\n"
    "  id: missing in DB 2 (DB 1: INTEGER (3-Integer))\n"
    "  sku: type differs (DB 1: CHAR(8) (4-Char), DB 2: INTEGER (3-Integer))\n"
    "  note: qty: NOT NULL differs (DB 1: NULL allowed, DB 2: NOT NULL)\n"
    "  ID: only in DB 2 (DB 2: INTEGER (3-Integer))\n"
    "  *more*: only in DB 2 (DB 2: TEXT (5-Text or VarChar))\n"
    "Broken (DB 2: broken): not checked (DB 1: no such table: main.gone)\n"
    "  note: table name differs in letter case\n"
    "Audit|Log<&>: only in DB 2\n"
    "Summary: 5 tables in DB 1, 5 in DB 2: 2 same, 1 differ, 1 only in DB 1, 1 only in DB 2, "
    "1 not checked; 4 field differences, 5 notes\n";

const char* const kOneWayText =
    "Users (DB 2: users): Table ok\n"
    "Orders: Table NOT ok\n"
    "Items: Fields not ok\n"
    "  id: Field name NOT OK  - Field type NOT OK\n"
    "  sku: Field name OK  - Field type NOT OK\n"
    "  qty: Field name OK  - Field type OK\n"
    "Notes: Table ok\n"
    "Broken (DB 2: broken): Table not checked\n"
    "  Selected table on DB1 has no fields (DB 1: no such table: main.gone)\n"
    "Summary: 5 tables in DB 1: 2 Table ok, 1 Fields not ok, 1 Table NOT ok, 1 Table not "
    "checked\n";

const char* const kMarkdown =
    "## vantrix-diff: 4 tables differ\n"
    "\n"
    "**DB 1:** SQLite one.sqlite, 5 tables  \n"
    "**DB 2:** SQLite two.sqlite, 5 tables\n"
    "\n"
    "5 tables in DB 1, 5 in DB 2: 2 same, 1 differ, 1 only in DB 1, 1 only in DB 2, 1 not "
    "checked; 4 field differences, 5 notes\n"
    "\n"
    "| Table | Finding |\n"
    "|---|---|\n"
    "| Users (DB 2: users) | same; note: table name differs in letter case |\n"
    "| Orders | only in DB 1 |\n"
    "| Items | fields differ |\n"
    "| Broken (DB 2: broken) | not checked: DB 1: no such table: main.gone; note: table name "
    "differs in letter case |\n"
    "| Audit\\|Log\\<\\&\\> | only in DB 2 |\n"
    "\n"
    "### Users (DB 2: users): same\n"
    "\n"
    "| Field | Finding | DB 1 | DB 2 |\n"
    "|---|---|---|---|\n"
    "| Id | note: primary key differs | in the primary key | not in the primary key |\n"
    "| Name | note: NOT NULL differs | NOT NULL | NULL allowed |\n"
    "\n"
    "### Items: fields differ\n"
    "\n"
    "| Field | Finding | DB 1 | DB 2 |\n"
    "|---|---|---|---|\n"
    "| id | missing in DB 2 | INTEGER (3-Integer) |  |\n"
    "| sku | type differs | CHAR(8) (4-Char) | INTEGER (3-Integer) |\n"
    "| qty | note: NOT NULL differs | NULL allowed | NOT NULL |\n"
    "| ID | only in DB 2 |  | INTEGER (3-Integer) |\n"
    "| \\*more\\* | only in DB 2 |  | TEXT (5-Text or VarChar) |\n";

const char* const kJunitCases =
    "testsuites tests=6 failures=4 errors=0\n"
    "suite DB 1 SQLite one.sqlite against DB 2 SQLite two.sqlite tests=6 failures=4\n"
    "  Users (DB 2: users): passed\n"
    "    note: table name differs in letter case\n"
    "    note: Id: primary key differs (DB 1: in the primary key, DB 2: not in the primary key)\n"
    "    note: Name: NOT NULL differs (DB 1: NOT NULL, DB 2: NULL allowed)\n"
    "  Orders: FAILED only_in_db1: only in DB 1\n"
    "  Items: FAILED differs: fields differ\n"
    "    id: missing in DB 2 (DB 1: INTEGER (3-Integer))\n"
    "    sku: type differs (DB 1: CHAR(8) (4-Char), DB 2: INTEGER (3-Integer))\n"
    "    note: qty: NOT NULL differs (DB 1: NULL allowed, DB 2: NOT NULL)\n"
    "    ID: only in DB 2 (DB 2: INTEGER (3-Integer))\n"
    "    *more*: only in DB 2 (DB 2: TEXT (5-Text or VarChar))\n"
    "  Notes: passed\n"
    "  Broken (DB 2: broken): FAILED not_checked: not checked\n"
    "    DB 1: no such table: main.gone\n"
    "    note: table name differs in letter case\n"
    "  Audit|Log<&>: FAILED only_in_db2: only in DB 2\n";

// The pair of every kind of finding, as one.sqlite and two.sqlite in a
// folder of its own; the program runs there, so that reports name them so.
class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    TempSqlite db1(kDb1Sql);
    TempSqlite db2(kDb2Sql);
    std::filesystem::copy_file(db1.path(), dir_.path() / "one.sqlite");
    std::filesystem::copy_file(db2.path(), dir_.path() / "two.sqlite");
  }
  Outcome Diff(std::vector<std::string> args, Process::Options options = {}) {
    options.workDir = dir_.path().string();
    return RunDiff(args, std::move(options));
  }
  Outcome Pair(std::vector<std::string> options, Process::Options process = {}) {
    options.push_back("one.sqlite");
    options.push_back("two.sqlite");
    return Diff(options, std::move(process));
  }
  TempDir dir_;
};

TEST_F(ProgramTest, TextListsEveryFindingByTableAndASummary) {
  // The fields only: the pair's structure is the subject of the structure tests.
  const Outcome symmetric = Pair({"--columns-only"});
  EXPECT_EQ(symmetric.status, 1) << symmetric.err;
  EXPECT_EQ(symmetric.out, kSymmetricText);
  EXPECT_EQ(symmetric.err, "");

  const Outcome oneWay = Pair({"--one-way"});
  EXPECT_EQ(oneWay.status, 1) << oneWay.err;
  EXPECT_EQ(oneWay.out, kOneWayText);

  // Notes become differences under --strict; the same table stays quiet.
  const Outcome strict = Pair({"--strict", "--columns-only"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.out.find("Users (DB 2: users): fields differ\n"
                            "  table name differs in letter case\n"
                            "  Id: primary key differs"),
            std::string::npos)
      << strict.out;
  EXPECT_NE(strict.out.find("\nSummary: 5 tables in DB 1, 5 in DB 2: 1 same, 2 differ, 1 only in "
                            "DB 1, 1 only in DB 2, 1 not checked; 7 field differences, 0 notes\n"),
            std::string::npos)
      << strict.out;

  // A database against itself: the same, but for the view it cannot read,
  // which counts.
  const Outcome same = Diff({"one.sqlite", "sqlite:one.sqlite"});
  EXPECT_EQ(same.status, 1) << same.err;
  EXPECT_EQ(same.out,
            "Broken: not checked (DB 1: no such table: main.gone; DB 2: no such table: "
            "main.gone)\n"
            "Summary: 5 tables in DB 1, 5 in DB 2: 4 same, 0 differ, 0 only in DB 1, 0 only in "
            "DB 2, 1 not checked; 0 field differences, 0 notes\n");
  const Outcome readable = Diff({"--exclude", "broken", "one.sqlite", "sqlite:one.sqlite"});
  EXPECT_EQ(readable.status, 0) << readable.err;
  EXPECT_EQ(readable.out,
            "Summary: 4 tables in DB 1, 4 in DB 2: 4 same, 0 differ, 0 only in DB 1, 0 only in "
            "DB 2, 0 not checked; 0 field differences, 0 notes\n");
}

TEST_F(ProgramTest, JsonFollowsItsSchemaAndHoldsEveryFinding) {
  const Outcome outcome = Pair({"--format", "json", "--columns-only"});
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(SchemaComplaints(outcome.out), "");
  Json doc = Json::parse(outcome.out);
  EXPECT_EQ(doc["format_version"], 2);
  EXPECT_EQ(doc["tool"], Json::parse(R"j({"name": "vantrix-diff", "version": "2024.7.1"})j"));
  EXPECT_EQ(doc["generated_at"], "2024-07-03T09:46:40Z");
  EXPECT_EQ(doc["status"], "differences");
  EXPECT_EQ(doc["mode"], "symmetric");
  EXPECT_EQ(doc["db1"], Json::parse(R"j({"engine": "SQLite", "database": "one.sqlite",
                                        "tables": 5})j"));
  EXPECT_EQ(doc["summary"], Json::parse(R"j({"db1_tables": 5, "db2_tables": 5, "same": 2,
      "differ": 1, "only_in_db1": 1, "only_in_db2": 1, "not_checked": 1,
      "differing_tables": 4, "field_differences": 4, "structure_differences": 0,
      "notes": 5})j"));
  std::vector<std::string> tables;
  for (Json& t : doc["tables"]) {
    tables.push_back(t["name"].get<std::string>() + " " + t["status"].get<std::string>() + " " +
                     t.value("db2_name", "-") + (t["name_case_differs"] ? " case" : ""));
  }
  EXPECT_EQ(tables, (std::vector<std::string>{"Users same users case", "Orders only_in_db1 -",
                                              "Items differs Items", "Notes same Notes",
                                              "Broken not_checked broken case",
                                              "Audit|Log<&> only_in_db2 Audit|Log<&>"}));
  EXPECT_EQ(doc["tables"][4]["db1_reason"], "no such table: main.gone");
  Json& items = doc["tables"][2]["fields"];
  ASSERT_EQ(items.size(), 5U);
  EXPECT_EQ(items[1], Json::parse(R"j({"name": "sku", "kind": "type_differs", "counts": true,
      "db1": {"declared_type": "CHAR(8)", "type_code": 4, "type_label": "4-Char",
              "not_null": false, "primary_key": false},
      "db2": {"declared_type": "INTEGER", "type_code": 3, "type_label": "3-Integer",
              "not_null": false, "primary_key": false}})j"));
  std::vector<std::string> kinds;
  for (Json& f : items)
    kinds.push_back(f["name"].get<std::string>() + " " + f["kind"].get<std::string>());
  EXPECT_EQ(kinds, (std::vector<std::string>{"id missing_in_db2", "sku type_differs",
                                             "qty not_null_differs", "ID only_in_db2",
                                             "*more* only_in_db2"}));
  EXPECT_EQ(items[2]["counts"], false);

  // One-way: the window's notes, and every field of a table not ok.
  const Outcome oneWay = Pair({"--format", "json", "--one-way", "--tables", "items|orders"});
  ASSERT_EQ(oneWay.status, 1) << oneWay.err;
  EXPECT_EQ(SchemaComplaints(oneWay.out), "");
  Json one = Json::parse(oneWay.out);
  EXPECT_EQ(one["mode"], "one-way");
  EXPECT_EQ(one["options"], Json::parse(R"j({"one_way": true, "strict": false,
                                            "structure": false, "ignore": [],
                                            "tables": ["items|orders"], "exclude": []})j"));
  EXPECT_EQ(one["tables"][0]["note"], "Table NOT ok");
  EXPECT_EQ(one["tables"][1]["note"], "Fields not ok");
  EXPECT_EQ(one["tables"][1]["fields"][2]["note"], "Field name OK  - Field type OK");
  EXPECT_EQ(one["tables"][1]["fields"][2]["kind"], "same");
}

TEST_F(ProgramTest, MarkdownIsASummaryAndATablePerTableWithFindings) {
  const Outcome outcome = Pair({"--format", "markdown", "--columns-only"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, kMarkdown);
}

TEST_F(ProgramTest, JunitListsATestCasePerTableAndFailsTheDifferingOnes) {
  const Outcome outcome = Pair({"--format", "junit", "--columns-only"});
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  Process::Options input;
  input.input = outcome.out;
  const Outcome parsed =
      RunProcess(VANTRIX_PYTHON3, {VANTRIX_CLI_TEST_DIR "/junit_cases.py"}, input);
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, kJunitCases);
}

TEST_F(ProgramTest, TablesAndExcludeChooseTablesOnBothSides) {
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--tables", "notes"},
       0,
       "Summary: 1 table in DB 1, 1 in DB 2: 1 same, 0 differ, 0 only in DB 1, 0 only in DB 2, "
       "0 not checked; 0 field differences, 0 notes\n"},
      // Whole names only: "item" is no table, and a scope without tables
      // is trouble.
      {{"--tables", "item"}, 2, ""},
      {{"--tables", "ORDERS", "--tables", "audit.*"},
       1,
       "Orders: only in DB 1\n"
       "Audit|Log<&>: only in DB 2\n"
       "Summary: 1 table in DB 1, 1 in DB 2: 0 same, 0 differ, 1 only in DB 1, 1 only in DB 2, "
       "0 not checked; 0 field differences, 0 notes\n"},
      {{"--exclude", "items|orders|broken|audit.*", "--exclude", "USERS"},
       0,
       "Summary: 1 table in DB 1, 1 in DB 2: 1 same, 0 differ, 0 only in DB 1, 0 only in DB 2, "
       "0 not checked; 0 field differences, 0 notes\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Pair(c.options);
    EXPECT_EQ(outcome.status, c.status) << ::testing::PrintToString(c.options) << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << ::testing::PrintToString(c.options);
  }
  const Outcome bad = Pair({"--exclude", "x", "--tables", "(users"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("vantrix-diff: bad regular expression: --tables \"(users\": ", 0), 0U)
      << bad.err;
}

TEST_F(ProgramTest, QuietOnlySetsTheStatus) {
  const Outcome differences = Pair({"--quiet"});
  EXPECT_EQ(differences.status, 1);
  EXPECT_EQ(differences.out, "");
  EXPECT_EQ(differences.err, "");
  const Outcome same =
      Diff({"-q", "--format", "json", "--tables", "notes", "one.sqlite", "two.sqlite"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.err, "");
  // Trouble is still told, on standard error only.
  const Outcome trouble = Diff({"-q", "--format", "json", "one.sqlite", "nothing.sqlite"});
  EXPECT_EQ(trouble.status, 2);
  EXPECT_EQ(trouble.out, "");
  EXPECT_EQ(trouble.err, "vantrix-diff: DB 2 \"nothing.sqlite\": no such file: nothing.sqlite\n");
}

TEST_F(ProgramTest, OutputGoesToTheFileNamed) {
  const Outcome written =
      Pair({"--format", "markdown", "--columns-only", "--output", "report.md"});
  EXPECT_EQ(written.status, 1) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(ReadFile(dir_.path() / "report.md"), kMarkdown);

  // In JSON mode trouble leaves its error document where the report goes.
  const Outcome trouble = Diff({"-f", "json", "-o", "report.json", "one.sqlite", "ftp://x/y"});
  EXPECT_EQ(trouble.status, 2);
  EXPECT_EQ(trouble.out, "");
  const std::string document = ReadFile(dir_.path() / "report.json");
  EXPECT_EQ(SchemaComplaints(document), "");
  EXPECT_EQ(Json::parse(document)["error"]["message"],
            "DB 2 \"ftp://x/y\": unknown scheme \"ftp\" (mysql, mariadb, cubesql, postgresql, "
            "postgres and sqlite are known)");

  for (const char* unwritable : {"no/such/folder/report.txt", "."}) {
    const Outcome refused = Pair({"-f", "json", "--output", unwritable});
    EXPECT_EQ(refused.status, 2) << unwritable;
    EXPECT_EQ(refused.out, "") << unwritable;
    EXPECT_EQ(refused.err.rfind(
                  std::string("vantrix-diff: cannot write --output \"") + unwritable + "\": ", 0),
              0U)
        << refused.err;
  }
}

// A report replaces its file whole, and only once it is complete: a run
// that fails leaves the earlier report as it was, and a compared database
// is never taken for the report's file.
TEST_F(ProgramTest, AReportNeverDamagesAFile) {
  const auto folder = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string db1 = ReadFile(dir_.path() / "one.sqlite");
  const std::string db2 = ReadFile(dir_.path() / "two.sqlite");
  for (const char* format : {"text", "json"}) {
    for (const char* output : {"one.sqlite", "./two.sqlite", "sub/../one.sqlite"}) {
      std::filesystem::create_directories(dir_.path() / "sub");
      const Outcome refused = Pair({"-f", format, "-o", output});
      EXPECT_EQ(refused.status, 2) << output;
      EXPECT_NE(refused.err.find("the report would overwrite the database"), std::string::npos)
          << refused.err;
    }
  }
  EXPECT_EQ(ReadFile(dir_.path() / "one.sqlite"), db1);
  EXPECT_EQ(ReadFile(dir_.path() / "two.sqlite"), db2);

  // Trouble in a text report leaves the earlier report; in JSON the error
  // document replaces it whole.
  {
    std::ofstream earlier(dir_.path() / "report.txt");
    earlier << "the earlier report\n";
  }
  const std::vector<std::string> before = folder();
  const Outcome failed = Diff({"-o", "report.txt", "one.sqlite", "missing.sqlite"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(ReadFile(dir_.path() / "report.txt"), "the earlier report\n");
  EXPECT_EQ(folder(), before);

  // Interrupted while it waits for a server: nothing is left behind.
  SilentListener silent;
  Process waiting(VANTRIX_DIFF_BINARY,
                  {"-o", "report.txt", "one.sqlite",
                   "mysql://ann:pw@127.0.0.1:" + std::to_string(silent.port()) + "/shop"},
                  DiffOptions({.workDir = dir_.path().string()}));
  for (int i = 0; i < 1000 && silent.Accepted() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(silent.Accepted(), 1);
  waiting.Signal(SIGINT);
  EXPECT_EQ(waiting.Finish().status, 128 + SIGINT);
  EXPECT_EQ(ReadFile(dir_.path() / "report.txt"), "the earlier report\n");
  EXPECT_EQ(folder(), before);

  // A report that cannot be written whole is trouble, with the reason.
  const Outcome full =
      Pair({}, DiffOptions({.workDir = dir_.path().string(), .stdoutFile = "/dev/full"}));
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "vantrix-diff: cannot write to standard output: No space left on device\n");

  // An --output that is no regular file (/dev/null, a pipe) is written to
  // where it is, never replaced by a file.
  // The test holds the pipe open both ways (which never blocks on Linux),
  // so that the program's open does not wait and a small report fits in
  // the pipe's buffer.
  const std::filesystem::path pipe = dir_.path() / "report.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int held = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const Outcome throughPipe = Pair({"-o", pipe.string()});
  std::string piped;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(held, buffer, sizeof buffer)) > 0;) piped.append(buffer, n);
  ::close(held);
  EXPECT_EQ(throughPipe.status, 1) << throughPipe.err;
  EXPECT_EQ(piped, Pair({}).out);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// What anyone on the machine can list of the program's arguments (ps)
// holds no password once they have been read.
TEST_F(ProgramTest, APasswordInTheUrlIsWipedFromTheProcessList) {
  SilentListener silent;
  const std::string port = std::to_string(silent.port());
  Process waiting(VANTRIX_DIFF_BINARY,
                  {"one.sqlite", "mysql://ann:Sekret/99@127.0.0.1:" + port + "/shop?"},
                  DiffOptions({.workDir = dir_.path().string()}));
  for (int i = 0; i < 1000 && silent.Accepted() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(silent.Accepted(), 1);
  std::string listed = ReadFile("/proc/" + std::to_string(waiting.Pid()) + "/cmdline");
  std::replace(listed.begin(), listed.end(), '\0', ' ');
  waiting.Signal(SIGTERM);
  waiting.Finish();
  EXPECT_EQ(listed.find("Sekret"), std::string::npos) << listed;
  EXPECT_NE(listed.find("one.sqlite mysql://ann:*********@127.0.0.1:" + port + "/shop?"),
            std::string::npos)
      << listed;
}

// The scratch database's URL of --verify, given apart or as --verify=URL,
// is wiped too.
TEST_F(ProgramTest, TheVerifyUrlsPasswordIsWipedFromTheProcessList) {
  for (const bool joined : {false, true}) {
    SilentListener silent;
    const std::string port = std::to_string(silent.port());
    const std::string scratch = "mysql://vx:Scr4tch@127.0.0.1:" + port + "/scratch";
    std::vector<std::string> args = {"--format", "sql"};
    if (joined) {
      args.push_back("--verify=" + scratch);
    } else {
      args.insert(args.end(), {"--verify", scratch});
    }
    args.insert(args.end(), {"one.sqlite", "mysql://ann:Sekret@127.0.0.1:" + port + "/shop"});
    Process waiting(VANTRIX_DIFF_BINARY, args, DiffOptions({.workDir = dir_.path().string()}));
    for (int i = 0; i < 1000 && silent.Accepted() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(silent.Accepted(), 1);
    std::string listed = ReadFile("/proc/" + std::to_string(waiting.Pid()) + "/cmdline");
    std::replace(listed.begin(), listed.end(), '\0', ' ');
    waiting.Signal(SIGTERM);
    waiting.Finish();
    EXPECT_EQ(listed.find("Scr4tch"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Sekret"), std::string::npos) << listed;
    EXPECT_NE(listed.find(std::string(joined ? "--verify=" : "--verify ") +
                          "mysql://vx:*******@127.0.0.1:" + port + "/scratch"),
              std::string::npos)
        << listed;
  }
}

// The progress line: only on a terminal, never with --quiet, never in a
// pipe; it names the side still being read, and never holds a password.
// DB 2 is a server that answers a byte every 800 ms and then hangs up, so
// that reading it takes longer than the line's half-second delay.
TEST_F(ProgramTest, TheProgressLineShowsOnlyOnATerminalAndNamesTheSlowSide) {
  struct Case {
    const char* what;
    bool terminal;
    bool quiet;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"terminal", true, false, true},
      {"terminal, --quiet", true, true, false},
      {"pipe", false, false, false},
  };
  for (const Case& c : cases) {
    DrippingServer slow(std::string("\x4a\x00", 2), std::chrono::milliseconds(800), true);
    const std::string url =
        "mysql://ann:Sekret@127.0.0.1:" + std::to_string(slow.port()) + "/shop";
    std::vector<std::string> args = {"one.sqlite", url};
    if (c.quiet) args.insert(args.begin(), "--quiet");
    Process::Options options = DiffOptions({.workDir = dir_.path().string()});
    options.stderrTerminal = c.terminal;
    Process process(VANTRIX_DIFF_BINARY, args, options);
    const Outcome outcome = process.Finish();
    EXPECT_EQ(outcome.status, 2) << c.what;
    const std::string& seen = c.terminal ? outcome.terminal : outcome.err;
    const std::string line =
        "Reading DB 2 (mysql://ann@127.0.0.1:" + std::to_string(slow.port()) + "/shop)...";
    if (c.shown) {
      // Shown, then erased before the message.
      EXPECT_NE(seen.find(line + "\r\033[K"), std::string::npos) << c.what << ": " << seen;
    } else {
      EXPECT_EQ(seen.find("Reading"), std::string::npos) << c.what << ": " << seen;
    }
    EXPECT_EQ(seen.find("DB 1 (sqlite"), std::string::npos) << c.what << ": " << seen;
    EXPECT_EQ(seen.find("Sekret"), std::string::npos) << c.what << ": " << seen;
    EXPECT_NE(seen.find("vantrix-diff: DB 2 "), std::string::npos) << c.what << ": " << seen;
  }
}

// Patterns that leave nothing to compare are a mistake, not a match.
TEST_F(ProgramTest, PatternsThatLeaveNoTableAreTrouble) {
  const Outcome typo = Pair({"--tables", "ordrs", "--exclude", "x.*"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_EQ(typo.out, "");
  EXPECT_EQ(typo.err,
            "vantrix-diff: no table of DB 1 (5) or DB 2 (5) is left by --tables \"ordrs\" "
            "--exclude \"x.*\"; patterns match whole names, letter case ignored\n");
  const Outcome json = Pair({"-f", "json", "--exclude", ".*"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(Json::parse(json.out)["status"], "error");
  // One side left is enough: its tables are only in it.
  EXPECT_EQ(Pair({"--tables", "orders"}).status, 1);
}

// Names of any length and text that could steer a terminal: the program
// neither crashes nor passes control characters on in its messages.
TEST_F(ProgramTest, HostileNamesAndPathsAreHandledSafely) {
  const std::string longName(50000, 'a');
  TempSqlite huge("CREATE TABLE \"" + longName + "\" (x INTEGER);");
  for (const char* pattern : {"(a*)*b", "a.*", "(a|aa)+$"}) {
    const Outcome outcome =
        Diff({"--tables", pattern, huge.path().string(), huge.path().string()});
    // "(a*)*b" matches no name, which leaves nothing to compare.
    EXPECT_EQ(outcome.status, std::string(pattern) == "(a*)*b" ? 2 : 0) << pattern << outcome.err;
  }

  const Outcome escape = Diff({"one.sqlite", "no\x1B]0;owned\x07such.sqlite"});
  EXPECT_EQ(escape.status, 2);
  EXPECT_EQ(escape.err.find('\x1B'), std::string::npos) << escape.err;
  EXPECT_EQ(escape.err.find('\x07'), std::string::npos) << escape.err;
  const Outcome bidi = Diff({"one.sqlite", "evil\xE2\x80\xAE" "lqs.sqlite"});
  EXPECT_NE(bidi.err.find("evil<U+202E>lqs.sqlite"), std::string::npos) << bidi.err;

  // Only a file is opened: a named pipe would make the program wait for
  // a writer for ever.
  ASSERT_EQ(mkfifo((dir_.path() / "pipe.sqlite").c_str(), 0600), 0);
  const Outcome fifo = Diff({"one.sqlite", "pipe.sqlite"});
  EXPECT_EQ(fifo.status, 2);
  EXPECT_EQ(fifo.err,
            "vantrix-diff: DB 2 \"pipe.sqlite\": a named pipe, not a SQLite file: pipe.sqlite\n");
  const Outcome device = Diff({"/dev/zero", "one.sqlite"});
  EXPECT_EQ(device.err,
            "vantrix-diff: DB 1 \"/dev/zero\": a device, not a SQLite file: /dev/zero\n");
}

TEST_F(ProgramTest, ColourOnlyOnATerminalAndNeverWithNoColor) {
  const std::vector<std::string> args = {"--tables", "orders|notes"};
  const std::string plain =
      "Orders: only in DB 1\n"
      "Summary: 2 tables in DB 1, 1 in DB 2: 1 same, 0 differ, 1 only in DB 1, 0 only in DB 2, 0 "
      "not checked; 0 field differences, 0 notes\n";
  const std::string coloured =
      "\033[1mOrders\033[0m: \033[31monly in DB 1\033[0m\n"
      "\033[1mSummary: 2 tables in DB 1, 1 in DB 2: 1 same, 0 differ, 1 only in DB 1, 0 only in "
      "DB 2, 0 not checked; 0 field differences, 0 notes\033[0m\n";
  struct Case {
    bool terminal;
    std::optional<std::string> noColor;
    std::string out;
  };
  const std::vector<Case> cases = {
      {true, std::nullopt, coloured},
      {true, "", coloured},
      {true, "1", plain},
      {false, std::nullopt, plain},
  };
  for (const Case& c : cases) {
    Process::Options options;
    options.stdoutTerminal = c.terminal;
    if (c.noColor) options.env["NO_COLOR"] = *c.noColor;
    const Outcome outcome = Pair(args, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.out) << c.terminal << " " << c.noColor.value_or("(unset)");
  }
  // Not in a file, even with the terminal on standard output.
  Process::Options terminal;
  terminal.stdoutTerminal = true;
  std::vector<std::string> toFile = args;
  toFile.insert(toFile.end(), {"-o", "report.txt"});
  EXPECT_EQ(Pair(toFile, terminal).out, "");
  EXPECT_EQ(ReadFile(dir_.path() / "report.txt"), plain);
}

TEST_F(ProgramTest, BadArgumentsAreRefusedNamingTheArgumentAndTheReason) {
  std::filesystem::create_directory(dir_.path() / "folder");
  {
    std::ofstream notADatabase(dir_.path() / "notes.txt");
    notADatabase << "These are not the tables you are looking for.\n";
  }
  struct Case {
    std::string db1;
    std::string db2;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"mysql://ann:secret@db.example", "two.sqlite",
       "DB 1 \"mysql://ann:***@db.example\": the database name is missing"},
      {"one.sqlite", "mysql://ann:s%3Fcret@[::1/shop",
       "DB 2 \"mysql://ann:***@[::1/shop\": the IPv6 address has no closing ]"},
      // Passwords holding "/" and "?", and parameters that name a password
      // in capitals or escaped.
      {"mysql://ann:s3cr/et@db.example:x/shop", "two.sqlite",
       "DB 1 \"mysql://ann:***@db.example:x/shop\": the port is not a number from 1 to 65535"},
      {"one.sqlite", "postgresql://h/db?PASSWORD=s3cr/et&pass%77ord=s3cr?et&port=0",
       "DB 2 \"postgresql://h/db?PASSWORD=***&pass%77ord=***&port=0\": the port is not a "
       "number from 1 to 65535"},
      // A server's address without its scheme.
      {"one.sqlite", "ann@db.example/shop",
       "DB 2 \"ann@db.example/shop\": no such file: ann@db.example/shop (did you mean "
       "mysql://ann@db.example/shop, postgresql://ann@db.example/shop or "
       "cubesql://ann@db.example/shop?)"},
      {"ann:secret@localhost:5432/shop", "two.sqlite",
       "DB 1 \"ann:***@localhost:5432/shop\": unknown scheme \"ann\" (mysql, mariadb, cubesql, "
       "postgresql, postgres and sqlite are known) (did you mean "
       "postgresql://ann:***@localhost:5432/shop?)"},
      {"cubesql://u@h:99999/music", "two.sqlite",
       "DB 1 \"cubesql://u@h:99999/music\": the port is not a number from 1 to 65535"},
      {"one.sqlite", "ftp://files.example/x.db",
       "DB 2 \"ftp://files.example/x.db\": unknown scheme \"ftp\" (mysql, mariadb, cubesql, "
       "postgresql, postgres and sqlite are known)"},
      {"missing.sqlite", "two.sqlite", "DB 1 \"missing.sqlite\": no such file: missing.sqlite"},
      {"one.sqlite", "sqlite:/nonexistent/x%20y.db",
       "DB 2 \"sqlite:/nonexistent/x%20y.db\": no such file: /nonexistent/x y.db"},
      {"folder", "two.sqlite", "DB 1 \"folder\": a directory, not a SQLite file: folder"},
      {"one.sqlite", "notes.txt", "DB 2 \"notes.txt\": cannot connect: file is not a database"},
  };
  for (const Case& c : cases) {
    const Outcome text = Diff({c.db1, c.db2});
    EXPECT_EQ(text.status, 2) << c.message;
    EXPECT_EQ(text.out, "") << c.message;
    EXPECT_EQ(text.err, "vantrix-diff: " + c.message + "\n");
    EXPECT_EQ(text.err.find("secret"), std::string::npos);
    EXPECT_EQ(text.err.find("s3cr"), std::string::npos);

    const Outcome json = Diff({"--format", "json", c.db1, c.db2});
    EXPECT_EQ(json.status, 2) << c.message;
    EXPECT_EQ(json.err, "vantrix-diff: " + c.message + "\n");
    EXPECT_EQ(SchemaComplaints(json.out), "") << json.out;
    Json doc = Json::parse(json.out);
    EXPECT_EQ(doc["status"], "error");
    EXPECT_EQ(doc["error"]["message"], c.message);
    EXPECT_EQ(json.out.find("s3cr"), std::string::npos);
  }
}

TEST_F(ProgramTest, ACommandLineThatCannotBeReadWritesNoReport) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: the argument library's own
  };
  const std::vector<Case> cases = {
      {{"--format", "json", "one.sqlite"}, ""},
      {{"--format", "json", "--bogus", "one.sqlite", "two.sqlite"}, "unknown option --bogus"},
      {{"--fromat", "json", "one.sqlite", "two.sqlite"},
       "unknown option --fromat (did you mean --format?)"},
      {{"--tabels=x", "one.sqlite", "two.sqlite"},
       "unknown option --tabels (did you mean --tables?)"},
      {{"-x", "one.sqlite", "two.sqlite"}, "unknown option -x"},
      {{"--format", "xml", "one.sqlite", "two.sqlite"}, ""},
      {{"--format", "json", "--one-way", "--strict", "one.sqlite", "two.sqlite"}, ""},
      {{"--format", "json", "--quiet", "-o", "x.json", "one.sqlite", "two.sqlite"}, ""},
      {{"--format", "json", "one.sqlite", "two.sqlite", "three.sqlite"},
       "too many arguments: DB1 and DB2 are two, and \"three.sqlite\" is one more"},
      {{"one.sqlite", "two.sqlite", "mysql://u:secret@h/a", "b"},
       "too many arguments: DB1 and DB2 are two, and \"mysql://u:***@h/a\", \"b\" are more"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Diff(c.args);
    EXPECT_EQ(outcome.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.err.rfind("vantrix-diff: ", 0), 0U) << outcome.err;
    EXPECT_NE(outcome.err.find("Run vantrix-diff --help for more."), std::string::npos);
    if (!c.message.empty()) {
      EXPECT_EQ(outcome.err,
                "vantrix-diff: " + c.message + "\nRun vantrix-diff --help for more.\n");
    }
  }
}

TEST(ProgramInfoTest, VersionIsTheWindowsAndHelpHasExamples) {
  const Outcome version = RunDiff({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vantrix-diff 2024.7.1\n");
  EXPECT_EQ(version.out, "vantrix-diff " + std::to_string(App::kMajorVersion) + "." +
                             std::to_string(App::kMinorVersion) + "." +
                             std::to_string(App::kBugVersion) + "\n");

  const Outcome help = RunDiff({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part :
       {"Usage: vantrix-diff [OPTIONS] DB1 [DB2...]", "mysql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE",
        "cubesql://", "postgresql://", "sqlite:PATH", "VANTRIX_DB1_PASSWORD",
        "Exit status:", "error document", "Examples:\n  vantrix-diff "}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

// The cubeSQL test server in this process, the program pointed at its port.
class CubeSqlProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    cube_.Execute(
        "CREATE TABLE Artist (ArtistId INTEGER NOT NULL, Name NVARCHAR(120));"
        "CREATE TABLE Album (AlbumId INTEGER, Title NVARCHAR(160), ArtistId INTEGER);"
        "CREATE VIEW ArtistNames AS SELECT Name FROM Artist;");
  }
  std::string Url(const std::string& user) const {
    return "cubesql://" + user + "@127.0.0.1:" + std::to_string(cube_.Port()) + "/music";
  }
  FakeCubeSqlServer cube_{"admin", "s3cret", "music"};
  TempSqlite sqlite_{
      "CREATE TABLE Artist (ArtistId INTEGER NOT NULL, Name NVARCHAR(120));"
      "CREATE TABLE Album (AlbumId INTEGER, Title NVARCHAR(160), ArtistId TEXT);"};
  const std::string expected_ =
      "Album: fields differ\n"
      "  ArtistId: type differs (DB 1: INTEGER (3-Integer), DB 2: TEXT (5-Text or VarChar))\n"
      "ArtistNames: only in DB 1\n"
      "Summary: 3 tables in DB 1, 2 in DB 2: 1 same, 1 differ, 1 only in DB 1, 0 only in DB 2, "
      "0 not checked; 1 field difference, 0 notes\n";
};

// Connecting works, reading the schema does not: trouble, with the server's
// reason, in every format.
TEST_F(CubeSqlProgramTest, ASchemaThatCannotBeReadAfterConnectingIsTrouble) {
  cube_.SetBehaviour({.refuseSelects = "not authorized to read the catalog"});
  const std::string message = "DB 1 \"" + Url("admin:***") +
                              "\": cannot read the schema: not authorized to read the catalog";
  const Outcome text = RunDiff({Url("admin:s3cret"), sqlite_.path().string()});
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "vantrix-diff: " + message + "\n");
  const Outcome json = RunDiff({"-f", "json", Url("admin:s3cret"), sqlite_.path().string()});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(Json::parse(json.out)["error"]["message"], message);
}

TEST_F(CubeSqlProgramTest, ComparesAgainstSQLiteInChunksAndCompressed) {
  FakeCubeSqlServer::Behaviour chunked;
  chunked.chunkRows = 1;
  chunked.compress = true;
  cube_.SetBehaviour(chunked);
  const Outcome outcome = RunDiff({Url("admin:s3cret"), sqlite_.path().string()});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, expected_);
  EXPECT_EQ(outcome.err, "");
  EXPECT_GT(cube_.ChunkAcks(), 0);
}

TEST_F(CubeSqlProgramTest, PasswordsComeFromTheUrlFirstThenTheEnvironment) {
  struct Case {
    std::string user;
    std::optional<std::string> db1Password;
    int status;
  };
  const std::vector<Case> cases = {
      {"admin", "s3cret", 1},       {"admin:s3cret", "wrong", 1},  // the URL wins
      {"admin:wrong", "s3cret", 2},                                // the URL wins
      {"admin", "wrong", 2},        {"admin", std::nullopt, 2},  // no terminal, so nothing is asked
  };
  for (const Case& c : cases) {
    Process::Options options;
    options.env["VANTRIX_DB1_PASSWORD"] = c.db1Password;
    options.env["VANTRIX_DB2_PASSWORD"] = "s3cret";  // DB 2's, not DB 1's
    const Outcome outcome = RunDiff({Url(c.user), sqlite_.path().string()}, options);
    EXPECT_EQ(outcome.status, c.status) << c.user << " " << c.db1Password.value_or("-");
    EXPECT_EQ(outcome.err.find("Password for"), std::string::npos);
    if (c.status == 2) {
      // Without any password the message says where to give one.
      const bool given = c.db1Password || c.user.find(':') != std::string::npos;
      const std::string start =
          "vantrix-diff: DB 1 \"" +
          Url(c.user.find(':') == std::string::npos ? c.user : "admin:***") + "\": " +
          (given ? "cannot connect to 127.0.0.1:" + std::to_string(cube_.Port()) + ": "
                 : "no password for DB 1: put it in the URL, set VANTRIX_DB1_PASSWORD, or run on "
                   "a terminal (the server said: ");
      EXPECT_EQ(outcome.err.rfind(start, 0), 0U) << outcome.err;
    } else {
      EXPECT_EQ(outcome.out, expected_);
    }
  }
}

TEST_F(CubeSqlProgramTest, APasswordIsAskedForOnTheTerminalWithoutEcho) {
  Process::Options options;
  options.stdinTerminal = true;
  Process process(VANTRIX_DIFF_BINARY, {Url("admin"), sqlite_.path().string()},
                  DiffOptions(options));
  const std::string prompt = "Password for DB 1 (" + Url("admin") + "): ";
  ASSERT_TRUE(process.WaitForErr(prompt));
  process.Type("s3cret\n");
  const Outcome outcome = process.Finish();
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, expected_);
  EXPECT_EQ(outcome.err, prompt + "\n");
  // The line break is echoed, the password is not.
  EXPECT_EQ(outcome.terminal, "\n");
}

// Interrupted at the password prompt, the program gives the terminal back
// as it found it: echoing.
TEST_F(CubeSqlProgramTest, InterruptedAtThePromptTheTerminalEchoesAgain) {
  Process::Options options;
  options.stdinTerminal = true;
  Process process(VANTRIX_DIFF_BINARY, {Url("admin"), sqlite_.path().string()},
                  DiffOptions(options));
  ASSERT_TRUE(process.WaitForErr("Password for DB 1"));
  EXPECT_FALSE(process.TerminalEchoes());
  process.Signal(SIGINT);
  const Outcome outcome = process.Finish();
  EXPECT_EQ(outcome.status, 128 + SIGINT);
  EXPECT_TRUE(process.TerminalEchoes());
}

TEST(UnreachableProgramTest, AServerThatCannotBeReachedIsTrouble) {
  TempSqlite sqlite("CREATE TABLE t (a INTEGER);");
  const std::string port = std::to_string(ClosedLoopbackPort());
  const std::string at = "@127.0.0.1:" + port + "/shop";
  for (const auto& [url, masked] : std::vector<std::pair<std::string, std::string>>{
           {"mysql://ann:pw" + at, "mysql://ann:***" + at},
           {"cubesql://ann:pw" + at, "cubesql://ann:***" + at}}) {
    const std::string shown =
        "DB 2 \"" + masked + "\": cannot connect to 127.0.0.1:" + port + ": ";
    const Outcome text = RunDiff({sqlite.path().string(), url});
    EXPECT_EQ(text.status, 2) << url;
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err.rfind("vantrix-diff: " + shown, 0), 0U) << text.err;

    const Outcome json = RunDiff({"--format", "json", sqlite.path().string(), url});
    EXPECT_EQ(json.status, 2) << url;
    EXPECT_EQ(SchemaComplaints(json.out), "") << json.out;
    EXPECT_EQ(
        "vantrix-diff: " + Json::parse(json.out)["error"]["message"].get<std::string>() + "\n",
        json.err);
  }
}

}  // namespace
}  // namespace vantrix::test

namespace vantrix::test {
namespace {

// The declared types of one MariaDB schema against another's and against
// SQLite's, on the real server: lengths, precision and scale, unsigned and
// enum values are findings, --strict or not; display widths are not. A
// SQLite view's computed column has no type to compare.
TEST(DeclaredTypeProgramTest, DetailsOfOneTypeCodeAreFindings) {
  VANTRIX_REQUIRE_MARIADB(server);
  CreateMariaDbSchema(server, "vx_cli_types_1",
                      "CREATE TABLE t (name VARCHAR(30), price DECIMAL(10,2), n INT,"
                      " k INT(11), mood ENUM('a','b'));"
                      "CREATE VIEW v AS SELECT price AS total FROM t;");
  CreateMariaDbSchema(server, "vx_cli_types_2",
                      "CREATE TABLE t (name VARCHAR(60), price DECIMAL(12,4), n INT UNSIGNED,"
                      " k INT, mood ENUM('a','c'));"
                      "CREATE VIEW v AS SELECT price AS total FROM t;");
  const auto url = [&](const char* database) {
    return "mysql://" + server.user + ":" + server.password + "@" + server.host + ":" +
           std::to_string(server.port) + "/" + database;
  };
  for (const bool strict : {false, true}) {
    std::vector<std::string> args = {url("vx_cli_types_1"), url("vx_cli_types_2")};
    if (strict) args.insert(args.begin(), "--strict");
    const Outcome outcome = RunDiff(args);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.out,
              "t: fields differ\n"
              "  name: declared type differs (DB 1: varchar(30) (5-Text or VarChar), DB 2: "
              "varchar(60) (5-Text or VarChar); length 30 vs 60)\n"
              "  price: declared type differs (DB 1: decimal(10,2) (13-Decimal), DB 2: "
              "decimal(12,4) (13-Decimal); precision 10 vs 12; scale 2 vs 4)\n"
              "  n: declared type differs (DB 1: int(11) (3-Integer), DB 2: int(10) unsigned "
              "(3-Integer); unsigned in DB 2 only)\n"
              "  mood: declared type differs (DB 1: enum('a','b') (5-Text or VarChar), DB 2: "
              "enum('a','c') (5-Text or VarChar); values 'a','b' vs 'a','c')\n"
              "v: fields differ\n"
              "  total: declared type differs (DB 1: decimal(10,2) (13-Decimal), DB 2: "
              "decimal(12,4) (13-Decimal); precision 10 vs 12; scale 2 vs 4)\n"
              "Summary: 2 tables in DB 1, 2 in DB 2: 0 same, 2 differ, 0 only in DB 1, 0 only in "
              "DB 2, 0 not checked; 5 field differences, 0 notes\n")
        << (strict ? "--strict" : "");
  }

  TempSqlite sqlite(
      "CREATE TABLE t (name VARCHAR(30), price DECIMAL(10,2), n INT, k INT, mood TEXT);"
      "CREATE VIEW v AS SELECT price * 2 AS total FROM t;");
  const Outcome cross = RunDiff({"--columns-only", sqlite.path().string(), url("vx_cli_types_1")});
  EXPECT_EQ(cross.status, 0) << cross.err;
  EXPECT_EQ(cross.out,
            "v: same\n"
            "  note: total: type not comparable (DB 1: no declared type (0-Null), DB 2: "
            "decimal(10,2) (13-Decimal))\n"
            "Summary: 2 tables in DB 1, 2 in DB 2: 2 same, 0 differ, 0 only in DB 1, 0 only in "
            "DB 2, 0 not checked; 0 field differences, 1 note\n");
}

}  // namespace
}  // namespace vantrix::test

namespace vantrix::test {
namespace {

// No report and no message ever holds a password: every format, with the
// password given in the URL, in the environment and at the prompt, for a
// comparison that works and for one that fails after logging in.
TEST(PasswordProgramTest, NoReportOrMessageHoldsThePassword) {
  VANTRIX_REQUIRE_MARIADB(server);
  const std::string secret = "Zq7-Sekret/pw";
  RunMariaDbSql(server,
                "DROP USER IF EXISTS 'vx_reporter'@'127.0.0.1';"
                "CREATE USER 'vx_reporter'@'127.0.0.1' IDENTIFIED BY '" + secret + "';"
                "GRANT SELECT ON *.* TO 'vx_reporter'@'127.0.0.1';");
  CreateMariaDbSchema(server, "vx_cli_secret", "CREATE TABLE t (a INT, b TEXT);");
  TempDir dir;
  const std::string sqlite = (dir.path() / "one.sqlite").string();
  {
    TempSqlite made("CREATE TABLE t (a INTEGER); CREATE TABLE u (x TEXT);");
    std::filesystem::copy_file(made.path(), sqlite);
  }
  const std::string at = "@127.0.0.1:" + std::to_string(server.port) + "/";
  enum class Source { kUrl, kEnvironment, kPrompt };
  for (const Source source : {Source::kUrl, Source::kEnvironment, Source::kPrompt}) {
    for (const char* database : {"vx_cli_secret", "vx_cli_no_such_database"}) {
      for (const char* format : {"text", "json", "markdown", "html", "junit"}) {
        const std::string url = "mysql://vx_reporter" +
                                (source == Source::kUrl ? ":" + secret : std::string()) + at +
                                database;
        Process::Options options = DiffOptions({.workDir = dir.path().string()});
        if (source == Source::kEnvironment) options.env["VANTRIX_DB2_PASSWORD"] = secret;
        options.stdinTerminal = source == Source::kPrompt;
        const std::string report = (dir.path() / "report").string();
        Process process(VANTRIX_DIFF_BINARY, {"-f", format, "-o", report, sqlite, url}, options);
        if (source == Source::kPrompt) {
          ASSERT_TRUE(process.WaitForErr("Password for DB 2"));
          process.Type(secret + "\n");
        }
        const Outcome outcome = process.Finish();
        const std::string what = std::string(format) + " " + database + " " +
                                 std::to_string(static_cast<int>(source));
        EXPECT_EQ(outcome.status, std::string(database) == "vx_cli_secret" ? 1 : 2)
            << what << ": " << outcome.err;
        const std::string written = std::filesystem::exists(report) ? ReadFile(report) : "";
        for (const std::string* seen : {&outcome.out, &outcome.err, &outcome.terminal, &written}) {
          EXPECT_EQ(seen->find("Sekret"), std::string::npos) << what << ": " << *seen;
        }
        std::filesystem::remove(report);
      }
    }
  }
}

}  // namespace
}  // namespace vantrix::test

namespace vantrix::test {
namespace {

// Structure findings in every report format: the shop against itself with
// an index dropped, a foreign key's action and a default changed, and a
// check written otherwise.
TEST(StructureProgramTest, EveryFormatShowsTheStructureFindings) {
  const std::string shop = ReadFile(VANTRIX_SOURCE_DIR "/tests/fixtures/every_object/sqlite.sql");
  std::string changed = shop;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"CREATE INDEX idx_lines_product ON order_lines (product, qty);", ""},
           {"ON DELETE SET NULL\n);", "ON DELETE CASCADE\n);"},
           {"DEFAULT 'new'", "DEFAULT 'open'"},
           {"CHECK (qty > 0)", "CHECK ( QTY>0 )"}}) {
    changed.replace(changed.find(from), from.size(), to);
  }
  TempDir dir;
  {
    TempSqlite one(shop);
    TempSqlite two(changed);
    std::filesystem::copy_file(one.path(), dir.path() / "one.sqlite");
    std::filesystem::copy_file(two.path(), dir.path() / "two.sqlite");
  }
  const auto run = [&](std::vector<std::string> args) {
    args.push_back("one.sqlite");
    args.push_back("two.sqlite");
    return RunDiff(args, {.workDir = dir.path().string()});
  };
  const Outcome text = run({});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(text.out,
            "employees: structure differs\n"
            "  foreign key fk_employees_manager: differs (DB 1: FOREIGN KEY (manager_id) "
            "REFERENCES employees (id) ON DELETE SET NULL, DB 2: FOREIGN KEY (manager_id) "
            "REFERENCES employees (id) ON DELETE CASCADE)\n"
            "orders: structure differs\n"
            "  default of status: differs (DB 1: DEFAULT 'new', DB 2: DEFAULT 'open')\n"
            "order_lines: structure differs\n"
            "  index idx_lines_product: only in DB 1 (DB 1: CREATE INDEX idx_lines_product ON "
            "order_lines (product, qty))\n"
            "Summary: 6 tables in DB 1, 6 in DB 2: 3 same, 3 differ, 0 only in DB 1, 0 only in "
            "DB 2, 0 not checked; 0 field differences, 3 structure differences, 0 notes\n");

  // Left out, or only the fields: the same.
  EXPECT_EQ(run({"--ignore", "defaults,indexes", "--ignore", "foreign-keys"}).status, 0);
  EXPECT_EQ(run({"--columns-only"}).status, 0);
  EXPECT_EQ(run({"--one-way"}).status, 0);
  const Outcome bogus = run({"--ignore", "tables"});
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.out, "");

  const Outcome json = run({"-f", "json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(SchemaComplaints(json.out), "");
  const Json doc = Json::parse(json.out);
  EXPECT_EQ(doc["summary"]["structure_differences"], 3);
  EXPECT_EQ(doc["tables"][2]["name"], "orders");
  EXPECT_EQ(doc["tables"][2]["structure"],
            Json::parse(R"j([{"object": "default", "name": "status", "change": "differs",
                              "counts": true, "db1": "DEFAULT 'new'",
                              "db2": "DEFAULT 'open'"}])j"));
  EXPECT_EQ(doc["tables"][3]["structure"][0]["db2"], nullptr);

  const Outcome markdown = run({"-f", "markdown"});
  EXPECT_NE(markdown.out.find("| Structure | Finding | DB 1 | DB 2 |\n|---|---|---|---|\n"
                              "| default of status | differs | DEFAULT 'new' | DEFAULT 'open' |\n"),
            std::string::npos)
      << markdown.out;
  const Outcome junit = run({"-f", "junit"});
  EXPECT_NE(junit.out.find("index idx_lines_product: only in DB 1 (DB 1: CREATE INDEX "
                           "idx_lines_product ON order_lines (product, qty))"),
            std::string::npos)
      << junit.out;
  const Outcome html = run({"-f", "html"});
  EXPECT_NE(html.out.find("<td>default of status</td><td class=\"finding\">differs</td>"),
            std::string::npos)
      << html.out;
}

}  // namespace
}  // namespace vantrix::test
