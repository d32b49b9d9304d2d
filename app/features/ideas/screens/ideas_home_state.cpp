/*
 * Keeps the state of the ideas home and of the list dialogs, apart from any widget. Starting the
 * home opens a live stream whose snapshots replace the shown lists and emit a signal; a stream
 * error arms a timer that subscribes again. The view is picked from those lists and the welcome
 * flag. A reorder changes the shown lists first and is stored in the background, while a deletion
 * waits for the stream to take the card away. Coroutines that change the state after a wait check
 * a QPointer to it first, since it may be destroyed meanwhile.
 */
#include "app/features/ideas/screens/ideas_home_state.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Shared by loadWelcomeState and dismissWelcome: with different keys, a dismissed welcome would
// return at the next start.
const QString kIdeasWelcomeKey = u"ideas"_s;

// Started without waiting: it owns its repository, so it may outlive the
// screen that started it.
QCoro::Task<> storeIdeaListOrder(IdeaRepository repository, QStringList ids) { co_await repository.reorderLists(std::move(ids)); }

} // namespace

// Three documents, one without the key, one holding null and one holding "t1", give open 2 and
// converted 1.
IdeaCounts IdeaCounts::of(const docstore::QuerySnapshot& snapshot)
{
    IdeaCounts counts;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        const auto it = data.find(u"convertedToTaskListId"_s);
        if (it == data.end() || it->second.isNull())
            ++counts.open;
        else
            ++counts.converted;
    }
    return counts;
}

IdeasHomePrompts defaultIdeasHomePrompts(QWidget* dialogParent)
{
    IdeasHomePrompts prompts;
    // The prompts may be used after the widget is gone, so it is held weakly and the dialog then
    // opens without a parent.
    const QPointer<QWidget> parent(dialogParent);
    prompts.confirmDelete = [parent](IdeaList list) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Delete list"_s;
        options.message = IdeasHomeState::deleteMessage(list.name);
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        // Read before the wait: a lambda's captures live in the lambda object, not in the
        // coroutine's frame, so they may not be there afterwards.
        options.parent = parent ? parent->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    return prompts;
}

// ---- The home ----

IdeasHomeState::IdeasHomeState(std::optional<QString> householdId, QObject* parent)
    : QObject(parent)
    , householdId_(std::move(householdId))
{
    // An empty id counts as none, so subscribe follows the user's own lists instead of asking for
    // a household without an id.
    if (householdId_ && householdId_->isEmpty())
        householdId_.reset();
    // One error gives one new attempt, 3000 ms later. A repeating timer would go on replacing a
    // stream that had recovered.
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, &IdeasHomeState::subscribe);
}

IdeasHomeState::~IdeasHomeState() = default;

void IdeasHomeState::start()
{
    if (started_)
        return;
    started_ = true;
    subscribe();
    runInBackground(loadWelcomeState(), u"IdeasHomeState.loadWelcomeState"_s);
}

IdeasHomeView IdeasHomeState::view() const
{
    // Tested before the flag, so without lists the answer is noLists even when the welcome was
    // dismissed. The same holds until the first snapshot arrives, as lists_ starts empty.
    if (lists_.empty())
        return IdeasHomeView::noLists;
    return welcomeSeen_ ? IdeasHomeView::cards : IdeasHomeView::welcome;
}

void IdeasHomeState::subscribe()
{
    // Also reached from the retry timer, so the previous registration goes first; otherwise two
    // streams could feed applyLists.
    listener_.remove();
    const QPointer<IdeasHomeState> self(this);
    IdeaRepository::SnapshotHandler onLists = [self](const docstore::QuerySnapshot& snapshot) {
        if (self)
            self->applyLists(IdeaRepository::listsFromSnapshot(snapshot));
    };
    // The cards shown stay while the stream is down; it is tried again
    // after every error, however many come.
    IdeaRepository::ErrorHandler retry = [self](const docstore::StoreError& e) {
        log::logFailure(log::ui(), u"IdeasHomeState.subscribe", e);
        // Starting a running timer restarts it, so errors in quick succession lead to one attempt,
        // 3000 ms after the last.
        if (self)
            self->retryTimer_.start();
    };
    // An exception thrown while opening the stream does not pass through the retry handler, so the
    // catch arms the timer itself. Without that the home would stay without a stream.
    try {
        if (householdId_)
            listener_ = repository_.streamHouseholdLists(*householdId_, std::move(onLists), std::move(retry));
        else
            listener_ = repository_.streamMyLists(std::move(onLists), std::move(retry));
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeasHomeState.subscribe", e);
        retryTimer_.start();
    }
}

void IdeasHomeState::applyLists(std::vector<IdeaList> lists)
{
    // A snapshot equal to what is shown emits nothing. That includes an empty first snapshot,
    // because lists_ starts empty.
    if (lists == lists_)
        return;
    lists_ = std::move(lists);
    emit listsChanged();
}

QCoro::Task<> IdeasHomeState::loadWelcomeState()
{
    const QPointer<IdeasHomeState> self(this);
    const UserRepository users;
    // A failed read answers false: the welcome shows again rather than
    // never.
    const bool seen = co_await users.getWelcomeSeen(kIdeasWelcomeKey);
    // A stored true needs no call, since welcomeSeen_ already starts as true; only a false changes
    // what is shown.
    if (!self || seen)
        co_return;
    applyWelcomeSeen(false);
}

void IdeasHomeState::applyWelcomeSeen(bool seen)
{
    if (welcomeSeen_ == seen)
        return;
    welcomeSeen_ = seen;
    emit welcomeChanged();
}

QCoro::Task<> IdeasHomeState::dismissWelcome()
{
    const QPointer<IdeasHomeState> self(this);
    const UserRepository users;
    // Saved before the flag turns, so the welcome stays up during the write, and also afterwards
    // should the save throw.
    co_await users.saveWelcomeSeen(kIdeasWelcomeKey);
    if (self)
        applyWelcomeSeen(true);
}

// With A, B, C, D, moving from 0 to 3 gives B, C, A, D, and moving from 3 to 1 gives A, D, B, C.
std::vector<IdeaList> IdeasHomeState::movedLists(std::vector<IdeaList> lists, int from, int to)
{
    const int count = static_cast<int>(lists.size());
    // Also catches an empty vector, so below this point count is at least 1 and the bounds of the
    // clamp are in order.
    if (from < 0 || from >= count)
        return lists;
    IdeaList moving = std::move(lists[static_cast<size_t>(from)]);
    lists.erase(lists.begin() + from);
    // Taking the card out shifts the later places down by one, hence to - 1 when moving towards
    // the end. The upper bound, count - 1, is the size after the erase, so the card can still go
    // last.
    const int at = std::clamp(from < to ? to - 1 : to, 0, count - 1);
    lists.insert(lists.begin() + at, std::move(moving));
    return lists;
}

// With four lists, moveDown(1) arrives as from 1, to 3 and the card lands at index 2. moveDown(3)
// arrives with to 5 and moveUp(0) with to -1; both are refused.
void IdeasHomeState::moveList(int from, int to)
{
    const int count = static_cast<int>(lists_.size());
    // An arrow past either end, or a drop where the card already stands:
    // nothing moves and nothing is written.
    if (from < 0 || from >= count || to < 0 || to > count || to == from || to == from + 1)
        return;
    lists_ = movedLists(std::move(lists_), from, to);
    // The ids of all lists are handed over in their new order, not just the one that moved.
    QStringList ids;
    for (const IdeaList& list : lists_)
        ids << list.id;
    emit listsChanged();
    runInBackground(storeIdeaListOrder(repository_, std::move(ids)), u"IdeasHomeState.reorderLists"_s);
}

QCoro::Task<> IdeasHomeState::deleteListDialog(IdeaList list)
{
    const QPointer<IdeasHomeState> self(this);
    // Copied before the first wait, because the home may be closed while the dialog is open or the
    // deletion is running.
    const IdeaRepository repository = repository_;
    const auto confirm = prompts_.confirmDelete;
    if (!confirm)
        co_return;
    const std::optional<bool> answer = co_await confirm(list);
    // No answer counts as a refusal. The deletion also does not begin when the home went away
    // while the question was open.
    if (!self || !answer || !*answer)
        co_return;
    // Empty stands for success. Once begun, the deletion runs on without the home, but its failure
    // is then not shown.
    QString failure;
    try {
        co_await repository.deleteList(list.id);
    } catch (...) {
        failure = log::shownText(std::current_exception());
    }
    // The card goes through the stream; only a refusal is told.
    if (!self || failure.isEmpty() || !prompts_.showBanner)
        co_return;
    BannerRequest request;
    request.text = u"Error deleting list: "_s + failure;
    prompts_.showBanner(std::move(request));
}

std::vector<HelpSection> IdeasHomeState::helpSections()
{
    return {
        {u"add_circle"_s, u"Creating a List"_s,
            u"Tap + to create a new ideas list. Give it a name and choose an accent colour to distinguish it at a "
            u"glance."_s},
        {u"lightbulb"_s, u"Adding Ideas"_s,
            u"Open a list and tap + to capture a new idea. Add a title, an optional description, and a tag to find "
            u"related ideas again."_s},
        {u"thumb_up"_s, u"Voting"_s,
            u"Tap the thumbs-up or thumbs-down icon on any idea to vote it up or down. Voting helps surface the "
            u"strongest suggestions when collaborating with a group."_s},
        {u"group"_s, u"Sharing with a Group"_s,
            u"Link an ideas list to one of your groups from the list settings menu. All group members will then be "
            u"able to view, add ideas and vote."_s},
        {u"flag"_s, u"Tracking Progress"_s,
            u"Turn an idea into a task in one of your to-do lists when it is ready to become a real plan or "
            u"project. Each list's card counts its open and converted ideas."_s},
    };
}

EmptyStateGuideOptions IdeasHomeState::guideOptions()
{
    EmptyStateGuideOptions o;
    o.icon = u"lightbulb"_s;
    o.title = u"Welcome to My Ideas"_s;
    o.description
        = u"Capture ideas before they slip away, then develop, share and vote on them with others."_s;
    o.points = {
        {u"folder"_s, u"Organised lists"_s,
            u"Group ideas into themed lists \u2014 Holiday Plans, Work Projects, Home Improvements and more."_s},
        {u"thumb_up"_s, u"Voting"_s,
            u"Promote ideas up or demote ones that don't fit to surface the best suggestions."_s},
        {u"group"_s, u"Shared boards"_s, u"Link a list to a group so every member can add ideas and vote together."_s},
        {u"flag"_s, u"Turn into tasks"_s,
            u"Turn an idea into a to-do task when it is ready, and see how many each list has converted."_s},
    };
    o.hint = u"Tap + to create your first ideas list"_s;
    return o;
}

QString IdeasHomeState::membersText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" member"_s : u" members"_s);
}

QString IdeasHomeState::deleteMessage(const QString& listName)
{
    return u"Permanently delete \""_s + listName + u"\" and all its ideas? This cannot be undone."_s;
}

// ---- The list dialogs ----

IdeaListDialogState::IdeaListDialogState(
    IdeaListDialogContext context, std::optional<IdeaList> list, QObject* parent)
    : ListDialogState(list.has_value(), list ? list->colorValue : IdeaList::kDefaultColorValue,
          list ? list->linkedGroupId : std::nullopt, parent)
    , context_(std::move(context))
    , list_(std::move(list))
{
    // The base class has already taken the colour and group from the list, as bases are
    // initialised before list_ moves it away. An empty household id becomes none here too, so
    // write does not pass an empty one to createList.
    if (context_.householdId && context_.householdId->isEmpty())
        context_.householdId.reset();
}

QString IdeaListDialogState::title() const { return isEdit() ? u"Edit list"_s : u"New ideas list"_s; }

QCoro::Task<> IdeaListDialogState::loadGroupName()
{
    if (!list_ || !list_->linkedGroupId)
        co_return;
    const QPointer<IdeaListDialogState> self(this);
    // Kept to compare with groupId_ after the wait: if the person unlinks or picks another group
    // meanwhile, the late name is dropped.
    const QString groupId = *list_->linkedGroupId;
    const GroupRepository groups;
    const std::optional<docstore::DocumentSnapshot> group = co_await groups.getGroup(groupId);
    // An unreadable group ends here without a signal, leaving the chip as it was.
    if (!self || !group)
        co_return;
    const std::optional<QString> name = fields::optString(group->data(), "name");
    // Only while the chip still shows that group and no picked name has
    // taken its place.
    if (!name || name->isEmpty() || groupId_ != groupId || groupName_)
        co_return;
    groupName_ = *name;
    emit changed();
}

QCoro::Task<> IdeaListDialogState::write(QString name, std::optional<QString> about)
{
    // The working values are copied before the first wait, so further edits in the dialog, or its
    // closing, cannot alter what is being stored.
    const IdeaRepository repository = repository_;
    const qint64 color = color_;
    const std::optional<QString> groupId = groupId_;
    const std::optional<QStringList> groupMembers = groupMembers_;
    // A new list takes its group and household in the one create call, whereas an edit stores the
    // group link separately and leaves the household alone.
    if (!list_) {
        const std::optional<QString> household = context_.householdId;
        static_cast<void>(co_await repository.createList(name, color, groupMembers, groupId, about, household));
        co_return;
    }
    const IdeaList list = *list_;
    // Compares the chosen group with the one the list had when the dialog opened, and does so
    // before the waits for the same reason as the copies above.
    const ListGroupLinkChange link = groupLinkChange(list.linkedGroupId);
    // The texts and colour go first. If this throws, the link is not touched; if the link call
    // below throws, this update has already been made.
    co_await repository.updateList(list.id, name, about, color);
    if (link.kind == ListGroupLinkChange::Kind::link) {
        co_await repository.linkGroup(list.id, link.groupId, link.members);
    } else if (link.kind == ListGroupLinkChange::Kind::unlink) {
        const QString me = signedInUserId();
        co_await repository.unlinkGroup(list.id, me);
    }
}

} // namespace orvello
