#include "migrate/Script.h"

#include <algorithm>
#include <map>

#include "migrate/Planner.h"
#include "db/Ascii.h"
#include "migrate/Sql.h"

namespace vantrix::migrate {
namespace {

// The name of the check that fails when the script breaks a reference:
// SQLite's message quotes it.
constexpr const char* kBrokenReference =
    "\"a reference no longer holds after the script: nothing was changed; "
    "PRAGMA foreign_key_check names the rows\"";

using plan::Planner;

// How many rows break a reference of the tables, as an expression.
std::string Broken(const std::vector<std::string>& tables) {
  std::string sum;
  for (const std::string& t : tables) {
    sum += (sum.empty() ? "" : " + ") + std::string("(SELECT COUNT(*) FROM pragma_foreign_key_check(") +
           Literal(Dialect::kSqlite, t) + "))";
  }
  return sum.empty() ? "0" : sum;
}

std::vector<std::string> Opening(const Script& script) {
  const Dialect d = script.dialect;
  // A table made again is renamed into place while triggers on other
  // tables still name it: the legacy rename leaves them be.
  if (d == Dialect::kSqlite) {
    std::vector<std::string> out = {"PRAGMA foreign_keys = OFF", "PRAGMA legacy_alter_table = ON",
                                     "BEGIN"};
    // The references already broken in DB 2 are counted first: the
    // script must break none more (see Closing).
    if (!script.referencesAfter.empty()) {
      out.push_back(std::string("CREATE TEMP TABLE vantrix_references (broken_before INTEGER, "
                                "broken_after INTEGER CONSTRAINT ") +
                    kBrokenReference + " CHECK (broken_after <= broken_before))");
      out.push_back("INSERT INTO temp.vantrix_references (broken_before) SELECT " +
                    Broken(script.referencesBefore));
    }
    return out;
  }
  if (d == Dialect::kPostgres && !script.schema.empty()) {
    return {"BEGIN", "SET LOCAL search_path TO " + Quote(d, script.schema)};
  }
  if (d == Dialect::kPostgres) return {"BEGIN"};
  return {};
}

std::vector<std::string> Closing(const Script& script) {
  const Dialect d = script.dialect;
  if (d == Dialect::kSqlite) {
    // With foreign keys off nothing stops a copy that breaks a reference;
    // this check does: it fails, so the shell (.bail on) or any caller
    // that stops at an error never reaches COMMIT and the transaction
    // goes back. PRAGMA foreign_key_check alone only returns rows, which
    // nothing reads.
    std::vector<std::string> out;
    if (!script.referencesAfter.empty()) {
      out.push_back("UPDATE temp.vantrix_references SET broken_after = " +
                    Broken(script.referencesAfter));
      out.push_back("DROP TABLE temp.vantrix_references");
    }
    for (const char* s : {"COMMIT", "PRAGMA legacy_alter_table = OFF", "PRAGMA foreign_keys = ON"}) {
      out.emplace_back(s);
    }
    return out;
  }
  if (d == Dialect::kPostgres) return {"COMMIT"};
  return {};
}

}  // namespace

std::string CommentLine(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "-- ";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += ch;
    }
  }
  return out + "\n";
}

std::string CommentLines(std::string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out += CommentLine(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::vector<std::string> SplitAsMariadbClient(std::string_view text) {
  std::vector<std::string> out;
  std::string delimiter = ";";
  std::string current;
  char quote = 0;        // ', " or ` while in one
  bool block = false;    // in /* ... */
  const auto flush = [&] {
    std::size_t start = current.find_first_not_of(" \t\r\n");
    if (start != std::string::npos) {
      std::size_t end = current.find_last_not_of(" \t\r\n");
      out.push_back(current.substr(start, end - start + 1));
    }
    current.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    // A DELIMITER line, read only between statements.
    const bool lineStart = i == 0 || text[i - 1] == '\n';
    if (lineStart && !quote && !block &&
        current.find_first_not_of(" \t\r\n") == std::string::npos) {
      const std::size_t end = std::min(text.find('\n', i), text.size());
      std::string_view line = text.substr(i, end - i);
      if (line.size() > 10 && db::AsciiLower(std::string(line.substr(0, 10))) == "delimiter ") {
        std::string_view value = line.substr(10);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) {
          value.remove_suffix(1);
        }
        delimiter = std::string(value);
        i = end + 1;
        continue;
      }
    }
    const char c = text[i];
    if (quote) {
      current += c;
      if (c == '\\' && quote != '`' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == quote) {
        quote = 0;
      }
      ++i;
      continue;
    }
    if (block) {
      current += c;
      if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        current += '/';
        ++i;
        block = false;
      }
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      current += c;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      block = true;
      current += "/*";
      i += 2;
      continue;
    }
    // "-- " (or "--" at a line's end) and "#" comment out the rest of the line.
    const bool dashes = c == '-' && i + 1 < text.size() && text[i + 1] == '-' &&
                        (i + 2 >= text.size() || text[i + 2] == ' ' || text[i + 2] == '\n' ||
                         text[i + 2] == '\t');
    if (dashes || c == '#') {
      i = std::min(text.find('\n', i), text.size());
      continue;
    }
    if (text.compare(i, delimiter.size(), delimiter) == 0) {
      flush();
      i += delimiter.size();
      continue;
    }
    current += c;
    ++i;
  }
  flush();
  return out;
}

int Script::Held() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(),
                                        [](const Step& s) { return s.Held(false); }));
}

void HoldDependants(Script& script) {
  for (Step& s : script.steps) s.heldWith.clear();
  for (bool more = true; more;) {
    more = false;
    std::map<std::string, const Step*> changed;
    std::map<std::string, const Step*> together;
    for (const Step& s : script.steps) {
      if (!s.Held(false)) continue;
      for (const std::string& k : s.makes) changed.emplace(k, &s);
      for (const std::string& k : s.bound) together.emplace(k, &s);
    }
    for (Step& s : script.steps) {
      if (s.Held(false)) continue;
      const Step* by = nullptr;
      for (const std::string& k : s.needs) {
        if (auto it = changed.find(k); it != changed.end()) by = it->second;
      }
      for (const std::string& k : s.bound) {
        if (auto it = together.find(k); it != together.end()) by = it->second;
      }
      if (by) {
        s.heldWith = by->unsafe ? by->what : by->heldWith;
        more = true;
      }
    }
  }
}

int Script::Unsafe() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(),
                                        [](const Step& s) { return s.unsafe; }));
}

namespace {

// DB 1 as the script is to make it when kinds of structure are left out:
// in each table or view DB 2 has too, those kinds are DB 2's.
db::Schema LeftOut(const db::Schema& db1, const db::Schema& db2,
                   const std::vector<compare::Ignorable>& ignore) {
  using compare::Ignorable;
  const auto ignored = [&](Ignorable kind) {
    return std::find(ignore.begin(), ignore.end(), kind) != ignore.end();
  };
  db::Schema out = db1;
  for (db::Table& t : out.tables) {
    const db::Table* other = nullptr;
    for (const db::Table& x : db2.tables) {
      if (x.name == t.name && x.view == t.view) other = &x;
    }
    for (const db::Table& x : db2.tables) {
      if (!other && x.view == t.view && plan::SameName(x.name, t.name)) other = &x;
    }
    if (!other) continue;
    for (db::Column& c : t.columns) {
      for (const db::Column& d : other->columns) {
        if (!plan::SameName(c.name, d.name)) continue;
        if (ignored(Ignorable::kDefaults)) c.defaultValue = d.defaultValue;
        if (ignored(Ignorable::kCollations)) {
          c.collation = d.collation;
          c.charset = d.charset;
        }
      }
    }
    if (ignored(Ignorable::kIndexes)) t.indexes = other->indexes;
    if (ignored(Ignorable::kForeignKeys)) t.foreignKeys = other->foreignKeys;
    if (ignored(Ignorable::kChecks)) t.checks = other->checks;
    if (ignored(Ignorable::kTriggers)) t.triggers = other->triggers;
    if (ignored(Ignorable::kViews) && t.view) t.viewDefinition = other->viewDefinition;
    if (ignored(Ignorable::kCollations)) {
      t.collation = other->collation;
      t.charset = other->charset;
    }
  }
  return out;
}

}  // namespace

db::Schema IndexNamesFor(const db::Schema& db1, Dialect to, std::vector<std::string>* notes) {
  db::Schema out = db1;
  if (db::DialectOf(db1.engine) != Dialect::kMysql || to == Dialect::kMysql) return out;
  // Index names are MySQL's per table, SQLite's and PostgreSQL's per
  // schema (with the tables' names): a name more than one table uses, or
  // that names a table, gets its table's name before it.
  std::map<std::string, int> uses;
  for (const db::Table& t : out.tables) {
    uses[plan::Folded(t.name)] += 1;
    for (const db::Index& i : t.indexes) uses[plan::Folded(i.name)] += 1;
  }
  for (db::Table& t : out.tables) {
    for (db::Index& i : t.indexes) {
      if (i.name.empty() || uses[plan::Folded(i.name)] < 2) continue;
      std::string unique = t.name + "_" + i.name;
      if (to == Dialect::kPostgres && unique.size() > 63) unique.resize(63);
      if (notes) {
        notes->push_back("the index " + i.name + " of " + t.name + " is named " + unique +
                         ": its name is another table's or index's too, and here index names "
                         "are the schema's, not the table's");
      }
      i.name = unique;
    }
  }
  return out;
}

Script PlanScript(const db::Schema& db1In, const db::Schema& db2, const ScriptOptions& options) {
  std::vector<std::string> renamed;
  const db::Schema db1 = IndexNamesFor(db1In, db::DialectOf(db2.engine), &renamed);
  // Taken from DB 2, the kinds left out are written in DB 2's own words.
  Script script = options.ignore.empty()
                      ? Planner(db1, db2, options).Run()
                      : Planner(LeftOut(db1, db2, options.ignore), db2, options).Run();
  script.notes.insert(script.notes.end(), renamed.begin(), renamed.end());
  return script;
}

std::vector<std::string> Statements(const Script& script, bool allowUnsafe) {
  std::vector<std::string> out;
  if (script.steps.empty()) return out;
  for (const std::string& s : Opening(script)) out.push_back(s);
  for (const Step& step : script.steps) {
    if (step.Held(allowUnsafe)) continue;
    out.insert(out.end(), step.statements.begin(), step.statements.end());
  }
  for (const std::string& s : Closing(script)) out.push_back(s);
  return out;
}

void WriteScript(std::ostream& out, const Script& script, const ScriptHeader& header,
                 bool allowUnsafe) {
  const int held = allowUnsafe ? 0 : script.Held();
  out << CommentLine("The SQL that makes DB 2's structure like DB 1's, written by vantrix-diff " +
                      header.version)
      << CommentLine("DB 1: " + header.db1) << CommentLine("DB 2: " + header.db2)
      << CommentLine(header.generatedAt);
  if (script.steps.empty()) {
    out << "-- Nothing to change: DB 2's structure is already DB 1's.\n";
  } else if (held > 0) {
    out << "-- " << held << (held == 1 ? " step" : " steps")
        << " held back (--allow-unsafe writes them):\n";
    for (const Step& step : script.steps) {
      if (!step.Held(false)) continue;
      out << CommentLine("  " + step.what + ": " +
                          (step.unsafe ? step.reason
                                       : "it needs the held-back step \"" + step.heldWith + "\""));
    }
  } else {
    out << "-- No step held back.\n";
  }
  for (const std::string& note : script.notes) out << CommentLine("not written: " + note);
  for (const std::string& outside : script.outside) {
    out << CommentLine("needed and not made here: " + outside);
  }
  if (script.steps.empty()) return;
  out << "\n";
  // The sqlite3 shell goes on after a failed statement unless told not to:
  // this stops it there, and the open transaction goes back as it ends.
  if (script.dialect == Dialect::kSqlite) out << ".bail on\n";
  for (const std::string& s : Opening(script)) out << s << ";\n";
  for (const Step& step : script.steps) {
    out << "\n" << CommentLine(step.what);
    const bool back = step.Held(allowUnsafe);
    if (step.unsafe) out << CommentLine("unsafe: " + step.reason);
    if (!step.unsafe && !step.heldWith.empty() && back) {
      out << CommentLine("held back: it needs the held-back step \"" + step.heldWith + "\"");
    }
    for (const std::string& statement : step.statements) {
      if (back) {
        out << CommentLines(statement + ";");
      } else if (script.dialect == Dialect::kMysql && statement.find(';') != std::string::npos) {
        // The mariadb client ends a statement at its first ';': a trigger
        // body of several statements needs another delimiter around it.
        out << "DELIMITER ;;\n" << statement << ";;\nDELIMITER ;\n";
      } else {
        out << statement << ";\n";
      }
    }
  }
  out << "\n";
  for (const std::string& s : Closing(script)) out << s << ";\n";
}

}  // namespace vantrix::migrate
