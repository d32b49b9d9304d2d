#include "app/features/groups/screens/group_detail_state.h"

#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/recurring_expense_service.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QPointer>
#include <QSet>

#include <exception>
#include <utility>

namespace orvello {

namespace {

// A damaged field reads as its default, as an absent one does: the ledger
// still opens, with the setting it cannot read left at its default.
template <typename F, typename T>
auto readOr(F&& read, T fallback) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"GroupDetailScreenState.loadData", e);
        return fallback;
    }
}

GroupLedgerSettings settingsFrom(const GroupDetailArgs& args, const docstore::Map& group)
{
    GroupLedgerSettings s;
    s.groupId = args.groupId;
    s.groupName = args.groupName;
    s.isArchived = args.isArchived || fields::boolean(group, "archived");
    s.members = fields::stringList(group, "members");
    s.currencies = readOr([&] { return GroupRepository::currenciesFromData(group); }, QStringList{QStringLiteral("GBP")});
    const std::map<QString, double> rates
        = readOr([&] { return GroupRepository::exchangeRatesFromData(group); }, std::map<QString, double>{});
    for (const auto& [code, rate] : rates)
        s.exchangeRates.insert(code, rate);
    s.admins = readOr([&] { return GroupRepository::adminsFromData(group); }, QStringList{});
    s.memberRates = readOr([&] { return GroupRepository::memberRatesFromData(group); }, std::map<QString, MemberRate>{});
    s.enabledCategories
        = readOr([&] { return GroupRepository::categoriesFromData(group); }, std::optional<QStringList>{});
    return s;
}

// Members, then payers, then split members, each once, in first-seen
// order: someone who left but still pays or shares gets their name shown.
QStringList profileIds(const QStringList& members, const std::vector<Expense>& expenses,
    const std::vector<ExpenseSplit>& splits)
{
    QStringList ids;
    QSet<QString> seen;
    const auto add = [&](const QString& id) {
        if (id.isEmpty() || seen.contains(id))
            return;
        seen.insert(id);
        ids << id;
    };
    for (const QString& id : members)
        add(id);
    for (const Expense& e : expenses)
        add(e.paidBy);
    for (const ExpenseSplit& s : splits)
        add(s.userId);
    return ids;
}

// The ledger as the view lets this viewer see it; the view alone decides
// what a member who is not an administrator may see.
GroupLedgerData visibleData(const GroupLedgerView& view)
{
    GroupLedgerData data;
    data.expenses = view.visibleExpenses;
    data.splits = view.visibleSplits;
    data.profiles = view.data.profiles;
    data.payments = view.data.payments;
    data.activities = view.visibleActivities;
    return data;
}

bool anyDue(const std::vector<Expense>& expenses)
{
    const QDateTime now = Clock::now();
    for (const Expense& e : expenses) {
        if (e.recurrence != RecurrenceRule::none && e.nextDueDate && *e.nextDueDate <= now)
            return true;
    }
    return false;
}

} // namespace

GroupDetailScreenState::GroupDetailScreenState(GroupDetailArgs args, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
{
    defaults_.groupId = args_.groupId;
    defaults_.groupName = args_.groupName;
    defaults_.isArchived = args_.isArchived;
}

GroupDetailScreenState::~GroupDetailScreenState()
{
    // Whoever still waits for the data gets nothing: the screen is gone.
    for (PendingResult<GroupLedgerData>& waiter : waiters_)
        waiter.resolve(std::nullopt);
}

const GroupLedgerSettings& GroupDetailScreenState::settings() const
{
    return view_ ? view_->settings : defaults_;
}

void GroupDetailScreenState::start()
{
    // Listening before the first read: a change between the two is not lost.
    followLedger();
    reload();
}

void GroupDetailScreenState::followLedger()
{
    if (live_ || args_.groupId.isEmpty())
        return;
    live_ = new LiveReload([this] { reloadQuietly(); }, this);
    try {
        // Splits change with their expense, and every write of the ledger
        // leaves an activity entry: these four see every change it shows.
        live_->watch(ledger::group(args_.groupId), QStringLiteral("group"));
        live_->watch(ledger::expenses(args_.groupId), QStringLiteral("expenses"));
        live_->watch(ledger::payments(args_.groupId), QStringLiteral("payments"));
        live_->watch(ledger::activity(args_.groupId), QStringLiteral("activity"));
    } catch (const std::exception& e) {
        // Without a store the ledger still opens; it only does not follow.
        log::logFailure(log::ledger(), u"GroupDetailScreenState.followLedger", e);
    }
}

void GroupDetailScreenState::reload()
{
    runInBackground(runLoad(docstore::Source::Default), QStringLiteral("GroupDetailScreenState.loadData"));
}

void GroupDetailScreenState::reloadQuietly()
{
    runInBackground(runLoad(docstore::Source::Default, true), QStringLiteral("GroupDetailScreenState.reloadQuietly"));
}

void GroupDetailScreenState::reloadFresh()
{
    runInBackground(runLoad(docstore::Source::Server), QStringLiteral("GroupDetailScreenState.loadDataFresh"));
}

QCoro::Task<GroupLedgerLoad> GroupDetailScreenState::loadDataFresh() const
{
    return loadData(docstore::Source::Server, false);
}

QCoro::Task<GroupLedgerLoad> GroupDetailScreenState::readOnce(docstore::Source paymentsSource) const
{
    // Copies: the state may go while the reads wait, the reads may not.
    const GroupDetailArgs args = args_;
    const GroupRepository groups = groups_;
    const FirestoreExpenseRepository expenseRepository = expenses_;
    const FirestoreExpenseSplitRepository splitRepository = splits_;
    const UserRepository users = users_;
    const FirestorePaymentRepository paymentRepository = payments_;
    const QString groupId = args.groupId;

    const std::optional<docstore::DocumentSnapshot> group = co_await groups.getGroup(groupId);
    docstore::Map groupData;
    if (group && group->exists())
        groupData = group->data();

    GroupLedgerLoad load;
    load.settings = settingsFrom(args, groupData);
    load.settings.displayCurrency = co_await users.getDefaultCurrency();

    QCoro::Task<std::vector<Expense>> expensesRead = expenseRepository.getExpenses(groupId);
    QCoro::Task<std::vector<ExpenseSplit>> splitsRead = splitRepository.getSplitsForGroup(groupId);
    load.data.expenses = co_await std::move(expensesRead);
    load.data.splits = co_await std::move(splitsRead);

    const QStringList ids = profileIds(load.settings.members, load.data.expenses, load.data.splits);
    const ActivityRepository activity(groupId);
    QCoro::Task<std::vector<User>> profilesRead = users.getUsersByIds(ids);
    QCoro::Task<std::vector<Payment>> paymentsRead = paymentRepository.getPayments(groupId, paymentsSource);
    QCoro::Task<std::vector<GroupActivity>> activityRead = activity.getRecentActivities();
    load.data.profiles = co_await std::move(profilesRead);
    load.data.payments = co_await std::move(paymentsRead);
    load.data.activities = co_await std::move(activityRead);
    co_return load;
}

QCoro::Task<GroupLedgerLoad> GroupDetailScreenState::loadData(docstore::Source paymentsSource, bool retrying) const
{
    const FirestoreExpenseRepository expenseRepository = expenses_;
    const FirestoreExpenseSplitRepository splitRepository = splits_;
    const QString groupId = args_.groupId;
    // Reads nothing of the state after this: the state may go meanwhile.
    QCoro::Task<GroupLedgerLoad> first = readOnce(paymentsSource);
    GroupLedgerLoad load = co_await std::move(first);
    // An archived group is read-only: nothing is added to it, not even a
    // recurring expense that fell due while it was archived.
    if (retrying || load.settings.isArchived || !anyDue(load.data.expenses))
        co_return load;
    // Each occurrence is claimed in a transaction on the recurring expense's
    // due date, so overlapping loads (or another member's) create it once.
    // A load that lost every claim still reads again: the occurrence it
    // would have made is there now.
    const int created = co_await RecurringExpenseService::processDue(
        expenseRepository, load.data.expenses, groupId, splitRepository, load.data.splits);
    static_cast<void>(created);
    QCoro::Task<GroupLedgerLoad> again = readOnce(docstore::Source::Default);
    GroupLedgerLoad fresh = co_await std::move(again);
    co_return fresh;
}

QCoro::Task<> GroupDetailScreenState::runLoad(docstore::Source source, bool quiet)
{
    QPointer<GroupDetailScreenState> self(this);
    const quint64 mine = ++generation_;
    // Only a ledger on screen can stay while the next one loads.
    quiet = quiet && status_ == Status::ready && view_;
    if (!quiet) {
        status_ = Status::loading;
        errorText_.clear();
        emit changed();
    }

    // Reading only once the listeners have answered leaves no moment in which
    // another device's write is neither in the read nor a change after it.
    if (live_) {
        QCoro::Task<> listening = live_->listening();
        co_await std::move(listening);
        if (!self || mine != generation_)
            co_return;
    }

    std::optional<GroupLedgerLoad> load;
    QString failure;
    try {
        QCoro::Task<GroupLedgerLoad> task = loadData(source, false);
        load = co_await std::move(task);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"GroupDetailScreenState.loadData", e);
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = log::describe(std::current_exception());
    }
    // A newer load replaced this one while it ran: the newer one is shown.
    if (!self || mine != generation_)
        co_return;

    if (!load && quiet && view_)
        co_return;
    std::vector<PendingResult<GroupLedgerData>> waiters = std::exchange(waiters_, {});
    if (load) {
        const QString me = signedInUserId();
        enabledCategories_ = load->settings.enabledCategories;
        view_ = std::make_shared<const GroupLedgerView>(
            buildGroupLedgerView(std::move(load->settings), std::move(load->data), me));
        status_ = Status::ready;
        const GroupLedgerData visible = visibleData(*view_);
        for (PendingResult<GroupLedgerData>& w : waiters)
            w.resolve(visible);
    } else {
        view_.reset();
        status_ = Status::failed;
        errorText_ = QStringLiteral("Error: ") + failure;
        for (PendingResult<GroupLedgerData>& w : waiters)
            w.resolve(std::nullopt);
    }
    emit changed();
}

QCoro::Task<std::optional<GroupLedgerData>> GroupDetailScreenState::currentData()
{
    if (status_ == Status::ready && view_) {
        std::optional<GroupLedgerData> data = visibleData(*view_);
        co_return data;
    }
    if (status_ == Status::failed)
        co_return std::nullopt;
    PendingResult<GroupLedgerData> waiter;
    waiters_.push_back(waiter);
    QCoro::Task<std::optional<GroupLedgerData>> waiting = waiter.wait();
    std::optional<GroupLedgerData> data = co_await std::move(waiting);
    co_return data;
}


} // namespace orvello
