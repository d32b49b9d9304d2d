/*
 * Works out where the signed-in user stands in money with the people they share groups with.
 * load() finds the groups whose members list holds the user, reads their ledgers one group after
 * another and hands them to fromLedgers(), which does no reading itself. That step reduces a group
 * to the people in it and one figure, the user's own net balance there. balanceWith() then only
 * adds up those figures, so a default-built book answers 0 for anyone.
 */
#include "app/features/contacts/services/contact_balances.h"

#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A missing list adds nobody, and entries that are not strings are passed over.
void addPeople(QSet<QString>& people, const docstore::Map& group, const char* key)
{
    if (const docstore::Array* list = fields::optArray(group, key)) {
        for (const docstore::Value& v : *list) {
            if (v.isString())
                people.insert(v.toString());
        }
    }
}

QHash<QString, double> ratesOf(const docstore::Map& group)
{
    QHash<QString, double> out;
    for (const auto& [code, rate] : exchangeRatesFromGroupData(group))
        out.insert(code, rate);
    return out;
}


QCoro::Task<ContactBalanceBook::GroupLedger> readLedger(QString groupId, docstore::Map group)
{
    ContactBalanceBook::GroupLedger ledger;
    ledger.groupId = groupId;
    ledger.group = std::move(group);
    const FirestoreExpenseRepository expenseRepository;
    const FirestoreExpenseSplitRepository splitRepository;
    const FirestorePaymentRepository paymentRepository;
    std::exception_ptr failure;
    // All three reads are awaited before `failure` is looked at, because each one fills a local of
    // this coroutine and must be done with it before the frame ends.
    QCoro::Task<> expensesRead = collect(expenseRepository.getExpenses(groupId), ledger.expenses, failure);
    QCoro::Task<> splitsRead = collect(splitRepository.getSplitsForGroup(groupId), ledger.splits, failure);
    QCoro::Task<> paymentsRead = collect(paymentRepository.getPayments(groupId), ledger.payments, failure);
    co_await std::move(expensesRead);
    co_await std::move(splitsRead);
    co_await std::move(paymentsRead);
    if (failure)
        std::rethrow_exception(failure);
    co_return ledger;
}

} // namespace

ContactBalanceBook ContactBalanceBook::fromLedgers(
    const std::vector<GroupLedger>& ledgers, const QString& uid, const QString& currency)
{
    ContactBalanceBook book;
    book.currencyCode_ = currency;
    const std::optional<QString> displayCurrency = currency;
    for (const GroupLedger& ledger : ledgers) {
        book.groupIds_ << ledger.groupId;
        GroupPosition position;
        addPeople(position.people, ledger.group, "members");
        addPeople(position.people, ledger.group, "archivedMembers");
        position.people.remove(uid);
        // A group with nobody else in it is left out of the reckoning, but its id has been noted
        // already, so groupIds() can be longer than groupCount().
        if (position.people.isEmpty())
            continue;
        // As the contact repository reckons one contact: a payment that
        // records no currency counts in the group's first one.
        const QString paymentFallback = fields::stringList(ledger.group, "currencies").value(0, u"GBP"_s);
        // `mine` stays 0 when the user has no entry among the balances.
        for (const Balance& b : BalanceService::calculateBalances(ledger.expenses, ledger.splits, ledger.payments,
                 displayCurrency, ratesOf(ledger.group), paymentFallback)) {
            if (b.userId == uid) {
                position.mine = b.amount;
                break;
            }
        }
        book.groups_.push_back(std::move(position));
    }
    return book;
}

QCoro::Task<ContactBalanceBook> ContactBalanceBook::load()
{
    const QString uid = requireSignedInUser(u"ContactBalanceBook.load");
    const docstore::Query myGroups
        = ledger::groups().where(docstore::FieldPath(u"members"_s), docstore::Op::ArrayContains, uid);
    const docstore::QuerySnapshot groups = co_await myGroups.get();
    const UserRepository users;
    const QString currency = co_await users.getDefaultCurrency();
    std::vector<GroupLedger> ledgers;
    ledgers.reserve(groups.docs().size());
    for (const docstore::DocumentSnapshot& g : groups.docs()) {
        GroupLedger ledger = co_await readLedger(g.id(), g.data());
        ledgers.push_back(std::move(ledger));
    }
    co_return fromLedgers(ledgers, uid, currency);
}

double ContactBalanceBook::balanceWith(const QString& otherUid) const
{
    double sum = 0;
    // With 12 in a group shared with Ann and Ben and -5 in a group shared with Ann alone, Ann's
    // balance is 12 - 5 = 7 and Ben's is 12. The group's figure counts in full for each person in
    // it; it is not divided among them.
    for (const GroupPosition& g : groups_) {
        if (g.people.contains(otherUid))
            sum += g.mine;
    }
    return sum;
}

} // namespace orvello
