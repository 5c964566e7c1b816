#include "desktop/proposal_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <set>
#include <sstream>
#include <utility>

#include "app/session/calc_commands.h"
#include "app/session/run_session.h"
#include "desktop/explanation_pdf.h"
#include "desktop/plain_reason.h"
#include "host/db/open_database.h"
#include "host/output/report_line.h"
#include "host/proposals/calculations.h"
#include "host/text/text.h"

namespace srfsn::desktop {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The field of the export row kept under `store` (its SRFSN_CALCULO_EMP
// column).
std::size_t FieldOf(std::string_view store) {
  const auto& columns = host::ReportColumns();
  for (std::size_t i = 1; i < columns.size(); ++i)
    if (columns[i].store == store) return i - 1;
  return 0;
}

// A figure of the export ("12,345,679.00", " 4.50"); none when blank or
// not a finite number.
std::optional<double> Figure(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  QString s = Q(*text).trimmed();
  s.remove(QLatin1Char(','));
  bool ok = false;
  const double v = s.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "4,50", "-1,25": two decimals in Spanish notation.
QString Points(double v, bool sign) {
  QString s = QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
  if (s == QLatin1String("-0,00")) s = QStringLiteral("0,00");
  if (sign && v > 0 && s != QLatin1String("0,00")) s.prepend(QLatin1Char('+'));
  return s;
}

QStandardItem* Cell(const QString& text, const QVariant& sort, bool number) {
  auto* item = new QStandardItem(text);
  item->setData(sort, kReviewSortRole);
  item->setEditable(false);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

QStandardItem* FigureCell(const std::optional<std::string>& text) {
  const std::optional<double> v = Figure(text);
  if (!v) return Cell(QString(), QVariant(), true);
  return Cell(Q(host::SpanishNumber(host::Clip(host::LeftTrim(*text)))), *v, true);
}

QStandardItem* PercentCell(std::optional<double> v) {
  if (!v) return Cell(QString(), QVariant(), true);
  return Cell(Points(*v, false), *v, true);
}

QString Plural(std::size_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

}  // namespace

QString OutcomeText(int code) {
  switch (code) {
    case app::kOk:
      return QStringLiteral("Hecho.");
    case app::kCannotStart:
      return QStringLiteral("No se pudo empezar: revise la base de datos y el cálculo.");
    case app::kUsage:
      return QStringLiteral("Faltan datos para hacerlo.");
    case app::kCancelled:
      return QStringLiteral("Cancelado: no se hizo nada.");
    case app::kEndedByUser:
      return QStringLiteral("Terminado por el usuario.");
    case app::kOutputFailed:
      return QStringLiteral("No se pudo escribir un archivo de salida.");
    case app::kRunStopped:
      return QStringLiteral("La validación detuvo el cálculo.");
    case app::kSelectionFailed:
      return QStringLiteral("No se pudo seleccionar a los empleados: revise la condición.");
    case app::kWritesFailed:
      return QStringLiteral("Algunos empleados no se escribieron: vea los motivos.");
    case app::kCalculationClosed:
      return QStringLiteral(
          "El cálculo ya está cerrado, o otra persona lo está aprobando o rechazando.");
    case app::kReadFailed:
      return QStringLiteral("Algunos empleados no se calcularon: no se pudieron leer sus datos.");
    case app::kConnectionLost:
      return QStringLiteral("Se perdió la conexión con la base de datos.");
    case app::kInterrupted:
    case app::kTerminated:
      return QStringLiteral("El cálculo se detuvo antes de terminar.");
    default:
      return QStringLiteral("No terminó bien.");
  }
}

QString PlainMessages(const std::string& messages) {
  std::istringstream in(messages);
  QStringList lines;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("srfsn: ")) line.erase(0, 7);
    // "(srfsn uvt --year ...)": how to do it on the command line.
    for (std::size_t at; (at = line.find("(srfsn ")) != std::string::npos;) {
      const std::size_t end = line.find(')', at);
      std::size_t from = at > 0 && line[at - 1] == ' ' ? at - 1 : at;
      line.erase(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    }
    // "... al aprobarla con srfsn approve --calc 1", "... con --reason".
    if (const std::size_t at = line.find(" con srfsn "); at != std::string::npos) line.erase(at);
    for (std::size_t at; (at = line.find(" con --")) != std::string::npos;) {
      const std::size_t end = line.find(' ', at + 7);
      line.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    if (line.starts_with("Calculo ")) line.replace(0, 7, "Cálculo");
    QString text = Q(line).trimmed();
    if (text.isEmpty()) continue;
    text[0] = text[0].toUpper();
    lines << text;
  }
  return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------

ProposalFilter::ProposalFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(kReviewSortRole);
}

void ProposalFilter::SetMinChange(std::optional<double> points) {
  min_change_ = points;
  invalidateFilter();
}

void ProposalFilter::SetOnlyNotComputed(bool only) {
  only_not_computed_ = only;
  invalidateFilter();
}

void ProposalFilter::SetDirection(Direction direction) {
  direction_ = direction;
  invalidateFilter();
}

void ProposalFilter::SetSearch(const QString& text) {
  search_ = text.trimmed();
  invalidateFilter();
}

bool ProposalFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const QAbstractItemModel* m = sourceModel();
  const QModelIndex code = m->index(row, kReviewCode, parent);
  if (only_not_computed_ && m->data(code, kReviewComputedRole).toBool()) return false;
  const QVariant change = m->data(m->index(row, kReviewChange, parent), kReviewSortRole);
  if (min_change_ && (!change.isValid() || !(std::fabs(change.toDouble()) > *min_change_)))
    return false;
  if (direction_ == Direction::Up && !(change.isValid() && change.toDouble() > 0)) return false;
  if (direction_ == Direction::Down && !(change.isValid() && change.toDouble() < 0)) return false;
  if (!search_.isEmpty() && !m->data(code).toString().contains(search_, Qt::CaseInsensitive) &&
      !m->data(m->index(row, kReviewName, parent))
           .toString()
           .contains(search_, Qt::CaseInsensitive))
    return false;
  return true;
}

// Figures by their value, texts by their text; a blank figure (an employee
// not computed) before every other.
bool ProposalFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(kReviewSortRole), b = right.data(kReviewSortRole);
  if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
  if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
    return a.toDouble() < b.toDouble();
  return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
}

// ---------------------------------------------------------------------------

ExplanationDialog::ExplanationDialog(const QString& title, std::vector<host::ExplanationLine> lines,
                                     QWidget* parent)
    : QDialog(parent), lines_(std::move(lines)), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("explanationDialog"));
  setWindowTitle(title);
  text_->setObjectName(QStringLiteral("explanation"));
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setPlainText(Q(host::ExplanationText(lines_)));
  auto* pdf = new QPushButton(QStringLiteral("Guardar PDF..."), this);
  auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
  pdf->setObjectName(QStringLiteral("savePdf"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pdf);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(pdf, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Guardar la explicación"), QString(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    if (const host::Status saved = SavePdf(path); !saved)
      QMessageBox::warning(this, windowTitle(),
                           QStringLiteral("No se pudo guardar el PDF: %1").arg(Q(saved.why())));
  });
  resize(720, 640);
}

QString ExplanationDialog::text() const {
  return text_->toPlainText();
}

host::Status ExplanationDialog::SavePdf(const QString& path) const {
  return WriteExplanationPdf(lines_, path);
}

// ---------------------------------------------------------------------------

ProposalDialog::ProposalDialog(std::string db, std::int64_t numero, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      numero_(numero),
      state_(new QLabel(this)),
      model_(new QStandardItemModel(0, kReviewColumns, this)),
      filter_(new ProposalFilter(this)),
      view_(new QTableView(this)),
      shown_(new QLabel(this)),
      min_change_(new QDoubleSpinBox(this)),
      use_min_change_(new QCheckBox(QStringLiteral("Cambió más de"), this)),
      not_computed_(new QCheckBox(QStringLiteral("No calculados"), this)),
      direction_(new QComboBox(this)),
      search_(new QLineEdit(this)),
      approve_all_(new QPushButton(QStringLiteral("Aprobar todos..."), this)),
      approve_selected_(new QPushButton(QStringLiteral("Aprobar seleccionados..."), this)),
      reject_(new QPushButton(QStringLiteral("Rechazar..."), this)),
      explain_(new QPushButton(QStringLiteral("Explicación"), this)),
      log_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Propuesta - Cálculo %1").arg(numero_));
  state_->setObjectName(QStringLiteral("state"));
  state_->setWordWrap(true);
  view_->setObjectName(QStringLiteral("employees"));
  shown_->setObjectName(QStringLiteral("shown"));
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);
  model_->setHorizontalHeaderLabels(
      {QStringLiteral("Empleado"), QStringLiteral("Nombre"), QStringLiteral("Base gravable"),
       QStringLiteral("Base UVT"), QStringLiteral("% anterior"), QStringLiteral("% nuevo"),
       QStringLiteral("Cambio"), QStringLiteral("Estado"), QStringLiteral("Motivo")});
  filter_->setSourceModel(model_);
  view_->setModel(filter_);
  view_->setSortingEnabled(true);
  view_->sortByColumn(kReviewCode, Qt::AscendingOrder);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->verticalHeader()->hide();

  // The filters.
  min_change_->setObjectName(QStringLiteral("minChange"));
  min_change_->setRange(0, 100);
  min_change_->setDecimals(2);
  min_change_->setSingleStep(0.5);
  min_change_->setValue(1);
  min_change_->setSuffix(QStringLiteral(" puntos"));
  min_change_->setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
  use_min_change_->setObjectName(QStringLiteral("useMinChange"));
  not_computed_->setObjectName(QStringLiteral("notComputed"));
  direction_->setObjectName(QStringLiteral("direction"));
  direction_->addItem(QStringLiteral("Sube o baja"),
                      static_cast<int>(ProposalFilter::Direction::Any));
  direction_->addItem(QStringLiteral("Sube"), static_cast<int>(ProposalFilter::Direction::Up));
  direction_->addItem(QStringLiteral("Baja"), static_cast<int>(ProposalFilter::Direction::Down));
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Buscar por código o nombre"));
  search_->setClearButtonEnabled(true);
  auto* filters = new QHBoxLayout;
  filters->addWidget(use_min_change_);
  filters->addWidget(min_change_);
  filters->addWidget(direction_);
  filters->addWidget(not_computed_);
  filters->addWidget(search_, 1);

  approve_all_->setObjectName(QStringLiteral("approveAll"));
  approve_selected_->setObjectName(QStringLiteral("approveSelected"));
  reject_->setObjectName(QStringLiteral("reject"));
  explain_->setObjectName(QStringLiteral("explain"));
  auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
  // Enter in the search field neither approves nor closes.
  for (QPushButton* b : {approve_all_, approve_selected_, reject_, explain_, close})
    b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(explain_);
  buttons->addWidget(shown_);
  buttons->addStretch(1);
  buttons->addWidget(approve_all_);
  buttons->addWidget(approve_selected_);
  buttons->addWidget(reject_);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state_);
  layout->addLayout(filters);
  layout->addWidget(view_, 3);
  layout->addLayout(buttons);
  layout->addWidget(log_, 1);

  auto refilter = [this] { ApplyFilters(); };
  connect(use_min_change_, &QCheckBox::toggled, this, refilter);
  connect(min_change_, &QDoubleSpinBox::valueChanged, this, refilter);
  connect(not_computed_, &QCheckBox::toggled, this, refilter);
  connect(direction_, &QComboBox::currentIndexChanged, this, refilter);
  connect(search_, &QLineEdit::textChanged, this, refilter);

  confirm_ = [this](const QString& question) {
    return QMessageBox::question(this, QStringLiteral("Aprobar la propuesta"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  connect(approve_all_, &QPushButton::clicked, this, [this] { ApproveAll(); });
  connect(approve_selected_, &QPushButton::clicked, this, [this] { ApproveSelected(); });
  connect(reject_, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QString reason = QInputDialog::getText(this, QStringLiteral("Rechazar la propuesta"),
                                                 QStringLiteral("Motivo del rechazo:"),
                                                 QLineEdit::Normal, QString(), &ok);
    if (ok) Reject(reason.toStdString());
  });
  connect(explain_, &QPushButton::clicked, this, [this] { ExplainCurrent(); });
  connect(view_, &QTableView::doubleClicked, this, [this] { ExplainCurrent(); });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ProposalDialog::UpdateButtons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Reload();
  resize(1000, 600);
}

void ProposalDialog::ApplyFilters() {
  filter_->SetMinChange(use_min_change_->isChecked() ? std::optional(min_change_->value())
                                                     : std::nullopt);
  filter_->SetOnlyNotComputed(not_computed_->isChecked());
  filter_->SetDirection(static_cast<ProposalFilter::Direction>(direction_->currentData().toInt()));
  filter_->SetSearch(search_->text());
  shown_->setText(QStringLiteral("%1 de %2")
                      .arg(filter_->rowCount())
                      .arg(Plural(rows_.size(), "empleado", "empleados")));
  UpdateButtons();
}

void ProposalDialog::Reload() {
  auto db = host::OpenDatabase(db_);
  host::Calculation calc;
  std::vector<host::CalculationEmployee> employees;
  model_->removeRows(0, model_->rowCount());
  rows_.clear();
  estado_.clear();
  host::Status read = db.status();
  if (read) read = host::CreateCalculationTables(**db);
  if (read) read = host::LoadCalculation(**db, numero_, &calc);
  if (read) read = host::LoadCalculationEmployees(**db, numero_, &employees);
  if (!read) {
    state_->setText(QStringLiteral("No se pudo leer el cálculo %1: %2")
                        .arg(numero_)
                        .arg(read.why().empty() ? QStringLiteral("no existe") : Q(read.why())));
    UpdateButtons();
    return;
  }
  estado_ = calc.estado;
  std::size_t pending = 0, approved = 0, refused = 0;
  for (const host::CalculationEmployee& e : employees) {
    pending += e.estado == host::kEmpProposed ? 1u : 0u;
    approved += e.estado == host::kEmpApproved ? 1u : 0u;
    refused += e.estado == host::kEmpRefused ? 1u : 0u;
  }
  state_->setText(QStringLiteral("Cálculo %1 del %2 al %3, contexto %4: %5. Por aprobar %6, "
                                 "aprobados %7, rehusados %8.")
                      .arg(numero_)
                      .arg(Q(calc.f_i), Q(calc.f_f), Q(calc.contexto), Q(calc.estado))
                      .arg(pending)
                      .arg(approved)
                      .arg(refused));

  static const std::size_t kName = host::kNameField;
  static const std::size_t kBase = FieldOf("BASE_GRAVABLE");
  static const std::size_t kUvt = FieldOf("BASE_UVT");
  static const std::size_t kBefore = FieldOf("PORC_ANTERIOR");
  static const std::size_t kAfter = FieldOf("PORC_ACTUAL");
  // Filled before the view sorts, once.
  view_->setSortingEnabled(false);
  for (const host::CalculationEmployee& e : employees) {
    const QString code = Q(host::Clip(e.empleado));
    std::optional<double> before = Figure(e.fields[kBefore]);
    std::optional<double> after = Figure(e.fields[kAfter]);
    if (!e.calculado) {
      // Nothing was computed: the percentage is the one the employee has.
      if (!before) {
        host::EmpNow now;
        if (host::ReadEmpNow(**db, e.empleado, &now).ok() && now.porc_rfte &&
            std::isfinite(*now.porc_rfte))
          before = now.porc_rfte;
      }
      after = before;
    }
    std::optional<double> change;
    // In hundredths of a point, as shown: "más de 9,55 puntos" leaves out a
    // change shown as +9,55 whatever the binary difference.
    if (e.calculado && before && after) change = std::round((*after - *before) * 100) / 100;
    // An approval's refusal speaks for itself; the run's reason is shown in
    // plain words.
    const std::string reason = !e.motivo_estado.empty() ? e.motivo_estado : PlainReason(e.motivo);
    const QString name = Q(host::Clip(host::LeftTrim(e.fields[kName].value_or(""))));
    QList<QStandardItem*> cells = {
        Cell(code, code, false),
        Cell(name, name, false),
        FigureCell(e.fields[kBase]),
        FigureCell(e.fields[kUvt]),
        PercentCell(before),
        PercentCell(after),
        change ? Cell(Points(*change, true), *change, true) : Cell(QString(), QVariant(), true),
        Cell(Q(e.estado), Q(e.estado), false),
        Cell(Q(reason), Q(reason), false)};
    cells[kReviewCode]->setData(e.calculado, kReviewComputedRole);
    cells[kReviewReason]->setToolTip(Q(reason));  // a long reason, whole
    model_->appendRow(cells);
    rows_.push_back({std::string(host::Clip(e.empleado)), e.estado, e.escribe_emp});
  }
  view_->setSortingEnabled(true);
  view_->resizeColumnsToContents();
  ApplyFilters();
}

// The decisions follow the calculation's state: once it is approved,
// rejected or replaced nothing more can be decided, and an approval needs
// an employee still waiting.
void ProposalDialog::UpdateButtons() {
  const bool open = estado_ == host::kCalcProposed || estado_ == host::kCalcPartlyApproved;
  bool pending = false, pending_selected = false;
  for (const Row& r : rows_) pending |= r.state == host::kEmpProposed;
  // The selection holds row numbers of the employees' list: no search by
  // code, whatever the size of the calculation.
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
    const int row = filter_->mapToSource(index).row();
    if (row >= 0 && row < static_cast<int>(rows_.size()) &&
        rows_[static_cast<std::size_t>(row)].state == host::kEmpProposed)
      pending_selected = true;
  }
  approve_all_->setEnabled(open && pending);
  approve_selected_->setEnabled(open && pending_selected);
  reject_->setEnabled(open);
  explain_->setEnabled(view_->currentIndex().isValid());
}

std::vector<std::string> ProposalDialog::PendingSelectedCodes() const {
  std::set<int> source_rows;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows())
    source_rows.insert(filter_->mapToSource(index).row());
  std::vector<std::string> codes;
  for (int row : source_rows)
    if (row >= 0 && row < static_cast<int>(rows_.size())) {
      const Row& r = rows_[static_cast<std::size_t>(row)];
      if (r.state == host::kEmpProposed) codes.push_back(r.code);
    }
  return codes;
}

QString ProposalDialog::ApprovalQuestion(const std::vector<std::string>& codes) const {
  const std::set<std::string> chosen(codes.begin(), codes.end());
  std::size_t employees = 0, percentages = 0;
  for (const Row& r : rows_) {
    if (r.state != host::kEmpProposed) continue;
    if (!chosen.empty() && !chosen.contains(r.code)) continue;
    ++employees;
    percentages += r.writes_percentage ? 1u : 0u;
  }
  if (employees == 0) return {};
  QString question =
      QStringLiteral("Se %1 %2 de retención en la base de datos (%3 del cálculo %4).")
          .arg(percentages == 1 ? QStringLiteral("escribirá") : QStringLiteral("escribirán"))
          .arg(Plural(percentages, "porcentaje", "porcentajes"))
          .arg(Plural(employees, "empleado aprobado", "empleados aprobados"))
          .arg(numero_);
  return question + QStringLiteral("\n¿Desea aprobar?");
}

int ProposalDialog::ApproveAll() {
  return Approve({});
}

// Only the selected employees still waiting go to the approval; an empty
// list would mean every employee, so none waiting approves nobody.
int ProposalDialog::ApproveSelected() {
  const std::vector<std::string> codes = PendingSelectedCodes();
  if (codes.empty()) {
    log_->appendPlainText(
        QStringLiteral("Seleccione los empleados por aprobar que quiere aprobar."));
    return app::kUsage;
  }
  return Approve(codes);
}

// Nothing is written before the person has read how many percentages will
// be and said yes.
int ProposalDialog::Approve(const std::vector<std::string>& codes) {
  const QString question = ApprovalQuestion(codes);
  if (question.isEmpty()) {
    log_->appendPlainText(QStringLiteral("No hay empleados por aprobar entre los elegidos."));
    return app::kUsage;
  }
  if (!confirm_(question)) {
    log_->appendPlainText(QStringLiteral("Aprobación cancelada: no se escribió nada."));
    return app::kCancelled;
  }
  std::ostringstream out, err;
  const int code = app::ApproveCommand(db_, numero_, codes, out, err, host::LoginName());
  Show(code, out.str(), err.str());
  return code;
}

int ProposalDialog::Reject(const std::string& reason) {
  if (host::IsBlank(reason)) {
    log_->appendPlainText(QStringLiteral("Escriba el motivo del rechazo."));
    return app::kUsage;
  }
  std::ostringstream out, err;
  const int code = app::RejectCommand(db_, numero_, reason, out, err, host::LoginName());
  Show(code, out.str(), err.str());
  return code;
}

void ProposalDialog::Show(int code, const std::string& out, const std::string& err) {
  const QString messages = PlainMessages(out + err);
  if (!messages.isEmpty()) log_->appendPlainText(messages);
  Reload();
  std::size_t approved = 0, refused = 0, pending = 0;
  for (const Row& r : rows_) {
    approved += r.state == host::kEmpApproved ? 1u : 0u;
    refused += r.state == host::kEmpRefused ? 1u : 0u;
    pending += r.state == host::kEmpProposed ? 1u : 0u;
  }
  outcome_ = QStringLiteral("Cálculo %1 %2: aprobados %3, rehusados %4, por aprobar %5.")
                 .arg(numero_)
                 .arg(Q(estado_))
                 .arg(approved)
                 .arg(refused)
                 .arg(pending);
  if (code != app::kOk) outcome_ += QStringLiteral(" ") + OutcomeText(code);
  log_->appendPlainText(outcome_);
  emit Decided(outcome_);
}

ExplanationDialog* ProposalDialog::ExplainCurrent() {
  const QModelIndex current = filter_->mapToSource(view_->currentIndex());
  if (!current.isValid() || current.row() >= static_cast<int>(rows_.size())) return nullptr;
  const std::string& code = rows_[static_cast<std::size_t>(current.row())].code;
  auto db = host::OpenDatabase(db_);
  const host::Result<host::StoredEmployee> stored =
      db ? host::ReadStoredEmployee(**db, numero_, code) : host::Failure{db.why()};
  if (!stored) {
    log_->appendPlainText(
        QStringLiteral("No se pudo leer la explicación de %1: %2").arg(Q(code), Q(stored.why())));
    return nullptr;
  }
  auto* dialog = new ExplanationDialog(
      QStringLiteral("Explicación - %1 - Cálculo %2").arg(Q(code)).arg(numero_),
      host::Explanation(*stored), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}

}  // namespace srfsn::desktop
