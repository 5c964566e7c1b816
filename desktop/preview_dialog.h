// The print preview: the report's pages one at a time, with zoom and page
// navigation (the buttons, and the keys PageUp, PageDown, Home and End);
// "Imprimir" accepts (the pages are then printed), "Cerrar" declines.
#pragma once

#include <QDialog>

#include "desktop/report_engine.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;

namespace srfsn::desktop {

class PreviewDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit PreviewDialog(const ReportModel& model, QWidget* parent = nullptr);

  int page() const { return page_; }  // 0-based
  int page_count() const;
  double zoom() const { return zoom_; }

  void ShowPage(int page);
  void ZoomBy(double factor);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Turns the page for a page key; false for any other key.
  bool PageKey(int key);
  void Render();

  const ReportModel& model_;
  int page_ = 0;
  double zoom_ = 1.0;
  QScrollArea* scroll_;
  QLabel* image_;
  QLabel* page_label_;
  QPushButton* first_;
  QPushButton* prev_;
  QPushButton* next_;
  QPushButton* last_;
};

}  // namespace srfsn::desktop
