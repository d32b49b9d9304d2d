#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "platform/docstore/value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// The signed-in user's money position with every person they share a group
// with, read once per opening of the contact book. The user's own net
// balance in a group does not depend on whom it is asked about, so each
// group's ledger is read and reckoned once, and a person's balance is the
// sum over the groups they belong to. Asking for two thousand contacts costs
// what asking for one does.
class ContactBalanceBook {
public:
    // One group's whole ledger, as read from the store.
    struct GroupLedger {
        QString groupId;
        docstore::Map group;
        std::vector<Expense> expenses;
        std::vector<ExpenseSplit> splits;
        std::vector<Payment> payments;
    };

    ContactBalanceBook() = default;

    // Reckons the user's balance in each group, in `currency` with each
    // group's own default rates. Plain data in and out, so the reckoning can
    // be timed and tested without a store.
    static ContactBalanceBook fromLedgers(const std::vector<GroupLedger>& ledgers, const QString& uid, const QString& currency);

    // Reads every group the signed-in user belongs to and each one's ledger
    // (the three reads of a group run together). Fails as the reads fail;
    // throws NoUserLoggedInError when nobody is signed in.
    static QCoro::Task<ContactBalanceBook> load();

    // The user's net balance with `otherUid` over the groups both belong to
    // (an archived membership counts); 0 when they share none.
    double balanceWith(const QString& otherUid) const;

    QString currencyCode() const { return currencyCode_; }
    int groupCount() const { return static_cast<int>(groups_.size()); }
    // Every group whose ledger was read, those shared with nobody included.
    const QStringList& groupIds() const { return groupIds_; }

private:
    struct GroupPosition {
        QSet<QString> people; // members and archived members
        double mine = 0;
    };
    std::vector<GroupPosition> groups_;
    QStringList groupIds_;
    QString currencyCode_ = QStringLiteral("GBP");
};

} // namespace orvello
