#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class Spinner;

struct CategoryExpenseListInputs {
    QString title;
    QColor accent;
    std::vector<Expense> expenses; // shown in this order
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
    QString currencySymbol;
    QString displayCurrency;
    QHash<QString, double> exchangeRates;
    QHash<QString, QString> memberNames;
    QString userId;
};

// One receipt as it goes into the combined PDF.
struct ReceiptPdfSource {
    QString title;
    QByteArray bytes;
    std::optional<QString> contentType; // absent counts as a picture
};

// Builds the receipts document: one A4 page per picture (the expense's title
// above it) and one per page of a receipt PDF. Throws with a readable
// message for bytes that are neither.
QByteArray buildReceiptsPdf(const std::vector<ReceiptPdfSource>& receipts);

// The file name of a list's receipts: its title made safe for a file name,
// followed by "_receipts.pdf".
QString receiptsFileName(const QString& title);

// The list's selection and its download, without widgets.
class CategoryExpenseListState : public QObject {
    Q_OBJECT
public:
    // Where the finished PDF goes; the app asks where to save it.
    using PdfSink = std::function<QCoro::Task<>(QByteArray bytes, QString fileName)>;

    explicit CategoryExpenseListState(CategoryExpenseListInputs inputs, QObject* parent = nullptr);

    const CategoryExpenseListInputs& inputs() const { return inputs_; }

    double toDisplay(const Expense& expense, double amount) const;
    // The expense's rate when its currency differs: own, group's, else 1.
    double rateOf(const Expense& expense) const;
    double listTotal() const;
    QString countText() const;
    std::vector<ExpenseSplit> splitsOf(const QString& expenseId) const;
    // The shares of `splits` as the card shows them: converted, in whole
    // cents, and adding up to the converted total whenever the split adds up
    // to the expense's own total.
    std::vector<double> shownShares(const Expense& expense, const std::vector<ExpenseSplit>& splits) const;
    QString nameOf(const QString& userId) const;
    // The signed-in user's "PAID" / "PART PAID" chip; none when not shown.
    std::optional<QString> paymentStatus(const Expense& expense) const;

    bool selectionMode() const { return selectionMode_; }
    const QSet<QString>& selected() const { return selected_; }
    int selectedReceiptCount() const;
    bool downloading() const { return downloading_; }
    QString downloadToolTip() const;
    // "2 selected · 1 with receipt"
    QString selectionText() const;

    void setSelectionMode(bool on);
    void toggle(const QString& expenseId);
    void selectAll();

    void setPdfSink(PdfSink sink) { sink_ = std::move(sink); }
    QCoro::Task<> downloadSelectedReceipts();

signals:
    void changed();

private:
    CategoryExpenseListInputs inputs_;
    bool selectionMode_ = false;
    QSet<QString> selected_;
    bool downloading_ = false;
    PdfSink sink_;
};

class CategoryExpenseListScreen : public QWidget {
    Q_OBJECT
public:
    explicit CategoryExpenseListScreen(CategoryExpenseListInputs inputs, QWidget* parent = nullptr);

    CategoryExpenseListState& state() { return *state_; }
    AppHeader* header() const { return header_; }
    QToolButton* selectButton() const { return select_; }
    QToolButton* downloadButton() const { return download_; }
    QToolButton* cancelButton() const { return cancel_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    // The card of an expense, by id.
    QWidget* card(const QString& expenseId) const;

private:
    void refresh();
    QWidget* buildCard(const Expense& expense);

    CategoryExpenseListState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* select_ = nullptr;
    QToolButton* download_ = nullptr;
    QToolButton* cancel_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QHash<QString, QWidget*> cards_;
};

} // namespace orvello
