#include "shared/agreement/agreement.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::agreement {
namespace {

// The outline the programs agree on: the title, the opening sentence and the five headings, in
// that order, as blank-line separated paragraphs, and no surrounding blanks (the stored office
// text is trimmed, and an equal text must compare equal).
TEST(Agreement, StandardTextOutline) {
  std::string t(standardText());
  EXPECT_EQ(t.size(), 1150u);
  EXPECT_TRUE(
      t.starts_with("KEY HOLDER AGREEMENT\n\nBy signing below I acknowledge that I have received the key(s) "
                    "listed above, and I agree to the following:\n\n"));
  size_t at = 0;
  for (const char* heading :
       {"\n\n1. Responsibility.", "\n\n2. No copies, no loans.", "\n\n3. Lost or stolen keys.",
        "\n\n4. Return of keys.", "\n\n5. Authorized use only."}) {
    auto found = t.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found + 1;
  }
  EXPECT_FALSE(t.ends_with("\n"));
  EXPECT_FALSE(t.ends_with(" "));
}

}  // namespace
}  // namespace tessary::agreement
