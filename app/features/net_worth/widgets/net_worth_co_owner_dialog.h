#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/models/relationship.h"
#include "app/shared/models/user.h"
#include "app/shared/widgets/app_dialog.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace orvello {

class Spinner;

// What the co-owner dialog opens with: for an edit the current co-owner,
// and the signed-in user's starting share (50 for a new co-owner).
struct NetWorthCoOwnerDialogInput {
    QString signedInUid{};
    std::optional<QString> coOwnerUid{};
    std::optional<QString> coOwnerEmail{};
    std::optional<Relationship> relationship{};
    double share = 50;
};

// What "Save" hands back; `share` is the signed-in user's, 10 to 90.
struct NetWorthCoOwnerResult {
    QString uid{};
    QString email{};
    std::optional<QString> name{};
    Relationship relationship = Relationship::other;
    double share = 50;
};

// The person picked as co-owner.
struct NetWorthChosenPerson {
    QString uid{};
    QString email{};
    std::optional<QString> name{};
};

// Where the dialog gets contacts and users; tests give their own.
struct NetWorthCoOwnerSources {
    std::function<QCoro::Task<std::vector<Contact>>()> loadContacts{};
    std::function<QCoro::Task<std::vector<User>>(QString query)> searchUsers{};

    // The signed-in user's contact book and the users' search.
    static NetWorthCoOwnerSources fromRepositories();
};

// The co-owner dialog's state, without widgets: the contact book read once,
// a user search after a pause in typing, the chosen person, their
// relationship and the split.
class NetWorthCoOwnerDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 450;
    static constexpr int kMinShare = 10;
    static constexpr int kMaxShare = 90;
    static constexpr int kShareStep = 10;

    NetWorthCoOwnerDialogState(
        NetWorthCoOwnerDialogInput input, NetWorthCoOwnerSources sources, QObject* parent = nullptr);
    ~NetWorthCoOwnerDialogState() override;

    // Reads the contact book once.
    void start();

    bool isEdit() const { return input_.coOwnerUid.has_value(); }
    QString title() const;

    bool isLoading() const { return loading_; }
    const std::vector<Contact>& contacts() const { return contacts_; }
    // The contacts with a family relationship, then all others, each in the
    // order received.
    std::vector<Contact> familyContacts() const;
    std::vector<Contact> otherContacts() const;
    bool isSearchMode() const { return searchMode_; }
    // The field shows when there are no contacts or search mode is on.
    bool showsSearchField() const;
    bool isSearching() const { return searching_; }
    const std::vector<User>& results() const { return results_; }
    const QString& searchText() const { return searchText_; }
    const std::optional<NetWorthChosenPerson>& chosen() const { return chosen_; }
    Relationship relationship() const { return relationship_; }
    double share() const { return share_; }

    bool canSave() const { return chosen_.has_value(); }
    // None until a person is chosen.
    std::optional<NetWorthCoOwnerResult> result() const;
    // "Your share: 50%  ·  Ada: 50%".
    QString shareLine() const;

    // "Search for someone else" and "Back to contacts" (which also empties
    // the field and drops the results).
    void setSearchMode(bool on);
    void setRelationship(Relationship relationship);
    // Snapped to the slider's steps within 10 to 90.
    void setShare(double share);

    void onSearchChanged(const QString& text);
    void selectSearchResult(const User& user);
    void selectContact(const Contact& contact);
    void clearSelection();

    bool searchTimerPending() const { return searchTimer_.isActive(); }
    int searchTimerInterval() const { return searchTimer_.interval(); }
    // Runs the pending search now, as if its pause had passed.
    void fireSearchTimer();

signals:
    void changed();
    // The search field is to be emptied.
    void searchCleared();

private:
    QCoro::Task<> loadContacts();
    QCoro::Task<> runSearch(QString text);

    NetWorthCoOwnerDialogInput input_;
    NetWorthCoOwnerSources sources_;
    bool loading_ = true;
    std::vector<Contact> contacts_;
    bool searchMode_ = false;
    QTimer searchTimer_;
    bool searching_ = false;
    std::vector<User> results_;
    QString searchText_;
    std::optional<NetWorthChosenPerson> chosen_;
    Relationship relationship_ = Relationship::other;
    double share_ = 50;
};

// The dialog in which the owner picks a co-owner from the contact book or
// by searching users, with their relationship and the split.
class NetWorthCoOwnerDialog : public AppDialog {
    Q_OBJECT
public:
    NetWorthCoOwnerDialog(NetWorthCoOwnerDialogInput input, NetWorthCoOwnerSources sources, QWidget* parent = nullptr);
    ~NetWorthCoOwnerDialog() override;

    NetWorthCoOwnerDialogState* state() const { return state_; }
    QLineEdit* searchField() const { return searchField_; }
    QPushButton* saveButton() const { return save_; }
    QSlider* shareSlider() const { return slider_; }
    QComboBox* relationshipBox() const { return relationshipBox_; }

    // Opens the dialog and waits for it: the result of "Save", none for
    // "Cancel" or a dismissal.
    static QCoro::Task<std::optional<NetWorthCoOwnerResult>> ask(NetWorthCoOwnerDialogInput input,
        QWidget* parent = nullptr, NetWorthCoOwnerSources sources = NetWorthCoOwnerSources::fromRepositories());

private:
    void refresh();

    NetWorthCoOwnerDialogState* state_ = nullptr;
    QFrame* chosenBox_ = nullptr;
    QLabel* chosenName_ = nullptr;
    QLabel* chosenEmail_ = nullptr;
    QPushButton* change_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* contactsArea_ = nullptr;
    QVBoxLayout* contactsLayout_ = nullptr;
    bool contactsBuilt_ = false;
    QPushButton* searchOthers_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    Spinner* searchSpinner_ = nullptr;
    QLabel* searchIcon_ = nullptr;
    QWidget* resultsArea_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
    QPushButton* backToContacts_ = nullptr;
    QWidget* splitArea_ = nullptr;
    QLabel* shareLine_ = nullptr;
    QLabel* sliderValue_ = nullptr;
    QPushButton* save_ = nullptr;
    QSlider* slider_ = nullptr;
    QComboBox* relationshipBox_ = nullptr;
};

} // namespace orvello

Q_DECLARE_METATYPE(orvello::NetWorthCoOwnerResult)
