/*
 * Reads customer records from the store and turns them into billing flags, a customer type, a
 * bill-to block, a matching master record and signature names. Missing or unreadable data gives a
 * plain default (false, an empty text, an empty list) instead of an error, so callers can't tell
 * "not set" from "not readable". Text is normalised before it is compared: custTypeClean folds
 * case, and regKey is applied to both sides of a registration match. Every call reads the data
 * again; nothing is kept between calls.
 */
#include "shared/custrules/custrules.h"

#include <cctype>

#include "shared/core/text.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"
#include "shared/store/records.h"

namespace tessary::custrules {
namespace {

bool flag(const std::string& dataDir, std::string_view id, std::string_view member) {
  auto sys = quotes::quoteSystem(dataDir, id);
  return sys && (*sys)[member].asBool();
}

// The card's members of a record, when it can be read.
struct Card {
  std::string keySys, authorized;
  bool notRequired = false;
};
std::optional<Card> cardOf(const std::string& dir, const std::string& id) {
  // Ids from records pass the id rule before a file is named by them.
  if (!text::recordIDOK(id)) return std::nullopt;
  auto rec = store::GetMap(dir, store::Systems, id);
  if (!rec) return std::nullopt;
  const json::Value& card = (*rec)["sigCard"];
  // Copies the values out, because rec and the card reference into it end with this call.
  return Card{(*rec)["keySys"].str(), card["authorized"].str(), card["notRequired"].asBool()};
}

}  // namespace

bool systemPoRequired(const std::string& dataDir, std::string_view customerID) {
  return flag(dataDir, customerID, "poRequired");
}

bool systemTaxExempt(const std::string& dataDir, std::string_view customerID) {
  return flag(dataDir, customerID, "taxExempt");
}

std::string systemCustType(const std::string& dataDir, std::string_view customerID) {
  auto sys = quotes::quoteSystem(dataDir, customerID);
  if (!sys) return "";
  const json::Value& t = (*sys)["custType"];
  // Checked before str() so that a number or an object in custType counts as no type.
  if (!t.isString()) return "";
  return custTypeClean(t.str()).value_or("");
}

std::optional<std::string> custTypeClean(std::string_view s) {
  std::string_view t = text::trimSpace(s);
  for (const char* word : {"Commercial", "Residential", "Government"})
    if (text::equalFold(t, word)) return word;
  return std::nullopt;
}

// Every key in the table is set, even when bill isn't an object, so the result has the same shape
// for any input.
json::Value cleanBillTo(const json::Value& bill) {
  struct Member {
    const char* key;
    size_t limit;
  };
  static constexpr Member kMembers[] = {{"name", 120}, {"attn", 80}, {"addr1", 120}, {"addr2", 120}, {"city", 60},
                                        {"state", 20}, {"zip", 15},  {"phone", 40},  {"email", 120}};
  json::Value out = json::Value::newObject();
  for (const auto& m : kMembers) {
    const json::Value* v = bill.isObject() ? bill.find(m.key) : nullptr;
    std::string t = v != nullptr && v->isString() ? quotes::trimCut(v->str(), m.limit) : "";
    if (std::string_view(m.key) == "state")
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.set(m.key, std::move(t));
  }
  return out;
}

std::string regKey(std::string_view regNo) {
  std::string out;
  for (size_t i = 0; i < regNo.size();) {
    text::Rune r = text::decodeRune(regNo, i);
    if (!text::isSpace(r.cp)) {
      std::string_view piece = regNo.substr(i, r.len);
      // The cast to unsigned char is needed: toupper is undefined for the negative values that
      // bytes above 0x7F have where char is signed.
      for (char c : piece) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    i += r.len;
  }
  return out;
}

RegMaster findRegMaster(const std::string& dataDir, std::string_view regNo) {
  RegMaster found;
  const std::string want = regKey(regNo);
  // Without this a blank number would match every record whose own regNo is blank.
  if (want.empty()) return found;
  auto all = store::List(dataDir, store::Systems);
  if (!all) return found;
  for (const auto& rec : *all) {
    auto m = store::DecodeMap(rec.Data);
    if (!m || !m->isObject()) continue;
    const json::Value& keySys = (*m)["keySys"];
    // A keySys of another type, such as a number, also rules the record out; only null or an empty
    // text passes.
    if (keySys.isString() ? !keySys.str().empty() : !keySys.isNull()) continue;
    const json::Value& setup = (*m)["keySetup"];
    std::string setupText = setup.isString() ? setup.str() : "";
    if (setupText == "none") continue;
    const json::Value& no = (*m)["regNo"];
    if (!no.isString() || regKey(no.str()) != want) continue;
    // Set-up keys beat a pending master; otherwise the first in id order stays.
    bool takenPending = found.id.empty() || !(found.rec["keySetup"].isString() ? found.rec["keySetup"].str() : "").empty();
    // With a pending, then two set-up records for one number, the first is taken, the second
    // replaces it, and the third is ignored because the one held is no longer pending.
    if (found.id.empty() || (takenPending && setupText.empty())) {
      found.rec = std::move(*m);
      found.id = rec.ID;
    }
  }
  return found;
}

std::vector<std::string> sigCardNames(const std::string& dataDir, const std::string& customerID) {
  std::vector<std::string> out;
  auto card = cardOf(dataDir, customerID);
  if (!card) return out;
  // Followed one step only: the key system's own keySys is not looked at. If its card can't be
  // read, the customer's own card stays in use.
  if (!card->keySys.empty() && card->keySys != customerID) {
    if (auto sys = cardOf(dataDir, card->keySys)) card = sys;
  }
  if (card->notRequired) return out;
  // rest points into card->authorized, so it is taken only after card has its final value.
  std::string_view rest = card->authorized;
  while (!rest.empty()) {
    size_t cut = rest.find_first_of("\n;");
    std::string_view piece = rest.substr(0, cut);
    // Empty pieces are dropped and names are copied out of the view: "Ann; Bob\n\nCy" gives Ann,
    // Bob and Cy.
    if (auto t = text::trimSpace(piece); !t.empty()) out.emplace_back(t);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace tessary::custrules
