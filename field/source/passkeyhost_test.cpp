// The passkey address of a request: its host name, and whether passkeys can work there.

#include "field/source/passkeyhost.h"

#include <gtest/gtest.h>

#include "shared/web/baseports.h"
#include "tests/support/http.h"

namespace tessary::field {
namespace {

TEST(RpTest, HostNames) {
  struct Case {
    const char* host;
    bool tls;
    const char* id;
    bool ok;
  };
  const Case cases[] = {
      {"Shop-PC.tail1234.ts.net:{port+1}", true, "shop-pc.tail1234.ts.net", true},
      {"shop-pc.tail1234.ts.net", false, "shop-pc.tail1234.ts.net", false},  // plain HTTP
      {"192.168.1.5:{port+1}", true, "192.168.1.5", false},                  // an IP address
      {"[fe80::1]:{port+1}", true, "fe80::1", false},
      {"[fd00::5]", true, "fd00::5", false},
      {"shop-pc:{port+1}", true, "shop-pc", false},  // no dot
      {"", true, "", false},
  };
  for (const Case& c : cases) {
    web::Request r = web::Request::make("GET", "/api/info");
    r.host = tessary::testing::withPort(c.host, web::baseport::kField);
    r.tls = c.tls;
    EXPECT_EQ(rpID(r), c.id) << c.host;
    EXPECT_EQ(rpOK(r), c.ok) << c.host;
  }
}

}  // namespace
}  // namespace tessary::field
