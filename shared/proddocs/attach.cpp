/*
 * Sets the list of library documents on a stored quote or survey. prodSetOn cuts the ids down
 * first, then changes the record: a quote is written only if its revision still stands, a survey
 * goes through the caller's patch, which gives back the bytes it stored. The answer is read off
 * the changed record, so it shows what was kept and not what was sent.
 */
#include "shared/proddocs/attach.h"

#include <mutex>
#include <set>

#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"

namespace tessary::proddocs {
namespace {

// The ids kept: in the library (hidden ones too), each once, the first 40.
json::Value cleanIDs(const std::string& base, const std::vector<std::string>& ids) {
  json::Value out = json::Value::newArray();
  std::set<std::string, std::less<>> kept;
  for (const auto& id : ids) {
    if (kept.size() >= kMaxOnRecord) break;
    // Repeats and ids the library doesn't have are dropped without an error and take up none of
    // the 40 places.
    if (kept.contains(id) || !prodRead(base, id)) continue;
    kept.insert(id);
    out.push(id);
  }
  return out;
}

void setList(json::Value& rec, const json::Value& list) {
  // An empty list removes the member, so a record with nothing attached looks like one that never
  // had a list.
  if (list.size() == 0)
    rec.erase("prodDocs");
  else
    rec.set("prodDocs", list);
}

}  // namespace

Result<json::Value> prodOn(const std::string& base, const std::string& kind, const std::string& id) {
  if (kind == "quote" && quotes::quoteID(id)) {
    if (auto q = store::GetMap(base, store::Quotes, id)) return q;
  } else if (kind == "survey" && survey::fieldID(id)) {
    if (auto s = survey::fsvGet(base, id); s && s->isObject()) return s;
  }
  return failMsg("not found");
}

Result<std::vector<ProdDoc>> prodSetOn(const std::string& base, const std::string& kind, const std::string& id,
                                       const std::vector<std::string>& ids, const SurveyPatch& patch) {
  json::Value list = cleanIDs(base, ids);
  if (kind == "quote") {
    if (!quotes::quoteID(id)) return failMsg("bad quote number");
    std::lock_guard lock(quotes::quoteMu());
    // Another program changes quotes without this lock: the write holds only while the quote is
    // still the one read.
    auto stored = store::GetRev(base, store::Quotes, id);
    // A failed read and a failed decode both end in q, so either gets the same answer below.
    auto q = stored ? store::DecodeMap(stored->first) : Result<json::Value>(std::unexpected(stored.error()));
    if (!q) return failMsg("Save the quote first, then attach the product information.");
    setList(*q, list);
    runBeforeChangeWrite();
    if (auto put = records::qPutIf(base, store::Quotes, id, *q, stored->second); !put) {
      if (put.error().is(ErrConflict)) return failMsg(std::string(kQuoteChanged));
      return fail(put.error());
    }
    return prodOf(base, *q);
  }
  if (kind == "survey") {
    if (!survey::fieldID(id)) return failMsg("bad survey id");
    if (!patch) return failMsg("bad request");
    auto stored = patch(id, [&](json::Value& s) -> Status {
      setList(s, list);
      return {};
    });
    if (!stored) {
      // A missing survey is known only by the words of the error, so this text must stay the same
      // as the one the patch gives.
      if (stored.error().message().find("isn't in the data folder") != std::string::npos)
        return failMsg("This survey hasn't reached the office yet - try again in a moment.");
      return fail(stored.error());
    }
    auto rec = survey::fsvDecode(*stored);
    if (!rec) return fail(rec.error());
    return prodOf(base, *rec);
  }
  return failMsg("bad request");
}

}  // namespace tessary::proddocs
