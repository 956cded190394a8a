#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Every connection the MariaDB client makes with TLS loads the system's
// whole certificate bundle first (some 140 certificates, about 20 ms, under
// a lock that all connections share), even when it verifies nothing. When
// no argument asks for a certificate to be verified without a file of its
// own, the bundle is left out for this process (SSL_CERT_FILE=/dev/null):
// --each over 200 databases then takes a third of the time. Call before any
// thread starts.
void LeaveOutUnusedCertificates(const std::vector<std::string>& arguments);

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
