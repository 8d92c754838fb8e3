#pragma once
// The emergency service authorization form of a work order: the customer certifies on the
// technician's phone that they may order the work (name, driver's license, phone, both
// signatures). One record per work order, kept and served by the field and the dispatch program.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::jobforms {

inline constexpr std::size_t kSigMax = 700000;

struct EmAuthSig {
  std::string image, at;
};

struct EmAuth {
  std::string id, orderNo, customer, work, address, techName;
  std::optional<EmAuthSig> techSig;
  std::string custName, dlAddress, phone, dlNo, dlState;
  std::optional<EmAuthSig> custSig;
  std::string date, created, createdBy, updated, by;
  json::Value emailed = json::Value::newArray();
};

// The record's file form: indented by two blanks, keys in the record's order.
std::string emAuthEncode(const EmAuth& a);
json::Value emAuthJSON(const EmAuth& a);
EmAuth emAuthDecode(const json::Value& v);

// The stored form: none when missing, an error when it is there but can't be read or decoded.
Result<std::optional<EmAuth>> emAuthFind(const std::string& dataDir, const std::string& id);
// The stored form, or none when missing or unreadable.
std::optional<EmAuth> emAuthLoad(const std::string& dataDir, const std::string& id);
Status emAuthSave(const std::string& dataDir, const EmAuth& a);

// The order facts: maintOrder's, with the service address, the work, the phone and the contact.
Result<json::Value> emAuthInfo(const std::string& dataDir, const std::string& id);

// The signature to keep of a sent one: none for none or an empty image; the stored one (with its
// first `at`) for the same image; a new one stamped `at` for a PNG data URL within the size;
// else the error sentence.
Result<std::optional<EmAuthSig>> emAuthSigIn(const json::Value& sent, const std::optional<EmAuthSig>& stored,
                                             const std::string& at);

std::string emAuthDeclaration(const std::string& dataDir);
// The sender's address: the operator address of the form's technician, else of the facts'
// technician, else the request's own.
std::string emAuthFrom(const std::string& dataDir, const EmAuth& a, const json::Value& info, std::string_view reqFrom);
// "Emergency Service Authorization <order number>.pdf", the characters no file name may hold as "_".
std::string emAuthPDFName(std::string_view orderNo);
// The form as the PDF of a work order without one draws it: the facts' number, customer, address.
EmAuth emAuthBlank(const std::string& id, const json::Value& info);
Result<std::string> buildEmAuthPDF(const std::string& dataDir, const EmAuth& a, const json::Value& info,
                                   std::string_view logo);

// Serializes this program's load-change-saves of the forms; the store's lock files keep the other
// program out.
std::mutex& emAuthMu();
// Adds an e-mailed entry under the form's locks; nothing when the form is gone.
Status emAuthEmailed(const std::string& dataDir, const std::string& id, const std::vector<std::string>& to,
                     const std::string& by);
std::vector<std::string> nonEmpty(const std::vector<std::string>& texts);
// The picture of a PNG data URL (standard base64, its padding optional), or an error.
Result<std::string> emAuthPNG(std::string_view image);

// A program's own check of who may see or change a work order's form (the phones: only the
// technician's own orders): "" to go on, else the sentence of the 403.
using EmAuthAllow = std::function<std::string(const web::Request&, const std::string& dir, const std::string& id)>;

// /api/emauth (GET, POST) and /api/emauth.pdf behind the host's steps for "emauth".
void emAuthRoutes(web::Router& router, const web::Host& host, EmAuthAllow allow = {});

}  // namespace tessary::jobforms
