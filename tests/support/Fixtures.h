#pragma once

#include <string>

namespace vantrix::test {

// The employees sample's tables and views (shared fixtures), one DDL for
// every engine: the lines that only report MySQL's storage engine and the
// view SQLite and MariaDB cannot read (it uses concat()) left out.
std::string EmployeesDdl();

}  // namespace vantrix::test
