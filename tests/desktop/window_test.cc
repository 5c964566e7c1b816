// The clerk's window of `srfsn gui` (offscreen): employees chosen by a
// search become a condition of quoted literals, the contexts come from CPT,
// the year follows the end of the period until the clerk sets another, the
// database path is kept absolute, a printer destination without a printer
// computes nobody, and the end of a run shows its summary and its files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/session/calc_commands.h"
#include "app/session/run_session.h"
#include "desktop/calculations_dialog.h"
#include "desktop/device_dialog.h"
#include "desktop/employee_choice.h"
#include "desktop/gui_thread.h"
#include "desktop/gui_window.h"
#include "desktop/preview_dialog.h"
#include "desktop/progress_window.h"
#include "desktop/proposal_dialog.h"
#include "desktop/qt_platform.h"
#include "host/company/demo_company.h"
#include "host/db/schema.h"
#include "host/db/searches.h"
#include "host/db/sqlite_backend.h"
#include "host/proposals/calculations.h"
#include "tests/ok.h"

namespace srfsn::desktop {
namespace {

using namespace app;
namespace fs = std::filesystem;

// Readies Qt once per process, through the initializer of a static local; later calls do nothing.
// It must run before the first window, because QSettings::setPath affects only QSettings objects
// made after it.
void App() {
  static const bool once = [] {
    if (QCoreApplication::instance() == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // Static because QApplication keeps a reference to argc and the argv pointer for as long as
      // it lives.
      static int argc = 1;
      static char name[] = "srfsn_window_tests";
      static char* argv[] = {name, nullptr};
      static QApplication* app = new QApplication(argc, argv);
      (void)app;
    }
    // User settings go to a temporary directory, so the windows under test neither read nor
    // overwrite those of the person running the tests. It is static because it has to last through
    // every test; its destructor removes it at exit.
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    return true;
  }();
  (void)once;
}

// Acts on the modal window of type T as soon as it is shown.
template <class T>
void WhenModal(std::function<void(T*)> act, std::shared_ptr<bool> done, int tries = 300) {
  // Has to be called before the code that opens the modal window, since that code blocks in the
  // dialog's own event loop and only a timer can still act there. It looks every 10 ms; with 300
  // tries it gives up after about three seconds, leaving *done false for the caller to check.
  QTimer::singleShot(10, [act = std::move(act), done, tries] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w != nullptr && w->isVisible()) {
      *done = true;
      // The flag is already true here, so it holds even while act runs another event loop, as a
      // click that opens a further dialog does.
      act(w);
    } else if (tries > 0) {
      // A window of another type, or none yet, costs one try. At zero nothing more is scheduled
      // and no failure is recorded here.
      WhenModal<T>(act, done, tries - 1);
    }
  });
}

// Finds a widget by its object name at any depth below w. A missing one is recorded with
// EXPECT_NE, because the ASSERT macros can't be used in a function that returns a value; the null
// pointer is then returned as it is.
template <class T>
T* Child(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The demo company with three more active employees whose codes hold a
// quote and the two wildcards of LIKE.
class WindowTest : public ::testing::Test {
 protected:
  // Builds the company once for the whole suite. The tests then open this file read-only or work
  // on the copy that Request() makes, so no test sees what another one wrote.
  static void SetUpTestSuite() {
    App();
    company_dir_ = new QTemporaryDir;
    company_ = company_dir_->filePath(QStringLiteral("demo.db")).toStdString();
    host::SqliteBackend db(company_, host::SqliteBackend::Mode::Create);
    ASSERT_TRUE(Ok(host::CreateSchema(db)));
    ASSERT_TRUE(Ok(host::BuildDemoCompany(db, 12, 2012)));
    const char* const extra[][3] = {
        {"O'B1", "O'Neil", "Juan"}, {"E%1", "Cien", "Por"}, {"X_1", "Raya", "Baja"}};
    for (const auto& e : extra) {
      // Each extra employee is a copy of the first active row of EMP with another code and other
      // names, so that the columns a run depends on hold valid values. The codes are bound as
      // parameters, so the quote in O'B1 needs no escaping here.
      auto st = db.Prepare(
          "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, "
          "REL_LABORAL, PROCEDIMTO, PORC_RFTE, FACT_PREST, DATO_EMV, ESTADO, IND_P_LIQ) "
          "SELECT ?, ?, ?, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, REL_LABORAL, PROCEDIMTO, PORC_RFTE, "
          "FACT_PREST, DATO_EMV, ESTADO, IND_P_LIQ FROM EMP "
          "WHERE ESTADO = ' ' AND IND_P_LIQ <> '0' ORDER BY EMPLEADO LIMIT 1");
      ASSERT_TRUE(st);
      // SQL parameters count from 1 and the array from 0, hence i + 1.
      for (int i = 0; i < 3; ++i) st->BindText(i + 1, e[i]);
      ASSERT_EQ(st->Next(), host::SqlStatement::Step::Done) << db.LastError().message;
    }
    // A second policy context, so that the window's list has something to choose besides RET.
    ASSERT_TRUE(db.Exec("INSERT INTO CPT (CODIGO, DESCRIPCION) VALUES ('RT2', 'Segunda')"));
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the company's file. It is done here, and not left to
    // the end of the process, because the pointer is static.
    delete company_dir_;
    company_dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }

  // A fresh copy of the company, since a run writes back.
  RunRequest Request() {
    // Each call overwrites demo.db in the test's own directory, so a second call within a test
    // also discards what an earlier run wrote to it. The period, the year and the clock are fixed,
    // which keeps the results independent of the day the test runs.
    const std::string db = Path("demo.db");
    fs::copy_file(company_, db, fs::copy_options::overwrite_existing);
    RunRequest r;
    r.db = db;
    r.from = "2012-01-01";
    r.to = "2012-12-31";
    r.year = "2012";
    r.context = "RET";
    r.user = "prueba";
    r.base_dir = dir_.path().toStdString();
    r.clock = "2013-01-15T10:30:00";
    return r;
  }

  // A proposal of the whole company, stored as calculation 1 of a fresh
  // copy whose path is returned.
  std::string Proposal();

  // Shared by all the tests of the suite, while dir_ is made anew for each test.
  static QTemporaryDir* company_dir_;
  static std::string company_;
  QTemporaryDir dir_;
};

QTemporaryDir* WindowTest::company_dir_ = nullptr;
std::string WindowTest::company_;

// What the run writes to the employees, summed up.
std::string Percentages(const std::string& path) {
  host::SqliteBackend db(path, host::SqliteBackend::Mode::ReadOnly);
  // TOTAL gives 0.0 where SUM would give NULL for no rows, so the column can be read as a real in
  // every case. The result is text such as "sum/count", compared only for being equal or different
  // before and after a run.
  auto st = db.Prepare("SELECT TOTAL(PORC_RFTE), COUNT(*) FROM EMP WHERE PROCEDIMTO = '2'");
  EXPECT_EQ(st->Next(), host::SqlStatement::Step::Row);
  return std::to_string(st->Real(0)) + "/" + std::to_string(st->Int(1));
}

// Answers the device dialog with a file destination and closes the
// preview without printing.
void AnswerDevice(const char* destination, const std::string& file, std::shared_ptr<bool> shown) {
  // Call it before StartRun(), which blocks until the dialogs are answered. `destination` is
  // captured as a bare pointer and read later from the timer, so it must outlive the call; the
  // callers pass literals.
  WhenModal<DeviceDialog>(
      [destination, file](DeviceDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("destination"));
        // The item is looked up by its data and not by the text displayed, so the label in the
        // list may differ from the value.
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(destination)));
        d->findChild<QLineEdit*>(QStringLiteral("file"))->setText(QString::fromStdString(file));
        // The preview's answer is scheduled before Ok is clicked, because the preview may open
        // while that click is still being handled. Its flag is thrown away: nobody asks whether
        // the preview appeared.
        WhenModal<PreviewDialog>(
            [](PreviewDialog* p) { p->findChild<QPushButton*>(QStringLiteral("close"))->click(); },
            std::make_shared<bool>(false));
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      },
      std::move(shown));
}

// Runs the real window with "propose" checked and lets it go on return. Only the database file
// carries the proposal on, so a test can open calculation 1 in a ProposalDialog of its own.
std::string WindowTest::Proposal() {
  GuiWindow window;
  // An empty list stands in for the printers of the system, so the outcome is the same on a
  // machine that has some.
  window.SetPrinterSource([] { return QStringList(); });
  const RunRequest request = Request();
  window.SetRequest(request);
  Child<QCheckBox>(window, "propose")->setChecked(true);
  AnswerDevice("Archivo", Path("PROPUESTA"), std::make_shared<bool>(false));
  EXPECT_EQ(window.StartRun(), kOk);
  return request.db;
}

std::vector<std::string> Codes(const std::vector<host::EmployeeEntry>& found) {
  std::vector<std::string> codes;
  for (const host::EmployeeEntry& e : found) codes.push_back(e.code);
  return codes;
}

TEST_F(WindowTest, SearchTextIsOnlyEverAValueToMatch) {
  host::SqliteBackend db(company_, host::SqliteBackend::Mode::ReadOnly);
  // The codes were chosen so that each special character occurs in one employee only. If "%" or
  // "_" worked as a wildcard, its row would find many employees instead of E%1 or X_1. The rows
  // that look like SQL must find nobody, and the search after the loop shows that EMP still has
  // its employees.
  const struct {
    const char* text;
    std::vector<std::string> codes;
  } rows[] = {
      {"o'n", {"O'B1"}},
      {"%", {"E%1"}},
      {"_", {"X_1"}},
      {"raya baja", {"X_1"}},  // surnames and name together
      {"BAJA RAYA", {"X_1"}},  // name and surnames, other case
      {"e0001", {"E00010", "E00011", "E00012"}},
      {"' OR 1=1 --", {}},
      {"x'); DROP TABLE EMP; --", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const host::Result<std::vector<host::EmployeeEntry>> found =
        host::EmployeesMatching(db, row.text, 50);
    ASSERT_TRUE(found) << found.why();
    EXPECT_EQ(Codes(*found), row.codes);
  }
  // An empty text matches every employee, so here it is the limit of 5 that decides the count.
  const host::Result<std::vector<host::EmployeeEntry>> all = host::EmployeesMatching(db, "", 5);
  ASSERT_TRUE(all) << all.why();
  EXPECT_EQ(all->size(), 5u);
}

TEST_F(WindowTest, ChoiceBecomesAConditionOfQuotedCodes) {
  EXPECT_EQ(EmployeeCondition({}), "");
  // The second E01 is dropped and the order of first appearance kept. Every quote inside a code is
  // doubled: O'B1 becomes 'O''B1', and a''b, which has two, becomes 'a''''b' with four.
  EXPECT_EQ(EmployeeCondition({"E01", "O'B1", "E01", "a''b"}),
            "EMP.EMPLEADO IN ('E01', 'O''B1', 'a''''b')");
  EXPECT_EQ(JoinConditions("", ""), "");
  EXPECT_EQ(JoinConditions("", "EMP.TIPO_NOM = '01'"), "EMP.TIPO_NOM = '01'");
  // AND binds tighter than OR. Without the parentheses the condition would read (chosen AND A = 1)
  // OR B = 2, and employees outside the choice would be selected.
  EXPECT_EQ(JoinConditions("EMP.EMPLEADO IN ('E01')", "A = 1 OR B = 2"),
            "EMP.EMPLEADO IN ('E01') AND (A = 1 OR B = 2)");

  // In the window: searched, marked, added; the run selects exactly them.
  GuiWindow window;
  // The search reads the database named in the request, so the request is set before searching.
  window.SetRequest(Request());
  Child<QLineEdit>(window, "employeeSearch")->setText(QStringLiteral("o'"));
  window.SearchEmployees();
  auto* found = Child<QListWidget>(window, "employeesFound");
  // An assertion that ends the test, because item(0) is dereferenced right after it.
  ASSERT_EQ(found->count(), 1);
  EXPECT_EQ(found->item(0)->text(), QStringLiteral("O'B1  O'Neil Juan"));
  found->item(0)->setSelected(true);
  window.ChooseMarkedEmployees();
  // The second search replaces the rows of the found list but not the employees chosen before:
  // O'B1 stays in the choice and E00002 is added after it.
  Child<QLineEdit>(window, "employeeSearch")->setText(QStringLiteral("E00002"));
  window.SearchEmployees();
  found->selectAll();
  window.ChooseMarkedEmployees();
  window.ChooseMarkedEmployees();  // chosen once only
  EXPECT_EQ(window.ChosenEmployees(), (std::vector<std::string>{"O'B1", "E00002"}));
  EXPECT_EQ(window.Request().filter, "EMP.EMPLEADO IN ('O''B1', 'E00002')");
  Child<QLineEdit>(window, "filter")->setText(QStringLiteral("EMP.TIPO_NOM = '01' OR 1 = 1"));
  // Taken before the context is switched to RT2 below, so the run at the end of this test still
  // uses RET.
  const RunRequest request = window.Request();
  EXPECT_EQ(request.filter,
            "EMP.EMPLEADO IN ('O''B1', 'E00002') AND (EMP.TIPO_NOM = '01' OR 1 = 1)");

  // The policy context from the list of CPT.
  auto* context = Child<QComboBox>(window, "context");
  // RET from the demo company and RT2 from SetUpTestSuite(). The list shows code and description,
  // while the request carries the code alone.
  ASSERT_EQ(context->count(), 2);
  EXPECT_EQ(context->itemText(0), QStringLiteral("RET — Retencion en la fuente"));
  EXPECT_EQ(window.Request().context, "RET");
  context->setCurrentIndex(1);
  EXPECT_EQ(window.Request().context, "RT2");

  // These answers take the place of the device dialog, so the run needs nobody at the screen.
  host::HeadlessAnswers answers;
  answers.device_given = true;
  answers.destination = "Archivo";
  answers.output = Path("EXPORTE");
  std::ostringstream out, err;
  QtPlatform platform(QtPlatform::Mode::Scripted, answers, err);
  // Runs the very request the window built. The extra condition contains OR 1 = 1, which is true
  // for everybody, so a count of exactly 2 shows that it only narrows the choice and never widens
  // it.
  EXPECT_EQ(RunSession(request, platform, RunWhileServingGui, out, err), kOk) << err.str();
  EXPECT_NE(err.str().find("resumen: empleados seleccionados 2,"), std::string::npos) << err.str();
}

TEST_F(WindowTest, YearFollowsThePeriodEndUntilTheClerkSetsAnother) {
  // The year is the one in which the new percentage applies: a period
  // ending in June applies that year, one ending in December the next.
  EXPECT_EQ(YearWarningText(2012, QDate(2012, 6, 30)), QString());
  EXPECT_EQ(YearWarningText(2013, QDate(2012, 12, 31)), QString());
  EXPECT_EQ(YearWarningText(2012, QDate(2012, 12, 31)),
            QStringLiteral("Atención: el año 2012 no es el año en que rige el nuevo porcentaje "
                           "(2013); la UVT y los valores anuales se tomarán del año 2012."));

  GuiWindow window;
  RunRequest request = Request();
  // With the period ending on 2012-12-31 the year that applies is 2013, so the window starts out
  // in agreement and the year follows the end of the period.
  request.year = "2013";
  window.SetRequest(request);
  auto* to = Child<QDateEdit>(window, "to");
  auto* year = Child<QSpinBox>(window, "year");
  auto* warning = Child<QLabel>(window, "yearWarning");
  // The rows are steps on one window, each starting where the last one ended, so their order
  // matters. Setting 2012 against an end in June 2013 stops the following, and the move to June
  // 2014 leaves 2012 in place. Setting 2014, the year that applies to that end, starts it again,
  // so November 2015 gives 2016.
  const struct {
    const char* id;
    QDate to;  // invalid: left as it is
    int set;   // 0: the year left as it is
    int year;  // what the run gets
    bool warned;
  } rows[] = {
      {"follows the end", QDate(2013, 6, 30), 0, 2013, false},
      {"set by the clerk", QDate(), 2012, 2012, true},
      {"kept when the end moves", QDate(2014, 6, 30), 0, 2012, true},
      {"set back to the year it applies", QDate(), 2014, 2014, false},
      {"follows into the next year", QDate(2015, 11, 30), 0, 2016, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    if (row.to.isValid()) to->setDate(row.to);
    if (row.set != 0) year->setValue(row.set);
    EXPECT_EQ(window.Request().year, std::to_string(row.year));
    // The window is never shown, so isVisible() would be false for every child. isHidden() tells
    // whether the label itself was hidden.
    EXPECT_EQ(!warning->isHidden(), row.warned);
    if (row.warned) {
      // The date is read from the widget because row.to is invalid in the steps that leave the end
      // alone.
      EXPECT_EQ(warning->text(), YearWarningText(row.year, to->date()));
    }
  }
}

// The semester picker opens on the coming run as a proposal, fills the
// period and the year of the run it names, and shows that year's UVT.
TEST_F(WindowTest, SemesterPickerFillsThePeriodAndTheYear) {
  // The run of June is the coming one up to and including June 30; from July 1 it is December's.
  EXPECT_EQ(ComingSemester(QDate(2026, 1, 10)), "2026-06");
  EXPECT_EQ(ComingSemester(QDate(2026, 6, 30)), "2026-06");
  EXPECT_EQ(ComingSemester(QDate(2026, 7, 1)), "2026-12");
  EXPECT_EQ(SemesterLabel("2026-06"), QStringLiteral("Junio 2026"));
  EXPECT_EQ(SemesterLabel("2026-12"), QStringLiteral("Diciembre 2026"));

  // Another test of this process may have saved settings, and a new window would start from them.
  // App() has moved the settings to a temporary directory, so nobody's own are cleared.
  QSettings(QStringLiteral("srfsn"), QStringLiteral("gui")).clear();  // nothing remembered
  GuiWindow window;
  auto* semester = Child<QComboBox>(window, "semester");
  const std::string coming = ComingSemester(QDate::currentDate());
  EXPECT_EQ(semester->currentData().toString().toStdString(), coming);
  EXPECT_TRUE(window.Request().propose);

  // The December of the same year as the coming run: both "2026-06" and "2026-12" lead to
  // "2026-12". The index must be above 0, since findData gives -1 for a missing item and entry 0
  // is the one for other periods, as checked below.
  const int december = semester->findData(QString::fromStdString(coming.substr(0, 4) + "-12"));
  ASSERT_GT(december, 0);
  semester->setCurrentIndex(december);
  // QComboBox emits activated only when a person chooses an item, not on setCurrentIndex, so the
  // test emits it itself.
  emit semester->activated(december);
  const int y = std::stoi(coming.substr(0, 4));
  const RunRequest r = window.Request();
  // For "2026-12" the period runs from 2025-12-01 to 2026-11-30 and the year is 2027, the one
  // after the run.
  EXPECT_EQ(r.from, std::to_string(y - 1) + "-12-01");
  EXPECT_EQ(r.to, std::to_string(y) + "-11-30");
  EXPECT_EQ(r.year, std::to_string(y + 1));

  // Another period shows as such; the demo company's year shows its UVT.
  window.SetRequest(Request());
  // January to December 2012 is not the period of a semester's run, so the picker falls back to
  // entry 0. The proposal mark goes off because Request() does not set it.
  EXPECT_EQ(semester->currentIndex(), 0);
  EXPECT_FALSE(window.Request().propose);
  EXPECT_EQ(Child<QLabel>(window, "uvtValue")->text(), QStringLiteral("UVT 2012: $ 26049"));
}

TEST_F(WindowTest, DatabasePathIsKeptAbsolute) {
  // The current directory belongs to the whole process, so it is remembered here and put back at
  // the end of the test.
  const QString cwd = QDir::currentPath();
  const std::string here = cwd.toStdString();
  const struct {
    const char* typed;
    std::string kept;
  } rows[] = {
      {"demo.db", here + "/demo.db"},
      {"sub/../otra.db", here + "/otra.db"},
      {"/datos/empresa.db", "/datos/empresa.db"},
      {"postgresql://nomina@servidor/empresa", "postgresql://nomina@servidor/empresa"},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(AbsoluteDatabase(row.typed), row.kept);
  }

  // Typed relative, remembered absolute: another directory later still
  // names the same file.
  const RunRequest r = Request();
  // From here "demo.db" and "." name the copy made by Request() and its directory.
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  {
    GuiWindow first;
    RunRequest relative = r;
    relative.db = "demo.db";
    relative.base_dir = ".";
    first.SetRequest(relative);
    EXPECT_EQ(first.Request().db, r.db);
    // The first window saves and is gone before the second one is made. The second gets no
    // SetRequest(), so what it shows can only come from the saved settings.
    first.SaveSettings();
  }
  // With another current directory, a path saved as "demo.db" would now name a different file.
  ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
  GuiWindow second;
  EXPECT_EQ(second.Request().db, r.db);
  EXPECT_EQ(second.Request().base_dir, r.base_dir);
  EXPECT_EQ(Child<QLineEdit>(second, "database")->text().toStdString(), r.db);
  ASSERT_TRUE(QDir::setCurrent(cwd));
}

TEST_F(WindowTest, PrinterIsCheckedBeforeAnythingIsComputed) {
  // MissingPrinter() returns the message for the clerk, or an empty text when the run may go on.
  // Only the destination "Impresora" needs a printer: the last check passes with "Disco" and no
  // printer at all.
  host::Globals g;
  g.SYF_DESTINO = "Impresora";
  g.SYF_GENPRINT = "Oficina";
  EXPECT_EQ(MissingPrinter(g, {}),
            "No hay ninguna impresora instalada: el reporte no se puede imprimir y no se "
            "calculó ningún empleado. Elija otro destino (Disco, Archivo o MetaFile) o instale "
            "una impresora.");
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with this text.
  EXPECT_EQ(
      MissingPrinter(g, {QStringLiteral("Bodega")}).rfind("No existe la impresora «Oficina»: ", 0),
      0u);
  EXPECT_EQ(MissingPrinter(g, {QStringLiteral("Bodega"), QStringLiteral("Oficina")}), "");
  g.SYF_GENPRINT = "";
  // No printer is named, so having one installed is enough.
  EXPECT_EQ(MissingPrinter(g, {QStringLiteral("Bodega")}), "");
  g.SYF_DESTINO = "Disco";
  EXPECT_EQ(MissingPrinter(g, {}), "");
}

// Whole runs from the window, the device dialog answered as a person
// would, on a system without printers.
TEST_F(WindowTest, EndOfARunShowsTheSummaryAndTheFilesItWrote) {
  const struct {
    const char* id;
    const char* destination;
    const char* file;
    int code;
    const char* summary;
    bool pdf, export_file;
  } rows[] = {
      {"printer without printers", "Impresora", "", kCancelled,
       "Cancelado: no se hizo nada.\nresumen: empleados seleccionados 0, calculados 0", false,
       false},
      {"pdf", "Disco", "reporte.pdf", kOk, "Cálculo terminado.\nresumen: empleados seleccionados ",
       true, false},
      // The export is written whatever the preview answers.
      {"export", "Archivo", "EXPORTE", kOk, "Cálculo terminado.\nresumen: empleados seleccionados ",
       false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // A new window and a new copy of the company for each row, so the files and percentages of one
    // run can't pass for those of the next.
    GuiWindow window;
    window.SetPrinterSource([] { return QStringList(); });
    const RunRequest request = Request();
    window.SetRequest(request);
    // The printer row has no file, and it must stay empty: Path("") would give the test's
    // directory instead.
    const std::string file = *row.file ? Path(row.file) : std::string();
    auto device_shown = std::make_shared<bool>(false);
    auto refused = std::make_shared<bool>(false);
    auto preview_shown = std::make_shared<bool>(false);
    QString refusal;
    // The callbacks capture by reference, which holds because they run inside StartRun() below,
    // while these locals are still alive. The three flags tell afterwards which dialogs were
    // really answered.
    WhenModal<DeviceDialog>(
        [&](DeviceDialog* d) {
          auto* destination = d->findChild<QComboBox*>(QStringLiteral("destination"));
          destination->setCurrentIndex(destination->findData(QString::fromLatin1(row.destination)));
          d->findChild<QLineEdit*>(QStringLiteral("file"))->setText(QString::fromStdString(file));
          // Without a printer the run ends in a message box and no preview appears, so each row
          // waits for the one window it should meet. Either wait is scheduled before Ok is
          // clicked, since the next window may open from that click.
          if (row.code == kCancelled) {
            WhenModal<QMessageBox>(
                [&](QMessageBox* box) {
                  refusal = box->text();
                  box->accept();
                },
                refused);
          } else {
            WhenModal<PreviewDialog>(
                [&row](PreviewDialog* p) {
                  // "print" in the preview is what writes the PDF for the destination "Disco". The
                  // export row only closes it.
                  p->findChild<QPushButton*>(QLatin1String(row.pdf ? "print" : "close"))->click();
                },
                preview_shown);
          }
          d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        },
        device_shown);
    EXPECT_EQ(window.StartRun(), row.code);
    EXPECT_TRUE(*device_shown);
    // Only the start is compared: for the runs that finish, the employee counts follow it and are
    // not fixed here.
    EXPECT_TRUE(Child<QLabel>(window, "summary")->text().startsWith(QString::fromUtf8(row.summary)))
        << Child<QLabel>(window, "summary")->text().toStdString();
    EXPECT_EQ(Child<QPushButton>(window, "openPdf")->isEnabled(), row.pdf);
    EXPECT_EQ(Child<QPushButton>(window, "openExport")->isEnabled(), row.export_file);
    if (row.pdf) {
      EXPECT_EQ(window.pdf_file().toStdString(), file);
    }
    if (row.export_file) {
      // The run adds ".syt" to the name typed, so EXPORTE becomes EXPORTE.syt, while the name of
      // the PDF is kept as it was typed.
      EXPECT_EQ(window.export_file().toStdString(), file + ".syt");
    }
    if (row.code == kCancelled) {
      EXPECT_TRUE(*refused);
      EXPECT_TRUE(refusal.startsWith(QStringLiteral("No hay ninguna impresora instalada")));
      // Nobody was computed: the employees' percentages are as they were.
      EXPECT_EQ(Percentages(request.db), Percentages(company_));
    } else {
      EXPECT_TRUE(*preview_shown);
    }
  }
}

TEST_F(WindowTest, ProposalIsKeptListedAndReviewedFromTheWindow) {
  GuiWindow window;
  window.SetPrinterSource([] { return QStringList(); });
  const RunRequest request = Request();
  window.SetRequest(request);
  Child<QCheckBox>(window, "propose")->setChecked(true);
  auto shown = std::make_shared<bool>(false);
  AnswerDevice("Archivo", Path("PROPUESTA"), shown);
  ASSERT_EQ(window.StartRun(), kOk);
  EXPECT_TRUE(*shown);
  EXPECT_TRUE(Child<QLabel>(window, "summary")
                  ->text()
                  .endsWith(QStringLiteral("Propuesta guardada como cálculo 1: nada se escribió "
                                           "en los empleados hasta que se apruebe.")))
      << Child<QLabel>(window, "summary")->text().toStdString();
  // A proposal computes and stores but leaves EMP alone. The percentages differ from the company's
  // only after the approval, checked at the end of the test.
  EXPECT_EQ(Percentages(request.db), Percentages(company_));

  CalculationsDialog* list = window.OpenCalculations();
  ASSERT_NE(list, nullptr);
  auto* table = Child<QTableWidget>(*list, "calculations");
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1"));
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("2012-01-01 a 2012-12-31"));
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("RET"));
  EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("propuesto"));
  ProposalDialog* review = list->ReviewSelected();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(review->windowTitle(), QStringLiteral("Propuesta - Cálculo 1"));
  // Stands in for the question asked before writing, which would otherwise wait for a person.
  review->SetConfirmation([](const QString&) { return true; });
  EXPECT_EQ(review->ApproveAll(), kOk);
  review->accept();  // the list follows the decision
  // The cell is fetched again, not kept from before, so the check sees whatever the list holds
  // after the review closes.
  EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("aprobado"));
  EXPECT_NE(Percentages(request.db), Percentages(company_));
}

// The codes the review shows, in its order.
std::vector<std::string> Shown(const ProposalDialog& review) {
  // The view's model holds the rows after filtering and sorting, so this is what a clerk sees and
  // not the whole calculation.
  const QAbstractItemModel* m = review.view()->model();
  std::vector<std::string> codes;
  for (int r = 0; r < m->rowCount(); ++r)
    codes.push_back(m->index(r, kReviewCode).data().toString().toStdString());
  return codes;
}

// Reads the text of one column in the row of an employee. An employee hidden by a filter is
// reported as a failure, because the empty text returned could also be a real cell, such as the
// change of one not computed.
QString Cell(const ProposalDialog& review, const char* code, int column) {
  const QAbstractItemModel* m = review.view()->model();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, kReviewCode).data().toString() == QLatin1String(code))
      return m->index(r, column).data().toString();
  ADD_FAILURE() << code << " not shown";
  return {};
}

// Selects the rows of `codes` in the review, as a clerk's clicks would.
void Select(ProposalDialog& review, const std::vector<std::string>& codes) {
  QTableView* view = review.view();
  // Starts from nothing, because the Select flag below adds to the selection instead of replacing
  // it. Codes that a filter hides are passed over without a failure.
  view->clearSelection();
  for (int r = 0; r < view->model()->rowCount(); ++r) {
    const std::string code = view->model()->index(r, kReviewCode).data().toString().toStdString();
    if (std::find(codes.begin(), codes.end(), code) != codes.end())
      view->selectionModel()->select(view->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// The filters of the review back to none.
void ClearFilters(ProposalDialog& review) {
  // Only the box is unchecked and the threshold keeps its last value, so a row that uses it sets
  // the value again.
  Child<QCheckBox>(review, "useMinChange")->setChecked(false);
  Child<QCheckBox>(review, "notComputed")->setChecked(false);
  Child<QComboBox>(review, "direction")->setCurrentIndex(0);
  Child<QLineEdit>(review, "search")->clear();
}

// The demo company's December proposal: E00002, E00003 and E00004 rise
// (+9,55, +8,16, +8,64), E00010 falls (-1,73), four employees keep 0,00,
// and E%1, E00005, O'B1 and X_1 are not computed.
TEST_F(WindowTest, ReviewSortsFiltersAndSearchesItsEmployees) {
  const std::string db = Proposal();
  ProposalDialog review(db, 1);
  EXPECT_EQ(Shown(review).size(), 12u);
  // Not computed: the percentage it has, unchanged, and no change.
  EXPECT_EQ(Cell(review, "E%1", kReviewBefore), QStringLiteral("9,02"));
  EXPECT_EQ(Cell(review, "E%1", kReviewAfter), QStringLiteral("9,02"));
  EXPECT_EQ(Cell(review, "E%1", kReviewChange), QString());
  EXPECT_EQ(Cell(review, "E00002", kReviewBase), QStringLiteral("8.838.375,00"));
  // The base of 8.838.375 divided by the 2012 UVT of 26.049 is 339,298, shown as 339,30. Figures
  // are compared as text in the Spanish form, with a point for thousands and a comma for decimals.
  EXPECT_EQ(Cell(review, "E00002", kReviewUvt), QStringLiteral("339,30"));
  EXPECT_EQ(Cell(review, "E00010", kReviewChange), QStringLiteral("-1,73"));

  using Codes = std::vector<std::string>;
  const struct {
    const char* id;
    std::function<void()> set;
    Codes shown;
  } rows[] = {
      {"sube",
       [&] { Child<QComboBox>(review, "direction")->setCurrentIndex(1); },
       {"E00002", "E00003", "E00004"}},
      {"baja", [&] { Child<QComboBox>(review, "direction")->setCurrentIndex(2); }, {"E00010"}},
      {"más de 8,6 puntos",
       [&] {
         // Of the rises 9,55, 8,16 and 8,64, only the first and the last are over 8,6.
         Child<QDoubleSpinBox>(review, "minChange")->setValue(8.6);
         Child<QCheckBox>(review, "useMinChange")->setChecked(true);
       },
       {"E00002", "E00004"}},
      // A change exactly at the threshold, as shown, is not more than it.
      {"más de 9,55 puntos",
       [&] {
         Child<QDoubleSpinBox>(review, "minChange")->setValue(9.55);
         Child<QCheckBox>(review, "useMinChange")->setChecked(true);
       },
       {}},
      // Either way: the fall of 1,73 is more than one point.
      {"más de 1 punto",
       [&] {
         Child<QDoubleSpinBox>(review, "minChange")->setValue(1);
         Child<QCheckBox>(review, "useMinChange")->setChecked(true);
       },
       {"E00002", "E00003", "E00004", "E00010"}},
      {"no calculados",
       [&] { Child<QCheckBox>(review, "notComputed")->setChecked(true); },
       {"E%1", "E00005", "O'B1", "X_1"}},
      {"name in another case",
       [&] { Child<QLineEdit>(review, "search")->setText("luz MARINA"); },
       {"E00009", "E00012"}},
      // A code's wildcard characters are only characters.
      {"code", [&] { Child<QLineEdit>(review, "search")->setText("e%"); }, {"E%1"}},
      {"search and rise together",
       [&] {
         // The filters add up: an employee has to pass both. E00004 rises too but is left out by
         // the search.
         Child<QLineEdit>(review, "search")->setText("alvarez");
         Child<QComboBox>(review, "direction")->setCurrentIndex(1);
       },
       {"E00002", "E00003"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // The rows share one dialog, so each begins without the filter of the one before.
    ClearFilters(review);
    row.set();
    EXPECT_EQ(Shown(review), row.shown);
    EXPECT_EQ(Child<QLabel>(review, "shown")->text().toStdString(),
              std::to_string(row.shown.size()) + " de 12 empleados");
  }
  ClearFilters(review);

  // Figures sort by their value, not their text; the employees not
  // computed (no figure) come first going up and last going down.
  review.view()->sortByColumn(kReviewBase, Qt::AscendingOrder);
  // The four employees not computed take places 0 to 3, so place 4 holds the smallest base.
  // Compared as text, "1.026.840" would come before "844.032".
  EXPECT_EQ(Shown(review)[4], "E00008");  // 844.032 before 1.026.840
  EXPECT_EQ(Shown(review)[11], "E00003");
  review.view()->sortByColumn(kReviewChange, Qt::DescendingOrder);
  // Going down, the three rises take places 0 to 2, the four changes of 0,00 places 3 to 6, the
  // fall of 1,73 place 7, and the four not computed places 8 to 11.
  const Codes down = Shown(review);
  EXPECT_EQ(Codes(down.begin(), down.begin() + 3), (Codes{"E00002", "E00004", "E00003"}));
  EXPECT_EQ(down[7], "E00010");
  EXPECT_EQ(Cell(review, down[11].c_str(), kReviewState), QStringLiteral("no calculado"));
}

// An approval asks first, saying how many percentages it will write; a
// refused employee shows why; the buttons and the main window follow the
// calculation; the messages carry no command line; the saved calculations
// show who approved and rejected it, and when.
TEST_F(WindowTest, ReviewAsksBeforeWritingAndFollowsTheCalculation) {
  GuiWindow window;
  window.SetPrinterSource([] { return QStringList(); });
  const RunRequest request = Request();
  window.SetRequest(request);
  Child<QCheckBox>(window, "propose")->setChecked(true);
  AnswerDevice("Archivo", Path("PROPUESTA"), std::make_shared<bool>(false));
  ASSERT_EQ(window.StartRun(), kOk);
  // The window opens the review itself once the proposal is stored, as its child, so the two are
  // connected here, unlike a ProposalDialog that a test builds alone.
  auto* review = window.findChild<ProposalDialog*>();
  ASSERT_NE(review, nullptr);
  QString asked;
  bool answer = false;
  // Captures by reference: the test changes `answer` later to accept, and reads in `asked` the
  // last question put.
  review->SetConfirmation([&](const QString& question) {
    asked = question;
    return answer;
  });

  // Declined: nothing is written.
  EXPECT_EQ(review->ApproveAll(), kCancelled);
  // Eight is the twelve employees less the four not computed. Those whose percentage stays the
  // same are counted too.
  EXPECT_EQ(asked, QStringLiteral("Se escribirán 8 porcentajes de retención en la base de datos "
                                  "(8 empleados aprobados del cálculo 1).\n¿Desea aprobar?"));
  EXPECT_EQ(Percentages(request.db), Percentages(company_));

  // E00003's percentage changes after the proposal: it is refused, the
  // two others are written.
  {
    // The block closes this connection before the approval opens the database to write.
    host::SqliteBackend db(request.db, host::SqliteBackend::Mode::ReadWrite);
    ASSERT_TRUE(db.Exec("UPDATE EMP SET PORC_RFTE = 11 WHERE EMPLEADO = 'E00003'"));
  }
  answer = true;
  // Four are selected but the question speaks of three, because E%1 was not computed and has
  // nothing to write.
  Select(*review, {"E00002", "E00003", "E00010", "E%1"});
  // One refusal is enough for kWritesFailed, yet the others are written: E00002 and E00010 are
  // approved all the same.
  EXPECT_EQ(review->ApproveSelected(), kWritesFailed);
  EXPECT_EQ(asked, QStringLiteral("Se escribirán 3 porcentajes de retención en la base de datos "
                                  "(3 empleados aprobados del cálculo 1).\n¿Desea aprobar?"));
  EXPECT_EQ(Cell(*review, "E00002", kReviewState), QStringLiteral("aprobado"));
  EXPECT_EQ(Cell(*review, "E00003", kReviewState), QStringLiteral("rehusado"));
  EXPECT_TRUE(Cell(*review, "E00003", kReviewReason).startsWith(QStringLiteral("EMP.PORC_RFTE")))
      << Cell(*review, "E00003", kReviewReason).toStdString();
  // The counts add up to the eight computed: two approved, E00003 refused, and five still waiting,
  // which are E00004 and the four without change.
  const QString partly = QStringLiteral(
      "Cálculo 1 aprobado en parte: aprobados 2, rehusados 1, por aprobar 5. Algunos empleados no "
      "se escribieron: vea los motivos.");
  EXPECT_EQ(review->outcome(), partly);
  EXPECT_EQ(Child<QLabel>(window, "summary")->text(), partly);
  // Only employees no longer waiting are selected: nobody is approved
  // (not every employee).
  Select(*review, {"E00002", "E%1"});
  EXPECT_FALSE(Child<QPushButton>(*review, "approveSelected")->isEnabled());
  EXPECT_EQ(review->ApproveSelected(), kUsage);
  EXPECT_EQ(Cell(*review, "E00004", kReviewState), QStringLiteral("propuesto"));
  EXPECT_TRUE(Child<QPushButton>(*review, "approveAll")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(*review, "reject")->isEnabled());

  // A reason made only of spaces counts as none. The calculation stays open after it, so the next
  // call can still reject.
  EXPECT_EQ(review->Reject("  "), kUsage);
  EXPECT_EQ(review->Reject("Falta la novedad de E00003"), kOk);
  // A rejection reaches only the employees still waiting. The two approved and the one refused
  // keep their state, as the counts in the summary show.
  EXPECT_EQ(Cell(*review, "E00004", kReviewState), QStringLiteral("rechazado"));
  EXPECT_EQ(Child<QLabel>(window, "summary")->text(),
            QStringLiteral("Cálculo 1 rechazado: aprobados 2, rehusados 1, por aprobar 0."));
  for (const char* button : {"approveAll", "approveSelected", "reject"})
    EXPECT_FALSE(Child<QPushButton>(*review, button)->isEnabled()) << button;
  const QString log = Child<QPlainTextEdit>(*review, "log")->toPlainText();
  for (const char* command : {"srfsn", "--", "Código de salida"})
    EXPECT_FALSE(log.contains(QString::fromUtf8(command))) << command << "\n" << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Escriba el motivo del rechazo."))) << log.toStdString();

  CalculationsDialog* list = window.OpenCalculations();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Child<QLabel>(*list, "status")->text(), QStringLiteral("1 cálculo guardado."));
  // The last column tells who decided and when: first the approval, then the rejection with its
  // reason. The moments written after "el " are not compared.
  const QString history = Child<QTableWidget>(*list, "calculations")->item(0, 9)->text();
  // The name expected is the login name of the session, not the user "prueba" that Request() sets.
  const QString me = QString::fromStdString(host::LoginName());
  EXPECT_TRUE(history.startsWith(QStringLiteral("aprobado por %1 el ").arg(me)))
      << history.toStdString();
  EXPECT_TRUE(history.contains(QStringLiteral("; rechazado por %1 el ").arg(me)))
      << history.toStdString();
  EXPECT_TRUE(history.endsWith(QStringLiteral(": Falta la novedad de E00003")))
      << history.toStdString();
}

// A double-click opens the employee's explanation, which keeps as PDF.
TEST_F(WindowTest, ReviewOpensTheEmployeesExplanation) {
  const std::string db = Proposal();
  ProposalDialog review(db, 1);
  review.show();
  // The table needs to be laid out on a shown window before its cells have a place to click.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
  // Leaves E00010 as the only row, so row 0 below is that employee.
  Child<QLineEdit>(review, "search")->setText("E00010");
  QTableView* view = review.view();
  const QRect cell = view->visualRect(view->model()->index(0, kReviewName));
  view->setCurrentIndex(view->model()->index(0, kReviewName));
  // A double-click is a press, a release and the second press.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  // The click goes to the viewport because visualRect() gives coordinates in it, not in the view
  // with its headers.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  // The double-click has been handled by the time mouseDClick returns, and the explanation does
  // not block, so it is found at once as a child of the review. If it is missing, the log is
  // printed to tell why.
  auto* shown = review.findChild<ExplanationDialog*>();
  ASSERT_NE(shown, nullptr) << Child<QPlainTextEdit>(review, "log")->toPlainText().toStdString();
  EXPECT_EQ(shown->windowTitle(), QStringLiteral("Explicación - E00010 - Cálculo 1"));
  EXPECT_TRUE(shown->text().contains(QStringLiteral("E00010"))) << shown->text().toStdString();
  EXPECT_TRUE(shown->text().contains(QStringLiteral("2.623.152"))) << shown->text().toStdString();
  const QString pdf = QString::fromStdString(Path("E00010.pdf"));
  ASSERT_TRUE(Ok(shown->SavePdf(pdf)));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Every PDF file begins with these five bytes.
  EXPECT_TRUE(file.read(5) == "%PDF-");
}

// What the window says to a person: no program prefix, no command lines,
// no options, no exit codes; a context the newly opened database lacks is
// reported; the progress window's button says what it (does not) do.
TEST_F(WindowTest, WindowSpeaksToAPerson) {
  // PlainMessages() drops the "srfsn: " prefix, the command at the end of a sentence or in
  // parentheses, and the final line breaks. It also begins with a capital and gives "Calculo 1"
  // its accent.
  const struct {
    const char* messages;
    const char* shown;
  } rows[] = {
      {"srfsn: propuesta: Cálculo 1 (propuesto); no se escribió nada en las tablas de la "
       "empresa; los empleados actualizados lo serán al aprobarla con srfsn approve --calc 1\n"
       "Calculo 1\n",
       "Propuesta: Cálculo 1 (propuesto); no se escribió nada en las tablas de la empresa; los "
       "empleados actualizados lo serán al aprobarla\nCálculo 1"},
      {"srfsn: indique el motivo del rechazo con --reason\n", "Indique el motivo del rechazo"},
      {"srfsn: falta el valor de la UVT del año 2012 en la tabla ESSO (srfsn uvt --year 2012 "
       "--value VALOR)\n\n",
       "Falta el valor de la UVT del año 2012 en la tabla ESSO"},
  };
  for (const auto& row : rows) EXPECT_EQ(PlainMessages(row.messages).toStdString(), row.shown);
  EXPECT_EQ(
      OutcomeText(kCalculationClosed),
      QStringLiteral("El cálculo ya está cerrado, o otra persona lo está aprobando o rechazando."));

  GuiWindow window;
  RunRequest request = Request();
  // CPT holds only RET and RT2 here. The window falls back to a context that exists and says so in
  // its log; the message is compared up to the name it chose.
  request.context = "RT9";
  window.SetRequest(request);
  EXPECT_NE(window.Request().context, "RT9");
  EXPECT_TRUE(Child<QPlainTextEdit>(window, "log")
                  ->toPlainText()
                  .contains(QStringLiteral("El contexto de política «RT9» no existe en esta base "
                                           "de datos; se eligió «")));

  ProgressWindow progress(QStringLiteral("Cálculo"));
  auto* cancel = Child<QPushButton>(progress, "progressCancel");
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancelar"));
  EXPECT_TRUE(cancel->toolTip().contains(QStringLiteral("no hace nada")));
}

// The review with a filter, as a clerk sees it on an X display: saved as
// build/review_filter.png.  Run offscreen, the test runs itself again under
// Xvfb.
TEST_F(WindowTest, ReviewWithAFilterOnAnXDisplay) {
  // This condition also ends the recursion: the second process runs on xcb and goes straight to
  // the real test below.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    QProcess again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // App() may have put "offscreen" into this process's environment, which the copy carries
    // along. Setting xcb replaces it, and App() in the second process keeps a value that is not
    // empty.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::MergedChannels);
    // With -a, xvfb-run looks for a free display number, so runs at the same time don't collide.
    again.start(
        xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
               QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=WindowTest.ReviewWithAFilterOnAnXDisplay")});
    // Two minutes, since the default of waitForFinished is 30 seconds and the second process
    // builds the company and makes a proposal before it draws.
    ASSERT_TRUE(again.waitForFinished(120000));
    const QString output = QString::fromUtf8(again.readAll());
    EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
    // The exit code is not enough: it is also 0 when the test is skipped or the filter matches
    // none. This line appears only if one test really passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
    return;
  }
  const std::string db = Proposal();
  ProposalDialog review(db, 1);
  Child<QComboBox>(review, "direction")->setCurrentIndex(1);  // "Sube"
  review.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
  // Keeps the event loop running a little longer, so that the rows and buttons are painted before
  // the picture is taken.
  QTest::qWait(300);
  const QImage shot = review.screen()->grabWindow(review.winId()).toImage();
  // The picture is put beside the program that SRFSN_BINARY names, outside the test's temporary
  // directory, so it remains after the run.
  const QString png =
      QFileInfo(QStringLiteral(SRFSN_BINARY)).absolutePath() + QStringLiteral("/review_filter.png");
  ASSERT_TRUE(shot.save(png)) << png.toStdString();
  // Widgets are measured in logical pixels and the picture in device pixels, hence the ratio.
  EXPECT_EQ(shot.size(), review.size() * review.devicePixelRatio());
  // Not blank: the text of the rows and the buttons draws many shades.
  std::set<QRgb> colors;
  // Every second pixel in both directions, a quarter of the picture, is enough to count shades.
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colors.insert(shot.pixel(x, y));
  EXPECT_GT(colors.size(), 20u);
  EXPECT_EQ(Shown(review), (std::vector<std::string>{"E00002", "E00003", "E00004"}));
}

TEST_F(WindowTest, PreviewTurnsPagesWithThePageKeys) {
  ReportModel model;
  // Two full pages and one line more, so the report has three pages whatever LinesPerPage() is:
  // with 40 lines a page it would be 81 lines.
  for (int i = 0; i < 2 * model.LinesPerPage() + 1; ++i) {
    host::ReportLine l;
    l.fields[0] = "E" + std::to_string(10000 + i);
    model.AddLine({}, l);
  }
  model.EndPage({});
  PreviewDialog preview(model);
  auto* label = Child<QLabel>(preview, "pageLabel");
  auto* scroll = preview.findChild<QScrollArea*>();
  // The keys build on one another, so the order counts. PageDown on page 3 and PageUp on page 1
  // stay where they are. Some go to the scroll area, which in Qt would use the page keys to scroll
  // its own contents, to show that they turn pages there too.
  const struct {
    QWidget* to;
    Qt::Key key;
    const char* shown;
  } rows[] = {
      {&preview, Qt::Key_PageDown, "Página 2 de 3"}, {&preview, Qt::Key_End, "Página 3 de 3"},
      {&preview, Qt::Key_PageDown, "Página 3 de 3"}, {scroll, Qt::Key_PageUp, "Página 2 de 3"},
      {scroll, Qt::Key_Home, "Página 1 de 3"},       {scroll, Qt::Key_PageUp, "Página 1 de 3"},
      {scroll, Qt::Key_End, "Página 3 de 3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    QTest::keyClick(row.to, row.key);
    EXPECT_EQ(label->text(), QString::fromUtf8(row.shown));
  }
}

}  // namespace
}  // namespace srfsn::desktop
