#pragma once
// The suite's PDF writer: pages measured in millimetres or points with y running down from the
// top edge, the standard Helvetica and Courier fonts (Windows-1252 text), cells and wrapped
// text, lines and rectangles, JPEG/PNG/GIF pictures, links, rotation, transparency, a footer
// run on every page, a total-pages alias, and hooks through which the page importer hands in
// finished objects (form objects of imported pages).
//
// Error state: the first failure (an unknown font, a picture that can't be read) is kept;
// drawing calls do nothing while it is set, and output() reports it. clearError() drops it,
// so a caller can go on without a picture it could not use.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/pdf/fonts.h"
#include "shared/pdf/images.h"

namespace tessary::pdf {

enum class Unit { Mm, Pt };
enum class Orientation { Portrait, Landscape };

// A page size in points, portrait.
struct PageSize {
  double w;
  double h;
};
inline constexpr PageSize kLetter{612, 792};
inline constexpr PageSize kLegal{612, 1008};
inline constexpr PageSize kA4{595.28, 841.89};
inline constexpr PageSize kA5{420.94, 595.28};

// Where the position goes after a cell.
enum class Next { Right, NextLine, Below };

// Cell borders: a frame, or any of the four sides.
struct Border {
  bool l = false, t = false, r = false, b = false;
  static Border none() { return {}; }
  static Border frame() { return {true, true, true, true}; }
  static Border sides(std::string_view ltrb);  // e.g. "LB"
  bool any() const { return l || t || r || b; }
  bool all() const { return l && t && r && b; }
};

enum class Align { Left, Center, Right };

// Rectangle drawing: outline, fill, or both.
enum class Paint { Draw, Fill, DrawFill };

struct ImageSize {
  int width = 0;  // pixels
  int height = 0;
};

class Document {
 public:
  Document(Orientation orientation = Orientation::Portrait, Unit unit = Unit::Mm, PageSize size = kLetter);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // ---- error state
  bool ok() const { return !err_.has_value(); }
  const std::optional<Error>& error() const { return err_; }
  void setError(Error e);  // keeps the first error
  void clearError() { err_.reset(); }

  // ---- document set-up
  void setMargins(double left, double top, double right);
  void setLeftMargin(double v);
  void setRightMargin(double v);
  void setTopMargin(double v);
  void setAutoPageBreak(bool on, double bottomMargin);
  void setTitle(std::string_view utf8);
  void setAuthor(std::string_view utf8);
  void setSubject(std::string_view utf8);
  void setCreator(std::string_view utf8);
  // Called on every page just before it is closed (with automatic page breaks off).
  void setFooter(std::function<void()> footer) { footer_ = std::move(footer); }
  // Text that is replaced by the number of pages when the document is written ("{nb}").
  void aliasTotalPages(std::string alias = "{nb}") { alias_ = std::move(alias); }
  // Page contents are deflated unless this is turned off (readable files for tests).
  void setCompression(bool on) { compress_ = on; }

  // ---- pages
  void addPage();
  void addPage(Orientation orientation, PageSize size);
  int pageNo() const { return static_cast<int>(pages_.size()); }
  double pageWidth() const;  // of the current page, in the document's unit
  double pageHeight() const;
  double k() const { return k_; }  // points per unit
  double leftMargin() const { return lMargin_; }
  double rightMargin() const { return rMargin_; }
  double topMargin() const { return tMargin_; }
  double breakMargin() const { return bMargin_; }
  double cellMargin() const { return cMargin_; }

  // ---- position
  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double x);  // negative: from the right edge
  void setY(double y);  // also moves x to the left margin; negative: from the bottom edge
  void setXY(double x, double y);
  // To the left margin and down by h (by the last cell's height when h is negative).
  void ln(double h = -1);

  // ---- fonts and colours
  void setFont(std::string_view family, std::string_view style, double sizePt);
  void setFontSize(double sizePt);
  void setFontStyle(std::string_view style);
  double fontSizePt() const { return fontSizePt_; }
  double fontSize() const { return fontSizePt_ / k_; }  // in the document's unit
  // Width of Windows-1252 text in the current font, in the document's unit.
  double stringWidth(std::string_view text) const;
  void setDrawColor(int r, int g, int b);
  void setFillColor(int r, int g, int b);
  void setTextColor(int r, int g, int b);
  void setLineWidth(double w);
  double lineWidth() const { return lineWidth_; }

  // ---- drawing
  void line(double x1, double y1, double x2, double y2);
  void rect(double x, double y, double w, double h, Paint paint);
  void roundedRect(double x, double y, double w, double h, double r, Paint paint);
  // Text at a position (baseline), no cell.
  void text(double x, double y, std::string_view text);
  // One line of text in a w x h box (w 0: to the right margin). link is a URL or empty.
  void cell(double w, double h, std::string_view text, Border border = {}, Next next = Next::Right,
            Align align = Align::Left, bool fill = false, std::string_view link = {});
  // Text wrapped to lines h high in a box w wide (w 0: to the right margin); afterwards the
  // position is at the left margin below it. "\n" starts a new line.
  void multiCell(double w, double h, std::string_view text, Border border = {}, Align align = Align::Left,
                 bool fill = false);
  // Flowing text from the current position, wrapping at the right margin into lines h high;
  // afterwards the position is just after the last word.
  void write(double h, std::string_view text, std::string_view link = {});
  // The lines that multiCell draws for the text at width w, and how many there are.
  std::vector<std::string> splitLines(std::string_view text, double w) const;
  int lineCount(std::string_view text, double w) const;
  // A link area on the current page (y down, document's unit).
  void link(double x, double y, double w, double h, std::string_view url);

  // ---- pictures
  // Registers a picture from bytes under a name (type "JPG", "PNG", "GIF" or empty to
  // detect). A picture that can't be read sets the error state and is returned as the error.
  Result<ImageSize> registerImage(std::string_view name, std::string_view bytes, std::string_view type = {});
  // The pixel size of a registered picture.
  std::optional<ImageSize> imageSize(std::string_view name) const;
  // Draws a registered picture; a w or h of 0 follows the picture's proportions (both 0: the
  // pixel size at 96 pixels per inch).
  void image(std::string_view name, double x, double y, double w, double h, std::string_view link = {});

  // ---- transformations and transparency
  void beginTransform();  // saves the graphics state
  void rotate(double degreesCounterClockwise, double cx, double cy);
  void endTransform();
  // Fill and stroke opacity 0..1 with a blend mode name such as "Normal".
  void setAlpha(double alpha, std::string_view blendMode = "Normal");

  // ---- raw objects handed in from outside (the page importer)
  // Objects are known by a 40-character key. A body ends with "endobj\n" and may hold
  // references to other handed-in objects written as "<key> 0 R "; positions name where each
  // key starts. On output every handed-in object gets a number after the document's own, and
  // each key in a body is overwritten with that number right-aligned in 40 characters.
  void putRawTemplate(std::string_view name, std::string_view key);  // "/NAME" -> form object
  void putRawObject(std::string_view key, std::string_view body);  // a key given before is kept
  void putRawPositions(std::string_view key, const std::map<std::size_t, std::string>& positions);
  // Paints a handed-in form: scale and move in the document's unit, y measured upwards.
  void drawRawTemplate(std::string_view name, double scaleX, double scaleY, double moveX, double moveY);

  // ---- output
  // Closes the document (footer of the last page) and gives its bytes, or the error state.
  // A document is written once.
  Result<std::string> output();

  // Appends raw content to the current page (operators in points, PDF's own coordinates).
  void rawContent(std::string_view ops);

 private:
  struct Page;
  struct ImageEntry;
  struct LinkAnnot;

  bool drawable();
  void out(std::string_view s);
  void beginPage(Orientation o, PageSize size);
  void endPage();
  bool pageBreakFor(double h);
  void useFont();
  std::string textOps(double x, double y, std::string_view text) const;
  std::vector<std::string> wrap(std::string_view text, double w) const;

  std::optional<Error> err_;
  double k_;
  Orientation defOrientation_;
  PageSize defSize_;
  double wPt_ = 0, hPt_ = 0;  // current page, points
  double lMargin_, tMargin_, rMargin_, bMargin_ = 0, cMargin_;
  bool autoBreak_ = true;
  bool inFooter_ = false;
  double x_ = 0, y_ = 0, lastH_ = 0;
  std::string family_ = "Helvetica", style_;
  double fontSizePt_ = 12;
  const StandardFont* font_ = nullptr;
  std::map<std::string, int> fontIndex_;  // base font name -> resource number
  std::string drawColor_ = "0 G", fillColor_ = "0 g", textColor_ = "0 g";
  bool colorFlag_ = false;  // text colour differs from fill colour
  double lineWidth_;
  std::map<std::string, std::string> info_;
  std::function<void()> footer_;
  std::string alias_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::map<std::string, std::unique_ptr<ImageEntry>, std::less<>> images_;
  std::map<std::string, int> gstates_;                            // "/ca ... /BM" -> resource number
  std::map<std::string, std::string, std::less<>> rawTemplates_;  // name -> key
  std::map<std::string, std::string, std::less<>> rawObjects_;    // key -> body
  std::map<std::string, std::map<std::size_t, std::string>, std::less<>> rawPositions_;
  std::vector<std::string> rawOrder_;  // keys in the order they came
  bool closed_ = false;
  bool compress_ = true;
};

}  // namespace tessary::pdf
