// The review of a proposed calculation in the window: its employees with
// their taxable base (in pesos and in UVT), their old and new percentage,
// the change, their state and the reason of a refusal; the clerk sorts by
// any column, keeps only the employees that matter (a change of more than
// some points, a rise or a fall, the ones not computed, a code or a name),
// reads an employee's explanation (and keeps it as PDF), and decides:
// approve all, approve the selected ones, or reject the calculation.  An
// approval first says how many percentages it will write and asks.  The
// decisions are those of `srfsn approve` and `srfsn reject`, taken in the
// name of the person at this session; the dialog shows their messages in
// plain words, without the command line's exit codes and options.
#pragma once

#include <QDialog>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/proposals/explanation.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace srfsn::desktop {

// The columns of the review.
enum ProposalColumn {
  kReviewCode,
  kReviewName,
  kReviewBase,    // BASE GRAVABLE, pesos a month
  kReviewUvt,     // BASE UVT
  kReviewBefore,  // the percentage the employee has
  kReviewAfter,   // the percentage proposed (the same for one not computed)
  kReviewChange,  // after less before, in points; blank for one not computed
  kReviewState,
  kReviewReason,  // why not computed, or why refused or rejected
  kReviewColumns
};
// The value a column sorts and filters by (a number for the figures); the
// shown text is the figure in Spanish notation.
inline constexpr int kReviewSortRole = Qt::UserRole + 1;
// On the code's cell: true when the employee was computed.
inline constexpr int kReviewComputedRole = Qt::UserRole + 2;

// The review's filters over its employees; every filter set must hold.
class ProposalFilter final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  enum class Direction { Any, Up, Down };

  explicit ProposalFilter(QObject* parent = nullptr);

  // Only the employees whose percentage changed by more than `points`
  // (either way); none: no such filter.
  void SetMinChange(std::optional<double> points);
  // Only the employees not computed.
  void SetOnlyNotComputed(bool only);
  // Only the rises or only the falls of the percentage.
  void SetDirection(Direction direction);
  // Only the employees whose code or name holds the text (any case).
  void SetSearch(const QString& text);

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  std::optional<double> min_change_;
  bool only_not_computed_ = false;
  Direction direction_ = Direction::Any;
  QString search_;
};

// One employee's explanation, as `srfsn explain` gives it, with a button
// that keeps it as a one-page PDF.
class ExplanationDialog final : public QDialog {
  Q_OBJECT

 public:
  ExplanationDialog(const QString& title, std::vector<host::ExplanationLine> lines,
                    QWidget* parent = nullptr);

  QString text() const;
  // A failure with the reason when the PDF could not be written.
  host::Status SavePdf(const QString& path) const;

 private:
  std::vector<host::ExplanationLine> lines_;
  QPlainTextEdit* text_;
};

class ProposalDialog final : public QDialog {
  Q_OBJECT

 public:
  ProposalDialog(std::string db, std::int64_t numero, QWidget* parent = nullptr);

  // Reads the calculation and its employees again.
  void Reload();
  // The decisions; each returns the exit code of its command (kCancelled
  // when the person did not confirm, kUsage when nothing was chosen).
  int ApproveAll();
  int ApproveSelected();
  int Reject(const std::string& reason);

  // Asks the person before an approval writes; the question's text says
  // how many percentages will be written.  By default a message box; a
  // test gives its own answer.
  void SetConfirmation(std::function<bool(const QString& question)> confirm) {
    confirm_ = std::move(confirm);
  }
  // The question asked before approving the employees `codes` (all the
  // pending ones when empty); blank when there is nothing to approve.
  QString ApprovalQuestion(const std::vector<std::string>& codes) const;

  // The explanation of the employee on the current row (null when none).
  ExplanationDialog* ExplainCurrent();

  ProposalFilter* filter() const { return filter_; }
  QTableView* view() const { return view_; }
  // What the last decision did, in a sentence for the main window.
  const QString& outcome() const { return outcome_; }

 signals:
  // A decision was taken (or failed); `outcome` says what happened.
  void Decided(const QString& outcome);

 private:
  struct Row {
    std::string code, state;
    bool writes_percentage = false;
  };
  // The codes of the selected employees still waiting for approval.
  std::vector<std::string> PendingSelectedCodes() const;
  int Approve(const std::vector<std::string>& codes);
  void Show(int code, const std::string& out, const std::string& err);
  void UpdateButtons();
  void ApplyFilters();

  std::string db_;
  std::int64_t numero_;
  std::string estado_;
  std::vector<Row> rows_;
  std::function<bool(const QString&)> confirm_;
  QString outcome_;
  QLabel* state_;
  QStandardItemModel* model_;
  ProposalFilter* filter_;
  QTableView* view_;
  QLabel* shown_;
  QDoubleSpinBox* min_change_;
  QCheckBox* use_min_change_;
  QCheckBox* not_computed_;
  QComboBox* direction_;
  QLineEdit* search_;
  QPushButton* approve_all_;
  QPushButton* approve_selected_;
  QPushButton* reject_;
  QPushButton* explain_;
  QPlainTextEdit* log_;
};

// The messages of a command for a person: without the program's prefix,
// the command lines and the options they name.
QString PlainMessages(const std::string& messages);
// What an exit code means, in a sentence for a person.
QString OutcomeText(int code);

}  // namespace srfsn::desktop
