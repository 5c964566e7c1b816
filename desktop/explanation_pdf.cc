// The explanation of one employee on one PDF page.
#include "desktop/explanation_pdf.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace srfsn::desktop {

namespace {

constexpr int kDpi = 600;
constexpr double kMarginInch = 0.6;
constexpr double kPoints = 9.5;       // the text when everything fits
constexpr double kLeading = 1.35;     // line height over the font size
constexpr double kFigureEnd = 0.62;   // where the figures end, share of the text width
constexpr double kIndentInch = 0.25;  // rows and texts under their title
constexpr double kNoteInch = 0.55;    // notes under their row

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFont PageFont(double points, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

}  // namespace

// Works in two passes: the first adds up the height of the lines to find the font size that fits,
// the second draws them from the top down. The units counted in the first must cover the steps of
// y in the second, or the last lines run off the page.
host::Status WriteExplanationPdf(const std::vector<host::ExplanationLine>& lines,
                                 const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(kDpi);
  writer.setCreator(QStringLiteral("srfsn"));
  writer.setTitle(QStringLiteral("Explicación del cálculo de retención"));
  writer.setPageLayout(QPageLayout(
      QPageSize(QPageSize::Letter), QPageLayout::Portrait,
      QMarginsF(kMarginInch * 25.4, kMarginInch * 25.4, kMarginInch * 25.4, kMarginInch * 25.4),
      QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(&writer))
    return host::Failure{
        (QStringLiteral("no se pudo escribir el archivo PDF ") + path).toStdString()};
  // The area inside the margins, in dots: 7.3 by 9.8 inches at 600 dots gives 4380 by 5880. It
  // starts at (0, 0) because the painter's origin is already inside the margins.
  const QRectF page(QPointF(0, 0), writer.pageLayout().paintRectPixels(kDpi).size());
  // Titles take a little room of their own above them.
  double units = 0;
  for (const host::ExplanationLine& l : lines)
    units += l.kind == host::ExplanationLine::Kind::Title ? 1.6 : 1.0;
  const double dots_per_point = kDpi / 72.0;
  // The largest size at which all units fit: 80 units give 5880 / 80 / 1.35 / 8.33, about 6.5
  // points, while up to 55 units keep the full 9.5. The max avoids a division by zero when there
  // are no lines.
  const double fitting = page.height() / std::max(units, 1.0) / kLeading / dots_per_point;
  const double points = std::min(kPoints, fitting);
  const double line = points * kLeading * dots_per_point;
  const double indent = kIndentInch * kDpi;
  const double note = kNoteInch * kDpi;
  const double figure_end = page.width() * kFigureEnd;
  const QFont plain = PageFont(points, false);
  const QFont bold = PageFont(points, true);
  const QFont small = PageFont(points * 0.9, false);

  double y = 0;
  bool first = true;
  for (const host::ExplanationLine& l : lines) {
    using Kind = host::ExplanationLine::Kind;
    // The 0.6 matches the 1.6 units counted for a title. The first title skips it, so the count is
    // slightly generous when a title opens the page.
    if (l.kind == Kind::Title && !first) y += line * 0.6;
    first = false;
    const QRectF row(0, y, page.width(), line);
    switch (l.kind) {
      case Kind::Title:
        painter.setFont(bold);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, Q(l.label));
        break;
      case Kind::Text:
        painter.setFont(plain);
        painter.drawText(row.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         Q(l.label));
        break;
      case Kind::Row: {
        painter.setFont(plain);
        // Label and value share one rectangle, the label from its left edge and the value against
        // its right edge, which lines the figures up.
        painter.drawText(QRectF(indent, y, figure_end - indent, line),
                         Qt::AlignLeft | Qt::AlignVCenter, Q(l.label));
        painter.drawText(QRectF(indent, y, figure_end - indent, line),
                         Qt::AlignRight | Qt::AlignVCenter, Q(l.value));
        if (!l.remark.empty()) {
          painter.setFont(small);
          // Measured against the writer, so the width comes in the page's dots and not in screen
          // pixels.
          const double gap = QFontMetricsF(small, &writer).horizontalAdvance(QStringLiteral("  "));
          painter.drawText(QRectF(figure_end + gap, y, page.width() - figure_end - gap, line),
                           Qt::AlignLeft | Qt::AlignVCenter, Q(l.remark));
        }
        break;
      }
      case Kind::Note:
        painter.setFont(small);
        painter.drawText(row.adjusted(note, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Q(l.label));
        break;
    }
    y += line;
  }
  // The file is completed by end(), so its size is checked after that call and not before.
  if (!painter.end() || QFileInfo(path).size() <= 0)
    return host::Failure{
        (QStringLiteral("no se pudo escribir el archivo PDF ") + path).toStdString()};
  return {};
}

}  // namespace srfsn::desktop
