// What the plan counts before it trusts a step: the rows of DB 2 that
// would break a new rule, the references SQLite is to check, the hint
// a dropped column's reason gives.
#include "migrate/Planner.h"

namespace vantrix::migrate::plan {

// The queries that count DB 2's rows breaking a new rule, in DB 2's
// names. Empty when a column is not in DB 2 yet.
std::string Planner::Columns2(const db::Table& t1, const db::Table& t2,
                     const std::vector<std::string>& names, std::vector<std::string>& out) const {
  for (const std::string& n : names) {
    const db::Column* c = nullptr;
    for (const db::Column& x : t1.columns) {
      if (SameName(x.name, n)) c = &x;
    }
    const db::Column* d = c ? Partner(t1, t2, *c) : nullptr;
    if (!d) return {};
    out.push_back(d->name);
  }
  return "ok";
}

RowCheck Planner::SharedValues(const db::Table& t1, const db::Table& t2,
                      const std::vector<std::string>& names, bool key) const {
  std::vector<std::string> cols;
  if (Columns2(t1, t2, names, cols).empty() || cols.empty()) return {};
  std::string filled;
  std::string nulls;
  for (const std::string& c : cols) {
    filled += (filled.empty() ? "" : " AND ") + Q(c) + " IS NOT NULL";
    nulls += (nulls.empty() ? "" : " OR ") + Q(c) + " IS NULL";
  }
  std::string query = "SELECT COALESCE(SUM(n), 0)" +
                      (key ? " + (SELECT COUNT(*) FROM " + Q(t2.name) + " WHERE " + nulls + ")"
                           : std::string()) +
                      " FROM (SELECT COUNT(*) AS n FROM " + Q(t2.name) + " WHERE " + filled +
                      " GROUP BY " + QuoteList(D(), cols) + " HAVING COUNT(*) > 1) AS shared";
  return {query, "rows of " + t2.name + (key ? " have no value or share one of (" : " share a value of (") +
                     QuoteList(Dialect::kSqlite, cols) + ")"};
}

RowCheck Planner::Nulls(const db::Table& t2, const db::Column& d) const {
  return {"SELECT COUNT(*) FROM " + Q(t2.name) + " WHERE " + Q(d.name) + " IS NULL",
          "rows of " + t2.name + " hold NULL in " + d.name};
}

RowCheck Planner::AnyRow(const db::Table& t2, const std::string& column) const {
  return {"SELECT COUNT(*) FROM " + Q(t2.name),
          "rows of " + t2.name + " would need a value of " + column};
}

RowCheck Planner::Breaking(const db::Table& t2, const db::Check& c) const {
  // DB 1's expression reads in DB 2's names only on one engine, and
  // only when no column of the table is renamed.
  if (!SameEngine() || c.expression.empty()) return {};
  return {"SELECT COUNT(*) FROM " + Q(t2.name) + " WHERE NOT (" + c.expression + ")",
          "rows of " + t2.name + " break the check " + db::OneLine(c.expression)};
}

RowCheck Planner::Orphans(const db::Table& t1, const db::Table& t2, const db::ForeignKey& k) const {
  std::vector<std::string> cols;
  if (Columns2(t1, t2, k.columns, cols).empty() || cols.size() != k.referencedColumns.size()) {
    return {};
  }
  const db::Table* parent = nullptr;
  for (const Pairing& p : pairs_) {
    if (p.t1 && p.t2 && !p.t2->view && SameName(p.t1->name, k.referencedTable)) parent = p.t2;
  }
  std::string filled;
  for (const std::string& c : cols) {
    filled += (filled.empty() ? "" : " AND ") + std::string("vantrix_child.") + Q(c) +
              " IS NOT NULL";
  }
  std::string query = "SELECT COUNT(*) FROM " + Q(t2.name) + " AS vantrix_child WHERE " + filled;
  if (parent) {
    std::vector<std::string> refs;
    if (Columns2(*PairOf(parent), *parent, k.referencedColumns, refs).empty()) return {};
    std::string match;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      match += (i ? " AND " : "") + std::string("vantrix_parent.") + Q(refs[i]) +
               " = vantrix_child." + Q(cols[i]);
    }
    query += " AND NOT EXISTS (SELECT 1 FROM " + Q(parent->name) + " AS vantrix_parent WHERE " +
             match + ")";
  }
  return {query, "rows of " + t2.name + " refer to no row of " + k.referencedTable};
}

const db::Table* Planner::PairOf(const db::Table* t2) const {
  for (const Pairing& p : pairs_) {
    if (p.t2 == t2) return p.t1;
  }
  return nullptr;
}

// Held-back steps take what needs them along; on MySQL, where each
// statement commits on its own, the steps that destroy data come last,
// so that a script stopped by a failing statement has lost nothing.
// Whether SQLite can check the references of `t` in `schema`: each
// names a key of its table (its primary key, or the columns of a unique
// one), or a table that is not there; otherwise the check fails with
// "foreign key mismatch" whatever the rows.
bool Planner::Checkable(const db::Schema& schema, const db::Table& t) {
  for (const db::ForeignKey& k : t.foreignKeys) {
    const db::Table* parent = nullptr;
    for (const db::Table& x : schema.tables) {
      if (!x.view && SameName(x.name, k.referencedTable)) parent = &x;
    }
    if (!parent) continue;
    std::set<std::string> wanted;
    for (const std::string& c : k.referencedColumns.empty() ? parent->primaryKey
                                                            : k.referencedColumns) {
      wanted.insert(Folded(c));
    }
    if (wanted.empty() || wanted.size() != k.columns.size()) return false;
    std::set<std::string> key;
    for (const std::string& c : parent->primaryKey) key.insert(Folded(c));
    bool found = key == wanted;
    for (const db::Index& i : parent->indexes) {
      if (found || !i.unique || !i.predicate.empty()) continue;
      std::set<std::string> cols;
      for (const db::IndexPart& part : i.parts) cols.insert(Folded(part.column));
      found = cols == wanted;
    }
    if (!found) return false;
  }
  return true;
}

// SQLite: which tables' references the script counts before and after.
void Planner::GuardReferences() {
  if (D() != Dialect::kSqlite) return;
  std::set<std::string> touched;
  for (const Pairing& p : pairs_) {
    if (p.t1 && !p.t1->view && (p.rebuild || !p.t2)) touched.insert(Folded(p.t1->name));
  }
  if (touched.empty()) return;
  for (const Pairing& p : pairs_) {
    if (!p.t1 || p.t1->view) continue;
    bool counted = touched.contains(Folded(p.t1->name));
    for (const db::ForeignKey& k : p.t1->foreignKeys) {
      counted = counted || touched.contains(Folded(k.referencedTable));
    }
    if (!counted || !Checkable(db1_, *p.t1)) continue;
    if (p.t2 && !Checkable(db2_, *p.t2)) continue;  // DB 2 cannot be counted
    script_.referencesAfter.push_back(p.t1->name);
    if (p.t2) script_.referencesBefore.push_back(p.t2->name);
  }
}

// Why dropping DB 2's column `d` loses data, with a hint when DB 1 has a
// new column of its type that may be it renamed.
std::string Planner::DropReason(const db::Table& t1, const db::Table& t2, const db::Column& d) const {
  std::string reason = "drops the column " + d.name + " and its data";
  for (const db::Column& c : t1.columns) {
    if (Partner(t1, t2, c) || db::ParseTypeDetails(Translated(c).declaredType).normalized !=
                                   db::ParseTypeDetails(d.declaredType).normalized) {
      continue;
    }
    reason += "; if it was renamed to " + c.name + ", --rename " + t1.name + "." + d.name +
              "=" + c.name + " keeps its data";
    break;
  }
  return reason;
}

}  // namespace vantrix::migrate::plan
