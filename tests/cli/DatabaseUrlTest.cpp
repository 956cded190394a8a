// The database arguments of vantrix-diff: what each URL form means, and
// why the broken ones are refused.
#include "cli/DatabaseUrl.h"

#include <gtest/gtest.h>

namespace vantrix::cli {
namespace {

struct Accepted {
  const char* text;
  DatabaseUrl url;
};

DatabaseUrl Server(const char* engine, const char* host, int port, const char* user,
                   std::optional<std::string> password, const char* database,
                   const char* schema = "") {
  DatabaseUrl url;
  url.engine = engine;
  url.host = host;
  url.port = port;
  url.user = user;
  url.password = std::move(password);
  url.database = database;
  url.schema = schema;
  return url;
}

DatabaseUrl Sqlite(const char* file, bool plainPath = false, const char* unknownScheme = "") {
  DatabaseUrl url;
  url.engine = "SQLite";
  url.file = file;
  url.plainPath = plainPath;
  url.unknownScheme = unknownScheme;
  return url;
}

TEST(DatabaseUrlTest, EachFormNamesItsEngineAndParts) {
  const std::vector<Accepted> cases = {
      {"mysql://ann:pw@db.example:3306/shop",
       Server("Mysql", "db.example", 3306, "ann", "pw", "shop")},
      {"MariaDB://ann@db.example/shop",
       Server("Mysql", "db.example", 0, "ann", std::nullopt, "shop")},
      {"mysql://db.example/shop", Server("Mysql", "db.example", 0, "", std::nullopt, "shop")},
      // An empty password is a password: nothing is asked for.
      {"mysql://ann:@h/db", Server("Mysql", "h", 0, "ann", "", "db")},
      {"mysql://a%40b:p%3Aw%2F%25@h/d%20b", Server("Mysql", "h", 0, "a@b", "p:w/%", "d b")},
      // The last "@" ends the user part.
      {"mysql://u:p@w@h/db", Server("Mysql", "h", 0, "u", "p@w", "db")},
      {"mysql://[::1]:3307/db", Server("Mysql", "::1", 3307, "", std::nullopt, "db")},
      {"mysql://[fe80::1%25eth0]/db", Server("Mysql", "fe80::1%eth0", 0, "", std::nullopt, "db")},
      {"mysql://h%2Dx/db", Server("Mysql", "h-x", 0, "", std::nullopt, "db")},
      {"cubesql://admin:s3cret@127.0.0.1:4431/music",
       Server("CubeSQLserver", "127.0.0.1", 4431, "admin", "s3cret", "music")},
      {"postgresql://ann@pg.example/shop?schema=sales",
       Server("PostgreSQL", "pg.example", 0, "ann", std::nullopt, "shop", "sales")},
      {"postgres://", Server("PostgreSQL", "", 0, "", std::nullopt, "")},
      {"postgresql:///shop?host=%2Fvar%2Frun%2Fpostgresql&port=5433&schema=a%26b",
       Server("PostgreSQL", "/var/run/postgresql", 5433, "", std::nullopt, "shop", "a&b")},
      {"postgresql://old@h/olddb?user=ann&password=x%3Dy&dbname=shop&&",
       Server("PostgreSQL", "h", 0, "ann", "x=y", "shop")},
      {"sqlite:/data/shop.db", Sqlite("/data/shop.db")},
      {"SQLite:relative/x%20y.db", Sqlite("relative/x y.db")},
      {"sqlite:///abs/x.db", Sqlite("/abs/x.db")},
      // Not URLs: paths as they stand, without decoding.
      {"shop%20x.db", Sqlite("shop%20x.db", true)},
      {"./weird:name.db", Sqlite("./weird:name.db", true)},
      {"backup:2024.db", Sqlite("backup:2024.db", true, "backup")},
      {"ftp://host/x", Sqlite("ftp://host/x", true, "ftp")},
  };
  for (const Accepted& c : cases) {
    const ParsedUrl parsed = ParseDatabaseUrl(c.text);
    ASSERT_TRUE(parsed.url) << c.text << ": " << parsed.error;
    EXPECT_EQ(*parsed.url, c.url) << c.text;
  }
}

TEST(DatabaseUrlTest, BrokenArgumentsAreRefusedWithTheReason) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "the argument is empty"},
      {"mysql:h/db", "expected \"//\" after \"mysql:\""},
      {"mysql://h", "the database name is missing"},
      {"mysql://h/", "the database name is missing"},
      {"mysql:///db", "the host is missing"},
      {"cubesql://u@:4430/db", "the host is missing"},
      {"mysql://h:0/db", "the port \"0\" is not a number from 1 to 65535"},
      {"mysql://h:65536/db", "the port \"65536\" is not a number from 1 to 65535"},
      {"mysql://h:33o6/db", "the port \"33o6\" is not a number from 1 to 65535"},
      {"mysql://h:-1/db", "the port \"-1\" is not a number from 1 to 65535"},
      {"mysql://h:/db", "the port is empty"},
      {"mysql://::1/db", "an IPv6 address must be written in brackets, as [::1]"},
      {"mysql://[::1/db", "the IPv6 address has no closing ]"},
      {"mysql://[]/db", "the IPv6 address in brackets is empty"},
      {"mysql://[::1]x/db", "unexpected text after the IPv6 address"},
      {"mysql://[::g]/db", "the IPv6 address in brackets holds \"g\""},
      {"mysql://[fe80::1%25e/th]/db", "the IPv6 address has no closing ]"},
      {"mysql://[fe80::1%25e:th]/db", "the IPv6 zone in brackets holds \":\""},
      {"mysql://h/db?ssl=1", "parameters (\"?...\") are not supported in mysql URLs"},
      {"mysql://h/a/b", "the database name holds a \"/\" (write it as %2F)"},
      {"mysql://u:p#w@h/db", "\"#\" is not allowed in a database URL (write it as %23)"},
      {"mysql://u%zz@h/db",
       "bad percent-escape in the user name (write % as %25, followed by two hexadecimal "
       "digits)"},
      {"mysql://u:p%4@h/db",
       "bad percent-escape in the password (write % as %25, followed by two hexadecimal "
       "digits)"},
      {"mysql://h/d%00", "the database name holds a NUL byte (%00)"},
      {"mysql://h%20x/db", "the host holds a space or a control character"},
      {"postgresql://h1,h2/db", "several hosts are not supported"},
      {"postgresql://h1%2Ch2/db", "several hosts are not supported"},
      {"postgresql://h/db?host=a,b", "several hosts are not supported"},
      {"postgresql://h/db?sslmode=require",
       "the parameter \"sslmode\" is not supported (schema, host, port, dbname, user and "
       "password are)"},
      {"postgresql://h/db?schema", "the parameter \"schema\" has no value"},
      {"postgresql://h/db?port=x", "the port \"x\" is not a number from 1 to 65535"},
      {"sqlite:", "the file path is missing"},
      {"sqlite://host/x.db",
       "a sqlite: URL names no host; write sqlite:PATH or sqlite:///absolute/path"},
      {"sqlite:%zz",
       "bad percent-escape in the path (write % as %25, followed by two "
       "hexadecimal digits)"},
  };
  for (const auto& [text, reason] : cases) {
    const ParsedUrl parsed = ParseDatabaseUrl(text);
    EXPECT_FALSE(parsed.url) << text;
    EXPECT_EQ(parsed.error, reason) << text;
  }
  const ParsedUrl nul = ParseDatabaseUrl(std::string_view("sqlite:a\0b", 10));
  EXPECT_FALSE(nul.url);
  EXPECT_EQ(nul.error, "the argument holds a NUL byte");
}

TEST(DatabaseUrlTest, MessagesNeverShowAPassword) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"mysql://ann:pw@h/db", "mysql://ann:***@h/db"},
      {"mysql://ann:p@w:x@h/db", "mysql://ann:***@h/db"},
      {"mysql://ann@h/db", "mysql://ann@h/db"},
      {"mysql://ann:pw@h", "mysql://ann:***@h"},
      {"cubesql://u:pw@[::1]:4430/db", "cubesql://u:***@[::1]:4430/db"},
      {"postgresql://h/db?user=a&password=pw&schema=s",
       "postgresql://h/db?user=a&password=***&schema=s"},
      {"postgresql://h/db?password=pw", "postgresql://h/db?password=***"},
      {"sqlite:/x:y@z.db", "sqlite:/x:y@z.db"},
      {"h:pw@x", "h:pw@x"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(MaskPassword(text), masked) << text;
}

TEST(DatabaseUrlTest, DescriptionsLeaveThePasswordOut) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"mysql://ann:pw@db.example:3306/shop", "mysql://ann@db.example:3306/shop"},
      {"mariadb://db.example/shop", "mysql://db.example/shop"},
      {"cubesql://u:p@[::1]/music", "cubesql://u@[::1]/music"},
      {"postgresql://ann:pw@h/shop?schema=sales", "postgresql://ann@h/shop?schema=sales"},
      {"sqlite:///abs/x.db", "sqlite:/abs/x.db"},
  };
  for (const auto& [text, described] : cases) {
    EXPECT_EQ(Describe(*ParseDatabaseUrl(text).url), described) << text;
  }
}

}  // namespace
}  // namespace vantrix::cli
