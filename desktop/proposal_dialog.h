// The review of a proposed calculation in the window: its employees with
// their old and new percentage and state, and the clerk's decision:
// approve all, approve the selected ones, or reject the calculation.  The
// decisions are the commands `srfsn approve` and `srfsn reject`, whose
// messages the dialog shows.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace srfsn::desktop {

class ProposalDialog final : public QDialog {
  Q_OBJECT

 public:
  ProposalDialog(std::string db, std::int64_t numero, QWidget* parent = nullptr);

  // Reads the calculation and its employees again.
  void Reload();
  // The decisions; each returns the exit code of its command.
  int ApproveAll();
  int ApproveSelected();
  int Reject(const std::string& reason);

 private:
  void Show(int code, const std::string& out, const std::string& err);

  std::string db_;
  std::int64_t numero_;
  QLabel* state_;
  QTableWidget* table_;
  QPlainTextEdit* log_;
};

}  // namespace srfsn::desktop
