#include "zuriredu/source/testkeys.h"

#include <mutex>

#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/records.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

constexpr std::size_t kLogKept = 200;

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

std::string textOf(const json::Value& obj, std::string_view key) {
  const json::Value& v = obj[key];
  return v.isString() ? v.str() : std::string();
}

void appendLog(json::Value& tk, std::string_view act, const std::string& tech, const std::string& at,
               const std::string& order, const std::string& by) {
  json::Value log = tk["log"].isArray() ? tk["log"] : json::Value::newArray();
  json::Value entry = json::Value::newObject();
  entry.set("act", act);
  entry.set("tech", tech);
  entry.set("at", at);
  entry.set("order", order);
  entry.set("by", by);
  auto& list = log.array();
  list.push_back(std::move(entry));
  if (list.size() > kLogKept) list.erase(list.begin(), list.end() - kLogKept);
  tk.set("log", std::move(log));
}

}  // namespace

std::expected<std::string, std::string> tkApply(json::Value& testKeys, const TestKeyMove& move,
                                                TimePoint now) {
  json::Value tk = testKeys.isObject() ? testKeys : json::Value::newObject();
  const json::Value* out = tk.find("out");
  if (out != nullptr && !out->isObject()) out = nullptr;
  std::string tech(text::cutRunes(text::trimSpace(move.tech), 60));
  std::string order(text::cutRunes(text::trimSpace(move.order), 30));
  std::string by = trimmed(move.by);
  std::string at = timefmt::formatUtcMillis(now);
  std::string note;

  if (move.act == "set") {
    if (move.has) tk.set("has", *move.has);
    if (std::string desc = trimmed(move.desc); text::runeCount(desc) <= 300) tk.set("desc", desc);
    note = tk["has"].asBool() ? "test keys kept in the key shop" : "no test keys";
  } else if (move.act == "out") {
    if (!tk["has"].asBool()) return std::unexpected("There are no test keys on file for this location.");
    if (tech.empty()) return std::unexpected("Who is taking the test keys?");
    if (out == nullptr) {
      json::Value o = json::Value::newObject();
      o.set("tech", tech);
      o.set("at", at);
      o.set("order", order);
      o.set("by", by);
      tk.set("out", std::move(o));
      appendLog(tk, "out", tech, at, order, by);
      note = "test keys signed out to " + tech;
    } else {
      std::string holder = trimmed(textOf(*out, "tech"));
      if (!text::equalFold(holder, tech)) {
        return std::unexpected("The test keys are already signed out to " + holder +
                               " - they need to be signed back in first.");
      }
      note = "already signed out to " + tech;
    }
  } else if (move.act == "in") {
    // Keys that are already back are no error: the move was made elsewhere first.
    if (out == nullptr) return std::string("already in the key shop");
    std::string holder = trimmed(textOf(*out, "tech"));
    if (tech.empty()) tech = holder;
    if (order.empty()) order = trimmed(textOf(*out, "order"));
    tk.erase("out");
    appendLog(tk, "in", tech, at, order, by);
    note = "test keys signed back in (" + holder + ")";
  } else {
    return std::unexpected("bad request");
  }
  testKeys = std::move(tk);
  return note;
}

void handleTestKeys(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = readBody(r, 8192);
  if (!body) return jsonError(w, 400, "bad request");
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return jsonError(w, 400, "bad request");
  auto id = json::optString(*v, "id");
  auto act = json::optString(*v, "act");
  auto tech = json::optString(*v, "tech");
  auto order = json::optString(*v, "order");
  auto desc = json::optString(*v, "desc");
  auto has = json::optBool(*v, "has");
  if (!id || !act || !tech || !order || !desc || !has || !sysIDOK(id->value_or(""))) {
    return jsonError(w, 400, "bad request");
  }
  TestKeyMove move{.act = act->value_or(""),
                   .tech = tech->value_or(""),
                   .order = order->value_or(""),
                   .by = "zuriredu",
                   .desc = desc->value_or(""),
                   .has = *has};
  // Who acts is the signed-in operator, never a name in the body.
  if (const auto* op = access::signedInOperator(r); op != nullptr && !op->name.empty()) move.by = op->name;

  auto locks = lockForChange([&](const std::string& d) { return store::Lock(d, store::Systems, **id); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  auto got = store::GetRev(dir, store::Systems, **id);
  if (!got && !got.error().is(ErrNotFound)) return jsonError(w, 500, got.error().message());
  std::optional<json::Value> rec;
  if (got) rec = json::parse(got->first).value_or(json::Value());
  if (!rec || !rec->isObject()) return jsonError(w, 404, "That customer isn't on file.");

  auto now = tessary::now();
  json::Value tk = (*rec)["testKeys"];
  auto note = tkApply(tk, move, now);
  if (!note) return jsonError(w, 400, note.error());
  rec->set("testKeys", std::move(tk));
  rec->set("updated", timefmt::formatUtcMillis(now));
  std::string bytes = json::encode(*rec);
  store::BackupRec(dir, store::Systems, **id, 30);
  auto put = store::Put(dir, store::Systems, **id, bytes, got->second);
  if (!put) return jsonError(w, put.error().is(ErrConflict) ? 409 : 500, put.error().message());
  json::Writer out;
  out.beginObject().key("data").raw(bytes).member("rev", *put).member("note", *note).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
