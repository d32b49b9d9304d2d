#pragma once

#include "app/features/groups/group_list_state.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace orvello {

class RowActions;

// What a control of a card asks the list to do.
enum class GroupCardAction {
    viewExpenses,
    addExpense,
    viewTodoList,
    createTodoList,
    viewIdeaList,
    createIdeaList,
    itinerary,
    tripAdmin,
    groupKitList,
    individualKitList,
    editSettings,
    manageMembers,
    archive,
    unarchive,
    remove,
    moveUp,
    moveDown,
    toggleFavourite,
};

// One group of the list, collapsed or expanded, drawn from the latest
// delivery of its document and the list's caches. Built only when its row
// first comes into view; it asks the caches as it is built, so a card that
// was never shown reads nothing.
class GroupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDragMimeType = "application/x-orvello-group-position";

    GroupCard(GroupListScreenState* state, QString groupId, bool expanded, QWidget* parent = nullptr);
    ~GroupCard() override;

    const QString& groupId() const { return groupId_; }
    bool isExpanded() const { return expanded_; }
    // Redraws from the state (a new delivery, a cache filled, a move).
    void refresh();
    // Its arrows and star, shown with the pointer or the focus and in its
    // right-click menu.
    RowActions* rowActions() const { return rowActions_; }

signals:
    void actionRequested(const QString& groupId, GroupCardAction action);
    void expandedChanged(const QString& groupId, bool expanded);
    // Its height may have changed.
    void resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void addExpandedRows(QVBoxLayout* column, const GroupCardData& card);
    QWidget* rowButton(const QString& objectName, const QString& iconName, const QString& title, GroupCardAction action,
        const QString& endButton = {}, GroupCardAction endAction = GroupCardAction::addExpense);
    void followKitCount();

    QPointer<GroupListScreenState> state_;
    QString groupId_;
    bool expanded_ = false;
    QWidget* body_ = nullptr;
    QWidget* handle_ = nullptr;
    RowActions* rowActions_ = nullptr;
    QPoint pressPos_;
    docstore::ListenerRegistration kitListener_;
    bool followingKit_ = false;
    int kitCount_ = 0;
};

} // namespace orvello
