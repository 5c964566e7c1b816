/*
 * Builds the main window for the half-yearly withholding calculation and takes a run from its
 * fields to its results. Request turns the fields into a RunRequest and SetRequest fills them from
 * one; the saved settings pass through the same pair. A change of database reloads the UVT values
 * and policy contexts, while period, year and semester picker follow one another through signals.
 * StartRun runs the session on a worker thread while the window keeps serving events, then reads
 * the run's text output to fill the summary, enable the open buttons and show a proposal for
 * review.
 */
#include "desktop/gui_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <sstream>

#include "desktop/calculations_dialog.h"
#include "desktop/employee_choice.h"
#include "desktop/gui_thread.h"
#include "desktop/proposal_dialog.h"
#include "desktop/qt_platform.h"
#include "host/company/company_data.h"
#include "host/db/open_database.h"
#include "host/db/searches.h"
#include "host/output/destinations.h"
#include "host/text/date.h"
#include "host/text/text.h"

namespace srfsn::desktop {

using app::kCannotStart;
using app::kEndedByUser;
using app::kOk;
using app::RunRequest;
using app::RunSession;

namespace {

// Used both to display dates and to exchange them as text. SyncSemester compares such texts for
// equality, so they must keep the format of the semester runs.
constexpr const char* kIsoDate = "yyyy-MM-dd";
// The most employees one search lists.
constexpr int kSearchLimit = 500;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string S(const QLineEdit* edit) {
  return edit->text().trimmed().toStdString();
}

// A max_length of 0 leaves Qt's own limit in place.
QLineEdit* Edit(const char* name, QWidget* parent, int max_length = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  if (max_length > 0) e->setMaxLength(max_length);
  return e;
}

QDateEdit* DateEdit(const char* name, QWidget* parent) {
  auto* d = new QDateEdit(parent);
  d->setObjectName(QString::fromLatin1(name));
  d->setDisplayFormat(QString::fromLatin1(kIsoDate));
  d->setCalendarPopup(true);
  return d;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QListWidget* List(const char* name, QWidget* parent) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return l;
}

// QSettings cannot be copied; returning it works because the object is built directly in the
// caller's variable.
QSettings Settings() {
  return QSettings(QStringLiteral("srfsn"), QStringLiteral("gui"));
}

// The company's database, opened for reading the lists the window offers;
// a failure with the reason when it cannot be.
host::Result<std::unique_ptr<host::SqlBackend>> OpenForLists(const std::string& db) {
  if (db.empty()) return host::Failure{"no se indicó la base de datos"};
  return host::OpenDatabase(db);
}

QString EmployeeText(const host::EmployeeEntry& e) {
  // Joins surnames and name with one space, and with none when either is blank. Code and names go
  // into a single arg call, so a percent sign followed by a digit inside one of them is not taken
  // for a placeholder.
  QString names = Q(e.surnames).trimmed();
  const QString name = Q(e.name).trimmed();
  if (!name.isEmpty()) names += (names.isEmpty() ? QString() : QStringLiteral(" ")) + name;
  return QStringLiteral("%1  %2").arg(Q(e.code), names);
}

// The summary line of the run among its messages, without the program's
// prefix.
QString SummaryOf(const std::string& messages) {
  std::istringstream in(messages);
  std::string summary;
  // The last line with the mark wins, and the text before the mark on that line is cut off.
  // Without such a line the result is empty.
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("resumen:");
    if (at != std::string::npos) summary = line.substr(at);
  }
  return Q(summary);
}

// The number of the proposal that a run stored: its last line on standard
// output is "Calculo N"; 0 when there is none.
std::int64_t ProposalNumber(const std::string& out) {
  std::istringstream in(out);
  std::string last;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) last = line;
  constexpr std::string_view kPrefix = "Calculo ";
  // At least one digit must follow the prefix and at most 18 may, which keeps the number below the
  // limit of 64 bits: the largest, eighteen nines, still fits.
  if (last.size() <= kPrefix.size() || last.size() > kPrefix.size() + 18 ||
      last.compare(0, kPrefix.size(), kPrefix) != 0)
    return 0;
  std::int64_t n = 0;
  // "Calculo 42" goes 0, 4, 42. Any other character after the prefix makes the whole line count as
  // no number, so "Calculo 42 x" gives 0.
  for (std::size_t i = kPrefix.size(); i < last.size(); ++i) {
    if (last[i] < '0' || last[i] > '9') return 0;
    n = n * 10 + (last[i] - '0');
  }
  return n;
}

// The export file the run named on standard output ("Archivo: NAME"); a
// proposal's name says that it holds a proposal.
std::string ExportFileOf(const std::string& out) {
  std::istringstream in(out);
  constexpr std::string_view kPrefix = "Archivo: ";
  std::string name;
  // When several lines match, the last one names the file.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, kPrefix.size(), kPrefix) == 0) name = line.substr(kPrefix.size());
  return name;
}

}  // namespace

// Gives a database file one spelling, resolved against the current directory, so that SetRequest
// can tell by comparing texts whether the database changed. A server database is no path and is
// returned as it is, and so is an empty name.
std::string AbsoluteDatabase(const std::string& db) {
  const std::string clipped(host::Clip(db));
  if (clipped.empty() || host::IsServerDatabase(clipped)) return clipped;
  return QDir::cleanPath(QFileInfo(Q(clipped)).absoluteFilePath()).toStdString();
}

namespace {

// The UVT year of a period ending on a day (the year the new percentage
// applies).
int ApplyingYear(const QDate& period_end) {
  return QString::fromStdString(app::DefaultYearOf(host::DayNumber(
                                    period_end.year(), period_end.month(), period_end.day())))
      .toInt();
}

}  // namespace

QString YearWarningText(int year, const QDate& period_end) {
  // An invalid date has no year to compare with, so it gives no warning.
  if (!period_end.isValid() || year == ApplyingYear(period_end)) return {};
  return QStringLiteral(
             "Atención: el año %1 no es el año en que rige el nuevo porcentaje (%2); la UVT y "
             "los valores anuales se tomarán del año %1.")
      .arg(year)
      .arg(ApplyingYear(period_end));
}

// The change falls between June and July: 30 June still gives the "-06" of its year, 1 July gives
// "-12".
std::string ComingSemester(const QDate& today) {
  return std::to_string(today.year()) + (today.month() <= 6 ? "-06" : "-12");
}

QString SemesterLabel(const std::string& semester) {
  const QString year = Q(semester.substr(0, 4));
  // Expects the form YYYY-06 or YYYY-12. The size is tested before substr(5), which would throw on
  // a text shorter than five characters; whatever is not "06" is labelled December.
  return semester.size() == 7 && semester.substr(5) == "06" ? QStringLiteral("Junio ") + year
                                                            : QStringLiteral("Diciembre ") + year;
}

// Returns the reason why the run cannot print, or an empty text when nothing stands in the way.
std::string MissingPrinter(const host::Globals& glo, const QStringList& installed) {
  if (!host::IsPrinterDestination(glo.SYF_DESTINO)) return {};
  const std::string advice =
      ": el reporte no se puede imprimir y no se calculó ningún empleado. Elija otro destino "
      "(Disco, Archivo o MetaFile) o instale una impresora.";
  if (installed.isEmpty()) return "No hay ninguna impresora instalada" + advice;
  const QString chosen = Q(std::string(host::Clip(glo.SYF_GENPRINT)));
  // A blank printer name passes as long as some printer is installed. A name that is given must
  // match an installed one exactly, capitals included.
  if (!chosen.isEmpty() && !installed.contains(chosen))
    return "No existe la impresora «" + chosen.toStdString() + "»" + advice;
  return {};
}

// The order matters: widgets are made and laid out, then the signals are connected, and the values
// are set last so that the handlers bring year, warning and semester picker into step. printers_
// holds a function and not a list, so CheckDevice asks for the installed printers at each check
// and sees one added while the window is open.
GuiWindow::GuiWindow(QWidget* parent)
    : QWidget(parent),
      db_(Edit("database", this)),
      from_(DateEdit("from", this)),
      to_(DateEdit("to", this)),
      semester_(new QComboBox(this)),
      year_(new QSpinBox(this)),
      uvt_(new QLabel(this)),
      year_warning_(new QLabel(this)),
      context_(new QComboBox(this)),
      search_(Edit("employeeSearch", this)),
      found_(List("employeesFound", this)),
      chosen_(List("employeesChosen", this)),
      filter_(Edit("filter", this)),
      company_(Edit("company", this, 40)),
      payroll_type_(Edit("payrollType", this, 2)),
      payroll_class_(Edit("payrollClass", this, 2)),
      user_(Edit("user", this, 12)),
      base_dir_(Edit("baseDir", this)),
      propose_(new QCheckBox(QStringLiteral("Calcular como propuesta (revisar antes de escribir)"),
                             this)),
      start_(Button(QStringLiteral("Calcular"), "start", this)),
      summary_(new QLabel(this)),
      open_pdf_(Button(QStringLiteral("Abrir PDF"), "openPdf", this)),
      open_export_(Button(QStringLiteral("Abrir exportación"), "openExport", this)),
      log_(new QPlainTextEdit(this)),
      printers_([] { return QPrinterInfo::availablePrinterNames(); }) {
  setWindowTitle(QStringLiteral("Cálculo Semestral de Retención en la Fuente"));
  year_->setObjectName(QStringLiteral("year"));
  year_->setRange(1900, 9999);
  uvt_->setObjectName(QStringLiteral("uvtValue"));
  // The runs of the years around today: the one coming first.
  semester_->setObjectName(QStringLiteral("semester"));
  // The empty code of this first row is what marks another period: SyncSemester falls back to row
  // 0, and LoadSettings recognises a saved period by the empty text.
  semester_->addItem(QStringLiteral("Otro período"), QString());
  const int this_year = QDate::currentDate().year();
  // Three years with two semesters each give six rows.
  for (int y = this_year - 1; y <= this_year + 1; ++y)
    for (const char* month : {"-06", "-12"}) {
      const std::string semester = std::to_string(y) + month;
      semester_->addItem(SemesterLabel(semester), Q(semester));
    }
  propose_->setObjectName(QStringLiteral("propose"));
  propose_->setToolTip(
      QStringLiteral("Sin marcar, la corrida escribe el nuevo porcentaje en los empleados"));
  year_warning_->setObjectName(QStringLiteral("yearWarning"));
  year_warning_->setWordWrap(true);
  year_warning_->setStyleSheet(QStringLiteral("color: #a04000;"));
  year_warning_->hide();
  context_->setObjectName(QStringLiteral("context"));
  context_->setEditable(true);
  // Without this, pressing Enter would add the typed text as a row with no code behind it, and
  // ContextCode would then return an empty code for it.
  context_->setInsertPolicy(QComboBox::NoInsert);
  search_->setPlaceholderText(QStringLiteral("código, apellidos o nombre"));
  filter_->setPlaceholderText(
      QStringLiteral("condición SQL adicional sobre EMP, se agrega como AND (...)"));
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt;"));
  open_pdf_->setEnabled(false);
  open_export_->setEnabled(false);
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);

  auto* browse_db = new QPushButton(QStringLiteral("Examinar..."), this);
  auto* db_row = new QHBoxLayout;
  db_row->addWidget(db_, 1);
  db_row->addWidget(browse_db);
  auto* browse_dir = new QPushButton(QStringLiteral("Examinar..."), this);
  auto* dir_row = new QHBoxLayout;
  dir_row->addWidget(base_dir_, 1);
  dir_row->addWidget(browse_dir);

  // The employees: a search over EMP, and the employees chosen from it;
  // none chosen is every active employee.
  auto* search_button = Button(QStringLiteral("Buscar"), "searchEmployees", this);
  auto* add = Button(QStringLiteral("Agregar"), "addEmployees", this);
  auto* remove = Button(QStringLiteral("Quitar"), "removeEmployees", this);
  auto* clear = Button(QStringLiteral("Todos"), "allEmployees", this);
  add->setToolTip(QStringLiteral("Agrega a la selección los empleados marcados en la búsqueda"));
  clear->setToolTip(QStringLiteral("Vacía la selección: se calculan todos los empleados activos"));
  auto* search_row = new QHBoxLayout;
  search_row->addWidget(search_, 1);
  search_row->addWidget(search_button);
  auto* choice_buttons = new QVBoxLayout;
  choice_buttons->addWidget(add);
  choice_buttons->addWidget(remove);
  choice_buttons->addWidget(clear);
  choice_buttons->addStretch(1);
  auto* lists = new QHBoxLayout;
  lists->addWidget(found_, 1);
  lists->addLayout(choice_buttons);
  lists->addWidget(chosen_, 1);
  // Created without a parent; adding it to the window's layout below makes the window its owner.
  auto* employees = new QGroupBox(QStringLiteral("Empleados (sin selección: todos los activos)"));
  auto* employees_layout = new QVBoxLayout(employees);
  employees_layout->addLayout(search_row);
  employees_layout->addLayout(lists);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Base de datos:"), db_row);
  auto* year_row = new QHBoxLayout;
  year_row->addWidget(year_);
  year_row->addWidget(uvt_, 1);
  form->addRow(QStringLiteral("Corrida:"), semester_);
  form->addRow(QStringLiteral("Período del:"), from_);
  form->addRow(QStringLiteral("Al:"), to_);
  form->addRow(QStringLiteral("Año de la UVT:"), year_row);
  form->addRow(QString(), year_warning_);
  form->addRow(QStringLiteral("Contexto de política:"), context_);
  auto* labels = new QFormLayout;
  labels->addRow(QStringLiteral("Avanzado (SQL):"), filter_);
  labels->addRow(QStringLiteral("Empresa:"), company_);
  labels->addRow(QStringLiteral("Tipo de nómina:"), payroll_type_);
  labels->addRow(QStringLiteral("Clase de nómina:"), payroll_class_);
  labels->addRow(QStringLiteral("Usuario:"), user_);
  labels->addRow(QStringLiteral("Directorio base:"), dir_row);

  auto* calculations = Button(QStringLiteral("Cálculos guardados..."), "calculations", this);
  calculations->setToolTip(
      QStringLiteral("Las propuestas guardadas: revisarlas, aprobarlas o rechazarlas"));
  auto* actions = new QHBoxLayout;
  actions->addWidget(calculations);
  actions->addWidget(open_pdf_);
  actions->addWidget(open_export_);
  actions->addStretch(1);
  actions->addWidget(propose_);
  actions->addWidget(start_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(employees, 1);
  layout->addLayout(labels);
  layout->addLayout(actions);
  layout->addWidget(summary_);
  layout->addWidget(log_, 1);

  connect(browse_db, &QPushButton::clicked, this, &GuiWindow::BrowseDatabase);
  connect(browse_dir, &QPushButton::clicked, this, &GuiWindow::BrowseBaseDir);
  // Emitted on Enter and when the field loses the focus, so the database is not opened for each
  // key typed.
  connect(db_, &QLineEdit::editingFinished, this, &GuiWindow::DatabaseChosen);
  connect(to_, &QDateEdit::dateChanged, this, [this](QDate d) {
    // The year moves with the end of the period until a year other than the applying one is set.
    // The handler of year_ below decides this, and entering the applying year again makes it
    // follow once more.
    if (year_follows_period_) year_->setValue(ApplyingYear(d));
    UpdateYearWarning();
    SyncSemester();
  });
  connect(from_, &QDateEdit::dateChanged, this, &GuiWindow::SyncSemester);
  connect(year_, &QSpinBox::valueChanged, this, [this](int year) {
    year_follows_period_ = year == ApplyingYear(to_->date());
    UpdateYearWarning();
    SyncSemester();
  });
  // activated comes from the user's own choice and not from setCurrentIndex, so SyncSemester can
  // move the picker without starting SemesterChosen again.
  connect(semester_, &QComboBox::activated, this, &GuiWindow::SemesterChosen);
  connect(search_, &QLineEdit::returnPressed, this, &GuiWindow::SearchEmployees);
  connect(search_button, &QPushButton::clicked, this, &GuiWindow::SearchEmployees);
  connect(found_, &QListWidget::itemDoubleClicked, this, &GuiWindow::ChooseMarkedEmployees);
  connect(add, &QPushButton::clicked, this, &GuiWindow::ChooseMarkedEmployees);
  connect(remove, &QPushButton::clicked, this, &GuiWindow::RemoveChosenEmployees);
  connect(clear, &QPushButton::clicked, chosen_, &QListWidget::clear);
  connect(start_, &QPushButton::clicked, this, [this] {
    // When the user ended the run, the whole application leaves with that code.
    if (StartRun() == kEndedByUser) QApplication::exit(kEndedByUser);
  });
  connect(calculations, &QPushButton::clicked, this, &GuiWindow::OpenCalculations);
  connect(open_pdf_, &QPushButton::clicked, this, [this] {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(pdf_file_)))
      Log(QStringLiteral("No se pudo abrir %1.").arg(pdf_file_));
  });
  connect(open_export_, &QPushButton::clicked, this, [this] {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(export_file_)))
      Log(QStringLiteral("No se pudo abrir %1.").arg(export_file_));
  });

  // The coming run, as a proposal to review before anything is written.
  RunRequest defaults;
  defaults.semester = ComingSemester(QDate::currentDate());
  // Cannot fail: the coming semester is always a June or December one.
  static_cast<void>(app::ApplySemester(defaults));
  defaults.context = std::string(host::kLawContext);
  defaults.propose = true;
  // The defaults go in first because LoadSettings reads the fields back through Request() and uses
  // them wherever nothing was saved.
  SetRequest(defaults);
  LoadSettings();
  resize(720, 820);
}

// Reads the fields into a request with absolute paths. The filter already contains the chosen
// employees joined with the advanced condition, so it must not be put back into the advanced field
// while the choice is also restored.
RunRequest GuiWindow::Request() const {
  RunRequest r;
  r.db = AbsoluteDatabase(S(db_));
  r.from = from_->date().toString(QString::fromLatin1(kIsoDate)).toStdString();
  r.to = to_->date().toString(QString::fromLatin1(kIsoDate)).toStdString();
  r.year = std::to_string(year_->value());
  r.context = ContextCode();
  r.filter = JoinConditions(EmployeeCondition(ChosenEmployees()), S(filter_));
  r.company = S(company_);
  r.payroll_type = S(payroll_type_);
  r.payroll_class = S(payroll_class_);
  r.user = S(user_);
  r.base_dir = S(base_dir_);
  r.propose = propose_->isChecked();
  // A blank base directory becomes the folder of the database file. A server database has no
  // folder, so the directory then stays empty.
  if (!r.base_dir.empty())
    r.base_dir = QDir::cleanPath(QFileInfo(Q(r.base_dir)).absoluteFilePath()).toStdString();
  else if (!r.db.empty() && !host::IsServerDatabase(r.db))
    r.base_dir = QFileInfo(Q(r.db)).absolutePath().toStdString();
  return r;
}

// Fills the fields from a request. The steps depend on each other: whether the database changed is
// worked out before its field is overwritten, and the year is set after the dates.
void GuiWindow::SetRequest(const RunRequest& r) {
  const std::string db = AbsoluteDatabase(r.db);
  // An empty context list also counts as a change, so the first call loads the lists even when the
  // database field was already right.
  const bool other_db = db != AbsoluteDatabase(S(db_)) || context_->count() == 0;
  db_->setText(Q(db));
  from_->setDate(QDate::fromString(Q(r.from), QString::fromLatin1(kIsoDate)));
  to_->setDate(QDate::fromString(Q(r.to), QString::fromLatin1(kIsoDate)));
  // Set after to_, whose handler may move the year to the applying one; the other way round, a
  // year that differs on purpose would be lost. An empty year keeps what the dates led to.
  if (!r.year.empty()) year_->setValue(Q(r.year).toInt());
  propose_->setChecked(r.propose);
  // The context is looked for among those of the database it names.
  SetContextCode(r.context);
  // ReloadContexts takes the wanted code from the box, so the code has to be there before the
  // reload.
  if (other_db) ReloadContexts();
  // A request carries no list of employees, just the filter, so an old choice would otherwise be
  // added to the new condition.
  chosen_->clear();
  filter_->setText(Q(r.filter));
  company_->setText(Q(r.company));
  payroll_type_->setText(Q(r.payroll_type));
  payroll_class_->setText(Q(r.payroll_class));
  user_->setText(Q(r.user));
  // "./" is shown as blank, and Request() then falls back to the folder of the database.
  base_dir_->setText(r.base_dir == "./" ? QString() : Q(r.base_dir));
}

void GuiWindow::LoadSettings() {
  QSettings s = Settings();
  // The current fields serve as fallback for each key that was not saved.
  RunRequest r = Request();
  auto text = [&s](const char* key, const std::string& fallback) {
    return s.value(QString::fromLatin1(key), Q(fallback)).toString().toStdString();
  };
  r.db = text("database", r.db);
  r.context = text("context", r.context);
  // Falls back to the field and not to r.filter, which would bring in the employee condition as
  // well. The base directory below is handled alike, since r.base_dir may be the derived folder.
  r.filter = text("filter", S(filter_));
  r.company = text("company", r.company);
  r.payroll_type = text("payrollType", r.payroll_type);
  r.payroll_class = text("payrollClass", r.payroll_class);
  r.user = text("user", r.user);
  r.base_dir = text("baseDir", S(base_dir_));
  r.propose = s.value(QStringLiteral("propose"), r.propose).toBool();
  // A semester's run opens on the coming one; another period comes back as
  // it was left.
  if (s.value(QStringLiteral("semester"), QStringLiteral("-")).toString().isEmpty()) {
    // Reached when a saved semester is empty. A key that was not saved reads as "-", so a first
    // start keeps the coming semester.
    r.from = text("from", r.from);
    r.to = text("to", r.to);
    r.year = text("year", r.year);
  }
  SetRequest(r);
  std::vector<std::string> codes;
  for (const QString& code : s.value(QStringLiteral("employees")).toStringList())
    codes.push_back(code.toStdString());
  // Has to follow SetRequest, which empties the list of chosen employees.
  SetChosenEmployees(codes);
}

void GuiWindow::SaveSettings() const {
  QSettings s = Settings();
  const RunRequest r = Request();
  s.setValue(QStringLiteral("database"), Q(r.db));
  s.setValue(QStringLiteral("from"), Q(r.from));
  s.setValue(QStringLiteral("to"), Q(r.to));
  s.setValue(QStringLiteral("year"), Q(r.year));
  s.setValue(QStringLiteral("semester"), semester_->currentData().toString());
  s.setValue(QStringLiteral("propose"), r.propose);
  s.setValue(QStringLiteral("context"), Q(r.context));
  // The advanced condition and the employees chosen are kept apart, so that
  // the choice comes back as a choice.
  s.setValue(QStringLiteral("filter"), filter_->text().trimmed());
  QStringList codes;
  for (const std::string& code : ChosenEmployees()) codes << Q(code);
  s.setValue(QStringLiteral("employees"), codes);
  s.setValue(QStringLiteral("company"), Q(r.company));
  s.setValue(QStringLiteral("payrollType"), Q(r.payroll_type));
  s.setValue(QStringLiteral("payrollClass"), Q(r.payroll_class));
  s.setValue(QStringLiteral("user"), Q(r.user));
  const QString base_dir = base_dir_->text().trimmed();
  // Saved just when one was typed. Saving the derived folder would tie later runs to it even after
  // another database is chosen.
  s.setValue(QStringLiteral("baseDir"), base_dir.isEmpty() ? QString() : Q(r.base_dir));
  s.sync();
}

std::vector<std::string> GuiWindow::ChosenEmployees() const {
  std::vector<std::string> codes;
  // The code is kept apart from the shown text, which may also hold the employee's name.
  for (int i = 0; i < chosen_->count(); ++i)
    codes.push_back(chosen_->item(i)->data(Qt::UserRole).toString().toStdString());
  return codes;
}

// The restored rows show the bare codes, because no database is read here for the names. Empty
// codes are skipped; repeated ones stay in the list and are merged later by EmployeeCondition.
void GuiWindow::SetChosenEmployees(const std::vector<std::string>& codes) {
  chosen_->clear();
  for (const std::string& code : codes) {
    if (code.empty()) continue;
    auto* item = new QListWidgetItem(Q(code), chosen_);
    item->setData(Qt::UserRole, Q(code));
  }
}

void GuiWindow::SearchEmployees() {
  // Emptied before the search, so a failed one does not leave the previous matches on show.
  found_->clear();
  auto db = OpenForLists(AbsoluteDatabase(S(db_)));
  // A failure to open the database is passed on as the failure of the search, which leaves one
  // place to report both. The double star goes through the Result and then through the pointer it
  // holds.
  const host::Result<std::vector<host::EmployeeEntry>> found =
      db ? host::EmployeesMatching(**db, S(search_), kSearchLimit) : host::Failure{db.why()};
  if (!found) {
    Log(QStringLiteral("No se pudo buscar empleados: %1.").arg(Q(found.why())));
    return;
  }
  for (const host::EmployeeEntry& e : *found) {
    auto* item = new QListWidgetItem(EmployeeText(e), found_);
    item->setData(Qt::UserRole, Q(e.code));
  }
  if (found->empty())
    Log(QStringLiteral("Ningún empleado coincide con «%1».").arg(search_->text()));
}

void GuiWindow::ChooseMarkedEmployees() {
  // Grows along with the list, so a code is added once even if it is marked twice among the
  // matches.
  std::vector<std::string> codes = ChosenEmployees();
  for (int i = 0; i < found_->count(); ++i) {
    const QListWidgetItem* from = found_->item(i);
    if (!from->isSelected()) continue;
    const std::string code = from->data(Qt::UserRole).toString().toStdString();
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
    codes.push_back(code);
    auto* item = new QListWidgetItem(from->text(), chosen_);
    item->setData(Qt::UserRole, Q(code));
  }
}

void GuiWindow::RemoveChosenEmployees() {
  // Deleting an item takes it out of its list. The loop runs over the separate list that
  // selectedItems returned, so it is not disturbed by the removals.
  for (QListWidgetItem* item : chosen_->selectedItems()) delete item;
}

// Fills the context list from the current database and tries to keep the code selected so far. If
// the database cannot be opened, the code stays as typed text and nothing is logged about
// contexts; if it opens but the contexts cannot be read, the code stays and the reason is logged.
void GuiWindow::ReloadContexts() {
  ReloadUvt();
  // Read before clear(), which empties the text of the box as well.
  const std::string current = ContextCode();
  context_->clear();
  auto db = OpenForLists(AbsoluteDatabase(S(db_)));
  const host::Result<std::vector<host::ContextEntry>> contexts =
      db ? host::PolicyContexts(**db) : host::Failure{db.why()};
  if (contexts) {
    for (const host::ContextEntry& c : *contexts) {
      const QString description = Q(c.description).trimmed();
      context_->addItem(description.isEmpty() ? Q(c.code) : Q(c.code) + " — " + description,
                        Q(c.code));
    }
  } else if (db) {
    Log(QStringLiteral("No se pudieron leer los contextos de política: %1.")
            .arg(Q(contexts.why())));
    SetContextCode(current);
    return;
  }
  SetContextCode(current);
  // A context chosen for another database is not kept for this one without
  // saying so: the law's context, else the first, takes its place.
  if (db && !current.empty() && context_->findData(Q(current)) < 0) {
    // With no contexts at all there is nothing to switch to, so the code stays in the box as typed
    // text and the log says that it does not exist there.
    if (context_->count() == 0) {
      Log(QStringLiteral("La base de datos no tiene contextos de política (tabla CPT); el "
                         "contexto «%1» no existe en ella.")
              .arg(Q(current)));
      return;
    }
    const int law = context_->findData(Q(std::string(host::kLawContext)));
    context_->setCurrentIndex(law >= 0 ? law : 0);
    Log(QStringLiteral("El contexto de política «%1» no existe en esta base de datos; se eligió "
                       "«%2».")
            .arg(Q(current), context_->currentText()));
  }
}

// A text equal to a row's, such as "A1 — Ley", stands for that row's code, "A1". Whatever else was
// typed is itself taken as the code, so a context can be named without being in the list.
std::string GuiWindow::ContextCode() const {
  const QString text = context_->currentText().trimmed();
  const int i = context_->findText(text, Qt::MatchExactly);
  if (i >= 0) return context_->itemData(i).toString().toStdString();
  return text.toStdString();
}

// A code missing from the list is kept as typed text, and ContextCode returns it unchanged.
void GuiWindow::SetContextCode(const std::string& code) {
  const int i = context_->findData(Q(code));
  if (i >= 0)
    context_->setCurrentIndex(i);
  else
    context_->setEditText(Q(code));
}

void GuiWindow::UpdateYearWarning() {
  const QString warning = YearWarningText(year_->value(), to_->date());
  year_warning_->setText(warning);
  year_warning_->setVisible(!warning.isEmpty());
  // Looked up with find, because indexing the map would add an empty value for the year and the
  // label would then show a UVT without an amount.
  const auto uvt = uvt_values_.find(year_->value());
  uvt_->setText(uvt != uvt_values_.end()
                    ? QStringLiteral("UVT %1: $ %2").arg(year_->value()).arg(Q(uvt->second))
                    : QStringLiteral("Sin valor de la UVT de %1 en la tabla ESSO: regístrelo "
                                     "antes de calcular.")
                          .arg(year_->value()));
}

void GuiWindow::SemesterChosen() {
  // The run is fetched before a field changes: setting the dates below fires SyncSemester, which
  // may move the picker to another row while the fields are half updated.
  const auto run = app::SemesterRunOf(semester_->currentData().toString().toStdString());
  if (!run) return;
  from_->setDate(QDate::fromString(Q(run->from), QString::fromLatin1(kIsoDate)));
  to_->setDate(QDate::fromString(Q(run->to), QString::fromLatin1(kIsoDate)));
  // Set last, since the change of to_ may already have moved the year. SyncSemester then settles
  // the picker even if no field changed and no signal came.
  year_->setValue(Q(run->year).toInt());
  SyncSemester();
}

// The picker names the semester whose period and year the fields hold, or
// "Otro período".
void GuiWindow::SyncSemester() {
  const std::string from = from_->date().toString(QString::fromLatin1(kIsoDate)).toStdString();
  const std::string to = to_->date().toString(QString::fromLatin1(kIsoDate)).toStdString();
  const std::string year = std::to_string(year_->value());
  int index = 0;
  // Starts at 1 because row 0 is the one without a period, and it remains the answer when no
  // semester matches. From, to and year must all agree, so a June period with another UVT year
  // shows as another period.
  for (int i = 1; i < semester_->count(); ++i) {
    const auto run = app::SemesterRunOf(semester_->itemData(i).toString().toStdString());
    if (run && run->from == from && run->to == to && run->year == year) index = i;
  }
  semester_->setCurrentIndex(index);
}

void GuiWindow::ReloadUvt() {
  // Emptied first, so a database that cannot be opened or read does not leave the values of the
  // previous one. Such a failure is not logged; the label then says that the year has no value.
  uvt_values_.clear();
  auto db = OpenForLists(AbsoluteDatabase(S(db_)));
  const host::Result<std::vector<host::UvtRow>> rows =
      db ? host::ReadUvtValues(**db) : host::Failure{db.why()};
  if (rows) {
    for (const host::UvtRow& row : *rows) {
      const int year = Q(row.year).toInt();
      // toInt gives 0 for a text that is no number, and such rows are left out. If a year appears
      // twice, the later row counts.
      if (year > 0) uvt_values_[year] = row.value;
    }
  }
  UpdateYearWarning();
}

void GuiWindow::Log(const QString& text) {
  log_->appendPlainText(text);
}

// Besides checking the printer, this notes the destination and file the run is about to use;
// ShowOutputs relies on both afterwards. StartRun clears them first, so a run that does not get
// this far offers no file to open.
std::string GuiWindow::CheckDevice(const host::Globals& glo) {
  destination_ = std::string(host::Clip(glo.SYF_DESTINO));
  device_file_ = std::string(host::Clip(glo.SYF_TMPFILE));
  return MissingPrinter(glo, printers_());
}

int GuiWindow::StartRun() {
  // The window serves events during a run, so a second start can arrive while the first is still
  // inside this method.
  if (running_) return kCannotStart;
  // Saved before the calculation, so the fields are remembered whatever the outcome.
  SaveSettings();
  running_ = true;
  start_->setEnabled(false);
  open_pdf_->setEnabled(false);
  open_export_->setEnabled(false);
  pdf_file_.clear();
  export_file_.clear();
  destination_.clear();
  device_file_.clear();
  summary_->setText(QStringLiteral("Calculando..."));
  if (year_warning_->isVisible()) Log(year_warning_->text());
  // Taken before the run, for ShowOutputs to tell its files from older ones.
  const QDateTime started = QDateTime::currentDateTime();
  std::ostringstream out, err;
  int code = kCannotStart;
  // A copy of the fields as they are now; edits made while the run is going on do not reach it,
  // and the proposal opens on the same database.
  const RunRequest request = Request();
  {
    // The block destroys the platform, which was given err, before the messages in err are read
    // and the window is released for another run.
    QtPlatform platform(QtPlatform::Mode::Interactive, {}, err);
    platform.SetDeviceCheck([this](const host::Globals& glo) { return CheckDevice(glo); });
    code = RunSession(request, platform, RunWhileServingGui, out, err);
  }
  start_->setEnabled(true);
  running_ = false;
  // The files produced, then the messages ending with the summary line of
  // the run; "Cálculo terminado." only when nothing failed.
  const QString status = code == kOk ? QStringLiteral("Cálculo terminado.") : OutcomeText(code);
  Log(PlainMessages(out.str() + err.str()));
  Log(status);
  QString summary = status + QStringLiteral("\n") + SummaryOf(err.str());
  ShowOutputs(started, ExportFileOf(out.str()));
  // A proposal opens for review: its number is the last line of the run.
  const std::int64_t numero = request.propose ? ProposalNumber(out.str()) : 0;
  // Zero means that no proposal was asked for or that the output ends in no number; no review is
  // opened then.
  if (numero > 0) {
    summary += QStringLiteral(
                   "\nPropuesta guardada como cálculo %1: nada se escribió en los empleados "
                   "hasta que se apruebe.")
                   .arg(numero);
    auto* review = new ProposalDialog(request.db, numero, this);
    review->setAttribute(Qt::WA_DeleteOnClose);
    connect(review, &ProposalDialog::Decided, summary_, &QLabel::setText);
    // show() returns at once, so a decision made in the dialog arrives after the summary below is
    // set and replaces it. The dialog deletes itself when closed.
    review->show();
  }
  summary_->setText(summary);
  return code;
}

// The PDF of "Disco" and the export file of "Archivo", once the run has
// written them.
void GuiWindow::ShowOutputs(const QDateTime& started, const std::string& export_name) {
  auto written = [&started](const QString& path) {
    // A file stamped up to two seconds before the start still counts, which leaves room for file
    // systems that store times coarsely.
    const QFileInfo info(path);
    // A file left by an earlier run is not this run's output.
    return !path.isEmpty() && info.isFile() && info.lastModified() >= started.addSecs(-2);
  };
  // Stays empty for an unknown or blank destination. An empty optional equals neither value below,
  // so both buttons remain disabled.
  const std::optional<host::Destination> d = host::DestinationOf(destination_);
  if (d == host::Destination::Disco && written(Q(device_file_))) pdf_file_ = Q(device_file_);
  if (d == host::Destination::Archivo && written(Q(export_name))) export_file_ = Q(export_name);
  open_pdf_->setEnabled(!pdf_file_.isEmpty());
  open_export_->setEnabled(!export_file_.isEmpty());
  open_pdf_->setToolTip(pdf_file_);
  open_export_->setToolTip(export_file_);
}

// Opens a new dialog at each call and returns without waiting for it. The dialog deletes itself on
// closing, so the pointer must not be used after that; it is null when no database is named.
CalculationsDialog* GuiWindow::OpenCalculations() {
  const std::string db = AbsoluteDatabase(S(db_));
  if (db.empty()) {
    Log(QStringLiteral("Indique la base de datos para ver sus cálculos guardados."));
    return nullptr;
  }
  auto* dialog = new CalculationsDialog(db, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &CalculationsDialog::Decided, summary_, &QLabel::setText);
  dialog->show();
  return dialog;
}

void GuiWindow::closeEvent(QCloseEvent* event) {
  // The run must reach its own end (each employee's writes are committed or
  // rolled back together).
  if (running_) {
    event->ignore();
    return;
  }
  event->accept();
}

void GuiWindow::BrowseDatabase() {
  const QString name = QFileDialog::getOpenFileName(
      this, QStringLiteral("Base de datos"), db_->text(),
      QStringLiteral("Bases SQLite (*.db *.sqlite *.sqlite3);;Todos (*)"));
  if (name.isEmpty()) return;
  db_->setText(name);
  // setText does not emit editingFinished, so the reload has to be called by hand.
  DatabaseChosen();
}

// Shows the absolute form of the name and reloads the lists, even when the text did not change.
void GuiWindow::DatabaseChosen() {
  const QString absolute = Q(AbsoluteDatabase(S(db_)));
  if (absolute != db_->text()) db_->setText(absolute);
  ReloadContexts();
}

void GuiWindow::BrowseBaseDir() {
  const QString dir =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Directorio base"), base_dir_->text());
  // The name is empty when the user cancels, and the earlier directory then stays.
  if (!dir.isEmpty()) base_dir_->setText(dir);
}

}  // namespace srfsn::desktop
