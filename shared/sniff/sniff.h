#pragma once
// Content sniffing after the WHATWG MIME Sniffing Standard: what a file's first bytes say it is,
// whatever its name claims. Uploads are judged by this: a picture must really be a picture, and a
// document must never be HTML that a browser would run.

#include <string_view>

namespace tessary::sniff {

// The standard's "rules for identifying an unknown MIME type" over the first 512 bytes, with
// scriptable types sniffed: "text/html; charset=utf-8", "text/xml; charset=utf-8",
// "application/pdf", "application/postscript", an image type, "application/zip",
// "application/x-gzip", "application/x-rar-compressed", "application/ogg", "audio/wave",
// "video/webm", "text/plain; charset=utf-8" (also UTF-16 and UTF-8 with a byte order mark), or
// "application/octet-stream".
std::string_view contentType(std::string_view data);

// The image type the bytes match ("image/png", "image/jpeg", "image/gif", "image/webp",
// "image/bmp", "image/x-icon"), "" for none.
std::string_view imageType(std::string_view data);

// True when the bytes sniff as HTML (or XML, which a browser may also run).
bool isMarkup(std::string_view data);

// True when the bytes sniff as JPEG or PNG: the only pictures the programs take.
bool isJpegOrPng(std::string_view data);

// True when the bytes sniff as PDF.
bool isPdf(std::string_view data);

}  // namespace tessary::sniff
