#pragma once

#include "app/features/contacts/services/contact_balances.h"
#include "app/features/contacts/widgets/contact_tiles.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/contact_request.h"
#include "app/shared/models/relationship_request.h"
#include "app/shared/models/user.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/contact_request_repository.h"
#include "app/shared/services/relationship_request_repository.h"
#include "app/shared/services/user_repository.h"
#include "platform/docstore/document_store.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QToolButton;

namespace orvello {

class AppHeader;
class DraggableFab;
class LiveReload;
class TileList;

// One row of the contact book's list, top to bottom.
struct DirectoryRow {
    enum class Kind {
        progress,
        heading,
        contactRequest,
        relationshipRequest,
        divider,
        contact,
        groupMember,
        noMatch,
        welcome,
        archiveToggle,
        spacer,
    };
    enum class Section { family, others, archived };

    Kind kind = Kind::spacer;
    QString text; // a heading's or the archive row's text
    int index = -1; // into the requests, the section's contacts or the pending members
    Section section = Section::family;
    bool welcomeWithButton = false;

    friend bool operator==(const DirectoryRow&, const DirectoryRow&) = default;
};

// The signed-in user's contact book: live contacts and archived contacts,
// incoming contact and relationship requests, the members of the user's
// groups who are not contacts yet, and what the user does with each.
class ManageContactsScreenState : public QObject {
    Q_OBJECT
public:
    // Where the book's controls lead. The defaults push the screens and
    // open the sheet; tests record the calls instead.
    struct Navigation {
        std::function<void(const Contact&)> openDetail;
        std::function<void(const Contact&)> openForm;
        std::function<void(const std::vector<Contact>&)> openFind;
        std::function<void()> openHousehold;
    };

    static constexpr int kGroupMembersTimeoutMs = 20000;

    explicit ManageContactsScreenState(QObject* parent = nullptr);
    ~ManageContactsScreenState() override;

    void setNavigation(Navigation navigation) { navigation_ = std::move(navigation); }

    // The opening sequence: both contact streams, both request streams, then
    // the group members, the welcome flag, the guest migration, the
    // deduplication and the balances, none of them awaited.
    void start();

    // ---- What the list shows ----------------------------------------------
    const std::vector<Contact>& contacts() const { return contacts_; }
    const std::vector<Contact>& archived() const { return archived_; }
    const std::vector<User>& groupUsers() const { return groupUsers_; }
    const std::vector<User>& pendingGroupMembers() const { return pendingGroupMembers_; }
    const QList<ContactRequest>& contactRequests() const { return contactRequests_; }
    const QList<RelationshipRequest>& relationshipRequests() const { return relationshipRequests_; }
    QString query() const { return query_; }
    bool searching() const { return searching_; }
    bool archiveExpanded() const { return archiveExpanded_; }
    bool loading() const { return loading_; }
    bool welcomeSeen() const { return welcomeSeen_; }
    bool balancesLoaded() const { return balances_.has_value(); }
    QString currencySymbol() const { return currencySymbol_; }

    std::vector<Contact> filtered() const;
    std::vector<Contact> family() const;
    std::vector<Contact> others() const;
    // The list's rows; the contact rows index into contactsOf(section).
    const std::vector<DirectoryRow>& rows() const { return rows_; }
    const std::vector<Contact>& contactsOf(DirectoryRow::Section section) const;
    // The tile of a contact row, with the balance from the book.
    contact_tiles::ContactTileContent tileContent(const Contact& contact, bool archived) const;

    // ---- Search and the archive block -----------------------------------
    void openSearch();
    void closeSearch();
    void setQuery(const QString& text);
    void toggleArchive();

    // ---- The controls' operations ----------------------------------------
    // A contact tile's tap: the form for a contact kept by hand, the detail
    // for a linked one, the detail for an archived one.
    void tapContact(const Contact& contact, bool archived);
    void openDetail(const Contact& contact);
    void showAddEditSheet(const Contact& contact);
    void openFind();
    void openHousehold();
    QCoro::Task<> archiveContact(Contact contact);
    QCoro::Task<> unarchiveContact(Contact contact);
    QCoro::Task<> confirmDelete(Contact contact);
    QCoro::Task<> inviteGroupMemberAsContact(User member);
    QCoro::Task<> acceptRequest(ContactRequest request);
    QCoro::Task<> rejectRequest(ContactRequest request);
    QCoro::Task<> acceptRelationshipRequest(RelationshipRequest request);
    QCoro::Task<> rejectRelationshipRequest(RelationshipRequest request);
    QCoro::Task<> dismissWelcome();

    // ---- Start-up work, public for tests ----------------------------------
    QCoro::Task<> loadGroupMembers();
    QCoro::Task<> loadWelcomeState();
    QCoro::Task<> migrateLocalContacts();
    QCoro::Task<> loadBalances();
    void updatePendingGroupMembers();

    // The name the user's answers carry: the account's display name, else
    // its e-mail, else "Someone".
    static QString ownName();

signals:
    // Anything the list shows changed; rows() holds the new rows.
    void changed();
    // The search button or the field and its close button swap.
    void searchingChanged();

private:
    void rebuildRows();
    void showBanner(const QString& text) const;
    void followBalances();
    void followLedgers(const QStringList& groupIds);

    ContactRepository contactRepository_;
    ContactRequestRepository requests_;
    RelationshipRequestRepository relationshipRepository_;
    UserRepository users_;
    Navigation navigation_;

    std::vector<Contact> contacts_;
    std::vector<Contact> archived_;
    std::vector<User> groupUsers_;
    std::vector<User> pendingGroupMembers_;
    QList<ContactRequest> contactRequests_;
    QList<RelationshipRequest> relationshipRequests_;
    QString query_;
    bool searching_ = false;
    bool archiveExpanded_ = false;
    bool loading_ = true;
    bool welcomeSeen_ = true;
    std::optional<ContactBalanceBook> balances_;
    QString currencySymbol_ = QStringLiteral("£");
    QString undoBanner_;
    std::vector<Contact> family_;
    std::vector<Contact> others_;
    std::vector<DirectoryRow> rows_;

    docstore::ListenerRegistration contactsListener_;
    docstore::ListenerRegistration archivedListener_;
    docstore::ListenerRegistration requestsListener_;
    docstore::ListenerRegistration relationshipListener_;
    // The balances are reckoned from a read of every group's ledger; a
    // change to any of them, by anyone, reckons them again.
    std::unique_ptr<LiveReload> balancesReload_;
};

// "My Contacts": the view of the state above, one model-backed list under
// the header, with the add button floating over it.
class ManageContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManageContactsScreen(QWidget* parent = nullptr);
    ~ManageContactsScreen() override;

    ManageContactsScreenState& state() { return *state_; }
    TileList* list() const { return list_; }
    AppHeader* header() const { return header_; }
    QLineEdit* searchField() const { return searchField_; }
    QToolButton* searchButton() const { return searchButton_; }
    QAbstractButton* addButton() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRows();
    void refreshSearch();
    QWidget* buildRow(int row, QWidget* parent);
    int rowHeight(int row) const;

    ManageContactsScreenState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    TileList* list_ = nullptr;
    QToolButton* searchButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* closeSearch_ = nullptr;
    DraggableFab* fab_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
