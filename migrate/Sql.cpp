/*
 * Turns parsed tables, columns, indexes, keys, checks, views and triggers into SQL text for the
 * dialect in `t.to`, and pushes a note for everything it changes or drops through Note. When
 * `t.Same()` holds, declared text (types, defaults, expressions, view queries, trigger bodies) is
 * copied as it stands. Otherwise types are spelled again from their type code, and anything
 * written as another engine's SQL is left out with a note. CreateTable builds on ColumnDefinition,
 * UniqueClause, CheckClause and ForeignKeyClause, and adds a separate CreateIndex statement after
 * the table. Every name and string goes through Quote and Literal.
 */
#include "migrate/Sql.h"

#include <algorithm>
#include <cctype>

#include "db/Ascii.h"
#include "db/Database.h"
#include "db/TypeCodes.h"

namespace vantrix::migrate {
namespace {

// The value, or the fallback when it is empty, in decimal: no declared length with fallback 255
// gives "255".
std::string Number(const std::optional<long long>& value, long long fallback) {
  return std::to_string(value.value_or(fallback));
}

// `t.notes` may be null; the text is then dropped, so any caller can report without checking
// first.
void Note(const Translation& t, std::string text) {
  if (t.notes) t.notes->push_back(std::move(text));
}

// Used only inside notes; kUnknown, like any value not listed, falls out to "the target".
const char* DialectName(Dialect d) {
  switch (d) {
    case Dialect::kSqlite:
      return "SQLite";
    case Dialect::kMysql:
      return "MySQL";
    case Dialect::kPostgres:
      return "PostgreSQL";
    case Dialect::kUnknown:
      break;
  }
  return "the target";
}

// The target's spelling of a type code, keeping the declared details it
// can hold.
std::string Spelled(const Translation& t, const db::Column& c) {
  // Every spelling below comes from these parsed details; the two lambdas add a length or a
  // precision and scale to a base name.
  const db::TypeDetails d = db::ParseTypeDetails(c.declaredType, c.enumValues);
  const auto length = [&](const char* name, long long fallback) {
    return std::string(name) + "(" + Number(d.length, fallback) + ")";
  };
  // Without a precision only the name is written; a precision without a scale gets scale 0, so a
  // declared DECIMAL(8) gives DECIMAL(8,0).
  const auto decimal = [&](const char* name) {
    if (!d.precision) return std::string(name);
    return std::string(name) + "(" + Number(d.precision, 10) + "," + Number(d.scale, 0) + ")";
  };
  const std::string zone = d.withTimeZone ? " with time zone" : "";
  // Each dialect maps the type codes it knows; any other code breaks out of the inner switch to
  // the note and the text type at the end.
  switch (t.to) {
    case Dialect::kSqlite:
      switch (c.typeCode) {
        // An empty spelling makes ColumnDefinition write the column with no type at all.
        case 0: return "";
        case 1: return "TINYINT";
        case 2: return "SMALLINT";
        case 3: return "INTEGER";
        // SQLite keeps a length only where one was declared; code 5 with no length is TEXT, not
        // VARCHAR.
        case 4: return d.length ? length("CHAR", 1) : "CHAR";
        case 5: return d.length ? length("VARCHAR", 0) : "TEXT";
        case 6: return "FLOAT";
        case 7: return "DOUBLE";
        case 8: return "DATE";
        case 9: return "TIME";
        case 10: return "DATETIME";
        case 11: return "MONEY";
        case 12: return "BOOLEAN";
        case 13: return decimal("DECIMAL");
        case 14: return length("VARBINARY", 255);
        case 15: return "LONGTEXT";
        case 16: return "BLOB";
        case 19: return "BIGINT";
        default: break;
      }
      break;
    case Dialect::kMysql:
      switch (c.typeCode) {
        case 0: return "text";
        case 1: return "tinyint";
        case 2: return "smallint";
        case 3: return "int";
        case 4: return length("char", 1);
        case 5:
          // Written as an enum only when the parsed values are non-empty and either the base is
          // enum or the column carries enum values; otherwise it becomes varchar or text.
          if (!d.values.empty() && (d.base == "enum" || !c.enumValues.empty())) {
            return "enum(" + d.values + ")";
          }
          return d.length ? length("varchar", 0) : "text";
        case 6: return "float";
        case 7: return "double";
        case 8: return "date";
        case 9: return "time";
        case 10: return "datetime";
        case 11:
          Note(t, c.name + ": " + c.declaredType + " has no MySQL type; written as decimal(19,4)");
          return "decimal(19,4)";
        case 12: return "tinyint(1)";
        // A decimal with no declared precision gets MySQL's widest, decimal(65,30).
        case 13: return d.precision ? decimal("decimal") : "decimal(65,30)";
        case 14: return length("varbinary", 255);
        case 15: return "longtext";
        case 16: return "longblob";
        case 19: return "bigint";
        default: break;
      }
      break;
    case Dialect::kPostgres:
      // PostgreSQL has no unsigned integers: the next wider type holds
      // every value, numeric(20) those of bigint unsigned.
      if (d.isUnsigned && (c.typeCode == 2 || c.typeCode == 3 || c.typeCode == 19)) {
        // For example, an unsigned code-3 column becomes bigint, and an unsigned code 19 becomes
        // numeric(20,0).
        const std::string wider = c.typeCode == 2 ? "integer"
                                  : c.typeCode == 3 ? "bigint"
                                                    : "numeric(20,0)";
        Note(t, c.name + ": " + c.declaredType + " has no PostgreSQL type; written as " + wider +
                    ", which holds every value");
        return wider;
      }
      switch (c.typeCode) {
        case 0: return "text";
        case 1:
          Note(t, c.name + ": " + c.declaredType + " has no PostgreSQL type; written as smallint");
          return "smallint";
        case 2: return "smallint";
        case 3: return "integer";
        case 4: return length("character", 1);
        case 5:
          // The values are only noted; the column is still written as a character type.
          if (!d.values.empty()) {
            Note(t, c.name + ": the values " + d.values +
                        " have no PostgreSQL type here; written as text");
          }
          return d.length ? length("character varying", 0) : "text";
        case 6: return "real";
        case 7: return "double precision";
        case 8: return "date";
        case 9: return "time" + zone;
        case 10: return "timestamp" + zone;
        case 11:
          Note(t, c.name + ": " + c.declaredType + " written as numeric(19,4)");
          return "numeric(19,4)";
        case 12: return "boolean";
        case 13: return decimal("numeric");
        case 14:
          Note(t, c.name + ": " + c.declaredType + " has no PostgreSQL type; written as bytea");
          return "bytea";
        // jsonb is kept only when the declared base says jsonb; anything else with this code
        // becomes json.
        case 15: return d.base == "jsonb" ? "jsonb" : "json";
        case 16: return "bytea";
        case 19: return "bigint";
        default: break;
      }
      break;
    case Dialect::kUnknown:
      break;
  }
  // Reached for unlisted codes and for a kUnknown target; SQLite gets upper-case TEXT to match its
  // other spellings.
  Note(t, c.name + ": " + c.declaredType + " has no " + DialectName(t.to) +
              " type; written as text");
  return t.to == Dialect::kSqlite ? "TEXT" : "text";
}

// A view's query without the qualifier the engine wrote before names.
std::string Unqualified(std::string_view text, std::string_view qualifier, Dialect d) {
  // First pass: every quoted "<qualifier>." is erased. The search resumes at the same position, so
  // back-to-back copies are all removed.
  std::string out(text);
  if (qualifier.empty()) return out;
  const std::string prefix = Quote(d, qualifier) + ".";
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) {
    out.erase(at, prefix.size());
  }
  // PostgreSQL writes a plain lower-case schema name bare: s1.t, s1.f().
  const bool plain =
      d == Dialect::kPostgres && !std::isdigit(static_cast<unsigned char>(qualifier[0])) &&
      std::all_of(qualifier.begin(), qualifier.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      });
  if (!plain) return out;
  // A character that, just before the bare name, shows it is the tail of a longer or already
  // qualified name: "xs1.t" and "a.s1.t" are left alone.
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '"' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
  };
  const std::string bare = std::string(qualifier) + ".";
  bool quoted = false;  // in a '...' literal
  std::string kept;
  for (std::size_t i = 0; i < out.size();) {
    // A doubled '' flips the flag twice, so an escaped quote leaves the literal open.
    if (out[i] == '\'') quoted = !quoted;
    if (!quoted && out.compare(i, bare.size(), bare) == 0 && (i == 0 || !word(out[i - 1]))) {
      i += bare.size();
      continue;
    }
    kept += out[i++];
  }
  return kept;
}

// A column part is quoted, with a prefix length only for MySQL. An expression is kept only on the
// same engine. Otherwise `translated` is cleared and CreateIndex discards the whole index.
std::string PartText(const Translation& t, const db::IndexPart& part, bool& translated) {
  std::string text;
  if (!part.column.empty()) {
    text = Quote(t.to, part.column);
    if (part.prefixLength > 0 && t.to == Dialect::kMysql) {
      text += "(" + std::to_string(part.prefixLength) + ")";
    }
  } else if (t.Same()) {
    text = "(" + part.expression + ")";
  } else {
    translated = false;
  }
  if (part.descending) text += " DESC";
  return text;
}

}  // namespace

// Whole-word search: a match counts only if no word character touches it on either side. After a
// failed match the search moves on by one, so "id" is found in "user_id, id" at its second place.
// An empty name is never mentioned.
bool MentionsName(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool before = at == 0 || !word(text[at - 1]);
    const bool after = at + name.size() >= text.size() || !word(text[at + name.size()]);
    if (before && after) return true;
  }
  return false;
}

// Backticks for MySQL, double quotes for every other dialect, kUnknown included; an embedded quote
// is doubled, so a"b becomes "a""b".
std::string Quote(Dialect dialect, std::string_view name) {
  const char quote = dialect == Dialect::kMysql ? '`' : '"';
  std::string out(1, quote);
  for (const char c : name) {
    out += c;
    if (c == quote) out += quote;
  }
  return out + quote;
}

std::string Literal(Dialect dialect, std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
    if (c == '\\' && dialect == Dialect::kMysql) out += '\\';
  }
  return out + "'";
}

// Names quoted and joined with ", "; an empty list gives an empty string.
std::string QuoteList(Dialect dialect, const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + Quote(dialect, name);
  return out;
}

// These indexes are written as UNIQUE clauses inside CREATE TABLE and are skipped among its CREATE
// INDEX statements.
bool IsConstraint(const db::Index& index) { return index.unique && index.constraint; }

std::string ColumnType(const Translation& t, const db::Column& column) {
  if (t.Same()) return column.declaredType;
  return Spelled(t, column);
}

// An empty result means no DEFAULT clause; ColumnDefinition appends only a non-empty one.
std::string DefaultClause(const Translation& t, const db::Column& column, std::string_view table) {
  const db::Default& d = column.defaultValue;
  switch (d.kind) {
    case db::Default::Kind::kNone:
      return {};
    case db::Default::Kind::kNull:
      return "DEFAULT NULL";
    case db::Default::Kind::kNumber:
      // The same engine gets the number as declared; another gets the parsed value.
      return t.Same() ? "DEFAULT " + d.declared : "DEFAULT " + d.value;
    case db::Default::Kind::kString:
      return "DEFAULT " + Literal(t.to, d.value);
    case db::Default::Kind::kBoolean:
      // Any value other than "true" is written as false.
      if (t.to == Dialect::kMysql) return d.value == "true" ? "DEFAULT 1" : "DEFAULT 0";
      return d.value == "true" ? "DEFAULT TRUE" : "DEFAULT FALSE";
    case db::Default::Kind::kCurrentTime:
      if (t.Same()) return "DEFAULT " + d.declared;
      // On MySQL, CURRENT_DATE and CURRENT_TIME are written as parenthesized expressions. Any
      // value besides "date" and "time" becomes CURRENT_TIMESTAMP.
      if (d.value == "date") return t.to == Dialect::kMysql ? "DEFAULT (CURRENT_DATE)"
                                                             : "DEFAULT CURRENT_DATE";
      if (d.value == "time") return t.to == Dialect::kMysql ? "DEFAULT (CURRENT_TIME)"
                                                             : "DEFAULT CURRENT_TIME";
      return "DEFAULT CURRENT_TIMESTAMP";
    case db::Default::Kind::kExpression:
      if (t.Same()) {
        // SQLite and MySQL want an expression default in parentheses.
        const bool wrapped = d.declared.starts_with("(");
        return t.to == Dialect::kPostgres || wrapped ? "DEFAULT " + d.declared
                                                     : "DEFAULT (" + d.declared + ")";
      }
      Note(t, std::string(table) + "." + column.name + ": the default " + d.declared +
                  " is an expression of another engine; left out");
      return {};
  }
  return {};
}

std::string ColumnDefinition(const Translation& t, const db::Table& table,
                             const db::Column& c) {
  // The type is left out when Spelled returns an empty one (SQLite code 0).
  std::string text = Quote(t.to, c.name);
  const std::string type = ColumnType(t, c);
  if (!type.empty()) text += " " + type;
  // The character set and collation belong to the type: MariaDB refuses
  // them after NOT NULL or a default.
  if (t.Same() && !c.collation.empty()) {
    if (t.to == Dialect::kMysql && !c.charset.empty()) text += " CHARACTER SET " + c.charset;
    text += " COLLATE " + (t.to == Dialect::kPostgres ? Quote(t.to, c.collation) : c.collation);
  }
  // True when the primary key is this one column, its name compared without ASCII case.
  const bool soleKey = table.primaryKey.size() == 1 &&
                       db::EqualsIgnoringAsciiCase(table.primaryKey[0], c.name);
  if (!c.generated.empty()) {
    if (t.Same()) {
      // PostgreSQL generated columns are always STORED here; the others follow `generatedStored`.
      text += (t.to == Dialect::kMysql ? " AS (" : " GENERATED ALWAYS AS (") + c.generated + ")";
      text += c.generatedStored || t.to == Dialect::kPostgres ? " STORED" : " VIRTUAL";
    } else {
      Note(t, table.name + "." + c.name + ": generated by " + c.generated +
                  ", an expression of another engine; written as a plain column");
    }
  }
  // SQLite's counting key must be declared inline. The early return skips the default and
  // AUTO_INCREMENT, and CreateTable's `inlineKey` then leaves out the table-level PRIMARY KEY.
  if (t.to == Dialect::kSqlite && soleKey && c.autoIncrement) {
    return text + " PRIMARY KEY AUTOINCREMENT" + (c.notNull ? " NOT NULL" : "");
  }
  if (c.notNull) text += " NOT NULL";
  // A generated column never gets a default.
  if (c.generated.empty()) {
    const std::string def = DefaultClause(t, c, table.name);
    if (!def.empty()) text += " " + def;
  }
  // MySQL counts only in a key's first column, one per table: a column
  // that counts by a sequence elsewhere is written plain, with a note.
  bool counts = c.autoIncrement;
  // `keyed` holds when the column leads the primary key or any index and no earlier column counts.
  // Columns a and b both counting, with b leading an index, leave b plain.
  if (counts && t.to == Dialect::kMysql && !t.Same()) {
    bool keyed = !table.primaryKey.empty() && db::EqualsIgnoringAsciiCase(table.primaryKey[0], c.name);
    for (const db::Index& i : table.indexes) {
      keyed = keyed || (!i.parts.empty() && db::EqualsIgnoringAsciiCase(i.parts[0].column, c.name));
    }
    for (const db::Column& other : table.columns) {
      // The scan stops at this column by address, so only columns before it are checked.
      if (&other == &c) break;
      if (other.autoIncrement) keyed = false;  // an earlier one counts already
    }
    if (!keyed) {
      counts = false;
      Note(t, table.name + "." + c.name + ": counts by a sequence in DB 1; MySQL counts only " +
                  "the first column of a key, once a table: written without AUTO_INCREMENT");
    }
  }
  if (counts) {
    // SQLite gets nothing here: it counts only through the inline key above.
    if (t.to == Dialect::kMysql) text += " AUTO_INCREMENT";
    if (t.to == Dialect::kPostgres) text += " GENERATED BY DEFAULT AS IDENTITY";
  }
  return text;
}

std::string ForeignKeyClause(const Translation& t, const db::ForeignKey& key,
                             const db::Table* table) {
  std::string text;
  // An engine-given name is not written, so the target names the key itself.
  if (!key.name.empty() && !key.engineNamed) text = "CONSTRAINT " + Quote(t.to, key.name) + " ";
  text += "FOREIGN KEY (" + QuoteList(t.to, key.columns) + ") REFERENCES " +
          Quote(t.to, key.referencedTable) + " (" + QuoteList(t.to, key.referencedColumns) + ")";
  // MySQL refuses SET NULL on a column that may not be NULL; PostgreSQL
  // takes it (and fails only when it happens).
  bool nullable = true;
  // `nullable` turns false when any key column is NOT NULL; with no table it stays true.
  if (table) {
    for (const db::Column& c : table->columns) {
      for (const std::string& k : key.columns) {
        if (db::EqualsIgnoringAsciiCase(c.name, k) && c.notNull) nullable = false;
      }
    }
  }
  const auto action = [&](const std::string& a, const char* when) {
    // NO ACTION is omitted.
    if (a == "NO ACTION") return std::string();
    // A non-nullable column here implies a non-null table, so the dereference in the note below is
    // reached only with one.
    if (a == "SET NULL" && !nullable && t.to == Dialect::kMysql && !t.Same()) {
      Note(t, std::string(table->name) + ": the reference to " + key.referencedTable + " says " +
                  when + " SET NULL of a column that may not be NULL, which MySQL refuses; " +
                  "written as RESTRICT");
      return std::string(" ") + when + " RESTRICT";
    }
    return std::string(" ") + when + " " + a;
  };
  text += action(key.onDelete, "ON DELETE");
  text += action(key.onUpdate, "ON UPDATE");
  return text;
}

std::string CheckClause(const Translation& t, const db::Check& check, std::string_view table) {
  if (!t.Same()) {
    Note(t, std::string(table) + ": the check (" + check.expression +
                ") is written in another engine's SQL; left out");
    return {};
  }
  std::string text;
  // As with keys, only a name the user gave is written.
  if (!check.name.empty() && !check.engineNamed) text = "CONSTRAINT " + Quote(t.to, check.name) + " ";
  return text + "CHECK (" + check.expression + ")";
}

std::string UniqueClause(const Translation& t, const db::Index& index) {
  std::vector<std::string> columns;
  for (const db::IndexPart& p : index.parts) columns.push_back(p.column);
  std::string text;
  if (!index.name.empty() && !index.engineNamed) text = "CONSTRAINT " + Quote(t.to, index.name) + " ";
  return text + "UNIQUE (" + QuoteList(t.to, columns) + ")";
}

// Each part is joined by ", "; a single untranslatable part drops the whole index.
std::string CreateIndex(const Translation& t, const db::Table& table, const db::Index& index) {
  bool translated = true;
  std::string parts;
  for (const db::IndexPart& p : index.parts) {
    parts += (parts.empty() ? "" : ", ") + PartText(t, p, translated);
  }
  // A condition drops the index too when the engines differ or when the target is MySQL.
  if (!index.predicate.empty() && (!t.Same() || t.to == Dialect::kMysql)) translated = false;
  if (!translated) {
    Note(t, table.name + ": the index " + index.name +
                " has expressions or a condition of another engine; left out");
    return {};
  }
  std::string kind = index.unique ? "UNIQUE INDEX" : "INDEX";
  // MySQL keeps fulltext and spatial as index kinds. Elsewhere, across engines, any method but
  // btree is noted and written as a plain index.
  const bool mysqlKind = index.method == "fulltext" || index.method == "spatial";
  if (t.to == Dialect::kMysql && mysqlKind) {
    kind = db::AsciiUpper(index.method) + " INDEX";
  } else if (!t.Same() && !index.method.empty() && index.method != "btree") {
    Note(t, table.name + ": the index " + index.name + " is a " + index.method +
                " index in DB 1, which this engine has not; written as a plain index");
  }
  std::string text = "CREATE " + kind + " " + Quote(t.to, index.name) + " ON " +
                     Quote(t.to, table.name);
  // The access method is written only between two PostgreSQL databases.
  if (t.to == Dialect::kPostgres && !index.method.empty() && t.Same()) {
    text += " USING " + index.method;
  }
  text += " (" + parts + ")";
  if (!index.predicate.empty()) text += " WHERE " + index.predicate;
  return text;
}

std::vector<std::string> CreateTable(const Translation& t, const db::Table& table,
                                     bool withForeignKeys) {
  std::vector<std::string> lines;
  for (const db::Column& c : table.columns) lines.push_back(ColumnDefinition(t, table, c));
  // The same condition as ColumnDefinition's early return, so the key is declared exactly once.
  const bool inlineKey = t.to == Dialect::kSqlite && table.primaryKey.size() == 1 && [&] {
    for (const db::Column& c : table.columns) {
      if (db::EqualsIgnoringAsciiCase(c.name, table.primaryKey[0])) return c.autoIncrement;
    }
    return false;
  }();
  if (!table.primaryKey.empty() && !inlineKey) {
    std::string key;
    // MySQL names no primary key, so the name is dropped there.
    if (!table.primaryKeyName.empty() && t.to != Dialect::kMysql) {
      key = "CONSTRAINT " + Quote(t.to, table.primaryKeyName) + " ";
    }
    lines.push_back(key + "PRIMARY KEY (" + QuoteList(t.to, table.primaryKey) + ")");
  }
  for (const db::Index& index : table.indexes) {
    if (IsConstraint(index)) lines.push_back(UniqueClause(t, index));
  }
  for (const db::Check& check : table.checks) {
    // The json_valid check on a json column is skipped to keep it from appearing twice.
    if (check.engineNamed && t.to == Dialect::kMysql && t.Same() &&
        check.expression.find("json_valid") != std::string::npos) {
      continue;  // the server adds it again for a json column
    }
    const std::string clause = CheckClause(t, check, table.name);
    if (!clause.empty()) lines.push_back(clause);
  }
  if (withForeignKeys) {
    for (const db::ForeignKey& key : table.foreignKeys) {
      lines.push_back(ForeignKeyClause(t, key, &table));
    }
  }
  // Each clause goes on its own indented line; every line but the last ends with a comma.
  std::string create = "CREATE TABLE " + Quote(t.to, table.name) + " (\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    create += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  }
  create += ")";
  // MySQL's columns take the table's collation, and the table the
  // database's: given, the table is the same in any database.
  if (t.Same() && t.to == Dialect::kMysql && !table.collation.empty() && !table.view) {
    create += " COLLATE=" + table.collation;
  }
  // The CREATE TABLE comes first, then one CREATE INDEX per index that is neither a constraint nor
  // backing a foreign key, unless CreateIndex leaves it out.
  std::vector<std::string> statements = {create};
  for (const db::Index& index : table.indexes) {
    if (IsConstraint(index) || index.backsForeignKey) continue;
    const std::string statement = CreateIndex(t, table, index);
    if (!statement.empty()) statements.push_back(statement);
  }
  return statements;
}

std::vector<std::string> CreateView(const Translation& t, const db::Table& view) {
  // An empty query writes no view.
  if (view.viewDefinition.empty()) {
    Note(t, "the view " + view.name +
                "'s query was not shown to the account that read it (MariaDB and MySQL show it "
                "with SHOW VIEW); left out");
    return {};
  }
  if (!t.Same()) {
    Note(t, "the view " + view.name + " is a query in another engine's SQL; left out: " +
                view.viewDefinition);
    return {};
  }
  // The source schema qualifier is stripped, so the names resolve in DB 2.
  return {"CREATE VIEW " + Quote(t.to, view.name) + " AS " +
          Unqualified(view.viewDefinition, t.fromQualifier, t.to)};
}

std::vector<std::string> CreateTrigger(const Translation& t, const db::Trigger& trigger,
                                       std::string_view table) {
  if (!t.Same()) {
    Note(t, "the trigger " + trigger.name + " on " + std::string(table) +
                " is written in another engine's SQL; left out");
    return {};
  }
  // MySQL's statement is rebuilt from its parts; the body, which may hold several ';', is copied
  // as it stands.
  if (t.to == Dialect::kMysql) {
    return {"CREATE TRIGGER " + Quote(t.to, trigger.name) + " " + trigger.timing + " " +
            trigger.event + " ON " + Quote(t.to, table) + " FOR EACH ROW " + trigger.body};
  }
  // DB 1's schema comes out of the function it runs too: DB 2's own is meant.
  if (t.to == Dialect::kPostgres) {
    // The table's qualifier after ON is cut first, then every other use of the source qualifier.
    return {Unqualified(TriggerOnTableOnly(trigger.declared), t.fromQualifier, t.to)};
  }
  return {trigger.declared};
}

// Drops the qualifier before the table name after the first unquoted " ON ": "... ON s1.users FOR
// EACH ROW" becomes "... ON users FOR EACH ROW".
std::string TriggerOnTableOnly(const std::string& declared) {
  // An identifier from `at`: "quoted ""like"" this" or bare; its end.
  const auto identifierEnd = [&](std::size_t at) {
    if (at >= declared.size()) return at;
    if (declared[at] == '"') {
      // A doubled "" inside a quoted name is skipped; an unclosed quote runs to the end.
      for (std::size_t i = at + 1; i < declared.size(); ++i) {
        if (declared[i] != '"') continue;
        if (i + 1 < declared.size() && declared[i + 1] == '"') {
          ++i;
          continue;
        }
        return i + 1;
      }
      return declared.size();
    }
    std::size_t i = at;
    // A bare identifier ends at a space, a dot or an opening parenthesis.
    while (i < declared.size() && declared[i] != ' ' && declared[i] != '.' && declared[i] != '(') {
      ++i;
    }
    return i;
  };
  // The first " ON " outside quotes: names before it are the trigger's.
  bool quoted = false;
  // The match is case-sensitive; each double quote flips `quoted`.
  for (std::size_t i = 0; i + 4 <= declared.size(); ++i) {
    if (declared[i] == '"') quoted = !quoted;
    if (quoted || declared.compare(i, 4, " ON ") != 0) continue;
    const std::size_t start = i + 4;
    const std::size_t first = identifierEnd(start);
    // With no dot after the first identifier the table is unqualified and the text is returned
    // unchanged, as it is when no " ON " is found.
    if (first >= declared.size() || declared[first] != '.') return declared;
    return declared.substr(0, start) + declared.substr(first + 1);
  }
  return declared;
}

}  // namespace vantrix::migrate
