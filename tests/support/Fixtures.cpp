/*
 * Builds one employees DDL for every engine: the tables file with its two storage-engine lines
 * erased, then the views file cut before the department-list view.
 */
#include "support/Fixtures.h"

#include "support/TempSqlite.h"

namespace vantrix::test {

std::string EmployeesDdl() {
  const std::string dir = VANTRIX_FIXTURES_DIR "/employees/";
  std::string tables = ReadFile(dir + "tables.sql");
  for (const char* line : {"/*!50503 set default_storage_engine = InnoDB */;",
                           "/*!50503 select CONCAT('storage engine: ', @@default_storage_engine) "
                           "as INFO */;"}) {
    const std::size_t at = tables.find(line);
    // Only each line's first occurrence is erased; a missing line is skipped.
    if (at != std::string::npos) tables.erase(at, std::string(line).size());
  }
  const std::string views = ReadFile(dir + "views.sql");
  // Without the marker, find gives npos and substr keeps every view.
  return tables + "\n" + views.substr(0, views.find("--\n-- selects the department list"));
}

}  // namespace vantrix::test
