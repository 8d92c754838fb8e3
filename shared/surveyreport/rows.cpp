/*
 * Turns stored survey and opening records into the finished strings of the report: labelled rows,
 * priced lines with totals, the work summary and the file name. Most members are read through svS,
 * which makes a missing or wrongly typed one an empty text, and the row builders then drop the row
 * or part it would have filled. Money goes through svItems, which rounds line by line in whole
 * cents. Labor first passes the svLaborOn switch, which, like svRecOn, looks through the openings
 * only when the survey holds no true or false of its own. Nothing is kept between calls.
 */
#include "shared/surveyreport/rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/coll.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"

namespace tessary::surveyreport {
namespace {

// Counts as an empty answer for the closer maker, access control, the electric lock and the
// recommendation switch. In other fields the word is printed as it stands.
constexpr std::string_view kNone = "None";

// The key of the recommended twin: "lockBrand" -> "recLockBrand".
std::string twin(std::string_view key, std::string_view prefix) {
  // An empty prefix asks for the installed hardware, whose keys are used unchanged. The test for
  // an empty key also keeps key[0] below within bounds.
  if (prefix.empty() || key.empty()) return std::string(key);
  std::string out(prefix);
  out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  out.append(key.substr(1));
  return out;
}

std::string noneEmpty(std::string s) { return s == kNone ? std::string() : s; }

// Only a JSON true counts; the text "true" or the number 1 does not.
bool isTrue(const json::Value& o, std::string_view key) {
  const json::Value& v = o.get(key);
  return v.isBool() && v.asBool();
}

// A JSON number as a double; text, even "2", is no number.
bool svNum(const json::Value& v, double* out) {
  // On failure *out is left untouched, so the default a caller put there stands.
  if (!v.isNumber()) return false;
  auto d = v.asDouble();
  if (!d || !std::isfinite(*d)) return false;
  *out = *d;
  return true;
}

// Cents held within 64 bits, halves away from zero, after the product is taken to 9 decimals so
// that a binary product just under a half (1.15 x 10) rounds as its decimal value does.
int64_t wholeCents(double x) {
  if (!std::isfinite(x)) return 0;
  // A product such as 100.49999999999999 becomes 100.5 here and then 101 below, where plain
  // rounding would give 100. From 1e9 up a double has no ninth decimal left to correct, so the
  // step is skipped.
  if (std::fabs(x) < 1e9) x = std::round(x * 1e9) / 1e9;
  double r = std::round(x);
  // The bounds come before the cast because converting a double outside the 64-bit range is
  // undefined.
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max() / 2;
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min() / 2;
  return static_cast<int64_t>(r);
}

std::string money(double cents) { return pdftext::pMoney(cents); }

// The whole number at the start of a text ("12 doors" -> 12); 1 when there is none.
int64_t leadingCount(std::string_view s) {
  std::size_t i = 0;
  bool neg = false;
  // Reads the sign and steps past it in one go, so start below marks the first place a digit can
  // be.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::size_t start = i;
  int64_t n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Once n reaches 10^12 further digits are read but no longer added, so a long run of digits
    // can't overflow.
    if (n < 1'000'000'000'000LL) n = n * 10 + (s[i] - '0');
  }
  // No digit was read, which also covers an empty text and a sign standing alone.
  if (i == start) return 1;
  return neg ? -n : n;
}

}  // namespace

// Takes a pointer so that the result of find, null for a missing member, can be passed straight
// in.
std::string svS(const json::Value* obj, std::string_view key) {
  if (obj == nullptr || !obj->isObject()) return "";
  const json::Value& v = obj->get(key);
  if (v.isString()) return std::string(text::trimSpace(v.str()));
  if (v.isNumber()) return v.numberText();
  return "";
}

std::string svJoin(std::string_view sep, const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    std::string_view t = text::trimSpace(p);
    if (t.empty()) continue;
    // The separator depends on what is already in out, not on the position in the list, so dropped
    // parts leave no doubled or leading separator.
    if (!out.empty()) out += sep;
    out += t;
  }
  return out;
}

bool svFieldID(std::string_view id) { return survey::fieldID(id); }

SvCustomer svCustomer(const std::string& dataDir, const json::Value& survey) {
  std::string sys = svS(&survey, "systemId");
  // The id comes from the survey record and is checked for its form before it is used to look up
  // another record.
  if (text::recordIDOK(sys)) {
    if (auto rec = store::GetMap(dataDir, store::Systems, sys)) {
      // contact may be null. svS answers "" for that, so only the direct use of contact for the
      // phones needs the check below.
      const json::Value* contact = rec->get("sigCard").find("contact");
      SvCustomer c;
      c.name = svS(&*rec, "customer");
      c.site = svS(&*rec, "site");
      c.addr1 = svS(contact, "addr1");
      c.addr2 = svS(contact, "addr2");
      c.city = svS(contact, "city");
      c.state = svS(contact, "state");
      c.zip = svS(contact, "zip");
      c.email = svS(contact, "email");
      c.contact = svS(contact, "name");
      if (contact != nullptr) {
        const json::Value& phones = contact->get("phones");
        if (phones.isArray()) {
          for (const json::Value& p : phones.array()) {
            // Takes the first entry that has a number: entries that aren't objects or have a blank
            // num are passed over, and later numbers are ignored.
            if (p.isObject() && !svS(&p, "num").empty()) {
              c.phone = svS(&p, "num");
              break;
            }
          }
        }
      }
      // The block comes from one source as a whole: a field left blank in the key system is not
      // filled from the survey's own customer.
      return c;
    }
  }
  const json::Value* own = survey.find("customer");
  // These values are matched by position, so they must follow the member order of SvCustomer,
  // where contact and phone come before email.
  return {svS(own, "name"), svS(own, "site"),  svS(own, "addr1"),   svS(own, "addr2"), svS(own, "city"),
          svS(own, "state"), svS(own, "zip"), svS(own, "contact"), svS(own, "phone"), svS(own, "email")};
}

std::string svPhotoFile(const std::string& dataDir, std::string_view surveyId, std::string_view photoId) {
  // The survey id names a folder: only the id form lets it in.
  if (!svFieldID(photoId) || !svFieldID(surveyId)) return "";
  store::Coll folder = store::SurveyPhotos.Sub(surveyId);
  for (const char* ending : {"_t.jpg", ".jpg"}) {
    auto b = store::GetBlob(dataDir, folder, std::string(photoId) + ending);
    // A thumbnail that can't be read or is empty doesn't end the search; the loop goes on to the
    // full photo.
    if (b && !b->empty()) return *b;
  }
  return "";
}

std::string svStile(const json::Value& o) {
  std::string stile = svS(&o, "stileWidth");
  if (stile.empty()) return "";
  // A value that begins with N/A in either letter case, such as "n/a - none", counts as no stile
  // width. The length test comes first so that the third character exists.
  if (stile.size() >= 3 && std::toupper(static_cast<unsigned char>(stile[0])) == 'N' && stile[1] == '/' &&
      std::toupper(static_cast<unsigned char>(stile[2])) == 'A')
    return "";
  std::string material = svS(&o, "doorMaterial");
  if (!material.empty() && material != "Aluminum storefront") return "";
  return stile;
}

std::string svDoorSize(const json::Value& o) {
  std::string w = svS(&o, "width"), h = svS(&o, "height");
  return svJoin(" x ", {w.empty() ? "" : w + " wide", h.empty() ? "" : h + " tall"});
}

std::string svDoorLine(const json::Value& o) {
  // An empty value stays empty, so svJoin drops it together with its label. The parentheses are
  // needed: label + " " would add two plain character pointers, which doesn't compile.
  auto labelled = [](const char* label, const std::string& v) { return v.empty() ? v : label + (" " + v); };
  return svJoin("   ", {svJoin(", ", {svS(&o, "doorType"), svS(&o, "doorMaterial"), svS(&o, "thickness")}),
                        labelled("STC#", svS(&o, "stcNo")), labelled("RF-dB#", svS(&o, "rfDb")),
                        labelled("Frame type:", svS(&o, "frameMaterial")), labelled("Hand:", svS(&o, "hand")),
                        labelled("Stile width:", svStile(o)), labelled("Size:", svDoorSize(o)), svS(&o, "exterior"),
                        labelled("Weather stripping:", svS(&o, "weatherStrip"))});
}

// One function serves both sets so that their labels and order stay alike; rec marks the few
// places where they differ.
std::vector<SvRow> svHwRows(const json::Value& o, std::string_view prefix) {
  const bool rec = !prefix.empty();
  // With prefix "rec", asking for "finish" reads "recFinish".
  auto f = [&](std::string_view key) { return svS(&o, twin(key, prefix)); };
  std::vector<SvRow> rows;
  auto row = [&](std::string label, std::string v) {
    if (!v.empty()) rows.push_back({std::move(label), std::move(v)});
  };
  row("Lock", svJoin(" - ", {f("lockBrand"), f("lockModel"), f("lockType")}));
  row("Function", f("lockFunction"));
  row("Finish", f("finish"));
  if (!rec) row("Backset", f("backset"));
  std::string qty = f("qty");
  // A count is shown only when it says more than one piece: quantity "2" adds "x 2", while blank,
  // "0" and "1" add nothing.
  row("Cylinder", svJoin(" ", {f("cylinder"), qty.empty() || qty == "1" || qty == "0" ? "" : "x " + qty}));

  // Inside both lists the members have plain names, so the loop reads them without the prefix.
  const json::Value& extra = o.get(rec ? "recExtraLocks" : "extraLocks");
  if (extra.isArray()) {
    int n = 1;
    for (const json::Value& l : extra.array()) {
      if (!l.isObject()) continue;
      // The main lock counts as number 1, so the first extra is "Lock 2". The number rises before
      // row drops a blank entry, so a blank second lock leaves the next one as "Lock 3".
      ++n;
      std::string backset = svS(&l, "backset");
      row("Lock " + std::to_string(n),
          svJoin(" - ", {svS(&l, "lockBrand"), svS(&l, "lockModel"), svS(&l, "lockType"), svS(&l, "lockFunction"),
                         svS(&l, "finish"), backset.empty() ? "" : "backset " + backset}));
    }
  }

  std::string mfr = noneEmpty(f("closerMfr"));
  std::vector<std::string> closer{mfr, f("closerModel")};
  if (!rec) {
    // The stored maker is tested here, not the cleaned mfr: a maker of "None" is still an answer
    // and keeps the closer member out of the row.
    if (svS(&o, "closerMfr").empty()) closer.push_back(svS(&o, "closer"));
    if (isTrue(o, "closerAdjust")) closer.push_back("needs adjustment");
  }
  row("Closer", svJoin(" - ", closer));
  if (!rec && isTrue(o, "doorAdjust")) row("Door", "needs adjustment");
  row("Hardware notes", f("lockNotes"));

  std::string access = f("access");
  // Without access control the whole group is left out, even when some of its members still hold
  // values.
  if (!access.empty() && access != kNone) {
    row("Access control", svJoin(" - ", {access, f("acSystem")}));
    row("Electric locking", svJoin(" - ", {noneEmpty(f("acLock")), f("acFail"), f("acVoltage")}));
    row("Power transfer", f("acPower"));
    row("Request to exit", f("acRex"));
    row("Door position switch", f("acDps"));
    row("Access control notes", f("acNotes"));
  }
  row("Keyway", f("keyway"));
  if (rec) {
    // newKey has no "rec" in its name though it belongs to the recommendation, so it is read
    // directly and not through f.
    row("Key to", svS(&o, "newKey"));
  } else {
    row("Key now", svS(&o, "existingKey"));
  }
  row("Keying notes", f("keyNotes"));
  return rows;
}

std::vector<SvRow> svWorkRows(const json::Value& o) {
  std::vector<SvRow> rows;
  auto row = [&](std::string label, std::string v) {
    if (!v.empty()) rows.push_back({std::move(label), std::move(v)});
  };
  std::string action = svS(&o, "action");
  row("Condition", svS(&o, "condition"));
  row("Work", action == "No work" ? "" : action);
  const json::Value& code = o.get("codeMeets");
  // The answer has three states: true and false each print a row, and anything else, including the
  // text "Yes", prints none.
  if (code.isBool()) row("Code", code.asBool() ? "Meets code (Fire code, Life Safety, ADA)" : "Does not meet code");
  row("Code notes", svS(&o, "codeNotes"));
  // The member can still hold a value after another action was chosen, so it is printed only with
  // the action it belongs to.
  if (action == "Install new hardware") row("New hardware", svS(&o, "newHardware"));
  row("Notes", svS(&o, "notes"));
  return rows;
}

SvItems svItems(const json::Value& list) {
  SvItems out;
  if (!list.isArray()) return out;
  for (const json::Value& l : list.array()) {
    if (!l.isObject()) continue;
    SvItem it;
    it.text = svS(&l, "text");
    it.no = svS(&l, "no");
    double qty = 0;
    svNum(l.get("qty"), &qty);
    // A missing, unreadable, zero or negative quantity counts as 1, and so does a fraction below
    // 1; 2.5 stays 2.5.
    if (qty < 1) qty = 1;
    it.qty = pdftext::pQty(qty);
    double price = 0;
    // A price of 0 is still a price. Without a number the line is listed, but it has no amounts
    // and adds nothing to the total.
    if (svNum(l.get("price"), &price)) {
      it.priced = true;
      // Prices are in cents: 2.5 x 1250 gives 3125. Rounding happens per line, so the total
      // matches the printed amounts: two lines of 1.5 x 333 (499.5) add up to 1000, not 999.
      it.cents = wholeCents(qty * price);
      it.each = money(price);
      it.amount = money(static_cast<double>(it.cents));
      out.total += it.cents;
      out.priced = true;
    }
    out.items.push_back(std::move(it));
  }
  return out;
}

SvItems svHardware(const json::Value& opening) { return svItems(opening.get("addParts")); }

SvItems svLabor(const json::Value& survey, const json::Value& opening) {
  // The switch belongs to the survey as a whole, so turning it off hides the labor of every
  // opening even where lines are stored.
  if (!svLaborOn(survey)) return {};
  return svItems(opening.get("labor"));
}

namespace {

// Calls f on every opening that is an object until it answers true.
template <class F>
bool anyOpening(const json::Value& survey, F f) {
  const json::Value& ops = survey.get("openings");
  if (!ops.isArray()) return false;
  for (const json::Value& o : ops.array())
    if (o.isObject() && f(o)) return true;
  return false;
}

// Counts only objects, as svItems does, so a list that would print no line doesn't turn a switch
// on.
bool hasObject(const json::Value& list) {
  if (!list.isArray()) return false;
  for (const json::Value& v : list.array())
    if (v.isObject()) return true;
  return false;
}

}  // namespace

bool svRecOn(const json::Value& survey) {
  const json::Value& set = survey.get("incRec");
  // A stored true or false wins over the content: false hides recommendations that exist, and true
  // stands even when there are none.
  if (set.isBool()) return set.asBool();
  return anyOpening(survey, [](const json::Value& o) {
    for (const auto& [key, v] : o.object()) {
      // svS gives "" for lists, so the extra locks get their own test after the loop, as does
      // newKey, which lacks the "rec" start.
      if (!key.starts_with("rec") || key == "recExtraLocks") continue;
      std::string t = svS(&o, key);
      if (!t.empty() && t != kNone) return true;
    }
    return hasObject(o.get("recExtraLocks")) || !svS(&o, "newKey").empty();
  });
}

bool svLaborOn(const json::Value& survey) {
  const json::Value& set = survey.get("incLabor");
  if (set.isBool()) return set.asBool();
  return anyOpening(survey, [](const json::Value& o) { return hasObject(o.get("labor")); });
}

std::vector<std::pair<std::string, int64_t>> svWorkSummary(const json::Value& survey) {
  std::vector<std::pair<std::string, int64_t>> out;
  // Used here as a plain loop: the function answers false each time so that no opening ends the
  // walk early.
  anyOpening(survey, [&](const json::Value& o) {
    std::string action = svS(&o, "action");
    if (action.empty() || action == "No work") return false;
    std::string qty = svS(&o, "qty");
    // "3 doors" counts 3, while a blank, a text without a leading number, zero or a negative count
    // is taken as one door.
    int64_t n = qty.empty() ? 1 : leadingCount(qty);
    if (n < 1) n = 1;
    // A search through the list keeps the actions in the order first met, which a sorted map would
    // lose.
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == action; });
    if (it == out.end()) {
      out.emplace_back(action, n);
    } else {
      it->second += n;
    }
    return false;
  });
  return out;
}

std::string svPDFName(const SvCustomer& customer) {
  std::string name;
  for (char c : customer.name) {
    // Drops control characters and those Windows forbids in file names. The cast keeps the bytes
    // of UTF-8 letters, which would be negative, and so below 32, where char is signed.
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      continue;
    name.push_back(c);
  }
  // Trimmed after the removal, so a name made up only of dropped characters and blanks ends as
  // "customer".
  std::string_view t = text::trimSpace(name);
  return "Door and lock survey - " + (t.empty() ? std::string("customer") : std::string(t)) + ".pdf";
}

}  // namespace tessary::surveyreport
