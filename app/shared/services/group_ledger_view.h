#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/models/member_rate.h"
#include "app/shared/models/payment.h"
#include "app/shared/models/user.h"
#include "app/shared/services/balance_service.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace orvello {

// What one load of a group's ledger read: expenses newest first, every split
// of the group, the profiles found, payments newest first and the newest
// activity entries.
struct GroupLedgerData {
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<User> profiles;
    std::vector<Payment> payments;
    std::vector<GroupActivity> activities;
};

// The group's settings as the last load read them.
struct GroupLedgerSettings {
    QString groupId;
    QString groupName;
    bool isArchived = false;
    QStringList members;
    QStringList currencies{QStringLiteral("GBP")};
    QHash<QString, double> exchangeRates;
    // The signed-in user's own default currency: every shown amount is in it.
    QString displayCurrency = QStringLiteral("GBP");
    QStringList admins;
    std::optional<QStringList> enabledCategories;
    std::map<QString, MemberRate> memberRates;
};

// Everything the tabs show, derived from one load and the settings. Built
// once per load (filters run on it without going back to the store).
struct GroupLedgerView {
    GroupLedgerSettings settings;
    GroupLedgerData data;

    QHash<QString, User> users;
    // Display name, or the e-mail address when the profile has none.
    QHash<QString, QString> names;
    QString displaySymbol;
    QString me;
    bool admin = false;

    // A member who is not an administrator does not see other members'
    // private expenses (nor their splits or activity entries).
    std::vector<Expense> visibleExpenses;
    QSet<QString> visibleExpenseIds;
    std::vector<ExpenseSplit> visibleSplits;
    std::vector<GroupActivity> visibleActivities;

    // Everyone's balances over the whole ledger in the display currency:
    // hiding a private expense hides its details, never its effect on who
    // owes whom.
    std::vector<Balance> balances;

    // Set when every visible expense is in one currency other than the
    // display currency.
    std::optional<QString> foreignCurrency;
    QString foreignSymbol;
    QHash<QString, double> foreignBalances;
    // payer id + ":" + payee id -> amount
    QHash<QString, double> foreignSettlements;

    // Units of the display currency per unit of the expense's currency.
    double conversionRate(const Expense& expense) const;
};

// The view data of one load, as signed in as `me` (empty when nobody is).
// One pass over each list, so a ledger of tens of thousands of splits builds
// without a per-row scan.
GroupLedgerView buildGroupLedgerView(GroupLedgerSettings settings, GroupLedgerData data, QString me);

} // namespace orvello
