#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_item.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/member_rate.h"
#include "app/shared/models/user.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;

// One stored expense, read-only: everything but its line items and its own
// shares comes from the ledger that opened it.
class ExpenseDetailState : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, failed, loaded };

    // One line item with what each member owes on it.
    struct ItemLine {
        QString title;        // "Wine – €12.00 (£10.20)"
        QStringList owes;     // "Ann owes €6.00"
        QStringList approx;   // "  ≈ £5.10" per owes line; empty texts when not foreign
    };
    // One member's share of the whole expense.
    struct ShareRow {
        QString name;
        QString amount;       // "€6.00"
        QString approx;       // "≈ £5.10", empty when not foreign
    };

    ExpenseDetailState(QString groupId, Expense expense, QHash<QString, QString> names, QString baseCurrency,
        QHash<QString, double> exchangeRates, QObject* parent = nullptr);

    // Reads the items and the shares together, once.
    void start();

    const Expense& expense() const { return expense_; }
    const QString& groupId() const { return groupId_; }
    Phase phase() const { return phase_; }
    QString errorText() const { return error_; }
    const std::vector<ExpenseItem>& items() const { return items_; }
    const std::vector<ExpenseSplit>& splits() const { return splits_; }

    bool isForeign() const;
    // Units of the base currency per unit of the expense's currency.
    double rate() const;
    QString expenseSymbol() const;
    // Empty unless foreign.
    QString baseSymbol() const;

    QString totalText() const;
    // " (£10.20)" when foreign, else empty.
    QString convertedTotalText() const;
    // "Rate: 1 EUR = £0.8500" when foreign, else empty.
    QString rateText() const;
    // Notes worth a section: present and not empty (spaces count).
    bool hasNotes() const;
    std::vector<ItemLine> itemLines() const;
    std::vector<ShareRow> shareRows() const;
    bool hasReceipt() const;
    bool receiptIsPdf() const;

    QString nameOf(const QString& userId) const;

signals:
    void changed();

private:
    QCoro::Task<> load();
    QString money(double amount) const;
    QString baseMoney(double amount) const;

    QString groupId_;
    Expense expense_;
    QHash<QString, QString> names_;
    QString baseCurrency_;
    QHash<QString, double> exchangeRates_;
    Phase phase_ = Phase::loading;
    QString error_;
    std::vector<ExpenseItem> items_;
    std::vector<ExpenseSplit> splits_;
    bool started_ = false;
};

// The detail page the ledger opens for one expense. It pops with true after
// the edit page saved or deleted the expense, so the ledger reloads.
class ExpenseDetailScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the edit page and resolves with what it popped with. The app's
    // opener pushes EditExpenseScreen; tests may set another.
    using EditOpener = std::function<QCoro::Task<std::optional<QVariant>>(ExpenseDetailScreen&)>;

    ExpenseDetailScreen(QString groupId, Expense expense, QHash<QString, QString> names, std::vector<User> members,
        QString baseCurrency, QHash<QString, double> exchangeRates, std::vector<ExpenseSplit> groupSplits,
        std::map<QString, MemberRate> memberRates, QWidget* parent = nullptr);

    ExpenseDetailState& state() { return *state_; }
    const std::vector<User>& members() const { return members_; }
    const QString& baseCurrency() const { return baseCurrency_; }
    const std::vector<ExpenseSplit>& groupSplits() const { return groupSplits_; }
    const std::map<QString, MemberRate>& memberRates() const { return memberRates_; }

    AppHeader* header() const { return header_; }
    QToolButton* editButton() const { return edit_; }
    // The scrolling list while loaded; null before.
    QWidget* body() const { return body_; }

    void setEditOpener(EditOpener opener) { opener_ = std::move(opener); }
    QCoro::Task<> editExpense();
    QCoro::Task<> viewReceipt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* buildList();

    ExpenseDetailState* state_ = nullptr;
    std::vector<User> members_;
    QString baseCurrency_;
    std::vector<ExpenseSplit> groupSplits_;
    std::map<QString, MemberRate> memberRates_;
    EditOpener opener_;
    bool editing_ = false;
    AppHeader* header_ = nullptr;
    QToolButton* edit_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* content_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
