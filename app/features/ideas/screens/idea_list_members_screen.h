#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/screens/idea_list_members_state.h"
#include "app/shared/help/help_section.h"

#include <QString>
#include <QWidget>

#include <memory>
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

// Who shares one idea list: add by address, invite as a guest, remove, sync
// from its group.
class IdeaListMembersScreen : public QWidget {
    Q_OBJECT
public:
    explicit IdeaListMembersScreen(IdeaList list, QWidget* parent = nullptr);
    // On a backend of the caller's (tests, the screenshots).
    IdeaListMembersScreen(IdeaList list, std::unique_ptr<IdeaListMembersBackend> backend, QWidget* parent = nullptr);
    ~IdeaListMembersScreen() override;

    IdeaListMembersState& state() { return *state_; }
    static std::vector<HelpSection> helpSections();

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
    static QCoro::Task<std::optional<IdeaGuestInput>> askForGuest(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void rebuildRows();
    QWidget* memberRow(const User& member);
    QWidget* resultRow(const User& user);

    IdeaListMembersState* state_ = nullptr;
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
