#include "app/features/ideas/screens/idea_list_members_state.h"

#include "app/features/ideas/repositories/idea_repository.h"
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
class AppIdeaListMembersBackend : public IdeaListMembersBackend {
public:
    QString currentUserId() const override { return signedInUserId(); }
    QCoro::Task<std::optional<QStringList>> storedMembers(QString listId) override
    {
        const std::optional<IdeaList> list = co_await repository_.getList(std::move(listId));
        if (!list)
            co_return std::nullopt;
        co_return list->members;
    }
    QCoro::Task<std::vector<User>> usersByIds(QStringList ids) override { return users_.getUsersByIds(std::move(ids)); }
    QCoro::Task<std::optional<IdeaLinkedGroup>> linkedGroup(QString groupId) override
    {
        const GroupRepository groups;
        const std::optional<docstore::DocumentSnapshot> snapshot = co_await groups.getGroup(std::move(groupId));
        if (!snapshot || !snapshot->exists())
            co_return std::nullopt;
        const docstore::Map data = snapshot->data();
        IdeaLinkedGroup group;
        group.name = fields::optString(data, "name");
        group.members = fields::stringList(data, "members");
        co_return group;
    }
    QCoro::Task<std::vector<User>> searchUsers(QString query) override
    {
        // By prefix only among the user's own contacts, so that two letters
        // never list every account; anyone else by the whole address.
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
    IdeaRepository repository_;
    UserRepository users_;
    EmailService mail_;
};

} // namespace

std::unique_ptr<IdeaListMembersBackend> makeIdeaListMembersBackend()
{
    return std::make_unique<AppIdeaListMembersBackend>();
}

IdeaListMembersState::IdeaListMembersState(
    IdeaList list, std::unique_ptr<IdeaListMembersBackend> backend, QObject* parent)
    : QObject(parent)
    , list_(std::move(list))
    , backend_(std::move(backend))
{
    ownUid_ = backend_->currentUserId();
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        runInBackground(runSearch(query_.trimmed()), QStringLiteral("IdeaListMembersState.search"));
    });
}

IdeaListMembersState::~IdeaListMembersState() { searchTimer_.stop(); }

void IdeaListMembersState::start()
{
    runInBackground(loadMembers(), QStringLiteral("IdeaListMembersState.loadMembers"));
    if (isLinked())
        runInBackground(loadGroupName(), QStringLiteral("IdeaListMembersState.loadGroupName"));
}

// ---- What the screen shows ----

IdeaListMembersState::Body IdeaListMembersState::body() const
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

QString IdeaListMembersState::headerTitle() const { return QStringLiteral("Members \u2014 ") + list_.name; }

QString IdeaListMembersState::linkedGroupText() const
{
    if (!isLinked())
        return {};
    if (!linkedGroupName_)
        return QStringLiteral("Linked to a group. Tap Sync to refresh members.");
    return QStringLiteral("Linked to \"") + *linkedGroupName_ + QStringLiteral("\". Tap Sync to refresh members.");
}

QString IdeaListMembersState::noResultsText() const
{
    return QStringLiteral("No users found matching \"") + query_ + QStringLiteral("\"");
}

bool IdeaListMembersState::showsRemoveButton(const User& member) const
{
    return member.id != ownUid_ && members_.size() > 1;
}

bool IdeaListMembersState::hasDisplayName(const User& user) { return hasName(user); }

QString IdeaListMembersState::memberLabel(const User& user) { return hasName(user) ? *user.displayName : user.email; }

QString IdeaListMembersState::avatarLetter(const User& user)
{
    const QString label = memberLabel(user);
    return label.isEmpty() ? QStringLiteral("?") : label.left(1).toUpper();
}

QString IdeaListMembersState::guestInputError(const QString& name, const QString& email)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Name is required");
    const QString address = email.trimmed();
    if (!address.isEmpty() && !isValidEmail(address))
        return QStringLiteral("Enter a valid email address");
    return {};
}

void IdeaListMembersState::banner(QString text, std::optional<std::chrono::milliseconds> duration) const
{
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = std::move(text);
    if (duration)
        request.duration = *duration;
    prompts_.showBanner(std::move(request));
}

// ---- Loading ----

QCoro::Task<> IdeaListMembersState::loadMembers()
{
    QPointer<IdeaListMembersState> self(this);
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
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

QCoro::Task<> IdeaListMembersState::loadGroupName()
{
    QPointer<IdeaListMembersState> self(this);
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
    const QString groupId = list_.linkedGroupId.value_or(QString());
    const std::optional<IdeaLinkedGroup> group = co_await backend->linkedGroup(groupId);
    if (!self || !group)
        co_return;
    linkedGroupName_ = group->name && !group->name->isEmpty() ? *group->name : QStringLiteral("Linked group");
    emit changed();
}

// ---- Search ----

void IdeaListMembersState::onSearchChanged(QString text)
{
    query_ = std::move(text);
    searchTimer_.stop();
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

void IdeaListMembersState::fireSearchTimer()
{
    if (!searchTimer_.isActive())
        return;
    searchTimer_.stop();
    runInBackground(runSearch(query_.trimmed()), QStringLiteral("IdeaListMembersState.search"));
}

QCoro::Task<> IdeaListMembersState::runSearch(QString text)
{
    QPointer<IdeaListMembersState> self(this);
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
    const int generation = searchGeneration_;
    std::vector<User> found = co_await backend->searchUsers(std::move(text));
    // An answer to a query the user has since changed would show hits for
    // text no longer in the field.
    if (!self || generation != searchGeneration_)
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
    results_ = std::move(kept);
    searching_ = false;
    emit changed();
}

// ---- Changes ----

QCoro::Task<> IdeaListMembersState::confirmRemove(User member)
{
    QPointer<IdeaListMembersState> self(this);
    if (!prompts_.confirmRemove || busy_)
        co_return;
    const auto confirm = prompts_.confirmRemove;
    const std::optional<bool> answer = co_await confirm(member);
    if (!self || !answer || !*answer || busy_)
        co_return;
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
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

QCoro::Task<> IdeaListMembersState::addMember(User user)
{
    QPointer<IdeaListMembersState> self(this);
    if (busy_)
        co_return;
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
    busy_ = true;
    emit changed();
    try {
        co_await backend->addMember(list_.id, user.id);
        if (!self)
            co_return;
        searchTimer_.stop();
        ++searchGeneration_;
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

QCoro::Task<> IdeaListMembersState::showCreateMemberDialog()
{
    QPointer<IdeaListMembersState> self(this);
    if (!prompts_.createMember || busy_)
        co_return;
    const auto ask = prompts_.createMember;
    const std::optional<IdeaGuestInput> input = co_await ask();
    if (!self || !input)
        co_return;
    co_await createGuest(*input);
}

QCoro::Task<> IdeaListMembersState::createGuest(IdeaGuestInput input)
{
    QPointer<IdeaListMembersState> self(this);
    const QString name = input.name.trimmed();
    const QString email = input.email.trimmed();
    // The dialog refuses these; a caller that skips it gets nothing written.
    if (busy_ || !guestInputError(name, email).isEmpty())
        co_return;
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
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
        // The list's id, so that registering under the address can find the
        // list the guest stands in for.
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

QCoro::Task<> IdeaListMembersState::syncFromGroup()
{
    QPointer<IdeaListMembersState> self(this);
    if (!isLinked() || syncing_)
        co_return;
    const std::shared_ptr<IdeaListMembersBackend> backend = backend_;
    const QString groupId = *list_.linkedGroupId;
    syncing_ = true;
    emit changed();
    const std::optional<IdeaLinkedGroup> group = co_await backend->linkedGroup(groupId);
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
            banner(QStringLiteral("Members synced from group"), kSyncedBannerDuration);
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
