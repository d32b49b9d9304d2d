/*
 * Keeps the member list, the delayed user search and the group sync of one shared list, and
 * reports each step through changed(), after which a view reads body() and the getters again.
 * Typing restarts a timer whose end runs the search. Adds, removals and guests share busy_, while
 * a sync has syncing_; once written, they reload through loadMembers() instead of editing members_
 * in place. The work is done in coroutines that can outlive this object, so they hold a QPointer
 * and test it before touching fields after a wait.
 */
#include "app/shared/widgets/list_members_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

namespace {

// A missing, empty or blank name counts as no name. The trimming is for this test only:
// memberLabel() returns the name as it is stored.
bool hasName(const User& user) { return user.displayName && !user.displayName->trimmed().isEmpty(); }

} // namespace

ListMembersState::ListMembersState(
    ListMembersSubject subject, ListMembersRules rules, std::unique_ptr<ListMembersBackend> backend, QObject* parent)
    : QObject(parent)
    , subject_(std::move(subject))
    , rules_(std::move(rules))
    , backend_(std::move(backend))
{
    ownUid_ = backend_->currentUserId();
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDelayMs);
    // The query is read when the timer fires, not when it was started, so the search runs on the
    // latest text.
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        runInBackground(runSearch(query_.trimmed()), taskName("search"));
    });
}

ListMembersState::~ListMembersState() { searchTimer_.stop(); }

// The two loads run side by side and may end in either order; each emits changed() for its own
// part.
void ListMembersState::start()
{
    runInBackground(loadMembers(), taskName("loadMembers"));
    if (isLinked())
        runInBackground(loadGroupName(), taskName("loadGroupName"));
}

// ---- What the screen shows ----

ListMembersState::Body ListMembersState::body() const
{
    // The order matters: a running change hides everything, then a search in the field wins over
    // the member list, even while the members are still loading.
    if (busy_)
        return Body::progress;
    if (!query_.isEmpty()) {
        if (searching_)
            return Body::progress;
        return results_.empty() ? Body::noResults : Body::results;
    }
    if (loading_)
        return Body::progress;
    return members_.empty() ? Body::noMembers : Body::members;
}

QString ListMembersState::headerTitle() const { return QStringLiteral("Members \u2014 ") + subject_.name; }

QString ListMembersState::linkedGroupText() const
{
    if (!isLinked())
        return {};
    if (!linkedGroupName_)
        return QStringLiteral("Linked to a group. Tap Sync to refresh members.");
    return QStringLiteral("Linked to \"") + *linkedGroupName_ + QStringLiteral("\". Tap Sync to refresh members.");
}

QString ListMembersState::noResultsText() const
{
    return QStringLiteral("No users found matching \"") + query_ + QStringLiteral("\"");
}

bool ListMembersState::showsRemoveButton(const User& member) const
{
    // With two members, the user and the creator, no row gets a button unless creatorRemovable is
    // set.
    return member.id != ownUid_ && members_.size() > 1 && (rules_.creatorRemovable || !isOwner(member));
}

bool ListMembersState::hasDisplayName(const User& user) { return hasName(user); }

QString ListMembersState::memberLabel(const User& user) { return hasName(user) ? *user.displayName : user.email; }

QString ListMembersState::avatarLetter(const User& user)
{
    const QString label = memberLabel(user);
    return label.isEmpty() ? QStringLiteral("?") : label.left(1).toUpper();
}

QString ListMembersState::guestInputError(const QString& name, const QString& email)
{
    // The name is tested first, so only one complaint comes back at a time. An empty address
    // passes, as it is optional.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Name is required");
    const QString address = email.trimmed();
    if (!address.isEmpty() && !isValidEmail(address))
        return QStringLiteral("Enter a valid email address");
    return {};
}

QString ListMembersState::taskName(const char* what) const
{
    return rules_.logName + u'.' + QLatin1StringView(what);
}

void ListMembersState::banner(QString text) const
{
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = std::move(text);
    prompts_.showBanner(std::move(request));
}

// ---- Loading ----

QCoro::Task<> ListMembersState::loadMembers()
{
    QPointer<ListMembersState> self(this);
    // This copy keeps the backend alive until the coroutine ends, even if the state is destroyed
    // during a wait.
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    const std::optional<QStringList> stored = co_await backend->storedMembers(subject_.id);
    if (!self)
        co_return;
    // Only an unreadable list falls back to the members given at opening; a stored list that is
    // empty is taken as it is.
    const QStringList ids = stored ? *stored : subject_.members;
    std::vector<User> users = co_await backend->usersByIds(ids);
    if (!self)
        co_return;
    members_ = std::move(users);
    loading_ = false;
    emit changed();
}

QCoro::Task<> ListMembersState::loadGroupName()
{
    QPointer<ListMembersState> self(this);
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    const QString groupId = subject_.linkedGroupId.value_or(QString());
    const std::optional<ListLinkedGroup> group = co_await backend->linkedGroup(groupId);
    if (!self || !group)
        co_return;
    // A group that was read but has no name still gets a label. When no group was read, the name
    // stays unset and linkedGroupText() uses its general wording.
    linkedGroupName_ = group->name && !group->name->isEmpty() ? *group->name : QStringLiteral("Linked group");
    emit changed();
}

// ---- Search ----

void ListMembersState::onSearchChanged(QString text)
{
    query_ = std::move(text);
    searchTimer_.stop();
    // Bumped on each edit, before the delay has run, so an answer still under way becomes stale at
    // the next keystroke. Blanking the field counts too.
    ++searchGeneration_;
    if (!query_.trimmed().isEmpty()) {
        searching_ = true;
        searchTimer_.start();
    } else {
        results_.clear();
        searching_ = false;
    }
    emit changed();
}

void ListMembersState::fireSearchTimer()
{
    // Without a pending timer there is nothing new to search for, so pressing Return again does
    // not repeat the last search. Stopping the timer below keeps the same query from running
    // twice.
    if (!searchTimer_.isActive())
        return;
    searchTimer_.stop();
    runInBackground(runSearch(query_.trimmed()), taskName("search"));
}

QCoro::Task<> ListMembersState::runSearch(QString text)
{
    QPointer<ListMembersState> self(this);
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    // Typing "a" then "n" makes the generation 2, which this search remembers; a further letter
    // makes it 3, and the answer for 2 no longer matches.
    const int generation = searchGeneration_;
    std::vector<User> found = co_await backend->searchUsers(std::move(text));
    if (!self)
        co_return;
    // An answer to a query the user has since changed would show hits for
    // text no longer in the field; where the rules keep it, it shows until
    // the next answer comes.
    if (rules_.dropsStaleSearches && generation != searchGeneration_)
        co_return;
    // The list record given at opening still names whoever was removed
    // during this visit, so they are not offered again until it reopens.
    std::vector<User> kept;
    // With a and b named at opening, b since removed and c added, a search that finds a, b, c and
    // d offers only d.
    for (User& user : found) {
        const bool loaded
            = std::any_of(members_.begin(), members_.end(), [&](const User& member) { return member.id == user.id; });
        if (!loaded && !subject_.members.contains(user.id))
            kept.push_back(std::move(user));
    }
    results_ = std::move(kept);
    searching_ = false;
    emit changed();
}

// ---- Changes ----

QCoro::Task<> ListMembersState::confirmRemove(User member)
{
    QPointer<ListMembersState> self(this);
    if (!prompts_.confirmRemove || busy_)
        co_return;
    // The copy lives in the coroutine's frame, so the callable and what it captured stay valid
    // while the dialog is open, even if prompts_ is replaced.
    const auto confirm = prompts_.confirmRemove;
    const std::optional<bool> answer = co_await confirm(member);
    // busy_ is tested again because another change may have begun while the question was open.
    if (!self || !answer || !*answer || busy_)
        co_return;
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    busy_ = true;
    emit changed();
    try {
        co_await backend->removeMember(subject_.id, member.id);
        if (!self)
            co_return;
        co_await loadMembers();
    } catch (...) {
        // A failed removal and a failed reload both end here. The flow then goes on below, so
        // busy_ is released after an error as well.
        const QString failure = log::describe(std::current_exception());
        if (self)
            banner(QStringLiteral("Error removing member: ") + failure);
    }
    if (!self)
        co_return;
    // Released only after the reload, so body() stays on progress until the new members are in
    // place.
    busy_ = false;
    emit changed();
}

QCoro::Task<> ListMembersState::addMember(User user)
{
    QPointer<ListMembersState> self(this);
    if (busy_)
        co_return;
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    busy_ = true;
    emit changed();
    try {
        co_await backend->addMember(subject_.id, user.id);
        if (!self)
            co_return;
        // Runs only after the add was written, so a failed add keeps the query and its results.
        // The state is emptied before searchCleared(), since a view that clears its field in
        // answer calls onSearchChanged() again.
        searchTimer_.stop();
        ++searchGeneration_;
        query_.clear();
        results_.clear();
        searching_ = false;
        emit searchCleared();
        co_await loadMembers();
    } catch (...) {
        const QString failure = log::describe(std::current_exception());
        if (self)
            banner(QStringLiteral("Error adding member: ") + failure);
    }
    if (!self)
        co_return;
    busy_ = false;
    emit changed();
}

QCoro::Task<> ListMembersState::showCreateMemberDialog()
{
    QPointer<ListMembersState> self(this);
    if (!prompts_.createMember || busy_)
        co_return;
    const auto ask = prompts_.createMember;
    const std::optional<GuestMemberInput> input = co_await ask();
    if (!self || !input)
        co_return;
    // busy_ was not held while the dialog was open; createGuest() tests it again before it writes.
    co_await createGuest(*input);
}

QCoro::Task<> ListMembersState::createGuest(GuestMemberInput input)
{
    QPointer<ListMembersState> self(this);
    const QString name = input.name.trimmed();
    const QString email = input.email.trimmed();
    // The dialog refuses these; a caller that skips it gets nothing written.
    if (busy_ || !guestInputError(name, email).isEmpty())
        co_return;
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    // Copied because the writes below do not stop when this object goes: a guest once begun is
    // still added and invited after the screen closes.
    const QString listId = subject_.id;
    const QString listName = subject_.name;
    busy_ = true;
    emit changed();
    try {
        const std::optional<User> me = co_await backend->currentUser();
        QString inviter = QStringLiteral("Someone");
        if (me && hasName(*me))
            inviter = *me->displayName;
        else if (me && !me->email.isEmpty())
            inviter = me->email;
        const std::optional<QString> address = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
        // The list's id, so that registering under the address can find the
        // list the guest stands in for.
        const std::optional<QString> invitedTo = listId;
        // The membership needs the new guest's id, and the invitation comes last, so no mail is
        // asked for when either write throws.
        const QString guestId = co_await backend->createGuestUser(address, invitedTo, name);
        co_await backend->addMember(listId, guestId);
        if (address)
            co_await backend->sendInvitation(listName, inviter, *address);
        if (!self)
            co_return;
        co_await loadMembers();
        // loadMembers() also returns normally when the state has gone, hence another test before
        // the banner.
        if (self)
            banner(name + QStringLiteral(" added"));
    } catch (...) {
        const QString failure = log::describe(std::current_exception());
        if (self)
            banner(QStringLiteral("Error creating member: ") + failure);
    }
    if (!self)
        co_return;
    busy_ = false;
    emit changed();
}

QCoro::Task<> ListMembersState::syncFromGroup()
{
    QPointer<ListMembersState> self(this);
    // body() does not look at syncing_, so the members stay visible during a sync. The flag also
    // turns away a second sync while one runs.
    if (!isLinked() || syncing_)
        co_return;
    const std::shared_ptr<ListMembersBackend> backend = backend_;
    const QString groupId = *subject_.linkedGroupId;
    syncing_ = true;
    emit changed();
    const std::optional<ListLinkedGroup> group = co_await backend->linkedGroup(groupId);
    if (!self)
        co_return;
    // Without a readable group the sync ends quietly and the list's members stay as they were.
    if (!group) {
        syncing_ = false;
        emit changed();
        co_return;
    }
    try {
        co_await backend->syncMembersFromGroup(subject_.id, group->members);
        if (!self)
            co_return;
        co_await loadMembers();
        if (self)
            banner(QStringLiteral("Members synced from group"));
    } catch (...) {
        const QString failure = log::describe(std::current_exception());
        if (self)
            banner(QStringLiteral("Error syncing: ") + failure);
    }
    if (!self)
        co_return;
    syncing_ = false;
    emit changed();
}

} // namespace orvello
