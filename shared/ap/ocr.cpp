/*
 * Turns an invoice, given as a path or as bytes, into pages of words by running the reader and
 * decoding the JSON it prints. Both entry points first make a PrivateDir under the root set in the
 * shared ocrTools(), then go through readIn, where the finished run passes apReaderAnswer and
 * apOCRDecode. The folder lasts until the entry point returns, so it outlives the run and its
 * decoding. Failures come back as errors, most of them worded for the user.
 */
#include "shared/ap/ocr.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shared/ap/ocrtool.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;

// A private (0700) folder for one read, removed with everything in it on every way out.
class PrivateDir {
 public:
  explicit PrivateDir(const std::string& root) {
    fs::path base = root.empty() ? fs::temp_directory_path() : fs::path(root);
    std::string tmpl = (base / "tessary_scan_XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a buffer of its own that can be
    // changed.
    if (::mkdtemp(tmpl.data()) != nullptr) {
      path_ = tmpl;
    } else {
      err_ = errno;
    }
  }
  ~PrivateDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // program.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::string& path() const { return path_; }
  int err() const { return err_; }

 private:
  std::string path_;
  int err_ = 0;
};

Result<OcrPage> pageOf(const json::Value& v) {
  if (!v.isObject()) return failMsg("a page is not an object");
  OcrPage p;
  // A missing or non-numeric size or position counts as 0 and does not reject the page.
  auto n = [](const json::Value& x) { return x.isNumber() ? x.asDouble().value_or(0) : 0; };
  p.w = n(v["w"]);
  p.h = n(v["h"]);
  for (const auto& w : v["words"].array()) {
    if (!w.isObject()) return failMsg("a word is not an object");
    p.words.push_back({w.memberText("t"), n(w["x"]), n(w["y"]), n(w["w"]), n(w["h"])});
  }
  return p;
}

Result<std::vector<OcrPage>> readIn(const std::string& path, std::string_view kind, const std::string& dir) {
  return apReaderAnswer(ocrRead(path, kind, ocrTools(), dir));
}

}  // namespace

Result<std::vector<OcrPage>> apReaderAnswer(const ReaderRun& r) {
  if (r.timedOut) return failMsg(kOcrTooLong);
  // A failed run that still printed something is decoded, so usable pages or the reader's own
  // "err" sentence are not lost.
  if (r.failed && text::trimSpace(r.out).empty()) {
    return failMsg("The invoice couldn't be read (" + r.failure + " " +
                   std::string(text::cutBytes(text::trimSpace(r.err), 300)) + ").");
  }
  return apOCRDecode(r.out);
}

OcrTools& ocrTools() {
  static OcrTools t;
  return t;
}

Result<std::vector<OcrPage>> apOCRDecode(std::string_view out) {
  out = text::trimSpace(out);
  if (out.starts_with("\xEF\xBB\xBF")) out.remove_prefix(3);
  if (auto brace = out.find('{'); brace != std::string_view::npos && brace > 0) out.remove_prefix(brace);
  auto doc = json::parse(out, {.maxDepth = 16});
  if (!doc) return failMsg("The invoice couldn't be read (" + doc.error().message() + ").");
  if (!doc->isObject()) return failMsg("The invoice couldn't be read (the answer is not an object).");
  // Checked before the pages: an "err" text wins over any words sent with it.
  if (std::string err = doc->memberText("err"); !err.empty()) return failMsg(err);
  std::vector<OcrPage> pages;
  std::size_t words = 0;
  for (const auto& v : (*doc)["pages"].array()) {
    auto p = pageOf(v);
    if (!p) return failMsg("The invoice couldn't be read (" + p.error().message() + ").");
    words += p->words.size();
    pages.push_back(std::move(*p));
  }
  // Counted over all pages, so a blank page is fine as long as another has a word.
  if (words == 0) return failMsg(kOcrNoWords);
  return pages;
}

Result<std::vector<OcrPage>> apOCR(const std::string& path, std::string_view kind) {
  PrivateDir dir(ocrTools().tempRoot);
  if (dir.path().empty()) {
    return failMsg("The invoice couldn't be read (the reader couldn't start: " +
                   std::string(std::strerror(dir.err())) + ").");
  }
  return readIn(path, kind, dir.path());
}

Result<std::vector<OcrPage>> apOCRBytes(std::string_view b, std::string_view ext) {
  PrivateDir dir(ocrTools().tempRoot);
  if (dir.path().empty()) return fail(errnoError("mkdtemp", ocrTools().tempRoot, dir.err()));
  const std::string path = (fs::path(dir.path()) / ("scan." + std::string(ext))).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errnoError("open", path, errno));
  std::optional<Error> writeErr;
  for (std::size_t done = 0; done < b.size();) {
    ssize_t n = ::write(fd, b.data() + done, b.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeErr = errnoError("write", path, errno);
      break;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  // Closed before either error is returned, so the descriptor is not leaked. close can itself
  // report a failed write.
  int closed = ::close(fd);
  if (writeErr) return fail(*writeErr);
  if (closed != 0) return fail(errnoError("close", path, errno));
  return readIn(path, ext, dir.path());
}

}  // namespace tessary::ap
