/*
 * Reads the employees file into settings, builds revision strings for the staff data and writes
 * the JSON overview of everyone. Decoding is all or nothing: one member of the wrong type fails
 * it, and the loader then answers with plain defaults, just as for a missing file. The overview
 * loads settings and vacation requests once, gathers names from settings and time cards, and works
 * out each person's state, period and vacation in turn. The mutex that card changes share also
 * lives here.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/records/recordfile.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::staff {
namespace {

// Binding of a stored member: absent or null keeps the default, a wrong type is an error.
Status bindString(const json::Value& o, std::string_view key, std::string& out) {
  // Two layers of result: the outer one fails on a wrong type, the inner one is empty for an
  // absent member, and then out isn't touched. The three binders below work the same way.
  auto v = json::optString(o, key);
  if (!v) return fail(v.error());
  if (*v) out = **v;
  return ok();
}
Status bindInt(const json::Value& o, std::string_view key, std::int64_t& out) {
  auto v = json::optInt(o, key);
  if (!v) return fail(v.error());
  if (*v) out = **v;
  return ok();
}
Status bindDouble(const json::Value& o, std::string_view key, double& out) {
  auto v = json::optDouble(o, key);
  if (!v) return fail(v.error());
  if (*v) out = **v;
  return ok();
}
Status bindBool(const json::Value& o, std::string_view key, bool& out) {
  auto v = json::optBool(o, key);
  if (!v) return fail(v.error());
  if (*v) out = **v;
  return ok();
}
// A list member: absent or null gives none; each element must be an object.
Result<const json::Array*> listOf(const json::Value& o, std::string_view key) {
  const json::Value* v = json::findCI(o, key);
  if (v == nullptr || v->isNull()) return nullptr;
  if (!v->isArray()) return failMsg(std::string(key) + " must be a list");
  for (const auto& e : v->array())
    if (!e.isObject() && !e.isNull()) return failMsg(std::string(key) + " must hold objects");
  // Points into the parsed value, so o must outlive the result. Null elements pass the check
  // above; decodeSettings turns each into a default row.
  return &v->array();
}

std::string readFile(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  if (!found) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string key(std::string_view name) { return text::simpleLower(text::trimSpace(name)); }

}  // namespace

// One instance for the whole process, made on first use. staffLoad doesn't take it, so a caller
// may already hold it.
std::mutex& staffMu() {
  static std::mutex mu;
  return mu;
}

// The pointer leads into employees, so it is good only while this object lives and the list isn't
// changed. With two rows of the same name the first is found; nullptr means the person isn't
// listed.
const Employee* Settings::find(std::string_view name) const {
  const auto want = text::trimSpace(name);
  for (const auto& e : employees)
    if (text::equalFold(text::trimSpace(e.name), want)) return &e;
  return nullptr;
}

std::string employeesFile(const std::string& dataDir) { return dataDir + "/zuriredu/employees.json"; }
std::string vacationFile(const std::string& dataDir) { return dataDir + "/zuriredu/vacation.json"; }

Result<Settings> decodeSettings(const json::Value& v) {
  Settings s;
  if (v.isNull()) return s;
  if (!v.isObject()) return failMsg("the employees file must be an object");
  auto emps = listOf(v, "employees");
  if (!emps) return fail(emps.error());
  if (*emps != nullptr) {
    for (const auto& e : **emps) {
      Employee row;
      if (e.isObject()) {
        if (auto r = bindString(e, "name", row.name); !r) return fail(r.error());
        if (auto r = bindInt(e, "rate", row.rate); !r) return fail(r.error());
        if (auto r = bindDouble(e, "vacDays", row.vacDays); !r) return fail(r.error());
        if (auto r = bindBool(e, "noHolidays", row.noHolidays); !r) return fail(r.error());
        if (auto r = bindString(e, "pay", row.pay); !r) return fail(r.error());
        if (auto r = bindInt(e, "salary", row.salary); !r) return fail(r.error());
      }
      s.employees.push_back(std::move(row));
    }
  }
  // These are read into locals first so that a blank payPeriod, an unparsable periodStart or an
  // otAfter of 0 or less leaves the default in place. Bound straight into s, an otAfter of 0 would
  // turn all hours into overtime.
  std::string pp, ps;
  if (auto r = bindString(v, "payPeriod", pp); !r) return fail(r.error());
  if (auto r = bindString(v, "periodStart", ps); !r) return fail(r.error());
  double ot = 0;
  if (auto r = bindDouble(v, "otAfter", ot); !r) return fail(r.error());
  auto hols = listOf(v, "holidays");
  if (!hols) return fail(hols.error());
  if (*hols != nullptr) {
    for (const auto& h : **hols) {
      Holiday row;
      if (h.isObject()) {
        if (auto r = bindString(h, "date", row.date); !r) return fail(r.error());
        if (auto r = bindString(h, "name", row.name); !r) return fail(r.error());
        if (auto r = bindDouble(h, "hours", row.hours); !r) return fail(r.error());
      }
      s.holidays.push_back(std::move(row));
    }
  }
  // The keys the office writes but this code doesn't read must still have their types.
  std::string ignored;
  if (auto r = bindString(v, "updated", ignored); !r) return fail(r.error());
  if (auto r = bindString(v, "by", ignored); !r) return fail(r.error());
  std::int64_t payDay = 0;
  if (auto r = bindInt(v, "payDayAfter", payDay); !r) return fail(r.error());

  if (!pp.empty()) s.payPeriod = pp;
  if (timefmt::parseDay(ps)) s.periodStart = ps;
  if (ot > 0) s.otAfter = ot;
  return s;
}

Settings staffLoad(const std::string& dataDir) {
  bool found = false;
  const std::string b = readFile(employeesFile(dataDir), found);
  if (!found) return {};
  auto v = json::parse(b);
  if (!v) return {};
  auto s = decodeSettings(*v);
  return s ? *s : Settings{};
}

std::string revOfFile(const std::string& path) { return store::RevSizeTime(path); }

// Joins the stamp of the whole time card store with the revisions of the vacation and employees
// files, so a change in one part changes the text. If all three come back empty it reads
// "0-0-0|0|0".
std::string staffRevAll(const std::string& dataDir) {
  std::string stamp = store::Stamp(dataDir, store::TimeCards);
  if (stamp.empty()) stamp = "0-0-0";
  std::string vac = revOfFile(vacationFile(dataDir));
  std::string emp = revOfFile(employeesFile(dataDir));
  return stamp + "|" + (vac.empty() ? "0" : vac) + "|" + (emp.empty() ? "0" : emp);
}

// Like staffRevAll but with one person's card in front: a punch on another card leaves it alone,
// while a new revision of the employees or vacation file changes it for everyone.
std::string staffRevFor(const std::string& dataDir, std::string_view name) {
  std::string card = store::RevOf(dataDir, store::TimeCards, tcSlug(name));
  std::string vac = revOfFile(vacationFile(dataDir));
  std::string emp = revOfFile(employeesFile(dataDir));
  return (card.empty() ? "0" : card) + "|" + (vac.empty() ? "0" : vac) + "|" + (emp.empty() ? "0" : emp);
}

std::string staffOverview(const std::string& dataDir) {
  const Settings s = staffLoad(dataDir);
  const std::vector<VacReq> reqs = vacLoad(dataDir);

  // Keyed by trimmed lower-case name; a later employee row replaces an earlier one.
  std::vector<std::string> order;
  std::map<std::string, std::string> names;
  // names maps the folded key to the spelling shown. Employees go first and overwrite; cards come
  // after and just add, so a card saved as "ann lee" doesn't replace the listed "Ann Lee", yet a
  // person with a card and no employee row still appears.
  auto add = [&](const std::string& name, bool replace) {
    const std::string k = key(name);
    auto it = names.find(k);
    if (it == names.end()) {
      names.emplace(k, name);
      order.push_back(k);
    } else if (replace) {
      it->second = name;
    }
  };
  for (const auto& e : s.employees) add(e.name, true);
  if (auto recs = store::List(dataDir, store::TimeCards)) {
    for (const auto& rec : *recs) {
      auto v = json::parse(rec.Data);
      if (!v || !v->isObject()) continue;
      auto n = json::optString(*v, "name");
      if (!n || !*n || (*n)->empty()) continue;
      add(**n, false);
    }
  }

  // Members in name order, as a JSON object of names is usually read.
  std::vector<std::string> people;
  for (const auto& k : order) people.push_back(names[k]);
  // Sorts by byte value, so capitals come before small letters: "Zoe" before "ann".
  std::sort(people.begin(), people.end());

  json::Writer w;
  w.beginObject().key("people").beginObject();
  for (const auto& name : people) {
    const Card card = tcLoad(dataDir, name);
    const ClockState st = state(card);
    w.key(name).beginObject().member("state", st.state).member("since", st.since);
    w.key("period");
    // Offset 0 and false ask for the current period without its single punches.
    writePeriod(w, tcPeriodOf(card, 0, false, s));
    w.key("vacation");
    writeVacSummary(w, vacSummaryOf(reqs, name, s));
    w.endObject();
  }
  w.endObject().key("requests").beginArray();
  for (const auto& r : reqs) writeVacReq(w, r);
  w.endArray().member("rev", staffRevAll(dataDir)).endObject();
  return w.take();
}

}  // namespace tessary::staff
