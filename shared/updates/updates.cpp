/*
 * Downloads a channel's release list, proves that the publisher signed it, and only then turns it
 * into a Release. Fetch joins the two halves: Get brings the raw text, and Verify cuts the bytes
 * of "release" out of it, checks the signature over them and decodes those same bytes. File::Check
 * later compares a file's data with the size and digest from that list. Failures come back as
 * errors with a message, and ErrNoKey and ErrNotFound can be told apart by kind.
 */
#include "shared/updates/updates.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "shared/core/base64.h"
#include "shared/core/crypto.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/web/client.h"
#include "shared/web/response.h"

#ifndef TESSARY_UPDATE_KEY
// Without a key from the build, BuiltInKey is empty and Verify given it answers ErrNoKey.
#define TESSARY_UPDATE_KEY ""
#endif
#ifndef TESSARY_UPDATE_URL
#define TESSARY_UPDATE_URL ""
#endif

namespace tessary::updates {

const ErrorKind ErrNoKey{"this copy of Tessary has no update key - updates aren't set up"};
const ErrorKind ErrNotFound{"not published"};

std::string_view BuiltInKey() { return TESSARY_UPDATE_KEY; }
std::string_view DefaultServer() { return TESSARY_UPDATE_URL; }

bool Newer(std::string_view a, std::string_view b) { return text::compareVersions(a, b) > 0; }

namespace {

// 1 GiB: Get holds the whole body in one string, so the size has to have a ceiling.
constexpr size_t kMaxBody = size_t{1} << 30;

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// The end of the JSON value that starts at i (the text is known to be valid JSON).
size_t valueEnd(std::string_view s, size_t i) {
  // Depth counts open braces and brackets, and those inside strings are passed over. For {"a":"}"}
  // the brace in the string is ignored and the last one brings depth back to 0, so the end is one
  // past it. For the 12 in 12} the brace is met at depth 0 and is not part of the value.
  int depth = 0;
  bool inString = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      // Skips the escaped character, so the \" in "a\"b" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']') {
      if (depth == 0) return i;  // the end of a scalar at the container's close
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      return i;
    }
  }
  // Reached when a bare number or word runs to the end of the text.
  return i;
}

// The exact bytes of the top-level member `member` of a valid JSON object; empty when absent.
std::string_view memberBytes(std::string_view doc, std::string_view member) {
  // A view into doc, not a copy: it lasts as long as doc does. Space around the value is left out,
  // so {"release": {"a":1} } gives {"a":1}.
  std::string_view found;
  size_t i = skipSpace(doc, 0);
  if (i >= doc.size() || doc[i] != '{') return {};
  i = skipSpace(doc, i + 1);
  while (i < doc.size() && doc[i] == '"') {
    size_t keyEnd = valueEnd(doc, i);
    auto key = json::parse(doc.substr(i, keyEnd - i));
    i = skipSpace(doc, keyEnd);
    if (i >= doc.size() || doc[i] != ':') return {};
    i = skipSpace(doc, i + 1);
    size_t end = valueEnd(doc, i);
    // Duplicate keys keep the last, as the decoder does.
    if (key && key->str() == member) found = doc.substr(i, end - i);
    i = skipSpace(doc, end);
    if (i < doc.size() && doc[i] == ',') i = skipSpace(doc, i + 1);
  }
  return found;
}

bool ed25519Verify(std::string_view key, std::string_view sig, std::string_view msg) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pk(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.data()), key.size()),
      EVP_PKEY_free);
  if (!pk) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing and OpenSSL requires null here.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pk.get()) != 1) return false;
  // Compared with 1 because OpenSSL reports a bad signature as 0 and other failures as other
  // values, which may be negative.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
}

// A missing or null member reads as empty text; any other type is an error, not a default.
Result<std::string> textMember(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (m == nullptr || m->isNull()) return std::string();
  if (!m->isString()) return failMsg("the release's " + std::string(key) + " is not text");
  return m->str();
}

// Strict about types but not about presence: absent members keep their defaults, and members it
// does not know are ignored. Verify decides afterwards which ones must not be empty.
Result<Release> decodeRelease(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v) return fail(v.error());
  if (!v->isObject()) return failMsg("the release is not a JSON object");
  Release r;
  for (auto [key, out] : {std::pair{"suite", &r.suite}, std::pair{"channel", &r.channel},
                          std::pair{"published", &r.published}, std::pair{"notes", &r.notes}}) {
    auto t = textMember(*v, key);
    if (!t) return fail(t.error());
    *out = *t;
  }
  if (const json::Value* p = v->find("programs"); p != nullptr && !p->isNull()) {
    if (!p->isObject()) return failMsg("the release's programs are not an object");
    for (const auto& [k, ver] : p->object()) {
      if (!ver.isString()) return failMsg("the release's version of " + k + " is not text");
      r.programs[k] = ver.str();
    }
  }
  if (const json::Value* fs = v->find("files"); fs != nullptr && !fs->isNull()) {
    if (!fs->isArray()) return failMsg("the release's files are not a list");
    for (const auto& f : fs->array()) {
      if (!f.isObject()) return failMsg("a file of the release is not an object");
      File file;
      auto name = textMember(f, "name");
      auto sum = textMember(f, "sha256");
      if (!name) return fail(name.error());
      if (!sum) return fail(sum.error());
      file.name = *name;
      file.sha256 = *sum;
      // A file without a size keeps 0, and Check then accepts nothing but empty data for it.
      if (const json::Value* sz = f.find("size"); sz != nullptr && !sz->isNull()) {
        auto n = sz->asInt();
        if (!n) return failMsg("the size of " + file.name + " is not a whole number");
        file.size = *n;
      }
      r.files.push_back(std::move(file));
    }
  }
  return r;
}

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Status File::Check(std::string_view data) const {
  // The length is compared first, so data of the wrong size is refused without being hashed.
  if (static_cast<int64_t>(data.size()) == size && lower(crypto::sha256Hex(data)) == lower(sha256)) return {};
  return failMsg(name + " doesn't match the signed release (damaged or changed) - it was NOT installed");
}

Result<Release> Verify(std::string_view publicKey, std::string_view signedList) {
  // A key pasted or built in with spaces or a line break around it still works, and one of nothing
  // but space counts as no key.
  publicKey = text::trimAscii(publicKey);
  if (publicKey.empty()) return fail(ErrNoKey);
  auto key = codec::base64Decode(publicKey);
  if (!key || key->size() != 32) return failMsg("the update key built into this program is damaged");
  auto doc = json::parse(signedList);
  if (!doc || !doc->isObject()) return failMsg("the release list can't be read");
  const json::Value* sigText = doc->find("sig");
  if (sigText != nullptr && !sigText->isNull() && !sigText->isString()) {
    return failMsg("the release list can't be read");
  }
  // The signature covers these bytes as sent. Writing the parsed value out again could change
  // spacing or member order and break a good signature.
  std::string_view release = memberBytes(signedList, "release");
  const char* unsigned_ = "the release isn't signed by Tessary's publisher - it was NOT installed";
  // A missing sig becomes empty text, which cannot verify, so it gets the same message as a wrong
  // one.
  auto sig = codec::base64Decode(sigText != nullptr ? sigText->str() : "");
  // Must stay ahead of decodeRelease, so that nothing from an unsigned release is used.
  if (!sig || !ed25519Verify(*key, *sig, release)) return failMsg(unsigned_);
  auto r = decodeRelease(release);
  if (!r) return r;
  if (r->suite.empty() || r->files.empty()) return failMsg("the release list is empty");
  return r;
}

Result<std::string> Get(std::string_view base, std::string_view key, const GetOptions& opts) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string url = std::string(base) + "/" + std::string(key);
  // Made once, on the first call, and shared by later ones; what differs between calls, such as
  // caFile, travels in the request.
  static const web::Client client;
  web::Client::Request req;
  req.url = url;
  req.timeout = std::chrono::minutes(10);
  req.maxResponseBytes = kMaxBody;
  req.caFile = opts.caFile;
  auto res = client.send(req);
  if (!res) return fail(res.error());
  // The wrap puts the address in front of the message and keeps the kind, so callers can still
  // test for ErrNotFound.
  if (res->status == 404) return fail(Error::wrap(url, Error(ErrNotFound)));
  if (res->status != 200) {
    return failMsg(url + ": " + std::to_string(res->status) + " " + web::statusText(res->status));
  }
  return std::move(res->body);
}

Result<Fetched> Fetch(std::string_view base, std::string_view channel, std::string_view publicKey,
                      const GetOptions& opts) {
  auto raw = Get(base, "channels/" + std::string(channel) + ".json", opts);
  if (!raw) return fail(raw.error());
  auto r = Verify(publicKey, *raw);
  if (!r) return fail(r.error());
  // The Release owns copies of its texts, so moving the raw list out does not disturb it.
  return Fetched{std::move(*r), std::move(*raw)};
}

}  // namespace tessary::updates
