// The report engine: pages of detail bands, their drawing commands and the
// one painting routine shared by the preview, the printer, the PDF file and
// the page images.
#include "desktop/report_engine.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/plain_reason.h"
#include "host/output/report_line.h"
#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::desktop {
namespace {

// Geometry of the report, thousandths of an inch.
constexpr int kPageWidth = 11000;  // US Letter, long side horizontal
constexpr int kPageHeight = 8500;
constexpr int kHeaderX = 167;  // page header band
constexpr int kHeaderY = 240;
constexpr int kHeaderWidth = 10656;
constexpr int kBodyX = 167;  // page body: where the first detail band starts
constexpr int kBodyY = 1646;
constexpr int kBodyWidth = 10646;
constexpr int kBodyHeight = 6531;
constexpr int kLandscapeBodyHeight = 6490;
constexpr int kDetailHeight = 146;
constexpr int kLineSpacing = kDetailHeight;  // tops of one line are closer than this
constexpr int kHeadingY1 = 917;              // the two lines of column headings
constexpr int kHeadingY2 = 1104;

// Fonts of the design.
constexpr const char* kTypeface = "Arial";
constexpr double kPoints = 6;
constexpr double kTitlePoints = 7;
constexpr double kMaxPoints = 144;
constexpr const char* kTitle = "Cálculo Semestral de Retención en la Fuente";

// Style bits of the device settings' font style: the weight in the low
// bits (400 regular, 700 bold), then italic, underline and strike-out.
constexpr std::int32_t kStyleWeightMask = 0x07FF;
constexpr std::int32_t kStyleBoldWeight = 700;
constexpr std::int32_t kStyleItalic = 0x1000;
constexpr std::int32_t kStyleUnderline = 0x2000;

constexpr int kPdfDpi = 600;
constexpr int kMaxImageDpi = 1200;

struct Heading {
  int x;
  const char* text;
};

// clang-format off
constexpr std::array<Heading, 11> kHeadings1 = {{
  {1750, "Procedimiento"}, {2271, "Porcentaje"}, {3042, "Devengados"},
  {4083, "Deducción Pensiones y AFC"}, {5250, "Variables del Trabajador Deducibles"},
  {6719, "Deducción de Salud"}, {7740, "Salario"}, {8354, "Base "}, {9042, "Base"},
  {9417, "Fecha"}, {9927, "Divisor en Meses"},
}};
constexpr std::array<Heading, 21> kHeadings2 = {{
  {146, "Empleado"}, {552, "Apellidos         Nombre"}, {1823, "Ant."}, {2042, "Act."},
  {2281, "Ant."}, {2458, "Act."}, {2906, "Base"}, {3427, "Promedio"}, {4240, "Base"},
  {4740, "Promedio"}, {5229, "Vivienda"}, {5646, "Salud Prep"}, {6073, "Dependiente"},
  {6688, "Base"}, {7219, "Promedio"}, {7729, "Excento"}, {8292, "Gravable"}, {9052, "UVT"},
  {9302, "Antiguedad"}, {9865, "Dev      Ded"}, {10375, "Salud"},
}};
// clang-format on

struct Font {
  std::string typeface = kTypeface;
  double points = kPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  unsigned color = 0;  // 0xRRGGBB
};

// A COLORREF (0x00BBGGRR) as 0xRRGGBB.  Negative values ("no colour" and
// the system colours, which have the high bit set) keep the text black.
unsigned RgbOf(std::int32_t colorref) {
  if (colorref < 0) return 0;
  const auto v = static_cast<std::uint32_t>(colorref);
  const std::uint32_t r = v & 0xFFu;
  const std::uint32_t g = (v >> 8) & 0xFFu;
  const std::uint32_t b = (v >> 16) & 0xFFu;
  return (r << 16) | (g << 8) | b;
}

// The font of a control: the designed one, or the one of the device
// settings when the user chose a font for the whole report.
Font ControlFont(const host::ReportSetup& s, double designed_points) {
  Font f;
  f.points = designed_points;
  if (!s.select_font) return f;
  const std::string_view face = host::Clip(host::LeftTrim(s.typeface));
  if (!face.empty()) f.typeface = std::string(face);
  if (s.font_size > 0) f.points = std::min(static_cast<double>(s.font_size), kMaxPoints);
  f.color = RgbOf(s.font_color);
  const std::int32_t style = s.font_style < 0 ? 0 : s.font_style;
  f.bold = (style & kStyleWeightMask) >= kStyleBoldWeight;
  f.italic = (style & kStyleItalic) != 0;
  f.underline = (style & kStyleUnderline) != 0;
  return f;
}

QFont QtFont(const Font& f, double points) {
  QFont q(QString::fromStdString(f.typeface));
  q.setPointSizeF(points);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  return q;
}

QString QtText(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

int Round(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6)));
}

// Text sizes in thousandths of an inch, from the font's metrics at 1000
// dots an inch.  Without a GUI application (no font database) the sizes
// are estimated from the em of the font.
class Measure {
 public:
  explicit Measure(const Font& f) : em_(f.points * 1000.0 / 72.0) {
    if (qGuiApp == nullptr) return;
    device_.setDotsPerMeterX(kDotsPerMeter);
    device_.setDotsPerMeterY(kDotsPerMeter);
    metrics_.emplace(QtFont(f, f.points), &device_);
  }

  int Width(std::string_view text) const {
    if (metrics_) return Round(std::ceil(metrics_->horizontalAdvance(QtText(text))));
    return Round(std::ceil(static_cast<double>(host::CharCount(text)) * em_ * kAverageAdvance));
  }
  int DigitWidth() const {
    if (metrics_) return Round(metrics_->horizontalAdvance(QLatin1Char('0')));
    return Round(em_ * kAverageAdvance);
  }
  int SpaceWidth() const {
    if (metrics_) return Round(std::ceil(metrics_->horizontalAdvance(QLatin1Char(' '))));
    return Round(std::ceil(em_ * kSpaceAdvance));
  }
  int Height() const {
    if (metrics_) return Round(std::ceil(metrics_->height()));
    return Round(std::ceil(em_ * kLineHeight));
  }

 private:
  static constexpr int kDotsPerMeter = 39370;  // 1000 dots an inch
  static constexpr double kAverageAdvance = 0.556;
  static constexpr double kSpaceAdvance = 0.278;
  static constexpr double kLineHeight = 1.15;
  double em_;
  QImage device_{1, 1, QImage::Format_RGB32};
  std::optional<QFontMetricsF> metrics_;
};

// The part of a text that shows: a right-aligned number's leading spaces
// only pad it to its picture.
std::string_view Inked(const DrawText& t) {
  return t.align == DrawText::Align::Right ? host::LeftTrim(t.text) : std::string_view(t.text);
}

// The smallest size a text is condensed to; below it a text is unreadable
// on paper anyway.
constexpr double kMinPoints = 1;

// Adds the controls of one page to its drawing.  The controls of a line
// are collected first and then fitted: each text gets a box that ends a
// space before the next control on its line, and a text wider than its box
// is drawn at a smaller size rather than cut, so that no two texts touch
// and no figure is lost.
class PageBuilder {
 public:
  PageBuilder(const host::ReportSetup& setup, PageDrawing* out)
      : out_(out),
        font_(ControlFont(setup, kPoints)),
        title_font_(ControlFont(setup, kTitlePoints)),
        measure_(font_),
        title_measure_(title_font_) {}

  // A text at its left edge, as written; a width of 0 sizes the box to the
  // content.
  void Left(int x, int y, std::string_view text, int width = 0) {
    Add(x, y, width, text, font_, measure_, DrawText::Align::Left);
  }

  // A field's text at its left edge, without the spaces its picture pads
  // it with.
  void Field(int x, int y, std::string_view text, int width = 0) {
    Left(x, y, host::Clip(text), width);
  }

  // A number right-aligned in the width of its picture.
  void Number(int x, int y, std::string_view text, const host::Picture& picture) {
    Add(x, y, picture.width * measure_.DigitWidth(), host::Clip(text), font_, measure_,
        DrawText::Align::Right);
  }

  void Title(int x, int y, std::string_view text) {
    Add(x, y, 0, text, title_font_, title_measure_, DrawText::Align::Center);
  }

  // Fits the controls collected so far, which end at `right_edge`, and adds
  // them to the drawing.
  void EndLine(int right_edge) {
    for (std::size_t i = 0; i < pending_.size(); ++i) Fit(i, right_edge);
    for (Pending& p : pending_) out_->texts.push_back(std::move(p.text));
    pending_.clear();
  }

 private:
  struct Pending {
    DrawText text;
    int width;  // given by the layout (the picture's for numbers); 0: the content's
    const Font* font;
    const Measure* measure;
  };

  void Add(int x, int y, int width, std::string_view text, const Font& f, const Measure& m,
           DrawText::Align align) {
    DrawText t;
    t.x = x;
    t.y = y;
    t.height = m.Height();
    t.text = std::string(text);
    t.typeface = f.typeface;
    t.points = f.points;
    t.bold = f.bold;
    t.italic = f.italic;
    t.underline = f.underline;
    t.color = f.color;
    t.align = align;
    pending_.push_back({std::move(t), width, &f, &m});
  }

  // The box of a control: its given width, or as wide as its content, but
  // never closer than a space to the next control on its line (a control
  // further right whose top is less than a detail band away, as the
  // header's controls of one line are placed; the fonts' heights play no
  // part, so that a large chosen font does not tie the lines together).
  void Fit(std::size_t i, int right_edge) {
    Pending& p = pending_[i];
    DrawText& t = p.text;
    int next = std::max(right_edge, t.x + 1);
    for (std::size_t j = 0; j < pending_.size(); ++j) {
      const DrawText& o = pending_[j].text;
      if (j == i || o.x <= t.x) continue;
      if (std::abs(o.y - t.y) < kLineSpacing) next = std::min(next, o.x);
    }
    const int room = next - t.x;
    const int gap = std::min(p.measure->SpaceWidth(), room / 4);
    const int limit = std::max(1, room - gap);
    const std::string_view inked = Inked(t);
    const int content = p.measure->Width(inked);
    const int wanted = p.width > 0 ? p.width : content;
    t.width = std::min(wanted, limit);
    if (content > t.width) t.points = Condensed(*p.font, inked, content, t.width);
  }

  // The size at which a text `content` wide at the font's size fits in
  // `width`.
  static double Condensed(const Font& f, std::string_view text, int content, int width) {
    double points = f.points * width / content;
    for (int tries = 0; tries < 8; ++tries) {
      points = std::max(kMinPoints, std::floor(points * 100) / 100);
      Font smaller = f;
      smaller.points = points;
      const int w = Measure(smaller).Width(text);
      if (w <= width || points <= kMinPoints) break;
      points *= std::min(0.99, static_cast<double>(width) / w);
    }
    return points;
  }

  PageDrawing* out_;
  Font font_;
  Font title_font_;
  Measure measure_;
  Measure title_measure_;
  std::vector<Pending> pending_;
};

double Finite(double v) {
  return std::isfinite(v) ? v : 0.0;
}

// A number as the report shows it, in the Colombian style: points between
// the thousands and a comma before the decimals ("1.234.567,89").  The
// report texts that later steps read back keep the picture's own form;
// only what is drawn changes.
std::string Shown(std::string text) {
  for (char& c : text) {
    if (c == ',')
      c = '.';
    else if (c == '.')
      c = ',';
  }
  return text;
}

// The money columns, whose sums the totals show: the income, the
// deductions, the exempt income and the taxable base.
constexpr std::size_t kFirstMoneyColumn = 6;  // RPT:BASEDEV
constexpr std::size_t kLastMoneyColumn = 16;  // RPT:BASE_GRAV

void DrawHeader(PageBuilder& b, const ReportPage& page, std::size_t pages) {
  const host::ReportHeader& h = page.header;
  auto text = [&](int x, int y, std::string_view literal, int width = 0) {
    b.Left(kHeaderX + x, kHeaderY + y, literal, width);
  };
  auto field = [&](int x, int y, std::string_view value, int width = 0) {
    b.Field(kHeaderX + x, kHeaderY + y, value, width);
  };
  field(31, 21, host::FormatText(h.empresa, "s40"), 3573);
  text(9396, 21, "Página " + std::to_string(page.number) + " de " + std::to_string(pages));
  b.Title(kHeaderX + 4521, kHeaderY + 42, kTitle);
  // A proposal says so beside the title, so that no page of it passes for
  // the report of a run that wrote the percentages.
  if (!host::IsBlank(h.propuesta)) text(7300, 42, host::Clip(h.propuesta));
  text(31, 198, "Sistema - Talvenor", 2063);
  text(9302, 198, "Fecha :");
  field(9656, 198, host::FormatDate(h.fecha, "d6."));
  text(5042, 208, "Nómina :", 594);
  field(5656, 208, host::FormatText(h.tipo_nom, "s2"), 198);
  field(5865, 208, host::FormatText(h.clase_nom, "s2"), 177);
  text(31, 365, "Ref - SRFSN", 1438);
  field(1583, 365, host::FormatText(h.usuario, "s12"), 1563);
  text(9365, 365, "Hora :");
  field(9656, 365, host::FormatTime(h.hora, "t4."));
  text(4865, 406, "Del :");
  field(5083, 406, host::FormatDate(h.f_i, "d6."));
  text(5604, 406, "Al :");
  field(5792, 406, host::FormatDate(h.f_f, "d6."));
  text(5104, 604, "Valor UVT :");
  const host::Picture uvt = host::Picture::Parse("n10.2");
  b.Number(kHeaderX + 5594, kHeaderY + 604, Shown(host::Format(Finite(h.vlr_uvt), uvt)), uvt);

  for (const Heading& t : kHeadings1) b.Left(kHeaderX + t.x, kHeaderY + kHeadingY1, t.text);
  for (const Heading& t : kHeadings2) b.Left(kHeaderX + t.x, kHeaderY + kHeadingY2, t.text);
  b.EndLine(kHeaderX + kHeaderWidth);
}

void DrawDetail(PageBuilder& b, const host::ReportLine& line, int y) {
  for (std::size_t i = 0; i < host::kReportColumnCount; ++i) {
    const host::ReportColumn& f = host::ReportColumns()[i];
    const int x = kBodyX + f.x;
    const std::string& held = line.fields[i];
    if (i == host::kHireDateColumn) {
      const std::int32_t day =
          line.f_antiguedad != 0 ? line.f_antiguedad : host::DeformatDate(held);
      b.Field(x, y, host::FormatDate(day, f.shown));
    } else if (f.align == host::ReportAlign::Left) {
      b.Field(x, y, host::FormatText(held, f.shown));
    } else {
      // The report text read back with the picture it is held with, and
      // shown with the picture of its column.
      const host::Picture shown = host::Picture::Parse(f.shown);
      b.Number(x, y, Shown(host::Format(host::DeformatDecimal(held, f.held), shown)), shown);
    }
  }
  b.EndLine(kBodyX + kBodyWidth);
}

// Where the totals are drawn: the labels under the employee's name, the
// counts right-aligned under the percentages.
constexpr const char* kTotalsTitle = "Totales de la corrida";
constexpr int kTotalsLabelX = 552;
constexpr int kTotalsIndent = 208;
constexpr int kTotalsCountX = 1875;

// Draws the totals after the band at `y`; returns the last band drawn.
int DrawTotals(PageBuilder& b, const ReportPage& page, int y) {
  const host::Picture count = host::Picture::Parse("n9");
  y += kDetailHeight;  // a blank band after the last employee
  b.Left(kBodyX + kTotalsLabelX, y, kTotalsTitle);
  // The sums of the money columns on the title's band, each under its
  // column with the column's picture.
  for (std::size_t i = 0; i < page.money_totals.size() && i < host::kReportColumnCount; ++i) {
    if (page.money_totals[i].empty()) continue;
    const host::ReportColumn& f = host::ReportColumns()[i];
    b.Number(kBodyX + f.x, y, page.money_totals[i], host::Picture::Parse(f.shown));
  }
  b.EndLine(kBodyX + kBodyWidth);
  for (const host::RunTotals::Row& row : page.totals->rows) {
    y += kDetailHeight;
    b.Left(kBodyX + kTotalsLabelX + (row.indented ? kTotalsIndent : 0), y, row.label);
    b.Number(kBodyX + kTotalsCountX, y, Shown(host::Format(row.count, count)), count);
    b.EndLine(kBodyX + kBodyWidth);
  }
  return y;
}

// The employees not computed: a heading, then each one's code, name and
// reason, from the free band at `y` (after a blank band when the page holds
// something before them).
constexpr const char* kNotComputedTitle = "Empleados no calculados";
constexpr int kNotComputedReasonX = 2146;

void DrawNotComputed(PageBuilder& b, const std::vector<NotComputedRow>& rows, int y, bool first) {
  if (!first) y += kDetailHeight;
  b.Left(kBodyX + kTotalsLabelX, y, kNotComputedTitle);
  b.EndLine(kBodyX + kBodyWidth);
  for (const NotComputedRow& row : rows) {
    y += kDetailHeight;
    b.Field(kBodyX + host::ReportColumns()[host::kEmployeeColumn].x, y,
            host::FormatText(row.employee, "s12"));
    b.Field(kBodyX + host::ReportColumns()[host::kNameColumn].x, y,
            host::FormatText(row.name, "s30"));
    b.Left(kBodyX + kNotComputedReasonX, y, row.reason);
    b.EndLine(kBodyX + kBodyWidth);
  }
}

}  // namespace

ReportModel::ReportModel(host::ReportSetup setup) : setup_(std::move(setup)) {}

int ReportModel::LinesPerPage() const {
  int body = setup_.body_height > 0 ? setup_.body_height : kBodyHeight;
  if (setup_.landscape) body = std::min(body, kLandscapeBodyHeight);
  return std::max(1, body / kDetailHeight);
}

void ReportModel::AddLine(const host::ReportHeader& header, const host::ReportLine& line) {
  if (page_open_ && pages_.back().lines.size() >= static_cast<std::size_t>(LinesPerPage())) {
    // The body is full: that page ends here.
    pages_.back().header = header;
    page_open_ = false;
  }
  if (!page_open_) {
    ReportPage page;
    page.number = static_cast<int>(pages_.size()) + 1;
    pages_.push_back(std::move(page));
    page_open_ = true;
  }
  pages_.back().header = header;
  pages_.back().lines.push_back(line);
  // The money columns summed in decimal, as the report texts read back.
  if (sums_.empty()) sums_.assign(host::kReportColumnCount, host::Decimal());
  for (std::size_t i = kFirstMoneyColumn; i <= kLastMoneyColumn; ++i) {
    const host::ReportColumn& f = host::ReportColumns()[i];
    if (sums_[i] && f.held != nullptr)
      sums_[i] = sums_[i]->Plus(host::DeformatDecimal(line.fields[i], f.held));
  }
}

void ReportModel::AddNotComputed(NotComputedRow row) {
  row.reason = PlainReason(row.reason);
  not_computed_.push_back(std::move(row));
}

int ReportModel::TotalsLines(const host::RunTotals& totals) {
  return static_cast<int>(totals.rows.size()) + 2;
}

void ReportModel::SetTotals(host::RunTotals totals) {
  totals_ = std::move(totals);
}

void ReportModel::EndPage(const host::ReportHeader& header) {
  if (page_open_) {
    pages_.back().header = header;
    page_open_ = false;
  } else if (pages_.empty()) {
    ReportPage page;
    page.header = header;
    pages_.push_back(std::move(page));
  }
  if (!totals_) {
    PlaceNotComputed(header);
    return;
  }
  const auto lines = static_cast<int>(pages_.back().lines.size());
  if (lines > 0 && lines + TotalsLines(*totals_) > LinesPerPage()) {
    ReportPage page;
    page.header = header;
    page.number = static_cast<int>(pages_.size()) + 1;
    pages_.push_back(std::move(page));
  }
  pages_.back().totals = std::move(totals_);
  totals_.reset();
  ReportPage& last = pages_.back();
  last.money_totals.assign(host::kReportColumnCount, std::string());
  for (std::size_t i = kFirstMoneyColumn; i <= kLastMoneyColumn && i < sums_.size(); ++i) {
    if (!sums_[i]) continue;
    // A sum is wider than the column's picture allows for one employee: it
    // keeps the picture's decimals and its thousands, and the drawing
    // condenses it to the column.
    host::Picture wide = host::Picture::Parse(host::ReportColumns()[i].shown);
    wide.width = 30;
    last.money_totals[i] = Shown(std::string(host::LeftTrim(host::Format(*sums_[i], wide))));
  }
  PlaceNotComputed(header);
}

void ReportModel::PlaceNotComputed(const host::ReportHeader& header) {
  std::size_t next = 0;
  while (next < not_computed_.size()) {
    ReportPage& page = pages_.back();
    int used = static_cast<int>(page.lines.size()) + (page.totals ? TotalsLines(*page.totals) : 0) +
               static_cast<int>(page.not_computed.size());
    used += used == 0 ? 1 : 2;  // the heading, after a blank band when the page holds more
    int room = LinesPerPage() - used;
    if (room < 1 || !page.not_computed.empty()) {
      ReportPage more;
      more.header = header;
      more.number = static_cast<int>(pages_.size()) + 1;
      pages_.push_back(std::move(more));
      room = LinesPerPage() - 1;
    }
    const std::size_t take =
        std::min(not_computed_.size() - next, static_cast<std::size_t>(std::max(1, room)));
    ReportPage& target = pages_.back();
    target.not_computed.assign(not_computed_.begin() + static_cast<std::ptrdiff_t>(next),
                               not_computed_.begin() + static_cast<std::ptrdiff_t>(next + take));
    next += take;
  }
  not_computed_.clear();
}

PageDrawing DrawPage(const ReportModel& model, std::size_t page) {
  PageDrawing d;
  d.page_width = kPageWidth;
  d.page_height = kPageHeight;
  if (page >= model.pages().size()) return d;
  const ReportPage& p = model.pages()[page];
  PageBuilder b(model.setup(), &d);
  DrawHeader(b, p, model.pages().size());
  int y = kBodyY;
  for (const host::ReportLine& line : p.lines) {
    DrawDetail(b, line, y);
    y += kDetailHeight;
  }
  const bool first = p.lines.empty() && !p.totals;
  if (p.totals) y = DrawTotals(b, p, y) + kDetailHeight;
  if (!p.not_computed.empty()) DrawNotComputed(b, p.not_computed, y, first);
  // The page footer band (y 8167) is empty.
  return d;
}

void Paint(QPainter& painter, const PageDrawing& drawing, double dpi) {
  if (!std::isfinite(dpi) || dpi <= 0) return;
  // Fonts are sized in points of the device; the drawing's points are of
  // the page at `dpi`, whatever resolution the device reports.
  const QPaintDevice* device = painter.device();
  const double device_dpi =
      device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : dpi;
  const double scale = dpi / 1000.0;
  painter.save();
  for (const DrawText& t : drawing.texts) {
    if (t.text.empty()) continue;
    Font f;
    f.typeface = t.typeface;
    f.bold = t.bold;
    f.italic = t.italic;
    f.underline = t.underline;
    const double points = std::isfinite(t.points) && t.points > 0 ? t.points : kPoints;
    painter.setFont(QtFont(f, points * dpi / device_dpi));
    painter.setPen(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (t.color & 0xFFFFFFu))));
    // The text is set where its alignment anchors it: the left edge, the
    // centre or the right edge of its box.  A device whose glyphs come out
    // wider than those the box was fitted with (hinting at a low
    // resolution) gets the text narrowed to the box.
    const QString text = QtText(Inked(t));
    const double left = t.x * scale;
    const double box = std::max(0.0, t.width * scale);
    const double advance = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(text);
    int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    double anchor = left;
    double share = 0;  // of the text's advance left of the anchor
    switch (t.align) {
      case DrawText::Align::Left:
        flags |= Qt::AlignLeft;
        break;
      case DrawText::Align::Center:
        flags |= Qt::AlignHCenter;
        anchor = left + box / 2;
        share = 0.5;
        break;
      case DrawText::Align::Right:
        flags |= Qt::AlignRight;
        anchor = left + box;
        share = 1;
        break;
    }
    const double narrow = advance > box && box > 0 ? box / advance : 1.0;
    painter.save();
    painter.translate(anchor, t.y * scale);
    painter.scale(narrow, 1.0);
    painter.drawText(QRectF(-advance * share, 0, advance, t.height * scale), flags, text);
    painter.restore();
  }
  painter.restore();
}

QImage RenderPage(const ReportModel& model, std::size_t page, int dpi) {
  if (page >= model.pages().size() || dpi <= 0 || dpi > kMaxImageDpi) return {};
  const PageDrawing d = DrawPage(model, page);
  const int width = Round(d.page_width * dpi / 1000.0);
  const int height = Round(d.page_height * dpi / 1000.0);
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  const int dots_per_meter = Round(dpi / 0.0254);
  image.setDotsPerMeterX(dots_per_meter);
  image.setDotsPerMeterY(dots_per_meter);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  Paint(painter, d, dpi);
  painter.end();
  return image;
}

bool PaintAll(const ReportModel& model, QPagedPaintDevice& device) {
  // The layout needs the long side of the page horizontal.
  device.setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const int dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 72;
  // Positions are from the corner of the sheet, while the painter starts at
  // the printable area.
  const QPointF origin = device.pageLayout().paintRectPixels(dpi).topLeft();
  for (std::size_t i = 0; i < model.pages().size(); ++i) {
    if (i > 0 && !device.newPage()) {
      painter.end();
      return false;
    }
    painter.save();
    painter.translate(-origin);
    Paint(painter, DrawPage(model, i), dpi);
    painter.restore();
  }
  return painter.end();
}

host::Status WritePdf(const ReportModel& model, const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(kPdfDpi);
  writer.setCreator(QStringLiteral("srfsn"));
  writer.setTitle(QString::fromUtf8(kTitle));
  writer.setPageLayout(
      QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
  if (!PaintAll(model, writer) || QFileInfo(path).size() <= 0)
    return host::Failure{
        (QStringLiteral("No se pudo escribir el archivo PDF ") + path).toStdString()};
  return {};
}

}  // namespace srfsn::desktop
