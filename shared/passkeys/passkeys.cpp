/*
 * Verifies the two WebAuthn answers, a registration and a sign-in, from raw browser input to a
 * result or a short error. Both paths decode base64, check the client data, parse the
 * authenticator data and check its flags. Registration then turns the COSE key into an OpenSSL key
 * and exports it as DER. Sign-in loads that DER again, verifies the signature over the bytes as
 * received and compares the counters. Reader is the CBOR decoder beneath registration, and each
 * step returns at its first failure.
 */
#include "shared/passkeys/passkeys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "shared/core/base64.h"
#include "shared/core/crypto.h"
#include "shared/core/text.h"
#include "shared/json/json.h"

namespace tessary::passkeys {
namespace {

// The top item is depth 0, so an item at depth 16 is still read and one at 17 is refused. The
// limit bounds the recursion in Reader::item, which input could otherwise drive as deep as it is
// long.
constexpr int kMaxDepth = 16;

std::unexpected<Error> bad(std::string text) { return fail(Error::msg(std::move(text))); }

// A cursor over borrowed bytes: the data must outlive the Reader. pos_ never passes the end, which
// is what lets the length checks subtract it from the size without wrapping.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  std::size_t pos() const { return pos_; }

  // Reads the argument that follows a head byte. Values below 24 are the argument itself; 24 to 27
  // announce 1, 2, 4 or 8 big-endian bytes. For example 0x19 0x01 0x2c has info 25, so two bytes
  // are read and give 300. Values 28 to 31 are refused, and 31 is the indefinite-length marker.
  Result<std::uint64_t> arg(std::uint8_t info) {
    if (info < 24) return info;
    if (info > 27) return bad("unsupported data");
    std::size_t n = std::size_t{1} << (info - 24);
    if (data_.size() - pos_ < n) return bad("short data");
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(data_[pos_ + i]);
    pos_ += n;
    return v;
  }

  // Decodes one item and leaves pos_ just after it. The top three bits of the head give the major
  // type and the low five the info: 0x82 is major 4, info 2, an array of two items.
  Result<Cbor> item(int depth) {
    if (depth > kMaxDepth) return bad("data too deep");
    if (pos_ >= data_.size()) return bad("short data");
    auto head = static_cast<unsigned char>(data_[pos_++]);
    int major = head >> 5;
    std::uint8_t info = head & 0x1f;
    Cbor out;
    // Major 7 is handled before arg is called, because here the info selects a simple value or a
    // float width rather than a length.
    if (major == 7) {
      switch (info) {
        case 20:
        case 21:
          out.kind = Cbor::Kind::Bool;
          out.flag = info == 21;
          return out;
        case 22:
        case 23:
          // Null and undefined both come back as the default kind, Null.
          return out;
        case 25:
        case 26:
        case 27: {
          // Floats are stepped over, not decoded: info 25, 26 and 27 skip 2, 4 and 8 bytes, and
          // the item reads as Null.
          std::size_t n = std::size_t{1} << (info - 24);
          if (data_.size() - pos_ < n) return bad("short data");
          pos_ += n;
          return out;
        }
        default:
          return bad("unsupported data");
      }
    }
    auto a = arg(info);
    if (!a) return fail(a.error());
    // Lengths are checked against the whole input before anything is reserved for them.
    if (major >= 2 && major <= 5 && *a > data_.size()) return bad("short data");
    switch (major) {
      case 0:
        out.kind = Cbor::Kind::Int;
        out.num = static_cast<std::int64_t>(*a);
        return out;
      case 1:
        out.kind = Cbor::Kind::Int;
        // CBOR stores a negative number n as -1 - n, so an argument of 6 stands for -7.
        out.num = -1 - static_cast<std::int64_t>(*a);
        return out;
      case 2:
      case 3:
        // The earlier check compared with the whole input; this one compares with what is left of
        // it, so substr and the advance of pos_ stay inside the data.
        if (data_.size() - pos_ < *a) return bad("short data");
        out.kind = major == 2 ? Cbor::Kind::Bytes : Cbor::Kind::Text;
        out.bytes.assign(data_.substr(pos_, *a));
        pos_ += *a;
        return out;
      case 4:
        out.kind = Cbor::Kind::Array;
        for (std::uint64_t i = 0; i < *a; ++i) {
          auto v = item(depth + 1);
          if (!v) return v;
          out.items.push_back(std::move(*v));
        }
        return out;
      case 5:
        out.kind = Cbor::Kind::Map;
        for (std::uint64_t i = 0; i < *a; ++i) {
          auto k = item(depth + 1);
          if (!k) return k;
          auto v = item(depth + 1);
          if (!v) return v;
          Cbor::Key key;
          if (k->kind == Cbor::Kind::Int) {
            key.num = k->num;
          } else if (k->kind == Cbor::Kind::Text) {
            key.text = true;
            key.str = std::move(k->bytes);
          } else {
            // Key and value have both been read by now, so dropping the pair leaves the cursor at
            // the next key.
            continue;
          }
          auto same = std::find_if(out.members.begin(), out.members.end(),
                                   [&](const auto& m) { return m.first == key; });
          if (same != out.members.end())
            same->second = std::move(*v);
          else
            out.members.emplace_back(std::move(key), std::move(*v));
        }
        return out;
      default:  // 6: a tag; its number means nothing to us
        // A tag counts as one level, so a long chain of tags also runs into kMaxDepth.
        return item(depth + 1);
    }
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

std::string b64url(std::string_view bytes) { return codec::base64Encode(bytes, codec::Base64::RawUrl); }

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Takes ownership of k. The deleter travels with the shared_ptr<void>, so the header needs no
// OpenSSL types.
PublicKey wrap(EVP_PKEY* k, int alg) {
  return PublicKey{std::shared_ptr<void>(k, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); }), alg};
}

// Builds a public key from the collected parameters. The builder stays the caller's to free; the
// parameter array and the contexts are freed here on success and failure alike. The key goes to
// the caller through wrap, or is freed when a step failed.
Result<PublicKey> fromParams(const char* type, OSSL_PARAM_BLD* bld, int alg) {
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
  EVP_PKEY* key = nullptr;
  bool ok = params != nullptr && ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1 &&
            EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  if (ok && alg == -7) {
    // fromdata takes any point; one off the curve must not become a key.
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    ok = check != nullptr && EVP_PKEY_public_check(check) == 1;
    EVP_PKEY_CTX_free(check);
  }
  OSSL_PARAM_free(params);
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    EVP_PKEY_free(key);
    return bad("bad key");
  }
  return wrap(key, alg);
}

}  // namespace

// The pointer leads into members, so it holds only while this Cbor lives and its map is unchanged.
// An integer label never matches a text key, even though a text key's num is 0.
const Cbor* Cbor::find(std::int64_t label) const {
  for (const auto& [k, v] : members)
    if (!k.text && k.num == label) return &v;
  return nullptr;
}

const Cbor* Cbor::find(std::string_view label) const {
  for (const auto& [k, v] : members)
    if (k.text && k.str == label) return &v;
  return nullptr;
}

// Brings every accepted spelling to one form, the URL alphabet without padding, before decoding: "
// +/8B= " becomes "-_8B".
Result<std::string> b64any(std::string_view text) {
  std::string t(text::trimAscii(text));
  while (!t.empty() && t.back() == '=') t.pop_back();
  std::replace(t.begin(), t.end(), '+', '-');
  std::replace(t.begin(), t.end(), '/', '_');
  return codec::base64DecodeAny(t);
}

Result<Cbor> readCbor(std::string_view data, std::size_t* used) {
  Reader r(data);
  auto v = r.item(0);
  // On failure used is left untouched.
  if (v && used != nullptr) *used = r.pos();
  return v;
}

Result<ClientData> checkClientData(const Site& site, std::string_view raw, std::string_view wantType,
                                   std::string_view wantChallenge) {
  auto v = json::parse(raw);
  if (!v || !v->isObject()) return bad("bad client data");
  ClientData cd;
  // A field that is absent or null stays empty and is left to the comparisons below; one of
  // another type, such as a number, is refused here.
  for (auto [name, field] :
       {std::pair{"type", &cd.type}, {"challenge", &cd.challenge}, {"origin", &cd.origin}}) {
    const json::Value* m = v->find(name);
    if (m != nullptr && !m->isNull()) {
      if (!m->isString()) return bad("bad client data");
      *field = m->str();
    }
  }
  if (cd.type != wantType) return bad("wrong type");
  auto got = b64any(cd.challenge);
  // The sizes are compared first, so the constant-time comparison sees two strings of equal
  // length.
  if (!got || got->size() != wantChallenge.size() || !crypto::constantTimeEqual(*got, wantChallenge))
    return bad("wrong challenge");
  auto lower = [](std::string s) {
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  std::string origin = lower(cd.origin);
  // The origin may name the host as requested, port included, or the relying-party id alone.
  // Another port or plain http matches neither.
  if (origin != lower("https://" + site.host) && origin != lower("https://" + site.rpId))
    return bad("wrong address " + cd.origin);
  return cd;
}

// The layout is fixed: bytes 0 to 31 are the hash of the relying-party id, 32 the flags, 33 to 36
// the big-endian counter. With a credential, 16 further bytes are passed over, 53 and 54 hold the
// id length, and the id starts at 55 with the COSE key right behind it.
Result<AuthData> parseAuthData(std::string_view b, bool withCredential) {
  if (b.size() < 37) return bad("short authenticator data");
  AuthData ad;
  ad.rpHash.assign(b.substr(0, 32));
  ad.flags = static_cast<std::uint8_t>(b[32]);
  for (int i = 33; i < 37; ++i) ad.count = ad.count << 8 | static_cast<unsigned char>(b[i]);
  if (!withCredential) return ad;
  // Bit 0x40 says that credential data is attached. More than 54 bytes are needed so that both
  // length bytes can be read.
  if ((ad.flags & 0x40) == 0 || b.size() <= 54) return bad("no key in the answer");
  std::size_t n =
      static_cast<std::size_t>(static_cast<unsigned char>(b[53])) << 8 | static_cast<unsigned char>(b[54]);
  if (b.size() < 55 + n) return bad("short key id");
  ad.credID.assign(b.substr(55, n));
  // With a two-byte id the key starts at 57. Bytes after the key are left unread, since readCbor
  // stops at the end of its item.
  auto key = readCbor(b.substr(55 + n));
  if (!key) return fail(key.error());
  if (key->kind != Cbor::Kind::Map) return bad("bad key");
  ad.cose = std::move(*key);
  return ad;
}

// Compares the hash of the site's id with the one in the data, then wants bit 0x01 (user present)
// and bit 0x04 (user verified).
Status checkFlags(const Site& site, const AuthData& ad) {
  if (!crypto::constantTimeEqual(ad.rpHash, crypto::sha256(site.rpId))) return bad("wrong address");
  if ((ad.flags & 0x01) == 0) return bad("no user present");
  if ((ad.flags & 0x04) == 0) return bad("face / fingerprint not checked");
  return {};
}

// Accepts two pairs of type (label 1) and algorithm (label 3): 2 with -7 and 3 with -257. The
// negative labels depend on the type: -1 is the curve for an EC key but the modulus for RSA. A
// missing or mistyped label reads as nullopt and so equals no wanted number.
Result<PublicKey> coseKey(const Cbor& m) {
  auto intAt = [&](std::int64_t label) -> std::optional<std::int64_t> {
    const Cbor* v = m.find(label);
    if (v == nullptr || v->kind != Cbor::Kind::Int) return std::nullopt;
    return v->num;
  };
  auto bytesAt = [&](std::int64_t label) -> const std::string* {
    const Cbor* v = m.find(label);
    return v != nullptr && v->kind == Cbor::Kind::Bytes ? &v->bytes : nullptr;
  };
  auto kty = intAt(1), alg = intAt(3);
  if (kty == 2 && alg == -7) {
    if (intAt(-1) != 1) return bad("unsupported curve");
    const std::string* x = bytesAt(-2);
    const std::string* y = bytesAt(-3);
    if (x == nullptr || y == nullptr || x->size() != 32 || y->size() != 32) return bad("bad key size");
    // The leading 0x04 marks an uncompressed point, making 65 bytes with x and y. The builder
    // keeps a pointer to this string, so it must live until fromParams has returned.
    std::string point = "\x04" + *x + *y;
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    if (bld == nullptr) return bad("bad key");
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    auto k = fromParams("EC", bld, -7);
    OSSL_PARAM_BLD_free(bld);
    return k;
  }
  if (kty == 3 && alg == -257) {
    const std::string* n = bytesAt(-1);
    const std::string* e = bytesAt(-2);
    // At most four exponent bytes means the value always fits exp; 01 00 01 gives 65537.
    if (n == nullptr || e == nullptr || n->size() < 256 || e->empty() || e->size() > 4)
      return bad("bad key size");
    std::uint64_t exp = 0;
    for (unsigned char c : *e) exp = exp << 8 | c;
    BIGNUM* bn =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr);
    BIGNUM* be = BN_new();
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    Result<PublicKey> k = bad("bad key");
    if (bn != nullptr && be != nullptr && bld != nullptr && BN_set_word(be, exp) == 1) {
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
      k = fromParams("RSA", bld, -257);
    }
    // The numbers are freed only after fromParams, because the builder refers to them until it has
    // produced its parameters.
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return k;
  }
  return bad("unsupported key type");
}

Result<std::string> publicKeyDer(const PublicKey& key) {
  // With der null, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free once the bytes
  // are copied.
  unsigned char* der = nullptr;
  int n = i2d_PUBKEY(static_cast<EVP_PKEY*>(key.pkey.get()), &der);
  if (n <= 0) return bad("bad key");
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

Result<NewKey> verifyRegistration(const Site& site, std::string_view challenge,
                                  std::string_view clientDataB64, std::string_view attestationB64) {
  auto cd = b64any(clientDataB64);
  if (!cd) return bad("bad client data");
  if (auto c = checkClientData(site, *cd, "webauthn.create", challenge); !c) return fail(c.error());
  auto att = b64any(attestationB64);
  if (!att) return bad("bad answer");
  auto obj = readCbor(*att);
  if (!obj) return fail(obj.error());
  if (obj->kind != Cbor::Kind::Map) return bad("bad answer");
  // The attestation statement is not examined: the key is trusted as this device's own.
  const Cbor* auth = obj->find("authData");
  // A missing or mistyped authData becomes an empty string, which parseAuthData refuses as too
  // short.
  std::string authBytes = auth != nullptr && auth->kind == Cbor::Kind::Bytes ? auth->bytes : "";
  auto ad = parseAuthData(authBytes, true);
  if (!ad) return fail(ad.error());
  if (auto f = checkFlags(site, *ad); !f) return fail(f.error());
  auto key = coseKey(ad->cose);
  if (!key) return fail(key.error());
  auto der = publicKeyDer(*key);
  if (!der) return fail(der.error());
  return NewKey{b64url(ad->credID), codec::base64Encode(*der), key->alg, ad->count};
}

Result<std::uint32_t> verifyAssertion(const Site& site, std::string_view challenge, const StoredKey& key,
                                      std::string_view clientDataB64, std::string_view authDataB64,
                                      std::string_view signatureB64) {
  auto cd = b64any(clientDataB64);
  auto adBytes = b64any(authDataB64);
  auto sig = b64any(signatureB64);
  if (!cd || !adBytes || !sig) return bad("bad answer");
  if (auto c = checkClientData(site, *cd, "webauthn.get", challenge); !c) return fail(c.error());
  auto ad = parseAuthData(*adBytes, false);
  if (!ad) return fail(ad.error());
  if (auto f = checkFlags(site, *ad); !f) return fail(f.error());
  auto der = codec::base64Decode(key.pub);
  if (!der) return bad("bad stored key");
  // d2i_PUBKEY advances the pointer it is given, so it gets this copy.
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  PKey pk(d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())), &EVP_PKEY_free);
  if (!pk) return bad("bad stored key");
  int id = EVP_PKEY_get_base_id(pk.get());
  if (id != EVP_PKEY_EC && id != EVP_PKEY_RSA) return bad("bad stored key");
  // The signature covers the authenticator data followed by the hash of the client data. Both must
  // be the decoded bytes as they arrived; JSON written out afresh would hash differently.
  std::string msg = *adBytes + crypto::sha256(*cd);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // pctx belongs to ctx and goes with it, so it must not be freed separately.
  EVP_PKEY_CTX* pctx = nullptr;
  bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, pk.get()) == 1;
  if (ok && id == EVP_PKEY_RSA) ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
  ok = ok && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                              reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return bad("signature");
  // Compared only after the signature has held, because the counter is part of the signed bytes.
  // With 5 stored, an answer of 5 or 4 is refused and 6 passes.
  if (ad->count != 0 && key.count != 0 && key.count >= ad->count) return bad("counter");
  return ad->count;
}

}  // namespace tessary::passkeys
