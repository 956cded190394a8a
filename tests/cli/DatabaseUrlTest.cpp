// The database arguments of vantrix-diff: what each URL form means, and
// why the broken ones are refused.
#include "cli/DatabaseUrl.h"
#include "cli/Side.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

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
      // The user part ends at the "@" after which the rest reads as a host
      // and a database: a password may hold "@", "/", "?" and "#".
      {"mysql://u:p@w@h/db", Server("Mysql", "h", 0, "u", "p@w", "db")},
      {"mysql://ann:s3cr/et@db.example/shop",
       Server("Mysql", "db.example", 0, "ann", "s3cr/et", "shop")},
      {"mysql://ann:a?b#c@db.example/shop",
       Server("Mysql", "db.example", 0, "ann", "a?b#c", "shop")},
      {"mysql://ann:1234/x@h/db", Server("Mysql", "h", 0, "ann", "1234/x", "db")},
      {"postgresql://ann:p/w@h/db?password=q@r",
       Server("PostgreSQL", "h", 0, "ann", "q@r", "db")},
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
      {"mysql://h:0/db", "the port is not a number from 1 to 65535"},
      {"mysql://h:65536/db", "the port is not a number from 1 to 65535"},
      {"mysql://h:33o6/db", "the port is not a number from 1 to 65535"},
      {"mysql://h:-1/db", "the port is not a number from 1 to 65535"},
      {"mysql://h:/db", "the port is empty"},
      {"mysql://::1/db", "an IPv6 address must be written in brackets, as [::1]"},
      {"mysql://[::1/db", "the IPv6 address has no closing ]"},
      {"mysql://[]/db", "the IPv6 address in brackets is empty"},
      {"mysql://[::1]x/db", "unexpected text after the IPv6 address"},
      {"mysql://[::g]/db", "the IPv6 address in brackets holds a character that an address cannot have"},
      {"mysql://[fe80::1%25e/th]/db", "the IPv6 address has no closing ]"},
      {"mysql://[fe80::1%25e:th]/db", "the IPv6 zone in brackets holds a character that a zone cannot have"},
      {"mysql://h/db?ssl=1", "the parameter \"ssl\" is not supported (ssl-mode and ssl-ca are)"},
      {"cubesql://h/db?ssl-mode=REQUIRED",
       "parameters (\"?...\") are not supported in cubesql URLs"},
      {"mysql://h/db?ssl-mode=VERIFY_CA",
       "ssl-mode takes DISABLED, PREFERRED, REQUIRED or VERIFY_IDENTITY"},
      {"mysql://h/db?sslmode=require",
       "the parameter \"sslmode\" is not supported (ssl-mode and ssl-ca are)"},
      {"postgresql://h/db?sslmode=on",
       "sslmode takes disable, allow, prefer, require, verify-ca or verify-full"},
      {"postgresql://h/db?sslrootcert=", "the certificate authorities' file is empty"},
      {"mysql://h/a/b", "the database name holds a \"/\" (write it as %2F)"},
      {"mysql://u:pw@h/d#b", "\"#\" is not allowed in a database URL (write it as %23)"},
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
      {"postgresql://h/db?schema",
       "a parameter has no value (write NAME=VALUE; schema, host, port, dbname, user, password, "
       "sslmode and sslrootcert are known)"},
      {"postgresql://h/db?port=x", "the port is not a number from 1 to 65535"},
      {"postgresql://h/db?sslpassword=x",
       "a parameter naming a password is not supported (schema, host, port, dbname, user, "
       "password, sslmode and sslrootcert are)"},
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
      // A server's URL written without its scheme.
      {"ann:pw@db.example:3306/shop", "ann:***@db.example:3306/shop"},
      {"backup:2024@home/x.db", "backup:***@home/x.db"},
      // Passwords holding the characters that end a URL's parts.
      {"mysql://ann:s3cr/et@db.example/shop", "mysql://ann:***@db.example/shop"},
      {"mysql://ann:a?b#c@h/db", "mysql://ann:***@h/db"},
      // Parameter names as the parser reads them: decoded, any letter case.
      {"postgresql://h/db?PASSWORD=pw", "postgresql://h/db?PASSWORD=***"},
      {"postgresql://h/db?pass%77ord=pw&schema=s", "postgresql://h/db?pass%77ord=***&schema=s"},
      {"postgresql://h/db?sslpassword=pw", "postgresql://h/db?sslpassword=***"},
      {"postgresql://h/db?pass%zzword=pw", "postgresql://h/db?pass%zzword=***"},
      // Refused arguments: what may be a password is still hidden.
      {"mysql://ann:pw@h:x/db", "mysql://ann:***@h:x/db"},
      {"mysql://ann:secret/db", "mysql://ann:***/db"},
      {"mysql://ann:pw@/db", "mysql://ann:***@/db"},
      {"mysql:ann:pw@h/db", "mysql:ann:***@h/db"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(MaskPassword(text), masked) << text;
}

TEST(DatabaseUrlTest, EncryptionParametersNameTheModeInLibpqWords) {
  struct Case {
    const char* text;
    const char* mode;
    const char* caFile;
  };
  const std::vector<Case> cases = {
      {"postgresql://h/db?sslmode=verify-full&sslrootcert=%2Fetc%2Fca.pem", "verify-full",
       "/etc/ca.pem"},
      {"postgresql://h/db?SSLMode=Require", "require", ""},
      {"postgresql://h/db?sslmode=verify-ca&sslrootcert=/etc/ca.pem", "verify-ca", "/etc/ca.pem"},
      {"mysql://h/db?ssl-mode=VERIFY_IDENTITY&ssl-ca=/etc/ca.pem", "verify-full", "/etc/ca.pem"},
      {"mysql://h/db?ssl-mode=required", "require", ""},
      {"mariadb://h/db?SSL-MODE=disabled", "disable", ""},
      {"mysql://h/db", "", ""},
  };
  for (const Case& c : cases) {
    const ParsedUrl parsed = ParseDatabaseUrl(c.text);
    ASSERT_TRUE(parsed.url) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.url->tlsMode, c.mode) << c.text;
    EXPECT_EQ(parsed.url->tlsCaFile, c.caFile) << c.text;
  }
}

// Passwords made of the characters that end or split a URL's parts, put
// into every form of URL: the parser reads each back exactly, and neither
// the masked argument nor any refusal shows it. The seed is printed on
// failure, so that a case replays.
TEST(DatabaseUrlTest, AnyPasswordReadsBackAndNeverShows) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  static constexpr std::string_view kAlphabet = "ab9Z/?#@:&=%;[] ";
  const auto password = [&] {
    std::string text;
    const int length = std::uniform_int_distribution<int>(6, 14)(random);
    for (int i = 0; i < length; ++i) {
      text += kAlphabet[std::uniform_int_distribution<std::size_t>(0, kAlphabet.size() - 1)(
          random)];
    }
    // A mark no URL part holds by chance, so that a leak is seen.
    return "Q" + text + "Q";
  };
  const auto encoded = [](const std::string& text) {
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
      if (c == '%' || c == '&' || c == '#' || c == ' ') {
        out += '%';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
      } else {
        out += c;
      }
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string secret = password();
    // The user part takes the password with only "%" escaped; parameters
    // also need "&" and "#" escaped.
    std::string inUser;
    for (const char c : secret) inUser += c == '%' ? std::string("%25") : std::string(1, c);
    const std::vector<std::string> accepted = {
        "mysql://ann:" + inUser + "@db.example/shop",
        "cubesql://ann:" + inUser + "@[::1]:4430/music",
        "postgresql://ann:" + inUser + "@pg.example/shop?schema=sales",
        "postgresql://pg.example/shop?user=ann&password=" + encoded(secret),
        "postgresql://pg.example/shop?PassWord=" + encoded(secret) + "&schema=s",
    };
    const std::vector<std::string> refused = {
        "mysql://ann:" + inUser + "@db.example:x/shop",
        "mysql://ann:" + inUser + "@db.example/",
        "mysql://ann:" + inUser + "@/shop",
        "postgresql://ann:" + inUser + "@h/db?nosuch=1",
        "postgresql://h/db?password=" + encoded(secret) + "&port=0",
    };
    for (const std::string& text : accepted) {
      const ParsedUrl parsed = ParseDatabaseUrl(text);
      ASSERT_TRUE(parsed.url) << "seed " << seed << ": " << text << ": " << parsed.error;
      EXPECT_EQ(parsed.url->password, secret) << "seed " << seed << ": " << text;
      EXPECT_EQ(MaskPassword(text).find(secret), std::string::npos)
          << "seed " << seed << ": " << MaskPassword(text);
      EXPECT_EQ(Describe(*parsed.url).find(secret), std::string::npos) << "seed " << seed;
    }
    for (const std::string& text : refused) {
      const ParsedUrl parsed = ParseDatabaseUrl(text);
      ASSERT_FALSE(parsed.url) << "seed " << seed << ": " << text;
      EXPECT_EQ(parsed.error.find('Q'), std::string::npos)
          << "seed " << seed << ": " << text << ": " << parsed.error;
      EXPECT_EQ(MaskPassword(text).find('Q'), std::string::npos)
          << "seed " << seed << ": " << MaskPassword(text);
    }
  }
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


// The system's certificate bundle is left out of the process only when no
// argument verifies a certificate with it; a URL that does keeps it, and so
// does one that is refused (it is never connected, so it asks nothing).
TEST(DatabaseUrlTest, CertificateBundleIsLeftOutOnlyWhenNothingVerifiesWithIt) {
  struct Case {
    std::vector<std::string> arguments;
    bool leftOut;
  };
  const Case cases[] = {
      {{"mysql://a@h/db", "postgresql://a@h/db?sslmode=require", "shop.sqlite", ""}, true},
      {{"mysql://a@h/db?ssl-mode=VERIFY_IDENTITY&ssl-ca=/etc/ca.pem"}, true},
      {{"postgresql://a@h/db?sslmode=verify-full&sslrootcert=/etc/ca.pem"}, true},
      {{"mysql://a@h/db", "mysql://a@h/db2?ssl-mode=VERIFY_IDENTITY"}, false},
      {{"postgresql://a@h/db?sslmode=verify-ca"}, false},
      {{"postgresql://a@h/db?sslmode=verify-full&sslrootcert=system"}, false},
      {{"mysql://a@h/db?ssl-mode=VERIFY_CA"}, true},  // refused: never connected
  };
  const char* before = std::getenv("SSL_CERT_FILE");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  for (const Case& c : cases) {
    ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    LeaveOutUnusedCertificates(c.arguments);
    EXPECT_EQ(std::string(std::getenv("SSL_CERT_FILE")),
              c.leftOut ? "/dev/null" : "/etc/ssl/certs/ca-certificates.crt")
        << c.arguments.front();
  }
  if (saved) {
    ::setenv("SSL_CERT_FILE", saved->c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
}

}  // namespace
}  // namespace vantrix::cli
