// vantrix-diff's work: reading the sides, comparing them, writing the
// report (or, with --dump, the snapshot) whole or not at all.
#include "cli/Program.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <future>
#include <iostream>
#include <mutex>

#include "cli/ReportFile.h"
#include "cli/Side.h"
#include "cli/Terminal.h"
#include "compare/Findings.h"
#include "db/Ascii.h"
#include "db/TypeDetails.h"
#include "migrate/Script.h"
#include "migrate/Verify.h"
#include "report/Report.h"
#include "report/Text.h"
#include "snapshot/Snapshot.h"

namespace vantrix::cli {
namespace {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the running
// proof to stop instead of ending the program; Raise ends it then with
// the signal caught, so that its status says so (130, 143, ...).
class StopGuard {
public:
  StopGuard() {
    caught = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler == SIG_IGN) continue;  // ignored it stays (nohup, &)
      struct sigaction action {};
      action.sa_handler = &Stop;
      action.sa_flags = SA_RESTART;  // the client libraries' reads go on
      sigemptyset(&action.sa_mask);
      sigaction(kSignals[i], &action, nullptr);
    }
  }
  ~StopGuard() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  StopGuard(const StopGuard&) = delete;
  StopGuard& operator=(const StopGuard&) = delete;
  [[nodiscard]] int Caught() const { return caught; }
  [[noreturn]] void Raise() const {
    const int signal = caught;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);
  }

private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static inline volatile std::sig_atomic_t caught = 0;
  static void Stop(int signal) {
    if (caught == 0) caught = signal;
    migrate::StopVerifying();
  }
  std::array<struct sigaction, kSignals.size()> previous_{};
};

class Program {
public:
  explicit Program(Arguments args) : args_(std::move(args)) {}
  // Anything unforeseen is trouble too, reported as such.
  int Run() {
    try {
      return args_.dump ? Dump() : Compare();
    } catch (const std::exception& e) {
      return Trouble(e.what());
    }
  }

private:
  // Reports trouble: the message on standard error and, in JSON mode, an
  // error document where the report would have gone.
  int Trouble(const std::string& message);
  int Compare();
  // --dump: one database's whole structure written as a snapshot.
  int Dump();
  // Checks --output and decides where reports go; false with the trouble told.
  bool PrepareOutput();
  // Writes what `write` writes where the report goes: standard output, or
  // the --output file, whole or not at all. False, with the trouble told,
  // when it cannot be written.
  bool WriteOut(const std::function<void(std::ostream&)>& write);
  // Refuses an --output or --sql that is one of the compared files or the
  // scratch database.
  bool OutputIsNoSide(const Side& side);
  static bool NamesSide(const std::string& path, const Side& side);
  static std::string SideName(const Side& side);
  // --check-rows: counts in DB 2, in a read-only session, the rows that
  // would break each step held back only for what rows may do: by step
  // title, empty when none does, else what the rows do. False with the
  // failure when DB 2 cannot be reached.
  bool CheckRows(Side& db2, const migrate::Script& script,
                 std::map<std::string, std::string>& found, std::string& failure);
  // Resolves a side's argument; false with the trouble told.
  bool Resolve(Side& side);
  // Reads a side in the detail the options ask for.
  bool Read(Side& side, std::string& failure) {
    return ReadSide(side,
                    ReadsStructure() ? db::Detail::kStructure : db::Detail::kColumns, failure);
  }
  // The whole structure is read and compared unless only fields are asked
  // for: --one-way (the window's question) or --columns-only.
  [[nodiscard]] bool ReadsStructure() const {
    return args_.dump || (!args_.oneWay && !args_.columnsOnly);
  }
  bool ReadBoth(Side& db1, Side& db2);
  // The SQL that makes DB 2 like DB 1: as the report, or to --sql FILE
  // beside it; proved first on a scratch copy when DB 2 is SQLite.
  int WriteSql(const Side& db1, Side& db2, Side& scratch, const report::Report& report,
               std::vector<migrate::Rename> renames, bool asReport);
  // Checks --verify's URL before anything is read: DB 2's engine, not one
  // of the compared databases. False with the trouble told.
  bool PrepareScratch(const Side& db1, const Side& db2, Side& scratch);

  Arguments args_;
  report::Format format_ = report::Format::kText;
  // Whether a report (or an error document) is written at all: not with
  // --quiet, nor once the output is found unfit.
  bool writes_ = false;
  bool toFile_ = false;  // to --output, not standard output
};

int Program::Trouble(const std::string& message) {
  // Names and server texts may hold anything: nothing reaches the terminal
  // that could steer it or reorder what it shows.
  std::cerr << "vantrix-diff: " << report::text::Plain(message) << '\n';
  if (writes_ && format_ == report::Format::kJson) {
    // Once only: a failure to write the document is not told again in one.
    writes_ = false;
    WriteOut([&](std::ostream& out) {
      report::WriteJsonError(out, message, report::GeneratedAtNow());
    });
  }
  return kExitTrouble;
}

bool Program::WriteOut(const std::function<void(std::ostream&)>& write) {
  std::string reason;
  if (!toFile_) {
    errno = 0;
    write(std::cout);
    std::cout.flush();
    if (std::cout) return true;
    reason = errno != 0 ? std::strerror(errno) : "the write failed";
    writes_ = false;
    Trouble("cannot write to standard output: " + reason);
    return false;
  }
  ReportFile file;
  if (file.Open(args_.output, reason)) {
    write(file.Stream());
    if (file.Commit(reason)) return true;
  }
  writes_ = false;
  Trouble("cannot write --output \"" + args_.output + "\": " + reason);
  return false;
}

bool Program::OutputIsNoSide(const Side& side) {
  if (toFile_ && NamesSide(args_.output, side)) {
    writes_ = false;  // not even an error document: it would overwrite the database
    Trouble("--output \"" + args_.output + "\" is " + SideName(side) + "'s file; the report would overwrite the " +
            (side.url.engine == "Snapshot" ? "snapshot" : "database"));
    return false;
  }
  if (!args_.sqlFile.empty() && NamesSide(args_.sqlFile, side)) {
    writes_ = false;
    Trouble("--sql \"" + args_.sqlFile + "\" is " + SideName(side) +
            "'s file; the script would overwrite the " +
            (side.url.engine == "Snapshot" ? "snapshot" : "database"));
    return false;
  }
  return true;
}

bool Program::NamesSide(const std::string& path, const Side& side) {
  if (side.url.engine != "SQLite" && side.url.engine != "Snapshot") return false;
  if (side.url.file.empty() || side.url.file == ":memory:") return false;
  // The same file however it is spelled (links, ./, another case): the
  // same device and inode.
  std::error_code ec;
  return std::filesystem::equivalent(path, side.url.file, ec);
}

std::string Program::SideName(const Side& side) {
  return side.number == 0 ? std::string("the --verify database")
                          : "DB " + std::to_string(side.number);
}

bool Program::Resolve(Side& side) {
  if (auto refused = cli::Resolve(side)) {
    Trouble(*refused);
    return false;
  }
  return true;
}

bool Program::ReadBoth(Side& db1, Side& db2) {
  // Only on a terminal, and never with --quiet: a pipe or a log gets no
  // line to erase. The line names the sides, never a password.
  std::optional<ProgressLine> progress;
  const auto reading = [](const Side& side) {
    return "DB " + std::to_string(side.number) + " (" +
           report::text::Plain(cli::Describe(side.url)) + ")";
  };
  if (!args_.quiet && IsTerminal(STDERR_FILENO)) {
    progress.emplace(STDERR_FILENO, "Reading " + reading(db1) + " and " + reading(db2) + "...");
  }
  // Each side on its own connection, at the same time: the wait is the
  // slower side's, not the sum of both. When one side is done, the line
  // names the side still being read.
  std::string failure1;
  std::string failure2;
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;  // 1: DB 1 first, 2: DB 2 first, 3: both
  const auto readSide = [&](Side& side, std::string& failure) {
    const bool read = Read(side, failure);
    {
      std::lock_guard lock(mutex);
      done |= side.number;
    }
    finished.notify_all();
    return read;
  };
  // Two databases of one server: the statements that open all their tables
  // take turns (see db::Database::TableOpeningTurn).
  if (db1.database && db2.database && db1.url.engine == db2.url.engine &&
      db1.url.host == db2.url.host && db1.url.port == db2.url.port) {
    db1.database->TableOpeningTurn = db2.database->TableOpeningTurn =
        std::make_shared<std::mutex>();
    db1.database->OpensTablesFirst = true;
  }
  auto first = std::async(std::launch::async, [&] { return readSide(db1, failure1); });
  auto second = std::async(std::launch::async, [&] { return readSide(db2, failure2); });
  {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done != 0; });
    if (progress && done != 3) {
      progress->Update("Reading " + reading(done == 1 ? db2 : db1) + "...");
    }
  }
  const bool read1 = first.get();
  const bool read2 = second.get();
  if (progress) progress->Done();
  if (!read1) {
    Trouble(failure1);
    return false;
  }
  if (!read2) {
    Trouble(failure2);
    return false;
  }
  return true;
}

bool Program::PrepareOutput() {
  toFile_ = !args_.output.empty() && args_.output != "-";
  if (toFile_) {
    // Nothing is made yet: the report goes to a temporary file beside the
    // target once the comparison is made, and replaces the target whole.
    if (std::string reason; !CanWriteReport(args_.output, reason)) {
      Trouble("cannot write --output \"" + args_.output + "\": " + reason);
      return false;
    }
  }
  writes_ = !args_.quiet;
  return true;
}

int Program::Dump() {
  // Trouble is told on standard error only: a snapshot file gets no error
  // document.
  format_ = report::Format::kText;
  if (!PrepareOutput()) return kExitTrouble;
  Side side{1, args_.db1, {}, {}, {}};
  if (!Resolve(side) || !OutputIsNoSide(side)) return kExitTrouble;
  FindPassword(side, true);
  std::string failure;
  if (!Read(side, failure)) return Trouble(failure);
  // A time stamp only when asked for, so that two dumps of an unchanged
  // database are the same bytes.
  std::optional<std::string> when;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    when = report::GeneratedAtNow();
  }
  if (writes_ &&
      !WriteOut([&](std::ostream& out) { snapshot::WriteSnapshot(out, side.schema, when); })) {
    return kExitTrouble;
  }
  return kExitSame;
}

int Program::Compare() {
  const bool sqlReport = args_.format == "sql";
  format_ = sqlReport ? report::Format::kText : *report::FormatNamed(args_.format);
  if (!PrepareOutput()) return kExitTrouble;
  if ((sqlReport || !args_.sqlFile.empty()) && !ReadsStructure()) {
    return Trouble("the SQL needs the whole structure: not with --one-way or --columns-only");
  }
  std::vector<migrate::Rename> renames;
  for (const std::string& text : args_.renames) {
    const std::size_t dot = text.find('.');
    const std::size_t eq = text.find('=', dot == std::string::npos ? 0 : dot);
    if (dot == std::string::npos || eq == std::string::npos || dot == 0 || eq == dot + 1 ||
        eq + 1 == text.size()) {
      return Trouble("--rename \"" + text + "\" is not TABLE.OLD=NEW");
    }
    renames.push_back({text.substr(0, dot), text.substr(dot + 1, eq - dot - 1),
                       text.substr(eq + 1)});
  }
  std::string error;
  auto scope = compare::TableScope::Make(args_.tables, args_.exclude, error);
  if (!scope) return Trouble("bad regular expression: " + error);

  Side db1{1, args_.db1, {}, {}, {}};
  Side db2{2, args_.db2, {}, {}, {}};
  if (!Resolve(db1) || !Resolve(db2)) return kExitTrouble;
  if (!OutputIsNoSide(db1) || !OutputIsNoSide(db2)) return kExitTrouble;
  Side scratch{0, args_.verify, {}, {}, {}};
  if (!args_.verify.empty()) {
    if (!sqlReport && args_.sqlFile.empty()) {
      return Trouble("--verify proves the SQL script: give it with --format sql or --sql FILE");
    }
    if (!PrepareScratch(db1, db2, scratch)) return kExitTrouble;
    if (!OutputIsNoSide(scratch)) return kExitTrouble;
  }
  FindPassword(db1, true);
  FindPassword(db2, true);
  if (!args_.verify.empty()) FindPassword(scratch, true);
  if (!ReadBoth(db1, db2)) return kExitTrouble;

  report::Report report;
  report.options.oneWay = args_.oneWay;
  report.options.strict = args_.strict;
  report.options.structure = ReadsStructure();
  for (const std::string& kind : args_.ignore) {
    report.options.ignore.push_back(*compare::IgnorableNamed(kind));
  }
  report.options.scope = std::move(*scope);
  report.findings = compare::FindDifferences(db1.schema, db2.schema, report.options);
  const bool scoped = !args_.tables.empty() || !args_.exclude.empty();
  if (scoped && report.findings.counts.db1Tables == 0 && report.findings.counts.db2Tables == 0) {
    std::string patterns;
    for (const std::string& p : args_.tables) patterns += " --tables \"" + p + "\"";
    for (const std::string& p : args_.exclude) patterns += " --exclude \"" + p + "\"";
    return Trouble("no table of DB 1 (" + std::to_string(db1.schema.tables.size()) +
                   ") or DB 2 (" + std::to_string(db2.schema.tables.size()) +
                   ") is left by" + patterns + "; patterns match whole names, letter case ignored");
  }
  report.db1 = Describe(db1);
  report.db2 = Describe(db2);
  report.generatedAt = report::GeneratedAtNow();
  if (sqlReport || !args_.sqlFile.empty()) {
    return WriteSql(db1, db2, scratch, report, std::move(renames), sqlReport);
  }
  if (writes_) {
    const bool colour = format_ == report::Format::kText && !toFile_ &&
                        IsTerminal(STDOUT_FILENO) &&
                        !(std::getenv("NO_COLOR") && *std::getenv("NO_COLOR"));
    if (!WriteOut([&](std::ostream& out) { report::Write(format_, out, report, colour); })) {
      return kExitTrouble;
    }
  }
  return report.findings.HasDifferences() ? kExitDifferences : kExitSame;
}

bool Program::PrepareScratch(const Side& db1, const Side& db2, Side& scratch) {
  ParsedUrl parsed = ParseDatabaseUrl(scratch.argument);
  if (!parsed.url) {
    Trouble(scratch.Shown() + ": " + parsed.error);
    return false;
  }
  scratch.url = std::move(*parsed.url);
  const DatabaseUrl& url = scratch.url;
  const db::Dialect wanted = db::DialectOf(db2.schema.engine.empty() ? db2.url.engine
                                                                      : db2.schema.engine);
  const db::Dialect given = db::DialectOf(url.engine);
  const auto engineText = [](db::Dialect d) {
    return d == db::Dialect::kMysql      ? std::string("a MariaDB/MySQL database")
           : d == db::Dialect::kPostgres ? std::string("a PostgreSQL database")
                                         : std::string("a SQLite file or :memory:");
  };
  if (url.engine == "Snapshot" || url.engine == "CubeSQLserver" || given != wanted) {
    Trouble(scratch.Shown() + ": the script is in DB 2's dialect, so it is proved on " +
            engineText(wanted));
    return false;
  }
  if (url.engine == "SQLite") {
    // :memory: is a scratch file of our own, removed after.
    if (url.file == ":memory:") return true;
    std::error_code ec;
    if (std::filesystem::is_directory(url.file, ec)) {
      Trouble(scratch.Shown() + ": a directory, not a SQLite file: " + url.file);
      return false;
    }
  } else if (url.database.empty()) {
    Trouble(scratch.Shown() + ": name the scratch database in the URL");
    return false;
  }
  // The compared databases are never written.
  for (const Side* side : {&db1, &db2}) {
    bool same = false;
    if (url.engine == "SQLite") {
      std::error_code ec;
      same = (side->url.engine == "SQLite" || side->url.engine == "Snapshot") &&
             std::filesystem::equivalent(url.file, side->url.file, ec);
    } else {
      const auto port = [](const DatabaseUrl& u) {
        return u.port > 0 ? u.port : db::DefaultPort(u.engine);
      };
      same = db::DialectOf(side->url.engine) == given &&
             db::AsciiLower(side->url.host) == db::AsciiLower(url.host) &&
             port(side->url) == port(url) && side->url.database == url.database;
    }
    if (same) {
      Trouble(scratch.Shown() + " is DB " + std::to_string(side->number) +
              ", which is compared and never written: name a scratch database");
      return false;
    }
  }
  scratch.database = db::CreateDatabase(url.engine);
  if (!scratch.database) {
    Trouble(scratch.Shown() + ": this build of vantrix-diff has no " + url.engine + " engine");
    return false;
  }
  scratch.database->Writable = true;
  return true;
}

// Who a server says it is, with the database the session is in: the same
// text for two sessions of one database, however they reached it. Empty
// when it cannot tell.
std::string ServerIdentity(db::Database& database, db::Dialect dialect) {
  const char* query =
      dialect == db::Dialect::kMysql
          ? "SELECT CONCAT_WS(', ', CONCAT('host ', @@hostname), CONCAT('port ', @@port), "
            "CONCAT('data in ', @@datadir), CONCAT('database ', DATABASE()))"
          : "SELECT 'port ' || current_setting('port') || ', started ' || "
            "pg_catalog.pg_postmaster_start_time() || ', database ' || "
            "pg_catalog.current_database()";
  auto rows = database.SelectSQL(query);
  if (!rows || rows->AfterLastRow()) return {};
  return rows->ColumnAt(0).StringValue();
}

bool Program::CheckRows(Side& db2, const migrate::Script& script,
                        std::map<std::string, std::string>& found, std::string& failure) {
  if (!db2.database) return true;  // a snapshot has no rows
  if (!ConnectSide(db2, failure)) return false;
  // Each count is bounded: one that runs past a minute is not counted,
  // and its step stays held back.
  const db::Dialect dialect = db::DialectOf(db2.url.engine);
  std::string prefix;
  if (dialect == db::Dialect::kMysql) prefix = "SET STATEMENT max_statement_time = 60 FOR ";
  if (dialect == db::Dialect::kPostgres) {
    db2.database->SelectSQL("SELECT pg_catalog.set_config('statement_timeout', '60s', false)");
  }
  for (const migrate::Step& step : script.steps) {
    if (!step.unsafe || !step.mayFailOnly || step.rowChecks.empty()) continue;
    std::string said;
    bool counted = true;
    for (const migrate::RowCheck& check : step.rowChecks) {
      if (check.query.empty()) {
        counted = false;
        continue;
      }
      auto rows = db2.database->SelectSQL(prefix + check.query);
      if (!rows || rows->AfterLastRow()) {
        counted = false;
        continue;
      }
      const std::string n = rows->ColumnAt(0).StringValue();
      if (n.empty() || n == "0") continue;
      said += (said.empty() ? "" : "; ") + n + " " + check.says;
    }
    if (!said.empty()) {
      found[step.what] = said;
    } else if (counted) {
      found[step.what] = "";
    } else {
      found[step.what] = "not every rule could be counted";
    }
  }
  db2.database->Close();
  return true;
}

int Program::WriteSql(const Side& db1, Side& db2, Side& scratch,
                      const report::Report& report, std::vector<migrate::Rename> renames,
                      bool asReport) {
  // The tables in scope, on both sides: copies only when patterns leave
  // some out (a large schema is not copied for nothing).
  const bool everything = args_.tables.empty() && args_.exclude.empty();
  const auto scoped = [&](const db::Schema& schema) {
    db::Schema out;
    out.engine = schema.engine;
    out.qualifier = schema.qualifier;
    for (const db::Table& t : schema.tables) {
      if (report.options.scope.Contains(t.name)) out.tables.push_back(t);
    }
    return out;
  };
  db::Schema copy1;
  db::Schema copy2;
  if (!everything) {
    copy1 = scoped(db1.schema);
    copy2 = scoped(db2.schema);
  }
  const db::Schema& schema1 = everything ? db1.schema : copy1;
  const db::Schema& schema2 = everything ? db2.schema : copy2;
  migrate::ScriptOptions options;
  options.allowUnsafe = args_.allowUnsafe;
  options.renames = std::move(renames);
  options.ignore = report.options.ignore;  // what the report leaves out, the script does too
  migrate::Script script = migrate::PlanScript(schema1, schema2, options);
  if (args_.checkRows && !args_.allowUnsafe && script.Held() > 0) {
    std::string failure;
    if (!CheckRows(db2, script, options.rowsChecked, failure)) {
      return Trouble(failure);
    }
    script = migrate::PlanScript(schema1, schema2, options);
  }
  const db::Dialect dialect = db::DialectOf(schema2.engine);
  migrate::Verification verification;
  // An interrupt or a termination while the proof runs stops it; its
  // scratch database is emptied, then the signal ends the program as it
  // would have.
  std::optional<StopGuard> guard;
  if ((scratch.database && dialect != db::Dialect::kSqlite) ||
      (dialect == db::Dialect::kSqlite && !args_.noVerify)) {
    guard.emplace();
  }
  if (scratch.database && dialect != db::Dialect::kSqlite) {
    std::string failure;
    if (!ConnectSide(scratch, failure)) return Trouble(failure);
    // Another spelling of a compared database's URL (a host name for its
    // address, another port forwarded to it) reaches it all the same: the
    // servers say who they are.
    for (const Side* side : {&db1, static_cast<const Side*>(&db2)}) {
      if (!side->database || db::DialectOf(side->url.engine) != dialect) continue;
      Side probe{side->number, side->argument, side->url, {}, {}};
      probe.database = db::CreateDatabase(side->url.engine);
      std::string ignored;
      if (!probe.database || !ConnectSide(probe, ignored)) continue;
      const std::string theirs = ServerIdentity(*probe.database, dialect);
      probe.database->Close();
      if (!theirs.empty() && theirs == ServerIdentity(*scratch.database, dialect)) {
        scratch.database->Close();
        return Trouble(scratch.Shown() + " reaches the same database as " + SideName(*side) +
                       " (the server names itself the same, " + theirs +
                       "), which is compared and never written: name a scratch database");
      }
    }
    verification =
        migrate::VerifyOnServer(*scratch.database, schema1, schema2, options, args_.allowUnsafe);
    scratch.database->Close();
  } else if (dialect == db::Dialect::kSqlite && !args_.noVerify) {
    const std::string path =
        scratch.database && scratch.url.file != ":memory:" ? scratch.url.file : std::string();
    verification = migrate::VerifyOnSqlite(schema1, schema2, script, args_.allowUnsafe, path,
                                           db2.url.engine == "SQLite" ? db2.url.file : "",
                                           options.ignore);
  }
  if (guard && guard->Caught() != 0) {
    if (!verification.cleanUp.empty()) {
      std::cerr << "vantrix-diff: " << scratch.Shown() << " could not be emptied again: "
                << report::text::Plain(verification.cleanUp) << '\n';
    }
    std::cerr << "vantrix-diff: stopped; the scratch database was left as it was found\n";
    guard->Raise();
  }
  guard.reset();
  migrate::ScriptHeader header{report::text::SideText(report.db1),
                               report::text::SideText(report.db2), *report.generatedAt,
                               report::ToolVersion()};
  const bool failed = verification.ran && !verification.failedStatement.empty();
  const auto write = [&](std::ostream& out) {
    // A script that failed its proof says so first, where no one can miss it.
    if (failed) {
      out << migrate::CommentLine("THIS SCRIPT FAILED ITS PROOF; do not apply it: " +
                                   report::text::OneLine(verification.failedStatement) + ": " +
                                   report::text::OneLine(verification.message));
    }
    migrate::WriteScript(out, script, header, args_.allowUnsafe);
    if (verification.ran) {
      out << "\n";
      for (const std::string& line : migrate::Describe(verification)) {
        out << migrate::CommentLine(line);
      }
    }
  };
  // A file gets only a script that passed its proof: a failing one would
  // replace an earlier good one. Standard output shows it, failure first.
  if (asReport) {
    if (writes_ && !(failed && toFile_) && !WriteOut(write)) return kExitTrouble;
  } else {
    if (writes_ &&
        !WriteOut([&](std::ostream& out) { report::Write(format_, out, report, false); })) {
      return kExitTrouble;
    }
    std::string reason;
    ReportFile file;
    if (!failed &&
        (!file.Open(args_.sqlFile, reason) || (write(file.Stream()), !file.Commit(reason)))) {
      return Trouble("cannot write --sql \"" + args_.sqlFile + "\": " + reason);
    }
  }
  if (!verification.cleanUp.empty()) {
    std::cerr << "vantrix-diff: " << scratch.Shown() << " could not be emptied again: "
              << report::text::Plain(verification.cleanUp) << '\n';
  }
  if (verification.ran && !verification.failedStatement.empty()) {
    std::cerr << "vantrix-diff: the script could not be proved on a scratch copy of DB 2: "
              << report::text::Plain(report::text::OneLine(verification.failedStatement))
              << ": " << report::text::Plain(report::text::OneLine(verification.message)) << '\n';
    if (!asReport || toFile_) {
      std::cerr << "vantrix-diff: the script was not written to "
                << report::text::Plain(asReport ? args_.output : args_.sqlFile) << '\n';
    }
    return kExitTrouble;
  }
  return report.findings.HasDifferences() ? kExitDifferences : kExitSame;
}

}  // namespace

int RunProgram(Arguments args) { return Program(std::move(args)).Run(); }

}  // namespace vantrix::cli
