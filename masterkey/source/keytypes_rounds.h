#pragma once
// The key shop setting a key type's price while the dispatch program saves its price list from
// the revision it read, round after round, on one data folder (on disk or in the shop database):
// what each program answered 200 is in the price list afterwards, and a dispatch save that lost
// the race gets its conflict.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/program.h"

namespace tessary::masterkey::testing {

inline void priceSavesFromTwoPrograms(const Bitwell& shop, const tessary::testing::Program& office) {
  auto parsed = [](const std::string& s) { return json::parse(s).value_or(json::Value()); };
  auto stored = [&] { return parsed(office.get("/api/parts").body)["data"]; };
  ASSERT_EQ(shop.send("PUT", "/api/keytypes", R"({"add":{"name":"Standard","price":100}})").status, 200);
  std::string id = parsed(shop.get("/api/keytypes").body)["keyTypes"].at(0)["id"].str();
  int landed = 0;
  for (int round = 1; round <= 25; ++round) {
    json::Value cur = parsed(office.get("/api/parts").body);
    json::Value doc = cur["data"];
    doc.set("round", round);
    std::string body = R"({"rev":")" + cur["rev"].str() + R"(","data":)" + json::encode(doc) + "}";
    std::string price = std::to_string(1000 + round);
    tessary::testing::Answer kt, pl;
    std::thread a([&] { kt = shop.send("PUT", "/api/keytypes", R"({"id":")" + id + R"(","price":)" + price + "}"); });
    std::thread b([&] { pl = office.send("PUT", "/api/parts", body); });
    a.join();
    b.join();
    ASSERT_TRUE(pl.status == 200 || pl.status == 409) << pl.status << " " << pl.body;
    json::Value now = stored();
    if (kt.status == 200) {
      EXPECT_EQ(now["keyTypes"].at(0)["price"].numberText(), price) << "round " << round << ": the key shop's price was lost";
    } else {
      EXPECT_EQ(kt.status, 409) << kt.body;
    }
    if (pl.status == 200) {
      ++landed;
      EXPECT_EQ(now["round"].numberText(), std::to_string(round)) << "round " << round << ": a 200 was lost";
    }
  }
  EXPECT_GT(landed, 0);
  ASSERT_EQ(shop.send("PUT", "/api/keytypes", R"({"id":")" + id + R"(","price":4242})").status, 200);
  EXPECT_EQ(stored()["keyTypes"].at(0)["price"].numberText(), "4242");
}

}  // namespace tessary::masterkey::testing
