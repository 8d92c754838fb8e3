/*
 * Turns calls made in the document's unit, with y growing downwards, into PDF operators appended
 * to the newest page's content string. The drawing methods ask drawable() first, so a standing
 * error, a missing page or a written document makes them do nothing; they then multiply by k_ and
 * take y off the page height. Colours, font and line width are remembered outside the pages,
 * because a PDF page starts with fresh graphics state and beginPage has to write them again.
 * Fonts, pictures, transparency states and handed-in objects sit in maps shared by the whole
 * document.
 */
#include "shared/pdf/document.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "shared/pdf/winansi.h"
#include "shared/pdf/zlib.h"

#include "shared/pdf/document_internal.h"

namespace tessary::pdf {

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

// Components outside 0..255 are clamped, then scaled to PDF's 0..1: 130 becomes 0.510. The
// operator chooses stroke (RG) or fill (rg), and the colour setters compare the finished strings
// to tell colours apart.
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

using detail::infoString;

Document::Document(Orientation orientation, Unit unit, PageSize size)
    : k_(unit == Unit::Mm ? 72.0 / 25.4 : 1.0), defOrientation_(orientation), defSize_(size) {
  double margin = 28.35 / k_;  // one centimetre
  lMargin_ = tMargin_ = rMargin_ = margin;
  cMargin_ = margin / 10;
  lineWidth_ = 0.567 / k_;  // 0.2 mm
  bMargin_ = 2 * margin;
  // PageSize is given in portrait, so landscape swaps the sides: Letter becomes 792 wide and 612
  // high. Setting them here lets pageWidth() and pageHeight() answer before the first page exists.
  bool land = orientation == Orientation::Landscape;
  wPt_ = land ? size.h : size.w;
  hPt_ = land ? size.w : size.h;
}

// Defined here because Page and ImageEntry are incomplete in the public header, and destroying the
// unique_ptrs needs the full types.
Document::~Document() = default;

void Document::setError(Error e) {
  if (!err_) err_ = std::move(e);
}

// More than a question: drawing without a page or after writing records an error, which then
// blocks later drawing until it is cleared.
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

// wPt_ and hPt_ already have landscape applied, so they are passed on as Portrait to avoid a
// second swap: 792 x 612 stays 792 x 612.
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
  // The footer draws on the last page and measures from its height, so it has to run before
  // beginPage adds a page and changes the size.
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
  // A PDF page begins with black for both colours, so the initial "0 G" and "0 g" need no
  // operator.
  if (drawColor_ != "0 G") out(drawColor_);
  if (fillColor_ != "0 g") out(fillColor_);
}

void Document::endPage() {
  if (footer_ && !inFooter_) {
    // The flag stops a footer that adds a page itself from being entered again. Breaks are off
    // because a footer usually sits below the break line, where a cell would otherwise open
    // another page.
    inFooter_ = true;
    bool saved = autoBreak_;
    autoBreak_ = false;
    footer_();
    autoBreak_ = saved;
    inFooter_ = false;
  }
}

// Starts a new page when a box of height h would cross the bottom margin; ending exactly on the
// line still fits. On Letter with 20 mm kept free the line is at 259.4, so y 255 with h 5 breaks.
// x is put back because beginPage resets it.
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
  // setY also resets x to the left margin, so it must come first.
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
  // Stored only once the font is known to exist, so setFontSize and setFontStyle build on a valid
  // pair.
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
  // Widths come in thousandths of the font size: 1223 at 10 pt is 12.23 pt, or about 4.31 mm.
  return static_cast<double>(textWidth1000(*f, text)) * fontSizePt_ / 1000.0 / k_;
}

void Document::setDrawColor(int r, int g, int b) {
  drawColor_ = rgb(r, g, b, "RG");
  if (!pages_.empty() && !closed_ && !err_) out(drawColor_);
}
void Document::setFillColor(int r, int g, int b) {
  fillColor_ = rgb(r, g, b, "rg");
  // PDF paints glyphs with the fill colour, so this flag records when text needs a colour of its
  // own.
  colorFlag_ = fillColor_ != textColor_;
  if (!pages_.empty() && !closed_ && !err_) out(fillColor_);
}
// Writes nothing to the page, since the operator would also recolour later filled shapes.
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
  // The rectangle starts at its top left corner, and the negative height makes it extend downwards
  // in PDF's upward y.
  out(fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re {}", x * k_, (pageHeight() - y) * k_, w * k_, -h * k_,
                  paintOp(paint)));
}

void Document::roundedRect(double x, double y, double w, double h, double r, Paint paint) {
  if (!drawable()) return;
  // A corner can't exceed half the shorter side: 30 x 10 with r 8 gets 5. The absolute values keep
  // the upper bound from falling below zero, which std::clamp doesn't allow.
  r = std::clamp(r, 0.0, std::min(std::fabs(w), std::fabs(h)) / 2);
  // About 0.5523, the control point distance at which a cubic curve closely follows a quarter
  // circle of radius 1.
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

void Document::link(double x, double y, double w, double h, std::string_view url) {
  if (!drawable()) return;
  pages_.back()->links.push_back({x * k_, (pageHeight() - y - h) * k_, w * k_, h * k_, std::string(url)});
}

// ---- pictures

Result<ImageSize> Document::registerImage(std::string_view name, std::string_view bytes,
                                          std::string_view type) {
  // A name stays bound to its first picture; new bytes under it are not even read.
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
  // A picture fills the unit square, so the matrix holds its size and lower left corner; q and Q
  // keep the matrix off later content.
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
  // The last two numbers bring the centre back to where it was. For 90 degrees about (100, 200) in
  // PDF points they are 300 and 100, and the centre maps to (-200 + 300, 100 + 100), itself.
  out(fmt::format("{:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f} cm", c, s, -s, c, px * (1 - c) + py * s,
                  py * (1 - c) - px * s));
}

void Document::setAlpha(double alpha, std::string_view blendMode) {
  if (!drawable()) return;
  static constexpr std::string_view kModes[] = {"Normal",    "Multiply",   "Screen",     "Overlay",
                                                "Darken",    "Lighten",    "ColorDodge", "ColorBurn",
                                                "HardLight", "SoftLight",  "Difference", "Exclusion",
                                                "Hue",       "Saturation", "Color",      "Luminosity"};
  // The name goes into the PDF as it stands, so only these spellings, case included, get through.
  if (std::find(std::begin(kModes), std::end(kModes), blendMode) == std::end(kModes)) {
    setError(Error::msg(fmt::format("Unknown blend mode {}.", std::string(blendMode))));
    return;
  }
  alpha = std::clamp(alpha, 0.0, 1.0);
  // Three decimals make the key, so 0.5 and 0.5001 share one state and one number; a new key gets
  // the next number.
  std::string key = fmt::format("/ca {:.3f} /CA {:.3f} /BM /{}", alpha, alpha, std::string(blendMode));
  auto [it, added] = gstates_.try_emplace(key, static_cast<int>(gstates_.size()) + 1);
  out(fmt::format("/GS{} gs", it->second));
}

// ---- raw objects

void Document::putRawTemplate(std::string_view name, std::string_view key) {
  rawTemplates_[std::string(name)] = std::string(key);
}

void Document::putRawObject(std::string_view key, std::string_view body) {
  // An object's key names one body for good; the same object handed in again is not copied.
  if (rawObjects_.contains(key)) return;
  auto it = rawObjects_.emplace(std::string(key), std::string(body)).first;
  // Reached only for a new key, so rawOrder_ holds each key once.
  rawOrder_.push_back(it->first);
}

void Document::putRawPositions(std::string_view key, const std::map<std::size_t, std::string>& positions) {
  auto it = rawPositions_.find(key);
  if (it == rawPositions_.end()) rawPositions_.emplace(std::string(key), positions);
}

void Document::drawRawTemplate(std::string_view name, double sx, double sy, double mx, double my) {
  if (!drawable()) return;
  if (!rawTemplates_.contains(name)) {
    setError(Error::msg(fmt::format("The template {} was not handed in.", std::string(name))));
    return;
  }
  // The outer q sets default line and colour values so the form doesn't inherit the page's. The
  // move is counted from the page's top edge, positive upwards: -424 on a 792 pt page gives 368.
  out(fmt::format("q 0 J 1 w 0 j 0 G 0 g\nq {:.4f} 0 0 {:.4f} {:.4f} {:.4f} cm {} Do Q\nQ", sx * k_, sy * k_,
                  mx * k_, (my + pageHeight()) * k_, std::string(name)));
}

// ---- output

}  // namespace tessary::pdf
