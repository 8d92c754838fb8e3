#include "zuriredu/source/savebody.h"

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/json/rawmember.h"

namespace tessary::zuriredu {
namespace {

// The body as a full decode reads it: the parsed body, its members bound as request members are,
// the order's bytes taken from the body.
std::optional<SaveBody> decodedWhole(std::string_view body) {
  auto v = json::parse(body);
  if (!v || !v->isObject()) return std::nullopt;
  auto rev = json::optString(*v, "rev");
  auto data = json::rawMember(body, *v, "data");
  if (!rev || !data) return std::nullopt;
  SaveBody out{rev->value_or(""), *data, std::nullopt};
  const json::Value* parsed = json::findCI(*v, "data");
  if (parsed != nullptr && parsed->isObject())
    if (const json::Value* id = parsed->find("id"); id != nullptr && id->isString()) out.id = id->str();
  return out;
}

TEST(SaveBody, ReadsAsAWholeDecodeDoes) {
  const std::string order = R"({"id":"o25-100007","status":"scheduled","lines":[{"what":"Rekey","qty":2}]})";
  const std::string cases[] = {
      R"({"rev":"1798665668867397914-543","data":)" + order + "}",
      " \r\n\t{ \"data\" : " + order + " , \"rev\" : \"\" } \n",
      R"({"rev":null,"data":)" + order + "}",
      R"({"data":)" + order + "}",
      // Duplicates keep the last; an exact name wins over its other casings, else the first casing
      // in byte order.
      R"({"rev":"a","data":{"id":"x"},"rev":"b","data":)" + order + "}",
      R"({"Rev":"title","REV":"upper","data":)" + order + "}",
      R"({"Rev":"title","rev":"exact","DATA":{"id":"other"},"data":)" + order + "}",
      R"({"dATA":{"id":"second"},"Data":{"id":"first"},"Data":)" + order + "}",
      // Escapes in names and texts.
      R"({"r\u0065v":"x\"y","d\u0061ta":{"\u0069d":"o25-\u0031"}})",
      R"({"rev":"1","data":{"id":"o25-1","id":"o25-2"}})",
      R"({"rev":"1","data":{"note":"a\\","x":"q\"}{\\\"","id":"o25-1","n":[{"id":"in"}]}})",
      // Orders that don't name themselves, or aren't objects.
      R"({"rev":"1","data":{"no":{"id":"o25-1"}}})",
      R"({"rev":"1","data":{"id":7}})",
      R"({"rev":"1","data":{"ID":"o25-1"}})",
      R"({"rev":"1","data":["id","o25-1"]})",
      R"({"rev":"1","data":null})",
      R"({"rev":"1","data":"{\"id\":\"o25-1\"}"})",
      R"({"rev":"1","data":12.5e3})",
      R"({"rev":"1","data":{}})",
      // Refused: no data, rev not text, not an object, not JSON.
      R"({"rev":"1"})",
      R"({"rev":5,"data":)" + order + "}",
      R"({"rev":["1"],"data":)" + order + "}",
      R"({"rev":true,"data":)" + order + "}",
      "[" + order + "]",
      R"("text")",
      "",
      R"({"rev":"1","data":)" + order,
      R"({"rev":"1","data":)" + order + "} x",
      R"({"rev":"1","data":)" + order + ",}",
      "{\"rev\":\"\xff\",\"data\":" + order + "}",
  };
  for (const auto& body : cases) {
    SCOPED_TRACE(body);
    auto want = decodedWhole(body);
    auto got = readSaveBody(body);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) continue;
    EXPECT_EQ(got->rev, want->rev);
    EXPECT_EQ(got->data, want->data);
    EXPECT_EQ(got->id, want->id);
  }
}

}  // namespace
}  // namespace tessary::zuriredu
