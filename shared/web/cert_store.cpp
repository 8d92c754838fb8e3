/*
 * Turns PEM certificate and key text into ready OpenSSL server contexts and picks one of them for
 * a requested host name. set() and put() run compile() before they take the mutex, so parsing
 * never holds up a lookup and a bad entry leaves the stored list as it was. choose() hands out a
 * shared pointer, so an entry that is replaced meanwhile lives on until its last holder lets go.
 * The list's order matters: its front is the fallback entry.
 */
#include "shared/web/cert_store.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "shared/web/headers.h"

namespace tessary::web {

struct CertStore::Entry {
  SSL_CTX* ctx = nullptr;
  std::vector<std::string> names;
  ~Entry() {
    if (ctx) SSL_CTX_free(ctx);
  }
};

namespace {

// Reports the oldest queued OpenSSL error and empties the rest of the queue, so that a later
// failure on this thread is not described by a leftover.
std::string sslError(std::string_view what) {
  unsigned long e = ERR_get_error();
  char buf[256] = {};
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

std::vector<std::string> dnsNames(X509* cert) {
  std::vector<std::string> out;
  auto* sans = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (sans) {
    for (int i = 0; i < sk_GENERAL_NAME_num(sans); ++i) {
      const GENERAL_NAME* gn = sk_GENERAL_NAME_value(sans, i);
      if (gn->type != GEN_DNS) continue;
      const ASN1_IA5STRING* s = gn->d.dNSName;
      // An ASN.1 string carries its own length, so the name is built from pointer and length
      // rather than up to a zero byte.
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
    }
    GENERAL_NAMES_free(sans);
  }
  if (out.empty()) {
    char cn[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn) > 0)
      out.emplace_back(cn);
  }
  return out;
}

Result<std::shared_ptr<const CertStore::Entry>> compile(const CertKey& ck);

// A wildcard stands for exactly one leading label: for "*.example.com", "a.example.com" is cut at
// its first dot to ".example.com" and matches, while "a.b.example.com" leaves ".b.example.com" and
// does not.
bool nameMatches(std::string_view pattern, std::string_view name) {
  if (equalFold(pattern, name)) return true;
  if (!pattern.starts_with("*.")) return false;
  size_t dot = name.find('.');
  return dot != std::string_view::npos && dot > 0 && equalFold(pattern.substr(1), name.substr(dot));
}

}  // namespace

ssl_ctx_st* CertStore::context(const Entry& e) { return e.ctx; }
const std::vector<std::string>& CertStore::names(const Entry& e) { return e.names; }

namespace {

Result<std::shared_ptr<const CertStore::Entry>> compile(const CertKey& ck) {
  auto e = std::make_shared<CertStore::Entry>();
  e->ctx = SSL_CTX_new(TLS_server_method());
  if (!e->ctx) return failMsg(sslError("tls: context"));
  SSL_CTX_set_min_proto_version(e->ctx, TLS1_2_VERSION);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(ck.certPem.data(), static_cast<int>(ck.certPem.size())), BIO_free);
  X509* leaf = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
  if (!leaf) return failMsg(sslError("tls: certificate"));
  std::unique_ptr<X509, decltype(&X509_free)> leafOwner(leaf, X509_free);
  if (SSL_CTX_use_certificate(e->ctx, leaf) != 1) return failMsg(sslError("tls: certificate"));
  // The context takes over each chain certificate it accepts, so one is freed here only when
  // adding it fails; the leaf and the key are reference counted and keep their own owners.
  while (X509* extra = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (SSL_CTX_add_extra_chain_cert(e->ctx, extra) != 1) {
      X509_free(extra);
      return failMsg(sslError("tls: chain"));
    }
  }
  // Running out of certificates leaves an error queued, which sslError() would otherwise report in
  // place of a real key failure.
  ERR_clear_error();  // the end of the PEM text
  std::unique_ptr<BIO, decltype(&BIO_free)> kbio(
      BIO_new_mem_buf(ck.keyPem.data(), static_cast<int>(ck.keyPem.size())), BIO_free);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kbio.get(), nullptr, nullptr, nullptr);
  if (!key) return failMsg(sslError("tls: private key"));
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyOwner(key, EVP_PKEY_free);
  if (SSL_CTX_use_PrivateKey(e->ctx, key) != 1 || SSL_CTX_check_private_key(e->ctx) != 1)
    return failMsg(sslError("tls: private key does not match the certificate"));
  e->names = ck.names.empty() ? dnsNames(leaf) : ck.names;
  return std::shared_ptr<const CertStore::Entry>(std::move(e));
}

}  // namespace

Status CertStore::set(std::vector<CertKey> entries) {
  std::vector<std::shared_ptr<const Entry>> compiled;
  for (const CertKey& ck : entries) {
    auto e = compile(ck);
    if (!e) return std::unexpected(e.error());
    compiled.push_back(std::move(*e));
  }
  std::lock_guard lk(mu_);
  entries_ = std::move(compiled);
  return ok();
}

Status CertStore::put(CertKey entry) {
  auto e = compile(entry);
  if (!e) return std::unexpected(e.error());
  std::lock_guard lk(mu_);
  for (auto& old : entries_) {
    // The lists must agree in order and letter case to count as the same entry. Replacing in place
    // keeps the position, so a renewed front entry stays the fallback.
    if (old->names == (*e)->names) {
      old = std::move(*e);
      return ok();
    }
  }
  entries_.push_back(std::move(*e));
  return ok();
}

size_t CertStore::size() const {
  std::lock_guard lk(mu_);
  return entries_.size();
}

std::shared_ptr<const CertStore::Entry> CertStore::choose(std::string_view serverName) const {
  std::lock_guard lk(mu_);
  if (entries_.empty()) return nullptr;
  if (!serverName.empty()) {
    // An exact name wins over a wildcard that also matches.
    for (bool wild : {false, true})
      for (const auto& e : entries_)
        for (const std::string& n : e->names)
          if (n.starts_with("*.") == wild && nameMatches(n, serverName)) return e;
  }
  return entries_.front();
}

}  // namespace tessary::web
