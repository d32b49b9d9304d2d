/*
 * Holds the category list and the mileage rate, applies changes to them in memory, and stores them
 * afterwards. A change to the list emits changed() first and then calls save(), which puts a copy
 * of the whole list in a queue; drain() writes the copies one by one. The queue is shared between
 * the state and the running drain, so it lasts until both have let go. A count across all states
 * lets whenWritten() wait until every queue has run empty. The rate is written directly, without
 * the queue.
 */
#include "app/features/expense_claims/screens/expense_categories_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"

#include <QPointer>

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The queues of every state still writing, and who waits for them all.
struct ExpenseCategoriesWrites {
    // Counts queues, not lists: three quick changes in one state make three entries but add only 1
    // here.
    int running = 0;
    std::vector<PendingResult<bool>> waiters;
};

// One instance for all states, made on first use, so that whenWritten() also covers states that
// have been destroyed.
ExpenseCategoriesWrites& expenseCategoriesWrites()
{
    static ExpenseCategoriesWrites writes;
    return writes;
}

} // namespace

struct ExpenseCategoriesState::WriteQueue {
    struct Entry {
        std::vector<ExpenseCategory> list;
        // Resolved once this list's write has ended, with false if it failed.
        PendingResult<bool> done;
    };
    ExpenseRepository repository;
    // The front entry is the one being written; new ones join at the back.
    std::deque<Entry> entries;
    // True while a drain() works on this queue, so save() does not start a second one that would
    // write alongside it.
    bool running = false;
};

ExpenseCategoriesState::ExpenseCategoriesState(ExpenseRepository repository, QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , writes_(std::make_shared<WriteQueue>())
{
    // The queue gets its own repository because drain() may still be writing when the state no
    // longer exists.
    writes_->repository = repository;
}

ExpenseCategoriesState::~ExpenseCategoriesState() = default;

void ExpenseCategoriesState::start()
{
    // A second call does nothing, even after a failed load, as the flag is set before the reading
    // begins.
    if (started_)
        return;
    started_ = true;
    runInBackground(load(), u"ExpenseCategoriesState.load"_s);
}

// Both reads go into local variables first. If the second one fails, the list already read is
// dropped and the state keeps its starting values.
QCoro::Task<> ExpenseCategoriesState::load()
{
    QPointer<ExpenseCategoriesState> self(this);
    const ExpenseRepository repository = repository_;
    std::vector<ExpenseCategory> categories;
    double rate = ExpenseRepository::kDefaultMileageRatePence;
    try {
        categories = co_await repository.getCategories();
        // The state can be destroyed during any wait, so members are touched only after this
        // check.
        if (!self)
            co_return;
        rate = co_await repository.getMileageRate();
    } catch (const std::exception& e) {
        // The screen stays on its progress indicator.
        log::logFailure(log::ui(), u"ExpenseCategoriesState.load", e);
        co_return;
    }
    if (!self)
        co_return;
    categories_ = std::move(categories);
    mileageRate_ = rate;
    loading_ = false;
    emit changed();
}

void ExpenseCategoriesState::toggleActive(int position)
{
    if (position < 0 || position >= int(categories_.size()))
        return;
    ExpenseCategory& category = categories_[size_t(position)];
    category = category.copyWith(!category.isActive, std::nullopt);
    emit changed();
    // The task runs at once up to its first wait, so the list is copied before this call returns;
    // later changes do not alter what this write stores.
    runInBackground(save(), QString());
}

void ExpenseCategoriesState::reorder(int oldPosition, int newPosition)
{
    const int count = int(categories_.size());
    if (oldPosition < 0 || oldPosition >= count || newPosition < 0 || newPosition > count)
        return;
    // Taking the row out moves those behind it up by one. With A, B, C, a drop of 0 at 3 gives
    // target 2 and the order B, C, A; a drop of 0 at 1 gives target 0, which is no move.
    const int target = oldPosition < newPosition ? newPosition - 1 : newPosition;
    if (target == oldPosition)
        return;
    ExpenseCategory moved = categories_[size_t(oldPosition)];
    categories_.erase(categories_.begin() + oldPosition);
    categories_.insert(categories_.begin() + target, std::move(moved));
    // Renumbers the whole list, so the sort orders run from 0 without gaps or repeats.
    for (int i = 0; i < count; ++i)
        categories_[size_t(i)] = categories_[size_t(i)].copyWith(std::nullopt, i);
    emit changed();
    runInBackground(save(), QString());
}

QCoro::Task<> ExpenseCategoriesState::addCategory(QString name, bool isMileage)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    ExpenseCategory category;
    category.id = categoryIdFor(trimmed, Clock::now().toMSecsSinceEpoch());
    category.name = trimmed;
    category.isMileage = isMileage;
    category.isActive = true;
    // Read before the append, so it is the new entry's own index: 3 when there are three
    // categories already.
    category.sortOrder = int(categories_.size());
    categories_.push_back(std::move(category));
    emit changed();
    co_await save();
}

// pendingWrites() and whenWritten() do not count this write. The task also ends normally when
// storing fails with a standard exception.
QCoro::Task<> ExpenseCategoriesState::editMileageRate(QString text)
{
    const std::optional<double> rate = rateFrom(text);
    if (!rate)
        co_return;
    mileageRate_ = *rate;
    emit changed();
    const ExpenseRepository repository = repository_;
    try {
        co_await repository.saveMileageRate(*rate);
    } catch (const std::exception& e) {
        // Not reported: the screen keeps showing the rate as entered.
        log::logFailure(log::ui(), u"ExpenseCategoriesState.editMileageRate", e);
    }
}

QString ExpenseCategoriesState::mileageBannerText() const
{
    return u"Mileage rate: "_s + mileageRateFieldText() + u"p/mile"_s;
}

QString ExpenseCategoriesState::mileageRateFieldText() const { return QString::number(mileageRate_, 'f', 0); }

QString ExpenseCategoriesState::categoryIdFor(const QString& name, qint64 epochMs)
{
    QString id;
    // By character, not by UTF-16 unit: a letter outside the basic plane is
    // one underscore, as any other letter is.
    for (const char32_t c : name.toLower().toUcs4()) {
        // Accented letters fall outside these ranges too: "Café 2" starts the id as "caf__2", one
        // underscore for the é and one for the space.
        const bool plain = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
        id += plain ? QChar(char16_t(c)) : u'_';
    }
    return id + u'_' + QString::number(epochMs);
}

std::optional<double> ExpenseCategoriesState::rateFrom(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::vector<HelpSection> ExpenseCategoriesState::helpSections()
{
    return {
        {u"toggle_on"_s, u"Enabling & Disabling"_s,
            u"Toggle the switch on any category to enable or disable it. Disabled categories will not appear in the "
            "expense entry dialog."_s},
        {u"drag_handle"_s, u"Reordering"_s,
            u"Drag the handle on the right to reorder categories. The order is reflected in the expense entry picker."_s},
        {u"directions_car"_s, u"Mileage Rate"_s,
            u"The blue banner at the top shows the current HMRC mileage reimbursement rate (pence per mile). Tap it to "
            "update to the current approved rate."_s},
        {u"add_circle_outline"_s, u"Custom Categories"_s,
            u"Tap + to add a custom category. Give it a name, and optionally flag it as a mileage category so distances "
            "are entered instead of amounts."_s},
    };
}

int ExpenseCategoriesState::pendingWrites() const { return int(writes_->entries.size()); }

QCoro::Task<> ExpenseCategoriesState::save()
{
    const std::shared_ptr<WriteQueue> queue = writes_;
    WriteQueue::Entry entry;
    entry.list = categories_;
    const PendingResult<bool> done = entry.done;
    // The entry must be in the queue before drain() starts, since drain() runs immediately and
    // would stop at an empty queue. `done` was copied before the move and still shares its result
    // with the entry.
    queue->entries.push_back(std::move(entry));
    if (!queue->running) {
        queue->running = true;
        ++expenseCategoriesWrites().running;
        runInBackground(drain(queue), u"ExpenseCategoriesState.save"_s);
    }
    static_cast<void>(co_await done.wait());
}

// It holds the queue, not the state, so that writes asked for just before
// the screen closed still go.
QCoro::Task<> ExpenseCategoriesState::drain(std::shared_ptr<WriteQueue> queue)
{
    // Tested again after each write, so lists added in the meantime are handled by this same run.
    while (!queue->entries.empty()) {
        // Stays queued while it is written, so that the count of pending
        // writes includes the one under way.
        const std::vector<ExpenseCategory> list = queue->entries.front().list;
        const ExpenseRepository repository = queue->repository;
        bool stored = true;
        try {
            co_await repository.saveCategories(list);
        } catch (...) {
            // Not reported: the screen keeps showing the changed list.
            stored = false;
            log::logFailure(log::ui(), u"ExpenseCategoriesState.save", std::current_exception());
        }
        PendingResult<bool> done = queue->entries.front().done;
        // Removed before the result is given out, so that whoever waited for it no longer finds
        // this write among the pending ones.
        queue->entries.pop_front();
        done.resolve(stored);
    }
    // Nothing waits between the last test of the queue and this line, so a later save() finds the
    // flag cleared and starts a new drain.
    queue->running = false;
    ExpenseCategoriesWrites& writes = expenseCategoriesWrites();
    if (--writes.running == 0) {
        // The waiters are moved out before they are resumed, so one that registers meanwhile goes
        // into a fresh list and waits for the next time the count reaches 0.
        for (PendingResult<bool>& waiter : std::exchange(writes.waiters, {}))
            waiter.resolve(true);
    }
}

// Returns at once when no queue is being written. Otherwise it waits for the count to reach 0, so
// writes added during the wait prolong it.
QCoro::Task<> ExpenseCategoriesState::whenWritten()
{
    ExpenseCategoriesWrites& writes = expenseCategoriesWrites();
    if (writes.running == 0)
        co_return;
    const PendingResult<bool> drained;
    writes.waiters.push_back(drained);
    static_cast<void>(co_await drained.wait());
}

} // namespace orvello
