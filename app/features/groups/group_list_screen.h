#pragma once

#include "app/features/groups/group_card.h"
#include "app/features/groups/group_list_state.h"
#include "app/shared/widgets/bounded_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class Chip;
class DraggableFab;
class FloatingActionButton;

// The rows of the list: the groups to list, in the kept order. A row only
// carries its group id; its card is built when the row is first painted.
class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Resets only when the ids differ.
    void setIds(std::vector<QString> ids);
    const std::vector<QString>& ids() const { return ids_; }

private:
    std::vector<QString> ids_;
};

// Reorderable by dropping a card's handle; the drop's list index is handed
// to the state's rule.
class GroupListView : public BoundedListView {
    Q_OBJECT
public:
    explicit GroupListView(QWidget* parent = nullptr);
    // The list index a drop at `pos` (viewport coordinates) lands on.
    int dropIndexAt(const QPoint& pos) const;

signals:
    void cardDropped(int from, int index);
    // Rows came into view that have no card yet.
    void cardsWanted();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// "My Groups": every group of the signed-in user as an expandable card,
// with the pending-deletion panel, the filter bar, the welcome guide and
// the button that creates a group.
class GroupListScreen : public QWidget {
    Q_OBJECT
public:
    explicit GroupListScreen(GroupRepository repository = GroupRepository(), UserRepository users = UserRepository(),
        QWidget* parent = nullptr);
    ~GroupListScreen() override;

    GroupListScreenState& state() { return *state_; }
    GroupListView* listView() const { return view_; }
    // The card of a row that has been shown, else null.
    GroupCard* card(const QString& groupId) const;
    // Builds the cards of the rows in view (the view does it after a paint).
    void buildVisibleCards();

    // Runs a card's action as its control would.
    void runCardAction(const QString& groupId, GroupCardAction action);
    QCoro::Task<> createGroup();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildPendingPanel();
    void rebuildWelcome();
    void refreshCards();
    void refreshCard(const QString& groupId);
    QWidget* buildFilterBar();
    QCoro::Task<> openAndDrop(QString screen, QVariantMap params, QString groupId, bool dropOnTrueOnly);
    QCoro::Task<> editGroup(QString groupId);
    QCoro::Task<> createLinkedList(QString groupId, bool todo);
    QCoro::Task<> runListAction(QString groupId, GroupCardAction action);

    GroupListScreenState* state_ = nullptr;
    GroupRepository repository_;
    AppHeader* header_ = nullptr;
    QWidget* pendingWrap_ = nullptr;
    QWidget* pendingPanel_ = nullptr;
    QToolButton* pendingToggle_ = nullptr;
    QWidget* pendingLines_ = nullptr;
    bool pendingExpanded_ = true;
    std::optional<std::vector<PendingDeletion>> pendingShown_;
    bool pendingShownExpanded_ = true;
    QVBoxLayout* bannerSlot_ = nullptr;
    QWidget* banner_ = nullptr;
    std::vector<std::pair<GroupListScreenState::FilterTag, Chip*>> chips_;
    QStackedLayout* pages_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* welcomePage_ = nullptr;
    QVBoxLayout* welcomeLayout_ = nullptr;
    GroupListView* view_ = nullptr;
    GroupListModel* model_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    DraggableFab* dragFab_ = nullptr;
    QSet<QString> expanded_;
    bool started_ = false;
};

} // namespace orvello
