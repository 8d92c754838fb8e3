// Text on the page: single cells, wrapped lines and flowing text.

#include <fmt/format.h>

#include "shared/pdf/document_internal.h"

namespace tessary::pdf {

using detail::pdfString;

// Builds the operators without drawing, so that cell can join them to its own. Here y runs down
// from the top of the page while PDF's runs up from the bottom, hence the subtraction; k_ scales
// both to PDF units.
std::string Document::textOps(double x, double y, std::string_view text) const {
  std::string s =
      fmt::format("BT {:.2f} {:.2f} Td {} Tj ET", x * k_, (pageHeight() - y) * k_, pdfString(text));
  // The q and Q pair keeps this colour from lasting into later drawing.
  if (colorFlag_) s = "q " + textColor_ + " " + s + " Q";
  return s;
}

// y is the baseline of the text, and the cursor stays where it was.
void Document::text(double x, double y, std::string_view t) {
  if (!drawable()) return;
  useFont();
  out(textOps(x, y, t));
}

void Document::cell(double w, double h, std::string_view text, Border border, Next next, Align align,
                    bool fill, std::string_view link) {
  if (!drawable()) return;
  useFont();
  // Must come before x_, y_ and the page height are read, so that everything below is placed where
  // this call leaves the cursor.
  pageBreakFor(h);
  if (w == 0) w = pageWidth() - rMargin_ - x_;
  double ph = pageHeight();
  std::string s;
  if (fill || border.all()) {
    const char* op = fill ? (border.all() ? "B" : "f") : "S";
    // The height is negative because the rectangle starts at the cell's top edge and PDF's y axis
    // points up.
    s += fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re {}\n", x_ * k_, (ph - y_) * k_, w * k_, -h * k_, op);
  }
  // A partial border is drawn side by side, after the fill, which would otherwise cover the inner
  // half of each line.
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
    // The baseline lies a little below the middle: with h = 10 and a font size of 4 it is 5 + 1.2
    // = 6.2 under the top edge.
    s += textOps(x_ + dx, y_ + 0.5 * h + 0.3 * fontSize(), text);
    s += '\n';
  }
  if (!link.empty()) {
    // A link is recorded on the page and not in the drawing operators, so an empty cell can carry
    // one. Its corner is the lower left, hence y_ + h.
    pages_.back()->links.push_back({x_ * k_, (ph - y_ - h) * k_, w * k_, h * k_, std::string(link)});
  }
  if (!s.empty()) {
    // Each piece above ends in a line feed; the last one is taken off before output.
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
  // Font widths are in thousandths of the font size, so the box is converted once: 88 usable units
  // at size 4 allow 22000.
  double wmax = (w - 2 * cMargin_) * 1000.0 / fontSize();
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (c != '\r') s += c;
  }
  // Only one final line feed is dropped: "a\n" gives one line, "a\n\n" gives "a" and an empty one.
  // Empty text still gives one empty line.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  std::vector<std::string> lines;
  // i scans, j marks the start of the current line, sep is its last blank (-1 for none) and l its
  // width so far.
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
        // The blank at the break is dropped and the scan goes back to just after it, so the
        // characters carried over are measured again for the new line.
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
    // The lines share one frame: the top side goes to the first cell and the bottom side to the
    // last, while left and right go to each.
    Border b{border.l, border.t && n == 0, border.r, border.b && n + 1 == lines.size()};
    cell(w, h, lines[n], b, Next::Below, align, fill);
    if (err_) return;
  }
  x_ = lMargin_;
}

// Flows text from the cursor: the first line may start in mid-line, later ones start at the left
// margin, and the cursor ends right after the last piece so that another call can continue there.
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
  // Next::Below leaves x_ alone, so after the first line the cursor has to be set back to the
  // margin and the width measured anew.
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
          // Goes back to the start of the word. This cannot repeat for ever, since x_ now equals
          // the margin and the branch needs it to be greater.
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
    // The cell is exactly as wide as its text: l = 2500 at font size 4 gives 10.
    cell(l / 1000.0 * fontSize(), h, std::string_view(s).substr(j, i - j), {}, Next::Right, Align::Left,
         false, link);
  }
}

}  // namespace tessary::pdf
