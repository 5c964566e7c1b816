/*
 * Serves the procedure's dialogs, progress display and report output by running the work on the
 * GUI thread, where the shared state is used. Requests with a result, or arguments captured by
 * reference, go through OnGuiThread and wait; progress steps and report rows are posted with their
 * own copies. ReportOpen starts a model, the detail, not-computed and totals calls fill it, and
 * ReportEndPage lays out what was collected. PageImages, Preview and PrintPages then read that one
 * model, so they show the same pages. Scripted runs take the same paths, with answers from the
 * options and the log.
 */
#include "desktop/qt_platform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include "desktop/device_dialog.h"
#include "desktop/gui_thread.h"
#include "desktop/preview_dialog.h"
#include "desktop/progress_window.h"
#include "host/output/destinations.h"
#include "host/text/text.h"

namespace srfsn::desktop {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QMessageBox::Icon IconOf(host::Icon icon) {
  switch (icon) {
    case host::Icon::Question:
      return QMessageBox::Question;
    case host::Icon::Information:
      return QMessageBox::Information;
    case host::Icon::Exclamation:
      return QMessageBox::Warning;
    case host::Icon::Hand:
      return QMessageBox::Critical;
  }
  // Reached only by a value outside the four enumerators; the box then has no icon.
  return QMessageBox::NoIcon;
}

}  // namespace

QtPlatform::QtPlatform(Mode mode, host::HeadlessAnswers answers, std::ostream& log, QObject* parent)
    : QObject(parent), mode_(mode), answers_(std::move(answers)), log_(log) {
  printer_ = answers_.printer;
  // A printer from the options wins. A scripted run without one leaves the name empty, and
  // PrintOnPrinter picks the printer when it prints.
  if (printer_.empty() && Interactive())
    printer_ = QPrinterInfo::defaultPrinterName().toStdString();
}

QtPlatform::~QtPlatform() {
  // The QPointer does not own the window, which is created without a parent here, so it must be
  // deleted explicitly. If it is already gone the pointer is null and the delete does nothing.
  delete progress_.data();
}

// Callers are already on the GUI thread, where the progress line is used. The line is cleared
// first so that the message does not run into it on a shared terminal.
void QtPlatform::Tell(const std::string& line) {
  if (progress_line_) progress_line_->Clear();
  log_ << line << "\n";
}

void QtPlatform::GetDevice(host::Globals& glo) {
  OnGuiThread(this, [&] {
    if (!Interactive()) {
      // Nobody at the screen: the command-line options answer the dialog.
      host::HeadlessPlatform answered(answers_, log_);
      answered.GetDevice(glo);
      device_cancelled_ = answered.device_cancelled();
    } else {
      DeviceChoice initial = ChoiceOfGlobals(glo);
      // A printer already named in the globals takes precedence over the one of the run.
      if (initial.printer.empty()) initial.printer = printer_;
      DeviceDialog dialog(initial, QPrinterInfo::availablePrinterNames());
      // Cancelling returns before the device check and before ApplyChoice, so the globals keep
      // their values except for the response.
      if (dialog.exec() != QDialog::Accepted) {
        device_cancelled_ = true;
        glo.GLOBALRESPONSE = 0;
        return;
      }
      ApplyChoice(dialog.choice(), glo);
      glo.GLOBALRESPONSE = 1;
    }
    // Runs in both modes and after the choice is in the globals, so the check sees what the run
    // would use. A refusal turns the response from 1 to 0.
    if (glo.GLOBALRESPONSE == 1 && device_check_) {
      if (const std::string why = device_check_(glo); !why.empty()) {
        Tell("srfsn: " + why);
        if (Interactive())
          QMessageBox::warning(nullptr, QStringLiteral("Dispositivo de salida"), Q(why));
        device_cancelled_ = true;
        glo.GLOBALRESPONSE = 0;
        return;
      }
    }
    // A printer destination prints on the printer the dialog named.
    const std::string destination(host::Clip(glo.SYF_DESTINO));
    const std::string chosen(host::Clip(glo.SYF_GENPRINT));
    // Comparing with the current name keeps an unchanged printer out of the list of changes;
    // destinations that are not printers leave it alone.
    if (glo.GLOBALRESPONSE == 1 && host::IsPrinterDestination(destination) && !chosen.empty() &&
        chosen != printer_) {
      printer_ = chosen;
      printer_changes_.push_back("device " + printer_);
    }
  });
}

host::Answer QtPlatform::Message(const std::string& text, const std::string& caption,
                                 host::Icon icon, host::Buttons buttons) {
  return OnGuiThread(this, [&] {
    // Recorded before the mode is looked at, so messages() holds the text whether or not a window
    // was shown.
    messages_.push_back(caption + ": " + text);
    if (!Interactive()) {
      Tell("srfsn: " + caption + ": " + text);
      return host::Answer::Ok;
    }
    QMessageBox box(
        IconOf(icon), Q(caption), Q(text),
        buttons == host::Buttons::OkNo ? QMessageBox::Ok | QMessageBox::No : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape, or closing the box, counts as No when there is a choice and as Ok when Ok is the
    // only button.
    box.setEscapeButton(buttons == host::Buttons::OkNo ? QMessageBox::No : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? host::Answer::Ok : host::Answer::No;
  });
}

host::StopAnswer QtPlatform::ErrorStop(const std::string& text) {
  return OnGuiThread(this, [&] {
    messages_.push_back(text);
    if (!Interactive()) {
      Tell("srfsn: error: " + text);
      return host::StopAnswer::GoOn;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), Q(text));
    QPushButton* end =
        box.addButton(QStringLiteral("Terminar la aplicación"), QMessageBox::DestructiveRole);
    QPushButton* go_on = box.addButton(QStringLiteral("Continuar"), QMessageBox::AcceptRole);
    box.setDefaultButton(go_on);
    // Enter and Escape both continue; the application ends only when its own button is clicked.
    box.setEscapeButton(go_on);
    box.exec();
    return box.clickedButton() == end ? host::StopAnswer::EndApplication : host::StopAnswer::GoOn;
  });
}

void QtPlatform::SetClipboard(const std::string& text) {
  OnGuiThread(this, [&] {
    // The copy is kept even when Qt offers no clipboard, so clipboard() still returns the text.
    clipboard_ = text;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(Q(text));
  });
}

void QtPlatform::ProgressOpen(const std::string& title) {
  OnGuiThread(this, [&] {
    // Opening again without a close replaces the old window; deleting it also nulls the QPointer.
    delete progress_.data();
    progress_ = new ProgressWindow(Q(title));
    progress_->show();
  });
}

void QtPlatform::ProgressText(const std::string& text) {
  // No answer is needed: the computation goes on while the window repaints.
  PostToGuiThread(this, [this, text] {
    // A text that arrives after ProgressClose finds a null pointer and is dropped.
    if (progress_) progress_->SetText(Q(text));
  });
}

void QtPlatform::ShowProgressOn(std::ostream& terminal) {
  OnGuiThread(this, [&] { progress_line_ = std::make_unique<host::ProgressLine>(terminal); });
}

void QtPlatform::Progress(std::int32_t done, std::int32_t total) {
  PostToGuiThread(this, [this, done, total] {
    if (progress_) progress_->SetProgress(done, total);
    if (progress_line_) progress_line_->Show(done, total);
  });
}

// Only the terminal line is cleared; the window stays until ProgressClose.
void QtPlatform::ProgressEnd() {
  OnGuiThread(this, [&] {
    if (progress_line_) progress_line_->Clear();
  });
}

void QtPlatform::ProgressClose() {
  OnGuiThread(this, [&] { delete progress_.data(); });
}

std::string QtPlatform::PrinterDevice() {
  return OnGuiThread(this, [&] { return printer_; });
}

void QtPlatform::SetPrinterDevice(const std::string& device) {
  OnGuiThread(this, [&] {
    printer_ = std::string(host::Clip(device));
    // Recorded even when the name is the same as before, unlike in GetDevice.
    printer_changes_.push_back("device " + printer_);
  });
}

void QtPlatform::SetPrintToFile(bool on, const std::string& file) {
  OnGuiThread(this, [&] {
    print_to_file_ = on;
    // Switching off forgets the file name, so an old one cannot be used by a later print.
    print_file_ = on ? file : std::string();
    printer_changes_.push_back(on ? "to-file on " + file : std::string("to-file off"));
  });
}

void QtPlatform::SetCopies(int copies) {
  // Zero and negative counts become one copy: -2 gives 1, 3 stays 3.
  OnGuiThread(this, [&] { copies_ = copies > 0 ? copies : 1; });
}

void QtPlatform::ReportOpen(const host::ReportHeader&, const host::ReportSetup& setup) {
  OnGuiThread(this, [&] {
    // Replaces the model of the previous report, which had stayed readable until now.
    model_.emplace(setup);
    pages_printed_ = 0;
  });
}

void QtPlatform::ReportDetail(const host::ReportHeader& header, const host::ReportLine& line) {
  PostToGuiThread(this, [this, header, line] {
    if (model_) model_->AddLine(header, line);
  });
}

void QtPlatform::ReportEndPage(const host::ReportHeader& header) {
  OnGuiThread(this, [&] {
    if (model_) model_->EndPage(header);
  });
}

// The totals are only held here; the next ReportEndPage places them, so this call must come before
// it.
void QtPlatform::ReportTotals(const host::RunTotals& totals) {
  OnGuiThread(this, [&] {
    if (model_) model_->SetTotals(totals);
  });
}

void QtPlatform::ReportNotComputed(const std::string& employee, const std::string& name,
                                   const std::string& reason) {
  // The row is built from copies before posting; mutable lets the posted call move it into the
  // model.
  PostToGuiThread(this, [this, row = NotComputedRow{employee, name, reason}]() mutable {
    if (model_) model_->AddNotComputed(std::move(row));
  });
}

bool QtPlatform::PageImages(std::vector<std::string>& images) {
  return OnGuiThread(this, [&] {
    images.clear();
    // Dropping the old directory deletes the images of an earlier call, so their paths stop being
    // valid.
    page_dir_.reset();
    if (!model_) return true;
    page_dir_ = std::make_unique<QTemporaryDir>();
    if (!page_dir_->isValid()) {
      Tell("srfsn: no se pudo crear el directorio de las imágenes de página: " +
           page_dir_->errorString().toStdString());
      return false;
    }
    bool complete = true;
    for (std::size_t i = 0; i < model_->pages().size(); ++i) {
      // Numbers start at 1 and are padded to four digits: index 0 gives pagina0001.wmf, so names
      // sort in page order up to 9999.
      const std::string path =
          page_dir_->filePath(QStringLiteral("pagina%1.wmf").arg(i + 1, 4, 10, QLatin1Char('0')))
              .toStdString();
      // A page that cannot be written would be left out of the copies: the
      // page images are then incomplete, and the run says so.
      if (!WriteWmf(DrawPage(*model_, i), path)) {
        Tell("srfsn: no se pudo escribir la imagen de la página " + std::to_string(i + 1) + " en " +
             path);
        complete = false;
      }
      images.push_back(path);
    }
    return complete;
  });
}

bool QtPlatform::Preview() {
  return OnGuiThread(this, [&] {
    // A scripted run answers from the options without looking at the model.
    if (!Interactive()) return answers_.print;
    if (!model_) return false;
    PreviewDialog dialog(*model_);
    return dialog.exec() == QDialog::Accepted;
  });
}

bool QtPlatform::PrintPages() {
  return OnGuiThread(this, [&] {
    if (!model_) return false;
    if (!print_to_file_) return PrintOnPrinter();
    // A missing file name becomes a failure without trying to write, and is reported like a failed
    // write.
    const host::Status written = print_file_.empty()
                                     ? host::Failure{"no se indicó el nombre del archivo"}
                                     : WritePdf(*model_, Q(print_file_));
    if (written) {
      pages_printed_ = static_cast<int>(model_->pages().size());
      Tell("srfsn: reporte en " + print_file_);
      return true;
    }
    const std::string message =
        "no se pudo escribir el reporte en " + print_file_ + ": " + written.why();
    Tell("srfsn: " + message);
    if (Interactive()) QMessageBox::warning(nullptr, QStringLiteral("Reporte"), Q(message));
    return false;
  });
}

// Expects a model and the GUI thread; PrintPages provides both.
bool QtPlatform::PrintOnPrinter() {
  const QStringList installed = QPrinterInfo::availablePrinterNames();
  QPrinterInfo info;
  if (!printer_.empty()) {
    info = QPrinterInfo::printerInfo(Q(printer_));
  } else {
    info = QPrinterInfo::defaultPrinter();
    // Falling back to the first installed printer happens only when no name was set; a named
    // printer that is not found is an error.
    if (info.isNull() && !installed.isEmpty()) info = QPrinterInfo::printerInfo(installed.first());
  }
  std::string why;
  // Tested first because info is null in this case too, and the message would otherwise blame a
  // printer name.
  if (installed.isEmpty())
    why = "no hay impresoras instaladas";
  else if (info.isNull())
    why = "no existe la impresora " + printer_;
  if (why.empty()) {
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setCopyCount(copies_);
    // The drawing is positioned from the corner of the sheet, not from the printable area.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    if (PaintAll(*model_, printer)) {
      // Counts pages of the report, not sheets: 3 pages in 2 copies give 3.
      pages_printed_ = static_cast<int>(model_->pages().size());
      return true;
    }
    why = "la impresora " + info.printerName().toStdString() + " no aceptó el reporte";
  }
  const std::string message = why + "; el reporte no se imprimió";
  Tell("srfsn: " + message);
  if (Interactive()) QMessageBox::warning(nullptr, QStringLiteral("Imprimir"), Q(message));
  return false;
}

void QtPlatform::ReportClose() {
  // The model stays until the next report, so that the host can still read
  // what was printed.
}

void QtPlatform::ClearPageQueue() {
  // Removes the page images from disk, so the paths given by PageImages must no longer be needed.
  OnGuiThread(this, [&] { page_dir_.reset(); });
}

}  // namespace srfsn::desktop
