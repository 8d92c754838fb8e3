#include "shared/custrules/custrules.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::custrules {
namespace {

TEST(CustomerRules, ReadOnlyBooleansAndKnownTypesOfAValidRecord) {
  tessary::testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  auto put = [&](const std::string& rel, std::string_view text) { tessary::testing::writeFile(tmp.path() / rel, text); };
  put("systems/acme.json", R"({"poRequired":true,"taxExempt":true,"custType":"  commercial "})");
  put("systems/texts.json", R"({"poRequired":"true","taxExempt":1,"custType":"Business"})");
  put("systems/gov-1.json", R"({"custType":"GOVERNMENT"})");
  put("systems/broken.json", R"({"poRequired":true,)");
  // A record reached only through a path in the id is never read.
  put("acme2.json", R"({"poRequired":true,"taxExempt":true,"custType":"Residential"})");
  put("systems/ab.json", R"({"poRequired":true,"taxExempt":true,"custType":"Residential"})");

  struct Case {
    const char* id;
    bool po, exempt;
    const char* type;
  } const cases[] = {
      {"acme", true, true, "Commercial"},
      {"texts", false, false, ""},
      {"gov-1", false, false, "Government"},
      {"broken", false, false, ""},
      {"missing", false, false, ""},
      {"../acme2", false, false, ""},
      {"ab", false, false, ""},  // shorter than 3 characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemPoRequired(dir, c.id), c.po) << c.id;
    EXPECT_EQ(systemTaxExempt(dir, c.id), c.exempt) << c.id;
    EXPECT_EQ(systemCustType(dir, c.id), c.type) << c.id;
  }
}

}  // namespace
}  // namespace tessary::custrules
