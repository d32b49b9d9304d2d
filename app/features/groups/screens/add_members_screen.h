#pragma once

#include "app/shared/models/user.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/user_repository.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class Card;

// One person typed into the create dialog, both texts trimmed.
struct GuestEntryInput {
    QString name;
    QString email;
};

// Adds people to one group: registered users from the contact book or the
// e-mail search, ticked and added in one go, and guests, who get a
// placeholder profile (and an invitation when an address is given).
class AddMembersScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 400;

    // What the list area shows, first matching rule first.
    enum class ListArea { searching, noMatches, results, loadingKnown, noKnown, known };

    AddMembersScreenState(QString groupId, QString groupName, QStringList existingMemberIds, QObject* parent = nullptr);

    // Loads the known users once.
    void start();

    const QString& groupId() const { return groupId_; }
    const QString& groupName() const { return groupName_; }
    const QString& searchText() const { return searchText_; }
    const std::vector<User>& searchResults() const { return searchResults_; }
    const std::vector<User>& knownUsers() const { return knownUsers_; }
    bool isSearching() const { return searching_; }
    bool isLoadingKnown() const { return loadingKnown_; }
    bool isAdding() const { return adding_; }
    const QStringList& selectedIds() const { return selectedIds_; }
    bool isSelected(const QString& id) const { return selectedIds_.contains(id); }

    ListArea listArea() const;
    // The rows of the list area now (results or known users).
    const std::vector<User>& listedUsers() const;
    // "No users found matching "<text>"", the text as typed.
    QString noMatchesText() const;
    QString addButtonText() const;
    bool addButtonEnabled() const { return !selectedIds_.isEmpty() && !adding_; }

    // Every change of the search field.
    void onSearchChanged(QString text);
    void setSelected(const QString& userId, bool selected);
    void toggle(const QString& userId) { setSelected(userId, !isSelected(userId)); }

    // Drops the group's members and archived members.
    std::vector<User> filterUsers(std::vector<User> users) const;

    QCoro::Task<> loadKnownUsers();
    QCoro::Task<> addSelected();
    QCoro::Task<> createNewMembers(std::vector<GuestEntryInput> entries);

    // One error text per entry, empty for an entry that may be written.
    static QStringList validateGuestEntries(const std::vector<GuestEntryInput>& entries);
    // "Add member", else "Add <n> members".
    static QString confirmLabel(int entryCount);
    // The banner after adding the selected users: "1 member added",
    // "3 members added".
    static QString addedText(qsizetype count);
    // The row's label: the display name when it has one, else the e-mail.
    static QString rowLabel(const User& user);

    // Where banners belong; they are shown only while it exists.
    void setScreen(QWidget* screen) { screen_ = screen; }

signals:
    // The list area's rows or message changed.
    void listChanged();
    // The ticks, the add button or the adding flag changed.
    void selectionChanged();
    // A successful add: the screen closes.
    void finished();

private:
    QCoro::Task<> runSearch(QString query, int generation);
    void banner(const QString& text) const;

    QString groupId_;
    QString groupName_;
    QStringList existingMemberIds_;
    UserRepository users_;
    GroupRepository groups_;
    QString searchText_;
    std::vector<User> searchResults_;
    bool searching_ = false;
    QTimer debounce_;
    // Only the newest search's results are kept; an older one that ends
    // later is dropped.
    int searchGeneration_ = 0;
    std::vector<User> knownUsers_;
    bool loadingKnown_ = true;
    bool knownStarted_ = false;
    QStringList selectedIds_;
    bool adding_ = false;
    QPointer<QWidget> screen_;
};

// The create dialog's entries: a name and an optional address each, with
// the entry's error beneath its name.
class CreateMembersDialog : public QObject {
    Q_OBJECT
public:
    explicit CreateMembersDialog(QWidget* parent = nullptr);

    AppDialog* dialog() const { return dialog_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }
    void addEntry();
    void removeEntry(int index);
    // The entries after a confirmation, or none when it was cancelled.
    QCoro::Task<std::optional<std::vector<GuestEntryInput>>> run();

private:
    struct Entry {
        QWidget* box = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* email = nullptr;
        QLabel* error = nullptr;
    };
    void confirm();
    void relayout();

    AppDialog* dialog_ = nullptr;
    QVBoxLayout* entriesLayout_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::vector<Entry> entries_;
};

class AddMembersScreen : public QWidget {
    Q_OBJECT
public:
    AddMembersScreen(QString groupId, QString groupName, QStringList existingMemberIds, QWidget* parent = nullptr);

    AddMembersScreenState& state() { return *state_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* addButton() const { return addButton_; }
    Card* createRow() const { return createRow_; }
    QLabel* messageLabel() const { return message_; }

    // The create dialog, then the guests it names.
    QCoro::Task<> showCreateMemberDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    void updateSelection();
    QWidget* makeRow(const User& user);

    AddMembersScreenState* state_ = nullptr;
    QLineEdit* search_ = nullptr;
    Card* createRow_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPushButton* addButton_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
