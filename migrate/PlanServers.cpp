// The servers' side of the plan: MySQL's and PostgreSQL's ALTER TABLE, and
// renaming a table with what its engine named after it.
#include "migrate/Planner.h"

namespace vantrix::migrate::plan {

void Planner::ChangeMysql(const db::Table& t1, const db::Table& t2) {
  Shapes(Add("rename columns of " + t1.name, RenameColumns(t1, t2)), t1, &t2);
  const std::string table = "ALTER TABLE " + Q(t1.name);
  const bool keyChanges = NamesKey(t1.primaryKey) != NamesKey(t2.primaryKey);
  // InnoDB may use the primary key as the index of a foreign key: without
  // a key in between it refuses to drop it, so one key replaces the other
  // in one statement after the columns' changes, unless a column of the
  // old key must first be free of it (it goes, or allows NULL).
  bool replaceKey = keyChanges && !t2.primaryKey.empty() && !t1.primaryKey.empty();
  for (const std::string& k : t2.primaryKey) {
    for (const db::Column& d : t2.columns) {
      if (!SameName(d.name, k)) continue;
      bool stays = false;
      for (const db::Column& c : t1.columns) {
        if (Partner(t1, t2, c) == &d) stays = c.notNull;
      }
      if (!stays) replaceKey = false;
    }
  }
  if (keyChanges && !t2.primaryKey.empty()) {
    // A column that counts must lose its AUTO_INCREMENT before its key.
    std::vector<std::string> statements;
    for (const db::Column& d : t2.columns) {
      if (d.autoIncrement) {
        db::Column plain = d;
        plain.autoIncrement = false;
        statements.push_back(table + " MODIFY COLUMN " + ColumnDefinition(own_, t2, plain));
      }
    }
    if (!replaceKey) statements.push_back(table + " DROP PRIMARY KEY");
    if (Step* step = Add((replaceKey ? "stop counting in " : "drop the primary key of ") + t1.name,
                         statements)) {
      Changes(step, t1);
      step->bound = {"pk:" + Folded(t1.name)};
    }
  }
  for (const db::Column& c : t1.columns) {
    const db::Column* d = Partner(t1, t2, c);
    db::Column wanted = c;
    if (keyChanges) wanted.autoIncrement = false;  // back below, with its key
    if (!d) {
      // MySQL gives a new NOT NULL column its type's zero on every row. It
      // goes where DB 1 has it: after the column before it there (which
      // is there by now, kept or added just before), or first.
      std::string place = " FIRST";
      for (std::size_t n = 1; n < t1.columns.size(); ++n) {
        if (&t1.columns[n] == &c) place = " AFTER " + Q(t1.columns[n - 1].name);
      }
      Shapes(Add("add the column " + c.name + " to " + t1.name,
                 {table + " ADD COLUMN " + ColumnDefinition(t_, t1, wanted) + place}),
             t1);
      continue;
    }
    if (!ColumnChanges(c, *d)) continue;
    Step* step = Add("change the column " + c.name + " of " + t1.name,
                     {table + " MODIFY COLUMN " + ColumnDefinition(t_, t1, wanted)},
                     Narrowing(*d, Translated(c)));
    Changes(step, t1);
    if (c.notNull && !d->notNull) {
      MayFail(step, c.name + " becomes NOT NULL and may hold NULLs", {Nulls(t2, *d)});
    }
  }
  for (const db::Column& d : t2.columns) {
    if (Kept(t1, t2, d)) continue;
    Step* step = Add("drop the column " + d.name + " of " + t1.name,
                     {table + " DROP COLUMN " + Q(d.name)}, DropReason(t1, t2, d));
    Unsettles(step, t1.name);
    destroying_.insert(step->what);
  }
  if (keyChanges && !t1.primaryKey.empty()) {
    std::vector<std::string> statements = {table + (replaceKey ? " DROP PRIMARY KEY," : "") +
                                           " ADD PRIMARY KEY (" +
                                           QuoteList(D(), t1.primaryKey) + ")"};
    for (const db::Column& c : t1.columns) {
      if (c.autoIncrement) {
        statements.push_back(table + " MODIFY COLUMN " + ColumnDefinition(t_, t1, c));
      }
    }
    Step* step = Add((replaceKey ? "change the primary key of " : "add the primary key of ") +
                         t1.name,
                     statements);
    Changes(step, t1);
    step->makes.push_back("k:" + Folded(t1.name));
    step->bound = {"pk:" + Folded(t1.name)};
    MayFail(step, "rows of " + t1.name + " may share a value of the new primary key",
            {SharedValues(t1, t2, t1.primaryKey, true)});
  }
}

void Planner::ChangePostgres(const db::Table& t1, const db::Table& t2) {
  Shapes(Add("rename columns of " + t1.name, RenameColumns(t1, t2)), t1, &t2);
  const std::string table = "ALTER TABLE " + Q(t1.name);
  const bool keyChanges = NamesKey(t1.primaryKey) != NamesKey(t2.primaryKey);
  if (keyChanges && !t2.primaryKey.empty()) {
    const std::string name =
        t2.primaryKeyName.empty() ? t2.name + "_pkey" : t2.primaryKeyName;
    if (Step* step = Add("drop the primary key of " + t1.name, {table + " DROP CONSTRAINT " + Q(name)})) {
      Changes(step, t1);
      step->bound = {"pk:" + Folded(t1.name)};
    }
  }
  for (const db::Column& c : t1.columns) {
    const db::Column* d = Partner(t1, t2, c);
    if (!d) {
      Step* step = Add("add the column " + c.name + " to " + t1.name,
                       {table + " ADD COLUMN " + ColumnDefinition(t_, t1, c)});
      Shapes(step, t1);
      if (c.notNull && c.defaultValue.kind == db::Default::Kind::kNone && c.generated.empty()) {
        MayFail(step, c.name + " is new and NOT NULL without a default", {AnyRow(t2, c.name)});
      }
      continue;
    }
    const std::string column = table + " ALTER COLUMN " + Q(c.name);
    if (GeneratedChanges(c, *d)) {
      Step* step = Add("make the generated column " + c.name + " of " + t1.name + " again",
                       {table + " DROP COLUMN " + Q(c.name),
                        table + " ADD COLUMN " + ColumnDefinition(t_, t1, c)});
      Shapes(step, t1);
      Unsettles(step, t1.name);
      continue;
    }
    if (!TypeChanges(c, *d) && SameEngine() && c.collation != d->collation) {
      const std::string type = ColumnType(t_, c);
      const std::string collate =
          c.collation.empty() ? std::string(" COLLATE \"default\"") : " COLLATE " + Q(c.collation);
      Unsettles(Add("change the collation of " + t1.name + "." + c.name,
                    {column + " TYPE " + type + collate}),
                t1.name);
    }
    if (TypeChanges(c, *d)) {
      const std::string type = ColumnType(t_, c);
      // A default of the old type is not cast with the column: it goes
      // first and comes back after, unless a later step sets another.
      std::vector<std::string> statements;
      const bool defaulted = d->defaultValue.kind != db::Default::Kind::kNone;
      if (defaulted) statements.push_back(column + " DROP DEFAULT");
      statements.push_back(column + " TYPE " + type + " USING " + Q(c.name) + "::" + type);
      const std::string def = DefaultClause(t_, c, t1.name);
      if (defaulted && !def.empty() && !DefaultChanges(c, *d)) {
        statements.push_back(column + " SET " + def);
      }
      Unsettles(Add("change the type of " + t1.name + "." + c.name, statements,
                    Narrowing(*d, Translated(c))),
                t1.name);
    }
    if (c.notNull != d->notNull) {
      Step* step = Add(std::string(c.notNull ? "forbid" : "allow") + " NULL in " + t1.name + "." +
                           c.name,
                       {column + (c.notNull ? " SET NOT NULL" : " DROP NOT NULL")});
      Changes(step, t1);
      if (c.notNull) MayFail(step, c.name + " may hold NULLs", {Nulls(t2, *d)});
    }
    if (DefaultChanges(c, *d)) {
      const std::string def = DefaultClause(t_, c, t1.name);
      Changes(Add("change the default of " + t1.name + "." + c.name,
                  {column + (def.empty() ? " DROP DEFAULT" : " SET " + def)}),
              t1);
    }
    if (c.autoIncrement != d->autoIncrement) {
      std::vector<std::string> statements = {
          column + (c.autoIncrement ? " ADD GENERATED BY DEFAULT AS IDENTITY"
                                    : " DROP IDENTITY IF EXISTS")};
      // A serial column counts by its default, not as an identity: that
      // goes too, unless DB 1 gives the column a default of its own.
      if (!c.autoIncrement && c.defaultValue.kind == db::Default::Kind::kNone) {
        statements.push_back(column + " DROP DEFAULT");
      }
      if (c.autoIncrement) {
        // The rows already there hold numbers: counting starts after the
        // largest, or the next row would take one of theirs.
        statements.push_back(
            "SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(" +
            Literal(D(), Q(t1.name)) + ", " + Literal(D(), c.name) + "), MAX(" + Q(c.name) +
            ")) FROM " + Q(t1.name) + " HAVING MAX(" + Q(c.name) + ") IS NOT NULL");
      }
      Changes(Add("count " + t1.name + "." + c.name + (c.autoIncrement ? "" : " no more"),
                  statements),
              t1);
    }
  }
  for (const db::Column& d : t2.columns) {
    if (Kept(t1, t2, d)) continue;
    Step* step = Add("drop the column " + d.name + " of " + t1.name,
                     {table + " DROP COLUMN " + Q(d.name)}, DropReason(t1, t2, d));
    Unsettles(step, t1.name);
    destroying_.insert(step->what);
  }
  if (keyChanges && !t1.primaryKey.empty()) {
    std::string key;
    if (!t1.primaryKeyName.empty()) key = "CONSTRAINT " + Q(t1.primaryKeyName) + " ";
    Step* step = Add("add the primary key of " + t1.name,
                     {table + " ADD " + key + "PRIMARY KEY (" + QuoteList(D(), t1.primaryKey) + ")"});
    Changes(step, t1);
    step->makes.push_back("k:" + Folded(t1.name));
    step->bound = {"pk:" + Folded(t1.name)};
    MayFail(step, "rows of " + t1.name + " may share a value of the new primary key",
            {SharedValues(t1, t2, t1.primaryKey, true)});
  }
}

void Planner::FollowTableName(const db::Table& t1, const db::Table& t2,
                     std::vector<std::string>& statements) const {
  const std::string table = "ALTER TABLE " + Q(t1.name);
  const auto renamed = [&](const std::string& old, std::string& out) {
    if (old.size() <= t2.name.size() + 1 || old.compare(0, t2.name.size(), t2.name) != 0 ||
        old[t2.name.size()] != '_') {
      return false;
    }
    out = t1.name + old.substr(t2.name.size());
    return out.size() <= 63 && out != old;  // longer ones PostgreSQL shortens its own way
  };
  std::string to;
  if (t2.primaryKeyName.empty() && t1.primaryKeyName.empty() && !t2.primaryKey.empty() &&
      NamesKey(t1.primaryKey) == NamesKey(t2.primaryKey) && renamed(t2.name + "_pkey", to)) {
    statements.push_back(table + " RENAME CONSTRAINT " + Q(t2.name + "_pkey") + " TO " + Q(to));
  }
  for (const db::Index& i : t2.indexes) {
    if (!i.engineNamed || !IndexIn(i, own_, t1, t_) || !renamed(i.name, to)) continue;
    statements.push_back(i.constraint
                             ? table + " RENAME CONSTRAINT " + Q(i.name) + " TO " + Q(to)
                             : "ALTER INDEX " + Q(i.name) + " RENAME TO " + Q(to));
  }
  for (const db::ForeignKey& k : t2.foreignKeys) {
    if (!k.engineNamed || !renamed(k.name, to)) continue;
    if (!Contains(t1.foreignKeys, KeyOf(k), [this](const db::ForeignKey& x) { return KeyOf(x); })) {
      continue;
    }
    statements.push_back(table + " RENAME CONSTRAINT " + Q(k.name) + " TO " + Q(to));
  }
  for (const db::Check& c : t2.checks) {
    if (!c.engineNamed || !renamed(c.name, to)) continue;
    const bool kept = std::any_of(t1.checks.begin(), t1.checks.end(), [&](const auto& x) {
      return db::NormalizedExpression(x.expression, t_.fromQualifier) ==
             db::NormalizedExpression(c.expression, own_.fromQualifier);
    });
    if (kept) statements.push_back(table + " RENAME CONSTRAINT " + Q(c.name) + " TO " + Q(to));
  }
  for (const db::Column& c : t1.columns) {
    const db::Column* d = Partner(t1, t2, c);
    if (!d || !d->autoIncrement || !c.autoIncrement) continue;
    const std::string old = t2.name + "_" + d->name + "_seq";
    to = t1.name + "_" + c.name + "_seq";
    if (old.size() <= 63 && to.size() <= 63) {
      statements.push_back("ALTER SEQUENCE IF EXISTS " + Q(old) + " RENAME TO " + Q(to));
    }
  }
}

void Planner::RenameTable(const db::Table& t1, const db::Table& t2) {
  const std::string& name = t1.name;
  // Names that differ only in letter case go by way of another name, which
  // every engine takes whatever it does with case.
  const std::string step = "vantrix_renaming_" + name;
  const auto rename = [&](const std::string& from, const std::string& to) {
    return D() == Dialect::kMysql ? "RENAME TABLE " + Q(from) + " TO " + Q(to)
                                  : "ALTER TABLE " + Q(from) + " RENAME TO " + Q(to);
  };
  std::vector<std::string> statements = {rename(t2.name, step), rename(step, name)};
  if (D() == Dialect::kPostgres) FollowTableName(t1, t2, statements);
  Shapes(Add("rename the table " + t2.name + " to " + name, statements), t1, &t2);
}

}  // namespace vantrix::migrate::plan
