// The desktop platform: its dialogs driven as a person would (offscreen),
// its scripted answers, and whole runs of the procedure on a small demo
// company for each destination.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/session/run_session.h"
#include "desktop/device_dialog.h"
#include "desktop/gui_thread.h"
#include "desktop/gui_window.h"
#include "desktop/preview_dialog.h"
#include "desktop/proposal_dialog.h"
#include "desktop/qt_platform.h"
#include "host/company/demo_company.h"
#include "host/db/schema.h"
#include "host/db/sqlite_backend.h"
#include "host/platform/headless_platform.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "tests/ok.h"

// The font library keeps a cache it never frees once Qt has loaded the
// fonts, and the D-Bus library (Qt's link to the desktop under a display)
// keeps its connection's buffers; the leak checker of the sanitized build
// is told so.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libdbus-1\n";
}

namespace srfsn::desktop {
namespace {

using namespace app;
namespace fs = std::filesystem;
using Mode = QtPlatform::Mode;

constexpr const char* kTitle = "Cálculo Semestral de Retención en la Fuente";
constexpr const char* kIndexLine =
    "#REPORT,AT(344,2302,9333,8188),PAPER(256,10000,11000)#DETAIL,AT(,,,146)";

// One application for the whole test program (whichever suite makes it),
// drawing offscreen, with the window's settings in a directory of its own.
void App() {
  static const bool once = [] {
    if (QCoreApplication::instance() == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "srfsn_desktop_tests";
      static char* argv[] = {name, nullptr};
      static QApplication* app = new QApplication(argc, argv);
      (void)app;
    }
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    return true;
  }();
  (void)once;
}

// Acts on the modal window of type T as soon as it is shown (polling the
// event loop of whoever opened it); `done` tells the test it happened.
template <class T>
void WhenModal(std::function<void(T*)> act, std::shared_ptr<bool> done, int tries = 300) {
  QTimer::singleShot(10, [act = std::move(act), done, tries] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w != nullptr && w->isVisible()) {
      *done = true;
      act(w);
    } else if (tries > 0) {
      WhenModal<T>(act, done, tries - 1);
    }
  });
}

void ClickButton(QWidget* w, const QString& text) {
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    if (b->text().remove(QLatin1Char('&')) == text) {
      b->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

void ClickOk(QDialog* d) {
  d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string Command(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), f)) out.append(buf.data(), n);
    pclose(f);
  }
  return out;
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
  }
  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  QTemporaryDir dir_;
  std::ostringstream log_;
};

// --- The device dialog -----------------------------------------------------

struct DeviceRow {
  const char* id;
  const char* destination;
  const char* file;
  const char* printer;
  int copies;
  bool landscape;
  bool cancel;
};

TEST_F(DesktopTest, DeviceDialogFillsTheOutputSettingsOrCancels) {
  const DeviceRow rows[] = {
      {"printer", "Impresora", "", "Oficina", 2, false, false},
      {"disco", "Disco", "/tmp/reporte.pdf", "Generica", 1, true, false},
      {"archivo", "Archivo", "/tmp/export", "", 3, false, false},
      {"metafile", "MetaFile", "/tmp/paginas", "", 1, false, false},
      {"cancel", "Disco", "/tmp/reporte.pdf", "", 1, false, true},
  };
  for (const DeviceRow& row : rows) {
    SCOPED_TRACE(row.id);
    QtPlatform platform(Mode::Interactive, {}, log_);
    host::Globals g;
    g.GLOBALRESPONSE = 7;
    auto shown = std::make_shared<bool>(false);
    WhenModal<DeviceDialog>(
        [&row](DeviceDialog* d) {
          auto* destination = d->findChild<QComboBox*>(QStringLiteral("destination"));
          destination->setCurrentIndex(destination->findData(QString::fromLatin1(row.destination)));
          d->findChild<QLineEdit*>(QStringLiteral("file"))->setText(QString::fromLatin1(row.file));
          d->findChild<QComboBox*>(QStringLiteral("printer"))
              ->setCurrentText(QString::fromLatin1(row.printer));
          d->findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(row.copies);
          d->findChild<QCheckBox*>(QStringLiteral("landscape"))->setChecked(row.landscape);
          if (row.cancel)
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
          else
            ClickOk(d);
        },
        shown);
    // Asked from a worker thread, as the procedure asks.
    RunWhileServingGui([&] { platform.GetDevice(g); });
    EXPECT_TRUE(*shown);
    if (row.cancel) {
      EXPECT_EQ(g.GLOBALRESPONSE, 0);
      EXPECT_TRUE(platform.device_cancelled());
      continue;
    }
    EXPECT_EQ(g.GLOBALRESPONSE, 1);
    EXPECT_EQ(g.SYF_DESTINO, host::Fixed(row.destination, 9));
    EXPECT_EQ(g.SYF_TMPFILE, row.file);
    EXPECT_EQ(g.SYF_GENPRINT, row.printer);
    EXPECT_EQ(g.SYF_NCOPIAS, row.copies);
    EXPECT_EQ(g.SYF_LANDSCAPE, row.landscape ? 1 : 0);
    EXPECT_EQ(g.SYF_SLCFONT, 0);
    // Only a printer destination changes the printer of the run.
    EXPECT_EQ(platform.PrinterDevice(),
              std::string(row.destination) == "Impresora" ? row.printer : "");
  }
}

TEST_F(DesktopTest, DeviceDialogFontAndColourBecomeTheReportFont) {
  QtPlatform platform(Mode::Interactive, {}, log_);
  host::Globals g;
  QFont chosen;
  auto shown = std::make_shared<bool>(false);
  auto font_shown = std::make_shared<bool>(false);
  auto color_shown = std::make_shared<bool>(false);
  WhenModal<DeviceDialog>(
      [&](DeviceDialog* d) {
        auto* destination = d->findChild<QComboBox*>(QStringLiteral("destination"));
        destination->setCurrentIndex(destination->findData(QStringLiteral("Disco")));
        d->findChild<QLineEdit*>(QStringLiteral("file"))->setText(QStringLiteral("/tmp/r.pdf"));
        WhenModal<QFontDialog>(
            [&](QFontDialog* f) {
              QFont font = f->currentFont();
              font.setPointSize(9);
              font.setBold(true);
              font.setItalic(true);
              f->setCurrentFont(font);
              chosen = f->currentFont();
              f->accept();
            },
            font_shown);
        d->findChild<QPushButton*>(QStringLiteral("chooseFont"))->click();
        WhenModal<QColorDialog>(
            [](QColorDialog* c) {
              c->setCurrentColor(QColor(0x11, 0x22, 0x33));
              c->accept();
            },
            color_shown);
        d->findChild<QPushButton*>(QStringLiteral("chooseColor"))->click();
        ClickOk(d);
      },
      shown);
  platform.GetDevice(g);
  ASSERT_TRUE(*shown && *font_shown && *color_shown);
  EXPECT_EQ(g.GLOBALRESPONSE, 1);
  EXPECT_EQ(g.SYF_SLCFONT, 1);
  EXPECT_EQ(g.SYF_TYPEFACE, host::Cut(chosen.family().toStdString(), 20));
  EXPECT_EQ(g.SYF_FONTSIZE, chosen.pointSize());
  EXPECT_EQ(g.SYF_FONTSTYLE, (chosen.bold() ? 700 : 400) | (chosen.italic() ? 0x1000 : 0));
  // The colour reference: red in the low byte.
  EXPECT_EQ(g.SYF_FONTCOLOR, 0x332211);
}

TEST_F(DesktopTest, DeviceDialogWantsAFileNameForAFileDestination) {
  QtPlatform platform(Mode::Interactive, {}, log_);
  host::Globals g;
  auto shown = std::make_shared<bool>(false);
  auto warned = std::make_shared<bool>(false);
  WhenModal<DeviceDialog>(
      [&](DeviceDialog* d) {
        auto* destination = d->findChild<QComboBox*>(QStringLiteral("destination"));
        destination->setCurrentIndex(destination->findData(QStringLiteral("MetaFile")));
        d->findChild<QLineEdit*>(QStringLiteral("file"))->clear();
        WhenModal<QMessageBox>(
            [d](QMessageBox* box) {
              box->accept();
              QTimer::singleShot(0, d, &QDialog::reject);
            },
            warned);
        ClickOk(d);
      },
      shown);
  platform.GetDevice(g);
  EXPECT_TRUE(*warned);
  EXPECT_EQ(g.GLOBALRESPONSE, 0);
}

TEST_F(DesktopTest, ScriptedDeviceAnswersComeFromTheOptions) {
  host::HeadlessAnswers answers;
  answers.device_given = true;
  answers.destination = "MetaFile";
  answers.output = "/tmp/paginas";
  answers.copies = 4;
  answers.landscape = true;
  QtPlatform given(Mode::Scripted, answers, log_);
  host::Globals g;
  given.GetDevice(g);
  EXPECT_EQ(g.GLOBALRESPONSE, 1);
  EXPECT_EQ(g.SYF_DESTINO, "MetaFile ");
  EXPECT_EQ(g.SYF_TMPFILE, "/tmp/paginas");
  EXPECT_EQ(g.SYF_NCOPIAS, 4);
  EXPECT_EQ(g.SYF_LANDSCAPE, 1);

  QtPlatform missing(Mode::Scripted, {}, log_);
  host::Globals g2;
  missing.GetDevice(g2);
  EXPECT_EQ(g2.GLOBALRESPONSE, 0);
  EXPECT_TRUE(missing.device_cancelled());
  EXPECT_NE(log_.str().find("indique --destination"), std::string::npos);
}

// --- Message boxes, the error-stop dialog, the clipboard ---------------------

struct MessageRow {
  const char* id;
  Mode mode;
  bool stop;  // the error-stop dialog instead of a message box
  host::Icon icon;
  host::Buttons buttons;
  const char* click;  // the button's text; empty: the Enter key
  const char* answer;
};

TEST_F(DesktopTest, MessageBoxesAndErrorStopAnswerAsClicked) {
  using host::Buttons;
  using host::Icon;
  const MessageRow rows[] = {
      {"no", Mode::Interactive, false, Icon::Information, Buttons::OkNo, "No", "No"},
      {"enter takes OK", Mode::Interactive, false, Icon::Information, Buttons::OkNo, "", "Ok"},
      {"one button", Mode::Interactive, false, Icon::Question, Buttons::Ok, "OK", "Ok"},
      {"hand", Mode::Interactive, false, Icon::Hand, Buttons::Ok, "OK", "Ok"},
      {"end", Mode::Interactive, true, Icon::Hand, Buttons::Ok, "Terminar la aplicación", "End"},
      {"go on", Mode::Interactive, true, Icon::Hand, Buttons::Ok, "Continuar", "GoOn"},
      {"enter goes on", Mode::Interactive, true, Icon::Hand, Buttons::Ok, "", "GoOn"},
      {"scripted message", Mode::Scripted, false, Icon::Information, Buttons::OkNo, "", "Ok"},
      {"scripted stop", Mode::Scripted, true, Icon::Hand, Buttons::Ok, "", "GoOn"},
  };
  for (const MessageRow& row : rows) {
    SCOPED_TRACE(row.id);
    std::ostringstream log;
    QtPlatform platform(row.mode, {}, log);
    auto shown = std::make_shared<bool>(false);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption, text;
    if (row.mode == Mode::Interactive) {
      WhenModal<QMessageBox>(
          [&](QMessageBox* box) {
            icon = box->icon();
            caption = box->windowTitle();
            text = box->text();
            if (*row.click == '\0')
              QTest::keyClick(box, Qt::Key_Return);
            else
              ClickButton(box, QString::fromUtf8(row.click));
          },
          shown);
    }
    std::string answer;
    RunWhileServingGui([&] {
      if (row.stop)
        answer = platform.ErrorStop("Error de escritura RRU disco lleno") ==
                         host::StopAnswer::EndApplication
                     ? "End"
                     : "GoOn";
      else
        answer = platform.Message("E00002 % 18.57", "Sigue Mostrando?", row.icon, row.buttons) ==
                         host::Answer::Ok
                     ? "Ok"
                     : "No";
    });
    EXPECT_EQ(answer, row.answer);
    if (row.mode == Mode::Scripted) {
      EXPECT_FALSE(*shown);
      EXPECT_NE(log.str().find(row.stop ? "disco lleno" : "Sigue Mostrando?: E00002 % 18.57"),
                std::string::npos);
      continue;
    }
    ASSERT_TRUE(*shown);
    if (row.stop) {
      EXPECT_EQ(text.toStdString(), "Error de escritura RRU disco lleno");
      continue;
    }
    EXPECT_EQ(caption.toStdString(), "Sigue Mostrando?");
    EXPECT_EQ(text.toStdString(), "E00002 % 18.57");
    EXPECT_EQ(icon, row.icon == Icon::Hand       ? QMessageBox::Critical
                    : row.icon == Icon::Question ? QMessageBox::Question
                                                 : QMessageBox::Information);
  }
}

TEST_F(DesktopTest, ThermometerAdvancesWithTheEmployeesDone) {
  QtPlatform platform(Mode::Scripted, {}, log_);
  std::vector<int> shown;
  RunWhileServingGui([&] {
    platform.ProgressOpen("Generando Reporte");
    for (const auto& [done, total] : {std::pair{0, 4}, {1, 4}, {3, 4}, {4, 4}, {5, 0}}) {
      platform.Progress(done, total);
      // The window is asked once the progress has reached it.
      platform.PrinterDevice();
      shown.push_back(platform.progress_window()->thermometer());
    }
    platform.ProgressEnd();
    platform.ProgressClose();
  });
  EXPECT_EQ(shown, (std::vector<int>{0, 25, 75, 100, 0}));
  EXPECT_TRUE(log_.str().empty()) << log_.str();
}

TEST_F(DesktopTest, ClipboardReceivesTheSelectionText) {
  QtPlatform platform(Mode::Scripted, {}, log_);
  RunWhileServingGui([&] { platform.SetClipboard("SELECT * FROM EMP WHERE X"); });
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "SELECT * FROM EMP WHERE X");
  EXPECT_EQ(platform.clipboard(), "SELECT * FROM EMP WHERE X");
}

// --- The preview -------------------------------------------------------------

host::ReportLine Line(int i) {
  host::ReportLine l;
  l.fields[0] = "E" + std::to_string(10000 + i);
  l.fields[1] = "Apellido Nombre " + std::to_string(i);
  return l;
}

TEST_F(DesktopTest, PreviewPagesThroughAndZooms) {
  ReportModel model;
  const int lines = 2 * model.LinesPerPage() + 1;
  for (int i = 0; i < lines; ++i) model.AddLine({}, Line(i));
  model.EndPage({});
  PreviewDialog preview(model);
  auto* label = preview.findChild<QLabel*>(QStringLiteral("pageLabel"));
  auto* image = preview.findChild<QLabel*>(QStringLiteral("pageImage"));
  auto click = [&](const char* name) {
    preview.findChild<QPushButton*>(QString::fromLatin1(name))->click();
  };
  EXPECT_EQ(label->text(), QStringLiteral("Página 1 de 3"));
  EXPECT_FALSE(preview.findChild<QPushButton*>(QStringLiteral("previousPage"))->isEnabled());
  click("nextPage");
  EXPECT_EQ(label->text(), QStringLiteral("Página 2 de 3"));
  click("lastPage");
  EXPECT_EQ(label->text(), QStringLiteral("Página 3 de 3"));
  EXPECT_FALSE(preview.findChild<QPushButton*>(QStringLiteral("nextPage"))->isEnabled());
  click("previousPage");
  EXPECT_EQ(label->text(), QStringLiteral("Página 2 de 3"));
  click("firstPage");
  EXPECT_EQ(label->text(), QStringLiteral("Página 1 de 3"));

  const int width = image->pixmap().width();
  click("zoomIn");
  EXPECT_GT(image->pixmap().width(), width);
  click("zoomOut");
  click("zoomOut");
  EXPECT_LT(image->pixmap().width(), width);
}

TEST_F(DesktopTest, PreviewAnswerDecidesPrinting) {
  const struct {
    const char* id;
    const char* button;
    bool accepted;
  } rows[] = {{"print", "print", true}, {"close", "close", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    QtPlatform platform(Mode::Interactive, {}, log_);
    auto shown = std::make_shared<bool>(false);
    WhenModal<PreviewDialog>(
        [&](PreviewDialog* d) {
          d->findChild<QPushButton*>(QString::fromLatin1(row.button))->click();
        },
        shown);
    bool accepted = !row.accepted;
    RunWhileServingGui([&] {
      platform.ReportOpen({}, {});
      platform.ReportDetail({}, Line(1));
      platform.ReportEndPage({});
      accepted = platform.Preview();
    });
    EXPECT_TRUE(*shown);
    EXPECT_EQ(accepted, row.accepted);
  }
}

// --- Whole runs on a small demo company --------------------------------------

class RunTest : public DesktopTest {
 protected:
  static void SetUpTestSuite() {
    db_dir_ = new QTemporaryDir;
    db_path_ = db_dir_->filePath(QStringLiteral("demo.db")).toStdString();
    host::SqliteBackend db(db_path_, host::SqliteBackend::Mode::Create);
    ASSERT_TRUE(Ok(host::CreateSchema(db)));
    ASSERT_TRUE(Ok(host::BuildDemoCompany(db, 12, 2012)));
  }
  static void TearDownTestSuite() {
    delete db_dir_;
    db_dir_ = nullptr;
  }

  // A fresh copy of the company for each run, since a run writes back.
  RunRequest Request() {
    const std::string db = Path("demo.db");
    fs::copy_file(db_path_, db, fs::copy_options::overwrite_existing);
    RunRequest r;
    r.db = db;
    r.from = "2012-01-01";
    r.to = "2012-12-31";
    r.year = "2012";
    r.context = "RET";
    r.company = "Empresa Demo S.A.S.";
    r.payroll_type = "01";
    r.payroll_class = "01";
    r.user = "prueba";
    r.base_dir = dir_.path().toStdString();
    r.clock = "2013-01-15T10:30:00";
    return r;
  }

  int Run(QtPlatform& platform, std::ostringstream& out) {
    return RunSession(Request(), platform, RunWhileServingGui, out, log_);
  }

  // The printer gets its device back, print-to-file switched off.
  static void ExpectPrinterRestored(const QtPlatform& p, const std::string& saved) {
    const auto& changes = p.printer_changes();
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[changes.size() - 2], "device " + saved);
    EXPECT_EQ(changes.back(), "to-file off");
    EXPECT_FALSE(p.print_to_file());
  }

  static QTemporaryDir* db_dir_;
  static std::string db_path_;
};

QTemporaryDir* RunTest::db_dir_ = nullptr;
std::string RunTest::db_path_;

struct ScriptedRow {
  const char* id;
  const char* destination;  // empty: no --destination
  const char* output;
  bool print;
  int exit_code;
  const char* blocker = "";  // made a directory before the run, so that a file cannot be written
  const char* message = "";  // what the log must say
};

TEST_F(RunTest, ScriptedRunsLeaveWhatTheDestinationAsks) {
  const ScriptedRow rows[] = {
      {"disco printed", "Disco", "reporte.pdf", true, kOk},
      {"disco declined", "Disco", "reporte.pdf", false, kOk},
      {"metafile", "MetaFile", "PAGINAS", false, kOk},
      {"archivo", "Archivo", "EXPORTE", false, kOk},
      // Nothing reached a printer: an output that failed.
      {"printer missing", "Impresora", "", true, kOutputFailed},
      {"no destination", "", "", false, kCancelled},
      {"disco unwritable", "Disco", "bloqueado.pdf", true, kOutputFailed, "bloqueado.pdf",
       "no se pudo escribir el reporte en"},
      {"metafile unwritable", "MetaFile", "COPIAS", false, kOutputFailed, "COPIAS001.wmf",
       "No se pudieron escribir las imágenes de página"},
      {"archivo unwritable", "Archivo", "EXP", false, kOutputFailed, "EXP.syt",
       "No se pudo escribir el archivo de exportación"},
      {"disco without file", "Disco", "", true, kUsage, "", "necesita el nombre del archivo"},
      {"metafile in missing directory", "MetaFile", "falta/PAGINAS", false, kUsage, "",
       "no existe el directorio"},
  };
  for (const ScriptedRow& row : rows) {
    SCOPED_TRACE(row.id);
    log_.str("");
    const std::string out_path = *row.output ? Path(row.output) : std::string();
    if (!out_path.empty()) fs::remove(out_path);
    if (*row.blocker) fs::create_directories(Path(row.blocker));
    host::HeadlessAnswers answers;
    answers.device_given = *row.destination != '\0';
    answers.destination = row.destination;
    answers.output = out_path;
    answers.print = row.print;
    answers.copies = 2;
    answers.printer = "Impresora Generica";
    QtPlatform platform(Mode::Scripted, answers, log_);
    std::ostringstream out;
    ASSERT_EQ(Run(platform, out), row.exit_code) << log_.str();
    const std::string what = row.id;
    EXPECT_NE(log_.str().find(row.message), std::string::npos) << log_.str();
    if (row.exit_code == kCancelled || row.exit_code == kUsage) {
      if (row.exit_code == kCancelled) {
        EXPECT_NE(log_.str().find("indique --destination"), std::string::npos);
      }
      // Refused before anything was computed: no report, no printer change.
      EXPECT_TRUE(platform.printer_changes().empty());
      EXPECT_EQ(platform.report(), nullptr);
      EXPECT_NE(log_.str().find("resumen: empleados seleccionados 0,"), std::string::npos);
      continue;
    }
    ExpectPrinterRestored(platform, answers.printer);
    ASSERT_NE(platform.report(), nullptr);
    const std::size_t pages = platform.report()->pages().size();
    EXPECT_GE(pages, 1u);
    EXPECT_EQ(platform.copies(), 2);
    EXPECT_EQ(platform.progress_window(), nullptr);  // closed by the run

    if (what == "disco printed") {
      ASSERT_TRUE(fs::exists(out_path));
      const std::string text = Command("pdftotext '" + out_path + "' -");
      EXPECT_NE(text.find(kTitle), std::string::npos) << text;
      EXPECT_NE(text.find("26.049,00"), std::string::npos) << text;  // UVT of 2012
      EXPECT_NE(text.find("Empresa Demo S.A.S."), std::string::npos);
      // The twelve employees fit one page, the run's totals after them.
      for (const char* want :
           {"Página 1 de 1", "Totales de la corrida", "Empleados seleccionados", "No calculados"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
      const auto& changes = platform.printer_changes();
      EXPECT_EQ(changes[0], "device Impresora Generica");
      EXPECT_EQ(changes[1], "to-file on " + out_path);
    } else if (what == "disco declined") {
      EXPECT_FALSE(fs::exists(out_path));
      EXPECT_EQ(platform.pages_printed(), 0);
    } else if (what == "metafile") {
      const auto index = Lines(out_path + ".wsy");
      ASSERT_EQ(index.size(), pages + 1);
      EXPECT_EQ(index[0], kIndexLine);
      EXPECT_EQ(index[1], out_path + "001.wmf");
      // A placeable metafile begins with its key, 9AC6CDD7 little-endian.
      const std::string wmf = ReadAll(out_path + "001.wmf");
      ASSERT_GE(wmf.size(), 22u);
      EXPECT_EQ(wmf.substr(0, 4), std::string("\xD7\xCD\xC6\x9A"));
    } else if (what == "archivo") {
      EXPECT_TRUE(fs::exists(out_path + ".syt"));
      EXPECT_NE(out.str().find("Archivo: " + out_path + ".syt"), std::string::npos);
    } else if (what == "printer missing") {
      EXPECT_NE(log_.str().find("el reporte no se imprimió"), std::string::npos) << log_.str();
    }
  }
}

TEST_F(RunTest, InteractiveRunShowsTheDialogsAndGivesThePrinterBack) {
  const struct {
    const char* id;
    bool cancel;
  } rows[] = {{"printed to disk", false}, {"cancelled", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const std::string pdf = Path("interactivo.pdf");
    fs::remove(pdf);
    QtPlatform platform(Mode::Interactive, {}, log_);
    const std::string saved = platform.PrinterDevice();
    auto device_shown = std::make_shared<bool>(false);
    auto preview_shown = std::make_shared<bool>(false);
    QString progress_title, progress_text;
    int progress_thermometer = -1;
    WhenModal<DeviceDialog>(
        [&](DeviceDialog* d) {
          if (row.cancel) {
            d->reject();
            return;
          }
          auto* destination = d->findChild<QComboBox*>(QStringLiteral("destination"));
          destination->setCurrentIndex(destination->findData(QStringLiteral("Disco")));
          d->findChild<QLineEdit*>(QStringLiteral("file"))->setText(QString::fromStdString(pdf));
          d->findChild<QComboBox*>(QStringLiteral("printer"))
              ->setCurrentText(QStringLiteral("Generica PDF"));
          WhenModal<PreviewDialog>(
              [&](PreviewDialog* p) {
                if (const ProgressWindow* w = platform.progress_window()) {
                  progress_title = w->windowTitle();
                  progress_text = w->text();
                  progress_thermometer = w->thermometer();
                }
                p->findChild<QPushButton*>(QStringLiteral("print"))->click();
              },
              preview_shown);
          ClickOk(d);
        },
        device_shown);
    std::ostringstream out;
    const int code = Run(platform, out);
    EXPECT_TRUE(*device_shown);
    if (row.cancel) {
      EXPECT_EQ(code, kCancelled);
      EXPECT_FALSE(fs::exists(pdf));
      EXPECT_TRUE(platform.printer_changes().empty());
      continue;
    }
    EXPECT_EQ(code, kOk) << log_.str();
    EXPECT_TRUE(*preview_shown);
    EXPECT_EQ(progress_title, QStringLiteral("Generando Reporte"));
    EXPECT_FALSE(progress_text.isEmpty());  // the last employee's name
    EXPECT_EQ(progress_thermometer, 100);   // every employee done
    EXPECT_TRUE(fs::exists(pdf));
    ASSERT_GE(platform.printer_changes().size(), 4u);
    EXPECT_EQ(platform.printer_changes()[0], "device Generica PDF");
    ExpectPrinterRestored(platform, saved);
  }
}

TEST_F(RunTest, CommandLineWithoutScreenPrintsTheReportToDisk) {
  const RunRequest r = Request();
  const std::string pdf = Path("linea.pdf");
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" + std::string(SRFSN_BINARY) +
      "' run --db '" + r.db + "' --from 2012-01-01 --to 2012-12-31 --context RET --base-dir '" +
      r.base_dir + "' --destination Disco --output '" + pdf + "' --print 2>&1; echo \"exit=$?\"";
  const std::string output = Command(command);
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
  EXPECT_NE(output.find("Traza: "), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(pdf)) << output;
}

// --- The window of `srfsn gui` ----------------------------------------------

TEST_F(RunTest, GuiWindowRemembersTheLastChoicesAndStartsTheRun) {
  RunRequest r = Request();
  r.filter = "EMP.EMPLEADO <> 'E00001'";
  {
    GuiWindow first;
    first.SetRequest(r);
    first.SaveSettings();
  }
  GuiWindow second;
  const RunRequest back = second.Request();
  EXPECT_EQ(back.db, r.db);
  EXPECT_EQ(back.from, r.from);
  EXPECT_EQ(back.to, r.to);
  EXPECT_EQ(back.year, "2012");
  EXPECT_EQ(back.context, r.context);
  EXPECT_EQ(back.filter, r.filter);
  EXPECT_EQ(back.company, r.company);
  EXPECT_EQ(back.payroll_type, r.payroll_type);
  EXPECT_EQ(back.payroll_class, r.payroll_class);
  EXPECT_EQ(back.user, r.user);
  EXPECT_EQ(back.base_dir, r.base_dir);

  // The run shows the real device dialog; cancelling it computes nobody.
  auto shown = std::make_shared<bool>(false);
  WhenModal<DeviceDialog>([](DeviceDialog* d) { d->reject(); }, shown);
  EXPECT_EQ(second.StartRun(), kCancelled);
  EXPECT_TRUE(*shown);
  EXPECT_FALSE(second.running());
  // The log ends the run with its summary line, and a failure is never
  // called finished.
  const QString log = second.findChild<QPlainTextEdit*>(QStringLiteral("log"))->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Resumen: empleados seleccionados 0, calculados 0, actualizados 0, no calculados 0, "
      "escrituras fallidas 0\n")))
      << log.toStdString();
  EXPECT_TRUE(log.endsWith(QStringLiteral("Cancelado: no se hizo nada."))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Cálculo terminado.")));
}

TEST_F(RunTest, ProposalIsReviewedApprovedInPartAndRejectedInItsDialog) {
  RunRequest r = Request();
  r.web = true;
  r.propose = true;
  std::ostringstream out;
  host::HeadlessPlatform platform({}, log_);
  ASSERT_EQ(RunSession(r, platform, RunOnThread, out, log_), kOk) << log_.str();
  EXPECT_TRUE(out.str().ends_with("Calculo 1\n")) << out.str();

  ProposalDialog dialog(r.db, 1);
  dialog.SetConfirmation([](const QString&) { return true; });
  auto* table = dialog.view();
  const QAbstractItemModel* m = table->model();
  auto text = [m](int row, int column) { return m->index(row, column).data().toString(); };
  auto* state = dialog.findChild<QLabel*>(QStringLiteral("state"));
  ASSERT_GT(m->rowCount(), 1);
  EXPECT_TRUE(state->text().contains(QStringLiteral(": propuesto.")))
      << state->text().toStdString();
  // The first employee waiting for approval, with its old and new percentage.
  int row = 0;
  while (row < m->rowCount() && text(row, kReviewState) != QStringLiteral("propuesto")) ++row;
  ASSERT_LT(row, m->rowCount());
  EXPECT_FALSE(text(row, kReviewBefore).isEmpty());
  EXPECT_FALSE(text(row, kReviewAfter).isEmpty());
  const std::string code = text(row, kReviewCode).toStdString();
  const QString percent = text(row, kReviewAfter);

  table->selectRow(row);
  EXPECT_EQ(dialog.ApproveSelected(), kOk);
  EXPECT_EQ(text(row, kReviewState), QStringLiteral("aprobado"));
  EXPECT_TRUE(state->text().contains(QStringLiteral(": aprobado en parte.")))
      << state->text().toStdString();
  {
    host::SqliteBackend db(r.db, host::SqliteBackend::Mode::ReadWrite);
    auto st = db.Prepare("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = ?");
    st->BindText(1, code);
    ASSERT_EQ(st->Next(), host::SqlStatement::Step::Row);
    EXPECT_EQ(QString::fromStdString(host::Format(st->Real(0), "n5.2")).trimmed().replace('.', ','),
              percent);
  }

  EXPECT_EQ(dialog.Reject("Faltan novedades"), kOk);
  EXPECT_TRUE(state->text().contains(QStringLiteral(": rechazado.")))
      << state->text().toStdString();
  EXPECT_EQ(text(row, kReviewState), QStringLiteral("aprobado"));
}

}  // namespace
}  // namespace srfsn::desktop
