#include "shared/sniff/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::sniff {
namespace {

using namespace std::string_literals;

TEST(Sniff, ContentTypeTable) {
  struct Case {
    std::string data;
    const char* want;
  } cases[] = {
      {"\x89PNG\r\n\x1A\n rest"s, "image/png"},
      {"\xFF\xD8\xFF\xE0 jfif"s, "image/jpeg"},
      {"GIF89a..", "image/gif"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"%PDF-1.7\n", "application/pdf"},
      // Markup is found after leading blanks and whatever the letter case of the tag.
      {"  \n<html><body>", "text/html; charset=utf-8"},
      {"<ScRiPt>alert(1)</script>", "text/html; charset=utf-8"},
      {"<!doctype html>", "text/html; charset=utf-8"},
      {"<!-- note -->", "text/html; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"<b>bold</b>", "text/html; charset=utf-8"},
      // A tag name must end in a blank or ">": <bx is not <b.
      {"<bx>", "text/plain; charset=utf-8"},
      {"<p", "text/plain; charset=utf-8"},
      {"plain words", "text/plain; charset=utf-8"},
      {"\x01\x02\x03"s, "application/octet-stream"},
      {"PK\x03\x04"s, "application/zip"},
      // PDF only at the very start; the picture and PDF signatures are not searched for later.
      {" %PDF-1.7", "text/plain; charset=utf-8"},
      {"x\x89PNG\r\n\x1A\n"s, "application/octet-stream"},
      // Past the first 512 bytes nothing counts.
      {std::string(512, 'a') + "\x01"s, "text/plain; charset=utf-8"},
      {"", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentType(c.data), c.want) << c.data;
}

TEST(Sniff, PictureAndDocumentChecks) {
  EXPECT_TRUE(isJpegOrPng("\xFF\xD8\xFF\xDB"s));
  EXPECT_TRUE(isJpegOrPng("\x89PNG\r\n\x1A\n"s));
  EXPECT_FALSE(isJpegOrPng("GIF89a"));
  // A picture name with HTML inside is not a picture.
  EXPECT_FALSE(isJpegOrPng("<html>\xFF\xD8\xFF"s));
  EXPECT_TRUE(isMarkup("\t<IFRAME src=x>"));
  EXPECT_FALSE(isMarkup("%PDF-1.4 <html>"));
  EXPECT_TRUE(isPdf("%PDF-1.4"));
}

}  // namespace
}  // namespace tessary::sniff
