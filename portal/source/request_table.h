/*
 * Runs a fixed story of service requests against handleRequest on whatever data folder it is
 * given, so the same expectations hold for each kind of storage. It seeds number markers and one
 * order, goes through the refusals, then sends requests from two phones and reads the stored
 * orders and pictures back. The steps depend on each other: the clock moves only when told, and
 * the spacing and number checks count on what was sent before. The folder must be writable and
 * free of other work orders.
 */
#pragma once
// The service request table, run on a plain data folder and again on one kept in the shop
// database: locations, spacing, resends, number claims and the stored order.

#include <gtest/gtest.h>

#include <string>

#include "portal/source/custapp_fixture.h"
#include "portal/source/messages.h"
#include "portal/source/requests.h"
#include "portal/source/sites.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"

namespace tessary::portal::testing {

inline void requestTable(const std::string& dir) {
  // State kept by the process, not the folder. A run ends 25 s after its start time and the next
  // starts the clock over, so without the reset the gap would be -25 s, which is under 20, and the
  // first request would be refused.
  resetExpansionsForTest();
  resetRequestSpacingForTest();
  writeABC(dir);
  FakeClock clock(timefmt::parseRfc3339("2026-05-01T17:00:00Z").value());
  ScopedClock fixed(clock);
  ASSERT_TRUE(store::MkdirAll(dir + "/zuriredu/numbers/wo"));
  // Markers for 26-1000 to 26-1041, the numbers already given out this year.
  for (int n = 1000; n <= 1041; ++n) ASSERT_TRUE(store::WriteFile(dir + "/zuriredu/numbers/wo/26-" + std::to_string(n), "x"));
  // A higher number under another year's prefix, which must not push this year's count past 1500.
  ASSERT_TRUE(store::WriteFile(dir + "/zuriredu/numbers/wo/25-1500", "x"));
  // An order whose number has no marker, as if it came in another way. The claim has to notice the
  // order itself, skip 1042 and give 1043.
  ASSERT_TRUE(store::Write(dir, store::Orders, "o26-1042", R"({"id":"o26-1042","no":"26-1042","systemId":"sysZ"})"));

  Session two = sessionFor({"sysA"}, "dev001");  // A and B: two locations
  Session one = sessionFor({"sysB"}, "dev002");  // B (C lies at B): one location
  auto send = [&](const Session& s, const std::string& body) {
    return callRoute(handleRequest, dir, s, "POST", "/api/request", body);
  };
  struct Refusal {
    std::string body;
    int status;
    std::string error;
  } refusals[] = {
      {"not json", 400, "bad request"},
      {R"({"text":5})", 400, "bad request"},
      {R"({"text":"   "})", 400, "Describe what you need."},
      {R"({"text":"fix it"})", 400, "Pick the location."},
      {R"({"text":"fix it","site":"sysC"})", 400, "Pick the location."},
      {R"({"text":"fix it","site":"sysZ"})", 400, "Pick the location."},
  };
  // All six come from one phone with the clock standing still, and none is answered 429: only a
  // stored request starts the spacing.
  for (const auto& c : refusals) {
    auto a = send(two, c.body);
    EXPECT_EQ(a.status(), c.status) << c.body;
    EXPECT_EQ(answerOf(a)["error"].str(), c.error) << c.body;
  }

  // Pictures staged first; one empty site with one location; a capital Q is a work request.
  std::string pic = std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + "jpeg";
  ASSERT_TRUE(store::PutBlob(dir, stagingOf("dev002"), "pic001.jpg", pic));
  ASSERT_TRUE(store::PutBlob(dir, stagingOf("dev002"), "pic001_t.jpg", pic));
  // The id nope01 was never staged; it is passed over without failing the request, and the photo
  // list below has one entry.
  auto first = send(one, R"({"rid":"abc123","kind":"Quote","site":"","text":"Back door sticks","when":"Monday","po":"PO-7",)"
                         R"("photos":["pic001","nope01"]})");
  ASSERT_EQ(first.status(), 200) << first.body();
  EXPECT_EQ(answerOf(first)["no"].str(), "26-1043") << "past 1041, and past the marker an order already holds";
  EXPECT_TRUE(store::Exists(dir + "/zuriredu/numbers/wo/26-1042")) << "that marker is kept";
  auto order = store::GetMap(dir, store::Orders, "o26-1043");
  ASSERT_TRUE(order);
  // Counts the members buildOrder sets, so adding or dropping one there means changing this
  // number.
  EXPECT_EQ(order->object().size(), 23u) << order->str();
  EXPECT_EQ((*order)["type"].str(), "Lock repair");
  EXPECT_EQ((*order)["systemId"].str(), "sysB");
  EXPECT_EQ((*order)["notes"].str(), "📱 Work request from the customer app - Ann:\nBack door sticks\nWhen: Monday");
  // The request gave no phone, so the one kept with the device is used.
  EXPECT_EQ((*order)["caller"]["phone"].str(), "312-555-0100");
  EXPECT_EQ((*order)["fromPortal"]["kind"].str(), "Quote");
  EXPECT_EQ((*order)["fromPortal"]["rid"].str(), "abc123");
  EXPECT_EQ((*order)["created"].str(), "2026-05-01T17:00:00.000Z");
  EXPECT_EQ(custText(*order), "Back door sticks\nWhen: Monday");
  EXPECT_TRUE(store::HasBlob(dir, store::JobPhotos.Sub("o26-1043"), "pic001_t.jpg"));
  auto photos = json::parse(store::GetBlob(dir, store::JobPhotos.Sub("o26-1043"), "photos.json").value_or(""));
  ASSERT_TRUE(photos);
  EXPECT_EQ((*photos)["photos"].array().size(), 1u);
  EXPECT_EQ((*photos)["photos"].array()[0]["by"].str(), "Ann (customer)");

  // 10 s later: too soon; the same rid is answered with its order even then, and after 20 s.
  clock.advance(std::chrono::seconds(10));
  auto soon = send(one, R"({"rid":"zzz999","text":"again"})");
  EXPECT_EQ(soon.status(), 429);
  EXPECT_EQ(answerOf(soon)["error"].str(), "Your last request was just sent - give it a moment.");
  // Now 25 s after the accepted request but only 15 s after the refused one, so this also shows
  // that a refusal doesn't restart the wait.
  clock.advance(std::chrono::seconds(15));
  auto again = send(one, R"({"rid":"abc123","text":"Back door sticks"})");
  ASSERT_EQ(again.status(), 200);
  EXPECT_EQ(again.body(), "{\"again\":true,\"no\":\"26-1043\",\"ok\":true}\n");
  // Sent at the same moment as the resend just answered, and accepted: answering a resend doesn't
  // start the spacing either. The blank phone counts as none.
  auto quote = send(one, R"({"rid":"ABC123x","kind":"quote","text":"A price for new locks","phone":"  "})");
  ASSERT_EQ(quote.status(), 200) << quote.body();
  auto q = store::GetMap(dir, store::Orders, "o" + answerOf(quote)["no"].str());
  ASSERT_TRUE(q);
  EXPECT_EQ((*q)["type"].str(), "Quote needed");
  EXPECT_EQ((*q)["fromPortal"]["rid"].str(), "") << "a rid with capitals isn't kept";
  EXPECT_EQ((*q)["history"].array()[0]["note"].str(), "Quote request sent from the customer app - review it and schedule");
  // The other phone picks its location.
  EXPECT_EQ(send(two, R"({"text":"fix it","site":"sysB"})").status(), 200);
}

}  // namespace tessary::portal::testing
