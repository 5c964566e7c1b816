#include "desktop/calculations_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "desktop/proposal_dialog.h"
#include "host/db/open_database.h"
#include "host/proposals/calculations.h"

namespace srfsn::desktop {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

enum Column {
  kNumber,
  kPeriod,
  kContext,
  kUser,
  kCreated,
  kState,
  kSelected,
  kComputed,
  kNotComputed,
  kHistory,
  kColumns
};

QTableWidgetItem* Cell(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

CalculationsDialog::CalculationsDialog(std::string db, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      status_(new QLabel(this)),
      table_(new QTableWidget(0, kColumns, this)) {
  setObjectName(QStringLiteral("calculationsDialog"));
  setWindowTitle(QStringLiteral("Cálculos guardados"));
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  table_->setObjectName(QStringLiteral("calculations"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Cálculo"), QStringLiteral("Período"), QStringLiteral("Contexto"),
       QStringLiteral("Usuario"), QStringLiteral("Fecha y hora"), QStringLiteral("Estado"),
       QStringLiteral("Seleccionados"), QStringLiteral("Calculados"),
       QStringLiteral("No calculados"), QStringLiteral("Aprobación y rechazo")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();

  auto* review = new QPushButton(QStringLiteral("Revisar"), this);
  auto* reload = new QPushButton(QStringLiteral("Actualizar"), this);
  auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
  review->setObjectName(QStringLiteral("review"));
  review->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(review);
  buttons->addWidget(reload);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  connect(review, &QPushButton::clicked, this, [this] { ReviewSelected(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { ReviewSelected(); });
  connect(reload, &QPushButton::clicked, this, &CalculationsDialog::Reload);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Reload();
  resize(900, 420);
}

void CalculationsDialog::Reload() {
  const std::int64_t selected = SelectedNumber();
  table_->setRowCount(0);
  auto opened = host::OpenDatabase(db_);
  std::vector<host::Calculation> calcs;
  host::Status read = opened.status();
  if (read) read = host::CreateCalculationTables(**opened);
  if (read) read = host::ListCalculations(**opened, &calcs);
  if (!read) {
    status_->setText(QStringLiteral("No se pudieron leer los cálculos: %1").arg(Q(read.why())));
    return;
  }
  host::SqlBackend* db = opened->get();
  status_->setText(
      calcs.empty()       ? QStringLiteral("No hay cálculos guardados: marque «Calcular como "
                                                 "propuesta» para guardar uno antes de escribirlo.")
      : calcs.size() == 1 ? QStringLiteral("1 cálculo guardado.")
                          : QStringLiteral("%1 cálculos guardados.").arg(calcs.size()));
  table_->setRowCount(static_cast<int>(calcs.size()));
  int row = 0;
  for (const host::Calculation& c : calcs) {
    auto* number = Cell(QString::number(c.numero), true);
    number->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(c.numero));
    table_->setItem(row, kNumber, number);
    table_->setItem(row, kPeriod, Cell(QStringLiteral("%1 a %2").arg(Q(c.f_i), Q(c.f_f))));
    table_->setItem(row, kContext, Cell(Q(c.contexto)));
    table_->setItem(row, kUser, Cell(Q(c.usuario)));
    table_->setItem(row, kCreated, Cell(Q(c.creado)));
    QString state = Q(c.estado);
    if (!c.motivo.empty()) state += QStringLiteral(" (%1)").arg(Q(c.motivo));
    table_->setItem(row, kState, Cell(state));
    table_->setItem(row, kSelected, Cell(QString::number(c.seleccionados), true));
    table_->setItem(row, kComputed, Cell(QString::number(c.calculados), true));
    table_->setItem(row, kNotComputed, Cell(QString::number(c.no_calculados), true));
    // Who approved or rejected it, and when (the proposal is the user and
    // the time beside it).
    std::vector<host::CalculationEvent> events;
    if (const host::Status events_read = host::LoadCalculationEvents(*db, c.numero, &events);
        !events_read) {
      status_->setText(QStringLiteral("No se pudo leer quién aprobó los cálculos: %1")
                           .arg(Q(events_read.why())));
      events.clear();
    }
    QStringList history;
    for (const host::CalculationEvent& e : events) {
      if (e.accion == host::kEventProposed) continue;
      QString line = QStringLiteral("%1 por %2 el %3").arg(Q(e.accion), Q(e.usuario), Q(e.momento));
      if (!e.detalle.empty()) line += QStringLiteral(": ") + Q(e.detalle);
      history << line;
    }
    auto* decided = Cell(history.join(QStringLiteral("; ")));
    decided->setToolTip(history.join(QLatin1Char('\n')));
    table_->setItem(row, kHistory, decided);
    if (c.numero == selected) table_->selectRow(row);
    ++row;
  }
  if (table_->currentRow() < 0 && row > 0) table_->selectRow(0);
  table_->resizeColumnsToContents();
}

std::int64_t CalculationsDialog::SelectedNumber() const {
  const int row = table_->currentRow();
  const QTableWidgetItem* item = row >= 0 ? table_->item(row, kNumber) : nullptr;
  return item != nullptr ? item->data(Qt::UserRole).toLongLong() : 0;
}

ProposalDialog* CalculationsDialog::ReviewSelected() {
  const std::int64_t numero = SelectedNumber();
  if (numero <= 0) return nullptr;
  auto* review = new ProposalDialog(db_, numero, this);
  review->setAttribute(Qt::WA_DeleteOnClose);
  // The states in this list follow the decisions taken there.
  connect(review, &QDialog::finished, this, &CalculationsDialog::Reload);
  connect(review, &ProposalDialog::Decided, this, &CalculationsDialog::Decided);
  review->show();
  return review;
}

}  // namespace srfsn::desktop
