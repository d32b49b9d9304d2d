/*
 * Builds the rows once, in the constructor, and turns mouse actions on them into signals. It
 * changes neither order_ nor the rows afterwards, so a listener has to apply the move or toggle
 * and show the result. Each drag handle carries its row's index and has this widget as event
 * filter: the press stores the index in dragFrom_, moves place the drop line, and the release
 * emits moveRequested. Moves and release both get their slot from dropSlotAt.
 */
#include "app/shared/widgets/tile_layout_editor.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/tile_layout.h"
#include "app/shared/widgets/card.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
// The dynamic property that holds a handle's row index. eventFilter also knows a handle by it.
constexpr const char* kRowIndex = "tileRowIndex";
}

TileLayoutEditor::TileLayoutEditor(const QString& hint, const QStringList& order, const QSet<QString>& hidden,
    const PictureFactory& picture, const LabelFor& label, QWidget* parent)
    : QWidget(parent)
    , order_(order)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* strip = new QWidget(this);
    strip->setObjectName(u"editStrip"_s);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(4, 0, 4, 4);
    stripRow->addWidget(iconLabel(u"drag_handle"_s, 20, colors.onSurfaceVariant, strip));
    auto* hintLabel = new QLabel(hint, strip);
    hintLabel->setObjectName(u"editHint"_s);
    hintLabel->setTextFormat(Qt::PlainText);
    hintLabel->setWordWrap(true);
    setTextStyle(hintLabel, TextRole::bodySmall);
    setTextTone(hintLabel, TextTone::muted);
    stripRow->addWidget(hintLabel, 1);
    column->addWidget(strip);

    list_ = new QWidget(this);
    list_->setObjectName(u"editorList"_s);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (int i = 0; i < order_.size(); ++i) {
        const QString id = order_[i];
        const bool isHidden = hidden.contains(id);
        auto* card = new Card(list_);
        card->setObjectName(u"editRow_"_s + id);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(12);
        QLabel* handle = iconLabel(u"drag_handle"_s, 24, colors.onSurfaceVariant, card);
        handle->setObjectName(u"dragHandle"_s);
        handle->setCursor(Qt::OpenHandCursor);
        // The index stays right for the editor's whole life because order_ is not changed after
        // construction.
        handle->setProperty(kRowIndex, i);
        handle->installEventFilter(this);
        row->addWidget(handle);
        // The factory may return null; the row then goes without a picture.
        if (QWidget* shown = picture(id, card))
            row->addWidget(shown);
        auto* title = new QLabel(label(id), card);
        title->setObjectName(u"rowLabel"_s);
        title->setTextFormat(Qt::PlainText);
        setTextStyle(title, TextRole::titleSmall);
        row->addWidget(title, 1);
        auto* eye = new QToolButton(card);
        eye->setObjectName(u"eyeButton"_s);
        eye->setAutoRaise(true);
        eye->setIcon(icon(isHidden ? u"visibility_off"_s : u"visibility"_s, isHidden ? colors.onSurfaceVariant : colors.primary));
        eye->setIconSize(QSize(22, 22));
        eye->setToolTip(isHidden ? u"Show tile"_s : u"Hide tile"_s);
        // The id is captured by value, as the loop's variable is long gone when the button is
        // clicked.
        connect(eye, &QToolButton::clicked, this, [this, id] { emit toggleRequested(id); });
        row->addWidget(eye);
        if (isHidden) {
            // The effect fades the whole card, eye button and handle included, but does not
            // disable it: a hidden tile can still be dragged and shown again.
            auto* faded = new QGraphicsOpacityEffect(card);
            faded->setOpacity(0.4);
            card->setGraphicsEffect(faded);
        }
        rows->addWidget(card);
    }
    // Kept out of the `rows` layout, so showing it shifts no row; eventFilter sets its geometry by
    // hand.
    dropLine_ = new QFrame(list_);
    dropLine_->setFixedHeight(3);
    dropLine_->setStyleSheet(u"QFrame { background-color: %1; }"_s.arg(cssColor(colors.primary)));
    dropLine_->hide();
    column->addWidget(list_);
}

// Returns the first row whose middle lies below `y`, or order_.size() when `y` is past every
// middle. With three rows 60 high and 8 apart the middles are near 30, 98 and 166, so y = 50 gives
// 1 and y = 200 gives 3. `y` is in list_'s coordinates, like the rows' geometry. Rows are looked
// up by object name, so the ids must be distinct.
int TileLayoutEditor::dropSlotAt(int y) const
{
    for (int i = 0; i < order_.size(); ++i) {
        const QWidget* row = list_->findChild<QWidget*>(u"editRow_"_s + order_[i]);
        if (row && y < row->geometry().center().y())
            return i;
    }
    return int(order_.size());
}

bool TileLayoutEditor::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const QVariant index = widget ? widget->property(kRowIndex) : QVariant();
    // Objects without the property are not handles and get the default treatment.
    if (!index.isValid())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // From here to the release dragFrom_ is 0 or more, which marks a drag in progress. Qt
            // keeps sending the moves to the widget that was pressed, so they arrive here even
            // while the pointer is over other rows.
            dragFrom_ = index.toInt();
            widget->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (dragFrom_ >= 0) {
            // The event's position is relative to the handle and has to be mapped before it can be
            // compared with the rows.
            const QPoint at = widget->mapTo(list_, static_cast<QMouseEvent*>(event)->position().toPoint());
            const int slot = dropSlotAt(at.y());
            int y = list_->height();
            if (slot < order_.size())
                if (const QWidget* row = list_->findChild<QWidget*>(u"editRow_"_s + order_[slot]))
                    y = row->geometry().top() - 4;
            // A row's top minus 4 is the middle of the 8-pixel gap above it. The first row's top
            // is 0, which would give -4, so the value is held at 0.
            dropLine_->setGeometry(0, std::max(0, y), list_->width(), 3);
            dropLine_->show();
            dropLine_->raise();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragFrom_ >= 0) {
            const QPoint at = widget->mapTo(list_, static_cast<QMouseEvent*>(event)->position().toPoint());
            const int from = dragFrom_;
            // The drag is ended before the signal goes out, so a listener that rebuilds the editor
            // finds no drag in progress. The slot may be `from` or `from` + 1, both of which mean
            // the row's own place; such drops, and plain clicks on a handle, are reported too.
            dragFrom_ = -1;
            dropLine_->hide();
            // Listeners usually rebuild the editor at once; the handle that
            // got this event is deleted only later.
            emit moveRequested(from, dropSlotAt(at.y()));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Connects nothing to the click; that is left to the caller. The text colour is written into the
// style sheet from the theme in force now, so the button does not follow a later theme change by
// itself.
QToolButton* hiddenTilesButton(int count, QWidget* parent)
{
    const QColor grey = AppThemes::current().colors.onSurfaceVariant;
    auto* link = new QToolButton(parent);
    link->setObjectName(u"hiddenTilesLink"_s);
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setIcon(icon(u"visibility_off"_s, grey));
    link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    link->setText(hiddenTilesText(count));
    link->setStyleSheet(u"QToolButton { color: %1; }"_s.arg(cssColor(grey)));
    return link;
}

} // namespace orvello
