#include "shared/thispc/thispc.h"

#include <gtest/gtest.h>

#include "shared/web/baseports.h"
#include "shared/web/recorder.h"

namespace tessary::thispc {
namespace {

TEST(LocalAddr, HostAndPortTable) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"127.0.0.1:47399", true},    {"localhost:47399", true},    {"LOCALHOST.:47399", true},
      {"[::1]:47399", true},        {" 127.0.0.1:47399 ", true},  {"127.0.0.1", false},
      {"127.0.0.2:47399", false},   {"127.0.0.1:47398", false},   {"127.0.0.1:047399", false},
      {"officepc:47399", false},    {"192.168.1.5:47399", false}, {"::1:47399", false},
      {"localhost..:47399", false}, {"[::1]47399", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(localAddr(c.text, web::baseport::kSetup), c.want) << c.text;
}

web::Recorder call(const web::Handler& h, const char* method, const char* host,
                   std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
  auto r = web::Request::make(method, "/x");
  r.host = host;
  for (auto& [k, v] : headers) r.headers.set(k, v);
  return web::serveInProcess(h, r);
}

TEST(ThisPC, HostOriginAndRelays) {
  auto h = ThisPC(web::baseport::kSetup, [](web::ResponseWriter& w, web::Request&) { (void)w.write("page"); });
  const char* refusal = "forbidden - open this page at http://127.0.0.1:47399/\n";
  struct Case {
    const char* method;
    const char* host;
    std::initializer_list<std::pair<const char*, const char*>> headers;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "127.0.0.1:47399", {}, 200, "page"},
      {"GET", "officepc:47399", {}, 403, refusal},
      {"GET", "127.0.0.1", {}, 403, refusal},
      {"POST", "127.0.0.1:47399", {}, 200, "page"},
      {"POST", "127.0.0.1:47399", {{"Origin", "null"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:47399", {{"Origin", "http://127.0.0.1:47399/x"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:47399", {{"Origin", "http://127.0.0.1:47398"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:47399", {{"Origin", "http://127.0.0.1"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:47399", {{"Origin", "https://localhost:47399"}}, 200, "page"},
      {"POST", "127.0.0.1:47399", {{"Origin", "http://127.0.0.1:47399/"}}, 200, "page"},
      {"HEAD", "127.0.0.1:47399", {{"Origin", "http://evil.example"}}, 200, ""},
      {"GET", "127.0.0.1:47399", {{"Origin", "http://evil.example"}}, 200, "page"},
      // Anything a relay adds means the caller is elsewhere, whatever the Host says.
      {"GET", "127.0.0.1:47399", {{"X-Forwarded-For", "203.0.113.9"}}, 403, refusal},
      {"GET", "127.0.0.1:47399", {{"Forwarded", "for=203.0.113.9"}}, 403, refusal},
      {"GET", "127.0.0.1:47399", {{"Via", "1.1 tunnel"}}, 403, refusal},
      {"GET", "127.0.0.1:47399", {{"X-BW-Client", "1"}}, 403, refusal},
  };
  for (const auto& c : cases) {
    auto rec = call(h, c.method, c.host, c.headers);
    EXPECT_EQ(rec.status(), c.status) << c.method << " " << c.host;
    if (std::string(c.method) != "HEAD") {
      EXPECT_EQ(rec.body(), c.body) << c.method << " " << c.host;
    }
  }
}

}  // namespace
}  // namespace tessary::thispc
