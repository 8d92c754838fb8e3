// The client, picture and QR code libraries are loaded at their first use, not at start, and then
// work as linked.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <png.h>
#include <qrencode.h>
#include <re2/re2.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// The kernel lists the real file behind a soname link, so the name may go on after the soname; the
// search therefore fixes only the start of the file name, with the slash. If the list can't be
// read the text stays empty and the answer is false.
bool mapped(const std::string& soname) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str().find("/" + soname) != std::string::npos;
}

TEST(LazyLibTest, LoadedAtTheFirstCallAndWorking) {
  // symbol() never closes a library, so this holds only while nothing earlier in the process has
  // called the client. The tests here use different libraries and so don't disturb each other, but
  // a repeat within one process would find them mapped.
  ASSERT_FALSE(mapped("libpq.so.5")) << "loaded at start";
  ASSERT_FALSE(mapped("libcurl.so.4")) << "loaded at start";

  char* err = nullptr;
  // Parsing needs no server: it only splits the text into options. err is set on failure alone,
  // hence the null check before it is printed.
  PQconninfoOption* opts = PQconninfoParse("host=db.example port=5433", &err);
  ASSERT_NE(opts, nullptr) << (err != nullptr ? err : "");
  std::string port;
  // The array ends at an entry with a null keyword, and an option the text doesn't give can have a
  // null value. The port is copied into a string because the options are freed before it is
  // compared.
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
  // A lambda without captures converts to a plain function pointer here; passed directly through
  // the variadic call it would arrive as an object, which the wrapper's va_arg can't read.
  curl_write_callback write = [](char*, size_t size, size_t n, void*) { return size * n; };
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write), CURLE_OK);
  // The cast comes before the shift because an int can't be shifted by 40. The result,
  // 1,099,511,627,776, doesn't fit in 32 bits and takes the wrapper's curl_off_t branch.
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(1) << 40), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "nothing-known"), CURLE_UNSUPPORTED_PROTOCOL)
      << "the library's own answer comes back";
  char* url = nullptr;
  // No transfer has run, so the library answers with the URL set above. The text belongs to the
  // handle and has to be compared before the cleanup.
  EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
  EXPECT_STREQ(url, "http://127.0.0.1:9/x");
  curl_easy_cleanup(h);
  EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
}

// The pictures' and QR codes' libraries, each mapped at its first call and giving its own answers:
// a picture written and read back through the library's calls, the error handler the JPEG library
// calls included.
TEST(LazyLibTest, PictureAndCodeLibrariesLoadedAtTheFirstCall) {
  for (const char* soname : {"libjpeg.so.62", "libpng16.so.16", "libqrencode.so.4"})
    ASSERT_FALSE(mapped(soname)) << soname << " loaded at start";

  // A grey 16x8 picture, dark on the left half.
  constexpr int kW = 16, kH = 8;
  std::vector<unsigned char> pixels(kW * kH);
  // i % kW is the column: 0 to 7 give 20, 8 to 15 give 230, and i = 16 starts the next row at 20
  // again.
  for (int i = 0; i < kW * kH; ++i) pixels[i] = i % kW < kW / 2 ? 20 : 230;

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = kW;
  out.height = kH;
  out.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With a null buffer the library only works out the size needed; the second call writes into a
  // buffer of that size. Row stride 0 means rows packed without gaps.
  ASSERT_TRUE(png_image_write_to_memory(&out, nullptr, &size, 0, pixels.data(), 0, nullptr));
  EXPECT_TRUE(mapped("libpng16.so.16"));
  std::vector<unsigned char> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&out, file.data(), &size, 0, pixels.data(), 0, nullptr));
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&in, file.data(), size)) << in.message;
  EXPECT_EQ(in.width, static_cast<png_uint_32>(kW));
  // The format is chosen after the header is read and before the buffer is sized, since
  // PNG_IMAGE_SIZE depends on it: one byte a pixel here, 128 in all.
  in.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> back(PNG_IMAGE_SIZE(in));
  ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, pixels);
  png_image_free(&in);

  // mgr has to stay the first member: the handler gets a pointer to it and casts that to Failed to
  // reach the jump buffer.
  struct Failed {
    jpeg_error_mgr mgr;
    std::jmp_buf at;
  } failed{};
  jpeg_compress_struct c{};
  // The error manager is set before the struct is created, because creation itself reports errors
  // through it. This is also the first call into the JPEG library, so the mapping is checked right
  // after it.
  c.err = jpeg_std_error(&failed.mgr);
  EXPECT_TRUE(mapped("libjpeg.so.62"));
  jpeg_create_compress(&c);
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  // Starting from a null buffer, the library allocates the output with malloc and leaves it to the
  // caller, who frees it near the end. The pointer and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&c, &jpeg, &jpegSize);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so that is set first; the quality follows because the
  // defaults set a quality of their own.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = pixels.data() + c.next_scanline * kW;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  ASSERT_GT(jpegSize, 0u);

  jpeg_decompress_struct d{};
  d.err = jpeg_std_error(&failed.mgr);
  // jpeg_std_error has just put the default handler back, so the replacement comes after it. The
  // default one ends the process, and a handler must not return to the library, hence the jump.
  failed.mgr.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Failed*>(info->err)->at, 1); };
  jpeg_create_decompress(&d);
  // setjmp gives 0 on the way in and 1 when the handler jumps back, so a refused picture skips the
  // rest of the block and the failure in it.
  if (setjmp(failed.at) == 0) {
    const unsigned char broken[] = {0xff, 0xd8, 0xff, 0xd9};  // start and end, no picture between
    jpeg_mem_src(&d, broken, sizeof broken);
    jpeg_read_header(&d, TRUE);
    ADD_FAILURE() << "a picture without a frame was read";
  }
  jpeg_destroy_decompress(&d);
  // Creating the struct again clears it except for the error manager, so d.err needn't be set a
  // second time.
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg, jpegSize);
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&d);
  ASSERT_EQ(d.output_width, static_cast<JDIMENSION>(kW));
  std::vector<unsigned char> row(kW);
  std::vector<unsigned char> decoded;
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    ASSERT_EQ(jpeg_read_scanlines(&d, &r, 1), 1u);
    decoded.insert(decoded.end(), row.begin(), row.end());
  }
  EXPECT_TRUE(jpeg_finish_decompress(&d));
  jpeg_destroy_decompress(&d);
  std::free(jpeg);
  ASSERT_EQ(decoded.size(), pixels.size());
  // JPEG loses detail, most visibly at the edge between 20 and 230, so values may differ by up to
  // 24. The size check above keeps the index within both vectors.
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(decoded[i], pixels[i], 24) << "pixel " << i;

  QRcode* code = QRcode_encodeString8bit("https://10.0.0.5:8443/", 0, QR_ECLEVEL_M);
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(mapped("libqrencode.so.4"));
  // Version 0 lets the library choose. The text is 22 bytes; at level M version 1 holds 14 and
  // version 2 holds 26, and version 2 is 17 + 4 * 2 = 25 modules wide.
  EXPECT_EQ(code->width, 25) << "the smallest version that holds the text at level M";
  QRcode_free(code);
}

// The regular expression library, mapped at the first expression made; each call the suite makes
// answers as the library's own, the expression's three ways of being made and its destructor
// included.
TEST(LazyLibTest, RegularExpressionsLoadedAtTheFirstUse) {
  ASSERT_FALSE(mapped("libre2.so.9")) << "loaded at start";
  {
    // This pattern goes through the constructor for C strings; bs and the temporary in Replace
    // below use those for std::string and StringPiece. The block's end runs the destructor
    // wrapper.
    RE2 word("([a-z]+)-([0-9]+)");
    EXPECT_TRUE(mapped("libre2.so.9"));
    ASSERT_TRUE(word.ok()) << word.error();
    std::string name, number;
    EXPECT_TRUE(RE2::FullMatch("door-42", word, &name, &number));
    EXPECT_EQ(name + "/" + number, "door/42");
    EXPECT_FALSE(RE2::FullMatch("door-42 ", word));
    EXPECT_TRUE(RE2::PartialMatch("a door-42 b", word));
    // Each find moves input past its match: after lock-1 and key-22 only " pin" is left, which has
    // no digits, so the loop ends.
    re2::StringPiece input("lock-1 key-22 pin");
    std::vector<std::string> found;
    while (RE2::FindAndConsume(&input, word, &name)) found.push_back(name);
    EXPECT_EQ(found, (std::vector<std::string>{"lock", "key"}));

    const std::string pattern = "b+";
    RE2 bs(pattern);
    std::string text = "yabba dabba doo";
    EXPECT_EQ(RE2::GlobalReplace(&text, bs, "d"), 2);
    EXPECT_EQ(text, "yada dada doo");
    // Replace changes the first match only, and \0 stands for the whole match, so just the d of
    // "yada" gets brackets.
    EXPECT_TRUE(RE2::Replace(&text, RE2(re2::StringPiece("d+")), "[\\0]"));
    EXPECT_EQ(text, "ya[d]a dada doo");

    re2::StringPiece whole("no. 7 and no. 81"), m[2];
    RE2 no("no\\. ([0-9]+)");
    // Starting at offset 6 passes over "no. 7", and the match found begins at offset 10. m[0] is
    // the whole match and m[1] the first group. Anchored to the start, the match would have to
    // begin at the "a" of "and", so the next call fails.
    ASSERT_TRUE(no.Match(whole, 6, whole.size(), RE2::UNANCHORED, m, 2));
    EXPECT_EQ(std::string(m[1]), "81");
    EXPECT_FALSE(no.Match(whole, 6, whole.size(), RE2::ANCHOR_START, m, 2));
  }
  RE2 broken("(unclosed");
  EXPECT_FALSE(broken.ok()) << "the library's own verdict comes back";
}

}  // namespace
