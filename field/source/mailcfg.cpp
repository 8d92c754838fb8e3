#include "field/source/mailcfg.h"

#include <thread>

#include "field/source/datadir.h"
#include "field/source/msmail.h"
#include "shared/company/company.h"
#include "shared/mail/send.h"

namespace tessary::field {

std::string shopCompanyName() {
  // No data folder yet: never read "/company/..." from the root.
  std::string dir = dataDir();
  return dir.empty() ? std::string(company::kDefaultName) : company::companyName(company::companyInfo(dir));
}

void startMailServices() {
  mail::setHooks({.companyName = shopCompanyName, .accessToken = msAccessToken});
  std::thread(msKeepAlive).detach();
}

}  // namespace tessary::field
