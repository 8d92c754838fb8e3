// The two client libraries are loaded at their first use, not at start, and then work as linked.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

bool mapped(const std::string& soname) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str().find("/" + soname) != std::string::npos;
}

TEST(LazyLibTest, LoadedAtTheFirstCallAndWorking) {
  ASSERT_FALSE(mapped("libpq.so.5")) << "loaded at start";
  ASSERT_FALSE(mapped("libcurl.so.4")) << "loaded at start";

  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse("host=db.example port=5433", &err);
  ASSERT_NE(opts, nullptr) << (err != nullptr ? err : "");
  std::string port;
  for (auto* o = opts; o->keyword != nullptr; ++o)
    if (std::string(o->keyword) == "port" && o->val != nullptr) port = o->val;
  PQconninfoFree(opts);
  EXPECT_EQ(port, "5433");
  EXPECT_TRUE(mapped("libpq.so.5"));

  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(mapped("libcurl.so.4"));
  // One option of each kind the library reads: a number, a text, a function, a file size.
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 1500L), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_URL, "http://127.0.0.1:9/x"), CURLE_OK);
  curl_write_callback write = [](char*, size_t size, size_t n, void*) { return size * n; };
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(1) << 40), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "nothing-known"), CURLE_UNSUPPORTED_PROTOCOL)
      << "the library's own answer comes back";
  char* url = nullptr;
  EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
  EXPECT_STREQ(url, "http://127.0.0.1:9/x");
  curl_easy_cleanup(h);
  EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
}

}  // namespace
