#pragma once

#include "app/features/todo/screens/todo_home_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace orvello {

// The home's rows: one per shown list, in the state's order. Counts and
// labels that change repaint their row; a new order resets the rows.
class TodoHomeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TodoHomeListModel(TodoHomeState* state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    TodoHomeState* state() const { return state_; }
    const TodoList* listAt(int row) const;

private:
    void takeLists();

    TodoHomeState* state_;
    QStringList ids_;
};

// The things on a list card that answer a click; anywhere else opens it.
enum class TodoListCardControl { moveUp, moveDown, menu, dragHandle };

struct TodoListCardHit {
    TodoListCardControl control = TodoListCardControl::menu;
    QRect rect;
    // A pale arrow (first card up, last card down) does nothing.
    bool enabled = true;
    QString toolTip;
};

// Where everything on one card stands, in the row's coordinates.
struct TodoListCardLayout {
    QRect card, strip, name, description, counts, footer;
    std::vector<TodoListCardHit> controls;
    const TodoListCardHit* find(TodoListCardControl control) const;
    const TodoListCardHit* at(const QPoint& point) const;
};

// What one card shows.
struct TodoListCardContent {
    TodoList list;
    TodoListCounts counts;
    QString label;
    bool householdLabel = false;
    int row = 0;
    int rowCount = 0;
    // "3 members"
    QString membersText() const;
};

// Paints each list as its card and turns clicks into the signals below.
class TodoListCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr QRgb kNotStartedColor = 0xFFF57C00;
    static constexpr QRgb kInProgressColor = 0xFF1E88E5;
    static constexpr QRgb kCompletedColor = 0xFF43A047;
    static constexpr QRgb kArrowColor = 0xFF757575;
    static constexpr QRgb kPaleArrowColor = 0xFFE0E0E0;

    explicit TodoListCardDelegate(TodoHomeListModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    TodoListCardContent contentOf(const QModelIndex& index) const;
    TodoListCardLayout layoutFor(const QRect& rect, const TodoListCardContent& content) const;

    // The card menu, built afresh each time it opens.
    QMenu* actionsMenu(int row, QWidget* parent);
    // The card's right-click menu: its arrows' moves, then the card menu.
    QMenu* contextMenu(int row, QWidget* parent);
    // The arrows and the menu button are drawn only on the card under the
    // pointer or with the focus; a right click, the Menu key or Shift+F10
    // opens the context menu of the card.
    void installRowActions(QAbstractItemView* view);
    QMenu* openMenu() const { return openMenu_; }

signals:
    void openRequested(int row);
    void moveUpRequested(int row);
    void moveDownRequested(int row);
    void actionChosen(int row, orvello::TodoListAction action);
    void dragRequested(int row);

private:
    // The text as drawn in `font`, elided to `elideWidth` when above 0.
    QStaticText laidOut(const QString& text, const QFont& font, int elideWidth = 0) const;
    // Draws it vertically centred in `r`, at the left or centred; its width.
    int drawText(QPainter* p, const QRect& r, const QString& text, const QFont& font, const QColor& colour,
        Qt::Alignment align, int elideWidth = 0) const;
    void drawGlyph(QPainter* p, const QRect& r, const QString& name, const QColor& colour, int size) const;
    QPixmap cardBackground(const QSize& size, const QColor& accent, qreal dpr) const;

    TodoHomeListModel* model_;
    std::optional<TodoListCardControl> pressed_;
    QPersistentModelIndex pressedIndex_;
    QPointer<QMenu> openMenu_;
    mutable QHash<QString, QStaticText> texts_;
    mutable QHash<QString, QPixmap> backgrounds_;
};

} // namespace orvello
