#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/models/member_rate.h"
#include "app/shared/models/user.h"
#include "app/shared/services/group_repository.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class DraggableFab;
class Spinner;

// What one load of the members screen reads; the list is drawn from it.
struct GroupMembersData {
    QStringList activeIds;
    QStringList admins;
    QStringList archivedIds;
    QString balanceDisplay = QStringLiteral("inline");
    // Members without any expense, split or payment have no entry.
    std::map<QString, double> balanceMap;
    QString defaultCurrency = QStringLiteral("GBP");
    std::map<QString, MemberRate> memberRates;
    // Contacts whose linked user is neither an active nor an archived member.
    std::vector<Contact> otherContacts;
    // Co-members of the user's other groups not offered as a contact.
    std::vector<User> otherGroupUsers;
    QStringList splitExcluded;
    std::map<QString, User> contactUsers;
    // The profiles of every active and archived member.
    std::vector<User> users;
};

// A small coloured label beside a name.
struct MemberBadge {
    enum class Tone { blue, grey, orange, primary };
    QString text;
    Tone tone = Tone::blue;

    friend bool operator==(const MemberBadge&, const MemberBadge&) = default;
};

// One entry of a member row's action menu.
struct MemberMenuItem {
    enum class Tone { normal, warning, destructive };
    QString value;
    QString label;
    QString secondLine;
    Tone tone = Tone::normal;
};

// The people of one group: live on the group document, its expenses and
// its payments, so a change from any member's device shows at once. Loads
// never overlap; a change during a load causes exactly one more.
class GroupMembersScreenState : public QObject {
    Q_OBJECT
public:
    GroupMembersScreenState(
        QString groupId, QString groupName, GroupRepository repository = GroupRepository(), QObject* parent = nullptr);

    // Subscribes to the three streams and runs the first load.
    void start();

    const QString& groupId() const { return groupId_; }
    const QString& groupName() const { return groupName_; }
    // The latest load, none before the first one completes.
    const std::optional<GroupMembersData>& data() const { return data_; }
    // The latest load's failure; shown instead of the list until one succeeds.
    const std::optional<QString>& error() const { return error_; }
    int completedLoads() const { return completedLoads_; }

    QString searchText() const { return search_; }
    void setSearchText(QString text);
    bool isRevealed(const QString& uid) const { return revealed_.value(uid, false); }
    void toggleRevealed(const QString& uid);

    bool viewerIsAdmin() const;
    // Filtered by the search, in the group's stored order.
    std::vector<User> activeMembers() const;
    std::vector<User> archivedMembers() const;
    std::vector<Contact> shownContacts() const;
    std::vector<User> shownGroupUsers() const;
    // Whether the "Your contacts" section shows at all (before the search).
    bool offersOtherPeople() const;

    std::vector<MemberBadge> memberBadges(const User& member) const;
    static std::vector<MemberBadge> statusBadges(const std::optional<User>& user);
    std::vector<MemberMenuItem> menuItems(const User& member, bool archived) const;
    // "+£1.50" / "-£0.20"; none for a member without a balance entry.
    std::optional<QString> balanceText(const QString& uid) const;
    std::optional<double> balanceOf(const QString& uid) const;

    static QString memberLabel(const User& user);
    static QString avatarLetter(const QString& label);
    static QString formatBalance(double amount, const QString& symbol);
    // The "Cannot remove member" text when the balance forbids removal:
    // anything owed or owing from one cent up.
    static std::optional<QString> removalRefusal(const QString& label, double balance);
    static bool matchesSearch(const User& user, const QString& query);
    static bool matchesContactSearch(const Contact& contact, const QString& query);
    static QString inviteDateText(const QDateTime& when);

    // Runs the menu item `value` for `member`.
    QCoro::Task<> runMenuAction(QString value, User member);
    QCoro::Task<> confirmRemove(User member);
    QCoro::Task<> confirmArchive(User member);
    QCoro::Task<> confirmRestore(User member);
    QCoro::Task<> showInviteDialog(User member);
    QCoro::Task<> showMemberRateDialog(User member);
    QCoro::Task<> showMergePickerDialog(User member);
    QCoro::Task<> openAddMembers();
    QCoro::Task<> runCleanupPhantoms();
    // "Add to group" of a row under "Your contacts".
    QCoro::Task<> addPerson(QString userId, QString name);
    QCoro::Task<> openProfile(User member);

    // The invitation's writes: the member's profile, then the e-mail. Only a
    // guest (pending) profile takes the inviter's name and address; a
    // registered user's own e-mail and name are never rewritten from here.
    static QCoro::Task<> sendInvitation(User member, QString name, QString address, QString groupName);

    // Where banners and dialogs belong; they are shown only while it exists.
    void setScreen(QWidget* screen) { screen_ = screen; }

signals:
    void changed();

private:
    void doLoad();
    QCoro::Task<> runLoads();
    static QCoro::Task<GroupMembersData> loadData(QString groupId, GroupRepository repository);
    void banner(const QString& text) const;
    QWidget* dialogParent() const;

    QString groupId_;
    QString groupName_;
    GroupRepository repository_;
    std::vector<docstore::ListenerRegistration> subscriptions_;
    bool loading_ = false;
    bool pending_ = false;
    int completedLoads_ = 0;
    std::optional<GroupMembersData> data_;
    std::optional<QString> error_;
    QString search_;
    QMap<QString, bool> revealed_;
    QPointer<QWidget> screen_;
};

class GroupMembersScreen : public QWidget {
    Q_OBJECT
public:
    GroupMembersScreen(QString groupId, QString groupName, QWidget* parent = nullptr);
    // Tests choose who the repository acts for.
    GroupMembersScreen(QString groupId, QString groupName, GroupRepository repository, QWidget* parent = nullptr);

    GroupMembersScreenState& state() { return *state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* memberRow(const User& member, bool archived);
    QWidget* personRow(const QString& name, const std::optional<QString>& secondLine,
        const std::vector<MemberBadge>& badges, const QString& userId);
    QWidget* heading(const QString& text);

    GroupMembersScreenState* state_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* error_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* body_ = nullptr;
    DraggableFab* fab_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
