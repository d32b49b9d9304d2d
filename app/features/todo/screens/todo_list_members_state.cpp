#include "app/features/todo/screens/todo_list_members_state.h"

#include "app/features/todo/repositories/todo_paths.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

namespace {

QString failureText() { return log::describe(std::current_exception()); }

bool hasName(const User& user) { return user.displayName && !user.displayName->trimmed().isEmpty(); }

// The app's backend: the repositories and the mail queue, as the screen
// names them.
class AppTodoListMembersBackend : public TodoListMembersBackend {
public:
    QString currentUserId() const override { return signedInUserId(); }
    QCoro::Task<std::optional<QStringList>> storedMembers(QString listId) override
    {
        checkId(listId);
        const docstore::DocumentReference doc = todo::list(listId);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        QStringList members = fields::stringList(snapshot.data(), "members");
        co_return members;
    }
    QCoro::Task<std::vector<User>> usersByIds(QStringList ids) override { return users_.getUsersByIds(std::move(ids)); }
    QCoro::Task<std::optional<TodoLinkedGroup>> linkedGroup(QString groupId) override
    {
        const GroupRepository groups;
        const std::optional<docstore::DocumentSnapshot> snapshot = co_await groups.getGroup(std::move(groupId));
        if (!snapshot || !snapshot->exists())
            co_return std::nullopt;
        const docstore::Map data = snapshot->data();
        TodoLinkedGroup group;
        group.name = fields::optString(data, "name");
        group.members = fields::stringList(data, "members");
        co_return group;
    }
    QCoro::Task<std::vector<User>> searchUsers(QString query) override
    {
        // By prefix only among the user's own contacts; anyone else by the
        // whole address.
        return users_.searchUsersForInvite(std::move(query));
    }
    QCoro::Task<> addMember(QString listId, QString userId) override
    {
        return repository_.addMember(std::move(listId), std::move(userId));
    }
    QCoro::Task<> removeMember(QString listId, QString userId) override
    {
        return repository_.removeMember(std::move(listId), std::move(userId));
    }
    QCoro::Task<> syncMembersFromGroup(QString listId, QStringList memberIds) override
    {
        return repository_.syncMembersFromGroup(std::move(listId), std::move(memberIds));
    }
    QCoro::Task<std::optional<User>> currentUser() override { return users_.getCurrentUser(); }
    QCoro::Task<QString> createGuestUser(
        std::optional<QString> email, std::optional<QString> invitedTo, QString displayName) override
    {
        return users_.createGuestUser(std::move(email), std::move(invitedTo), std::move(displayName));
    }
    QCoro::Task<> sendInvitation(QString listName, QString inviterName, QString email) override
    {
        return mail_.sendInvitation(std::move(listName), std::move(inviterName), std::move(email));
    }

private:
    TodoRepository repository_;
    UserRepository users_;
    EmailService mail_;
};

} // namespace

std::unique_ptr<TodoListMembersBackend> makeTodoListMembersBackend()
{
    return std::make_unique<AppTodoListMembersBackend>();
}

TodoListMembersState::TodoListMembersState(
    TodoList list, std::unique_ptr<TodoListMembersBackend> backend, QObject* parent)
    : QObject(parent)
    , list_(std::move(list))
    , backend_(std::move(backend))
{
    ownUid_ = backend_->currentUserId();
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        runInBackground(runSearch(query_.trimmed()), QStringLiteral("TodoListMembersState.search"));
    });
}

TodoListMembersState::~TodoListMembersState() { searchTimer_.stop(); }

void TodoListMembersState::start()
{
    runInBackground(loadMembers(), QStringLiteral("TodoListMembersState.loadMembers"));
    if (list_.linkedGroupId && !list_.linkedGroupId->isEmpty())
        runInBackground(loadGroupName(), QStringLiteral("TodoListMembersState.loadGroupName"));
}

// ---- What the screen shows ----

TodoListMembersState::Body TodoListMembersState::body() const
{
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

QString TodoListMembersState::headerTitle() const { return QStringLiteral("Members \u2014 ") + list_.name; }

QString TodoListMembersState::linkedGroupText() const
{
    if (!list_.linkedGroupId || list_.linkedGroupId->isEmpty())
        return {};
    if (!linkedGroupName_)
        return QStringLiteral("Linked to a group. Tap Sync to refresh members.");
    return QStringLiteral("Linked to \"") + *linkedGroupName_ + QStringLiteral("\". Tap Sync to refresh members.");
}

QString TodoListMembersState::noResultsText() const
{
    return QStringLiteral("No users found matching \"") + query_ + QStringLiteral("\"");
}

bool TodoListMembersState::showsRemoveButton(const User& member) const
{
    return member.id != ownUid_ && members_.size() > 1 && !isOwner(member);
}

bool TodoListMembersState::hasDisplayName(const User& user) { return hasName(user); }

QString TodoListMembersState::memberLabel(const User& user) { return hasName(user) ? *user.displayName : user.email; }

QString TodoListMembersState::avatarLetter(const User& user)
{
    const QString label = memberLabel(user);
    return label.isEmpty() ? QStringLiteral("?") : label.left(1).toUpper();
}

QString TodoListMembersState::guestInputError(const QString& name, const QString& email)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Name is required");
    const QString address = email.trimmed();
    if (!address.isEmpty() && !isValidEmail(address))
        return QStringLiteral("Enter a valid email address");
    return {};
}

void TodoListMembersState::banner(QString text) const
{
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = std::move(text);
    prompts_.showBanner(std::move(request));
}

// ---- Loading ----

QCoro::Task<> TodoListMembersState::loadMembers()
{
    QPointer<TodoListMembersState> self(this);
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    const std::optional<QStringList> stored = co_await backend->storedMembers(list_.id);
    if (!self)
        co_return;
    const QStringList ids = stored ? *stored : list_.members;
    std::vector<User> users = co_await backend->usersByIds(ids);
    if (!self)
        co_return;
    members_ = std::move(users);
    loading_ = false;
    emit changed();
}

QCoro::Task<> TodoListMembersState::loadGroupName()
{
    QPointer<TodoListMembersState> self(this);
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    const QString groupId = list_.linkedGroupId.value_or(QString());
    const std::optional<TodoLinkedGroup> group = co_await backend->linkedGroup(groupId);
    if (!self || !group)
        co_return;
    linkedGroupName_ = group->name && !group->name->isEmpty() ? *group->name : QStringLiteral("Linked group");
    emit changed();
}

// ---- Search ----

void TodoListMembersState::onSearchChanged(QString text)
{
    query_ = std::move(text);
    searchTimer_.stop();
    if (!query_.trimmed().isEmpty()) {
        searching_ = true;
        searchTimer_.start();
    } else {
        results_.clear();
        searching_ = false;
    }
    emit changed();
}

void TodoListMembersState::fireSearchTimer()
{
    if (!searchTimer_.isActive())
        return;
    searchTimer_.stop();
    runInBackground(runSearch(query_.trimmed()), QStringLiteral("TodoListMembersState.search"));
}

QCoro::Task<> TodoListMembersState::runSearch(QString text)
{
    QPointer<TodoListMembersState> self(this);
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    std::vector<User> found = co_await backend->searchUsers(std::move(text));
    if (!self)
        co_return;
    // The list record given at opening still names whoever was removed
    // during this visit, so they are not offered again until it reopens.
    std::vector<User> kept;
    for (User& user : found) {
        const bool loaded
            = std::any_of(members_.begin(), members_.end(), [&](const User& member) { return member.id == user.id; });
        if (!loaded && !list_.members.contains(user.id))
            kept.push_back(std::move(user));
    }
    // A search already sent still answers when the user typed on.
    results_ = std::move(kept);
    searching_ = false;
    emit changed();
}

// ---- Changes ----

QCoro::Task<> TodoListMembersState::confirmRemove(User member)
{
    QPointer<TodoListMembersState> self(this);
    if (!prompts_.confirmRemove || busy_)
        co_return;
    const auto confirm = prompts_.confirmRemove;
    const std::optional<bool> answer = co_await confirm(member);
    if (!self || !answer || !*answer)
        co_return;
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    busy_ = true;
    emit changed();
    try {
        co_await backend->removeMember(list_.id, member.id);
        if (!self)
            co_return;
        co_await loadMembers();
    } catch (...) {
        const QString failure = failureText();
        if (self)
            banner(QStringLiteral("Error removing member: ") + failure);
    }
    if (!self)
        co_return;
    busy_ = false;
    emit changed();
}

QCoro::Task<> TodoListMembersState::addMember(User user)
{
    QPointer<TodoListMembersState> self(this);
    if (busy_)
        co_return;
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    busy_ = true;
    emit changed();
    try {
        co_await backend->addMember(list_.id, user.id);
        if (!self)
            co_return;
        searchTimer_.stop();
        query_.clear();
        results_.clear();
        searching_ = false;
        emit searchCleared();
        co_await loadMembers();
    } catch (...) {
        const QString failure = failureText();
        if (self)
            banner(QStringLiteral("Error adding member: ") + failure);
    }
    if (!self)
        co_return;
    busy_ = false;
    emit changed();
}

QCoro::Task<> TodoListMembersState::showCreateMemberDialog()
{
    QPointer<TodoListMembersState> self(this);
    if (!prompts_.createMember || busy_)
        co_return;
    const auto ask = prompts_.createMember;
    const std::optional<TodoGuestInput> input = co_await ask();
    if (!self || !input)
        co_return;
    co_await createGuest(*input);
}

QCoro::Task<> TodoListMembersState::createGuest(TodoGuestInput input)
{
    QPointer<TodoListMembersState> self(this);
    const QString name = input.name.trimmed();
    const QString email = input.email.trimmed();
    // The dialog refuses these; a caller that skips it gets nothing written.
    if (busy_ || !guestInputError(name, email).isEmpty())
        co_return;
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    const QString listId = list_.id;
    const QString listName = list_.name;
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
        const std::optional<QString> invitedTo = listId;
        const QString guestId = co_await backend->createGuestUser(address, invitedTo, name);
        co_await backend->addMember(listId, guestId);
        if (address)
            co_await backend->sendInvitation(listName, inviter, *address);
        if (!self)
            co_return;
        co_await loadMembers();
        if (self)
            banner(name + QStringLiteral(" added"));
    } catch (...) {
        const QString failure = failureText();
        if (self)
            banner(QStringLiteral("Error creating member: ") + failure);
    }
    if (!self)
        co_return;
    busy_ = false;
    emit changed();
}

QCoro::Task<> TodoListMembersState::syncFromGroup()
{
    QPointer<TodoListMembersState> self(this);
    if (!list_.linkedGroupId || list_.linkedGroupId->isEmpty() || syncing_)
        co_return;
    const std::shared_ptr<TodoListMembersBackend> backend = backend_;
    const QString groupId = *list_.linkedGroupId;
    syncing_ = true;
    emit changed();
    const std::optional<TodoLinkedGroup> group = co_await backend->linkedGroup(groupId);
    if (!self)
        co_return;
    if (!group) {
        syncing_ = false;
        emit changed();
        co_return;
    }
    try {
        co_await backend->syncMembersFromGroup(list_.id, group->members);
        if (!self)
            co_return;
        co_await loadMembers();
        if (self)
            banner(QStringLiteral("Members synced from group"));
    } catch (...) {
        const QString failure = failureText();
        if (self)
            banner(QStringLiteral("Error syncing: ") + failure);
    }
    if (!self)
        co_return;
    syncing_ = false;
    emit changed();
}

} // namespace orvello
