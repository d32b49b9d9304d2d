#pragma once

#include "app/shared/models/user.h"
#include "app/shared/widgets/banner_queue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// What a members screen takes of a list's linked group.
struct ListLinkedGroup {
    std::optional<QString> name;
    QStringList members;
};

// What the guest dialog hands back, trimmed.
struct GuestMemberInput {
    QString name;
    QString email;
};

// Everything a members screen asks of the world outside it. Each kind of
// list has its own, forwarding to its repository, the users and the mail
// queue; tests record.
class ListMembersBackend {
public:
    virtual ~ListMembersBackend() = default;

    virtual QString currentUserId() const = 0;
    // The stored `members` of the list; none when the list cannot be read.
    virtual QCoro::Task<std::optional<QStringList>> storedMembers(QString listId) = 0;
    virtual QCoro::Task<std::vector<User>> usersByIds(QStringList ids) = 0;
    // None when the group cannot be read or no longer exists.
    virtual QCoro::Task<std::optional<ListLinkedGroup>> linkedGroup(QString groupId) = 0;
    virtual QCoro::Task<std::vector<User>> searchUsers(QString query) = 0;
    virtual QCoro::Task<> addMember(QString listId, QString userId) = 0;
    virtual QCoro::Task<> removeMember(QString listId, QString userId) = 0;
    virtual QCoro::Task<> syncMembersFromGroup(QString listId, QStringList memberIds) = 0;
    virtual QCoro::Task<std::optional<User>> currentUser() = 0;
    virtual QCoro::Task<QString> createGuestUser(
        std::optional<QString> email, std::optional<QString> invitedTo, QString displayName) = 0;
    virtual QCoro::Task<> sendInvitation(QString listName, QString inviterName, QString email) = 0;
};

// What the screen asks the person; the view shows dialogs, tests answer
// directly. An empty answer is a dialog closed without one.
struct ListMembersPrompts {
    std::function<QCoro::Task<std::optional<bool>>(User member)> confirmRemove;
    std::function<QCoro::Task<std::optional<GuestMemberInput>>()> createMember;
    std::function<void(BannerRequest request)> showBanner;
};

// The fields of a list record the members screen works from, as given at
// opening.
struct ListMembersSubject {
    QString id;
    QString name;
    QString createdBy;
    std::optional<QString> linkedGroupId;
    QStringList members;
};

// Where the kinds of list part ways.
struct ListMembersRules {
    // Whether another member may take the list's creator off it.
    bool creatorRemovable = false;
    // Whether an answer to a search the user has typed past is dropped,
    // rather than shown until the next one comes.
    bool dropsStaleSearches = false;
    // Names the background tasks in the log.
    QString logName = QStringLiteral("ListMembersState");
};

// Who shares one list, and the adds, removals, guests and group syncs that
// change it, without widgets.
class ListMembersState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 400;

    // What the body under the search field shows.
    enum class Body { progress, members, noMembers, results, noResults };

    ListMembersState(ListMembersSubject subject, ListMembersRules rules, std::unique_ptr<ListMembersBackend> backend,
        QObject* parent = nullptr);
    ~ListMembersState() override;

    void setPrompts(ListMembersPrompts prompts) { prompts_ = std::move(prompts); }
    // Loads the members and, for a linked list, its group's name.
    void start();

    const ListMembersSubject& subject() const { return subject_; }
    const ListMembersRules& rules() const { return rules_; }
    bool isLoading() const { return loading_; }
    const std::vector<User>& members() const { return members_; }
    const QString& query() const { return query_; }
    bool isSearching() const { return searching_; }
    const std::vector<User>& results() const { return results_; }
    bool isSyncing() const { return syncing_; }
    bool isBusy() const { return busy_; }
    const QString& ownUserId() const { return ownUid_; }
    const std::optional<QString>& linkedGroupName() const { return linkedGroupName_; }
    bool isLinked() const { return subject_.linkedGroupId && !subject_.linkedGroupId->isEmpty(); }

    Body body() const;
    QString headerTitle() const;
    // Empty for a list linked to no group.
    QString linkedGroupText() const;
    QString noResultsText() const;
    bool isOwner(const User& member) const { return member.id == subject_.createdBy; }
    // Never on the user's own row, nor with a single member; on the
    // creator's row only where the rules allow it.
    bool showsRemoveButton(const User& member) const;

    // The display name, else the e-mail; and the avatar's letter from it.
    static QString memberLabel(const User& user);
    static bool hasDisplayName(const User& user);
    static QString avatarLetter(const User& user);
    // The guest dialog's complaint, or empty when the input may go ahead.
    static QString guestInputError(const QString& name, const QString& email);

    QCoro::Task<> loadMembers();
    QCoro::Task<> loadGroupName();
    // Every change of the search field.
    void onSearchChanged(QString text);
    // Runs the delayed search now, as if its 400 ms had passed; a test hook,
    // also the view's answer to Return.
    void fireSearchTimer();
    bool searchTimerPending() const { return searchTimer_.isActive(); }
    int searchTimerInterval() const { return searchTimer_.interval(); }

    QCoro::Task<> confirmRemove(User member);
    QCoro::Task<> addMember(User user);
    // The guest dialog, then createGuest with what it gave.
    QCoro::Task<> showCreateMemberDialog();
    QCoro::Task<> createGuest(GuestMemberInput input);
    QCoro::Task<> syncFromGroup();

    // How a background task of this screen is named in the log.
    QString taskName(const char* what) const;

signals:
    void changed();
    // The search field is to be emptied (after an add).
    void searchCleared();

private:
    QCoro::Task<> runSearch(QString text);
    void banner(QString text) const;

    ListMembersSubject subject_;
    ListMembersRules rules_;
    std::shared_ptr<ListMembersBackend> backend_;
    ListMembersPrompts prompts_;

    bool loading_ = true;
    std::vector<User> members_;
    QString query_;
    bool searching_ = false;
    std::vector<User> results_;
    QTimer searchTimer_;
    bool syncing_ = false;
    bool busy_ = false;
    QString ownUid_;
    std::optional<QString> linkedGroupName_;
    // Bumped by every search sent, so that an answer to one the user typed
    // past can be told apart.
    int searchGeneration_ = 0;
};

} // namespace orvello
