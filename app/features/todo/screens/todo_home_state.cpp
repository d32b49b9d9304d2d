/*
 * Keeps the to-do home's data live and runs its actions. Store listeners feed own (or household)
 * lists, shared lists and groups into one merge, and its result passes through a queued step into
 * show(), which is where the cards change, open one task query per card and are announced by
 * signal. During a drag, new results wait until the drop has settled. start() opens the queries
 * once; the signals then tell the view what to redraw. Exports, imports and deletions are
 * coroutines that may outlast this object, so they carry their own copies and check a guarded
 * pointer before touching it again.
 */
#include "app/features/todo/screens/todo_home_state.h"

#include "app/features/todo/models/todo_status.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Works only inside a catch block, since it reads the exception being handled at that moment.
QString todoHomeFailureText() { return log::describe(std::current_exception()); }

// Started without waiting: each owns its repository, so it may outlive the
// screen that started it.
QCoro::Task<> reorderLists(TodoRepository repository, QStringList ids) { co_await repository.reorderLists(std::move(ids)); }
// The arguments are taken by value so that they live in the coroutine's frame. With references
// they could dangle, because the caller returns as soon as the coroutine first suspends.
QCoro::Task<> syncHousehold(TodoRepository repository, QString householdId, QStringList members)
{
    co_await repository.syncHouseholdListMembers(std::move(householdId), std::move(members));
}

} // namespace

// Deleted and archived tasks count nowhere, and any status other than in progress or completed
// falls under not started. Five tasks, one archived, one in progress, two completed and one of
// another status, add 1 in progress, 2 completed and 1 not started.
TodoListCounts TodoListCounts::of(const QList<TodoTask>& tasks)
{
    TodoListCounts counts;
    for (const TodoTask& task : tasks) {
        if (task.deleted || task.archived)
            continue;
        switch (task.status) {
        case TodoStatus::inProgress:
            ++counts.inProgress;
            break;
        case TodoStatus::completed:
            ++counts.completed;
            break;
        default:
            ++counts.notStarted;
            break;
        }
    }
    return counts;
}

// Deleted groups keep their entry in names but stay out of activeIds, so a label can still be
// looked up while mergeLists drops the group's lists. A group without a name goes by its id.
TodoHomeGroups TodoHomeGroups::from(const docstore::QuerySnapshot& snapshot)
{
    TodoHomeGroups groups;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        groups.names.insert(doc.id(), fields::optString(data, "name").value_or(doc.id()));
        if (!fields::boolean(data, "deleted"))
            groups.activeIds.insert(doc.id());
    }
    return groups;
}

// The real dialogs, banners and file services behind the state's actions. The dialog parent is
// held by a guarded pointer and resolved to its window only when a dialog opens, so a widget
// destroyed earlier gives a dialog without a parent instead of a dangling pointer.
TodoHomePrompts defaultTodoHomePrompts(QWidget* dialogParent)
{
    TodoHomePrompts prompts;
    const QPointer<QWidget> parent(dialogParent);
    prompts.confirmDelete = [parent](TodoList list) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Delete list"_s;
        options.message = u"Permanently delete \""_s + list.name + u"\" and all its tasks? This cannot be undone."_s;
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        options.parent = parent ? parent->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.pickCsv = []() -> QCoro::Task<std::optional<TodoImportResult>> {
        co_return co_await TodoIoService::pickAndParseCsv();
    };
    prompts.previewImport = [parent](QString listName, TodoImportResult result) -> QCoro::Task<bool> {
        QWidget* over = parent ? parent->window() : nullptr;
        co_return co_await showTodoImportPreview(over, std::move(listName), std::move(result));
    };
    prompts.exportAllCsv = [](QList<TodoListExport> lists) -> QCoro::Task<> {
        co_await TodoIoService::exportAllToCsv(std::move(lists));
    };
    prompts.exportAllPdf = [](QList<TodoListExport> lists) -> QCoro::Task<> {
        co_await TodoIoService::exportAllToPdf(std::move(lists));
    };
    prompts.exportCsv = [](QString name, QList<TodoTask> tasks) -> QCoro::Task<> {
        co_await TodoIoService::exportToCsv(std::move(name), std::move(tasks));
    };
    prompts.exportPdf = [](QString name, QList<TodoTask> tasks) -> QCoro::Task<> {
        co_await TodoIoService::exportToPdf(std::move(name), std::move(tasks));
    };
    return prompts;
}

TodoHomeState::TodoHomeState(std::optional<QString> householdId, QObject* parent)
    : QObject(parent)
    , householdId_(std::move(householdId))
{
    // An empty household id means the personal home. After this, householdId_ being set is the one
    // test for household mode.
    if (householdId_ && householdId_->isEmpty())
        householdId_.reset();
    reorderTimer_.setSingleShot(true);
    reorderTimer_.setInterval(kDropSettleMs);
    // The hold ends here when no move ended it first. Lists that arrived during the drag are shown
    // now; heldBack_ is cleared before show() so the signals it sends find no stale hold.
    connect(&reorderTimer_, &QTimer::timeout, this, [this] {
        dragging_ = false;
        if (heldBack_) {
            QList<TodoList> held = std::move(*heldBack_);
            heldBack_.reset();
            show(std::move(held));
        }
    });
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, &TodoHomeState::subscribe);
}

TodoHomeState::~TodoHomeState() = default;

// Later calls do nothing, so the screen may call this each time it is shown. The queries and loads
// do not wait for one another, and their answers may come in any order.
void TodoHomeState::start()
{
    if (started_)
        return;
    started_ = true;
    subscribe();
    runInBackground(loadWelcomeState(), u"TodoHomeState.loadWelcomeState"_s);
    runInBackground(checkAdmin(), u"TodoHomeState.checkAdmin"_s);
    if (householdId_) {
        runInBackground(loadHouseholdMembers(), u"TodoHomeState.loadHouseholdMembers"_s);
        followHousehold();
    }
    followGroups();
}

// Watches the household document so that a change loads members and name again. If the id check or
// the watch throws, the failure is logged and the home lives with what the first load brings.
void TodoHomeState::followHousehold()
{
    householdReload_ = std::make_unique<LiveReload>(
        [this] { runInBackground(loadHouseholdMembers(), u"TodoHomeState.loadHouseholdMembers"_s); });
    try {
        checkId(*householdId_);
        householdReload_->watch(households::doc(*householdId_));
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TodoHomeState.followHousehold", e);
    }
}

// Having no lists outranks the welcome: an empty home shows noLists even if the welcome was never
// seen.
TodoHomeView TodoHomeState::view() const
{
    if (shown_.isEmpty())
        return TodoHomeView::noLists;
    return welcomeSeen_ ? TodoHomeView::cards : TodoHomeView::welcome;
}

// No value means not counted yet, which differs from a list counted as having no tasks. A list
// whose query could not be opened also stays without a value.
std::optional<TodoListCounts> TodoHomeState::countsOf(const QString& listId) const
{
    const auto it = counts_.constFind(listId);
    if (it == counts_.cend())
        return std::nullopt;
    return *it;
}

// A group link wins over a household. A group whose name is not known is labelled with its id, and
// a household has a general label until its name has loaded.
QString TodoHomeState::labelOf(const TodoList& list) const
{
    if (list.linkedGroupId)
        return groups_.names.value(*list.linkedGroupId, *list.linkedGroupId);
    if (list.householdId)
        return householdName_.value_or(u"My Household"_s);
    return QString();
}

// The first copy of an id wins, so a list found in both inputs is taken from own. The result is
// ordered by sortOrder, then createdAt; the stable sort leaves full ties in input order, so equal
// cards do not swap places between snapshots.
QList<TodoList> TodoHomeState::mergeLists(
    const QList<TodoList>& own, const QList<TodoList>& shared, const QSet<QString>& activeGroupIds)
{
    QList<TodoList> merged;
    QSet<QString> seen;
    const auto take = [&](const QList<TodoList>& lists) {
        for (const TodoList& list : lists) {
            if (seen.contains(list.id))
                continue;
            seen.insert(list.id);
            // Until some group is known to be left, a missing one says
            // nothing: the groups may simply not have arrived yet.
            if (list.linkedGroupId && !activeGroupIds.isEmpty() && !activeGroupIds.contains(*list.linkedGroupId))
                continue;
            merged << list;
        }
    };
    take(own);
    take(shared);
    std::stable_sort(merged.begin(), merged.end(), [](const TodoList& a, const TodoList& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.createdAt < b.createdAt;
    });
    return merged;
}

// Both positions refer to the list before the move, and to names the gap in front of which the
// item lands. Taking the item out shifts later gaps down by one: with A B C D, from 0 to 2 inserts
// at 1 and gives B A C D, while from 3 to 1 needs no shift and gives A D B C. A from out of range
// returns the lists unchanged.
QList<TodoList> TodoHomeState::movedLists(QList<TodoList> lists, int from, int to)
{
    if (from < 0 || from >= lists.size())
        return lists;
    TodoList moving = lists.takeAt(from);
    int at = from < to ? to - 1 : to;
    at = std::clamp(at, 0, static_cast<int>(lists.size()));
    lists.insert(at, std::move(moving));
    return lists;
}

// In household mode own_ holds the household's lists, and shared_ is emptied so that nothing else
// is merged in.
void TodoHomeState::applyOwnLists(QList<TodoList> lists)
{
    own_ = std::move(lists);
    if (householdId_)
        shared_.clear();
    mergeAndShow();
}

void TodoHomeState::applySharedLists(QList<TodoList> lists)
{
    shared_ = std::move(lists);
    mergeAndShow();
}

// The signal is sent here because show() stays silent when the lists are equal, and a renamed
// group changes labels without changing any list.
void TodoHomeState::applyGroups(TodoHomeGroups groups)
{
    groups_ = std::move(groups);
    emit chromeChanged(); // labels may read differently
    mergeAndShow();
}

void TodoHomeState::mergeAndShow()
{
    // The merge is made now, but dragging_ is read when the queued step runs, so a drag begun in
    // between still holds the result back. A later result replaces one already held: only the
    // newest is shown after the drop.
    QList<TodoList> merged = mergeLists(own_, shared_, groups_.activeIds);
    // Applied after the frame that is being drawn, never during it.
    QTimer::singleShot(0, this, [this, merged = std::move(merged)]() mutable {
        if (dragging_) {
            heldBack_ = std::move(merged);
            return;
        }
        show(std::move(merged));
    });
}

// Each change of the cards goes through here. Equal lists end it without a signal, and the count
// queries are opened before listsChanged so that counts answered at once are already there when
// the view redraws.
void TodoHomeState::show(QList<TodoList> lists)
{
    if (lists == shown_)
        return;
    shown_ = std::move(lists);
    followCounts();
    emit listsChanged();
}

void TodoHomeState::followCounts()
{
    QSet<QString> ids;
    for (const TodoList& list : shown_)
        ids.insert(list.id);
    // A card that went stops its query; one that stays keeps its counts.
    for (auto it = countListeners_.begin(); it != countListeners_.end();) {
        if (!ids.contains(it->first)) {
            counts_.remove(it->first);
            it = countListeners_.erase(it);
        } else {
            ++it;
        }
    }
    // A query that answers at once, while it is being opened, has its
    // counts drawn with the cards in their first frame.
    const QScopedValueRollback opening(openingCounts_, true);
    // Only cards without a listener get a query, so calling this again for the same cards opens
    // nothing twice.
    for (const TodoList& list : shown_) {
        if (countListeners_.count(list.id) > 0)
            continue;
        const QString listId = list.id;
        const QPointer<TodoHomeState> self(this);
        TodoRepository::TasksHandler onTasks = [self, listId](const QList<TodoTask>& tasks) {
            if (self)
                self->applyCounts(listId, tasks);
        };
        // The injected stream, if there is one, replaces the repository's.
        try {
            if (prompts_.streamTasks) {
                countListeners_.emplace(listId, prompts_.streamTasks(listId, std::move(onTasks)));
            } else {
                countListeners_.emplace(listId,
                    repository_.streamTasks(listId, std::move(onTasks), [listId](const docstore::StoreError& e) {
                        log::logFailure(log::ui(), u"TodoHomeState.counts", e);
                    }));
            }
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"TodoHomeState.counts", e);
            // An empty registration marks the list as tried. Without it, every later change of the
            // cards would try the failing query again; as it stands, the list gets a new attempt
            // only after its card has gone and come back.
            countListeners_.emplace(listId, docstore::ListenerRegistration());
        }
    }
}

// Takes one of two paths. While followCounts is opening queries, counts are stored silently;
// otherwise they are gathered by list and applied in one queued pass. Two snapshots of list A and
// one of list B before that pass leave two entries, A's with its latest counts, and send at most
// two signals.
void TodoHomeState::applyCounts(const QString& listId, const QList<TodoTask>& tasks)
{
    const TodoListCounts counts = TodoListCounts::of(tasks);
    if (openingCounts_) {
        counts_.insert(listId, counts); // listsChanged follows and repaints every card
        return;
    }
    // Snapshots that arrive together repaint once, after the frame being
    // drawn.
    pendingCounts_.insert(listId, counts);
    if (countsQueued_)
        return;
    countsQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag and the pending counts are reset before any signal goes out, so a snapshot that
        // arrives from within a slot queues a fresh pass and is not lost.
        countsQueued_ = false;
        const QHash<QString, TodoListCounts> pending = std::exchange(pendingCounts_, {});
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            if (countListeners_.count(it.key()) == 0)
                continue; // the card went meanwhile
            // Edits that leave the three numbers as they were, such as a new title, cause no
            // repaint.
            const auto known = counts_.constFind(it.key());
            if (known != counts_.cend() && *known == *it)
                continue;
            counts_.insert(it.key(), *it);
            emit countsChanged(it.key());
        }
    });
}

// Runs at start and again whenever the retry timer fires. The old listeners are removed first so
// that a retry does not leave two queries feeding the same lists; own_ and shared_ are left alone.
void TodoHomeState::subscribe()
{
    ownListener_.remove();
    sharedListener_.remove();
    const QPointer<TodoHomeState> self(this);
    TodoRepository::ListsHandler onOwn = [self](const QList<TodoList>& lists) {
        if (self)
            self->applyOwnLists(lists);
    };
    // The own (or household) query retries; the cards shown stay meanwhile.
    TodoRepository::ErrorHandler retry = [self](const docstore::StoreError& e) {
        log::logFailure(log::ui(), u"TodoHomeState.subscribe", e);
        if (self)
            self->retryTimer_.start();
    };
    try {
        if (householdId_) {
            ownListener_ = repository_.streamHouseholdLists(*householdId_, std::move(onOwn), std::move(retry));
        } else {
            ownListener_ = repository_.streamMyLists(std::move(onOwn), std::move(retry));
            // Only the personal home has a second query. Its errors start no retry of their own;
            // it is opened anew when the own query is.
            sharedListener_ = repository_.streamSharedLists(
                [self](const QList<TodoList>& lists) {
                    if (self)
                        self->applySharedLists(lists);
                },
                [](const docstore::StoreError&) {});
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TodoHomeState.subscribe", e);
        retryTimer_.start();
    }
}

// Until groups arrive, or if this query fails, activeIds stays empty. mergeLists then filters
// nothing by group, so linked lists remain visible, labelled with the group's id.
void TodoHomeState::followGroups()
{
    const QPointer<TodoHomeState> self(this);
    try {
        const GroupRepository groups;
        groupsListener_ = groups.streamMyGroups(
            [self](const docstore::QuerySnapshot& snapshot) {
                if (self)
                    self->applyGroups(TodoHomeGroups::from(snapshot));
            },
            [](const docstore::StoreError& e) { log::logFailure(log::ui(), u"TodoHomeState.groups", e); });
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TodoHomeState.groups", e);
    }
}

QCoro::Task<> TodoHomeState::loadWelcomeState()
{
    // The guarded pointer is taken before the first suspension, because afterwards this object may
    // no longer exist. Only an unseen answer is applied; a seen one leaves the view as it is.
    const QPointer<TodoHomeState> self(this);
    const UserRepository users;
    const bool seen = co_await users.getWelcomeSeen(u"todo"_s);
    if (!self || seen)
        co_return;
    applyWelcomeSeen(false);
}

void TodoHomeState::applyWelcomeSeen(bool seen)
{
    if (welcomeSeen_ == seen)
        return;
    welcomeSeen_ = seen;
    emit chromeChanged();
}

void TodoHomeState::applyAdmin(bool admin)
{
    if (admin_ == admin)
        return;
    admin_ = admin;
    emit chromeChanged();
}

// The welcome goes only once the choice has been saved. If saving throws, the line that hides it
// is not reached and the exception passes to the awaiting caller.
QCoro::Task<> TodoHomeState::dismissWelcome()
{
    const QPointer<TodoHomeState> self(this);
    const UserRepository users;
    co_await users.saveWelcomeSeen(u"todo"_s);
    if (!self)
        co_return;
    applyWelcomeSeen(true);
}

// The existence of the user's document under admins decides; its contents are not read. Without a
// signed-in user nothing changes, while a failed read counts as not being an operator.
QCoro::Task<> TodoHomeState::checkAdmin()
{
    const QPointer<TodoHomeState> self(this);
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    bool admin = false;
    try {
        checkId(uid);
        const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
        const docstore::DocumentReference doc = store->doc(u"admins/"_s + uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        admin = snapshot.exists();
    } catch (const std::exception& e) {
        // Anyone whose read is refused is no operator.
        log::logFailure(log::ui(), u"TodoHomeState.checkAdmin", e);
    }
    if (self)
        applyAdmin(admin);
}

// Runs at start and on each household reload. A household that is not found leaves the last known
// members and name in place.
QCoro::Task<> TodoHomeState::loadHouseholdMembers()
{
    const QPointer<TodoHomeState> self(this);
    const QString householdId = householdId_.value_or(QString());
    const HouseholdRepository households;
    const std::optional<Household> household = co_await households.getHousehold(householdId);
    if (!self || !household)
        co_return;
    if (householdMembers_ == household->members && householdName_ == household->name)
        co_return; // a change of something the home does not show
    householdMembers_ = household->members;
    householdName_ = household->name;
    emit chromeChanged();
    emit listsChanged(); // the cards' labels
    // Brings the household's lists in line with the members just loaded. It runs without being
    // waited for, on a copy of the repository, and is skipped above when neither members nor name
    // changed.
    runInBackground(syncHousehold(repository_, householdId, household->members),
        u"TodoHomeState.syncHouseholdListMembers"_s);
}

void TodoHomeState::dragStarted()
{
    dragging_ = true;
    // A settle timer still running from an earlier release would otherwise end the hold in the
    // middle of this drag.
    reorderTimer_.stop();
}

// If moveList follows within the settle time, it stops the timer and ends the hold itself.
void TodoHomeState::dragEnded()
{
    // A release that moved nothing still ends the hold, a little later.
    reorderTimer_.start();
}

// The positions follow movedLists: to is a gap, so it may equal the number of cards to mean the
// end, and both from and from + 1 are the card's present place. With three cards, moving card 1 to
// gap 1 or 2 does nothing, and to gap 3 puts it last.
void TodoHomeState::moveList(int from, int to)
{
    // An arrow at either end, or a drop where the card already stands:
    // nothing moves, and a drag's hold ends with its settle timer.
    if (from < 0 || from >= shown_.size() || to < 0 || to > shown_.size() || to == from || to == from + 1)
        return;
    reorderTimer_.stop();
    dragging_ = false;
    QList<TodoList> moved = movedLists(shown_, from, to);
    // The ids are collected before moved may be given away below, and from the user's order, so
    // the drop is what gets stored even when held-back lists are the ones shown.
    QStringList ids;
    for (const TodoList& list : moved)
        ids << list.id;
    // Lists that arrived during the drag take precedence over the local order, since they are
    // newer than shown_.
    QList<TodoList> next = heldBack_ ? std::move(*heldBack_) : std::move(moved);
    heldBack_.reset();
    QTimer::singleShot(0, this, [this, next = std::move(next)]() mutable { show(std::move(next)); });
    runInBackground(reorderLists(repository_, std::move(ids)), u"TodoHomeState.reorderLists"_s);
}

// Without a banner prompt the message is dropped silently.
void TodoHomeState::banner(QString text, bool error)
{
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = std::move(text);
    request.error = error;
    prompts_.showBanner(std::move(request));
}

// Only a count of exactly one takes the singular: 1 gives "1 task imported", 0 gives "0 tasks
// imported".
QString TodoHomeState::importedText(int count, const QString& listName)
{
    return QString::number(count) + (count == 1 ? u" task"_s : u" tasks"_s) + u" imported into \""_s + listName
        + u"\"."_s;
}

QCoro::Task<> TodoHomeState::exportAllToCsv() { co_await exportAll(false); }
QCoro::Task<> TodoHomeState::exportAllToPdf() { co_await exportAll(true); }
QCoro::Task<> TodoHomeState::exportCsv(TodoList list) { co_await exportOne(std::move(list), false); }
QCoro::Task<> TodoHomeState::exportPdf(TodoList list) { co_await exportOne(std::move(list), true); }

QCoro::Task<> TodoHomeState::exportAll(bool pdf)
{
    const QPointer<TodoHomeState> self(this);
    if (shown_.isEmpty())
        co_return;
    // Lists, repository and writer are copied because shown_ may change, or this object may go,
    // while the reads are awaited. The copied writer also keeps its callable alive until the
    // awaited call has finished.
    const QList<TodoList> lists = shown_;
    const TodoRepository repository = repository_;
    const auto write = pdf ? prompts_.exportAllPdf : prompts_.exportAllCsv;
    QString failure;
    try {
        QList<TodoListExport> pairs;
        // One list after the other, in the order shown.
        for (const TodoList& list : lists) {
            TodoListExport pair;
            pair.name = list.name;
            pair.tasks = co_await repository.getTasksForList(list.id);
            pairs << std::move(pair);
        }
        // Reached only when every list has been read: one failed read ends the whole export before
        // anything is written.
        if (write)
            co_await write(std::move(pairs));
    } catch (...) {
        // The text is taken while the exception is still being handled, and the banner comes after
        // the block. If the screen has gone by then, the failure is not shown.
        failure = todoHomeFailureText();
    }
    if (self && !failure.isEmpty())
        banner(u"Export failed: "_s + failure, true);
}

QCoro::Task<> TodoHomeState::exportOne(TodoList list, bool pdf)
{
    const QPointer<TodoHomeState> self(this);
    const TodoRepository repository = repository_;
    const auto write = pdf ? prompts_.exportPdf : prompts_.exportCsv;
    QString failure;
    try {
        // The tasks are read afresh from the store, because this object keeps only counts and not
        // the tasks behind them.
        QList<TodoTask> tasks = co_await repository.getTasksForList(list.id);
        if (write)
            co_await write(list.name, std::move(tasks));
    } catch (...) {
        failure = todoHomeFailureText();
    }
    if (self && !failure.isEmpty())
        banner(u"Export failed: "_s + failure, true);
}

// Goes from picking to preview to writing, and needs both prompts. Closing the picker without a
// result, declining the preview or losing this object before writing starts ends it with nothing
// imported.
QCoro::Task<> TodoHomeState::importCsv(TodoList list)
{
    const QPointer<TodoHomeState> self(this);
    const TodoRepository repository = repository_;
    const auto pick = prompts_.pickCsv;
    const auto preview = prompts_.previewImport;
    if (!pick || !preview)
        co_return;
    QString failure;
    try {
        const std::optional<TodoImportResult> parsed = co_await pick();
        if (!parsed || !self)
            co_return;
        // The preview gets a copy of the result, as the tasks are still needed for the writes
        // below.
        const bool go = co_await preview(list.name, *parsed);
        if (!go || !self)
            co_return;
        // One task after the other, in file order; those written before a
        // failure stay.
        for (const TodoImportTask& task : parsed->tasks) {
            // From here on the loop does not look at self, so an import that has begun runs to its
            // end even if the screen closes; only the banner is then left out.
            const TodoTaskFields fields = todoImportTaskFields(task);
            static_cast<void>(co_await repository.createTask(list.id, task.title, task.description, fields));
        }
        // Reached only after every task was written, so the number parsed is also the number
        // imported.
        if (self)
            banner(importedText(static_cast<int>(parsed->tasks.size()), list.name), false);
    } catch (...) {
        failure = todoHomeFailureText();
    }
    if (self && !failure.isEmpty())
        banner(u"Import failed: "_s + failure, true);
}

QCoro::Task<> TodoHomeState::deleteListDialog(TodoList list)
{
    const QPointer<TodoHomeState> self(this);
    const TodoRepository repository = repository_;
    const auto confirm = prompts_.confirmDelete;
    if (!confirm)
        co_return;
    // A dialog closed without an answer counts as a no, and so does a screen that went away while
    // the dialog was open.
    const std::optional<bool> answer = co_await confirm(list);
    if (!answer || !*answer || !self)
        co_return;
    QString failure;
    try {
        // The card is not taken out here; it goes when the list query delivers lists without it.
        co_await repository.deleteList(list.id);
    } catch (...) {
        failure = todoHomeFailureText();
    }
    if (self && !failure.isEmpty())
        banner(u"Error deleting list: "_s + failure, false);
}

} // namespace orvello
