#include "desktop/proposal_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "app/calc_commands.h"
#include "app/run_session.h"
#include "host/calculations.h"
#include "host/open_database.h"
#include "host/text.h"

namespace srfsn::desktop {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

enum Column { kCode, kName, kBefore, kAfter, kState, kReason, kColumns };

}  // namespace

ProposalDialog::ProposalDialog(std::string db, std::int64_t numero, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      numero_(numero),
      state_(new QLabel(this)),
      table_(new QTableWidget(0, kColumns, this)),
      log_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Propuesta - Cálculo %1").arg(numero_));
  state_->setObjectName(QStringLiteral("state"));
  table_->setObjectName(QStringLiteral("employees"));
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);
  table_->setHorizontalHeaderLabels({QStringLiteral("Empleado"), QStringLiteral("Nombre"),
                                     QStringLiteral("% anterior"), QStringLiteral("% nuevo"),
                                     QStringLiteral("Estado"), QStringLiteral("Motivo")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);

  auto* approve_all = new QPushButton(QStringLiteral("Aprobar todos"), this);
  auto* approve_selected = new QPushButton(QStringLiteral("Aprobar seleccionados"), this);
  auto* reject = new QPushButton(QStringLiteral("Rechazar..."), this);
  auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
  approve_all->setObjectName(QStringLiteral("approveAll"));
  approve_selected->setObjectName(QStringLiteral("approveSelected"));
  reject->setObjectName(QStringLiteral("reject"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(approve_all);
  buttons->addWidget(approve_selected);
  buttons->addWidget(reject);
  buttons->addStretch(1);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state_);
  layout->addWidget(table_, 3);
  layout->addLayout(buttons);
  layout->addWidget(log_, 1);

  connect(approve_all, &QPushButton::clicked, this, [this] { ApproveAll(); });
  connect(approve_selected, &QPushButton::clicked, this, [this] { ApproveSelected(); });
  connect(reject, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QString reason = QInputDialog::getText(this, QStringLiteral("Rechazar la propuesta"),
                                                 QStringLiteral("Motivo del rechazo:"),
                                                 QLineEdit::Normal, QString(), &ok);
    if (ok) Reject(reason.toStdString());
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Reload();
  resize(760, 520);
}

void ProposalDialog::Reload() {
  std::string why;
  auto db = host::OpenDatabase(db_, &why);
  host::Calculation calc;
  std::vector<host::CalculationEmployee> employees;
  if (db == nullptr || !host::CreateCalculationTables(*db, &why) ||
      !host::LoadCalculation(*db, numero_, &calc, &why) ||
      !host::LoadCalculationEmployees(*db, numero_, &employees, &why)) {
    state_->setText(QStringLiteral("No se pudo leer el cálculo %1: %2").arg(numero_).arg(Q(why)));
    table_->setRowCount(0);
    return;
  }
  state_->setText(QStringLiteral("Cálculo %1 del %2 al %3, contexto %4: %5")
                      .arg(numero_)
                      .arg(Q(calc.f_i), Q(calc.f_f), Q(calc.contexto), Q(calc.estado)));
  table_->setRowCount(static_cast<int>(employees.size()));
  int row = 0;
  for (const host::CalculationEmployee& e : employees) {
    const std::string reason = !e.motivo_estado.empty() ? e.motivo_estado : e.motivo;
    const std::string cells[kColumns] = {
        std::string(host::Clip(e.empleado)),
        e.fields[host::kNameField].value_or(""),
        std::string(host::Clip(host::LeftTrim(e.fields[3].value_or("")))),
        std::string(host::Clip(host::LeftTrim(e.fields[4].value_or("")))),
        e.estado,
        reason};
    for (int c = 0; c < kColumns; ++c) table_->setItem(row, c, new QTableWidgetItem(Q(cells[c])));
    ++row;
  }
  table_->resizeColumnsToContents();
}

void ProposalDialog::Show(int code, const std::string& out, const std::string& err) {
  log_->appendPlainText(Q(out + err).trimmed());
  if (code != app::kOk) log_->appendPlainText(QStringLiteral("Código de salida %1.").arg(code));
  Reload();
}

int ProposalDialog::ApproveAll() {
  std::ostringstream out, err;
  const int code = app::ApproveCommand(db_, numero_, {}, out, err);
  Show(code, out.str(), err.str());
  return code;
}

int ProposalDialog::ApproveSelected() {
  std::set<int> rows;
  for (const QTableWidgetItem* item : table_->selectedItems()) rows.insert(item->row());
  std::vector<std::string> codes;
  for (int row : rows) codes.push_back(table_->item(row, kCode)->text().toStdString());
  if (codes.empty()) {
    log_->appendPlainText(QStringLiteral("Seleccione los empleados que quiere aprobar."));
    return app::kUsage;
  }
  std::ostringstream out, err;
  const int code = app::ApproveCommand(db_, numero_, codes, out, err);
  Show(code, out.str(), err.str());
  return code;
}

int ProposalDialog::Reject(const std::string& reason) {
  std::ostringstream out, err;
  const int code = app::RejectCommand(db_, numero_, reason, out, err);
  Show(code, out.str(), err.str());
  return code;
}

}  // namespace srfsn::desktop
