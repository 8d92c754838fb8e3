#include "shared/officeca/officeca.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "shared/core/clock.h"
#include "shared/platform/folders.h"
#include "shared/store/files.h"
#include "shared/web/port.h"

namespace tessary::officeca {
namespace {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

struct LocalCA {
  std::mutex mu;
  CertPtr caCert;
  KeyPtr caKey;
  std::string caPEM;
  std::optional<web::CertKey> leaf;
  std::string leafFor;
  std::time_t leafEnd = 0;
  std::string err;
};

LocalCA& state() {
  static LocalCA* s = new LocalCA;
  return *s;
}

std::string sslError(const std::string& what) {
  unsigned long e = ERR_get_error();
  char buf[256] = {};
  if (e != 0) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return what + (e != 0 ? std::string(": ") + buf : std::string());
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string bioText(BIO* b) {
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

Result<KeyPtr> newKey() {
  KeyPtr k(EVP_EC_gen("P-256"));
  if (!k) return failMsg(sslError("making a P-256 key"));
  return k;
}

// A random serial number 0 <= n < 2^126.
Status setSerial(X509* cert) {
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_new());
  if (!bn || BN_rand(bn.get(), 126, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1)
    return failMsg(sslError("serial"));
  ASN1_INTEGER* s = X509_get_serialNumber(cert);
  if (BN_to_ASN1_INTEGER(bn.get(), s) == nullptr) return failMsg(sslError("serial"));
  return ok();
}

Status addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) return failMsg(sslError("certificate extension"));
  int okAdd = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (okAdd != 1) return failMsg(sslError("certificate extension"));
  return ok();
}

Status setName(X509_NAME* name, const std::string& cn) {
  auto add = [&](const char* field, const std::string& v) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(v.c_str()), -1, -1, 0) == 1;
  };
  if (!add("CN", cn) || !add("O", "Tessary")) return failMsg(sslError("certificate name"));
  return ok();
}

std::time_t plusYears(std::time_t t, int years) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  tm.tm_year += years;
  return ::timegm(&tm);  // 29 February moves on to 1 March
}

Status setValidity(X509* cert, std::time_t from, std::time_t to) {
  if (ASN1_TIME_set(X509_getm_notBefore(cert), from) == nullptr ||
      ASN1_TIME_set(X509_getm_notAfter(cert), to) == nullptr) {
    return failMsg(sslError("certificate dates"));
  }
  return ok();
}

std::string certPEM(X509* cert) {
  BioPtr b(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(b.get(), cert);
  return bioText(b.get());
}

std::time_t notAfter(const X509* cert) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) != 1) return 0;
  return ::timegm(&tm);
}

// Writes one PEM text, replacing the file, through a temporary name; owner-only.
Status writePEM(const std::string& path, const std::string& pem) { return store::WriteAtomic(path, pem, ""); }

std::string namesKey(const OfficeNames& n) {
  std::string key;
  for (const auto& a : n.addrs) key += ipText(a) + ",";
  key += "|";
  for (const auto& s : n.names) key += s + ",";
  return key;
}

// Requires the CA mutex.
Status loadCA(LocalCA& s) {
  if (s.caCert) return ok();
  std::string dir = caDir();
  std::string crt = dir + "/office-ca.crt", key = dir + "/office-ca.key";
  if (readCA(crt, key)) return ok();
  return makeCA(crt, key);
}

}  // namespace

std::string ipText(const IPv4& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

bool privateV4(const IPv4& a) {
  return a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168);
}

bool inCGNAT(const IPv4& a) { return a[0] == 100 && (a[1] & 0xc0) == 64; }

OfficeNames officeNamesFrom(const std::string& host, const std::vector<IfAddr>& ifs) {
  OfficeNames out;
  for (const auto& i : ifs) {
    if (!i.up || i.loopback || !i.hasMask || !i.v4) continue;
    if (privateV4(*i.v4) && !inCGNAT(*i.v4)) out.addrs.push_back(*i.v4);
  }
  std::sort(out.addrs.begin(), out.addrs.end());
  std::string h = lower(host);
  if (!h.empty()) out.names = {h + ".local", h};
  out.names.push_back("localhost");
  return out;
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::vector<IfAddr> interfaceAddrs() {
  std::vector<IfAddr> ifs;
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (auto* i = list; i != nullptr; i = i->ifa_next) {
      if (i->ifa_addr == nullptr) continue;
      IfAddr a{.name = i->ifa_name ? i->ifa_name : "",
               .up = (i->ifa_flags & IFF_UP) != 0,
               .loopback = (i->ifa_flags & IFF_LOOPBACK) != 0,
               .hasMask = i->ifa_netmask != nullptr};
      if (i->ifa_addr->sa_family == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        IPv4 v;
        std::memcpy(v.data(), &sin->sin_addr, 4);
        a.v4 = v;
      } else if (i->ifa_addr->sa_family == AF_INET6) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
        if (IN6_IS_ADDR_V4MAPPED(&sin6->sin6_addr)) {
          IPv4 v;
          std::memcpy(v.data(), sin6->sin6_addr.s6_addr + 12, 4);
          a.v4 = v;
        }
      }
      ifs.push_back(a);
    }
    ::freeifaddrs(list);
  }
  return ifs;
}

OfficeNames officeNames() { return officeNamesFrom(hostName(), interfaceAddrs()); }

std::string caDir() {
  namespace fs = std::filesystem;
  auto base = platform::appDataDir();
  fs::path root = base && !base->empty() ? *base : fs::path(".");
  // The folder of an earlier release is used where it is the one there.
  std::error_code ec;
  fs::path fresh = root / "TessaryOfficeCertificate", old = root / "RerererIrizozAzudizodudi";
  std::string dir = (!fs::exists(fresh, ec) && fs::exists(old, ec) ? old : fresh).string();
  (void)platform::makeOwnerDirs(dir);
  return dir;
}

Status readCA(const std::string& certPath, const std::string& keyPath) {
  auto crt = store::Read(certPath);
  auto key = store::Read(keyPath);
  if (!crt || !key) return fail(ErrNotFound, "the office certificate files can't be read");
  BioPtr cb(BIO_new_mem_buf(crt->data(), static_cast<int>(crt->size())));
  CertPtr cert(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
  BioPtr kb(BIO_new_mem_buf(key->data(), static_cast<int>(key->size())));
  KeyPtr pkey(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  if (!cert || !pkey) return fail(ErrNotFound, "the office certificate files don't decode");
  // A certificate and a key from two different makings (read between a maker's two writes).
  if (X509_check_private_key(cert.get(), pkey.get()) != 1) {
    ERR_clear_error();
    return fail(ErrNotFound, "the office certificate and its key don't belong together");
  }
  std::time_t soon = nowSeconds() + 30 * 86400;
  if (notAfter(cert.get()) <= soon) return fail(ErrNotFound, "the office certificate ends within 30 days");
  LocalCA& s = state();
  s.caCert = std::move(cert);
  s.caKey = std::move(pkey);
  s.caPEM = *crt;
  return ok();
}

Status makeCA(const std::string& certPath, const std::string& keyPath) {
  auto key = newKey();
  if (!key) return fail(key.error());
  CertPtr cert(X509_new());
  std::time_t now = nowSeconds();
  X509_set_version(cert.get(), 2);
  if (auto st = setSerial(cert.get()); !st) return st;
  if (auto st = setName(X509_get_subject_name(cert.get()), "Tessary office certificate (" + hostName() + ")");
      !st)
    return st;
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  if (auto st = setValidity(cert.get(), now - 3600, plusYears(now, 10)); !st) return st;
  X509_set_pubkey(cert.get(), key->get());
  if (auto st = addExt(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0"); !st)
    return st;
  if (auto st = addExt(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign"); !st) return st;
  if (auto st = addExt(cert.get(), cert.get(), NID_subject_key_identifier, "hash"); !st) return st;
  if (X509_sign(cert.get(), key->get(), EVP_sha256()) <= 0)
    return failMsg(sslError("signing the office certificate"));

  // The ".new" key file, made exclusively, marks the one process that makes the CA.
  std::string fresh = keyPath + ".new";
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    Error made = errnoError("open", fresh, errno);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (readCA(certPath, keyPath)) return ok();
    }
    ::unlink(fresh.c_str());
    return fail(made);
  }
  // Another process may have finished its CA between our first read and this creation: its
  // ".new" is gone by then, so ours succeeded. Its files win.
  if (readCA(certPath, keyPath)) {
    ::close(fd);
    ::unlink(fresh.c_str());
    return ok();
  }
  BioPtr kb(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PrivateKey_traditional(kb.get(), key->get(), nullptr, nullptr, 0, nullptr, nullptr) !=
      1) {
    ::close(fd);
    ::unlink(fresh.c_str());
    return failMsg(sslError("writing the office certificate's key"));
  }
  std::string keyPEM = bioText(kb.get());
  bool wrote = ::write(fd, keyPEM.data(), keyPEM.size()) == static_cast<ssize_t>(keyPEM.size());
  wrote = ::fsync(fd) == 0 && wrote;
  if (::close(fd) != 0 || !wrote) {
    int e = errno;
    ::unlink(fresh.c_str());
    return fail(errnoError("write", fresh, e ? e : EIO));
  }
  std::string pem = certPEM(cert.get());
  if (auto st = writePEM(certPath, pem); !st) {
    ::unlink(fresh.c_str());
    return st;
  }
  ::unlink(keyPath.c_str());
  if (::rename(fresh.c_str(), keyPath.c_str()) != 0) return fail(errnoError("rename", keyPath, errno));
  LocalCA& s = state();
  s.caCert = std::move(cert);
  s.caKey = std::move(*key);
  s.caPEM = pem;
  return ok();
}

bool refreshLocalCert() {
  LocalCA& s = state();
  std::lock_guard lock(s.mu);
  if (auto st = loadCA(s); !st) {
    s.err = "Couldn't make the office certificate: " + st.error().message();
    return false;
  }
  OfficeNames names = officeNames();
  std::string key = namesKey(names);
  std::time_t now = nowSeconds();
  if (s.leaf && key == s.leafFor && now < s.leafEnd - 30 * 86400) return true;

  auto leafKey = newKey();
  if (!leafKey) {
    s.err = leafKey.error().message();
    return s.leaf.has_value();
  }
  auto issue = [&]() -> Result<CertPtr> {
    CertPtr cert(X509_new());
    X509_set_version(cert.get(), 2);
    if (auto st = setSerial(cert.get()); !st) return fail(st.error());
    if (auto st = setName(X509_get_subject_name(cert.get()), names.names.front()); !st)
      return fail(st.error());
    X509_set_issuer_name(cert.get(), X509_get_subject_name(s.caCert.get()));
    if (auto st = setValidity(cert.get(), now - 3600, now + 395L * 86400); !st) return fail(st.error());
    X509_set_pubkey(cert.get(), leafKey->get());
    std::string san;
    for (const auto& n : names.names) san += (san.empty() ? "" : ",") + std::string("DNS:") + n;
    for (const auto& a : names.addrs) san += ",IP:" + ipText(a);
    san += ",IP:127.0.0.1";
    for (auto [nid, value] : {std::pair{NID_key_usage, std::string("critical,digitalSignature")},
                              {NID_ext_key_usage, std::string("serverAuth")},
                              {NID_subject_alt_name, san},
                              {NID_authority_key_identifier, std::string("keyid:always")}}) {
      if (auto st = addExt(cert.get(), s.caCert.get(), nid, value); !st) return fail(st.error());
    }
    if (X509_sign(cert.get(), s.caKey.get(), EVP_sha256()) <= 0)
      return failMsg(sslError("signing the certificate"));
    return cert;
  };
  auto cert = issue();
  if (!cert) {
    s.err = cert.error().message();
    return s.leaf.has_value();
  }
  BioPtr kb(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(kb.get(), leafKey->get(), nullptr, nullptr, 0, nullptr, nullptr);
  s.leaf = web::CertKey{.certPem = certPEM(cert->get()) + s.caPEM, .keyPem = bioText(kb.get())};
  s.leafFor = key;
  s.leafEnd = notAfter(cert->get());
  s.err.clear();
  return true;
}

std::optional<web::CertKey> localLeaf() {
  LocalCA& s = state();
  std::lock_guard lock(s.mu);
  return s.leaf;
}

std::string caDER() {
  LocalCA& s = state();
  std::lock_guard lock(s.mu);
  if (!s.caCert) return "";
  unsigned char* der = nullptr;
  int n = i2d_X509(s.caCert.get(), &der);
  if (n <= 0) return "";
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

std::string caSerialHex() {
  LocalCA& s = state();
  std::lock_guard lock(s.mu);
  if (!s.caCert) return "";
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(s.caCert.get()), nullptr));
  if (!bn) return "";
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn.get())), '\0');
  BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(bytes.data()));
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string caFingerprint() {
  std::string der = caDER();
  if (der.empty()) return "";
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(der.data(), der.size(), md, &n, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    if (i != 0) out += ' ';
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

std::string caError() {
  LocalCA& s = state();
  std::lock_guard lock(s.mu);
  return s.err;
}

void handleOfficeCA(web::ResponseWriter& w, web::Request&) {
  std::string der = caDER();
  if (der.empty()) return web::error(w, "404 page not found", 404);
  w.header().set("Content-Type", "application/x-x509-ca-cert");
  w.header().set("Content-Disposition", "attachment; filename=\"Tessary-office-certificate.crt\"");
  w.header().set("Cache-Control", "no-store");
  w.writeHeader(200);
  (void)w.write(der);
}

std::vector<std::string> officeHTTPSURLs(int tlsPort) {
  OfficeNames n = officeNames();
  std::string port = std::to_string(tlsPort);
  std::vector<std::string> out;
  if (!n.names.empty() && n.names.front().ends_with(".local"))
    out.push_back("https://" + n.names.front() + ":" + port + "/");
  for (const auto& a : n.addrs) out.push_back("https://" + ipText(a) + ":" + port + "/");
  return out;
}

std::vector<std::string> officeCAURLs(int setupPort) {
  OfficeNames n = officeNames();
  std::string port = std::to_string(setupPort);
  std::vector<std::string> out;
  if (!n.names.empty() && n.names.front().ends_with(".local"))
    out.push_back("http://" + n.names.front() + ":" + port + "/");
  for (const auto& a : n.addrs) out.push_back("http://" + ipText(a) + ":" + port + "/");
  return out;
}

void resetOfficeCAForTest() {
  LocalCA& s = state();
  std::lock_guard lock(s.mu);
  s.caCert.reset();
  s.caKey.reset();
  s.caPEM.clear();
  s.leaf.reset();
  s.leafFor.clear();
  s.leafEnd = 0;
  s.err.clear();
}

}  // namespace tessary::officeca
