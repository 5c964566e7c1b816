#include "desktop/progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace srfsn::desktop {

ProgressWindow::ProgressWindow(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), text_(new QLabel(this)) {
  setObjectName(QStringLiteral("progressWindow"));
  setWindowTitle(title);
  text_->setObjectName(QStringLiteral("progressText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setMinimumWidth(320);
  auto* thermometer = new QProgressBar(this);
  thermometer->setRange(0, 100);
  thermometer->setValue(0);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(thermometer);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
}

void ProgressWindow::SetText(const QString& text) {
  text_->setText(text);
}

QString ProgressWindow::text() const {
  return text_->text();
}

}  // namespace srfsn::desktop
