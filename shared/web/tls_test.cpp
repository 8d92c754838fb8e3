/*
 * Checks the server's TLS side from outside, over real loopback connections. Each server test
 * builds throw-away certificates, puts them in a CertStore shared with a running Server, and lets
 * tlsGet do a handshake and one request. The certificate served and the HTTP text then come back
 * together in a TlsAnswer. The last test needs no server and asks the store directly. Certificates
 * are told apart by common name alone, since the client doesn't verify them.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shared/web/sealed.h"
#include "shared/web/server.h"
#include "tests/support/pem.h"

namespace tessary::web {
namespace {

// A throw-away self-signed certificate for the name.
CertKey makeCert(const std::string& name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The field counts from zero, so 2 means version 3, the one that allows the extension added
  // below.
  X509_set_version(x, 2);
  // The mask keeps 31 bits, so the serial is never negative.
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::hash<std::string>{}(name)&0x7fffffff));
  // Valid from a minute ago, so a clock read slightly earlier still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  X509_NAME* n = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                             -1, 0);
  // Issuer equals subject, which makes it self-signed; the name must be filled in before it is
  // copied here.
  X509_set_issuer_name(x, n);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, ("DNS:" + name).c_str());
  X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  // The signature covers all fields above, so it has to come after the last change.
  X509_sign(x, key, EVP_sha256());
  CertKey ck;
  ck.certPem = tessary::testing::pemText([&](BIO* b) { PEM_write_bio_X509(b, x); });
  ck.keyPem = tessary::testing::pemText([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
  X509_free(x);
  EVP_PKEY_free(key);
  return ck;
}

struct TlsAnswer {
  bool connected = false;
  std::string peerName;  // the served certificate's common name
  std::string text;      // the whole HTTP answer
};

// A real TLS client: handshake with the SNI name (none when empty), one request, read to the end.
TlsAnswer tlsGet(uint16_t port, const std::string& sni, int maxVersion = 0) {
  TlsAnswer out;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // At the default security level OpenSSL 3 won't offer TLS 1.1 or older. Level 0 lets the client
  // offer it, so a refusal is the server's.
  if (maxVersion) {
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
  }
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SSL* ssl = SSL_new(ctx);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    SSL_set_fd(ssl, fd);
    if (!sni.empty()) SSL_set_tlsext_host_name(ssl, sni.c_str());
    if (SSL_connect(ssl) == 1) {
      out.connected = true;
      if (X509* peer = SSL_get1_peer_certificate(ssl)) {
        // Zero-filled, so a certificate without a common name gives an empty peerName.
        char cn[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
        out.peerName = cn;
        X509_free(peer);
      }
      // Connection: close makes the server end the stream, which is what ends the read loop below.
      std::string req = "GET /who HTTP/1.1\r\nHost: " + (sni.empty() ? std::string("x") : sni) +
                        "\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, req.data(), static_cast<int>(req.size()));
      char buf[4096];
      int n;
      while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) out.text.append(buf, static_cast<size_t>(n));
    }
  }
  // A failed handshake leaves entries in this thread's OpenSSL error queue; they would confuse the
  // next call's error check.
  ERR_clear_error();
  // SSL_set_fd doesn't hand over the descriptor, so it is closed separately.
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(ctx);
  return out;
}

TEST(TlsTest, CertificateChosenBySniAndSwappedWhileRunning) {
  // Shared with the listener, so the later set and put reach connections made after them without a
  // restart.
  auto certs = std::make_shared<CertStore>();
  ASSERT_TRUE(certs->set({makeCert("a.test"), makeCert("b.test"), makeCert("*.wild.test")}));
  Server srv(
      [](ResponseWriter& w, Request& r) { (void)w.write("sni=" + r.serverName + (r.tls ? " tls" : "")); });
  auto id = srv.listenTls("127.0.0.1:0", certs);
  ASSERT_TRUE(id);
  ASSERT_TRUE(srv.serve(*id));
  uint16_t port = srv.port(*id);

  struct Case {
    const char* sni;
    const char* cert;
  };
  // Names match without regard to case, yet the handler sees the name as sent: B.TEST gets
  // b.test's certificate and answers "sni=B.TEST tls". An unknown or missing name falls back to
  // the first certificate of the set.
  for (const Case& c :
       {Case{"a.test", "a.test"}, Case{"B.TEST", "b.test"}, Case{"x.wild.test", "*.wild.test"},
        Case{"other.test", "a.test"}, Case{"", "a.test"}}) {
    TlsAnswer a = tlsGet(port, c.sni);
    ASSERT_TRUE(a.connected) << c.sni;
    EXPECT_EQ(a.peerName, c.cert) << c.sni;
    EXPECT_NE(a.text.find(std::string("sni=") + c.sni + " tls"), std::string::npos) << a.text;
  }

  // set replaces everything, so a.test now falls back to c.test; put then adds to the set and the
  // exact match wins again.
  ASSERT_TRUE(certs->set({makeCert("c.test")}));
  EXPECT_EQ(tlsGet(port, "a.test").peerName, "c.test");
  ASSERT_TRUE(certs->put(makeCert("a.test")));
  EXPECT_EQ(tlsGet(port, "a.test").peerName, "a.test");

  // Below TLS 1.2 no handshake completes.
  EXPECT_FALSE(tlsGet(port, "a.test", TLS1_1_VERSION).connected);
}

// An answer kept in a sealed file goes through TLS whole (read and written, not sent as a file).
TEST(TlsTest, SealedAnswerWhole) {
  auto certs = std::make_shared<CertStore>();
  ASSERT_TRUE(certs->set({makeCert("a.test")}));
  std::string big;
  // Stops at the first size of 300000 or more: the numbers 0 to 51851 with their commas give
  // 300002 bytes, and no stretch repeats at a fixed distance, so lost or swapped blocks show.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + ",";
  auto body = SealedBody::of(big);
  Server srv([body](ResponseWriter& w, Request&) {
    // tlsGet doesn't decode chunks; with a declared length the bytes after the blank line are the
    // body itself.
    w.header().set("Content-Length", std::to_string(body->size()));
    (void)body->writeTo(w);
  });
  auto id = srv.listenTls("127.0.0.1:0", certs);
  ASSERT_TRUE(id);
  ASSERT_TRUE(srv.serve(*id));
  TlsAnswer a = tlsGet(srv.port(*id), "a.test");
  ASSERT_TRUE(a.connected);
  size_t at = a.text.find("\r\n\r\n");
  ASSERT_NE(at, std::string::npos);
  // Compared inside EXPECT_TRUE so that a mismatch prints a size, not 300 kB of digits.
  EXPECT_TRUE(a.text.substr(at + 4) == big) << a.text.size();
}

TEST(TlsTest, BrokenCertificateLeavesTheSetAsItWas) {
  CertStore certs;
  ASSERT_TRUE(certs.set({makeCert("a.test")}));
  CertKey bad = makeCert("b.test");
  bad.keyPem = makeCert("c.test").keyPem;  // a key of another certificate
  // The valid d.test comes before the broken pair, so this also shows that no part of a refused
  // list is kept.
  EXPECT_FALSE(certs.set({makeCert("d.test"), bad}));
  ASSERT_EQ(certs.size(), 1u);
  // No certificate matches zzz, so choose gives the fallback, which must still be a.test.
  EXPECT_EQ(CertStore::names(*certs.choose("zzz")), std::vector<std::string>{"a.test"});
}

}  // namespace
}  // namespace tessary::web
