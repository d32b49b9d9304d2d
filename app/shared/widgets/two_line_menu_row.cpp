/*
 * Builds menu rows from ordinary widgets and places each in its QMenu as the default widget of a
 * QWidgetAction. The mouse goes to that widget and not to the menu, so MenuRowWidget does the
 * menu's part: it tints itself under the pointer, closes the menu and triggers the action. Callers
 * connect to the action that the two functions return.
 */
#include "app/shared/widgets/two_line_menu_row.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace orvello {

MenuRowWidget::MenuRowWidget(QAction* action, const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , action_(action)
{
    // WA_Hover repaints the row when the pointer enters or leaves, and WA_StyledBackground lets a
    // plain QWidget subclass paint its style sheet's background. The tint needs both.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    // The selector names this one object so that the labels inside do not take the background as
    // well. `objectName` must therefore be usable as a style sheet id.
    setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; border-radius: 4px; }"
                                 "QWidget#%1:hover { background: rgba(127, 127, 127, 40); }")
                      .arg(objectName));
}

void MenuRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the row before the release chooses nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // Closes the nearest menu among the parents. This comes before the trigger so that whatever
    // the action opens does not appear under an open menu.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menu->close();
            break;
        }
    }
    // Null if the action was deleted in the meantime, for instance by something that ran when the
    // menu closed.
    if (action_)
        action_->trigger();
}

namespace {

class MenuRow : public MenuRowWidget {
public:
    MenuRow(const TwoLineMenuEntry& entry, QAction* action, QWidget* parent)
        : MenuRowWidget(action, entry.objectName, parent)
    {
        const QColor error = AppThemes::current().colors.error;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 24, 8);
        row->setSpacing(16);
        // `destructive` wins over the entry's own icon colour.
        row->addWidget(iconLabel(entry.iconName, 20, entry.destructive ? error : entry.iconColor, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(entry.title, this);
        title->setObjectName(QStringLiteral("menuRowTitle"));
        title->setTextFormat(Qt::PlainText);
        setTextStyle(title, TextRole::bodyMedium);
        texts->addWidget(title);
        // Without a second line no label is made, so the row takes no height or spacing for it.
        if (!entry.secondLine.isEmpty()) {
            auto* second = new QLabel(entry.secondLine, this);
            second->setObjectName(QStringLiteral("menuRowSecondLine"));
            second->setTextFormat(Qt::PlainText);
            setTextStyle(second, TextRole::bodySmall);
            setTextTone(second, entry.destructive ? TextTone::error : TextTone::muted);
            texts->addWidget(second);
        }
        if (entry.destructive)
            setTextTone(title, TextTone::error);
        row->addLayout(texts, 1);
    }
};

} // namespace

QWidgetAction* addTwoLineMenuRow(QMenu* menu, const TwoLineMenuEntry& entry)
{
    auto* action = new QWidgetAction(menu);
    action->setText(entry.title);
    // The action takes ownership of the row, and the menu owns the action as its parent, so both
    // live as long as the menu.
    action->setDefaultWidget(new MenuRow(entry, action, menu));
    menu->addAction(action);
    return action;
}

QWidgetAction* addColouredMenuRow(QMenu* menu, const QString& objectName, const QString& iconName, const QString& text,
    const QColor& colour)
{
    auto* action = new QWidgetAction(menu);
    action->setText(text);
    auto* row = new MenuRowWidget(action, objectName, menu);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 24, 8);
    layout->setSpacing(20);
    layout->addWidget(iconLabel(iconName, 16, colour, row));
    auto* label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    // name() gives the colour without its alpha, so the text is always opaque. The transparent
    // background lets the row's tint show through.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    layout->addWidget(label, 1);
    action->setDefaultWidget(row);
    menu->addAction(action);
    return action;
}

} // namespace orvello
