/*
 * Holds the inbox, archived and deleted lists in memory and keeps them in step with the
 * repository. A menu entry or button starts a coroutine through runAction(); it awaits the
 * repository's write first and changes the local lists only once that has worked, or reads them
 * again after a bulk action. touch() then announces one list and changed announces the rest of the
 * screen's data. The inbox is read at start and the other two when their tab is first opened. The
 * object may be deleted during a wait, so coroutines that go on to use it check a QPointer
 * afterwards.
 */
#include "app/features/notifications/message_centre_state.h"

#include "app/features/notifications/message_centre_tap_actions.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

QCoro::Task<> runTapActions(QPointer<MessageCentreHost> host, AppNotification notification)
{
    // The actions object lives in this frame for as long as its tap runs.
    MessageCentreTapActions actions(std::move(host));
    co_await actions.onTap(std::move(notification));
}

// Dated items come before undated ones, and two undated items count as equal, which keeps this a
// valid order for sorting. An item from 10:00 goes before one from 09:00; equal times give false
// both ways, so stable_sort leaves them as they stood.
bool newerFirst(const AppNotification& a, const AppNotification& b)
{
    if (!a.createdAt || !b.createdAt)
        return a.createdAt.has_value() && !b.createdAt.has_value();
    return *a.createdAt > *b.createdAt;
}

QString errorText(const std::exception_ptr& error)
{
    // Rethrowing is how the exception inside the pointer is reached, so the pointer must not be
    // null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

struct TypeLook {
    QRgb colour;
    const char* icon;
};

const QHash<QString, TypeLook>& typeLooks()
{
    // Built once, on first use, and returned by reference, so the iterator and the constEnd() a
    // caller compares come from the same hash.
    static const QHash<QString, TypeLook> looks = {
        {QStringLiteral("battleships_invite"), {0xFF3F51B5, "sailing"}},
        {QStringLiteral("battleships_turn"), {0xFF1976D2, "gps_fixed"}},
        {QStringLiteral("connect4_invite"), {0xFFE53935, "grid_4x4"}},
        {QStringLiteral("connect4_turn"), {0xFFE53935, "grid_4x4"}},
        {QStringLiteral("ws_duel_invite"), {0xFF00897B, "search"}},
        {QStringLiteral("ws_duel_turn"), {0xFF00897B, "search"}},
        {QStringLiteral("ws_realtime_invite"), {0xFFF57C00, "search"}},
        {QStringLiteral("ws_realtime_turn"), {0xFFF57C00, "search"}},
        {QStringLiteral("contact_request"), {0xFF1E88E5, "person_add_alt"}},
        {QStringLiteral("contact_accepted"), {0xFF43A047, "how_to_reg"}},
        {QStringLiteral("contact_rejected"), {0xFFE53935, "person_off"}},
        {QStringLiteral("relationship_request"), {0xFFEC407A, "favorite_border"}},
        {QStringLiteral("relationship_accepted"), {0xFF43A047, "favorite"}},
        {QStringLiteral("relationship_rejected"), {0xFFE53935, "heart_broken"}},
        {QStringLiteral("household_invite"), {0xFF5C6BC0, "house"}},
        {QStringLiteral("net_worth_coowner_invite"), {0xFF3949AB, "account_balance_wallet"}},
        {QStringLiteral("net_worth_update_proposal"), {0xFF00897B, "edit"}},
        {QStringLiteral("trip_admin_entered"), {0xFF1E88E5, "flight_takeoff"}},
    };
    return looks;
}

constexpr QRgb kOtherTypeColour = 0xFF9E9E9E;

} // namespace

MessageCentreState::MessageCentreState(AppNotificationRepository repository, QObject* parent)
    : MessageCentreHost(parent)
    , repository_(std::move(repository))
    , tapRunner_(runTapActions)
{
}

MessageCentreState::~MessageCentreState() = default;

void MessageCentreState::start()
{
    if (started_)
        return;
    // The inbox is the one list read here. The two purges run beside that read, and nothing waits
    // for them.
    started_ = true;
    runInBackground(load(), QStringLiteral("MessageCentreState.load"));
    runInBackground(repository_.purgeExpiredDeleted(), QStringLiteral("MessageCentreState.purgeExpiredDeleted"));
    runInBackground(repository_.purgeExpiredArchived(), QStringLiteral("MessageCentreState.purgeExpiredArchived"));
}

void MessageCentreState::touch(Tab tab)
{
    // The revision goes up before the signal, because the screen compares it with the one it last
    // showed and skips the list when they are equal.
    ++revisions_[tab];
    emit listChanged(tab);
}

// ---- reads

QCoro::Task<> MessageCentreState::load()
{
    loading_ = true;
    emit changed();
    touch(inboxTab);
    co_await readList(inboxTab, false);
}

// Until a first read has worked, the list can hold items filed here that the read must not drop,
// so it asks for a merge. After a success a new read replaces the list. A failed read leaves
// loaded_ false, so a retry still merges.
QCoro::Task<> MessageCentreState::loadArchived() { co_await readList(archivedTab, !loaded_[archivedTab]); }

QCoro::Task<> MessageCentreState::loadDeleted() { co_await readList(deletedTab, !loaded_[deletedTab]); }

QCoro::Task<> MessageCentreState::retry(Tab tab)
{
    if (tab == inboxTab)
        co_await load();
    else if (tab == archivedTab)
        co_await loadArchived();
    else
        co_await loadDeleted();
}

QCoro::Task<> MessageCentreState::readList(Tab tab, bool mergeLocal)
{
    // The state may be deleted while the read is awaited, so no member may be touched after the
    // wait until self has been checked.
    QPointer<MessageCentreState> self(this);
    reading_[tab] = true;
    // This copy lives in the coroutine's frame, so the repository object stays alive for the call
    // even if the state goes. The writes below do the same.
    const AppNotificationRepository repository = repository_;
    std::vector<AppNotification> read;
    std::exception_ptr failure;
    try {
        if (tab == inboxTab)
            read = co_await repository.getAll();
        else if (tab == archivedTab)
            read = co_await repository.getArchived();
        else
            read = co_await repository.getDeleted();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    reading_[tab] = false;
    if (tab == inboxTab)
        loading_ = false;
    // A failure is kept as the tab's error text and not thrown on. The old list and loaded_ stay
    // as they were, so earlier items remain in place.
    if (failure) {
        errors_[tab] = errorText(failure);
        log::logFailure(log::ui(), u"MessageCentreState.readList", failure);
    } else {
        errors_[tab].reset();
        loaded_[tab] = true;
        if (mergeLocal && !lists_[tab].empty()) {
            // Items filed here before the first read stay first; the read
            // copy wins for every id it holds.
            QHash<QString, std::size_t> readAt;
            for (std::size_t i = 0; i < read.size(); ++i)
                readAt.insert(read[i].id, i);
            // With C and A filed here and A and B read, the result is C, A, B: C is the local
            // copy, A the read one, and B follows because its id was not taken.
            std::vector<AppNotification> merged;
            QSet<QString> taken;
            for (const AppNotification& local : lists_[tab]) {
                const auto it = readAt.constFind(local.id);
                merged.push_back(it == readAt.constEnd() ? local : read[*it]);
                taken.insert(local.id);
            }
            for (AppNotification& n : read) {
                if (!taken.contains(n.id))
                    merged.push_back(std::move(n));
            }
            read = std::move(merged);
        }
        lists_[tab] = std::move(read);
    }
    touch(tab);
    emit changed();
}

void MessageCentreState::setCurrentTab(int tab)
{
    if (tab < 0 || tab >= kTabCount)
        return;
    currentTab_ = static_cast<Tab>(tab);
    emit changed();
    // A tab already read, or being read right now, is not read again on a visit. One whose read
    // failed still has loaded_ false, so opening it tries again.
    if (currentTab_ == inboxTab || loaded_[currentTab_] || reading_[currentTab_])
        return;
    runInBackground(currentTab_ == archivedTab ? loadArchived() : loadDeleted(),
                    QStringLiteral("MessageCentreState.setCurrentTab"));
}

// ---- the header

int MessageCentreState::unreadCount() const
{
    return static_cast<int>(
        std::count_if(inbox().begin(), inbox().end(), [](const AppNotification& n) { return !n.isRead; }));
}

QString MessageCentreState::titleText() const
{
    if (selectMode_)
        return QStringLiteral("%1 selected").arg(selected_.size());
    return QStringLiteral("Messages");
}

std::optional<QString> MessageCentreState::subtitleText() const
{
    if (selectMode_)
        return std::nullopt;
    const int unread = unreadCount();
    // An inbox that is empty or not read yet has no unread items either and gives this text too.
    if (unread == 0)
        return QStringLiteral("All caught up");
    return QStringLiteral("%1 unread").arg(unread);
}

// ---- local list updates

const AppNotification* MessageCentreState::find(Tab tab, const QString& id) const
{
    // The pointer leads into the list's own storage and is good only until that list changes, so
    // callers copy the item before they move it.
    const auto& list = lists_[tab];
    const auto it = std::find_if(list.begin(), list.end(), [&](const AppNotification& n) { return n.id == id; });
    return it == list.end() ? nullptr : &*it;
}

bool MessageCentreState::removeFrom(Tab tab, const QString& id)
{
    auto& list = lists_[tab];
    const auto it = std::remove_if(list.begin(), list.end(), [&](const AppNotification& n) { return n.id == id; });
    // An id that isn't in the list causes no signal, which lets softDelete() call this for both
    // the inbox and the archive.
    if (it == list.end())
        return false;
    list.erase(it, list.end());
    touch(tab);
    return true;
}

void MessageCentreState::putFirst(Tab tab, AppNotification n)
{
    auto& list = lists_[tab];
    // Dropping an older copy first keeps an id from standing in the list twice, for example when a
    // read already brought it in.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const AppNotification& o) { return o.id == n.id; }),
               list.end());
    list.insert(list.begin(), std::move(n));
    touch(tab);
}

void MessageCentreState::joinInbox(AppNotification n)
{
    auto& list = lists_[inboxTab];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const AppNotification& o) { return o.id == n.id; }),
               list.end());
    list.push_back(std::move(n));
    // An item that comes back goes to its place by creation time rather than to the top. Being
    // added last, it ends up after items with the same time.
    std::stable_sort(list.begin(), list.end(), newerFirst);
    touch(inboxTab);
}

QCoro::Task<> MessageCentreState::markUnread(QString id)
{
    QPointer<MessageCentreState> self(this);
    const AppNotificationRepository repository = repository_;
    // If the write throws, the coroutine ends here with the list untouched, and runAction() shows
    // the error. The other single-item writes follow the same order.
    co_await repository.markUnread(id);
    if (!self)
        co_return;
    for (AppNotification& n : lists_[inboxTab]) {
        if (n.id == id)
            n.isRead = false;
    }
    touch(inboxTab);
    emit changed();
}

QCoro::Task<> MessageCentreState::archiveItem(QString id)
{
    QPointer<MessageCentreState> self(this);
    const AppNotificationRepository repository = repository_;
    co_await repository.archive(id);
    if (!self)
        co_return;
    // The item may have left the inbox while the write was running, for instance by a second
    // action or a new read; then there is nothing to move.
    const AppNotification* item = find(inboxTab, id);
    if (!item)
        co_return;
    // Copied before removeFrom(), which would leave item pointing at an erased element. Filing
    // also marks the copy as read, so it comes back to the inbox as read.
    AppNotification filed = *item;
    filed.isArchived = true;
    filed.isRead = true;
    filed.archivedAt = Clock::now();
    removeFrom(inboxTab, id);
    putFirst(archivedTab, std::move(filed));
    emit changed();
}

QCoro::Task<> MessageCentreState::softDelete(QString id)
{
    QPointer<MessageCentreState> self(this);
    const AppNotificationRepository repository = repository_;
    co_await repository.softDelete(id);
    if (!self)
        co_return;
    const AppNotification* item = find(inboxTab, id);
    if (!item)
        item = find(archivedTab, id);
    if (!item)
        co_return;
    // isArchived is left as it was, because undelete() uses it to choose the list the item returns
    // to.
    AppNotification filed = *item;
    filed.isDeleted = true;
    filed.isRead = true;
    filed.deletedAt = Clock::now();
    removeFrom(inboxTab, id);
    removeFrom(archivedTab, id);
    putFirst(deletedTab, std::move(filed));
    emit changed();
}

QCoro::Task<> MessageCentreState::unarchive(QString id)
{
    QPointer<MessageCentreState> self(this);
    const AppNotificationRepository repository = repository_;
    co_await repository.unarchive(id);
    if (!self)
        co_return;
    const AppNotification* item = find(archivedTab, id);
    if (!item)
        co_return;
    AppNotification back = *item;
    back.isArchived = false;
    removeFrom(archivedTab, id);
    joinInbox(std::move(back));
    emit changed();
}

QCoro::Task<> MessageCentreState::undelete(QString id)
{
    QPointer<MessageCentreState> self(this);
    const AppNotificationRepository repository = repository_;
    co_await repository.undelete(id);
    if (!self)
        co_return;
    const AppNotification* item = find(deletedTab, id);
    if (!item)
        co_return;
    AppNotification back = *item;
    back.isDeleted = false;
    back.deletedAt.reset();
    removeFrom(deletedTab, id);
    // An item deleted from the archive still has isArchived set and goes first in the archived
    // list; one deleted from the inbox returns there in date order.
    if (back.isArchived)
        putFirst(archivedTab, std::move(back));
    else
        joinInbox(std::move(back));
    emit changed();
}

void MessageCentreState::showAsRead(const QString& id)
{
    bool found = false;
    for (AppNotification& n : lists_[inboxTab]) {
        if (n.id == id && !n.isRead) {
            n.isRead = true;
            found = true;
        }
    }
    // An item that is absent or already read causes no signals, so the screen isn't refreshed for
    // nothing.
    if (!found)
        return;
    touch(inboxTab);
    emit changed();
}

QCoro::Task<> MessageCentreState::markAllRead()
{
    QPointer<MessageCentreState> self(this);
    const AppNotificationRepository repository = repository_;
    co_await repository.markAllRead();
    if (!self)
        co_return;
    for (AppNotification& n : lists_[inboxTab])
        n.isRead = true;
    touch(inboxTab);
    emit changed();
}

QCoro::Task<> MessageCentreState::openItem(AppNotification notification)
{
    if (!tapRunner_)
        co_return;
    // A runner may be a lambda that is itself a coroutine and uses its captures after a wait. The
    // copy in this frame keeps them alive until the tap has ended.
    const TapRunner runner = tapRunner_;
    const QPointer<MessageCentreHost> host(this);
    QCoro::Task<> tap = runner(host, std::move(notification));
    co_await std::move(tap);
}

// ---- select mode

void MessageCentreState::enterSelectMode(const QString& id)
{
    if (selectMode_)
        return;
    selectMode_ = true;
    selected_ = {id};
    // Rows in all three tabs change, because menuItems() gives none in select mode, so touching
    // the current tab would not be enough.
    for (int tab = 0; tab < kTabCount; ++tab)
        touch(static_cast<Tab>(tab));
    emit changed();
}

void MessageCentreState::toggleSelection(const QString& id)
{
    if (!selectMode_)
        return;
    // remove() returns false when the id was not selected, which is the case for adding it. Taking
    // away the last id leaves select mode on, with "0 selected" as the title.
    if (!selected_.remove(id))
        selected_.insert(id);
    touch(currentTab_);
    emit changed();
}

void MessageCentreState::selectAll()
{
    if (!selectMode_)
        return;
    // The selection becomes exactly the current tab's items; ids picked in another tab are
    // dropped.
    selected_.clear();
    for (const AppNotification& n : lists_[currentTab_])
        selected_.insert(n.id);
    for (int tab = 0; tab < kTabCount; ++tab)
        touch(static_cast<Tab>(tab));
    emit changed();
}

void MessageCentreState::cancelSelection()
{
    if (!selectMode_)
        return;
    selectMode_ = false;
    selected_.clear();
    for (int tab = 0; tab < kTabCount; ++tab)
        touch(static_cast<Tab>(tab));
    emit changed();
}

QCoro::Task<> MessageCentreState::bulkArchive() { co_await bulk(true); }

QCoro::Task<> MessageCentreState::bulkDelete() { co_await bulk(false); }

QCoro::Task<> MessageCentreState::bulk(bool archive)
{
    QPointer<MessageCentreState> self(this);
    // The ids are copied out first, because cancelSelection() empties selected_. Selecting more
    // rows during the writes then has no effect on this action.
    const QStringList ids(selected_.begin(), selected_.end());
    cancelSelection();
    const AppNotificationRepository repository = repository_;
    // A QCoro task starts running when it is called, so the writes are under way together and the
    // loop further down collects their results.
    std::vector<QCoro::Task<>> writes;
    writes.reserve(ids.size());
    for (const QString& id : ids) {
        if (archive)
            writes.push_back(repository.archive(id));
        else
            writes.push_back(repository.softDelete(id));
    }
    // Every write is awaited before the first failure ends the action.
    std::exception_ptr failure;
    for (QCoro::Task<>& write : writes) {
        try {
            co_await std::move(write);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Thrown before self is checked, so the failure still reaches the log when the state has gone
    // in the meantime.
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        co_return;
    reloadAfterBulk();
}

void MessageCentreState::reloadAfterBulk()
{
    QPointer<MessageCentreState> self(this);
    // The lambda captures nothing and gets the state as a parameter, because parameters are kept
    // in the coroutine's frame while captures would die with the temporary lambda. The inbox is
    // read first, then the other lists one after the other, with the state checked again after
    // each wait.
    runInBackground(
        [](QPointer<MessageCentreState> state) -> QCoro::Task<> {
            if (!state)
                co_return;
            co_await state->load();
            // A list that was read (or holds items) is read again; one never
            // shown is still read when its tab is first shown.
            for (int at = archivedTab; at <= deletedTab; ++at) {
                const Tab tab = static_cast<Tab>(at);
                if (!state)
                    co_return;
                if (state->loaded_[tab] || !state->lists_[tab].empty())
                    co_await state->readList(tab, false);
            }
        }(self),
        QStringLiteral("MessageCentreState.reloadAfterBulk"));
}

// ---- menus

void MessageCentreState::runAction(QCoro::Task<> task, QString where)
{
    QPointer<MessageCentreState> self(this);
    // As above, what the coroutine needs comes in as parameters. The failure is logged even when
    // the state has gone; the signal needs a living state. An exception saying "timeout" reaches
    // the screen as "Error: timeout".
    runInBackground(
        [](QCoro::Task<> t, QPointer<MessageCentreState> state, QString at) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                log::logFailure(log::ui(), at, error);
                if (state)
                    emit state->failed(QStringLiteral("Error: ") + errorText(error));
            }
        }(std::move(task), self, std::move(where)),
        QString());
}

std::vector<MessageCentreState::MenuItem> MessageCentreState::menuItems(Tab tab, const AppNotification& n)
{
    std::vector<MenuItem> items;
    if (selectMode_)
        return items;
    // The entries run after this call has returned, so they capture a copy of the id, or of the
    // whole item for "Open game", and not the reference n.
    const QString id = n.id;
    const auto entry = [&](const char* icon, const char* label, std::function<void()> action, bool destructive) {
        items.push_back(MenuItem{QString::fromLatin1(icon), QString::fromLatin1(label), std::move(action), destructive});
    };
    switch (tab) {
    case inboxTab: {
        const QString game = gameIconForType(n.type);
        if (!game.isEmpty()) {
            items.push_back(MenuItem{game, QStringLiteral("Open game"),
                                     [this, n] { runAction(openItem(n), QStringLiteral("MessageCentreState.openItem")); },
                                     false});
        }
        if (n.isRead)
            entry("mark_email_unread", "Mark as unread",
                  [this, id] { runAction(markUnread(id), QStringLiteral("MessageCentreState.markUnread")); }, false);
        entry("archive", "Archive",
              [this, id] { runAction(archiveItem(id), QStringLiteral("MessageCentreState.archiveItem")); }, false);
        entry("delete_outline", "Delete",
              [this, id] { runAction(softDelete(id), QStringLiteral("MessageCentreState.softDelete")); }, true);
        break;
    }
    case archivedTab:
        entry("move_to_inbox", "Move to inbox",
              [this, id] { runAction(unarchive(id), QStringLiteral("MessageCentreState.unarchive")); }, false);
        entry("delete_outline", "Delete",
              [this, id] { runAction(softDelete(id), QStringLiteral("MessageCentreState.softDelete")); }, true);
        break;
    case deletedTab:
        entry("restore_from_trash", "Undelete",
              [this, id] { runAction(undelete(id), QStringLiteral("MessageCentreState.undelete")); }, false);
        break;
    }
    return items;
}

// ---- row rules

QString MessageCentreState::relativeTime(const std::optional<QDateTime>& time, const QDateTime& now)
{
    if (!time || !time->isValid())
        return QString();
    // Whole units, rounded towards zero; a time ahead of the clock is "now".
    const qint64 seconds = time->secsTo(now);
    // Division drops the remainder: 59 seconds give 0 minutes and "Just now", 3599 seconds "59m
    // ago", 90 minutes "1h ago", and 6 days 23 hours "6d ago". From 7 full days on, the date is
    // shown.
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    // The day is taken in local time, since it can differ from the stored zone's. Day and month
    // have no leading zero, as in 5/3/2024 for 5 March.
    const QDate date = time->toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QColor MessageCentreState::colourForType(const QString& type)
{
    const auto it = typeLooks().constFind(type);
    return QColor::fromRgba(it == typeLooks().constEnd() ? kOtherTypeColour : it->colour);
}

QString MessageCentreState::iconForType(const QString& type)
{
    const auto it = typeLooks().constFind(type);
    return QString::fromLatin1(it == typeLooks().constEnd() ? "notifications" : it->icon);
}

QString MessageCentreState::gameIconForType(const QString& type)
{
    // This is the menu's icon, which can differ from the row's: battleships_turn has gps_fixed in
    // typeLooks() but sailing here. An empty result makes menuItems() leave out "Open game", so a
    // new game type needs an entry in both places.
    if (type == u"battleships_invite" || type == u"battleships_turn")
        return QStringLiteral("sailing");
    if (type == u"connect4_invite" || type == u"connect4_turn")
        return QStringLiteral("grid_4x4");
    if (type == u"ws_duel_invite" || type == u"ws_duel_turn" || type == u"ws_realtime_invite"
        || type == u"ws_realtime_turn")
        return QStringLiteral("search");
    return QString();
}

} // namespace orvello
