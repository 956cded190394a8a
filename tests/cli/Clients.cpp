#include "Clients.h"

#include <unistd.h>

#include <fstream>

namespace vantrix::test {

namespace fs = std::filesystem;

Outcome Sqlite3(const fs::path& file, const std::string& script,
                const std::vector<std::string>& extra) {
  Process::Options options;
  options.input = script;
  std::vector<std::string> args = extra;
  args.push_back(file.string());
  return RunProcess("/usr/bin/sqlite3", args, options);
}

std::string Dump(const fs::path& file) { return Sqlite3(file, ".dump\n").out; }

Outcome Mariadb(const MariaDbServer& s, const std::string& database, const std::string& script) {
  Process::Options options;
  options.input = script;
  options.env["MYSQL_PWD"] = s.password;
  return RunProcess("/usr/bin/mariadb", {"-h", s.host, "-P", std::to_string(s.port), "-u", s.user,
                                         database},
                    options);
}

Outcome Psql(const PostgresServer& s, const std::string& database, const std::string& script,
             bool safe) {
  const fs::path file =
      fs::temp_directory_path() / ("vx-psql-" + std::to_string(::getpid()) + ".sql");
  std::ofstream(file, std::ios::binary) << script;
  Process::Options options;
  options.env["PGPASSWORD"] = s.password;
  std::vector<std::string> args = {"-X", "-q", "-h", s.host, "-p", std::to_string(s.port),
                                   "-U", s.user, "-d", database};
  if (safe) args.insert(args.end(), {"-v", "ON_ERROR_STOP=1", "-1"});
  args.insert(args.end(), {"-f", file.string()});
  Outcome outcome = RunProcess("/usr/bin/psql", args, options);
  fs::remove(file);
  return outcome;
}

Process::Options Passwords(const std::string& db1, const std::string& db2,
                           const std::string& verify) {
  Process::Options options;
  options.env["VANTRIX_DB1_PASSWORD"] = db1;
  options.env["VANTRIX_DB2_PASSWORD"] = db2;
  if (!verify.empty()) options.env["VANTRIX_VERIFY_PASSWORD"] = verify;
  return options;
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
