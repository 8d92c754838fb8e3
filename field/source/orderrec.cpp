#include "field/source/orderrec.h"

#include "field/source/appstate.h"
#include "field/source/records.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/docno/docno.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

struct Label {
  std::string_view status, label;
};
constexpr Label kLabels[] = {
    {"new", "New"},
    {"scheduled", "Scheduled"},
    {"dispatched", "Sent to technician"},
    {"enroute", "On the way"},
    {"onsite", "On site"},
    {"progress", "In progress"},
    {"hold", "Needs follow-up"},
    {"sent", "Sent to key shop"},
    {"ready", "Ready for pickup / delivery"},
    {"done", "Completed"},
    {"cancel", "Cancelled"},
};

constexpr std::string_view kKeyTypes[] = {"Key order - duplicate keys",
                                          "Key order - new keys / additional keys"};

bool blank(std::string_view s) { return text::trimSpace(s).empty(); }

// The text entries of a list; other entries are skipped.
std::vector<std::string> textEntries(const json::Value& list) {
  std::vector<std::string> out;
  if (!list.isArray()) return out;
  for (const auto& v : list.array())
    if (v.isString()) out.push_back(v.str());
  return out;
}

}  // namespace

std::string statusName(std::string_view status) {
  for (const auto& l : kLabels)
    if (l.status == status) return std::string(l.label);
  return std::string(status);
}

bool isKeyType(std::string_view type) {
  for (auto t : kKeyTypes)
    if (t == type) return true;
  return false;
}

json::Value histEntry(std::string_view at, std::string_view by, std::string_view status, std::string_view note) {
  json::Value e = json::Value::newObject();
  e.set("at", at);
  e.set("by", by);
  e.set("status", status);
  e.set("note", note);
  return e;
}

void histAppend(json::Value& rec, json::Value entry) {
  json::Value* history = rec.find("history");
  if (history == nullptr || !history->isArray()) {
    rec.set("history", json::Value::newArray());
    history = rec.find("history");
  }
  history->push(std::move(entry));
}

void histPush(json::Value& order, std::string_view by, std::string_view status, std::string_view note) {
  histAppend(order, histEntry(nowISO(), by, status, note));
  order.set("status", status);
}

void histNote(json::Value& order, std::string_view by, std::string_view note) {
  std::string status = str(order, "status");
  histPush(order, by, status, note);
}

void invSetSent(json::Value& order, std::string_view who, std::string_view how, const std::vector<std::string>& to,
                std::string_view at) {
  json::Value* inv = order.find("invoice");
  if (inv == nullptr || !inv->isObject()) return;
  if (const json::Value* v = inv->find("void"); v != nullptr && !v->isNull()) return;
  if (const json::Value* had = inv->find("sent"); how == "manual" && had != nullptr && had->isObject()) return;
  json::Value sent = json::Value::newObject();
  sent.set("at", at.empty() ? nowISO() : std::string(at));
  sent.set("by", who);
  sent.set("how", how);
  if (!to.empty()) {
    json::Value list = json::Value::newArray();
    for (const auto& a : to) list.push(a);
    sent.set("to", std::move(list));
  }
  inv->set("sent", std::move(sent));
}

bool onTeam(std::string_view lead, const std::vector<std::string>& more, std::string_view name) {
  if (blank(name)) return false;
  if (sameName(lead, name)) return true;
  if (blank(lead)) return false;
  for (const auto& m : more) {
    if (!blank(m) && sameName(m, name)) return true;
  }
  return false;
}

bool onMoreTechs(const json::Value& order, std::string_view tech) {
  if (blank(order["tech"].str()) || blank(tech)) return false;
  for (const auto& m : textEntries(order["moreTechs"])) {
    if (!blank(m) && sameName(m, tech)) return true;
  }
  return false;
}

bool ordersByMe(const json::Value& order, std::string_view tech) {
  if (onTeam(order["tech"].str(), textEntries(order["moreTechs"]), tech)) return true;
  return !blank(tech) && sameName(order["fromField"]["tech"].str(), tech);
}

std::string orderNo(const json::Value& order) { return docno::flexNo(order.find("no")); }

void noteOnOrder(const std::string& dataDir, const std::string& id, std::string_view tech,
                 std::string_view who, std::string_view note) {
  if (!text::recordIDOK(id) || !store::Has(dataDir, store::Orders, id)) return;
  // A refusal or a failed write is dropped: the feature that asked has done its own work.
  (void)store::Update(dataDir, store::Orders, id, "", kWriterTag, [&](json::Value& order) -> Status {
    if (!ordersByMe(order, tech)) return fail(Error::msg("not mine"));
    histNote(order, who, note);
    order.set("updated", nowISO());
    return {};
  });
}

Result<NewOrderID> nextOrderID(const std::string& dataDir) {
  auto no = docno::claimDocNo(
      dataDir, "wo", [&](const std::string& n) { return store::Has(dataDir, store::Orders, "o" + n); });
  if (!no) return std::unexpected(no.error());
  return NewOrderID{"o" + *no, *no};
}

NewOrderSaved writeNewOrder(const std::string& dataDir, const std::string& id, const json::Value& order) {
  auto bytes = store::EncodeJSON(order);
  if (!bytes) return {"", 500, "Could not save the order: " + bytes.error().message()};
  auto put = store::Insert(dataDir, store::Orders, id, *bytes);
  if (!put) {
    if (put.error().is(ErrExists)) return {"", 409, kOrderClash};
    return {"", 500, "Could not save the order: " + put.error().message()};
  }
  return {std::move(*bytes), 200, ""};
}

}  // namespace tessary::field
