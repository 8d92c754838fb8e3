#include "shared/platform/protect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "shared/core/base64.h"
#include "shared/core/random.h"
#include "shared/platform/folders.h"

namespace tessary::platform {

const ErrorKind ErrNotProtected{"not protected"};

namespace {

constexpr std::string_view kMagic = "TSP";
constexpr unsigned char kVersion = 1;
constexpr std::size_t kHeaderLen = 5;  // magic, version, scope
constexpr std::size_t kKeyLen = 32;
constexpr std::size_t kNonceLen = 12;
constexpr std::size_t kTagLen = 16;

using Key = std::array<unsigned char, kKeyLen>;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

unsigned char scopeByte(Scope s) { return s == Scope::Machine ? 'M' : 'U'; }

// Wipes the key copy when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { OPENSSL_cleanse(key.data(), key.size()); }
};

// Reads an existing key file; ErrNotFound when there is none. A file of the wrong size is an
// error and is never replaced: values sealed under it would be lost.
Status readKey(const std::filesystem::path& path, Key& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(errnoError("open", path.string(), errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(errnoError("stat", path.string(), e));
  }
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeyLen)) {
    ::close(fd);
    return fail(Error::path("read", path.string(), Error::msg("the protection key file is damaged")));
  }
  std::size_t got = 0;
  while (got < kKeyLen) {
    ssize_t n = ::read(fd, key.data() + got, kKeyLen - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(errnoError("read", path.string(), e));
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok();
}

// Makes a new key file. It is written whole under a unique temporary name, then linked to its
// name: link never replaces, so when two processes race, one key wins and both read it back.
Status createKey(const std::filesystem::path& path) {
  if (auto st = makeOwnerDirs(path.parent_path()); !st) return st;
  KeyHolder fresh;
  crypto::randomSource().fill(fresh.key.data(), fresh.key.size());
  std::string tmpl = path.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return fail(errnoError("create", path.string(), errno));
  auto cleanup = [&](int e, const char* op) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return fail(errnoError(op, path.string(), e));
  };
  std::size_t put = 0;
  while (put < kKeyLen) {
    ssize_t n = ::write(fd, fresh.key.data() + put, kKeyLen - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return cleanup(n < 0 ? errno : EIO, "write");
    put += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return cleanup(errno, "sync");
  ::close(fd);
  int rc = ::link(tmpl.c_str(), path.c_str());
  int e = errno;
  ::unlink(tmpl.c_str());
  if (rc != 0 && e != EEXIST) return fail(errnoError("link", path.string(), e));
  return ok();
}

Status loadKey(Scope scope, bool create, Key& key) {
  auto path = protectKeyPath(scope);
  if (!path) return fail(path.error());
  auto st = readKey(*path, key);
  if (st || !st.error().is(ErrNotFound) || !create) return st;
  if (auto made = createKey(*path); !made) return made;
  return readKey(*path, key);
}

}  // namespace

Result<std::filesystem::path> protectKeyPath(Scope scope) {
  if (scope == Scope::Machine) return programDataDir() / "protect.key";
  auto dir = appDataDir();
  if (!dir) return fail(dir.error());
  return *dir / "tessary" / "protect.key";
}

bool looksProtected(std::string_view blob) {
  return blob.size() >= kHeaderLen && blob.substr(0, kMagic.size()) == kMagic;
}

Result<std::string> protect(std::string_view data, Scope scope) {
  KeyHolder k;
  if (auto st = loadKey(scope, true, k.key); !st) {
    return fail(Error::wrap("protect", st.error()));
  }
  std::string out;
  out.resize(kHeaderLen + kNonceLen + data.size() + kTagLen);
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::copy(kMagic.begin(), kMagic.end(), p);
  p[3] = kVersion;
  p[4] = scopeByte(scope);
  unsigned char* nonce = p + kHeaderLen;
  unsigned char* body = nonce + kNonceLen;
  crypto::randomSource().fill(nonce, kNonceLen);

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int fin = 0;
  // The header is authenticated too, so its version and scope can't be changed unnoticed.
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), k.key.data(), nonce, nullptr) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, p, kHeaderLen) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, body + data.size()) != 1) {
    return failMsg("protect: encryption failed");
  }
  return out;
}

Result<std::string> unprotect(std::string_view blob, Scope scope) {
  if (!looksProtected(blob)) return fail(ErrNotProtected);
  auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  if (p[3] != kVersion) return failMsg("unprotect: unknown protected data version");
  if (p[4] != scopeByte(scope)) {
    return failMsg(scope == Scope::User ? "unprotect: the data was protected for the computer, not the user"
                                        : "unprotect: the data was protected for a user, not the computer");
  }
  if (blob.size() < kHeaderLen + kNonceLen + kTagLen)
    return failMsg("unprotect: protected data is cut short");
  KeyHolder k;
  if (auto st = loadKey(scope, false, k.key); !st) {
    return fail(Error::wrap("unprotect", st.error()));
  }
  const unsigned char* nonce = p + kHeaderLen;
  const unsigned char* body = nonce + kNonceLen;
  std::size_t bodyLen = blob.size() - kHeaderLen - kNonceLen - kTagLen;
  std::string out(bodyLen, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int fin = 0;
  if (!ctx || EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), k.key.data(), nonce, nullptr) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, p, kHeaderLen) != 1 ||
      EVP_DecryptUpdate(ctx.get(), o, &len, body, static_cast<int>(bodyLen)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen,
                          const_cast<unsigned char*>(body + bodyLen)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + len, &fin) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return failMsg("unprotect: the data was changed or protected with another key");
  }
  return out;
}

Result<std::string> sealText(std::string_view plain) {
  if (plain.empty()) return std::string();
  auto blob = protect(plain, Scope::Machine);
  if (!blob) blob = protect(plain, Scope::User);
  if (!blob) return std::unexpected(blob.error());
  return std::string(kSealedPrefix) + codec::base64Encode(*blob);
}

bool isSealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

Result<std::string> openSealed(std::string_view stored) {
  if (!isSealed(stored)) return std::string(stored);
  auto blob = codec::base64Decode(stored.substr(kSealedPrefix.size()));
  if (!blob) return failMsg("a protected value is damaged");
  auto plain = unprotect(*blob, Scope::Machine);
  if (!plain) plain = unprotect(*blob, Scope::User);
  return plain;
}

}  // namespace tessary::platform
