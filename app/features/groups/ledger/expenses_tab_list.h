#pragma once

#include "app/features/groups/ledger/expense_filter.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

#include <optional>
#include <vector>

namespace orvello {

// The listed expenses as rows of a model: tiles are formatted only when a
// row is first drawn, so ten thousand expenses cost nothing until shown.
class ExpenseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { expenseIdRole = Qt::UserRole + 1 };

    explicit ExpenseListModel(const ExpenseFilter* filter, QObject* parent = nullptr);

    // The filter's rows after a new load or a change of the filters.
    void setRows(std::vector<int> rows);
    const std::vector<int>& rows() const { return rows_; }

    void setSelectionMode(bool on);
    bool selectionMode() const { return selectionMode_; }
    void setSelected(QSet<QString> ids);
    bool isSelected(const QString& expenseId) const { return selected_.contains(expenseId); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const ExpenseTile& tile(int row) const;
    // Index into the filter's rows.
    int filterRow(int row) const { return rows_[static_cast<size_t>(row)]; }
    // The tile's height: fixed lines plus the optional ones, known without
    // formatting the tile.
    int rowHeight(int row) const;
    int totalHeight() const;

private:
    const ExpenseFilter* filter_;
    std::vector<int> rows_;
    mutable std::vector<std::optional<ExpenseTile>> tiles_;
    bool selectionMode_ = false;
    QSet<QString> selected_;
};

// Where the parts of a tile are drawn, for painting and for clicks.
struct ExpenseTileLayout {
    QRect leading;
    QRect text;
    QRect trailing;
    QRect receipt; // empty when the tile has no receipt line
};

class ExpenseTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kTitleHeight = 22;
    static constexpr int kLineHeight = 18;
    static constexpr int kPadding = 10;
    static int heightFor(int subtitleLines) { return 2 * kPadding + kTitleHeight + subtitleLines * kLineHeight; }
    static ExpenseTileLayout layout(const QRect& rect, const ExpenseTile& tile, bool selectionMode);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of tiles. It grows to its full height inside the tab's one
// scrolling page and paints only the rows in sight. A tap, a long press
// (press and hold, or "Select" from the right-click menu) and a tap on
// "View receipt" are reported as signals.
class ExpenseListView : public QListView {
    Q_OBJECT
public:
    explicit ExpenseListView(QWidget* parent = nullptr);

    ExpenseListModel* expenseModel() const;
    void setLongPressEnabled(bool enabled) { longPressEnabled_ = enabled; }
    // Follows the model's rows.
    void updateHeight();

signals:
    void expenseTapped(int row);
    void expenseLongPressed(int row);
    void receiptTapped(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QTimer holdTimer_;
    QPersistentModelIndex pressed_;
    bool held_ = false;
    bool longPressEnabled_ = true;
};

} // namespace orvello
