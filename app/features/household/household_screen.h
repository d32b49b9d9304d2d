#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/household.h"
#include "app/shared/models/relationship.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/user_repository.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace orvello {

class AppHeader;

// The banner an e-mail invitation's result gives on the household screen.
QString emailInviteBanner(InviteResult result, const QString& address);

// The relationship an invitation dialog leaves for a contact: untouched
// (the field was never chosen), cleared ("Not specified") or set.
struct RelationshipChoice {
    bool chosen = false;
    std::optional<Relationship> relationship;
};

// Puts `choice` on `contact` and saves it the way the contact is kept: only
// the owner's context of a linked contact, the whole record of one kept by
// hand. Nothing for an untouched choice.
QCoro::Task<> saveRelationship(ContactRepository contacts, Contact contact, RelationshipChoice choice);

// The user's household, without widgets: the no-household view with its
// invitation, or the members and open invitations with what the owner and
// the other members may do to them.
class HouseholdScreenState : public QObject {
    Q_OBJECT
public:
    // Where the screen's controls lead. The defaults push the screens;
    // tests record the calls instead.
    struct Navigation {
        // Resolves when the contact-invite screen closes.
        std::function<QCoro::Task<>(QString householdId, QSet<QString> excluded)> openContactInvite;
        std::function<void(const Contact&)> openContact;
    };

    explicit HouseholdScreenState(QObject* parent = nullptr);
    ~HouseholdScreenState() override;

    void setNavigation(Navigation navigation) { navigation_ = std::move(navigation); }

    // Loads once; later loads follow each change.
    void start();
    QCoro::Task<> load();

    bool loading() const { return loading_; }
    bool syncing() const { return syncing_; }
    // An action is under way; its controls are disabled meanwhile.
    bool busy() const { return busy_; }
    const std::optional<QString>& householdId() const { return householdId_; }
    const std::optional<Household>& household() const { return household_; }
    const std::optional<QString>& pendingInviteId() const { return pendingInviteId_; }
    const std::optional<QString>& pendingHouseholdName() const { return pendingHouseholdName_; }
    const QMap<QString, QString>& memberNames() const { return memberNames_; }

    QString currentUserId() const;
    bool isOwner() const;
    QString title() const;
    QString invitationText() const;
    // The member names' entry, else the user id.
    QString shownName(const QString& uid) const;
    QString membersHeading() const;
    int pendingCount() const;
    QString pendingHeading() const;
    static QString avatarLetter(const QString& shownName);
    static std::vector<HelpSection> helpSections();

    // ---- The controls ---------------------------------------------------
    // Each dialog step asks, then runs the plain operation below it.
    QCoro::Task<> createHouseholdDialog();
    QCoro::Task<> createHousehold(QString name);
    QCoro::Task<> join();
    QCoro::Task<> decline();
    QCoro::Task<> inviteByEmailDialog();
    QCoro::Task<> inviteByEmail(QString address, RelationshipChoice choice);
    QCoro::Task<> inviteFromContacts();
    QCoro::Task<> revokeEmailInvite(QString address);
    QCoro::Task<> resendEmailInvite(QString address);
    QCoro::Task<> revokePendingUser(QString uid);
    QCoro::Task<> resendPendingUser(QString uid);
    QCoro::Task<> revokeAndResendMember(QString uid);
    QCoro::Task<> removeMemberDialog(QString uid);
    QCoro::Task<> removeMember(QString uid);
    QCoro::Task<> renameDialog();
    QCoro::Task<> rename(QString name);
    QCoro::Task<> openMemberProfile(QString uid);
    QCoro::Task<> syncMembersToContacts();
    QCoro::Task<> leaveDialog();
    QCoro::Task<> deleteDialog();

signals:
    void changed();

private:
    void setBusy(bool busy);
    // Runs one household change: busy meanwhile, then a reload; a failure
    // shows "Error: " and the error and leaves the screen as it was.
    QCoro::Task<bool> runChange(std::function<QCoro::Task<>()> change);
    // Withdraws an invitation (or a membership) and invites again, busy
    // meanwhile; `doneText` is the banner once both steps went through.
    enum class Reinvite { emailInvite, pendingUser, member };
    QCoro::Task<> reinvite(Reinvite kind, QString who, QString doneText);

    HouseholdRepository households_;
    UserRepository users_;
    Navigation navigation_;

    bool loading_ = true;
    bool syncing_ = false;
    bool busy_ = false;
    bool started_ = false;
    std::optional<QString> householdId_;
    std::optional<Household> household_;
    std::optional<QString> pendingInviteId_;
    std::optional<QString> pendingHouseholdName_;
    QMap<QString, QString> memberNames_;
};

// "My Household": the view of the state above.
class HouseholdScreen : public QWidget {
    Q_OBJECT
public:
    explicit HouseholdScreen(QWidget* parent = nullptr);
    ~HouseholdScreen() override;

    HouseholdScreenState& state() { return *state_; }
    AppHeader* header() const { return header_; }
    QWidget* content() const { return content_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildHeader();
    QWidget* noHouseholdView(QWidget* parent);
    QWidget* managementView(QWidget* parent);

    HouseholdScreenState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerTitle_;
    bool headerOwner_ = false;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
