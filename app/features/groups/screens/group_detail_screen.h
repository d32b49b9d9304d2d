#pragma once

#include "app/features/groups/screens/group_detail_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"

#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class AuditTab;
class BalancesTab;
class ExpensesTab;
class SettlementsTab;
class SpendingSummaryScreen;
class GroupDetailMenu;

// One group's ledger: the page header with its actions and menu, and the
// four tabs Expenses, Balances, Settlements and Audit drawn from the last
// load. Archived groups are read-only.
class GroupDetailScreen : public QWidget {
    Q_OBJECT
public:
    // Pushes a registered screen and resolves when it pops; replaceable in
    // tests.
    using PushScreen = std::function<QCoro::Task<std::optional<QVariant>>(QString screen, QVariantMap params)>;

    explicit GroupDetailScreen(GroupDetailArgs args, QWidget* parent = nullptr);
    ~GroupDetailScreen() override;

    GroupDetailScreenState* state() const { return state_; }
    void setPushScreen(PushScreen push) { push_ = std::move(push); }

    static std::vector<HelpSection> helpSections();
    static FavouriteConfig favouriteFor(const GroupDetailArgs& args);
    // The add-expense screen's params for the last load's settings.
    QVariantMap addExpenseParams() const;

    // The parts a test reaches.
    AppHeader* header() const { return header_; }
    QTabWidget* tabs() const { return tabs_; }
    QWidget* archivedStrip() const { return archivedStrip_; }
    QLabel* errorLabel() const { return error_; }
    QStackedWidget* body() const { return body_; }
    AuditTab* auditTab() const { return audit_; }
    ExpensesTab* expensesTab() const { return expenses_; }
    BalancesTab* balancesTab() const { return balances_; }
    SettlementsTab* settlementsTab() const { return settlements_; }
    // The actions the header offers now, left to right: an archived group's
    // has neither "Add expense" nor "Settle".
    QList<QToolButton*> headerActions() const;
    // Archived, as opened or as the last load read the group document.
    bool readOnly() const;
    // The group menu as it is offered now (for the current admin rights).
    GroupDetailMenu* makeMenu();

    QCoro::Task<> openAddExpense();
    QCoro::Task<> openSpendingSummary();
    QCoro::Task<> openSettle();
    QCoro::Task<> exportPdf();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* actionButton(const QString& objectName, const QString& iconName, const QString& toolTip);
    void refresh();
    void showReadOnly();
    void showGroupMenu();
    // Draws an open spending summary of this group from the shown load.
    void refreshSpendingSummary();
    // The Expenses tab's list when its filters hide something, for the
    // export; none when it lists everything.
    std::optional<std::vector<Expense>> listedExpenses() const;

    GroupDetailScreenState* state_ = nullptr;
    PushScreen push_;
    AppHeader* header_ = nullptr;
    QList<QToolButton*> actions_;
    QToolButton* menuButton_ = nullptr;
    QToolButton* addExpenseAction_ = nullptr;
    QToolButton* settleAction_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* archivedStrip_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* expensesPage_ = nullptr;
    QWidget* balancesPage_ = nullptr;
    QWidget* settlementsPage_ = nullptr;
    ExpensesTab* expenses_ = nullptr;
    BalancesTab* balances_ = nullptr;
    SettlementsTab* settlements_ = nullptr;
    AuditTab* audit_ = nullptr;
    bool started_ = false;
    // The summary opened from here while it is open.
    QPointer<SpendingSummaryScreen> summary_;
};

} // namespace orvello
