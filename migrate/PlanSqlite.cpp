// SQLite's side of the plan: ADD COLUMN and RENAME COLUMN where SQLite
// allows them, otherwise its documented table rebuild.
#include "migrate/Planner.h"

namespace vantrix::migrate::plan {

// Renames DB 2's columns to DB 1's names, then adds every DB 1 column that has no partner in DB 2
// with ALTER TABLE ADD COLUMN; it plans no other column change.
void Planner::ChangeSqlite(const db::Table& t1, const db::Table& t2) {
  Shapes(Add("rename columns of " + t1.name, RenameColumns(t1, t2)), t1, &t2);
  for (const db::Column& c : t1.columns) {
    if (Partner(t1, t2, c)) continue;
    Shapes(Add("add the column " + c.name + " to " + t1.name,
               {"ALTER TABLE " + Q(t1.name) + " ADD COLUMN " + ColumnDefinition(t_, t1, c)}),
           t1);
  }
}

// Builds one step that creates the table as vantrix_new_<name>, copies DB 2's rows into it, drops
// the old table, renames the new one and creates its plain indexes.
void Planner::Rebuild(const db::Table& t1, const db::Table& t2) {
  const std::string fresh = "vantrix_new_" + t1.name;
  db::Table shape = t1;
  shape.name = fresh;
  // Only indexes that are constraints go into CREATE TABLE; the others are created at the end, on
  // the table under its final name.
  shape.indexes.erase(std::remove_if(shape.indexes.begin(), shape.indexes.end(),
                                     [](const db::Index& i) { return !IsConstraint(i); }),
                      shape.indexes.end());
  std::vector<std::string> statements = migrate::CreateTable(t_, shape, true);
  std::vector<std::string> into;
  std::vector<std::string> from;
  std::vector<std::string> reasons;
  // What DB 2's rows may break: the copy then fails, and the script stops.
  std::vector<std::string> risks;
  // Holds one entry per risk, in the same order; an empty RowCheck stands for a risk that no query
  // can count.
  std::vector<RowCheck> checks;
  for (const db::Column& c : t1.columns) {
    const db::Column* d = Partner(t1, t2, c);
    if (!d) {
      if (c.notNull && c.defaultValue.kind == db::Default::Kind::kNone && c.generated.empty()) {
        risks.push_back(c.name + " is new and NOT NULL without a default");
        checks.push_back(AnyRow(t2, c.name));
      }
      continue;
    }
    if (!c.generated.empty()) continue;  // computed, not copied
    into.push_back(Q(c.name));
    from.push_back(Q(d->name));
    if (const std::string narrowing = Narrowing(*d, Translated(c)); !narrowing.empty()) {
      reasons.push_back(narrowing);
    }
    if (c.notNull && !d->notNull && !IsRowid(t1, c)) {
      risks.push_back(c.name + " becomes NOT NULL and may hold NULLs");
      checks.push_back(Nulls(t2, *d));
    }
  }
  // Every DB 2 column that is not kept adds its drop reason, so the step tells which data it
  // loses.
  for (const db::Column& d : t2.columns) {
    if (!Kept(t1, t2, d)) reasons.push_back(DropReason(t1, t2, d));
  }
  // Keys, references and checks DB 2 does not have yet.
  if (!t1.primaryKey.empty() && NamesKey(t1.primaryKey) != NamesKey(t2.primaryKey)) {
    risks.push_back("the primary key (" + QuoteList(Dialect::kSqlite, t1.primaryKey) +
                    ") is new and rows may share a value");
    checks.push_back(SharedValues(t1, t2, t1.primaryKey, false));
  }
  // Only constraint or unique indexes can reject copied rows, and one that DB 2 already has
  // cannot.
  for (const db::Index& i : t1.indexes) {
    if (!IsConstraint(i) && !i.unique) continue;
    if (IndexIn(i, t_, t2, own_)) continue;
    std::vector<std::string> cols;
    for (const db::IndexPart& part : i.parts) cols.push_back(part.column);
    // Counting shared values works on named columns only, so an index with an expression part
    // (empty column) or a predicate gets an empty check.
    const bool plain = std::none_of(i.parts.begin(), i.parts.end(),
                                    [](const db::IndexPart& x) { return x.column.empty(); });
    risks.push_back("the unique key " + (i.name.empty() ? QuoteList(Dialect::kSqlite, cols) : i.name) +
                    " is new and rows may share a value");
    checks.push_back(plain && i.predicate.empty() ? SharedValues(t1, t2, cols, false) : RowCheck{});
  }
  for (const db::ForeignKey& k : t1.foreignKeys) {
    if (Contains(t2.foreignKeys, KeyOf(k), [this](const db::ForeignKey& x) { return KeyOf(x); })) {
      continue;
    }
    risks.push_back("the reference to " + k.referencedTable + " is new and rows may refer to none");
    checks.push_back(Orphans(t1, t2, k));
  }
  for (const db::Check& c : t1.checks) {
    const bool there = std::any_of(t2.checks.begin(), t2.checks.end(), [&](const db::Check& x) {
      return db::NormalizedExpression(x.expression, own_.fromQualifier) ==
             db::NormalizedExpression(c.expression, t_.fromQualifier);
    });
    if (there) continue;
    risks.push_back("the check " + db::OneLine(c.expression) + " is new and rows may break it");
    // When columns are renamed, DB 1's expression cannot be run against DB 2's names, so this risk
    // is not counted.
    checks.push_back(Renames(t1, t2) ? RowCheck{} : Breaking(t2, c));
  }
  // If no column can be copied (all are new or generated), no INSERT is written and the new table
  // starts empty.
  if (!into.empty()) {
    std::string list1;
    std::string list2;
    for (std::size_t i = 0; i < into.size(); ++i) {
      list1 += (i ? ", " : "") + into[i];
      list2 += (i ? ", " : "") + from[i];
    }
    // Columns match by position: if DB 2's b is DB 1's c, this writes INSERT INTO fresh (c) SELECT
    // b.
    statements.push_back("INSERT INTO " + Q(fresh) + " (" + list1 + ") SELECT " + list2 +
                         " FROM " + Q(t2.name));
  }
  // AUTOINCREMENT's high-water mark stays where it was.
  const bool counted = std::any_of(t1.columns.begin(), t1.columns.end(),
                                   [](const db::Column& c) { return c.autoIncrement; });
  if (counted) {
    // Under DB 2's name, or DB 1's when a rename in letter case came first.
    const std::string oldName = Literal(D(), t2.name) + ", " + Literal(D(), t1.name);
    const std::string newName = Literal(D(), fresh);
    // Makes sure the new table has a sqlite_sequence row, starting at 0, so the UPDATE below has a
    // row to set.
    statements.push_back(
        "INSERT INTO sqlite_sequence (name, seq) SELECT " + newName +
        ", 0 WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " + newName + ")");
    // Takes the largest seq among the old names and the new one: with the old at 40 and the new at
    // 0, the new table gets 40 and keeps counting from there.
    statements.push_back("UPDATE sqlite_sequence SET seq = (SELECT MAX(seq) FROM "
                         "sqlite_sequence WHERE name IN (" +
                         oldName + ", " + newName + ")) WHERE name = " + newName);
  }
  // The old table is dropped first, so that its name is free for the rename.
  statements.push_back("DROP TABLE " + Q(t2.name));
  statements.push_back("ALTER TABLE " + Q(fresh) + " RENAME TO " + Q(t1.name));
  for (const db::Index& i : t1.indexes) {
    if (IsConstraint(i)) continue;
    const std::string create = CreateIndex(t_, t1, i);
    if (!create.empty()) statements.push_back(create);
  }
  std::string reason;
  for (const std::string& r : reasons) reason += (reason.empty() ? "" : "; ") + r;
  Step* step = Add("make the table " + t1.name + " again in its new shape, keeping its rows",
                   statements, reason);
  Shapes(step, t1, &t2);
  std::string risk;
  for (const std::string& r : risks) risk += (risk.empty() ? "" : "; ") + r;
  // MayFail gets the joined risks together with their checks, in the same order, only when the
  // rows could break something.
  if (!risk.empty()) {
    MayFail(step, risk, checks);
  }
}

}  // namespace vantrix::migrate::plan
