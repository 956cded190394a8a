// Views in the plan: which of DB 2's views go and which come back, in
// what order, and what each needs.
#include "migrate/Planner.h"

namespace vantrix::migrate::plan {

// The keys of the tables and views `view` reads.
std::vector<std::string> Planner::Reads(const db::Table& view) const {
  std::vector<std::string> keys;
  const std::string text = Folded(view.viewDefinition);
  for (const db::Schema* schema : {&db1_, &db2_}) {
    for (const db::Table& t : schema->tables) {
      if (&t == &view || SameName(t.name, view.name) || !MentionsName(text, Folded(t.name))) continue;
      keys.push_back(t.view ? ViewKey(t.name) : TableKey(t.name));
    }
  }
  return keys;
}

// Views, planned once every other step is: a view is dropped and made
// again only when its query differs or it reads something the script
// changes (a table's shape, a view made again), never with CASCADE,
// which would drop what the script was not asked to touch. The drops go
// at `at`, before the tables change; the views come back last, each
// after those it reads. A view only DB 2 has is dropped as an unsafe step.
// Across engines DB 1's queries cannot be written: DB 2's own view of
// the name stays, made again on SQLite when it reads a rebuilt table.
void Planner::PlanViews(std::size_t at) {
  std::set<std::string> changed;
  for (const Step& s : script_.steps) changed.insert(s.makes.begin(), s.makes.end());
  struct Plan {
    const db::Table* v1 = nullptr;  // the view to make, in DB 1's words
    const db::Table* v2 = nullptr;  // DB 2's view to drop
    const db::Table* own = nullptr;  // DB 2's view made again as it was
    std::vector<std::string> reads;
    bool remade = false;
  };
  std::vector<Plan> plans;
  for (const Pairing& p : pairs_) {
    const bool v1 = p.t1 && p.t1->view;
    const bool v2 = p.t2 && p.t2->view;
    if (!v1 && !v2) continue;
    Plan plan;
    if (v2) plan.v2 = p.t2;
    if (v1 && SameEngine()) plan.v1 = p.t1;
    if (v1 && !SameEngine()) {
      std::vector<std::string> unwritten = CreateView(t_, *p.t1);  // says why, in the notes
      if (!v2) continue;
      plan.own = p.t2;  // DB 2's own view of the name, remade only if it must be
    }
    if (plan.v1) plan.reads = Reads(*plan.v1);
    if (plan.v2) {
      std::vector<std::string> more = Reads(*plan.v2);
      plan.reads.insert(plan.reads.end(), more.begin(), more.end());
    }
    if (plan.v1 && plan.v2) {
      plan.remade = db::NormalizedExpression(plan.v1->viewDefinition, t_.fromQualifier) !=
                    db::NormalizedExpression(plan.v2->viewDefinition, own_.fromQualifier);
    } else {
      plan.remade = plan.v1 != nullptr || (!plan.own && plan.v2);  // made, or dropped
    }
    plans.push_back(std::move(plan));
  }
  // A view reading something that changes is made again, and with it
  // those that read it.
  for (const Plan& plan : plans) {
    if (!plan.remade) continue;
    if (plan.v1) changed.insert(ViewKey(plan.v1->name));
    if (plan.v2) changed.insert(ViewKey(plan.v2->name));
  }
  for (bool more = true; more;) {
    more = false;
    for (Plan& plan : plans) {
      if (plan.remade) continue;
      for (const std::string& k : plan.reads) {
        if (changed.contains(k) || (k.starts_with("t:") && changed.contains("x:" + k.substr(2)))) {
          plan.remade = more = true;
        }
      }
      if (plan.remade) changed.insert(ViewKey(plan.v2 ? plan.v2->name : plan.v1->name));
    }
  }
  for (Plan& plan : plans) {
    if (plan.remade && plan.v1) changed.insert(ViewKey(plan.v1->name));
  }
  // On PostgreSQL a view holds on to the columns it reads: a table
  // change that is made must have the views over it dropped, so they go
  // or stay together.
  if (D() == Dialect::kPostgres) {
    for (const Plan& plan : plans) {
      if (!plan.remade || !plan.v2) continue;
      for (Step& s : script_.steps) {
        for (const std::string& k : plan.reads) {
          if (k.starts_with("t:") &&
              std::find(s.makes.begin(), s.makes.end(), "x:" + k.substr(2)) != s.makes.end()) {
            s.bound.push_back("view:" + Folded(plan.v2->name));
            break;
          }
        }
      }
    }
  }
  // Drops, those reading others first.
  std::vector<const db::Table*> dropped;
  for (const Plan& plan : plans) {
    if (plan.remade && plan.v2) dropped.push_back(plan.v2);
  }
  std::vector<const db::Table*> order = InOrder(dropped);
  std::vector<Step> drops;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const db::Table* v2 = *it;
    const Plan& plan = *std::find_if(plans.begin(), plans.end(),
                                     [&](const Plan& x) { return x.v2 == v2; });
    Step step;
    step.what = "drop the view " + v2->name + (plan.v1 || plan.own ? " (made again below)" : "");
    step.statements = {"DROP VIEW " + Q(v2->name)};
    if (!plan.v1 && !plan.own) {
      step.unsafe = true;
      step.reason = "drops the view " + v2->name + ", which DB 1 does not have";
    }
    step.needs = plan.reads;
    step.bound = {"view:" + Folded(v2->name)};
    drops.push_back(std::move(step));
  }
  script_.steps.insert(script_.steps.begin() + static_cast<std::ptrdiff_t>(at), drops.begin(),
                       drops.end());
  // Made again, or made: DB 1's, then DB 2's own.
  std::vector<const db::Table*> made;
  std::vector<const db::Table*> own;
  for (const Plan& plan : plans) {
    if (plan.remade && plan.v1) made.push_back(plan.v1);
    if (plan.remade && plan.own) own.push_back(plan.own);
  }
  const auto bind = [&](Step* step, const db::Table* view) {
    if (!step) return;
    const Plan& plan = *std::find_if(plans.begin(), plans.end(), [&](const Plan& x) {
      return x.v1 == view || x.own == view;
    });
    step->needs = plan.reads;
    step->makes = {ViewKey(view->name)};
    if (plan.v2) step->bound = {"view:" + Folded(plan.v2->name)};
  };
  for (const db::Table* v : InOrder(made)) {
    bind(Add("make the view " + v->name, CreateView(t_, *v)), v);
  }
  for (const db::Table* v : InOrder(own)) {
    bind(Add("make DB 2's view " + v->name + " again", CreateView(own_, *v)), v);
  }
  if (D() == Dialect::kMysql && !made.empty()) {
    script_.notes.push_back(
        "the views made again get the server's default ALGORITHM, SQL SECURITY and DEFINER: "
        "vantrix-diff does not read them");
  }
}

std::vector<const db::Table*> Planner::InOrder(std::vector<const db::Table*> views) const {
  // A view reading another comes after it.
  std::vector<const db::Table*> ordered;
  std::set<const db::Table*> placed;
  for (std::size_t round = 0; round <= views.size() && ordered.size() < views.size(); ++round) {
    for (const db::Table* v : views) {
      if (placed.contains(v)) continue;
      bool ready = true;
      for (const db::Table* other : views) {
        if (other != v && !placed.contains(other) &&
            Folded(v->viewDefinition).find(Folded(other->name)) != std::string::npos) {
          ready = false;
        }
      }
      if (ready || round == views.size()) {
        ordered.push_back(v);
        placed.insert(v);
      }
    }
  }
  return ordered;
}

}  // namespace vantrix::migrate::plan
