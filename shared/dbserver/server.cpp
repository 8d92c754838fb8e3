// SetupServer: a running PostgreSQL becomes the shop's database server.
#include "shared/dbserver/server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <openssl/bn.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/pairing.h"
#include "shared/platform/folders.h"
#include "shared/store/disk.h"
#include "shared/store/pg/schema.h"

namespace tessary::dbserver {

namespace {

// The server-side objects that let computers be added and removed. Run as wdl_owner, so all of
// it belongs to the owner and the two functions run with the owner's rights.
constexpr const char* kServerSQL = R"sql(
CREATE TABLE IF NOT EXISTS wdl_computers (
  login    text PRIMARY KEY,
  computer text NOT NULL,
  added    timestamptz NOT NULL DEFAULT now(),
  removed  timestamptz
);
REVOKE ALL ON wdl_computers FROM PUBLIC;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'wdl_app') THEN
    CREATE ROLE wdl_app NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'wdl_pairing') THEN
    CREATE ROLE wdl_pairing LOGIN PASSWORD NULL;
  END IF;
END
$$;
GRANT SELECT, INSERT, UPDATE, DELETE ON wdl_files TO wdl_app;
GRANT SELECT ON wdl_info, wdl_records TO wdl_app;
CREATE OR REPLACE FUNCTION wdl_add(name text)
  RETURNS TABLE (login text, password text, cert text, shop text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $f$
#variable_conflict use_column
DECLARE
  l text;
  p text;
BEGIN
  IF name IS NULL OR btrim(name) = '' THEN
    RAISE EXCEPTION 'the computer needs a name';
  END IF;
  l := 'wdl_pc_' || lower(left(replace(gen_random_uuid()::text, '-', ''), 12));
  p := replace(gen_random_uuid()::text, '-', '') || replace(gen_random_uuid()::text, '-', '');
  EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE wdl_app', l, p);
  INSERT INTO wdl_computers (login, computer) VALUES (l, name);
  RETURN QUERY SELECT l, p,
    (SELECT i.value FROM wdl_info i WHERE i.key = 'server_cert'),
    (SELECT i.value FROM wdl_info i WHERE i.key = 'shop');
END
$f$;
REVOKE ALL ON FUNCTION wdl_add(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION wdl_add(text) TO wdl_pairing;
CREATE OR REPLACE FUNCTION wdl_remove(l text)
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $f$
BEGIN
  IF l IS NULL OR NOT starts_with(l, 'wdl_pc_') THEN
    RAISE EXCEPTION 'not a computer''s login';
  END IF;
  UPDATE wdl_computers SET removed = now() WHERE login = l AND removed IS NULL;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = l) THEN
    PERFORM pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = l;
    EXECUTE format('DROP ROLE %I', l);
  END IF;
END
$f$;
REVOKE ALL ON FUNCTION wdl_remove(text) FROM PUBLIC;
)sql";

// Turns an OpenSSL free function into a deleter type, so the handles below are freed on every
// return path. The function is part of the type, so the pointers store nothing extra.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

// BIO_get_mem_data gives a pointer into the BIO's own buffer; the copy made here outlives the BIO.
std::string bioText(BIO* b) {
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  return std::string(data, static_cast<size_t>(n));
}

Error sslError(const std::string& what) { return Error::msg("making the certificate: " + what); }

bool addExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (ext == nullptr) return false;
  bool done = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return done;
}

// Ownership moves in two steps: GENERAL_NAME_set0_value gives s to n, then a successful push gives
// n to names. A piece is freed here only while it hasn't been handed on. An address goes in as raw
// bytes, a host name as IA5 text.
bool addName(GENERAL_NAMES* names, int type, const unsigned char* data, int len) {
  GENERAL_NAME* n = GENERAL_NAME_new();
  if (n == nullptr) return false;
  ASN1_OCTET_STRING* s = type == GEN_IPADD ? ASN1_OCTET_STRING_new() : ASN1_IA5STRING_new();
  if (s == nullptr || ASN1_STRING_set(s, data, len) != 1) {
    ASN1_STRING_free(s);
    GENERAL_NAME_free(n);
    return false;
  }
  GENERAL_NAME_set0_value(n, type, s);
  if (sk_GENERAL_NAME_push(names, n) == 0) {
    GENERAL_NAME_free(n);
    return false;
  }
  return true;
}

Result<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(errnoError("open", path, errno));
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Writes a file of PostgreSQL's through a temporary file and a rename, with the mode given and,
// when we run as root, the owner of the data directory, so the server can still read it.
Status writeServerFile(const std::string& path, std::string_view data, mode_t mode,
                       const std::string& ownerOf) {
  struct stat owner {};
  bool chownIt = geteuid() == 0 && ::stat(ownerOf.c_str(), &owner) == 0;
  std::string tmp = store::tempName(path, "tessary", ".tmp");
  // O_EXCL refuses a file that is already there, and mode 0600 holds until fchmod, so a private
  // key isn't readable by others in the meantime.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errnoError("open", tmp, errno));
  auto bad = [&](const char* op) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(errnoError(op, path, e));
  };
  size_t off = 0;
  // write may take less than asked: if it takes 400 of 1000 bytes, the next turn starts at offset
  // 400 with 600 left. An interruption by a signal is tried again.
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return bad("write");
    }
    off += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return bad("chmod");
  if (chownIt && ::fchown(fd, owner.st_uid, owner.st_gid) != 0) return bad("chown");
  // The data has to be on the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return bad("sync");
  // Handled apart from bad, which would close the same descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(errnoError("close", path, e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(errnoError("rename", path, e));
  }
  return ok();
}

Result<std::string> showSetting(Session& s, const std::string& name) {
  auto rows = s.query("SELECT current_setting($1)", {name});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return failMsg("no setting " + name);
  return (*rows)[0][0];
}

// The server reports the path but the file is opened here, so this works only on the server's own
// computer. Text that stays the same isn't written, and naming the file as its own model keeps its
// owner when run as root.
Status setHBA(Session& s, bool local, bool tailscale) {
  auto path = showSetting(s, "hba_file");
  if (!path) return fail(path.error());
  auto text = readWhole(*path);
  if (!text) return fail(text.error());
  std::string next = hbaText(*text, local, tailscale);
  if (next == *text) return ok();
  return writeServerFile(*path, next, 0600, *path);
}

Error wrap(const std::string& context, const Error& e) { return Error::msg(context + e.message()); }

}  // namespace

// Makes a new P-256 key and a certificate signed with that same key, and returns both as PEM
// without writing a file. As there is no outside issuer, clients check the server by holding this
// very certificate, which wdl_add and Join pass on. OpenSSL limits a common name to 64 characters,
// so a longer host ends in "no name".
Result<CertPair> makeCert(const std::string& host) {
  PKeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return fail(sslError("no key"));
  X509Ptr cert(X509_new());
  if (!cert || X509_set_version(cert.get(), 2) != 1) return fail(sslError("no certificate"));

  // Bit 120 alone is 2^120, so the random serial lies between 0 and 2^120 - 1 and fits in 15
  // bytes. It is written straight into the certificate's own field, which leaves nothing to free.
  BnPtr limit(BN_new());
  BnPtr serial(BN_new());
  if (!limit || !serial || BN_set_bit(limit.get(), 120) != 1 ||
      BN_rand_range(serial.get(), limit.get()) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return fail(sslError("no serial number"));
  }

  // Ten calendar years, not a count of seconds: the year is raised and timegm normalises the
  // result, 29 February becoming 1 March. The start lies 3600 seconds back, so a client whose
  // clock is up to an hour slow still accepts a new certificate.
  time_t nowT =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(now()));
  struct tm later {};
  gmtime_r(&nowT, &later);
  later.tm_year += 10;
  time_t until = timegm(&later);
  if (ASN1_TIME_set(X509_getm_notBefore(cert.get()), nowT - 3600) == nullptr ||
      ASN1_TIME_set(X509_getm_notAfter(cert.get()), until) == nullptr) {
    return fail(sslError("no validity"));
  }

  X509_NAME* name = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_NID(name, NID_organizationName, MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("Tessary database"), -1, -1,
                                 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1 || X509_set_pubkey(cert.get(), key.get()) != 1) {
    return fail(sslError("no name"));
  }

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  if (!addExt(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE") ||
      !addExt(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !addExt(cert.get(), &ctx, NID_ext_key_usage, "serverAuth")) {
    return fail(sslError("no extensions"));
  }
  // The names are set one by one, so a host name can't add names of its own.
  NamesPtr names(sk_GENERAL_NAME_new_null());
  const unsigned char v4[] = {127, 0, 0, 1};
  unsigned char v6[16] = {};
  v6[15] = 1;
  if (!names ||
      !addName(names.get(), GEN_DNS, reinterpret_cast<const unsigned char*>(host.data()),
               static_cast<int>(host.size())) ||
      !addName(names.get(), GEN_DNS, reinterpret_cast<const unsigned char*>("localhost"), 9) ||
      !addName(names.get(), GEN_IPADD, v4, 4) || !addName(names.get(), GEN_IPADD, v6, 16) ||
      X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1) {
    return fail(sslError("no alternative names"));
  }
  // Has to be the last change, since the signature covers the fields set above. X509_sign returns
  // the signature's length, so only 0 means failure.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return fail(sslError("not signed"));

  BioPtr certOut(BIO_new(BIO_s_mem()));
  BioPtr keyOut(BIO_new(BIO_s_mem()));
  if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), cert.get()) != 1)
    return fail(sslError("no PEM"));
  // "type-specific" asks for the EC key's own layout, not PKCS#8. No cipher is set, so whoever
  // stores this text has to restrict the file.
  OSSL_ENCODER_CTX* enc = OSSL_ENCODER_CTX_new_for_pkey(
      key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR | OSSL_KEYMGMT_SELECT_ALL_PARAMETERS, "PEM", "type-specific",
      nullptr);
  bool encoded = enc != nullptr && OSSL_ENCODER_to_bio(enc, keyOut.get()) == 1;
  OSSL_ENCODER_CTX_free(enc);
  if (!encoded) return fail(sslError("no key PEM"));
  return CertPair{bioText(certOut.get()), bioText(keyOut.get())};
}

// Builds the new text of pg_hba.conf without touching a file. Blocks between our markers are
// dropped, the other lines keep their order, and the wanted blocks go on top, because PostgreSQL
// obeys the first line that matches. Run again on its own result with the same flags it changes
// nothing; with both flags false it only takes the blocks out.
std::string hbaText(std::string_view text, bool local, bool tailscale) {
  std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string> kept;
  bool dropping = false;
  size_t start = 0;
  while (true) {
    size_t end = text.find(eol, start);
    std::string line(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    std::string t(text::trimBlanks(line));
    // Only the start of a marker is compared, so the words after the colon may change. Each begin
    // line needs its end line, since what follows it is dropped up to there.
    if (t.starts_with("# Tessary begin:") || t.starts_with("# Wendle's begin:")) {
      dropping = true;
    } else if (t.starts_with("# Tessary end:") || t.starts_with("# Wendle's end:")) {
      dropping = false;
    } else if (!dropping) {
      kept.push_back(std::move(line));
    }
    if (end == std::string_view::npos) break;
    start = end + eol.size();
  }
  std::vector<std::string> block;
  if (local) {
    // samenet is PostgreSQL's word for the networks the server itself is attached to. hostssl
    // lines match only encrypted connections; an unencrypted one passes them by and would go on to
    // the kept lines if the reject line didn't stop it.
    block = {"# Tessary begin: computers on the shop's network",
             "hostssl all all samenet      scram-sha-256",
             "hostssl all all 127.0.0.1/32 scram-sha-256",
             "hostssl all all ::1/128      scram-sha-256",
             "hostnossl all all samenet    reject",
             "# Tessary end: shop's network"};
  }
  if (tailscale) {
    block.push_back("# Tessary begin: the shop's computers over Tailscale");
    for (const char* net : kTailscaleNets)
      block.push_back(std::string("hostssl all all ") + net + " scram-sha-256");
    for (const char* net : kTailscaleNets)
      block.push_back(std::string("hostnossl all all ") + net + " reject");
    block.push_back("# Tessary end: Tailscale");
  }
  std::string out;
  bool first = true;
  for (const auto* part : {&block, &kept}) {
    for (const std::string& l : *part) {
      if (!first) out += eol;
      out += l;
      first = false;
    }
  }
  return out;
}

// Sets up the roles, the database, the certificate and this computer's own login, in that order,
// as each step uses the ones before it. A second run alters the owner and the database it finds.
// It has to run where PostgreSQL runs, because it writes into the data directory. Most failures
// return at once and leave the earlier steps in place; a failed pg_hba.conf change only becomes a
// note.
Result<ServerResult> SetupServer(const ServerSetup& in) {
  using store::pg::kv;
  ServerSetup s = in;
  if (s.Database.empty()) s.Database = "tessary";
  if (s.Host.empty()) s.Host = computerName();
  if (s.Computer.empty()) s.Computer = computerName();
  ServerResult result;

  auto admin = Session::connect(s.AdminDSN + " dbname=postgres");
  if (!admin) return fail(wrap("can't sign in to PostgreSQL as its administrator: ", admin.error()));
  auto super = admin->query("SELECT rolsuper FROM pg_roles WHERE rolname = current_user");
  if (!super || super->size() != 1 || (*super)[0][0] != "t") {
    return failMsg(
        "that login isn't PostgreSQL's administrator (use the \"postgres\" login set when PostgreSQL was "
        "installed)");
  }

  // The owner's password goes to the server only as its SCRAM verifier.
  std::string ownerPassword = randText(32);
  {
    auto verifier = admin->verifier(ownerPassword, "wdl_owner");
    if (!verifier) return fail(wrap("making the owner login: ", verifier.error()));
    auto lit = admin->literal(*verifier);
    if (!lit) return fail(wrap("making the owner login: ", lit.error()));
    auto exists = admin->query("SELECT 1 FROM pg_roles WHERE rolname = 'wdl_owner'");
    if (!exists) return fail(wrap("making the owner login: ", exists.error()));
    // On a second run the owner gets a new password and the one saved earlier stops working, so c
    // has to be saved below. CREATEROLE lets wdl_owner make the other roles.
    std::string verb = exists->empty() ? "CREATE" : "ALTER";
    if (auto st = admin->exec(verb + " ROLE wdl_owner WITH LOGIN CREATEROLE PASSWORD " + *lit); !st) {
      return fail(wrap("making the owner login: ", st.error()));
    }
  }
  (void)admin->exec("GRANT pg_signal_backend TO wdl_owner");

  {
    // A database name in CREATE or ALTER DATABASE can't be a bound parameter, so it goes in as a
    // quoted identifier. template0 allows UTF8 whatever encoding the server's default template
    // has.
    auto ident = admin->identifier(s.Database);
    if (!ident) return fail(wrap("making the database: ", ident.error()));
    auto exists = admin->query("SELECT 1 FROM pg_database WHERE datname = $1", {s.Database});
    if (!exists) return fail(wrap("making the database: ", exists.error()));
    if (!exists->empty()) {
      if (auto st = admin->exec("ALTER DATABASE " + *ident + " OWNER TO wdl_owner"); !st)
        return fail(st.error());
    } else if (auto st = admin->exec("CREATE DATABASE " + *ident +
                                     " OWNER wdl_owner ENCODING 'UTF8' TEMPLATE template0");
               !st) {
      return fail(wrap("making the database: ", st.error()));
    }
  }

  std::string cert;
  {
    // One session of the shop database carries every statement from here to the certificate's
    // upsert; each role switch holds for the statements after it.
    auto shop = Session::connect(s.AdminDSN + " " + kv("dbname", s.Database));
    if (!shop) return fail(shop.error());
    if (auto st = shop->exec("ALTER SCHEMA public OWNER TO wdl_owner"); !st) return fail(st.error());
    if (auto st = shop->exec("SET ROLE wdl_owner"); !st) return fail(st.error());
    if (auto st = shop->exec(std::string(store::pg::schemaSQL())); !st)
      return fail(wrap("making the tables: ", st.error()));
    // Has to follow the schema, as its grants name wdl_files, wdl_info and wdl_records. Roles and
    // the table are made only when missing, while the two functions are replaced, so a second run
    // keeps the logins of paired computers.
    if (auto st = shop->exec(kServerSQL); !st) return fail(wrap("making the logins: ", st.error()));
    if (!s.Shop.empty()) (void)setInfo(*shop, {{"shop", s.Shop}});
    (void)shop->exec("RESET ROLE");
    auto dataDir = showSetting(*shop, "data_directory");
    if (!dataDir) return fail(dataDir.error());

    auto made = makeCert(s.Host);
    if (!made) return fail(made.error());
    std::string stored;
    if (auto r = shop->query("SELECT value FROM wdl_info WHERE key = 'server_cert'"); r && !r->empty()) {
      stored = (*r)[0][0];
    }
    std::string certPath = *dataDir + "/tessary-server.crt";
    auto onFile = readWhole(certPath);
    // File and record have to agree to the byte. A missing file, an empty record or a difference
    // between them leads to the new pair.
    if (onFile && !stored.empty() && *onFile == stored) {
      cert = *onFile;  // still the one on record: paired computers keep trusting it
    } else {
      cert = made->certPEM;
      if (auto st = writeServerFile(certPath, made->certPEM, 0600, *dataDir); !st) {
        return fail(wrap("saving the certificate in " + *dataDir + ": ", st.error()));
      }
      // PostgreSQL refuses a key file of its own that group or others can read, hence 0600.
      if (auto st = writeServerFile(*dataDir + "/tessary-server.key", made->keyPEM, 0600, *dataDir); !st) {
        return fail(wrap("saving the certificate's key in " + *dataDir + ": ", st.error()));
      }
    }

    // Sent one at a time, because ALTER SYSTEM can't run inside a transaction block. The relative
    // file names count from the data directory. password_encryption matters to wdl_add, which
    // gives CREATE ROLE a plain password: stored in another form, it would fail the scram-sha-256
    // lines of pg_hba.conf.
    for (const char* stmt :
         {"ALTER SYSTEM SET ssl = on", "ALTER SYSTEM SET ssl_cert_file = 'tessary-server.crt'",
          "ALTER SYSTEM SET ssl_key_file = 'tessary-server.key'",
          "ALTER SYSTEM SET password_encryption = 'scram-sha-256'"}) {
      if (auto st = shop->exec(stmt); !st) return fail(st.error());
    }
    if (s.Listen || s.Tailscale) {
      // listen_addresses is read only when the server starts, so a reload isn't enough. Until the
      // restart current_setting still gives the old value, and a second run reports Restart again.
      auto listen = showSetting(*shop, "listen_addresses");
      if (!listen || *listen != "*") {
        (void)shop->exec("ALTER SYSTEM SET listen_addresses = '*'");
        result.Restart = true;
      }
    }
    if (auto st = setHBA(*shop, s.Listen, s.Tailscale); !st) {
      result.Notes.push_back("pg_hba.conf couldn't be changed: " + st.error().message());
    }
    // Comes after the files and settings it is to pick up. The call only signals the server and
    // returns before the change is in effect; the pause gives it half a second before the
    // encrypted sign-in below.
    if (auto r = shop->query("SELECT pg_reload_conf()"); !r) return fail(r.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    if (auto st = shop->exec("SET ROLE wdl_owner"); !st) return fail(st.error());
    if (auto st = setInfo(*shop, {{"server_cert", cert}}); !st) return fail(st.error());
    (void)shop->exec("RESET ROLE");
  }

  if (auto st = platform::makeOwnerDirs(store::pg::ConfigDir()); !st) return fail(st.error());
  if (auto st = store::diskWriteAtomic(store::pg::CertFile(), cert, "tessary"); !st) return fail(st.error());
  if (::chmod(store::pg::CertFile().c_str(), 0644) != 0)
    return fail(errnoError("chmod", store::pg::CertFile(), errno));

  Config c;
  c.role = "server";
  c.server = "localhost";
  c.port = s.Port == 0 ? 5432 : s.Port;
  c.database = s.Database;
  c.office = "main";
  c.computer = s.Computer;
  c.shop = s.Shop;
  c.setUp = timefmt::formatRfc3339(now(), timefmt::Zone::local());
  c.ownerUser = "wdl_owner";
  c.ownerPassword = ownerPassword;
  c.network = s.Listen;
  c.tailscale = s.Tailscale;

  // First use of the new owner login: it tries the password and the reloaded settings together
  // before c is saved.
  auto owner = Session::connect(OwnerDSN(c));
  if (!owner)
    return fail(wrap("the database was made, but signing in to it with encryption failed: ", owner.error()));

  // The earlier own login goes only once the new one is made and saved, so this computer is never
  // left without a login that works.
  std::string earlier;
  // Read before SaveConfig replaces it. Settings with the role "computer" are passed over, since
  // Join got their login from another setup.
  if (auto prev = store::pg::LoadConfig(); prev && prev->role == "server") earlier = prev->user;
  auto own = addComputer(*owner, s.Computer + " (server)");
  if (!own) return fail(own.error());
  c.user = own->first;
  c.password = own->second;
  if (auto st = store::pg::SaveConfig(c); !st) return fail(st.error());
  if (!earlier.empty() && earlier != c.user) (void)owner->query("SELECT wdl_remove($1)", {earlier});

  // A code is made only when other computers are to be let in; otherwise both code fields of the
  // result stay as they began.
  if (s.Listen || s.Tailscale) {
    auto code = NewCode(c);
    if (!code) return fail(code.error());
    result.Code = code->code;
    result.CodeExpires = code->expires;
  }
  return result;
}

}  // namespace tessary::dbserver
