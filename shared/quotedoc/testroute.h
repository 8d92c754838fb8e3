#pragma once
// /api/quote.pdf as every program serves it, checked over HTTP against a data folder written by
// writeQuoteFixture: the answers for a bad id and a missing quote, the inline and download headers,
// a byte range, and the drawn document's text.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "shared/json/json.h"
#include "shared/pdf/testsupport.h"
#include "shared/quotedoc/testquotes.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/http.h"

namespace tessary::quotedoc::testing {

// The quote Q-26-1042 (a draft with a sender and an answer link stored by mistake: members for
// in-memory copies only, which the route never draws), its key system, the company profile and a
// print logo.
inline void writeQuoteFixture(const std::string& dataDir) {
  json::Value q = quote(R"("status":"draft")");
  q.set("_respondLink", "https://quotes.acme.test/q/Q-26-1042/abcdefghijklmnopqrstuvwxyz012345");
  q.set("_fromEmail", "mallory@evil.test");
  ASSERT_TRUE(store::Write(dataDir, store::Quotes, "Q-26-1042", json::encode(q)));
  ASSERT_TRUE(store::Write(dataDir, store::Systems, "sys-oak", kSystem));
  ASSERT_TRUE(store::Write(dataDir, store::Company, "company", kProfile));
  ASSERT_TRUE(store::PutBlob(dataDir, store::Company, "logo_print.jpg", pdf::testing::makeJpeg(300, 100)));
}

using Get = std::function<tessary::testing::Answer(const std::string& target,
                                                   const std::map<std::string, std::string>& headers)>;

// Checks the route's answers; gives the inline document's text (blanks folded).
inline std::string checkQuotePDFRoute(const Get& get) {
  using tessary::testing::Answer;
  Answer bad = get("/api/quote.pdf?id=../Q-1", {});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "bad id\n");
  Answer missing = get("/api/quote.pdf?id=Q-26-9999", {});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");

  Answer inl = get("/api/quote.pdf?id=Q-26-1042&_fromEmail=mallory@evil.test", {});
  EXPECT_EQ(inl.status, 200) << inl.body;
  EXPECT_EQ(inl.header("content-type"), "application/pdf");
  EXPECT_EQ(inl.header("content-disposition"), "inline; filename=\"Q-26-1042.pdf\"");
  EXPECT_EQ(inl.header("cache-control"), "no-store");
  EXPECT_EQ(inl.body.substr(0, 5), "%PDF-");

  Answer down = get("/api/quote.pdf?id=Q-26-1042&download=1", {});
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.header("content-disposition"), "attachment; filename=\"Q-26-1042.pdf\"");
  EXPECT_EQ(get("/api/quote.pdf?id=Q-26-1042&download=yes", {}).header("content-disposition"),
            "inline; filename=\"Q-26-1042.pdf\"");

  Answer part = get("/api/quote.pdf?id=Q-26-1042", {{"Range", "bytes=0-7"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, inl.body.substr(0, 8));
  EXPECT_EQ(part.header("content-range").substr(0, 10), "bytes 0-7/");

  std::string folded = pdf::testing::pdfWords(inl.body);
  EXPECT_EQ(folded.find("mallory@evil.test"), std::string::npos) << "the sender comes from the session";
  EXPECT_EQ(folded.find("ACCEPT QUOTE"), std::string::npos) << "no answer box on the route's PDF";
  return folded;
}

}  // namespace tessary::quotedoc::testing
