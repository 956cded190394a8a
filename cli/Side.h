#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/DatabaseUrl.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "report/Report.h"

// One database an argument names, as vantrix-diff reads it: its URL
// resolved to an engine (or a snapshot), its password found, its schema
// read on one connection.
namespace vantrix::cli {

struct Side {
  int number = 1;  // 1 or 2, as in "DB 1"; 0 for --verify's scratch database
  std::string argument;
  DatabaseUrl url;
  std::unique_ptr<db::Database> database;  // none for a snapshot
  db::Schema schema;
  // "DB 1 \"mysql://ann:***@db.example/shop\"", for messages.
  [[nodiscard]] std::string Shown() const;
};

// Reads the argument: a URL or file for an engine, or a snapshot, which is
// read at once. The reason, with the side shown, when it is refused.
std::optional<std::string> Resolve(Side& side);

// The password a server side has nowhere else: from VANTRIX_DB<n>_PASSWORD
// (VANTRIX_VERIFY_PASSWORD for the scratch database), or asked for on the terminal when `mayPrompt` and the URL names a user.
void FindPassword(Side& side, bool mayPrompt);

// Connects a side and reads its schema in `detail`, then closes the
// connection; a snapshot is read already. False with the message.
bool ReadSide(Side& side, db::Detail detail, std::string& failure);

// Sets a side's engine up from its URL; nothing is read.
void Configure(Side& side);
// Configures and connects a side, leaving the connection open. False with
// the message.
bool ConnectSide(Side& side, std::string& failure);

// A side as the reports name it: never its password.
report::SideDescription Describe(const Side& side);

// For an argument that names no file but reads like a server's address
// without its scheme: " (did you mean mysql://...?)"; empty otherwise.
std::string ServerHint(const std::string& argument);

}  // namespace vantrix::cli
