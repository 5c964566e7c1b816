// The output-device dialog: where the report goes (a printer, "Disco" the
// report printed to a file, "Archivo" the text export file, "MetaFile" the
// page images), the file name, the printer, the copies, the orientation and
// the report font.
#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/output/destinations.h"
#include "host/payroll/records.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace srfsn::desktop {

// The destination the dialog starts with, as SYF:DESTINO holds it.
inline constexpr std::string_view kPrinterDestination = host::CodeOf(host::Destination::Impresora);

// What the user chose in the dialog.
struct DeviceChoice {
  std::string destination = std::string(kPrinterDestination);
  std::string file;     // SYF:TMPFILE
  std::string printer;  // SYF:GENPRINT
  int copies = 1;
  bool landscape = false;
  bool font_selected = false;  // SYF:SLCFONT
  std::string typeface;
  int font_size = 0;
  unsigned font_color = 0;  // 0xRRGGBB (the globals hold 0xBBGGRR)
  int font_style = 0;       // weight, + 0x1000 italic, 0x2000 underline, 0x4000 strikeout
};

// The choice the globals hold (what the dialog shows when it opens).
DeviceChoice ChoiceOfGlobals(const host::Globals& glo);
// Writes the choice into the output settings of the globals.
void ApplyChoice(const DeviceChoice& choice, host::Globals& glo);
// The font style of the report settings for a font, and back.
int FontStyleOf(const QFont& font);
QFont FontOfChoice(const DeviceChoice& choice);

class DeviceDialog final : public QDialog {
  Q_OBJECT

 public:
  DeviceDialog(const DeviceChoice& initial, const QStringList& printers, QWidget* parent = nullptr);

  DeviceChoice choice() const;

  void accept() override;

 private:
  void DestinationChanged();
  void BrowseFile();
  void ChooseFont();
  void ChooseColor();
  void ShowFont();
  QString Destination() const;

  QComboBox* destination_;
  QLineEdit* file_;
  QComboBox* printer_;
  QSpinBox* copies_;
  QCheckBox* landscape_;
  QLabel* font_label_;
  QCheckBox* font_selected_;
  QFont font_;
  unsigned color_ = 0;
};

}  // namespace srfsn::desktop
