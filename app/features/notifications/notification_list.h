#pragma once

#include "app/features/notifications/message_centre_state.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/widgets/bounded_view.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QStackedLayout;

namespace orvello {

// What one tab's list is given; the callbacks may be empty.
struct NotificationListInputs {
    QString emptyText;
    QString emptyIcon;
    std::function<QString(const QString& type)> iconForType;
    std::function<QColor(const QString& type)> colourForType;
    std::function<QString(const std::optional<QDateTime>& createdAt)> relativeTime;
    // A tap outside select mode; none on a list whose taps do nothing.
    std::function<void(const AppNotification&)> onTap;
    std::function<std::vector<MessageCentreState::MenuItem>(const AppNotification&)> menuItems;
    std::optional<QString> footer;
    std::function<void(const QString& id)> onLongPress;
    std::function<void(const QString& id)> onToggle;
};

// The rows of one list, with the footer as one more row after the last item.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit NotificationListModel(std::optional<QString> footer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Inserts or removes the rows that changed when only one run of them
    // did, so that the scroll position stays; anything else resets.
    void setItems(std::vector<AppNotification> items);
    // Every row is redrawn.
    void setSelection(bool selectMode, QSet<QString> selected);

    const std::vector<AppNotification>& items() const { return items_; }
    // Null for the footer row.
    const AppNotification* item(int row) const;
    bool isFooter(int row) const { return footer_ && !items_.empty() && row == static_cast<int>(items_.size()); }
    std::optional<QString> footer() const { return footer_; }
    bool selectMode() const { return selectMode_; }
    bool isSelected(const QString& id) const { return selected_.contains(id); }

private:
    std::optional<QString> footer_;
    std::vector<AppNotification> items_;
    bool selectMode_ = false;
    QSet<QString> selected_;
};

// Where the parts of a row stand, for painting and for hit tests.
struct NotificationRowLayout {
    QRect leading;   // the tinted circle or the check box
    QRect text;
    QRect dot;       // empty when none
    QRect more;      // empty when none
};

class NotificationListView;

class NotificationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kFooterHeight = 44;
    static constexpr int kDividerIndent = 72;

    NotificationRowDelegate(const NotificationListInputs* inputs, NotificationListModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    NotificationRowLayout layoutFor(const QRect& rect, const AppNotification& n) const;
    bool hasMenu(const AppNotification& n) const;

private:
    const NotificationListInputs* inputs_;
    NotificationListModel* model_;
};

// The list itself: taps, the menu button, and a press held for half a
// second (or a right click) for select mode.
class NotificationListView : public BoundedListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    NotificationListView(const NotificationListInputs* inputs, NotificationListModel* model, QWidget* parent);

    NotificationRowDelegate* rowDelegate() const { return delegate_; }
    // The row's parts in viewport coordinates.
    NotificationRowLayout rowLayout(int row) const;
    // The action menu of the row, open as a pop-up; null without entries.
    QMenu* openMenu(int row, const QPoint& globalPos);
    // The current row is outlined only while the keyboard is in use: from a
    // key press in the list until the next click.
    bool showsFocusOutline() const { return keyboardInUse_ && hasFocus(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void longPress();
    // A click on the row outside its menu button: a tap, or a toggle while
    // picking.
    void activate(int row);

    const NotificationListInputs* inputs_;
    NotificationListModel* model_;
    NotificationRowDelegate* delegate_;
    QTimer holdTimer_;
    int pressedRow_ = -1;
    QPoint pressedAt_;
    bool held_ = false;
    bool keyboardInUse_ = false;
};

// One tab: its rows, or its empty state, or the error of its last read.
class NotificationList : public QWidget {
    Q_OBJECT
public:
    NotificationList(NotificationListInputs inputs, QWidget* parent = nullptr);

    void setItems(std::vector<AppNotification> items);
    void setSelection(bool selectMode, QSet<QString> selected);
    // The error's text with a "Retry" button; none hides it.
    void setError(std::optional<QString> error);
    void setOnRetry(std::function<void()> retry) { onRetry_ = std::move(retry); }

    NotificationListModel* model() const { return model_; }
    NotificationListView* view() const { return view_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* errorState() const { return error_; }
    QLabel* errorLabel() const { return errorText_; }

private:
    void updatePage();

    NotificationListInputs inputs_;
    NotificationListModel* model_ = nullptr;
    NotificationListView* view_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* errorText_ = nullptr;
    std::optional<QString> errorMessage_;
    std::function<void()> onRetry_;
};

} // namespace orvello
