// The shared invoice routes in process, with a stand-in for the card pay link: who gets a pay
// button for pay=1, and that the link's failure still gives the invoice.

#include "shared/invoicepdf/routes.h"

#include <gtest/gtest.h>

#include "shared/invoicepdf/testsupport.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::invoicepdf {
namespace {

namespace it = invoicepdf::testing;

TEST(InvoiceRoutesPay, PayOneAsksForTheLinkOnlyForAnOpenInvoiceOffThePhones) {
  tessary::testing::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  it::writeDataFolder(tmp.path());
  int asked = 0;
  std::string answer = "https://pay.example/l/wo";
  bool refuse = false;
  // Each case gets a fresh router. The returned handler holds it by shared pointer, because the
  // local one is gone when mount returns.
  auto mount = [&](web::Program program) {
    auto router = std::make_shared<web::Router>();
    invoiceRoutes(*router,
                  {.program = program, .dataDir = [&](const web::Request&) { return tmp.path().string(); }},
                  [&](const std::string&, std::string_view) -> Result<std::string> {
                    ++asked;
                    if (refuse) return fail(Error::msg("The pay service didn't answer."));
                    return answer;
                  });
    return [router](web::ResponseWriter& w, web::Request& r) { router->serve(w, r); };
  };
  struct Case {
    const char* name;
    web::Program program;
    std::string target;
    bool refused;
    bool button;
    int asks;
  };
  // Only the exact value "1" asks for a link, so "pay=true" gives 0 asks. The route looks for a
  // paid record but not for a cancellation, so wo-void costs one ask and the drawing then leaves
  // the button out.
  const Case cases[] = {
      {"office, unpaid, pay=1", web::Program::Dispatch, "/api/invoice.pdf?id=wo-open&pay=1", false, true, 1},
      {"key shop, unpaid, pay=1", web::Program::KeyShop, "/api/invoice.pdf?id=wo-open&pay=1", false, true, 1},
      {"no pay=1", web::Program::Dispatch, "/api/invoice.pdf?id=wo-open&pay=true", false, false, 0},
      {"paid: the stamp instead", web::Program::Dispatch, "/api/invoice.pdf?id=wo-paid&pay=1", false, false, 0},
      {"cancelled: asked, never printed", web::Program::Dispatch, "/api/invoice.pdf?id=wo-void&pay=1", false,
       false, 1},
      {"the phones never", web::Program::Field, "/api/invoice.pdf?id=wo-open&pay=1", false, false, 0},
      {"the pay service failed", web::Program::Dispatch, "/api/invoice.pdf?id=wo-open&pay=1", true, false, 1},
  };
  for (const auto& c : cases) {
    // The counter is shared by all cases, so it starts again at 0 to count the asks of one
    // request.
    asked = 0;
    refuse = c.refused;
    auto got = tessary::testing::callInProcess(mount(c.program), "GET", c.target);
    // This holds for the refused case as well: a failed pay service must not turn the invoice into
    // an error.
    ASSERT_EQ(got.status(), 200) << c.name << ": " << got.body();
    std::string text = it::words(got.body());
    EXPECT_EQ(text.find("PAY ONLINE BY CARD") != std::string::npos, c.button) << c.name;
    // The label and the address are checked apart, so neither can be printed without the other.
    EXPECT_EQ(text.find("pay.example") != std::string::npos, c.button) << c.name;
    EXPECT_EQ(asked, c.asks) << c.name;
  }
}

}  // namespace
}  // namespace tessary::invoicepdf
