// Whose e-mail a request's documents carry: the signed-in desk person's, else this computer's
// pick, in the process.

#include "masterkey/source/docemail.h"

#include <gtest/gtest.h>

#include "masterkey/source/bwdesk.h"
#include "masterkey/source/bwsession.h"
#include "masterkey/source/guard.h"
#include "masterkey/source/routes.h"
#include "masterkey/source/settings.h"
#include "masterkey/source/testsupport.h"
#include "shared/operators/operators.h"

namespace tessary::masterkey {
namespace {

using testing::TempFolders;

// Everything runs inside the test process, so the sign-in state is cleared before and after to
// keep other tests of the same binary apart.
TEST(DocEmailSender, DeskPersonThenThisComputersPick) {
  bwForget();
  bwSessForget();
  TempFolders t;
  operators::OpFile f;
  // Ann has an address and a PIN, Bob an address but no PIN, Cy a PIN but no address. Bob can thus
  // only be this computer's pick, and Cy only a signed-in person.
  for (auto [id, name, email, pin] : {std::tuple{"a", "Ann Lee", "ann@best.test", "1111"},
                                      {"b", "Bob Stone", "bob@best.test", ""},
                                      {"c", "Cy", "", "3333"}}) {
    operators::Operator op;
    op.id = id;
    op.name = name;
    op.email = email;
    // An empty PIN string starts with the zero byte, so Bob gets no desk part at all.
    if (*pin) {
      operators::Part bw;
      bw.on = true;
      bw.salt = std::string("salt-") + id;
      bw.hash = operators::opHash(pin, bw.salt);
      op.bw = bw;
    }
    f.users.push_back(op);
  }
  testing::writeFile(t.data() / "zuriredu/operators.json", operators::encodeFile(f));
  LocalSettings s = loadSettings();
  // Bob is nobody's sign-in here, so his address in an answer shows that it came from the pick.
  s.docOperator = "Bob Stone";
  ASSERT_TRUE(saveSettings(s));

  auto router = buildRoutes();
  auto chain = handlerChain(router->handler());
  // The front answers 403 unless Host names this computer with the program's port and, for the
  // POST, X-WDL is "1". An empty token leaves the cookie out, which stands for nobody signed in.
  auto request = [&](const std::string& method, const std::string& target, const std::string& body,
                     const std::string& token) {
    auto r = web::Request::make(method, target, body);
    r.host = "127.0.0.1:" + std::to_string(port());
    r.headers.set("Host", r.host);
    r.headers.set("X-WDL", "1");
    if (!token.empty()) r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    return r;
  };
  // Signs in through the full chain and returns the session token: the part of Set-Cookie between
  // the first "=" and the next ";", so "name=abc; Path=/" gives "abc".
  auto signIn = [&](const std::string& name, const std::string& pin) {
    auto r = request("POST", "/api/bw/login", R"({"name":")" + name + R"(","pin":")" + pin + R"("})", "");
    auto rec = web::serveInProcess(chain, r);
    EXPECT_EQ(rec.status(), 200) << rec.body();
    std::string c = rec.headers().get("Set-Cookie");
    auto start = c.find('=') + 1;
    return c.substr(start, c.find(';') - start);
  };

  std::string ann = signIn("Ann Lee", "1111");
  std::string cy = signIn("Cy", "3333");
  const std::pair<std::string, std::string> cases[] = {
      {ann, "ann@best.test"},  // the desk person, whatever this computer picked
      {cy, ""},                // a desk person without an address: not the pick's either
      {"", "bob@best.test"},   // nobody signed in: this computer's pick
  };
  for (const auto& [token, want] : cases) {
    auto r = request("GET", "/api/quote.pdf", "", token);
    EXPECT_EQ(reqFromEmail(&r), want) << token;
  }
  // Without a request there is no desk person to look for, so the pick decides.
  EXPECT_EQ(reqFromEmail(nullptr), "bob@best.test");

  // The profile answer never looks at who is signed in.
  auto r = request("GET", "/api/company", "", ann);
  // Ann's cookie is sent along, yet Bob's address must come back.
  auto rec = web::serveInProcess(chain, r);
  EXPECT_EQ(json::parse(rec.body()).value_or(json::Value())["fromEmail"].str(), "bob@best.test");
  bwForget();
  bwSessForget();
}

}  // namespace
}  // namespace tessary::masterkey
