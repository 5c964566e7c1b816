// The print preview: the report's pages one at a time, with zoom and page
// navigation; "Imprimir" accepts (the pages are then printed), "Cerrar"
// declines.
#pragma once

#include <QDialog>

#include "desktop/report_engine.h"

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

 private:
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
