/*
 * Runs the Tailscale tool twice, first for the certificate name and then for the certificate, and
 * reports in one Fetch how far the attempt got. The outcome is set ahead as steps succeed, so an
 * early return leaves the value that fits the step that stopped it. A loaded pair can then go to
 * serveCerts, which keeps the office leaf in front.
 */
#include "shared/tailcert/tailcert.h"

#include <vector>

#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/platform/tailscale.h"
#include "shared/store/files.h"
#include "shared/web/headers.h"

namespace tessary::tailcert {

bool isMagicDNSName(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  // The strict > asks for at least one character before the suffix (".ts.net" alone is 7 against 7
  // and fails) and keeps the substr start from wrapping below zero.
  return host.size() > kMagicDNSSuffix.size() &&
         web::equalFold(host.substr(host.size() - kMagicDNSSuffix.size()), kMagicDNSSuffix);
}

Status serveCerts(web::CertStore& certs, std::optional<web::CertKey> officeLeaf,
                  std::optional<web::CertKey> tailscale) {
  std::vector<web::CertKey> set;
  if (officeLeaf) set.push_back(std::move(*officeLeaf));
  if (tailscale) set.push_back(std::move(*tailscale));
  return certs.set(std::move(set));
}

std::string certFile(const std::string& dir) { return dir + "/tailscale-https.crt"; }
std::string keyFile(const std::string& dir) { return dir + "/tailscale-https.key"; }

Fetch fetchCert(const std::string& dir, std::chrono::milliseconds limit) {
  Fetch f;
  if (platform::tailscaleExe().empty()) return f;
  auto st = platform::runTailscale({"status", "--json"}, limit);
  if (!st || !st->ok) {
    f.outcome = Outcome::StatusFailed;
    // A tool that ran and failed explains itself on standard error; one that gave no result has
    // only the error's message.
    f.said = std::string(text::trimAscii(st ? st->err : st.error().message()));
    return f;
  }
  // Only the first certificate name counts; a status that doesn't decode names none.
  if (auto v = json::parse(st->out, {}); v && v->isObject()) {
    if (const json::Value* list = v->find("CertDomains"); list && list->isArray() && !list->array().empty() &&
                                                          list->array().front().isString()) {
      f.domain = list->array().front().str();
    }
  }
  if (f.domain.empty()) {
    f.outcome = Outcome::NoDomains;
    return f;
  }
  if (f.domain.ends_with('.')) f.domain.pop_back();
  const std::string crt = certFile(dir), key = keyFile(dir);
  auto issued = platform::runTailscale({"cert", "--cert-file", crt, "--key-file", key, f.domain}, limit);
  if (!issued || !issued->ok) {
    std::string out = issued ? issued->both : issued.error().message();
    f.certFailure = std::string(text::cutBytes(text::trimAscii(out), 240));
  }
  // Set before the reads because a failed `cert` does not end the attempt: certFailure can stand
  // beside Loaded.
  f.outcome = Outcome::NotLoaded;
  auto certPem = store::Read(crt);
  auto keyPem = store::Read(key);
  if (!certPem || !keyPem) return f;
  web::CertKey pair{.certPem = *certPem, .keyPem = *keyPem, .names = {f.domain, f.domain + "."}};
  web::CertStore check;
  // A throwaway store tries a copy of the pair, so one it refuses ends as NotLoaded and never
  // reaches f.cert.
  if (!check.set({pair})) return f;
  f.outcome = Outcome::Loaded;
  f.cert = std::move(pair);
  return f;
}

}  // namespace tessary::tailcert
