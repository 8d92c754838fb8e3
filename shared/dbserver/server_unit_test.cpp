// The parts of the server set-up and pairing that need no server: pg_hba.conf text, random codes,
// the certificate, and the sentences for a failed pairing.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "shared/dbserver/pairing.h"
#include "shared/dbserver/server.h"

namespace tessary::dbserver {
namespace {

const std::string kLocalBlock =
    "# Tessary begin: computers on the shop's network\n"
    "hostssl all all samenet      scram-sha-256\n"
    "hostssl all all 127.0.0.1/32 scram-sha-256\n"
    "hostssl all all ::1/128      scram-sha-256\n"
    "hostnossl all all samenet    reject\n"
    "# Tessary end: shop's network\n";
const std::string kTailscaleBlock =
    "# Tessary begin: the shop's computers over Tailscale\n"
    "hostssl all all 100.64.0.0/10 scram-sha-256\n"
    "hostssl all all fd7a:115c:a1e0::/48 scram-sha-256\n"
    "hostnossl all all 100.64.0.0/10 reject\n"
    "hostnossl all all fd7a:115c:a1e0::/48 reject\n"
    "# Tessary end: Tailscale\n";

std::string crlf(std::string s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(HbaText, OneBlockInFrontAndTheOtherLinesInOrder) {
  const std::string kept = "local all all peer\nhost all all 10.0.0.0/8 md5\n";
  struct Case {
    const char* name;
    std::string in;
    bool local, tailscale;
    std::string out;
  } cases[] = {
      {"fresh file, local", kept, true, false, kLocalBlock + kept},
      {"both blocks", kept, true, true, kLocalBlock + kTailscaleBlock + kept},
      {"tailscale only", kept, false, true, kTailscaleBlock + kept},
      {"neither drops old blocks", kLocalBlock + kept + kTailscaleBlock, false, false, kept},
      {"older marker form replaced",
       "local all all peer\n  # Wendle's begin: x\nhostssl all all samenet md5\n# Wendle's end: x\nhost all "
       "all 10.0.0.0/8 md5\n",
       true, false, kLocalBlock + kept},
      {"earlier block mid-file", "local all all peer\n" + kLocalBlock + "host all all 10.0.0.0/8 md5\n", true,
       false, kLocalBlock + kept},
      {"begin without end drops the rest",
       "local all all peer\n# Tessary begin: x\nhost all all 10.0.0.0/8 md5\n", true, false,
       kLocalBlock + "local all all peer"},
      {"CR LF stays CR LF", crlf(kept), true, false, crlf(kLocalBlock + kept)},
  };
  for (const Case& c : cases) EXPECT_EQ(hbaText(c.in, c.local, c.tailscale), c.out) << c.name;
}

TEST(RandText, OnlyTheUnambiguousCharacters) {
  std::string s = randText(20000);
  ASSERT_EQ(s.size(), 20000u);
  EXPECT_EQ(s.find_first_not_of("ABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos);
  for (char c : std::string("ABCDEFGHJKMNPQRSTUVWXYZ23456789")) EXPECT_NE(s.find(c), std::string::npos) << c;
}

TEST(MakeCert, ASelfSignedAuthorityForTheHost) {
  auto pair = makeCert("shop-server");
  ASSERT_TRUE(pair) << pair.error().message();
  EXPECT_TRUE(pair->keyPEM.starts_with("-----BEGIN EC PRIVATE KEY-----")) << pair->keyPEM;
  BIO* b = BIO_new_mem_buf(pair->certPEM.data(), static_cast<int>(pair->certPEM.size()));
  X509* cert = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(X509_check_ca(cert), 1);
  EXPECT_EQ(X509_check_host(cert, "shop-server", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_ip_asc(cert, "::1", 0), 1);
  EXPECT_TRUE(X509_get_extended_key_usage(cert) & XKU_SSL_SERVER);
  EVP_PKEY* key = X509_get0_pubkey(cert);
  EXPECT_EQ(X509_verify(cert, key), 1);  // signed by its own key
  char cn[64] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
  EXPECT_STREQ(cn, "shop-server");
  int days = 0, secs = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(cert), X509_get0_notAfter(cert)), 1);
  EXPECT_GE(days, 3652);
  EXPECT_LE(days, 3654);
  X509_free(cert);

  // A host name can't bring names of its own into the certificate.
  auto odd = makeCert("a,DNS:evil.example");
  ASSERT_TRUE(odd);
  b = BIO_new_mem_buf(odd->certPEM.data(), static_cast<int>(odd->certPEM.size()));
  cert = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  ASSERT_NE(cert, nullptr);
  EXPECT_NE(X509_check_host(cert, "evil.example", 0, 0, nullptr), 1);
  X509_free(cert);
}

TEST(ExplainJoin, SentencesForTheUsualFailures) {
  struct Case {
    const char* raw;
    const char* sentence;
  } cases[] = {
      {"connection to server at \"srv\" (10.0.0.2), port 5432 failed: FATAL:  password authentication failed "
       "for user "
       "\"wdl_pairing\"",
       "the code isn't right, or it has run out - make a new one in Tessary Setup on the server"},
      {"could not translate host name \"srv\" to address: Name or service not known",
       "no computer called \"srv\" was found on the network"},
      {"connection to server at \"srv\" (10.0.0.2), port 5432 failed: Connection refused",
       "srv didn't answer - is it on, set up as the server, and is its firewall letting the shop's computers "
       "in?"},
      {"timeout expired",
       "srv didn't answer - is it on, set up as the server, and is its firewall letting the shop's computers "
       "in?"},
      {"FATAL:  no pg_hba.conf entry for host \"10.1.1.1\"",
       "srv doesn't let this computer in (it only allows computers on its own network)"},
      {"something else", "something else"},
  };
  for (const Case& c : cases) EXPECT_EQ(explainJoin("srv", Error::msg(c.raw)).message(), c.sentence) << c.raw;
}

}  // namespace
}  // namespace tessary::dbserver
