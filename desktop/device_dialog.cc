/*
 * Carries the output settings between the payroll globals, a plain DeviceChoice and the widgets of
 * a dialog. ChoiceOfGlobals makes the choice the constructor fills the widgets from, and choice()
 * reads them back into one that ApplyChoice can write. While the dialog is open, the font and
 * colour live in font_ and color_ rather than in a widget, and ShowFont mirrors them in a label.
 * Colours are 0xRRGGBB throughout except in the globals, so red and blue are swapped once on the
 * way in and once on the way out.
 */
#include "desktop/device_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "host/output/destinations.h"
#include "host/text/text.h"

namespace srfsn::desktop {

namespace {

// The three flag bits lie above kWeightMask, so a weight of up to 1000 and the flags share one int
// without touching each other: bold italic is 700 + 0x1000 = 4796, and 4796 & 0x0FFF gives 700
// back.
constexpr int kItalic = 0x1000;
constexpr int kUnderline = 0x2000;
constexpr int kStrikeOut = 0x4000;
constexpr int kWeightMask = 0x0FFF;

// The destinations in the order the dialog offers them: the printer, the
// default, first.
std::vector<const host::DestinationRow*> OfferedDestinations() {
  // Two passes over the same table put the rows without a file first and keep the table's own
  // order within each group.
  std::vector<const host::DestinationRow*> rows;
  for (const host::DestinationRow& row : host::kDestinations)
    if (row.file == host::OutputFile::None) rows.push_back(&row);
  for (const host::DestinationRow& row : host::kDestinations)
    if (row.file != host::OutputFile::None) rows.push_back(&row);
  return rows;
}

// SYF:FONTCOLOR holds the colour as the printer's colour reference does:
// red in the low byte, then green, then blue.
unsigned SwapRedBlue(unsigned c) {
  // 0x112233 becomes 0x332211, and a second call gives 0x112233 again, so the one function serves
  // both reading and writing. Bits above the low 24 are dropped.
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

DeviceChoice ChoiceOfGlobals(const host::Globals& glo) {
  DeviceChoice c;
  // A blank destination leaves the printer that DeviceChoice starts with.
  if (!host::IsBlank(glo.SYF_DESTINO)) c.destination = std::string(host::Clip(glo.SYF_DESTINO));
  c.file = std::string(host::Clip(glo.SYF_TMPFILE));
  c.printer = std::string(host::Clip(glo.SYF_GENPRINT));
  // Zero or negative copies count as one. There is no upper limit here; the dialog and ApplyChoice
  // each clamp to 999.
  c.copies = std::max<int>(1, glo.SYF_NCOPIAS);
  c.landscape = glo.SYF_LANDSCAPE != 0;
  c.font_selected = glo.SYF_SLCFONT != 0;
  c.typeface = std::string(host::Clip(glo.SYF_TYPEFACE));
  c.font_size = glo.SYF_FONTSIZE;
  c.font_color = SwapRedBlue(static_cast<unsigned>(glo.SYF_FONTCOLOR) & 0xFFFFFFu);
  c.font_style = glo.SYF_FONTSTYLE;
  return c;
}

void ApplyChoice(const DeviceChoice& c, host::Globals& glo) {
  glo.SYF_DESTINO = host::Fixed(c.destination, 9);
  glo.SYF_TMPFILE = host::Cut(c.file, 255);
  glo.SYF_GENPRINT = host::Cut(c.printer, 30);
  // Clamped before the cast, so the number fits in 16 bits.
  glo.SYF_NCOPIAS = static_cast<std::int16_t>(std::clamp(c.copies, 1, 999));
  glo.SYF_LANDSCAPE = c.landscape ? 1 : 0;
  glo.SYF_SLCFONT = c.font_selected ? 1 : 0;
  // Without a selected font the four font settings of the globals stay as they were. choice()
  // leaves those fields at their defaults in that case, and writing them would replace the stored
  // typeface with an empty one and the size with 0.
  if (c.font_selected) {
    glo.SYF_TYPEFACE = host::Cut(c.typeface, 20);
    glo.SYF_FONTSIZE = c.font_size;
    glo.SYF_FONTCOLOR = static_cast<std::int32_t>(SwapRedBlue(c.font_color & 0xFFFFFFu));
    glo.SYF_FONTSTYLE = c.font_style;
  }
}

// Packs the font into one int that FontOfChoice unpacks with the same masks; the two must change
// together.
int FontStyleOf(const QFont& font) {
  int style = static_cast<int>(font.weight()) & kWeightMask;
  if (font.italic()) style |= kItalic;
  if (font.underline()) style |= kUnderline;
  if (font.strikeOut()) style |= kStrikeOut;
  return style;
}

QFont FontOfChoice(const DeviceChoice& c) {
  QFont font(c.typeface.empty() ? QStringLiteral("Arial") : Q(c.typeface));
  // A fresh DeviceChoice has size 0, which Qt does not accept as a point size, so 6 stands in for
  // zero and negative sizes.
  font.setPointSize(c.font_size > 0 ? c.font_size : 6);
  // The mask can yield anything from 0 to 4095, while Qt weights end at 1000. A style of 0, as in
  // a fresh DeviceChoice, therefore becomes Normal instead of an invalid weight.
  const int weight = c.font_style & kWeightMask;
  font.setWeight(weight >= 100 && weight <= 1000 ? static_cast<QFont::Weight>(weight)
                                                 : QFont::Normal);
  font.setItalic((c.font_style & kItalic) != 0);
  font.setUnderline((c.font_style & kUnderline) != 0);
  font.setStrikeOut((c.font_style & kStrikeOut) != 0);
  return font;
}

DeviceDialog::DeviceDialog(const DeviceChoice& initial, const QStringList& printers,
                           QWidget* parent)
    : QDialog(parent),
      destination_(new QComboBox(this)),
      file_(new QLineEdit(this)),
      printer_(new QComboBox(this)),
      copies_(new QSpinBox(this)),
      landscape_(new QCheckBox(QStringLiteral("Página horizontal"), this)),
      font_label_(new QLabel(this)),
      font_selected_(new QCheckBox(QStringLiteral("Usar esta fuente en el reporte"), this)),
      font_(FontOfChoice(initial)),
      color_(initial.font_color) {
  setWindowTitle(QStringLiteral("Dispositivo de salida"));
  setObjectName(QStringLiteral("deviceDialog"));

  destination_->setObjectName(QStringLiteral("destination"));
  for (const host::DestinationRow* d : OfferedDestinations())
    destination_->addItem(Q(d->label), Q(d->code));
  // Stays 0, the first row offered, when the initial code matches no row. The list is filled with
  // labels to show and codes as item data, and the codes are what is compared.
  int index = 0;
  for (int i = 0; i < destination_->count(); ++i) {
    if (host::SameCodeNoCase(destination_->itemData(i).toString().toStdString(),
                             initial.destination))
      index = i;
  }
  destination_->setCurrentIndex(index);

  file_->setObjectName(QStringLiteral("file"));
  file_->setText(Q(initial.file));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("browse"));
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(file_, 1);
  file_row->addWidget(browse);

  printer_->setObjectName(QStringLiteral("printer"));
  // Editable, so that a stored printer missing from the list is still shown and comes back
  // unchanged from choice().
  printer_->setEditable(true);
  printer_->addItems(printers);
  printer_->setCurrentText(Q(initial.printer));

  copies_->setObjectName(QStringLiteral("copies"));
  copies_->setRange(1, 999);
  copies_->setValue(std::clamp(initial.copies, 1, 999));

  landscape_->setObjectName(QStringLiteral("landscape"));
  landscape_->setChecked(initial.landscape);

  font_selected_->setObjectName(QStringLiteral("fontSelected"));
  font_selected_->setChecked(initial.font_selected);
  auto* choose_font = new QPushButton(QStringLiteral("Fuente..."), this);
  choose_font->setObjectName(QStringLiteral("chooseFont"));
  auto* choose_color = new QPushButton(QStringLiteral("Color..."), this);
  choose_color->setObjectName(QStringLiteral("chooseColor"));
  auto* font_row = new QHBoxLayout;
  font_row->addWidget(font_label_, 1);
  font_row->addWidget(choose_font);
  font_row->addWidget(choose_color);
  ShowFont();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Destino:"), destination_);
  form->addRow(QStringLiteral("Archivo:"), file_row);
  form->addRow(QStringLiteral("Impresora:"), printer_);
  form->addRow(QStringLiteral("Copias:"), copies_);
  form->addRow(QString(), landscape_);
  form->addRow(QStringLiteral("Fuente:"), font_row);
  form->addRow(QString(), font_selected_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Connected after the widgets are filled, so filling them triggers no handler; the call at the
  // end sets the enabled state for the initial destination.
  connect(destination_, &QComboBox::currentIndexChanged, this, &DeviceDialog::DestinationChanged);
  connect(browse, &QPushButton::clicked, this, &DeviceDialog::BrowseFile);
  connect(choose_font, &QPushButton::clicked, this, &DeviceDialog::ChooseFont);
  connect(choose_color, &QPushButton::clicked, this, &DeviceDialog::ChooseColor);
  connect(buttons, &QDialogButtonBox::accepted, this, &DeviceDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &DeviceDialog::reject);
  DestinationChanged();
}

QString DeviceDialog::Destination() const {
  return destination_->currentData().toString();
}

// Enables the fields that the selected destination uses. A code that DestinationOf does not know
// leaves the printer field disabled and the file field enabled.
void DeviceDialog::DestinationChanged() {
  const QString d = Destination();
  // A printer destination prints on the chosen printer; "Disco" prints to a
  // file through it; the two file outputs need only the file name.
  const std::optional<host::Destination> chosen = host::DestinationOf(d.toStdString());
  file_->setEnabled(d != Q(kPrinterDestination));
  printer_->setEnabled(chosen && host::RowOf(*chosen).through_printer);
}

void DeviceDialog::BrowseFile() {
  const std::optional<host::Destination> d = host::DestinationOf(Destination().toStdString());
  // An unknown destination and a row without a filter both end up as an empty view, which the next
  // line turns into the filter for all files.
  const std::string_view offered = d ? host::RowOf(*d).file_filter : std::string_view();
  const QString filter = offered.empty() ? QStringLiteral("Todos (*)") : Q(offered);
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Archivo de salida"),
                                                    file_->text(), filter);
  // The name is empty when the user cancels, and the field then keeps its text.
  if (!name.isEmpty()) file_->setText(name);
}

void DeviceDialog::ChooseFont() {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, font_, this, QStringLiteral("Fuente del reporte"));
  if (!ok) return;
  font_ = font;
  // Picking a font also ticks the box, because choice() passes the font on just when it is ticked.
  // Cancelling returns earlier and changes nothing.
  font_selected_->setChecked(true);
  ShowFont();
}

void DeviceDialog::ChooseColor() {
  const QColor color =
      QColorDialog::getColor(QColor::fromRgb(color_), this, QStringLiteral("Color del reporte"));
  if (!color.isValid()) return;
  // rgb() carries an opaque alpha of 0xFF in the top byte; without the mask the label would show
  // eight digits, such as ffff0000 for red instead of ff0000.
  color_ = color.rgb() & 0xFFFFFFu;
  font_selected_->setChecked(true);
  ShowFont();
}

void DeviceDialog::ShowFont() {
  font_label_->setText(QStringLiteral("%1, %2 puntos, color #%3")
                           .arg(font_.family())
                           .arg(font_.pointSize())
                           .arg(color_, 6, 16, QLatin1Char('0')));
}

// Keeps the dialog open while a destination other than the printer has no file name. The text is
// trimmed as in choice(), so a name of blanks counts as none.
void DeviceDialog::accept() {
  if (Destination() != Q(kPrinterDestination) && file_->text().trimmed().isEmpty()) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Indique el nombre del archivo de salida."));
    return;
  }
  QDialog::accept();
}

DeviceChoice DeviceDialog::choice() const {
  DeviceChoice c;
  c.destination = Destination().toStdString();
  c.file = file_->text().trimmed().toStdString();
  c.printer = printer_->currentText().trimmed().toStdString();
  c.copies = copies_->value();
  c.landscape = landscape_->isChecked();
  c.font_selected = font_selected_->isChecked();
  if (c.font_selected) {
    c.typeface = font_.family().toStdString();
    // pointSize() is -1 for a font sized in pixels, so 6 is used then, as in FontOfChoice.
    c.font_size = font_.pointSize() > 0 ? font_.pointSize() : 6;
    c.font_color = color_;
    c.font_style = FontStyleOf(font_);
  }
  return c;
}

}  // namespace srfsn::desktop
