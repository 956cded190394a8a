#pragma once

// The engines' own command-line clients, run from a test as a user runs
// them to apply a script, and the URLs of the test servers' databases.
#include <filesystem>
#include <string>
#include <vector>

#include "Process.h"
#include "support/MariaDbTestServer.h"
#include "support/PostgresTestServer.h"

namespace vantrix::test {

// The sqlite3 shell on a file, the script on standard input, as
// "sqlite3 prod.sqlite < change.sql"; `extra` before the file (-bail).
Outcome Sqlite3(const std::filesystem::path& file, const std::string& script,
                const std::vector<std::string>& extra = {});
// Everything a SQLite file holds, structure and rows, as SQL.
std::string Dump(const std::filesystem::path& file);
// mariadb on a database, the script on standard input, at its defaults.
Outcome Mariadb(const MariaDbServer& s, const std::string& database, const std::string& script);
// psql with the script written to a file of its own (-f FILE); `safe`
// adds the README's -v ON_ERROR_STOP=1 -1, otherwise psql's defaults.
Outcome Psql(const PostgresServer& s, const std::string& database, const std::string& script,
             bool safe);

// vantrix-diff's options with the sides' passwords in its environment
// (VANTRIX_DB1_PASSWORD, VANTRIX_DB2_PASSWORD, VANTRIX_VERIFY_PASSWORD).
Process::Options Passwords(const std::string& db1, const std::string& db2,
                           const std::string& verify = {});

std::string MariaDbUrl(const MariaDbServer& s, const std::string& database);
std::string PostgresUrl(const PostgresServer& s, const std::string& database,
                        const std::string& host = {});

bool Has(const std::string& text, const std::string& part);

}  // namespace vantrix::test
