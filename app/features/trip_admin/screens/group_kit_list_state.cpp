/*
 * Keeps a group's shared kit list from two independent sources: a read of the group, which settles
 * the member names and the admin flag, and an item stream, whose deliveries replace the whole
 * list. The person's actions ask through prompts_ and write through the backend without touching
 * items_; the stream brings the result back. Reordering differs: it changes items_ first and
 * returns to delivered_ if the write fails. The state can be destroyed while a coroutine is
 * suspended, so coroutines keep copies in their frame and check a QPointer before using members
 * again.
 */
#include "app/features/trip_admin/screens/group_kit_list_state.h"

#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "platform/core/service_error.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

BannerRequest groupKitErrorBanner(const QString& text)
{
    BannerRequest request;
    request.text = text;
    request.error = true;
    return request;
}

// What a person reads: the sentence of a service's refusal, without its
// code.
QString groupKitErrorText(const std::exception& e)
{
    // The pointer form of the cast gives null for other exception types instead of throwing, so
    // those fall through to what().
    if (const auto* service = dynamic_cast<const platform::ServiceError*>(&e))
        return service->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QString groupKitMemberName(const User& user)
{
    // Trimming serves the test alone: a name of three blanks falls through to the e-mail address,
    // while " Ann" is returned with its blank.
    if (user.displayName && !user.displayName->trimmed().isEmpty())
        return *user.displayName;
    if (!user.email.isEmpty())
        return user.email;
    return user.id;
}

QString groupKitTitleLine(const GroupKitItem& item) { return kitQuantityTitleLine(item.title, item.quantity); }

QString groupKitAssigneeNames(const GroupKitItem& item, const std::map<QString, QString>& names)
{
    QStringList shown;
    // Ids without a name are passed over: assignees a, x, b with names for a (Ann) and b (Bo) give
    // "Ann, Bo".
    for (const QString& uid : item.assignedTo)
        if (const auto it = names.find(uid); it != names.end())
            shown << it->second;
    return shown.join(u", "_s);
}

QString groupKitProvidedText(int provided, int total) { return u"%1 / %2 provided"_s.arg(provided).arg(total); }

void GroupKitAssigneeSelection::set(const QString& uid, bool ticked)
{
    // A call that changes nothing must leave the order alone, and this also keeps an id from being
    // listed twice. From a, b, c, unticking and reticking a gives b, c, a.
    if (ticked == ids_.contains(uid))
        return;
    if (ticked)
        ids_ << uid;
    else
        ids_.removeAll(uid);
}

std::optional<GroupKitItem> groupKitItemFromDraft(
    const std::optional<GroupKitItem>& existing, const GroupKitItemDraft& draft, const QString& uid)
{
    const QString title = draft.title.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    // Starting from the existing item carries over the fields that the draft has no value for.
    GroupKitItem item = existing.value_or(GroupKitItem {});
    if (!existing) {
        item.id.clear();
        item.isProvided = false;
        item.addedBy = uid;
        item.sortOrder = 0;
    }
    item.title = title;
    const QString notes = draft.notes.trimmed();
    // Blank notes become an absent value, so emptying the field in the dialog removes the notes.
    item.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    // The quantity is read as 64 bits and capped before the narrowing cast: 5000000000 is stored
    // as 2147483647 instead of wrapping.
    item.quantity = static_cast<int>(std::min<qint64>(readKitQuantity(draft.quantity), std::numeric_limits<int>::max()));
    item.assignedTo = draft.assignedTo;
    return item;
}

std::vector<GroupKitItem> movedGroupKitItems(std::vector<GroupKitItem> items, int from, int drop)
{
    const int count = static_cast<int>(items.size());
    // `drop` may equal the count, which is the gap after the last item, but `from` may not. An
    // empty list has no valid `from` and comes back as it is.
    if (from < 0 || from >= count || drop < 0 || drop > count)
        return items;
    GroupKitItem moving = std::move(items[static_cast<size_t>(from)]);
    items.erase(items.begin() + from);
    // Taking the item out closes its place, so gaps behind it shift down by one. In A, B, C, D,
    // moving 0 to gap 3 inserts at 2 and gives B, C, A, D; moving 3 to gap 1 needs no shift and
    // gives A, D, B, C.
    const int at = drop > from ? drop - 1 : drop;
    items.insert(items.begin() + at, std::move(moving));
    return items;
}

// ---- State ----

GroupKitListState::GroupKitListState(
    QString groupId, QString groupName, std::unique_ptr<GroupKitListBackend> backend, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , groupName_(std::move(groupName))
    , backend_(std::move(backend))
{
    // One timeout per failure: streamFailed starts the timer again if the new subscription fails
    // too.
    resubscribe_.setSingleShot(true);
    resubscribe_.setInterval(kResubscribeMs);
    connect(&resubscribe_, &QTimer::timeout, this, &GroupKitListState::subscribe);
}

GroupKitListState::~GroupKitListState() = default;

QString GroupKitListState::title() const { return groupName_ + u" \u2014 Group Kit"_s; }

void GroupKitListState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(loadMeta(), u"GroupKitListState.loadMeta"_s);
    subscribe();
}

// The group read and the stream fail separately, so each is repeated only if it has an error.
// metaRunning_ keeps a second tap from starting another group read beside a running one.
void GroupKitListState::retry()
{
    if (!loadError_.isEmpty() && !metaRunning_)
        runInBackground(loadMeta(), u"GroupKitListState.loadMeta"_s);
    if (!listError_.isEmpty()) {
        // A retry still pending on the timer would otherwise drop the fresh subscription and make
        // yet another.
        resubscribe_.stop();
        subscribe();
    }
}

// The pointer leads into items_, so it is good only until the next delivery or reorder. Coroutines
// must copy what they need from it before they suspend.
const GroupKitItem* GroupKitListState::item(const QString& itemId) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const GroupKitItem& i) { return i.id == itemId; });
    return it == items_.end() ? nullptr : &*it;
}

int GroupKitListState::providedCount() const
{
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const GroupKitItem& i) { return i.isProvided; }));
}

GroupKitMembers GroupKitListState::members() const { return GroupKitMembers {members_, names_}; }

// Reads the group first, since its member ids are needed for the second read, the users. Failure
// of the first ends in loadError_; failure of the second still finishes, with no names.
QCoro::Task<> GroupKitListState::loadMeta()
{
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    const QString groupId = groupId_;
    metaRunning_ = true;
    // True only on a retry: the screen goes back from the error to loading. On the first run
    // loading_ is already set, so there is nothing to announce.
    if (!loadError_.isEmpty()) {
        loadError_.clear();
        loading_ = true;
        emit metaChanged();
    }
    const QString uid = backend->currentUserId();
    std::optional<docstore::Map> group;
    QString error;
    try {
        group = co_await backend->getGroup(groupId);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"GroupKitListState.loadMeta", e);
        error = groupKitErrorText(e);
    }
    // After a suspension `this` may be gone, so no member may be touched before this check. The
    // handler above keeps to locals for the same reason.
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        // Waiting on would show a spinner for ever; the person can retry.
        metaRunning_ = false;
        loading_ = false;
        loadError_ = u"Could not load the group: "_s + error;
        emit metaChanged();
        co_return;
    }
    // A missing document goes on as an empty map and is not treated as a load error.
    const docstore::Map data = group.value_or(docstore::Map {});
    const QStringList admins = GroupRepository::adminsFromData(data);
    const QStringList memberIds = fields::stringList(data, "members");
    std::vector<User> users;
    try {
        users = co_await backend->getUsersByIds(memberIds);
    } catch (const std::exception& e) {
        // Names are a nicety: without them the list works, unassigned.
        log::logFailure(log::ui(), u"GroupKitListState.loadMeta", e);
    }
    if (!self)
        co_return;
    std::map<QString, QString> names;
    for (const User& user : users)
        names[user.id] = groupKitMemberName(user);
    // Keeps the group's order, which the name map, sorted by id, would lose, and drops repeats:
    // ids c, a, c, b with names for a and c give c, a.
    QStringList members;
    for (const QString& id : memberIds)
        if (names.count(id) && !members.contains(id))
            members << id;
    // With nobody signed in the id is empty, and that must not match an empty entry among the
    // admins. The fields are all set before the signals, so slots see them agree.
    admin_ = !uid.isEmpty() && admins.contains(uid);
    names_ = std::move(names);
    members_ = std::move(members);
    loading_ = false;
    metaRunning_ = false;
    emit metaChanged();
    // The cards' names and buttons follow who the person is.
    emit itemsChanged();
}

void GroupKitListState::subscribe()
{
    const QPointer<GroupKitListState> self(this);
    // The old registration goes first, so that two streams don't both deliver into this state.
    listener_.remove();
    try {
        listener_ = backend_->streamItems(
            groupId_,
            [self](std::vector<GroupKitItem> items) {
                if (self)
                    self->applyItems(std::move(items));
            },
            [self](QString error) {
                if (self)
                    self->streamFailed(error);
            });
    } catch (const std::exception& e) {
        // A subscription that throws at once takes the same path as one that fails later, so it is
        // retried as well.
        streamFailed(groupKitErrorText(e));
    }
}

void GroupKitListState::streamFailed(const QString& error)
{
    log::logFailure(log::ui(), u"GroupKitListState.streamItems", error);
    // Must be read before the next line fills listError_. Of three failures in a row, the first
    // alone raises the banner and metaChanged; the later ones just replace the text.
    const bool first = listError_.isEmpty();
    listError_ = u"Could not load the kit list: "_s + error;
    if (first) {
        // Items already shown stay; the person hears once, not per retry.
        if (delivered_ && prompts_.showBanner)
            prompts_.showBanner(groupKitErrorBanner(listError_));
        emit metaChanged();
    }
    // Starting a running QTimer restarts its interval, so a burst of errors would keep pushing the
    // retry back.
    if (!resubscribe_.isActive())
        resubscribe_.start();
}

void GroupKitListState::applyItems(std::vector<GroupKitItem> items)
{
    // Copied before the move below empties `items`. Even an empty list counts as a delivery, since
    // the optional then holds a value.
    delivered_ = items;
    items_ = std::move(items);
    if (!listError_.isEmpty()) {
        listError_.clear();
        emit metaChanged();
    }
    emit itemsChanged();
}

void GroupKitListState::failed(const char* where, const QString& text, const std::exception& e)
{
    log::logFailure(log::ui(), QString::fromLatin1(where), e);
    if (prompts_.showBanner)
        prompts_.showBanner(groupKitErrorBanner(text + u" "_s + groupKitErrorText(e)));
}

// The id is taken by value because the coroutine's frame must own it across the suspension; a
// reference could outlive the caller's string.
QCoro::Task<> GroupKitListState::toggleProvided(QString itemId)
{
    const GroupKitItem* shown = item(itemId);
    if (!shown)
        co_return;
    // The wanted value is fixed from what is shown, so two quick taps before a delivery both ask
    // for the same value and don't undo each other.
    const bool provided = !shown->isProvided;
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    const QString groupId = groupId_;
    try {
        // The tick shows once the stream brings it back.
        co_await backend->setProvided(groupId, itemId, provided);
    } catch (const std::exception& e) {
        if (self)
            self->failed("GroupKitListState.toggleProvided", u"Could not change the item."_s, e);
    }
}

QCoro::Task<> GroupKitListState::addItem()
{
    if (!prompts_.editItem)
        co_return;
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    // The copy keeps the prompt's function alive while its dialog is awaited, even if setPrompts
    // replaces prompts_ or the state is destroyed.
    const GroupKitListPrompts prompts = prompts_;
    const GroupKitMembers offered = members();
    const std::optional<GroupKitItem> none;
    const std::optional<GroupKitItemDraft> draft = co_await prompts.editItem(none, offered);
    if (!self || !draft)
        co_return;
    const std::optional<GroupKitItem> made = groupKitItemFromDraft(none, *draft, backend->currentUserId());
    // A blank title ends here quietly, with neither a write nor a banner.
    if (!made)
        co_return;
    const QString groupId = groupId_;
    const GroupKitItem adding = *made;
    try {
        co_await backend->addItem(groupId, adding);
    } catch (const std::exception& e) {
        if (self)
            self->failed("GroupKitListState.addItem", u"Could not add the item."_s, e);
    }
}

QCoro::Task<> GroupKitListState::editItem(QString itemId)
{
    const GroupKitItem* shown = item(itemId);
    if (!admin_ || !shown || !prompts_.editItem)
        co_return;
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    const GroupKitListPrompts prompts = prompts_;
    const GroupKitMembers offered = members();
    // A copy, because a delivery during the dialog replaces items_ and leaves `shown` dangling.
    const std::optional<GroupKitItem> opened = *shown;
    const std::optional<GroupKitItemDraft> draft = co_await prompts.editItem(opened, offered);
    if (!self || !draft)
        co_return;
    // Others may have ticked or moved the item while the dialog was open:
    // the dialog changes only what it shows.
    std::optional<GroupKitItem> base = opened;
    // Looked up afresh by id: if the item was opened unticked and has been ticked since, saving
    // new notes keeps it ticked.
    if (const GroupKitItem* now = self->item(itemId)) {
        base->isProvided = now->isProvided;
        base->sortOrder = now->sortOrder;
    }
    const std::optional<GroupKitItem> made = groupKitItemFromDraft(base, *draft, backend->currentUserId());
    if (!made)
        co_return;
    const QString groupId = groupId_;
    const GroupKitItem updating = *made;
    try {
        co_await backend->updateItem(groupId, updating);
    } catch (const std::exception& e) {
        if (self)
            self->failed("GroupKitListState.editItem", u"Could not save the item."_s, e);
    }
}

QCoro::Task<> GroupKitListState::removeItem(QString itemId)
{
    const GroupKitItem* shown = item(itemId);
    if (!admin_ || !shown || !prompts_.confirmRemove)
        co_return;
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    const GroupKitListPrompts prompts = prompts_;
    const GroupKitItem asked = *shown;
    const bool confirmed = co_await prompts.confirmRemove(asked);
    if (!self || !confirmed)
        co_return;
    const QString groupId = groupId_;
    try {
        co_await backend->deleteItem(groupId, itemId);
    } catch (const std::exception& e) {
        if (self)
            self->failed("GroupKitListState.removeItem", u"Could not remove the item."_s, e);
    }
}

QCoro::Task<> GroupKitListState::pasteItems()
{
    if (!admin_ || !prompts_.pasteItems)
        co_return;
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    const GroupKitListPrompts prompts = prompts_;
    const QString uid = backend->currentUserId();
    const std::optional<std::vector<GroupKitItem>> pasted = co_await prompts.pasteItems(uid);
    if (!self || !pasted || pasted->empty())
        co_return;
    const QString groupId = groupId_;
    const std::vector<GroupKitItem> items = *pasted;
    try {
        co_await backend->addItems(groupId, items);
    } catch (const std::exception& e) {
        if (self)
            self->failed("GroupKitListState.pasteItems", u"Could not add the items."_s, e);
        // Leaves before the success banner; failed() has already told the person.
        co_return;
    }
    if (!self || !prompts.showBanner)
        co_return;
    BannerRequest done;
    done.text = u"Added "_s + kitItemCount(static_cast<qsizetype>(items.size())) + u"."_s;
    prompts.showBanner(std::move(done));
}

void GroupKitListState::moveItem(int from, int drop)
{
    const int count = static_cast<int>(items_.size());
    // The gaps just before and just after a row both leave it in place: row 1 dropped into gap 1
    // or 2 changes nothing, so nothing is written.
    if (!admin_ || from < 0 || from >= count || drop < 0 || drop > count || drop == from || drop == from + 1)
        return;
    items_ = movedGroupKitItems(std::move(items_), from, drop);
    // The whole order is sent, not just the moved item, and is gathered after the move.
    QStringList ids;
    for (const GroupKitItem& item : items_)
        ids << item.id;
    emit itemsChanged();
    runInBackground(writeReorder(std::move(ids)), u"GroupKitListState.reorder"_s);
}

QCoro::Task<> GroupKitListState::writeReorder(QStringList ids)
{
    const QPointer<GroupKitListState> self(this);
    const std::shared_ptr<GroupKitListBackend> backend = backend_;
    const QString groupId = groupId_;
    try {
        co_await backend->reorder(groupId, ids);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        self->failed("GroupKitListState.reorder", u"Could not save the new order."_s, e);
        // Nothing was stored, so no delivery will put the stored order back.
        if (self->delivered_) {
            self->items_ = *self->delivered_;
            emit self->itemsChanged();
        }
    }
}

} // namespace orvello
