// The run's lifecycle: prepared, output chosen (or cancelled), outputs open,
// employees processed, outputs finished, clean-up.  Everything the run
// allocates is owned by this call and released on every way out by the
// destructors, so the clean-up runs exactly once.
#include "run/entry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/output/destinations.h"
#include "host/output/output_files.h"
#include "host/text/text.h"
#include "processing/driver.h"
#include "processing/run.h"
#include "run/outputs.h"

namespace srfsn {

namespace {

constexpr const char* kWebProcess = "Zeph.exe";
constexpr const char* kOutputCaption = "Salida no escrita";

bool IsWebMode(const host::Globals& g) {
  return host::Upper(host::Clip(g.SYF_PROCESO_WEB)) == host::Upper(kWebProcess);
}

// The interactive outputs, closed on every way out of the run.
class InteractiveOutputs {
 public:
  explicit InteractiveOutputs(host::Platform& p) : p_(p) {}
  ~InteractiveOutputs() {
    if (report_open_) p_.ReportClose();
    if (progress_open_) p_.ProgressClose();
  }
  InteractiveOutputs(const InteractiveOutputs&) = delete;
  InteractiveOutputs& operator=(const InteractiveOutputs&) = delete;

  void OpenProgress() {
    p_.ProgressOpen("Generando Reporte");
    p_.ProgressText("");
    progress_open_ = true;
  }
  void OpenReport(const host::ReportHeader& header, const host::ReportSetup& setup) {
    p_.ReportOpen(header, setup);
    report_open_ = true;
  }
  void CloseReport() {
    if (report_open_) p_.ReportClose();
    report_open_ = false;
  }

 private:
  host::Platform& p_;
  bool progress_open_ = false;
  bool report_open_ = false;
};

// The name of the file the chosen destination writes (the longest one for
// the page images), or nothing when it writes no file of its own.
std::optional<std::string> OutputFileOf(const host::Globals& g) {
  const std::optional<host::Destination> d = host::DestinationOf(g.SYF_DESTINO);
  if (!d) return std::nullopt;
  return host::OutputFileOf(*d, host::Clip(g.SYF_TMPFILE), g.PROPUESTA_ARCHIVO);
}

// Why the chosen output cannot be written, before anything is computed;
// empty when it can.
std::string OutputRefusal(const host::Globals& g) {
  const std::optional<std::string> name = OutputFileOf(g);
  if (!name) return {};
  const std::string destination(host::Clip(g.SYF_DESTINO));
  if (host::IsBlank(g.SYF_TMPFILE))
    return "El destino " + destination + " necesita el nombre del archivo de salida";
  const host::Status file = host::OutputFileProblem(*name);
  if (file) return {};
  return "El destino " + destination + " no puede escribir " + *name + ": " + file.why();
}

// An output that could not be written: kept for the host, and reported as
// the mode reports failures (a trace line under the web process, a message
// interactively) unless the platform has already said why.
void OutputFailed(Run& r, RunResult& result, const std::string& text, bool already_reported) {
  result.output_failures.push_back(text);
  if (r.web)
    r.TraceAlwaysDirect(" ", text);
  else if (!already_reported)
    r.h.platform->Message(text, kOutputCaption, host::Icon::Exclamation, host::Buttons::Ok);
}

// Runs steps 3 to 15; returning is the abort routine's jump to the clean-up.
void RunSteps(Run& r, RunResult& result, std::unique_ptr<InteractiveOutputs>& outputs) {
  host::Globals& g = r.h.glo;
  g.GLOBALREQUEST = 0;
  g.GLOBALRESPONSE = 0;
  g.FECHA = r.h.clock->Today();
  g.HORA = r.h.clock->TimeOfDay();
  g.SYF_PROCESO = host::Fixed("SRFSN", 25);

  if (r.web) {
    g.SYF_DESTINO = host::Fixed(host::Upper(host::CodeOf(host::Destination::Archivo)), 9);
    const std::string name =
        host::WebExportFileName(host::Clip(g.BaseDir), g.USUARIO, g.PROPUESTA_ARCHIVO);
    g.SYF_TMPFILE = host::Cut(name, host::kTmpFileWidth);
    // A name cut to fit SYF:TMPFILE would create the file somewhere else;
    // a file that cannot be created would leave the run without its
    // output.  Either way nothing is computed.
    if (const host::Status file = host::OutputFileProblem(name); !file) {
      result.outcome = RunOutcome::Refused;
      result.refusal = "No se puede crear el archivo de exportación: " + file.why();
      r.TraceAlwaysDirect(" ", result.refusal);
      return;
    }
    r.TraceAlwaysDirect("  iniciando ", g.SYF_PROCESO, "syf:tmpfile ", host::Clip(g.SYF_TMPFILE));
    r.h.export_file.Recreate(std::string(host::Clip(g.SYF_TMPFILE)));
  } else {
    r.h.platform->GetDevice(g);
    if (g.GLOBALRESPONSE != 1) {
      result.outcome = RunOutcome::Cancelled;
      return;
    }
    if (std::string why = OutputRefusal(g); !why.empty()) {
      result.outcome = RunOutcome::Refused;
      result.refusal = why;
      r.h.platform->Message(why, kOutputCaption, host::Icon::Exclamation, host::Buttons::Ok);
      return;
    }
  }
  g.GLOBALREQUEST = 0;
  g.GLOBALRESPONSE = 0;

  host::Platform* p = r.h.platform;
  if (!r.web) {
    outputs = std::make_unique<InteractiveOutputs>(*p);
    if (host::DestinationOf(g.SYF_DESTINO) == host::Destination::Disco) {
      g.SYF_SAVPRINTER = p->PrinterDevice();
      p->SetPrinterDevice(g.SYF_GENPRINT);
      p->SetPrintToFile(true, std::string(host::Clip(g.SYF_TMPFILE)));
    }
    p->SetCopies(g.SYF_NCOPIAS);
    outputs->OpenProgress();
    if (DestinationIsFile(r))
      r.h.export_file.Recreate(
          host::ExportFileName(host::Clip(g.SYF_TMPFILE), g.PROPUESTA_ARCHIVO));
  }
  if (DestinationIsFile(r)) WriteExportHeader(r);

  if (!r.web) {
    host::ReportSetup setup;
    setup.select_font = g.SYF_SLCFONT != 0;
    setup.typeface = g.SYF_TYPEFACE;
    setup.font_size = g.SYF_FONTSIZE;
    setup.font_color = g.SYF_FONTCOLOR;
    setup.font_style = g.SYF_FONTSTYLE;
    setup.landscape = g.SYF_LANDSCAPE != 0;
    setup.body_height = setup.landscape ? 6490 : 6531;
    outputs->OpenReport(ReportHeaderOf(r), setup);
  }

  EmployeeProcessing(r);
  FlushTrace(r);
  result.counts = r.counts;
  result.stop = r.stop;
  result.stop_message = r.stop_message;
  if (r.halted) {
    result.outcome = RunOutcome::EndedByUser;
    return;
  }

  if (!r.web) {
    p->ReportTotals(TotalsOf(r.counts));
    p->ReportEndPage(ReportHeaderOf(r));
    if (host::DestinationOf(g.SYF_DESTINO) == host::Destination::MetaFile) {
      std::vector<std::string> images;
      const bool produced = p->PageImages(images);
      if (!CopyPageImages(r, images) || !produced)
        OutputFailed(r, result,
                     "No se pudieron escribir las imágenes de página " +
                         std::string(host::Clip(g.SYF_TMPFILE)),
                     false);
    }
    if (p->Preview() && !p->PrintPages()) {
      const bool to_disk = host::DestinationOf(g.SYF_DESTINO) == host::Destination::Disco;
      OutputFailed(r, result,
                   to_disk
                       ? "No se pudo escribir el reporte " + std::string(host::Clip(g.SYF_TMPFILE))
                       : std::string("No se pudo imprimir el reporte"),
                   true);
    }
  }
  if (DestinationIsFile(r)) {
    const bool closed = r.h.export_file.Close();
    if (!closed || r.h.export_file.Failed())
      OutputFailed(r, result,
                   "No se pudo escribir el archivo de exportación " + r.h.export_file.Name(),
                   false);
  }
  if (!r.web) {
    outputs->CloseReport();
    p->SetPrinterDevice(g.SYF_SAVPRINTER);
    p->SetPrintToFile(false, "");
    p->ClearPageQueue();
  }
}

}  // namespace

RunResult SRFSN(host::HostThread& h) {
  RunResult result;
  // Prepared: the working block and the outputs belong to this call.
  EmployeeOutputs employee_outputs;
  auto run = std::make_unique<Run>(h);
  run->web = IsWebMode(h.glo);
  run->context = h.cpt.CODIGO;
  run->sink = &employee_outputs;
  std::unique_ptr<InteractiveOutputs> outputs;
  RunSteps(*run, result, outputs);
  // Clean-up: an export file left open (a run ended early) is closed.
  if (h.export_file.IsOpen()) h.export_file.Close();
  return result;
}

RunResult SRFSN() {
  return SRFSN(host::ThisThread());
}

}  // namespace srfsn
