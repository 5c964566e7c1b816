#include "desktop/preview_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace srfsn::desktop {

namespace {

constexpr double kScreenDpi = 96.0;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

PreviewDialog::PreviewDialog(const ReportModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      scroll_(new QScrollArea(this)),
      image_(new QLabel(this)),
      page_label_(new QLabel(this)),
      first_(Button(QStringLiteral("|<"), "firstPage", this)),
      prev_(Button(QStringLiteral("<"), "previousPage", this)),
      next_(Button(QStringLiteral(">"), "nextPage", this)),
      last_(Button(QStringLiteral(">|"), "lastPage", this)) {
  setObjectName(QStringLiteral("previewDialog"));
  setWindowTitle(QStringLiteral("Vista previa"));
  page_label_->setObjectName(QStringLiteral("pageLabel"));
  image_->setObjectName(QStringLiteral("pageImage"));
  image_->setAlignment(Qt::AlignCenter);
  image_->setBackgroundRole(QPalette::Dark);
  scroll_->setWidget(image_);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);

  auto* zoom_out = Button(QStringLiteral("-"), "zoomOut", this);
  auto* zoom_in = Button(QStringLiteral("+"), "zoomIn", this);
  auto* print = Button(QStringLiteral("Imprimir"), "print", this);
  auto* close = Button(QStringLiteral("Cerrar"), "close", this);
  zoom_out->setToolTip(QStringLiteral("Alejar"));
  zoom_in->setToolTip(QStringLiteral("Acercar"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(first_);
  bar->addWidget(prev_);
  bar->addWidget(page_label_);
  bar->addWidget(next_);
  bar->addWidget(last_);
  bar->addSpacing(16);
  bar->addWidget(zoom_out);
  bar->addWidget(zoom_in);
  bar->addStretch(1);
  bar->addWidget(print);
  bar->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);

  connect(first_, &QPushButton::clicked, this, [this] { ShowPage(0); });
  connect(prev_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(last_, &QPushButton::clicked, this, [this] { ShowPage(page_count() - 1); });
  connect(zoom_in, &QPushButton::clicked, this, [this] { ZoomBy(1.25); });
  connect(zoom_out, &QPushButton::clicked, this, [this] { ZoomBy(0.8); });
  connect(print, &QPushButton::clicked, this, &QDialog::accept);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // The scroll area would take the page keys to scroll the page itself.
  scroll_->installEventFilter(this);

  resize(1100, 800);
  ShowPage(0);
}

bool PreviewDialog::PageKey(int key) {
  switch (key) {
    case Qt::Key_PageDown:
      ShowPage(page_ + 1);
      return true;
    case Qt::Key_PageUp:
      ShowPage(page_ - 1);
      return true;
    case Qt::Key_Home:
      ShowPage(0);
      return true;
    case Qt::Key_End:
      ShowPage(page_count() - 1);
      return true;
    default:
      return false;
  }
}

void PreviewDialog::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier && PageKey(event->key())) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier && PageKey(key->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

int PreviewDialog::page_count() const {
  return static_cast<int>(model_.pages().size());
}

void PreviewDialog::ShowPage(int page) {
  page_ = std::clamp(page, 0, std::max(0, page_count() - 1));
  Render();
}

void PreviewDialog::ZoomBy(double factor) {
  zoom_ = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
  Render();
}

void PreviewDialog::Render() {
  const int count = page_count();
  page_label_->setText(
      QStringLiteral("Página %1 de %2").arg(count == 0 ? 0 : page_ + 1).arg(count));
  first_->setEnabled(page_ > 0);
  prev_->setEnabled(page_ > 0);
  next_->setEnabled(page_ + 1 < count);
  last_->setEnabled(page_ + 1 < count);
  if (count == 0) {
    image_->clear();
    return;
  }
  const int dpi = static_cast<int>(std::lround(kScreenDpi * zoom_));
  image_->setPixmap(QPixmap::fromImage(RenderPage(model_, static_cast<std::size_t>(page_), dpi)));
  image_->adjustSize();
}

}  // namespace srfsn::desktop
