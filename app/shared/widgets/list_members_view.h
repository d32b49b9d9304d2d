#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/widgets/list_members_state.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class Card;
class Spinner;

// What a kind of list shows differently on its members screen.
struct ListMembersLook {
    QString screenObjectName;
    QString headerObjectName;
    std::vector<HelpSection> helpSections;
    // The remove button comes with the pointer or the focus (and stays in
    // the row's right-click menu) instead of standing on every row.
    bool removeOnHover = false;
};

// Who shares one list: add by address, invite as a guest, remove, sync from
// its group. Each kind of list gives its state and its look.
class ListMembersView : public QWidget {
    Q_OBJECT
public:
    // Takes the state over.
    ListMembersView(ListMembersState* state, ListMembersLook look, QWidget* parent = nullptr);
    ~ListMembersView() override;

    ListMembersState& state() { return *state_; }

    // The parts a test reaches.
    QLineEdit* searchField() const { return search_; }
    Card* createMemberRow() const { return createRow_; }
    QWidget* linkedGroupCard() const { return linkedCard_; }
    QLabel* linkedGroupLabel() const { return linkedLabel_; }
    QPushButton* syncButton() const { return syncButton_; }
    Spinner* syncSpinner() const { return syncSpinner_; }
    QLabel* messageLabel() const { return message_; }
    QWidget* listWidget() const { return list_; }
    // The widget the body shows now.
    QWidget* currentBody() const;

    // The guest dialog: its name and e-mail as given, trimmed, or empty when
    // cancelled. Its fields are named guestName and guestEmail.
    static QCoro::Task<std::optional<GuestMemberInput>> askForGuest(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void rebuildRows();
    QWidget* memberRow(const User& member);
    QWidget* resultRow(const User& user);

    ListMembersState* state_ = nullptr;
    ListMembersLook look_;
    bool started_ = false;
    QWidget* linkedCard_ = nullptr;
    QLabel* linkedLabel_ = nullptr;
    QPushButton* syncButton_ = nullptr;
    Spinner* syncSpinner_ = nullptr;
    QLineEdit* search_ = nullptr;
    Card* createRow_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    // What the rows were last built from, so a change elsewhere keeps them
    // (and the row under the pointer keeps its shown actions).
    QString rowsKey_;
};

} // namespace orvello
