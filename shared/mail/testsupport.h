/*
 * Builds a two-level certificate chain in memory with OpenSSL and writes it out as PEM for TLS
 * tests. A self-signed root is made first, then a leaf that takes the root's subject as its issuer
 * and is signed with the root's key. That root key is never written to disk, so nothing more can
 * be signed under it once makeTestCA returns.
 */
#pragma once
// Tests only: a throw-away certificate authority and a server certificate it signed for
// "localhost" and 127.0.0.1, written as PEM files into a folder.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pem.h"

namespace tessary::mail::testing {

struct TestCA {
  std::filesystem::path caFile, certFile, keyFile;
  // The same text as in certFile and keyFile; the CA's certificate is given only as a file.
  std::string certPem, keyPem;
};

namespace detail {
using tessary::testing::pemText;
inline void addExt(X509* x, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  // X509_add_ext stores a copy, so ext still has to be freed here.
  X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
}
inline X509* newCert(EVP_PKEY* key, const char* cn, long serial) {
  X509* x = X509_new();
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  return x;
}
inline void save(const std::filesystem::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}
}  // namespace detail

// Files ca.pem, server.pem and server.key under dir, prefixed by tag.
inline TestCA makeTestCA(const std::filesystem::path& dir, const std::string& tag = "") {
  using namespace detail;
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  X509* ca = newCert(caKey, ("Tessary Test CA " + tag).c_str(), 1);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  addExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  addExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Signing comes last because the signature covers the issuer name and the extensions set above.
  X509_sign(ca, caKey, EVP_sha256());

  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* leaf = newCert(key, "localhost", 2);
  X509_set_issuer_name(leaf, X509_get_subject_name(ca));
  // Clients match an address against IP entries and a host name against DNS entries, so both are
  // listed.
  addExt(leaf, ca, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  addExt(leaf, ca, NID_ext_key_usage, "serverAuth");
  X509_sign(leaf, caKey, EVP_sha256());

  TestCA out;
  out.caFile = dir / (tag + "ca.pem");
  out.certFile = dir / (tag + "server.pem");
  out.keyFile = dir / (tag + "server.key");
  out.certPem = pemText([&](BIO* b) { PEM_write_bio_X509(b, leaf); });
  out.keyPem = pemText([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
  save(out.caFile, pemText([&](BIO* b) { PEM_write_bio_X509(b, ca); }));
  save(out.certFile, out.certPem);
  save(out.keyFile, out.keyPem);
  X509_free(leaf);
  X509_free(ca);
  EVP_PKEY_free(key);
  EVP_PKEY_free(caKey);
  return out;
}

}  // namespace tessary::mail::testing
