#pragma once
// Quote records for the document tests: one per status, with and without a customer on file, a
// third-party customer, a PNG and a JPEG signature, and a profile with every company line.

#include <string>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "shared/pdf/testsupport.h"

namespace tessary::quotedoc::testing {

inline const char* kProfile =
    R"({"name":"Acme Lock & Key","addr1":"9 Key St","city":"Austin","state":"TX","zip":"78701",)"
    R"("phone":"555-0100","email":"office@acme.test","license":"B-1234"})";

// A key system without a separate bill-to, and one whose bills go to a management company.
inline const char* kSystem =
    R"({"id":"sys-oak","customer":"Oak Clinic","site":"North campus","sigCard":{"contact":{"name":"Dr. Gray",)"
    R"("addr1":"400 Oak Ave","city":"Austin","state":"TX","zip":"78702","phones":[{"num":"555-0400"}]}}})";
inline const char* kThirdPartySystem =
    R"({"id":"sys-mall","customer":"Riverside Mall","site":"East wing","thirdParty":true,)"
    R"("sigCard":{"contact":{"name":"Cy Park","addr1":"1 River Rd","city":"Round Rock","state":"TX","phone":"555-0500"}},)"
    R"("billTo":{"name":"Mall Management LLC","attn":"Accounts payable","addr1":"PO Box 77","city":"Dallas",)"
    R"("state":"TX","zip":"75201","phone":"555-0600"}})";

inline std::string pngSignature() {
  return "data:image/png;base64," + codec::base64Encode(pdf::testing::makePng(40, 16, false));
}
inline std::string jpegSignature() {
  return "data:image/jpeg;base64," + codec::base64Encode(pdf::testing::makeJpeg(40, 16));
}

// A quote with three lines in mixed categories; status, signature and extra members set by the
// caller through `more` (a JSON object's members without braces, or "").
inline json::Value quote(const std::string& more) {
  std::string text =
      R"({"id":"Q-26-1042","no":"Q-26-1042","name":"Rekey the clinic","title":"Rekey all doors\nNew keys for staff",)"
      R"j("created":"2026-03-05T16:00:00Z","validUntil":"2026-05-04","orderNo":"26-2001","createdBy":"Ann Lee (dispatch)",)j"
      R"("systemId":"sys-oak","cust":{"name":"Oak Clinic"},)"
      R"("lines":[{"cat":"part","text":"Schlage cylinder","no":"SC-1","qty":4,"price":4500,"amount":18000},)"
      R"({"cat":"labor","text":"Rekey labor","qty":1.5,"price":9500,"amount":14250}],)"
      R"("subtotal":32250,"taxable":true,"taxRate":0.0825,"tax":1485,"total":33735,"notes":"Work during office hours.")";
  if (!more.empty()) text += "," + more;
  return json::parse(text + "}").value();
}

}  // namespace tessary::quotedoc::testing
