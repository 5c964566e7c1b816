#include "host/platform/headless_platform.h"

#include "host/text/text.h"

namespace srfsn::host {

HeadlessPlatform::HeadlessPlatform(HeadlessAnswers answers, std::ostream& log)
    : answers_(std::move(answers)), log_(log), printer_(answers_.printer) {}

void HeadlessPlatform::GetDevice(Globals& glo) {
  if (!answers_.device_given) {
    device_cancelled_ = true;
    glo.GLOBALRESPONSE = 0;
    Say() << "srfsn: no hay pantalla para elegir el dispositivo de salida; indique "
             "--destination (Disco, Archivo, MetaFile o Impresora) y --output, o use --web\n";
    return;
  }
  glo.SYF_DESTINO = Fixed(answers_.destination, 9);
  glo.SYF_TMPFILE = Cut(answers_.output, 255);
  glo.SYF_GENPRINT = Cut(answers_.printer, 30);
  glo.SYF_NCOPIAS = static_cast<std::int16_t>(answers_.copies);
  glo.SYF_LANDSCAPE = answers_.landscape ? 1 : 0;
  glo.SYF_SLCFONT = 0;
  glo.GLOBALRESPONSE = 1;
}

std::ostream& HeadlessPlatform::Say() {
  if (progress_line_) progress_line_->Clear();
  return log_;
}

void HeadlessPlatform::ShowProgressOn(std::ostream& terminal, ProgressLine::Clock clock) {
  progress_line_ = std::make_unique<ProgressLine>(terminal, std::move(clock));
}

void HeadlessPlatform::Progress(std::int32_t done, std::int32_t total) {
  if (progress_line_) progress_line_->Show(done, total);
}

void HeadlessPlatform::ProgressEnd() {
  if (progress_line_) progress_line_->Clear();
}

Answer HeadlessPlatform::Message(const std::string& text, const std::string& caption, Icon,
                                 Buttons) {
  messages_.push_back(caption + ": " + text);
  Say() << "srfsn: " << caption << ": " << text << "\n";
  return Answer::Ok;
}

StopAnswer HeadlessPlatform::ErrorStop(const std::string& text) {
  messages_.push_back(text);
  Say() << "srfsn: error: " << text << "\n";
  return StopAnswer::GoOn;
}

void HeadlessPlatform::ReportOpen(const ReportHeader&, const ReportSetup&) {
  lines_.clear();
  totals_ = RunTotals{};
}

void HeadlessPlatform::ReportDetail(const ReportHeader&, const ReportLine& line) {
  lines_.push_back(line);
}

void HeadlessPlatform::ReportEndPage(const ReportHeader&) {}

bool HeadlessPlatform::PrintPages() {
  // Without the desktop nothing reaches a printer or a file: the report is
  // not printed, and the run says so.
  Say() << "srfsn: " << lines_.size() << (lines_.size() == 1 ? " línea" : " líneas")
        << " de reporte; la impresión necesita la versión "
        << "de escritorio\n";
  return false;
}

}  // namespace srfsn::host
