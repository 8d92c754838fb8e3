/*
 * Gives a quote a lasting key for its public answer page, builds the page's address from that key,
 * and tells why an e-mail has to go without answer buttons. Only the key function touches the
 * store, under the quote mutex and with a write bound to the revision read. The address and the
 * reason share one test of the base, so a base refused by one is refused by the other.
 */
#include "shared/quotes/respond.h"

#include "shared/core/base64.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"

namespace tessary::quotes {
namespace {

constexpr int kKeyTries = 4;
constexpr std::string_view kHttps = "https://";

// The trimmed base when it is an https:// address with something after the scheme, else "".
std::string_view httpsBase(std::string_view base) {
  base = text::trimSpace(base);
  if (base.size() <= kHttps.size() || !base.starts_with(kHttps)) return {};
  return base;
}

}  // namespace

Result<std::string> quoteRespondKey(const std::string& dataDir, std::string_view idIn) {
  std::string id(idIn);
  if (!quoteID(id)) return fail(ErrRefused, "bad quote number");
  std::lock_guard lock(quoteMu());
  for (int i = 0; i < kKeyTries; ++i) {
    auto stored = store::GetRev(dataDir, store::Quotes, id);
    // Stays empty when the read fails, the text isn't JSON or the JSON isn't an object; all three
    // are reported as not found.
    std::optional<json::Value> rec;
    if (stored)
      if (auto p = json::parse(stored->first); p && p->isObject()) rec = std::move(*p);
    if (!rec) return fail(ErrNotFound, "Quote " + id + " was not found.");
    // A stored key of the wrong form counts as none and is replaced below.
    if (std::string key = rec->memberText("respondKey"); quoteKeyRe(key)) return key;
    // 24 random bytes make exactly 32 characters, and the URL alphabet lets them stand in a path
    // without escaping.
    std::string key = codec::base64Encode(crypto::randomBytes(24), codec::Base64::RawUrl);
    rec->set("respondKey", key);
    rec->set("respondMade", records::qNow());
    auto w = records::qPutIf(dataDir, store::Quotes, id, *rec, stored->second);
    // The key is handed out only once it is stored, so a link never carries one that lost to
    // another program's write.
    if (w) return key;
    if (!w.error().is(ErrConflict)) return fail(w.error());
    // Changed meanwhile by another program: take its key, or put ours on the newer copy.
  }
  return fail(ErrBusy);
}

std::string quoteRespondURL(std::string_view baseIn, std::string_view id, std::string_view key) {
  std::string_view base = httpsBase(baseIn);
  if (base.empty() || !quoteID(id) || !quoteKeyRe(key)) return "";
  std::string out(base);
  if (!out.ends_with('/')) out += '/';
  return out + "q/" + std::string(id) + "/" + std::string(key);
}

std::string quoteButtonsWhy(const json::Value& quote, std::string_view respondUrl) {
  // The quote's own state is looked at before the base, so an expired quote gets the date reason
  // even when no links are published.
  std::string state = quoteAnswerState(quote);
  if (state == "expired")
    return "This quote is past its Valid until date - change Valid until to send it with Accept / Decline buttons.";
  if (state == "accepted") return "This quote is already accepted - it goes without Accept / Decline buttons.";
  if (state == "declined") return "This quote was declined - it goes without Accept / Decline buttons.";
  if (state == "cancel") return "This quote is cancelled.";
  if (httpsBase(respondUrl).empty())
    return "No Accept / Decline buttons: turn on Customer quote links on the Tessary Rovarin Setup page (version "
           "1.96 or later) on the office PC.";
  return "";
}

}  // namespace tessary::quotes
