/*
 * Turns authorization forms into JSON and back, keeps them in the store under their id, and
 * derives the facts, sender address and file name that go with them. The file text and the API
 * value come from the same writer, so both carry the same keys. Reads go through emAuthFind, which
 * tells a missing form from a damaged one. A change has to hold emAuthMu and then the store's lock
 * before it loads the form and until it has saved, since emAuthSave takes neither itself.
 */
#include "shared/jobforms/emauth.h"

#include "shared/company/company.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/jobforms/maint.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::jobforms {
namespace {

constexpr std::string_view kPngURL = "data:image/png;base64,";

// An absent signature writes no key at all, which sigOf reads back as none.
void writeSig(json::Writer& w, std::string_view key, const std::optional<EmAuthSig>& s) {
  if (!s) return;
  w.key(key).beginObject().member("image", s->image).member("at", s->at).endObject();
}

void writeAuth(json::Writer& w, const EmAuth& a) {
  w.beginObject();
  w.member("id", a.id).member("orderNo", a.orderNo).member("customer", a.customer).member("work", a.work);
  w.member("address", a.address).member("techName", a.techName);
  writeSig(w, "techSig", a.techSig);
  w.member("custName", a.custName).member("dlAddress", a.dlAddress).member("phone", a.phone);
  w.member("dlNo", a.dlNo).member("dlState", a.dlState);
  writeSig(w, "custSig", a.custSig);
  w.member("date", a.date).member("created", a.created).member("createdBy", a.createdBy);
  w.member("updated", a.updated).member("by", a.by);
  if (a.emailed.size() > 0) w.member("emailed", a.emailed);
  w.endObject();
}

std::optional<EmAuthSig> sigOf(const json::Value& v) {
  // An object without a picture counts as unsigned, so a lone `at` is dropped at the next save.
  if (!v.isObject() || v.memberText("image").empty()) return std::nullopt;
  return EmAuthSig{v.memberText("image"), v.memberText("at")};
}

// Blank parts leave no stray separator: "1 Gate Rd" and " " give "1 Gate Rd".
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : nonEmpty(parts)) out += (out.empty() ? "" : std::string(sep)) + p;
  return out;
}

}  // namespace

std::string emAuthEncode(const EmAuth& a) {
  json::Writer w(json::EncodeOptions{.indent = 2, .escapeHtml = false});
  writeAuth(w, a);
  return w.take() + "\n";
}

json::Value emAuthJSON(const EmAuth& a) {
  json::Writer w;
  writeAuth(w, a);
  // Goes through text so that writeAuth stays the one list of keys; text that doesn't parse gives
  // null.
  auto v = json::parse(w.str());
  return v ? *v : json::Value();
}

EmAuth emAuthDecode(const json::Value& v) {
  EmAuth a;
  a.id = v.memberText("id");
  a.orderNo = v.memberText("orderNo");
  a.customer = v.memberText("customer");
  a.work = v.memberText("work");
  a.address = v.memberText("address");
  a.techName = v.memberText("techName");
  a.techSig = sigOf(v.get("techSig"));
  a.custName = v.memberText("custName");
  a.dlAddress = v.memberText("dlAddress");
  a.phone = v.memberText("phone");
  a.dlNo = v.memberText("dlNo");
  a.dlState = v.memberText("dlState");
  a.custSig = sigOf(v.get("custSig"));
  a.date = v.memberText("date");
  a.created = v.memberText("created");
  a.createdBy = v.memberText("createdBy");
  a.updated = v.memberText("updated");
  a.by = v.memberText("by");
  // Anything but an array leaves the default empty one, so emAuthEmailed has an array to push to.
  if (v.get("emailed").isArray()) a.emailed = v.get("emailed");
  return a;
}

Result<std::optional<EmAuth>> emAuthFind(const std::string& dataDir, const std::string& id) {
  store::Found f = store::FindRec(dataDir, store::EmAuths, id);
  if (f.state == store::Found::Missing) return std::optional<EmAuth>();
  if (f.state == store::Found::Readable) {
    // Bytes that aren't a JSON object fall through to the same error as an unreadable file. Taking
    // them for missing would let a save replace a damaged form.
    auto v = json::parse(f.bytes);
    if (v && v->isObject()) return std::optional<EmAuth>(emAuthDecode(*v));
  }
  return failMsg("The authorization form couldn't be read - nothing was changed.");
}

std::optional<EmAuth> emAuthLoad(const std::string& dataDir, const std::string& id) {
  auto f = emAuthFind(dataDir, id);
  // Folds the error into none, so this can't decide whether a form may be created or overwritten.
  return f ? *f : std::nullopt;
}

Status emAuthSave(const std::string& dataDir, const EmAuth& a) {
  auto put = store::Put(dataDir, store::EmAuths, a.id, emAuthEncode(a), store::AnyRev);
  if (!put) return fail(put.error());
  return {};
}

Result<json::Value> emAuthInfo(const std::string& dataDir, const std::string& id) {
  auto mo = maintOrder(dataDir, id);
  if (!mo) return fail(mo.error());
  json::Value info = mo->info;
  const json::Value& o = mo->order;
  // With a key system, its signature card supplies the whole address; the order's own customer
  // isn't consulted even for parts the card lacks.
  const json::Value* a = mo->system ? mo->system->get("sigCard").find("contact") : o.find("cust");
  std::string street = joinNonEmpty({pdftext::pStr(a, "addr1"), pdftext::pStr(a, "addr2")}, ", ");
  // The trim drops the blank before or after a missing part: "Waco" without state or zip stays
  // "Waco", while "Pine", "TX", "75001" become "Pine, TX 75001".
  std::string place(text::trimSpace(joinNonEmpty({pdftext::pStr(a, "city"), pdftext::pStr(a, "state")}, ", ") + " " +
                                    pdftext::pStr(a, "zip")));
  info.set("address", joinNonEmpty({street, place}, ", "));
  info.set("work", pdftext::pStr(&o, "notes"));
  const json::Value* caller = o.find("caller");
  std::string phone = pdftext::pStr(caller, "phone");
  info.set("phone", phone.empty() ? pdftext::pStr(o.find("cust"), "phone") : phone);
  std::string name = pdftext::pStr(caller, "name");
  info.set("contact", name.empty() ? info.memberText("contact") : name);
  // The key is set even without choices, as null, so readers of the facts find it present.
  if (!info.find("emailChoices")) info.set("emailChoices", json::Value());
  return info;
}

Result<std::optional<EmAuthSig>> emAuthSigIn(const json::Value& sent, const std::optional<EmAuthSig>& stored,
                                             const std::string& at) {
  std::string image = sent.isObject() ? sent.memberText("image") : "";
  if (image.empty()) return std::optional<EmAuthSig>();
  // Compared before the size and PNG checks, so a form sent back unchanged keeps the time of its
  // first signing.
  if (stored && stored->image == image) return stored;
  if (image.size() <= kSigMax) {
    auto bytes = emAuthPNG(image);
    // Looks only at the length and at bytes 1 to 3; the picture isn't decoded here, so the PDF has
    // to cope with one that won't draw.
    if (bytes && bytes->size() >= 8 && bytes->substr(1, 3) == "PNG") return std::optional<EmAuthSig>(EmAuthSig{image, at});
  }
  return failMsg("The signature didn't come through - sign again.");
}

std::string emAuthDeclaration(const std::string& dataDir) {
  std::string shop(text::trimSpace(company::companyName(company::companyInfo(dataDir))));
  return "I hereby certify that, I have full authority to order the locksmith service described above and I agree to "
         "indemnify and hold harmless " +
         shop +
         ", who bears this authorization form, from any and all liability or claims that may arise from the "
         "performance of such services.";
}

std::string emAuthFrom(const std::string& dataDir, const EmAuth& a, const json::Value& info, std::string_view reqFrom) {
  // A blank name, or one without an operator address, passes on to the next candidate.
  for (const std::string& name : {a.techName, info.memberText("tech")}) {
    if (text::trimSpace(name).empty()) continue;
    std::string addr = mailtext::opEmailByName(dataDir, name);
    if (!addr.empty()) return addr;
  }
  return std::string(reqFrom);
}

std::string emAuthPDFName(std::string_view orderNo) {
  std::string name(text::trimSpace("Emergency Service Authorization " + std::string(orderNo)));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return name + ".pdf";
}

EmAuth emAuthBlank(const std::string& id, const json::Value& info) {
  EmAuth a;
  a.id = id;
  a.orderNo = info.memberText("orderNo");
  a.customer = info.memberText("customer");
  a.address = info.memberText("address");
  return a;
}

std::mutex& emAuthMu() {
  // One mutex for all forms, created on first use; it isn't recursive, so a caller holding it must
  // not call emAuthEmailed.
  static std::mutex m;
  return m;
}

Status emAuthEmailed(const std::string& dataDir, const std::string& id, const std::vector<std::string>& to,
                     const std::string& by) {
  // Both locks are taken before the load; otherwise a save landing between load and write would be
  // lost.
  std::lock_guard guard(emAuthMu());
  auto lock = store::Lock(dataDir, store::EmAuths, id);
  if (!lock) return fail(lock.error());
  auto found = emAuthFind(dataDir, id);
  if (!found) return fail(found.error());
  // A form that is gone counts as success and isn't created again just to hold the entry.
  if (!*found) return {};
  EmAuth a = std::move(**found);
  json::Value e = json::Value::newObject();
  e.set("to", joinNonEmpty(to, ", "));
  e.set("at", timefmt::rfc3339Local(now()));
  e.set("by", by);
  a.emailed.push(std::move(e));
  return emAuthSave(dataDir, a);
}

Result<std::string> emAuthPNG(std::string_view image) {
  if (!image.starts_with(kPngURL)) return failMsg("not a PNG data URL");
  std::string_view b64 = image.substr(kPngURL.size());
  auto bytes = codec::base64Decode(b64);
  // Padded base64 is tried first, then unpadded, whose error is the one reported when both fail.
  // What the bytes hold is left to the caller.
  return bytes ? bytes : codec::base64Decode(b64, codec::Base64::RawStd);
}

// Gives trimmed copies in the given order, duplicates included.
std::vector<std::string> nonEmpty(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    std::string_view s = text::trimSpace(t);
    if (!s.empty()) out.emplace_back(s);
  }
  return out;
}

}  // namespace tessary::jobforms
