#include "shared/pdf/document.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "shared/pdf/winansi.h"
#include "shared/pdf/zlib.h"

namespace tessary::pdf {

struct Document::LinkAnnot {
  double x, y, w, h;  // points, PDF coordinates (lower-left corner)
  std::string url;
};

struct Document::Page {
  double wPt, hPt;
  std::string content;
  std::vector<LinkAnnot> links;
};

struct Document::ImageEntry {
  ImageData data;
  int index;
};

Border Border::sides(std::string_view ltrb) {
  Border b;
  for (char c : ltrb) {
    switch (c) {
      case 'L':
      case 'l':
        b.l = true;
        break;
      case 'T':
      case 't':
        b.t = true;
        break;
      case 'R':
      case 'r':
        b.r = true;
        break;
      case 'B':
      case 'b':
        b.b = true;
        break;
      case '1':
        b = frame();
        break;
      default:
        break;
    }
  }
  return b;
}

namespace {

// A literal PDF string: the bytes with the delimiters and the backslash escaped.
std::string pdfString(std::string_view s) {
  std::string out = "(";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += ')';
  return out;
}

// A text string for the document information: plain when ASCII, else UTF-16BE with its mark.
std::string infoString(std::string_view utf8) {
  bool ascii =
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return pdfString(utf8);
  std::string hex = "<FEFF";
  auto unit = [&](unsigned v) { hex += fmt::format("{:04X}", v); };
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      std::size_t want = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      if (want && i + want <= utf8.size()) {
        char32_t v = c & (0xFF >> (want + 1));
        bool good = true;
        for (std::size_t k = 1; k < want; ++k) {
          auto cc = static_cast<unsigned char>(utf8[i + k]);
          if ((cc & 0xC0) != 0x80) good = false;
          v = (v << 6) | (cc & 0x3F);
        }
        if (good && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = want;
        }
      }
    }
    if (cp >= 0x10000) {
      unsigned v = static_cast<unsigned>(cp - 0x10000);
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
    i += len;
  }
  return hex + ">";
}

std::string rgb(int r, int g, int b, const char* op) {
  auto c = [](int v) { return std::clamp(v, 0, 255) / 255.0; };
  return fmt::format("{:.3f} {:.3f} {:.3f} {}", c(r), c(g), c(b), op);
}

const char* paintOp(Paint p) {
  switch (p) {
    case Paint::Fill:
      return "f";
    case Paint::DrawFill:
      return "B";
    default:
      return "S";
  }
}

}  // namespace

Document::Document(Orientation orientation, Unit unit, PageSize size)
    : k_(unit == Unit::Mm ? 72.0 / 25.4 : 1.0), defOrientation_(orientation), defSize_(size) {
  double margin = 28.35 / k_;  // one centimetre
  lMargin_ = tMargin_ = rMargin_ = margin;
  cMargin_ = margin / 10;
  lineWidth_ = 0.567 / k_;  // 0.2 mm
  bMargin_ = 2 * margin;
  bool land = orientation == Orientation::Landscape;
  wPt_ = land ? size.h : size.w;
  hPt_ = land ? size.w : size.h;
}

Document::~Document() = default;

void Document::setError(Error e) {
  if (!err_) err_ = std::move(e);
}

bool Document::drawable() {
  if (err_) return false;
  if (pages_.empty() || closed_) {
    setError(Error::msg(closed_ ? "The document is already written." : "No page has been added."));
    return false;
  }
  return true;
}

void Document::out(std::string_view s) {
  pages_.back()->content.append(s);
  pages_.back()->content += '\n';
}

void Document::rawContent(std::string_view ops) {
  if (drawable()) out(ops);
}

// ---- set-up

void Document::setMargins(double left, double top, double right) {
  lMargin_ = left;
  tMargin_ = top;
  rMargin_ = right < 0 ? left : right;
}
void Document::setLeftMargin(double v) {
  lMargin_ = v;
  if (!pages_.empty() && x_ < v) x_ = v;
}
void Document::setRightMargin(double v) { rMargin_ = v; }
void Document::setTopMargin(double v) { tMargin_ = v; }
void Document::setAutoPageBreak(bool on, double bottomMargin) {
  autoBreak_ = on;
  bMargin_ = bottomMargin;
}
void Document::setTitle(std::string_view s) { info_["Title"] = infoString(s); }
void Document::setAuthor(std::string_view s) { info_["Author"] = infoString(s); }
void Document::setSubject(std::string_view s) { info_["Subject"] = infoString(s); }
void Document::setCreator(std::string_view s) { info_["Creator"] = infoString(s); }

// ---- pages

double Document::pageWidth() const { return wPt_ / k_; }
double Document::pageHeight() const { return hPt_ / k_; }

void Document::addPage() {
  if (pages_.empty()) {
    addPage(defOrientation_, defSize_);
  } else {
    // A new page keeps the size of the one before.
    addPage(Orientation::Portrait, PageSize{wPt_, hPt_});
  }
}

void Document::addPage(Orientation o, PageSize size) {
  if (err_ || closed_) return;
  if (!pages_.empty()) endPage();
  beginPage(o, size);
}

void Document::beginPage(Orientation o, PageSize size) {
  bool land = o == Orientation::Landscape;
  wPt_ = land ? size.h : size.w;
  hPt_ = land ? size.w : size.h;
  auto p = std::make_unique<Page>();
  p->wPt = wPt_;
  p->hPt = hPt_;
  pages_.push_back(std::move(p));
  x_ = lMargin_;
  y_ = tMargin_;
  out(fmt::format("{:.2f} w", lineWidth_ * k_));
  if (font_) out(fmt::format("BT /F{} {:.2f} Tf ET", fontIndex_[font_->baseFont], fontSizePt_));
  if (drawColor_ != "0 G") out(drawColor_);
  if (fillColor_ != "0 g") out(fillColor_);
}

void Document::endPage() {
  if (footer_ && !inFooter_) {
    inFooter_ = true;
    bool saved = autoBreak_;
    autoBreak_ = false;
    footer_();
    autoBreak_ = saved;
    inFooter_ = false;
  }
}

bool Document::pageBreakFor(double h) {
  if (!autoBreak_ || y_ + h <= pageHeight() - bMargin_) return false;
  double x = x_;
  addPage();
  x_ = x;
  return true;
}

// ---- position

void Document::setX(double x) { x_ = x >= 0 ? x : pageWidth() + x; }
void Document::setY(double y) {
  x_ = lMargin_;
  y_ = y >= 0 ? y : pageHeight() + y;
}
void Document::setXY(double x, double y) {
  setY(y);
  setX(x);
}
void Document::ln(double h) {
  x_ = lMargin_;
  y_ += h < 0 ? lastH_ : h;
}

// ---- fonts and colours

void Document::setFont(std::string_view family, std::string_view style, double sizePt) {
  if (err_) return;
  const StandardFont* f = findStandardFont(family, style);
  if (!f) {
    setError(Error::msg(fmt::format("Unknown font {} {}.", std::string(family), std::string(style))));
    return;
  }
  family_ = family;
  style_ = style;
  if (sizePt > 0) fontSizePt_ = sizePt;
  font_ = f;
  if (!fontIndex_.contains(f->baseFont)) {
    int n = static_cast<int>(fontIndex_.size()) + 1;
    fontIndex_[f->baseFont] = n;
  }
  if (!pages_.empty() && !closed_) {
    out(fmt::format("BT /F{} {:.2f} Tf ET", fontIndex_[f->baseFont], fontSizePt_));
  }
}

void Document::setFontSize(double sizePt) { setFont(family_, style_, sizePt); }
void Document::setFontStyle(std::string_view style) { setFont(family_, style, fontSizePt_); }

void Document::useFont() {
  if (!font_) setFont("Helvetica", "", fontSizePt_);
}

double Document::stringWidth(std::string_view text) const {
  const StandardFont* f = font_ ? font_ : findStandardFont("Helvetica", "");
  return static_cast<double>(textWidth1000(*f, text)) * fontSizePt_ / 1000.0 / k_;
}

void Document::setDrawColor(int r, int g, int b) {
  drawColor_ = rgb(r, g, b, "RG");
  if (!pages_.empty() && !closed_ && !err_) out(drawColor_);
}
void Document::setFillColor(int r, int g, int b) {
  fillColor_ = rgb(r, g, b, "rg");
  colorFlag_ = fillColor_ != textColor_;
  if (!pages_.empty() && !closed_ && !err_) out(fillColor_);
}
void Document::setTextColor(int r, int g, int b) {
  textColor_ = rgb(r, g, b, "rg");
  colorFlag_ = fillColor_ != textColor_;
}
void Document::setLineWidth(double w) {
  lineWidth_ = w;
  if (!pages_.empty() && !closed_ && !err_) out(fmt::format("{:.2f} w", w * k_));
}

// ---- drawing

void Document::line(double x1, double y1, double x2, double y2) {
  if (!drawable()) return;
  double h = pageHeight();
  out(fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l S", x1 * k_, (h - y1) * k_, x2 * k_, (h - y2) * k_));
}

void Document::rect(double x, double y, double w, double h, Paint paint) {
  if (!drawable()) return;
  out(fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re {}", x * k_, (pageHeight() - y) * k_, w * k_, -h * k_,
                  paintOp(paint)));
}

void Document::roundedRect(double x, double y, double w, double h, double r, Paint paint) {
  if (!drawable()) return;
  r = std::clamp(r, 0.0, std::min(std::fabs(w), std::fabs(h)) / 2);
  const double kap = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);
  double X = x * k_, T = (pageHeight() - y) * k_, W = w * k_, H = h * k_, R = r * k_, C = R * kap;
  double B = T - H, Rt = X + W;
  auto p = [](double a) { return fmt::format("{:.2f}", a); };
  std::string s;
  s += p(X + R) + " " + p(T) + " m\n";
  s += p(Rt - R) + " " + p(T) + " l\n";
  s += p(Rt - R + C) + " " + p(T) + " " + p(Rt) + " " + p(T - R + C) + " " + p(Rt) + " " + p(T - R) + " c\n";
  s += p(Rt) + " " + p(B + R) + " l\n";
  s += p(Rt) + " " + p(B + R - C) + " " + p(Rt - R + C) + " " + p(B) + " " + p(Rt - R) + " " + p(B) + " c\n";
  s += p(X + R) + " " + p(B) + " l\n";
  s += p(X + R - C) + " " + p(B) + " " + p(X) + " " + p(B + R - C) + " " + p(X) + " " + p(B + R) + " c\n";
  s += p(X) + " " + p(T - R) + " l\n";
  s += p(X) + " " + p(T - R + C) + " " + p(X + R - C) + " " + p(T) + " " + p(X + R) + " " + p(T) + " c\n";
  s += std::string("h ") + paintOp(paint);
  out(s);
}

std::string Document::textOps(double x, double y, std::string_view text) const {
  std::string s =
      fmt::format("BT {:.2f} {:.2f} Td {} Tj ET", x * k_, (pageHeight() - y) * k_, pdfString(text));
  if (colorFlag_) s = "q " + textColor_ + " " + s + " Q";
  return s;
}

void Document::text(double x, double y, std::string_view t) {
  if (!drawable()) return;
  useFont();
  out(textOps(x, y, t));
}

void Document::cell(double w, double h, std::string_view text, Border border, Next next, Align align,
                    bool fill, std::string_view link) {
  if (!drawable()) return;
  useFont();
  pageBreakFor(h);
  if (w == 0) w = pageWidth() - rMargin_ - x_;
  double ph = pageHeight();
  std::string s;
  if (fill || border.all()) {
    const char* op = fill ? (border.all() ? "B" : "f") : "S";
    s += fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re {}\n", x_ * k_, (ph - y_) * k_, w * k_, -h * k_, op);
  }
  if (border.any() && !border.all()) {
    auto seg = [&](double ax, double ay, double bx, double by) {
      s += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l S\n", ax * k_, (ph - ay) * k_, bx * k_,
                       (ph - by) * k_);
    };
    if (border.l) seg(x_, y_, x_, y_ + h);
    if (border.t) seg(x_, y_, x_ + w, y_);
    if (border.r) seg(x_ + w, y_, x_ + w, y_ + h);
    if (border.b) seg(x_, y_ + h, x_ + w, y_ + h);
  }
  if (!text.empty()) {
    double sw = stringWidth(text);
    double dx = align == Align::Right ? w - cMargin_ - sw : align == Align::Center ? (w - sw) / 2 : cMargin_;
    s += textOps(x_ + dx, y_ + 0.5 * h + 0.3 * fontSize(), text);
    s += '\n';
  }
  if (!link.empty()) {
    pages_.back()->links.push_back({x_ * k_, (ph - y_ - h) * k_, w * k_, h * k_, std::string(link)});
  }
  if (!s.empty()) {
    s.pop_back();
    out(s);
  }
  lastH_ = h;
  switch (next) {
    case Next::Right:
      x_ += w;
      break;
    case Next::NextLine:
      x_ = lMargin_;
      y_ += h;
      break;
    case Next::Below:
      y_ += h;
      break;
  }
}

std::vector<std::string> Document::wrap(std::string_view text, double w) const {
  const StandardFont* f = font_ ? font_ : findStandardFont("Helvetica", "");
  double wmax = (w - 2 * cMargin_) * 1000.0 / fontSize();
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (c != '\r') s += c;
  }
  if (!s.empty() && s.back() == '\n') s.pop_back();
  std::vector<std::string> lines;
  std::size_t i = 0, j = 0, nb = s.size();
  long sep = -1;
  double l = 0;
  while (i < nb) {
    char c = s[i];
    if (c == '\n') {
      lines.emplace_back(s.substr(j, i - j));
      j = ++i;
      sep = -1;
      l = 0;
      continue;
    }
    if (c == ' ') sep = static_cast<long>(i);
    l += (*f->widths)[static_cast<unsigned char>(c)];
    if (l > wmax) {
      if (sep < 0) {
        if (i == j) ++i;  // a single character wider than the box still takes a line
        lines.emplace_back(s.substr(j, i - j));
      } else {
        lines.emplace_back(s.substr(j, static_cast<std::size_t>(sep) - j));
        i = static_cast<std::size_t>(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
      if (j == nb) return lines;  // the text ended exactly at a wrap: no empty line after it
    } else {
      ++i;
    }
  }
  lines.emplace_back(s.substr(j, i - j));
  return lines;
}

std::vector<std::string> Document::splitLines(std::string_view text, double w) const {
  return wrap(text, w == 0 ? pageWidth() - rMargin_ - x_ : w);
}

int Document::lineCount(std::string_view text, double w) const {
  return static_cast<int>(splitLines(text, w).size());
}

void Document::multiCell(double w, double h, std::string_view text, Border border, Align align, bool fill) {
  if (!drawable()) return;
  useFont();
  if (w == 0) w = pageWidth() - rMargin_ - x_;
  auto lines = wrap(text, w);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    Border b{border.l, border.t && n == 0, border.r, border.b && n + 1 == lines.size()};
    cell(w, h, lines[n], b, Next::Below, align, fill);
    if (err_) return;
  }
  x_ = lMargin_;
}

void Document::write(double h, std::string_view text, std::string_view link) {
  if (!drawable()) return;
  useFont();
  std::string s;
  for (char c : text) {
    if (c != '\r') s += c;
  }
  double w = pageWidth() - rMargin_ - x_;
  auto widthMax = [&] { return (w - 2 * cMargin_) * 1000.0 / fontSize(); };
  double wmax = widthMax();
  std::size_t i = 0, j = 0, nb = s.size();
  long sep = -1;
  double l = 0;
  bool firstLine = true;
  auto toNextLine = [&] {
    if (firstLine) {
      x_ = lMargin_;
      w = pageWidth() - rMargin_ - x_;
      wmax = widthMax();
      firstLine = false;
    }
  };
  while (i < nb && !err_) {
    char c = s[i];
    if (c == '\n') {
      cell(w, h, std::string_view(s).substr(j, i - j), {}, Next::Below, Align::Left, false, link);
      j = ++i;
      sep = -1;
      l = 0;
      toNextLine();
      continue;
    }
    if (c == ' ') sep = static_cast<long>(i);
    l += (*font_->widths)[static_cast<unsigned char>(c)];
    if (l > wmax) {
      if (sep < 0) {
        if (x_ > lMargin_) {
          // The word does not fit after earlier text: start it on the next line.
          x_ = lMargin_;
          y_ += h;
          w = pageWidth() - rMargin_ - x_;
          wmax = widthMax();
          firstLine = false;
          i = j;
          l = 0;
          continue;
        }
        if (i == j) ++i;
        cell(w, h, std::string_view(s).substr(j, i - j), {}, Next::Below, Align::Left, false, link);
      } else {
        cell(w, h, std::string_view(s).substr(j, static_cast<std::size_t>(sep) - j), {}, Next::Below,
             Align::Left, false, link);
        i = static_cast<std::size_t>(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
      toNextLine();
    } else {
      ++i;
    }
  }
  if (i != j && !err_) {
    cell(l / 1000.0 * fontSize(), h, std::string_view(s).substr(j, i - j), {}, Next::Right, Align::Left,
         false, link);
  }
}

void Document::link(double x, double y, double w, double h, std::string_view url) {
  if (!drawable()) return;
  pages_.back()->links.push_back({x * k_, (pageHeight() - y - h) * k_, w * k_, h * k_, std::string(url)});
}

// ---- pictures

Result<ImageSize> Document::registerImage(std::string_view name, std::string_view bytes,
                                          std::string_view type) {
  if (auto it = images_.find(name); it != images_.end()) {
    return ImageSize{it->second->data.width, it->second->data.height};
  }
  auto img = loadImage(bytes, type);
  if (!img) {
    Error e = Error::wrap(fmt::format("picture {}", std::string(name)), img.error());
    setError(e);
    return fail(e);
  }
  auto entry = std::make_unique<ImageEntry>();
  entry->data = std::move(*img);
  entry->index = static_cast<int>(images_.size()) + 1;
  ImageSize size{entry->data.width, entry->data.height};
  images_.emplace(std::string(name), std::move(entry));
  return size;
}

std::optional<ImageSize> Document::imageSize(std::string_view name) const {
  auto it = images_.find(name);
  if (it == images_.end()) return std::nullopt;
  return ImageSize{it->second->data.width, it->second->data.height};
}

void Document::image(std::string_view name, double x, double y, double w, double h, std::string_view link) {
  if (!drawable()) return;
  auto it = images_.find(name);
  if (it == images_.end()) {
    setError(Error::msg(fmt::format("The picture {} is not registered.", std::string(name))));
    return;
  }
  const ImageData& d = it->second->data;
  if (w == 0 && h == 0) {
    w = d.width * 72.0 / 96.0 / k_;
    h = d.height * 72.0 / 96.0 / k_;
  } else if (w == 0) {
    w = h * d.width / d.height;
  } else if (h == 0) {
    h = w * d.height / d.width;
  }
  out(fmt::format("q {:.2f} 0 0 {:.2f} {:.2f} {:.2f} cm /I{} Do Q", w * k_, h * k_, x * k_,
                  (pageHeight() - (y + h)) * k_, it->second->index));
  if (!link.empty()) this->link(x, y, w, h, link);
}

// ---- transformations and transparency

void Document::beginTransform() {
  if (drawable()) out("q");
}
void Document::endTransform() {
  if (drawable()) out("Q");
}
void Document::rotate(double degrees, double cx, double cy) {
  if (!drawable()) return;
  double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  double px = cx * k_, py = (pageHeight() - cy) * k_;
  out(fmt::format("{:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f} cm", c, s, -s, c, px * (1 - c) + py * s,
                  py * (1 - c) - px * s));
}

void Document::setAlpha(double alpha, std::string_view blendMode) {
  if (!drawable()) return;
  static constexpr std::string_view kModes[] = {"Normal",    "Multiply",   "Screen",     "Overlay",
                                                "Darken",    "Lighten",    "ColorDodge", "ColorBurn",
                                                "HardLight", "SoftLight",  "Difference", "Exclusion",
                                                "Hue",       "Saturation", "Color",      "Luminosity"};
  if (std::find(std::begin(kModes), std::end(kModes), blendMode) == std::end(kModes)) {
    setError(Error::msg(fmt::format("Unknown blend mode {}.", std::string(blendMode))));
    return;
  }
  alpha = std::clamp(alpha, 0.0, 1.0);
  std::string key = fmt::format("/ca {:.3f} /CA {:.3f} /BM /{}", alpha, alpha, std::string(blendMode));
  auto [it, added] = gstates_.try_emplace(key, static_cast<int>(gstates_.size()) + 1);
  out(fmt::format("/GS{} gs", it->second));
}

// ---- raw objects

void Document::putRawTemplate(std::string_view name, std::string_view key) {
  rawTemplates_[std::string(name)] = std::string(key);
}

void Document::putRawObject(std::string_view key, std::string body) {
  auto [it, added] = rawObjects_.try_emplace(std::string(key), std::move(body));
  if (added) rawOrder_.push_back(it->first);
}

void Document::putRawPositions(std::string_view key, std::map<std::size_t, std::string> positions) {
  rawPositions_[std::string(key)] = std::move(positions);
}

void Document::drawRawTemplate(std::string_view name, double sx, double sy, double mx, double my) {
  if (!drawable()) return;
  if (!rawTemplates_.contains(name)) {
    setError(Error::msg(fmt::format("The template {} was not handed in.", std::string(name))));
    return;
  }
  out(fmt::format("q 0 J 1 w 0 j 0 G 0 g\nq {:.4f} 0 0 {:.4f} {:.4f} {:.4f} cm {} Do Q\nQ", sx * k_, sy * k_,
                  mx * k_, (my + pageHeight()) * k_, std::string(name)));
}

// ---- output

Result<std::string> Document::output() {
  if (err_) return fail(*err_);
  if (closed_) return failMsg("The document is already written.");
  if (pages_.empty()) addPage();
  endPage();
  if (err_) return fail(*err_);
  closed_ = true;

  const int nPages = static_cast<int>(pages_.size());
  std::string total = std::to_string(nPages);
  // Object numbers: catalog 1, page tree 2, each page and its content, fonts, pictures (and
  // their masks), graphics states, the shared resources, the information, handed-in objects.
  int n = 2 + 2 * nPages;
  std::map<int, std::string> fontByIndex;
  for (auto& [base, idx] : fontIndex_) fontByIndex[idx] = base;
  int firstFont = n + 1;
  n += static_cast<int>(fontByIndex.size());
  std::map<int, const ImageEntry*> imageByIndex;
  for (auto& [name, e] : images_) imageByIndex[e->index] = e.get();
  std::map<int, int> imageObj, maskObj;
  for (auto& [idx, e] : imageByIndex) {
    imageObj[idx] = ++n;
    if (!e->data.alpha.empty()) maskObj[idx] = ++n;
  }
  std::map<int, std::string> gsByIndex;
  for (auto& [key, idx] : gstates_) gsByIndex[idx] = key;
  int firstGs = n + 1;
  n += static_cast<int>(gsByIndex.size());
  int resourcesObj = ++n;
  int infoObj = ++n;
  // Handed-in objects that no template reaches (older copies of a template) are left out.
  std::set<std::string, std::less<>> reach;
  std::vector<std::string> todo;
  for (auto& [name, key] : rawTemplates_) todo.push_back(key);
  while (!todo.empty()) {
    std::string key = std::move(todo.back());
    todo.pop_back();
    if (!rawObjects_.contains(key) || !reach.insert(key).second) continue;
    if (auto pos = rawPositions_.find(key); pos != rawPositions_.end()) {
      for (auto& [at, ref] : pos->second) todo.push_back(ref);
    }
  }
  std::map<std::string, int, std::less<>> rawNum;
  for (auto& key : rawOrder_) {
    if (reach.contains(key)) rawNum[key] = ++n;
  }
  const int count = n;

  std::vector<std::size_t> offsets(static_cast<std::size_t>(count) + 1, 0);
  std::size_t estimate = 4096 + 512 * static_cast<std::size_t>(count);
  for (auto& [idx, e] : imageByIndex) estimate += e->data.data.size() + e->data.alpha.size();
  for (auto& p : pages_) estimate += p->content.size();
  for (auto& [key, body] : rawObjects_) estimate += body.size();
  std::string pdf;
  pdf.reserve(estimate);
  pdf += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  auto begin = [&](int num) {
    offsets[static_cast<std::size_t>(num)] = pdf.size();
    pdf += fmt::format("{} 0 obj\n", num);
  };
  auto stream = [&](int num, std::string dict, std::string_view data) {
    begin(num);
    pdf += fmt::format("<<{} /Length {}>>\nstream\n", dict, data.size());
    pdf.append(data);
    pdf += "\nendstream\nendobj\n";
  };

  begin(1);
  pdf += "<</Type /Catalog /Pages 2 0 R>>\nendobj\n";
  begin(2);
  pdf += "<</Type /Pages /Kids [";
  for (int i = 0; i < nPages; ++i) pdf += fmt::format("{} 0 R ", 3 + 2 * i);
  pdf += fmt::format("] /Count {}>>\nendobj\n", nPages);
  for (int i = 0; i < nPages; ++i) {
    Page& p = *pages_[static_cast<std::size_t>(i)];
    begin(3 + 2 * i);
    pdf += fmt::format(
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 {:.2f} {:.2f}] /Resources {} 0 R /Contents {} 0 R", p.wPt,
        p.hPt, resourcesObj, 4 + 2 * i);
    if (!p.links.empty()) {
      pdf += " /Annots [";
      for (auto& l : p.links) {
        pdf += fmt::format(
            "<</Type /Annot /Subtype /Link /Rect [{:.2f} {:.2f} {:.2f} {:.2f}] /Border [0 0 0] /A <</S /URI "
            "/URI {}>>>>",
            l.x, l.y, l.x + l.w, l.y + l.h, pdfString(l.url));
      }
      pdf += "]";
    }
    pdf += ">>\nendobj\n";
    std::string content = std::move(p.content);
    if (!alias_.empty()) {
      for (std::size_t at = content.find(alias_); at != std::string::npos;
           at = content.find(alias_, at + total.size())) {
        content.replace(at, alias_.size(), total);
      }
    }
    if (compress_) {
      stream(4 + 2 * i, "/Filter /FlateDecode", zlibCompress(content));
    } else {
      stream(4 + 2 * i, "", content);
    }
  }
  for (auto& [idx, base] : fontByIndex) {
    begin(firstFont + idx - 1);
    pdf += fmt::format("<</Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding>>\nendobj\n",
                       base);
  }
  for (auto& [idx, e] : imageByIndex) {
    const ImageData& d = e->data;
    std::string dict = fmt::format(
        "/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} /BitsPerComponent {} /Filter {}",
        d.width, d.height, d.colorSpace, d.bitsPerComponent, d.filter);
    if (!d.extra.empty()) dict += " " + d.extra;
    if (maskObj.contains(idx)) dict += fmt::format(" /SMask {} 0 R", maskObj[idx]);
    stream(imageObj[idx], dict, d.data);
    if (maskObj.contains(idx)) {
      stream(maskObj[idx],
             fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode",
                         d.width, d.height),
             d.alpha);
    }
  }
  for (auto& [idx, key] : gsByIndex) {
    begin(firstGs + idx - 1);
    pdf += fmt::format("<</Type /ExtGState {}>>\nendobj\n", key);
  }
  begin(resourcesObj);
  pdf += "<</ProcSet [/PDF /Text /ImageB /ImageC /ImageI]";
  if (!fontByIndex.empty()) {
    pdf += " /Font <<";
    for (auto& [idx, base] : fontByIndex) pdf += fmt::format("/F{} {} 0 R ", idx, firstFont + idx - 1);
    pdf += ">>";
  }
  if (!imageByIndex.empty() || !rawTemplates_.empty()) {
    pdf += " /XObject <<";
    for (auto& [idx, e] : imageByIndex) pdf += fmt::format("/I{} {} 0 R ", idx, imageObj[idx]);
    for (auto& [name, key] : rawTemplates_) {
      auto it = rawNum.find(key);
      if (it == rawNum.end()) {
        err_ = Error::msg(fmt::format("The form object of template {} was not handed in.", name));
        return fail(*err_);
      }
      pdf += fmt::format("{} {} 0 R ", name, it->second);
    }
    pdf += ">>";
  }
  if (!gsByIndex.empty()) {
    pdf += " /ExtGState <<";
    for (auto& [idx, key] : gsByIndex) pdf += fmt::format("/GS{} {} 0 R ", idx, firstGs + idx - 1);
    pdf += ">>";
  }
  pdf += ">>\nendobj\n";
  begin(infoObj);
  pdf += "<</Producer (Tessary)";
  for (auto& [k, v] : info_) pdf += fmt::format(" /{} {}", k, v);
  pdf += ">>\nendobj\n";
  for (auto& key : rawOrder_) {
    if (!reach.contains(key)) continue;
    std::string body = rawObjects_[key];
    if (auto pos = rawPositions_.find(key); pos != rawPositions_.end()) {
      for (auto& [at, ref] : pos->second) {
        auto target = rawNum.find(ref);
        if (target == rawNum.end() || at + ref.size() > body.size() ||
            std::string_view(body).substr(at, ref.size()) != ref) {
          // A reference to an object nobody handed in would dangle in the file.
          err_ = Error::msg("An imported object refers to an object that was not handed in.");
          return fail(*err_);
        }
        std::string num = fmt::format("{:>{}}", target->second, ref.size());
        body.replace(at, ref.size(), num);
      }
    }
    begin(rawNum[key]);
    pdf += body;
  }
  std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", count + 1);
  for (int i = 1; i <= count; ++i)
    pdf += fmt::format("{:010d} 00000 n \n", offsets[static_cast<std::size_t>(i)]);
  pdf += fmt::format("trailer\n<</Size {} /Root 1 0 R /Info {} 0 R>>\nstartxref\n{}\n%%EOF\n", count + 1,
                     infoObj, xref);
  return pdf;
}

}  // namespace tessary::pdf
