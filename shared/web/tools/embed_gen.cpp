// Build-time generator: writes a source file that holds every file of a web app folder (through
// .incbin, so large files cost no compile time), each with a strong ETag and, where asked and
// smaller, a gzip copy made at the best level.
//
// embed_gen <out.cpp> <out.h> <name> <gzip 0|1> <folder> <list file: one relative path a line>

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/web/deflate.h"

namespace {

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool writeFile(const std::string& path, const std::string& data) {
  std::string old;
  if (readFile(path, old) && old == data) return true;  // unchanged: keep the time stamp
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out);
}

std::string etag(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string t = "\\\"";
  for (unsigned i = 0; i < 8; ++i) {
    t.push_back(kHex[md[i] >> 4]);
    t.push_back(kHex[md[i] & 15]);
  }
  return t + "\\\"";
}

// Types worth a gzip copy, by extension (the server's own rule: text, scripts, JSON, SVG, manifests).
bool compressible(const std::string& name) {
  static const char* kExt[] = {".html", ".htm", ".js",  ".mjs", ".css", ".json",       ".webmanifest",
                               ".svg",  ".txt", ".xml", ".csv", ".map", ".traineddata"};
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* e : kExt) {
    std::string ext(e);
    if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
      return true;
  }
  return false;
}

std::string asmString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += "\\\\\\";
    out.push_back(c);
  }
  return out;
}

std::string cString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: embed_gen out.cpp out.h name gzip folder listfile\n";
    return 2;
  }
  std::string outCpp = argv[1], outH = argv[2], name = argv[3], folder = argv[5], listFile = argv[6];
  bool useGzip = std::string(argv[4]) == "1";
  std::string list;
  if (!readFile(listFile, list)) {
    std::cerr << "embed_gen: cannot read " << listFile << "\n";
    return 1;
  }
  std::vector<std::string> names;
  std::istringstream ls(list);
  for (std::string line; std::getline(ls, line);)
    if (!line.empty()) names.push_back(line);

  std::string sym = "tessary_embed_" + name + "_";
  std::ostringstream asmText, decls, table;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string src = folder + "/" + names[i];
    std::string data;
    if (!readFile(src, data)) {
      std::cerr << "embed_gen: cannot read " << src << "\n";
      return 1;
    }
    std::string gz;
    if (useGzip && compressible(names[i]) && data.size() > 512) {
      gz = tessary::web::gzipBytes(data, 9);
      if (gz.size() >= data.size()) gz.clear();
    }
    std::string id = sym + std::to_string(i);
    auto incbin = [&](const std::string& label, const std::string& path) {
      asmText << "\"\\t.globl " << label << "\\n\\t.hidden " << label << "\\n\\t.balign 16\\n"
              << label << ":\\n\\t.incbin \\\"" << asmString(path) << "\\\"\\n\\t.byte 0\\n\"\n";
      decls << "extern \"C\" const char " << label << "[];\n";
    };
    incbin(id, src);
    std::string gzRef = "{}";
    if (!gz.empty()) {
      std::string gzPath = outCpp + "." + std::to_string(i) + ".gz";
      if (!writeFile(gzPath, gz)) {
        std::cerr << "embed_gen: cannot write " << gzPath << "\n";
        return 1;
      }
      incbin(id + "_gz", gzPath);
      gzRef = "{" + id + "_gz, " + std::to_string(gz.size()) + "}";
    }
    table << "    {\"/" << cString(names[i]) << "\", {" << id << ", " << data.size() << "}, " << gzRef
          << ", \"" << etag(data) << "\"},\n";
  }

  std::ostringstream cpp;
  cpp << "// Generated from " << folder << " by embed_gen; do not edit.\n"
      << "#include \"shared/web/static.h\"\n\n"
      << "__asm__(\"\\t.section .rodata\\n\"\n"
      << asmText.str() << "\"\\t.previous\\n\");\n\n"
      << decls.str() << "\nnamespace tessary::web::embedded {\n"
      << "namespace {\nconst EmbeddedFile kFiles[] = {\n"
      << table.str() << (names.empty() ? "    {},\n" : "") << "};\n}  // namespace\n"
      << "extern const EmbeddedSet " << name << ";\n"
      << "const EmbeddedSet " << name << "{kFiles, " << names.size() << "};\n"
      << "}  // namespace tessary::web::embedded\n";
  std::ostringstream h;
  h << "// Generated by embed_gen; do not edit.\n#pragma once\n#include \"shared/web/static.h\"\n\n"
    << "namespace tessary::web::embedded {\nextern const EmbeddedSet " << name << ";\n}\n";
  if (!writeFile(outCpp, cpp.str()) || !writeFile(outH, h.str())) {
    std::cerr << "embed_gen: cannot write output\n";
    return 1;
  }
  return 0;
}
