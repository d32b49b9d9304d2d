#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/models/group_type.h"
#include "app/shared/services/group_repository.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class Card;
class Spinner;

// One active group as the list shows it.
struct SettingsGroupEntry {
    QString id;
    QString name;  // "Unnamed group" when the document has none
    GroupType type = GroupType::other;
    int memberCount = 0;

    friend bool operator==(const SettingsGroupEntry&, const SettingsGroupEntry&) = default;
};

// The signed-in user's active groups, live, in the order the query gives
// them, each leading to its member management.
class SettingsGroupMembersState : public QObject {
    Q_OBJECT
public:
    explicit SettingsGroupMembersState(GroupRepository repository = GroupRepository(), QObject* parent = nullptr);

    // Opens the live query; it ends with the state.
    void start();

    // True until the first result or error.
    bool waiting() const { return waiting_; }
    // Set once the query failed; it is not retried.
    const std::optional<QString>& errorText() const { return error_; }
    const std::vector<SettingsGroupEntry>& groups() const { return groups_; }

    // Never throws: a damaged field reads as missing.
    static SettingsGroupEntry entryOf(const QString& id, const docstore::Map& data);
    // False for a group whose `archived` or `deleted` is true.
    static bool isListed(const docstore::Map& data);
    // "1 member", "0 members", "4 members".
    static QString memberCountText(int count);
    static std::vector<HelpSection> helpSections();

    // The group's member management, with the name the list shows.
    static QCoro::Task<> open(SettingsGroupEntry entry);

signals:
    void changed();

private:
    void take(const docstore::QuerySnapshot& snapshot);
    void fail(const QString& message);

    GroupRepository repository_;
    docstore::ListenerRegistration listener_;
    std::vector<SettingsGroupEntry> groups_;
    std::optional<QString> error_;
    bool waiting_ = true;
    bool started_ = false;
};

class SettingsGroupMembersScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroupMembersScreen(GroupRepository repository = GroupRepository(), QWidget* parent = nullptr);

    SettingsGroupMembersState* state() const { return state_; }
    // The cards in their shown order; each is named "group_" + its id.
    const std::vector<Card*>& cards() const { return cards_; }
    // The text in the middle: "No groups found." or the error.
    QLabel* messageLabel() const { return message_; }
    Spinner* spinner() const { return spinner_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    Card* makeCard(const SettingsGroupEntry& entry);

    SettingsGroupMembersState* state_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    std::vector<Card*> cards_;
    bool started_ = false;
};

} // namespace orvello
