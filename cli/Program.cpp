#include "cli/Program.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <re2/re2.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <iostream>

#include "cli/DatabaseUrl.h"
#include "cli/ReportFile.h"
#include "cli/Terminal.h"
#include "compare/Findings.h"
#include "db/Ascii.h"
#include "db/Database.h"
#include "db/SQLiteDatabase.h"
#include "report/Report.h"
#include "report/Text.h"
#include "report/Version.h"
#include "snapshot/Snapshot.h"

namespace vantrix::cli {
namespace {

constexpr const char* kDescription =
    "Compares the structure of two databases, DB 1 and DB 2: the tables each has, and their "
    "fields' names and types, by the same rules as the Vantrix window. Only schemas are read; "
    "nothing is changed.";

constexpr const char* kFooter = R"(Databases:
  mysql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE      (mariadb:// the same)
      ?ssl-mode=DISABLED|PREFERRED|REQUIRED|VERIFY_IDENTITY&ssl-ca=FILE
  cubesql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE
  postgresql://[USER[:PASSWORD]@][HOST][:PORT][/DATABASE][?schema=NAME]
                                                      (postgres:// the same)
      also host, port, dbname, user, password, sslmode, sslrootcert
  sqlite:PATH, sqlite:///ABSOLUTE/PATH, or the path of an existing SQLite file
  Percent-escapes (%40 for @) are decoded; IPv6 hosts go in brackets: [::1].
  A password may hold / ? # @ as they are; write @ in a database name as %40.

Passwords: a password in the URL is used as it is (and wiped from the
program's arguments once read; other users may see it in ps until then);
otherwise the one in VANTRIX_DB1_PASSWORD or VANTRIX_DB2_PASSWORD; otherwise,
when the URL names a user and standard input is a terminal, it is asked for
without echo. PGPASSWORD is never read; ~/.pgpass is.

Exit status: 0 no differences, 1 differences, 2 trouble (bad arguments, a
database that cannot be read, an output that cannot be written). A table that
a database lists but cannot read is "not checked" and counts as a difference.
With --format json, trouble writes an error document ({"status": "error",
"error": {"message": ...}}) where the report would have gone, unless the
command line itself cannot be read; the message also goes to standard error.

Examples:
  vantrix-diff shop-dev.sqlite mysql://ann@db.example/shop
  VANTRIX_DB2_PASSWORD=secret vantrix-diff --format html -o report.html \
      sqlite:shop.db cubesql://admin@10.0.0.5/shop
  vantrix-diff --one-way --tables 'inv.*' --exclude '.*_tmp' a.sqlite b.sqlite
  vantrix-diff --format json old.sqlite 'postgresql://ann@[::1]/shop?schema=sales')";

// For an argument that names no file but reads like a server's address
// without its scheme ("ann@db.example/shop", "localhost:5432/shop"): the
// URLs probably meant, the port choosing the engine when it is a default
// one. Empty otherwise.
std::string ServerHint(const std::string& argument) {
  static const re2::RE2 kAddress(
      R"((?:[^/@:\s]+(?::[^/@\s]*)?@)?([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?/[^/\s]+)");
  std::string host;
  std::string port;
  if (!re2::RE2::FullMatch(argument, kAddress, &host, &port)) return {};
  const bool looksLikeFile = argument.ends_with(".db") || argument.ends_with(".sqlite") ||
                             argument.ends_with(".sqlite3");
  const bool looksLikeHost = argument.find('@') != std::string::npos || !port.empty() ||
                             host == "localhost" || host.find('.') != std::string::npos ||
                             host.starts_with('[');
  if (looksLikeFile || !looksLikeHost) return {};
  const std::string masked = MaskPassword("mysql://" + argument).substr(8);
  if (port == "3306") return " (did you mean mysql://" + masked + "?)";
  if (port == "5432") return " (did you mean postgresql://" + masked + "?)";
  if (port == "4430") return " (did you mean cubesql://" + masked + "?)";
  return " (did you mean mysql://" + masked + ", postgresql://" + masked + " or cubesql://" +
         masked + "?)";
}

db::Database::Tls TlsModeNamed(const std::string& mode) {
  using Tls = db::Database::Tls;
  if (mode == "disable") return Tls::kDisable;
  if (mode == "allow") return Tls::kAllow;
  if (mode == "require") return Tls::kRequire;
  if (mode == "verify-ca") return Tls::kVerifyCa;
  if (mode == "verify-full") return Tls::kVerifyFull;
  return Tls::kDefault;
}

struct Arguments {
  std::string db1;
  std::string db2;
  std::string format = "text";
  std::string output;
  bool quiet = false;
  bool oneWay = false;
  bool strict = false;
  bool columnsOnly = false;
  bool dump = false;
  std::vector<std::string> ignore;
  std::vector<std::string> tables;
  std::vector<std::string> exclude;
};

// The time stamp of the JSON and HTML reports: SOURCE_DATE_EPOCH (seconds
// since 1970, up to the end of the year 9999) when set, so that a report can
// be made again byte for byte, otherwise now.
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
  struct Side {
    int number = 1;
    std::string argument;
    DatabaseUrl url;
    std::unique_ptr<db::Database> database;
    db::Schema schema;
    // "DB 1 \"mysql://ann:***@db.example/shop\"", for messages.
    [[nodiscard]] std::string Shown() const {
      return "DB " + std::to_string(number) + " \"" + MaskPassword(argument) + "\"";
    }
  };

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
  // Refuses an --output that is one of the compared files.
  bool OutputIsNoSide(const Side& side);
  bool Resolve(Side& side);
  void FindPassword(Side& side);
  // Connects a side and reads its whole schema; false with the message.
  bool Read(Side& side, std::string& failure);
  static std::string ConnectFailure(const Side& side, const std::string& message);
  // The whole structure is read and compared unless only fields are asked
  // for: --one-way (the window's question) or --columns-only.
  [[nodiscard]] bool ReadsStructure() const {
    return args_.dump || (!args_.oneWay && !args_.columnsOnly);
  }
  bool ReadBoth(Side& db1, Side& db2);
  report::SideDescription Describe(const Side& side) const;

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
  if (!toFile_ || (side.url.engine != "SQLite" && side.url.engine != "Snapshot")) return true;
  std::error_code ec;
  if (!std::filesystem::equivalent(args_.output, side.url.file, ec)) return true;
  writes_ = false;  // not even an error document: it would overwrite the database
  Trouble("--output \"" + args_.output + "\" is DB " + std::to_string(side.number) +
          "'s file; the report would overwrite the " +
          (side.url.engine == "Snapshot" ? "snapshot" : "database"));
  return false;
}

bool Program::Resolve(Side& side) {
  const std::string shown = side.Shown() + ": ";
  ParsedUrl parsed = ParseDatabaseUrl(side.argument);
  if (!parsed.url) {
    Trouble(shown + parsed.error);
    return false;
  }
  side.url = std::move(*parsed.url);
  if (side.url.engine == "Snapshot") {
    // Read at once: a snapshot is the schema.
    snapshot::ReadResult read = snapshot::ReadSnapshotFile(side.url.file);
    if (!read.schema) {
      Trouble(shown + "cannot read the snapshot " + side.url.file + ": " + read.error);
      return false;
    }
    side.schema = std::move(*read.schema);
    return true;
  }
  if (side.url.engine == "SQLite") {
    std::error_code ec;
    const auto status = std::filesystem::status(side.url.file, ec);
    if (side.url.plainPath && !side.url.unknownScheme.empty() && !std::filesystem::exists(status)) {
      Trouble(shown + "unknown scheme \"" + side.url.unknownScheme +
              "\" (mysql, mariadb, cubesql, postgresql, postgres and sqlite are known)" +
              ServerHint(side.argument));
      return false;
    }
    if (!std::filesystem::exists(status)) {
      Trouble(shown + "no such file: " + side.url.file + ServerHint(side.argument));
      return false;
    }
    if (std::filesystem::is_directory(status)) {
      Trouble(shown + "a directory, not a SQLite file: " + side.url.file);
      return false;
    }
    if (const char* kind = db::NotAFile(side.url.file)) {
      Trouble(shown + kind + ", not a SQLite file: " + side.url.file);
      return false;
    }
  }
  side.database = db::CreateDatabase(side.url.engine);
  if (!side.database) {
    Trouble(shown + "this build of vantrix-diff has no " + side.url.engine + " engine");
    return false;
  }
  return true;
}

void Program::FindPassword(Side& side) {
  DatabaseUrl& url = side.url;
  if (url.password || url.engine == "SQLite" || url.engine == "Snapshot") return;
  const std::string variable = "VANTRIX_DB" + std::to_string(side.number) + "_PASSWORD";
  if (const char* password = std::getenv(variable.c_str()); password && *password) {
    url.password = password;
    return;
  }
  if (!url.user.empty() && IsTerminal(STDIN_FILENO)) {
    url.password = PromptPassword("Password for DB " + std::to_string(side.number) + " (" +
                                  cli::Describe(url) + "): ");
  }
}

// Why a side could not be reached, in words that point to the fix: where
// it was tried, and, when a server wants the password nobody gave, where
// to give it.
std::string Program::ConnectFailure(const Side& side, const std::string& message) {
  const DatabaseUrl& url = side.url;
  if (url.engine == "SQLite") return "cannot connect: " + message;
  const std::string number = std::to_string(side.number);
  const std::string lower = db::AsciiLower(message);
  const bool refusedLogin = lower.find("password") != std::string::npos ||
                            lower.find("access denied") != std::string::npos ||
                            lower.find("authentication") != std::string::npos;
  if (!url.password && refusedLogin) {
    return "no password for DB " + number + ": put it in the URL, set VANTRIX_DB" + number +
           "_PASSWORD, or run on a terminal (the server said: " + message + ")";
  }
  const int port = url.port > 0 ? url.port : db::DefaultPort(url.engine);
  std::string where = url.host.empty() ? std::string("the local server")
                      : url.host.find(':') != std::string::npos ? "[" + url.host + "]"
                                                                : url.host;
  return "cannot connect to " + where + ":" + std::to_string(port) + ": " + message;
}

bool Program::Read(Side& side, std::string& failure) {
  if (side.url.engine == "Snapshot") return true;  // read already
  db::Database* database = side.database.get();
  database->Host = side.url.host;
  database->Port = side.url.port;
  database->DatabaseName = side.url.database;
  database->UserName = side.url.user;
  database->Password = side.url.password.value_or("");
  database->SchemaName = side.url.schema;
  database->TlsMode = TlsModeNamed(side.url.tlsMode);
  database->TlsCaFile = side.url.tlsCaFile;
  if (side.url.engine == "SQLite") database->DatabaseFile = std::filesystem::path(side.url.file);

  std::optional<db::Schema> schema;
  if (!database->Connect()) {
    failure = side.Shown() + ": " + ConnectFailure(side, database->ErrorMessage());
  } else {
    schema = database->WholeSchema(ReadsStructure() ? db::Detail::kStructure
                                                    : db::Detail::kColumns);
    if (!schema) failure = side.Shown() + ": cannot read the schema: " + database->ErrorMessage();
    database->Close();
  }
  if (!schema) return false;
  side.schema = std::move(*schema);
  side.schema.engine = side.url.engine;
  // MariaDB writes its database's name before names in view definitions.
  if (side.url.engine == "Mysql") side.schema.qualifier = side.url.database;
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

report::SideDescription Program::Describe(const Side& side) const {
  report::SideDescription description;
  description.engine = side.url.engine;
  if (side.url.engine == "Snapshot") {
    // Compared as the engine it was taken from.
    description.engine = side.schema.engine;
    description.database = side.url.file;
  } else if (side.url.engine == "SQLite") {
    description.database = side.url.file;
  } else {
    description.host = side.url.host;
    description.port = side.url.port > 0 ? side.url.port : db::DefaultPort(side.url.engine);
    description.database = side.url.database;
    description.schema = side.url.schema;
  }
  description.tableCount = static_cast<int>(side.schema.tables.size());
  return description;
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
  FindPassword(side);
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
  format_ = *report::FormatNamed(args_.format);
  if (!PrepareOutput()) return kExitTrouble;
  std::string error;
  auto scope = compare::TableScope::Make(args_.tables, args_.exclude, error);
  if (!scope) return Trouble("bad regular expression: " + error);

  Side db1{1, args_.db1, {}, {}, {}};
  Side db2{2, args_.db2, {}, {}, {}};
  if (!Resolve(db1) || !Resolve(db2)) return kExitTrouble;
  if (!OutputIsNoSide(db1) || !OutputIsNoSide(db2)) return kExitTrouble;
  FindPassword(db1);
  FindPassword(db2);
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

// Letters to change, add or remove to make one word the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What to say of arguments the command line does not take: an option it
// does not know, with the one probably meant, or one database too many.
std::string ExtrasMessage(const CLI::App& app, int argc, char** argv) {
  std::vector<std::string> known;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    for (const std::string& name : option->get_snames()) known.push_back("-" + name);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--") break;
    if (argument.size() < 2 || argument[0] != '-') continue;
    const std::string name(argument.substr(0, argument.find('=')));
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::string message = "unknown option " + name;
    std::size_t best = 3;
    std::string meant;
    for (const std::string& candidate : known) {
      if (candidate.size() < 3) continue;  // no guessing among one-letter options
      const std::size_t distance = EditDistance(name, candidate);
      if (distance < best) {
        best = distance;
        meant = candidate;
      }
    }
    if (!meant.empty()) message += " (did you mean " + meant + "?)";
    return message;
  }
  std::string extra;
  const std::vector<std::string> remaining = app.remaining();
  for (const std::string& argument : remaining) {
    extra += (extra.empty() ? "\"" : ", \"") + MaskPassword(argument) + "\"";
  }
  return "too many arguments: DB1 and DB2 are two, and " + extra +
         (remaining.size() == 1 ? " is one more" : " are more");
}

}  // namespace

int Run(int argc, char** argv) {
  CLI::App app(kDescription, "vantrix-diff");
  Arguments args;
  app.add_option("DB1", args.db1, "The first database (URL, SQLite file or snapshot)")
      ->required();
  app.add_option("DB2", args.db2, "The second database (URL, SQLite file or snapshot)");
  auto* dump = app.add_flag("--dump", args.dump,
                            "Write DB1's whole structure as a JSON snapshot (to --output or "
                            "standard output) instead of comparing; give only DB1");
  app.add_option("-f,--format", args.format, "text (the default), json, markdown, html or junit")
      ->check(CLI::IsMember({"text", "json", "markdown", "html", "junit"}));
  auto* output = app.add_option("-o,--output", args.output,
                                "Write the report to FILE instead of standard output")
                     ->type_name("FILE");
  auto* oneWay = app.add_flag("--one-way", args.oneWay,
                              "Only ask whether everything of DB 1 is in DB 2, with the window's "
                              "notes, one row per DB 1 table")
                    ->excludes(dump);
  app.add_flag("--strict", args.strict,
               "Count NOT NULL and primary-key differences and table names that differ only in "
               "letter case as differences, not notes; compare names of indexes, constraints "
               "and triggers, collations and column order")
      ->excludes(oneWay)
      ->excludes(dump);
  auto* columnsOnly = app.add_flag(
      "--columns-only", args.columnsOnly,
      "Compare only fields (names, types, NOT NULL, primary-key membership), not defaults, keys, "
      "indexes, references, checks, views and triggers");
  columnsOnly->excludes(oneWay)->excludes(dump);
  app.add_option("--ignore", args.ignore,
                 "Leave a kind of structure out: defaults, indexes, foreign-keys, checks, views, "
                 "triggers or collations; may be repeated or comma-separated")
      ->type_name("KIND")
      ->delimiter(',')
      ->check(CLI::IsMember({"defaults", "indexes", "foreign-keys", "checks", "views", "triggers",
                             "collations"}))
      ->excludes(oneWay)
      ->excludes(columnsOnly);
  app.add_option("--tables", args.tables,
                 "Compare only tables whose whole name matches REGEX (RE2 syntax, letter case "
                 "ignored); may be repeated")
      ->type_name("REGEX")
      ->allow_extra_args(false);
  app.add_option("--exclude", args.exclude,
                 "Leave out tables whose whole name matches REGEX; may be repeated")
      ->type_name("REGEX")
      ->allow_extra_args(false);
  app.add_flag("-q,--quiet", args.quiet,
               "Write no report and no progress, only set the exit status (trouble is still "
               "reported on standard error)")
      ->excludes(output);
  app.set_version_flag("--version", std::string("vantrix-diff ") + report::kVersion,
                       "Print the version and exit");
  app.footer(kFooter);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::string message = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) message = ExtrasMessage(app, argc, argv);
    std::cerr << "vantrix-diff: " << report::text::Plain(message)
              << "\nRun vantrix-diff --help for more.\n";
    return kExitTrouble;
  }
  if (args.dump ? !args.db2.empty() : args.db2.empty()) {
    std::cerr << "vantrix-diff: "
              << (args.dump ? "--dump takes one database, DB1"
                            : "DB2 is missing: give two databases to compare, or --dump DB1")
              << "\nRun vantrix-diff --help for more.\n";
    return kExitTrouble;
  }
  // A password in a URL stays in the process's arguments, which anyone on
  // the machine can list (ps): it is overwritten there, as database
  // clients do, now that the arguments have been read.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument != args.db1 && argument != args.db2) continue;
    for (const Span& secret : SecretSpans(argument)) {
      std::memset(argv[i] + secret.start, '*', secret.length);
    }
  }
  try {
    return Program(std::move(args)).Run();
  } catch (const std::exception& e) {
    std::cerr << "vantrix-diff: " << e.what() << '\n';
    return kExitTrouble;
  }
}

}  // namespace vantrix::cli
