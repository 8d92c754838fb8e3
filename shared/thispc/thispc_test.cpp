/*
 * Runs localAddr and the ThisPC guard through tables of accepted and refused requests. The texts
 * carry {port} and {port-1} marks, which withPort fills from the setup port, so the tables hold no
 * fixed number. The guard's requests are served in process, without a socket, around a handler
 * that writes "page"; that body shows the request got through.
 */
#include "shared/thispc/thispc.h"

#include <gtest/gtest.h>

#include "shared/web/baseports.h"
#include "shared/web/recorder.h"
#include "tests/support/http.h"

namespace tessary::thispc {
namespace {

// The rows sit close to the limits of the rule: one trailing dot passes and two fail, ::1 passes
// in brackets and fails without them, and a zero before the port fails although the number is the
// same.
TEST(LocalAddr, HostAndPortTable) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"127.0.0.1:{port}", true},    {"localhost:{port}", true},    {"LOCALHOST.:{port}", true},
      {"[::1]:{port}", true},        {" 127.0.0.1:{port} ", true},  {"127.0.0.1", false},
      {"127.0.0.2:{port}", false},   {"127.0.0.1:{port-1}", false}, {"127.0.0.1:0{port}", false},
      {"officepc:{port}", false},    {"192.168.1.5:{port}", false}, {"::1:{port}", false},
      {"localhost..:{port}", false}, {"[::1]{port}", false},        {"", false},
  };
  for (const auto& c : cases) {
    std::string text = tessary::testing::withPort(c.text, web::baseport::kSetup);
    EXPECT_EQ(localAddr(text, web::baseport::kSetup), c.want) << text;
  }
}

web::Recorder call(const web::Handler& h, const char* method, const char* host,
                   std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
  // The path plays no part in the guard, so one serves for all cases; Host is set on the request's
  // own field, which is what LocalHost reads.
  auto r = web::Request::make(method, "/x");
  r.host = tessary::testing::withPort(host, web::baseport::kSetup);
  for (auto& [k, v] : headers) r.headers.set(k, tessary::testing::withPort(v, web::baseport::kSetup));
  return web::serveInProcess(h, r);
}

TEST(ThisPC, HostOriginAndRelays) {
  auto h =
      ThisPC(web::baseport::kSetup, [](web::ResponseWriter& w, web::Request&) { (void)w.write("page"); });
  // The guard's message has no line break of its own; web::error ends the body with one.
  const char* refusal = "forbidden - open this page at http://127.0.0.1:{port}/\n";
  // The POST rows vary the Origin: none at all passes, as does https or a bare "/" at the end,
  // while a path, another port or a missing port is refused. The same foreign Origin on GET and
  // HEAD gets 200, since reads are not checked for it.
  struct Case {
    const char* method;
    const char* host;
    std::initializer_list<std::pair<const char*, const char*>> headers;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "127.0.0.1:{port}", {}, 200, "page"},
      {"GET", "officepc:{port}", {}, 403, refusal},
      {"GET", "127.0.0.1", {}, 403, refusal},
      {"POST", "127.0.0.1:{port}", {}, 200, "page"},
      {"POST", "127.0.0.1:{port}", {{"Origin", "null"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:{port}", {{"Origin", "http://127.0.0.1:{port}/x"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:{port}", {{"Origin", "http://127.0.0.1:{port-1}"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:{port}", {{"Origin", "http://127.0.0.1"}}, 403, "forbidden\n"},
      {"POST", "127.0.0.1:{port}", {{"Origin", "https://localhost:{port}"}}, 200, "page"},
      {"POST", "127.0.0.1:{port}", {{"Origin", "http://127.0.0.1:{port}/"}}, 200, "page"},
      {"HEAD", "127.0.0.1:{port}", {{"Origin", "http://evil.example"}}, 200, ""},
      {"GET", "127.0.0.1:{port}", {{"Origin", "http://evil.example"}}, 200, "page"},
      // Anything a relay adds means the caller is elsewhere, whatever the Host says.
      {"GET", "127.0.0.1:{port}", {{"X-Forwarded-For", "203.0.113.9"}}, 403, refusal},
      {"GET", "127.0.0.1:{port}", {{"Forwarded", "for=203.0.113.9"}}, 403, refusal},
      {"GET", "127.0.0.1:{port}", {{"Via", "1.1 tunnel"}}, 403, refusal},
      {"GET", "127.0.0.1:{port}", {{"X-BW-Client", "1"}}, 403, refusal},
  };
  for (const auto& c : cases) {
    auto rec = call(h, c.method, c.host, c.headers);
    EXPECT_EQ(rec.status(), c.status) << c.method << " " << c.host;
    // A HEAD answer carries no body to compare, so its status alone decides.
    if (std::string(c.method) != "HEAD") {
      EXPECT_EQ(rec.body(), tessary::testing::withPort(c.body, web::baseport::kSetup))
          << c.method << " " << c.host;
    }
  }
}

}  // namespace
}  // namespace tessary::thispc
