/*
 * Feeds and draws a finance card that counts the user's active groups and sums what they owe or
 * are owed across them. A groups result and the default currency arrive independently, and the
 * balance step needs both, so whichever comes second launches it. The step reads the groups'
 * ledgers concurrently, adds up the user's shares and stores the total, unless a newer groups
 * result has come in meanwhile. State changes reach the widget through one signal, on which it
 * redraws chip, text and colour from the state's current values.
 */
#include "app/features/finance/bills_live_card.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/count_chip.h"

#include <QLabel>
#include <QPointer>
#include <QShowEvent>

#include <cmath>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kBillsChipTeal(0x00, 0x89, 0x7B);
const QColor kBillsGrey(0x75, 0x75, 0x75);
const QColor kBillsGreen(0x2E, 0x7D, 0x32);
const QColor kBillsRed(0xC6, 0x28, 0x28);

// Below half a cent either way the position reads as settled.
constexpr double kBillsSettledBelow = 0.005;

// The user's share of one group's balances; 0 when the group cannot be read
// or reckoned, so that one broken group never hides the others' totals.
QCoro::Task<double> billsShareOfGroup(QString groupId, docstore::Map fields, QString uid, QString currency)
{
    try {
        const FirestoreExpenseRepository expenseRepository;
        const FirestoreExpenseSplitRepository splitRepository;
        const FirestorePaymentRepository paymentRepository;
        std::vector<Expense> expenses;
        std::vector<ExpenseSplit> splits;
        std::vector<Payment> payments;
        std::exception_ptr failure;
        // The three reads fill vectors and an exception pointer that live in this coroutine's
        // frame. All three are awaited before the failure is examined, so none can still be
        // writing there when the rethrow leaves the scope.
        QCoro::Task<> expensesRead = collect(expenseRepository.getExpenses(groupId), expenses, failure);
        QCoro::Task<> splitsRead = collect(splitRepository.getSplitsForGroup(groupId), splits, failure);
        QCoro::Task<> paymentsRead = collect(paymentRepository.getPayments(groupId), payments, failure);
        co_await std::move(expensesRead);
        co_await std::move(splitsRead);
        co_await std::move(paymentsRead);
        if (failure)
            std::rethrow_exception(failure);
        for (const Balance& b : BalanceService::groupBalances(fields, expenses, splits, payments, currency)) {
            if (b.userId == uid)
                co_return b.amount;
        }
        // A user with no entry in the group's balances counts as owing nothing there.
        co_return 0.0;
    } catch (...) {
        log::logFailure(log::ledger(), u"BillsLiveCardState.loadBalance", std::current_exception());
    }
    co_return 0.0;
}

} // namespace

BillsLiveCardState::BillsLiveCardState(QObject* parent)
    : QObject(parent)
{
}

BillsLiveCardState::~BillsLiveCardState() = default;

// The flag is set before anything else, so a repeated call cannot open a second query or look the
// currency up twice.
void BillsLiveCardState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(lookUpCurrency(), u"BillsLiveCardState.lookUpCurrency"_s, log::ledger());
    // The query's callback can run after this object is gone, so it holds a QPointer, which turns
    // null on destruction, and not a bare this.
    QPointer<BillsLiveCardState> self(this);
    try {
        groupsListener_ = GroupRepository().streamMyGroups(
            [self](const docstore::QuerySnapshot& groups) {
                if (self)
                    self->onGroups(groups);
            },
            [](const docstore::StoreError& error) {
                log::logFailure(log::ledger(), u"BillsLiveCardState.streamMyGroups", error);
            });
    } catch (...) {
        // Signed out: no result ever comes, and the card keeps calculating.
        log::logFailure(log::ledger(), u"BillsLiveCardState.streamMyGroups", std::current_exception());
    }
}

QCoro::Task<> BillsLiveCardState::lookUpCurrency()
{
    QPointer<BillsLiveCardState> self(this);
    const UserRepository users;
    const QString code = co_await users.getDefaultCurrency();
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self)
        co_return;
    currencyCode_ = code;
    currencyKnown_ = true;
    emit changed();
    if (waitingGroups_) {
        // Moving out of the optional leaves it engaged with a moved-from vector; the reset is what
        // marks that no result is waiting.
        std::vector<ActiveGroup> groups = std::move(*waitingGroups_);
        waitingGroups_.reset();
        startBalanceStep(std::move(groups));
    }
}

void BillsLiveCardState::onGroups(const docstore::QuerySnapshot& groups)
{
    std::vector<ActiveGroup> active;
    for (const docstore::DocumentSnapshot& doc : groups.docs()) {
        const docstore::Map fields = doc.data();
        if (fields::boolean(fields, "deleted") || fields::boolean(fields, "archived"))
            continue;
        active.push_back({doc.id(), fields});
    }
    // The count needs no ledger reads, so the chip is updated at once while the balance text goes
    // back to calculating.
    activeCount_ = int(active.size());
    calculating_ = true;
    ++generation_;
    emit changed();
    // A second result before the currency is known replaces the waiting one, so only the latest is
    // ever reckoned.
    if (currencyKnown_)
        startBalanceStep(std::move(active));
    else
        waitingGroups_ = std::move(active);
}

void BillsLiveCardState::startBalanceStep(std::vector<ActiveGroup> groups)
{
    // The generation and currency are passed by value, fixing them for this step even if the
    // members change while it reads.
    runInBackground(runBalanceStep(generation_, std::move(groups), currencyCode_), u"BillsLiveCardState.loadBalance"_s,
        log::ledger());
}

QCoro::Task<> BillsLiveCardState::runBalanceStep(int generation, std::vector<ActiveGroup> groups, QString currency)
{
    QPointer<BillsLiveCardState> self(this);
    const QString uid = signedInUserId();
    // With nobody signed in the step ends here, leaving calculating_ true and the text unchanged.
    if (uid.isEmpty())
        co_return;
    const double total = co_await loadBalance(std::move(groups), uid, currency);
    // If step 3 is still reading when a new result raises generation_ to 4, step 3 stops here: its
    // total is not stored and calculating_ stays true until step 4 ends.
    if (!self || generation != generation_)
        co_return;
    totalBalance_ = total;
    calculating_ = false;
    emit changed();
}

QCoro::Task<double> BillsLiveCardState::loadBalance(std::vector<ActiveGroup> groups, QString uid, QString currency)
{
    // Every group's reads are under way before the first is awaited.
    std::vector<QCoro::Task<double>> shares;
    shares.reserve(groups.size());
    for (ActiveGroup& group : groups)
        shares.push_back(billsShareOfGroup(group.id, std::move(group.fields), uid, currency));
    double total = 0.0;
    // The shares are awaited in order, but a slow group delays only the sum, not the other groups'
    // reads. Shares of 10.00, -17.00 and 0 for an unreadable group give -7.00.
    for (QCoro::Task<double>& share : shares)
        total += co_await std::move(share);
    co_return total;
}

QString BillsLiveCardState::balanceText(bool calculating, double total, const QString& currencyCode)
{
    if (calculating)
        return u"Calculating…"_s;
    // Summing doubles can leave a tiny residue, such as 0.1 + 0.2 - 0.3, which must not show as a
    // debt of 0.00. Past this check the sign is carried by the wording alone, so -12.5 in GBP
    // reads "You owe GBP 12.50".
    if (std::abs(total) < kBillsSettledBelow)
        return u"All settled up"_s;
    // Not the app's money format: the card gives its converted total with
    // the currency's code ("You owe GBP 7.00"), which says plainly which
    // currency every group's balance was converted into.
    const QString amount = currencyCode + u' ' + QString::number(std::abs(total), 'f', 2);
    return (total > 0 ? u"You are owed "_s : u"You owe "_s) + amount;
}

BillsLiveCardState::Tone BillsLiveCardState::balanceTone(bool calculating, double total)
{
    // Checked first because the total from the previous result is kept during a new step and would
    // otherwise still colour the text.
    if (calculating)
        return Tone::grey;
    if (total > kBillsSettledBelow)
        return Tone::green;
    if (total < -kBillsSettledBelow)
        return Tone::red;
    return Tone::grey;
}

BillsLiveCard::BillsLiveCard(QWidget* parent)
    : HubCard(u"receipt"_s, u"My Bill Splits"_s, parent)
    , state_(new BillsLiveCardState(this))
{
    setObjectName(u"billsLiveCard"_s);
    chip_ = addChip(u"Active"_s, kBillsChipTeal, 0);
    balance_ = new QLabel;
    balance_->setObjectName(u"billsBalanceText"_s);
    setTextStyle(balance_, TextRole::bodySmall);
    addContent(balance_);
    connect(state_, &BillsLiveCardState::changed, this, &BillsLiveCard::refresh);
    // Nothing has been signalled yet, so this first call fills the label with the initial
    // calculating state.
    refresh();
}

QColor BillsLiveCard::toneColour(BillsLiveCardState::Tone tone)
{
    switch (tone) {
    case BillsLiveCardState::Tone::green:
        return kBillsGreen;
    case BillsLiveCardState::Tone::red:
        return kBillsRed;
    case BillsLiveCardState::Tone::grey:
        break;
    }
    return kBillsGrey;
}

void BillsLiveCard::showEvent(QShowEvent* event)
{
    HubCard::showEvent(event);
    // Show events recur whenever the card reappears; start() ignores all but the first.
    state_->start();
}

void BillsLiveCard::refresh()
{
    chip_->setCount(state_->activeCount());
    balance_->setText(state_->balanceText());
    balance_->setStyleSheet(u"QLabel { color: %1; }"_s.arg(cssColor(toneColour(state_->balanceTone()))));
}

} // namespace orvello
