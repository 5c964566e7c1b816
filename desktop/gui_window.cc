#include "desktop/gui_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <sstream>

#include "desktop/gui_thread.h"
#include "desktop/proposal_dialog.h"
#include "desktop/qt_platform.h"
#include "host/open_database.h"

namespace srfsn::desktop {

using app::kCannotStart;
using app::kEndedByUser;
using app::kOk;
using app::RunRequest;
using app::RunSession;

namespace {

constexpr const char* kIsoDate = "yyyy-MM-dd";

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string S(const QLineEdit* edit) {
  return edit->text().trimmed().toStdString();
}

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

QSettings Settings() {
  return QSettings(QStringLiteral("srfsn"), QStringLiteral("gui"));
}

}  // namespace

GuiWindow::GuiWindow(QWidget* parent)
    : QWidget(parent),
      db_(Edit("database", this)),
      from_(DateEdit("from", this)),
      to_(DateEdit("to", this)),
      year_(new QSpinBox(this)),
      context_(Edit("context", this)),
      filter_(Edit("filter", this)),
      company_(Edit("company", this, 40)),
      payroll_type_(Edit("payrollType", this, 2)),
      payroll_class_(Edit("payrollClass", this, 2)),
      user_(Edit("user", this, 12)),
      base_dir_(Edit("baseDir", this)),
      propose_(new QCheckBox(QStringLiteral("Calcular como propuesta (revisar antes de escribir)"),
                             this)),
      start_(new QPushButton(QStringLiteral("Calcular"), this)),
      log_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Cálculo Semestral de Retención en la Fuente"));
  year_->setObjectName(QStringLiteral("year"));
  year_->setRange(1900, 9999);
  start_->setObjectName(QStringLiteral("start"));
  propose_->setObjectName(QStringLiteral("propose"));
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);
  filter_->setPlaceholderText(QStringLiteral("condición SQL adicional, se agrega como AND (...)"));

  auto* browse_db = new QPushButton(QStringLiteral("Examinar..."), this);
  auto* db_row = new QHBoxLayout;
  db_row->addWidget(db_, 1);
  db_row->addWidget(browse_db);
  auto* browse_dir = new QPushButton(QStringLiteral("Examinar..."), this);
  auto* dir_row = new QHBoxLayout;
  dir_row->addWidget(base_dir_, 1);
  dir_row->addWidget(browse_dir);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Base de datos:"), db_row);
  form->addRow(QStringLiteral("Periodo del:"), from_);
  form->addRow(QStringLiteral("Al:"), to_);
  form->addRow(QStringLiteral("Año:"), year_);
  form->addRow(QStringLiteral("Contexto de política:"), context_);
  form->addRow(QStringLiteral("Filtro:"), filter_);
  form->addRow(QStringLiteral("Empresa:"), company_);
  form->addRow(QStringLiteral("Tipo de nómina:"), payroll_type_);
  form->addRow(QStringLiteral("Clase de nómina:"), payroll_class_);
  form->addRow(QStringLiteral("Usuario:"), user_);
  form->addRow(QStringLiteral("Directorio base:"), dir_row);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(propose_);
  layout->addWidget(start_, 0, Qt::AlignRight);
  layout->addWidget(log_, 1);

  connect(browse_db, &QPushButton::clicked, this, &GuiWindow::BrowseDatabase);
  connect(browse_dir, &QPushButton::clicked, this, &GuiWindow::BrowseBaseDir);
  connect(to_, &QDateEdit::dateChanged, this, [this](QDate d) { year_->setValue(d.year()); });
  connect(start_, &QPushButton::clicked, this, [this] {
    if (StartRun() == kEndedByUser) QApplication::exit(kEndedByUser);
  });

  RunRequest defaults;
  defaults.from = "2012-01-01";
  defaults.to = "2012-12-31";
  defaults.context = "RET";
  SetRequest(defaults);
  LoadSettings();
  resize(560, 560);
}

RunRequest GuiWindow::Request() const {
  RunRequest r;
  r.db = S(db_);
  r.from = from_->date().toString(QString::fromLatin1(kIsoDate)).toStdString();
  r.to = to_->date().toString(QString::fromLatin1(kIsoDate)).toStdString();
  r.year = std::to_string(year_->value());
  r.context = S(context_);
  r.filter = S(filter_);
  r.company = S(company_);
  r.payroll_type = S(payroll_type_);
  r.payroll_class = S(payroll_class_);
  r.user = S(user_);
  r.base_dir = S(base_dir_);
  r.propose = propose_->isChecked();
  if (r.base_dir.empty() && !r.db.empty() && !host::IsServerDatabase(r.db))
    r.base_dir = QFileInfo(Q(r.db)).absolutePath().toStdString();
  return r;
}

void GuiWindow::SetRequest(const RunRequest& r) {
  db_->setText(Q(r.db));
  from_->setDate(QDate::fromString(Q(r.from), QString::fromLatin1(kIsoDate)));
  to_->setDate(QDate::fromString(Q(r.to), QString::fromLatin1(kIsoDate)));
  if (!r.year.empty()) year_->setValue(Q(r.year).toInt());
  context_->setText(Q(r.context));
  filter_->setText(Q(r.filter));
  company_->setText(Q(r.company));
  payroll_type_->setText(Q(r.payroll_type));
  payroll_class_->setText(Q(r.payroll_class));
  user_->setText(Q(r.user));
  base_dir_->setText(r.base_dir == "./" ? QString() : Q(r.base_dir));
}

void GuiWindow::LoadSettings() {
  QSettings s = Settings();
  RunRequest r = Request();
  auto text = [&s](const char* key, const std::string& fallback) {
    return s.value(QString::fromLatin1(key), Q(fallback)).toString().toStdString();
  };
  r.db = text("database", r.db);
  r.from = text("from", r.from);
  r.to = text("to", r.to);
  r.year = text("year", r.year);
  r.context = text("context", r.context);
  r.filter = text("filter", r.filter);
  r.company = text("company", r.company);
  r.payroll_type = text("payrollType", r.payroll_type);
  r.payroll_class = text("payrollClass", r.payroll_class);
  r.user = text("user", r.user);
  r.base_dir = text("baseDir", S(base_dir_));
  SetRequest(r);
}

void GuiWindow::SaveSettings() const {
  QSettings s = Settings();
  const RunRequest r = Request();
  s.setValue(QStringLiteral("database"), Q(r.db));
  s.setValue(QStringLiteral("from"), Q(r.from));
  s.setValue(QStringLiteral("to"), Q(r.to));
  s.setValue(QStringLiteral("year"), Q(r.year));
  s.setValue(QStringLiteral("context"), Q(r.context));
  s.setValue(QStringLiteral("filter"), Q(r.filter));
  s.setValue(QStringLiteral("company"), Q(r.company));
  s.setValue(QStringLiteral("payrollType"), Q(r.payroll_type));
  s.setValue(QStringLiteral("payrollClass"), Q(r.payroll_class));
  s.setValue(QStringLiteral("user"), Q(r.user));
  s.setValue(QStringLiteral("baseDir"), base_dir_->text().trimmed());
  s.sync();
}

int GuiWindow::StartRun() {
  if (running_) return kCannotStart;
  SaveSettings();
  running_ = true;
  start_->setEnabled(false);
  std::ostringstream out, err;
  int code = kCannotStart;
  const RunRequest request = Request();
  {
    QtPlatform platform(QtPlatform::Mode::Interactive, {}, err);
    code = RunSession(request, platform, RunWhileServingGui, out, err);
  }
  start_->setEnabled(true);
  running_ = false;
  // The files produced, then the messages ending with the summary line of
  // the run; "Cálculo terminado." only when nothing failed.
  log_->appendPlainText(Q(out.str() + err.str()).trimmed());
  log_->appendPlainText(code == kOk ? QStringLiteral("Cálculo terminado.")
                                    : QStringLiteral("Código de salida %1.").arg(code));
  // A proposal opens for review: its number is the last line of the run.
  const std::string shown = out.str();
  const std::size_t at = shown.rfind("Calculo ");
  if (request.propose && at != std::string::npos) {
    auto* review = new ProposalDialog(request.db, std::stoll(shown.substr(at + 8)), this);
    review->setAttribute(Qt::WA_DeleteOnClose);
    review->show();
  }
  return code;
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
  if (!name.isEmpty()) db_->setText(name);
}

void GuiWindow::BrowseBaseDir() {
  const QString dir =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Directorio base"), base_dir_->text());
  if (!dir.isEmpty()) base_dir_->setText(dir);
}

}  // namespace srfsn::desktop
