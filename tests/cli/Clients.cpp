#include "Clients.h"

namespace vantrix::test {

namespace fs = std::filesystem;

// The sqlite3 shell on a file, the script on standard input, as
// "sqlite3 prod.sqlite < change.sql"; `extra` before the file (-bail).
Outcome Sqlite3(const fs::path& file, const std::string& script,
                const std::vector<std::string>& extra) {
  Process::Options options;
  options.input = script;
  std::vector<std::string> args = extra;
  args.push_back(file.string());
  return RunProcess("/usr/bin/sqlite3", args, options);
}

// Everything a SQLite file holds, structure and rows, as SQL.
std::string Dump(const fs::path& file) { return Sqlite3(file, ".dump\n").out; }

Outcome Mariadb(const MariaDbServer& s, const std::string& database, const std::string& script) {
  Process::Options options;
  options.input = script;
  options.env["MYSQL_PWD"] = s.password;
  return RunProcess("/usr/bin/mariadb", {"-h", s.host, "-P", std::to_string(s.port), "-u", s.user,
                                         database},
                    options);
}

// psql with the script as a file; `safe` adds the README's
// -v ON_ERROR_STOP=1 -1, otherwise psql's defaults.
Outcome Psql(const PostgresServer& s, const std::string& database, const fs::path& script,
             bool safe) {
  Process::Options options;
  options.env["PGPASSWORD"] = s.password;
  std::vector<std::string> args = {"-X", "-q", "-h", s.host, "-p", std::to_string(s.port),
                                   "-U", s.user, "-d", database};
  if (safe) args.insert(args.end(), {"-v", "ON_ERROR_STOP=1", "-1"});
  args.insert(args.end(), {"-f", script.string()});
  return RunProcess("/usr/bin/psql", args, options);
}

std::string MariaDbUrl(const MariaDbServer& s, const std::string& database) {
  return "mysql://" + s.user + "@" + s.host + ":" + std::to_string(s.port) + "/" + database;
}
std::string PostgresUrl(const PostgresServer& s, const std::string& database,
                        const std::string& host) {
  return "postgresql://" + s.user + "@" + (host.empty() ? s.host : host) + ":" +
         std::to_string(s.port) + "/" + database;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace vantrix::test
