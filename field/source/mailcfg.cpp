#include "field/source/mailcfg.h"

#include <mutex>
#include <thread>

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/msmail.h"
#include "shared/company/company.h"
#include "shared/mail/send.h"

namespace tessary::field {

mail::Settings mailCfg() {
  std::lock_guard lock(cfgMu());
  return cfg().mail.value_or(mail::Settings{});
}

void startMailServices() {
  mail::setHooks({.companyName = [] { return company::companyName(company::companyInfo(dataDir())); },
                  .accessToken = msAccessToken});
  std::thread(msKeepAlive).detach();
}

}  // namespace tessary::field
