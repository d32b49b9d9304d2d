/*
 * Creates the handle and buttons of a card in a reorderable list and turns button clicks into the
 * card's signals; moving, editing and deleting are left to whoever listens. The pieces are kept in
 * members that the other methods read, so makeRowButtons has to run before setEnds, which
 * dereferences the arrows, and before offerRowButtons, which would otherwise register nothing.
 */
#include "app/shared/widgets/reorderable_card.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/row_actions.h"

#include <QLabel>
#include <QToolButton>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QToolButton* reorderableCardButton(
    const QString& objectName, const QString& iconName, const QString& tip, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(iconName, colour));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    // These buttons have no text, so RowActions::actions() takes this tooltip as the label of the
    // menu entry; an empty tip would leave the entry blank.
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ReorderableCard::ReorderableCard(QWidget* parent)
    : Card(parent)
{
}

QLabel* ReorderableCard::makeDragHandle(const QString& iconName)
{
    handle_ = iconLabel(iconName, 22, AppThemes::current().colors.onSurfaceVariant, this);
    handle_->setObjectName(u"dragHandle"_s);
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->setToolTip(u"Drag to reorder"_s);
    return handle_;
}

std::array<QToolButton*, 4> ReorderableCard::makeRowButtons(const RowButtonNames& names)
{
    // Qt's default tab order follows the order of creation, so these four lines also decide how
    // the keyboard steps through the buttons.
    up_ = reorderableCardButton(u"moveUpButton"_s, u"keyboard_arrow_up"_s, u"Move up"_s, QColor(), this);
    down_ = reorderableCardButton(u"moveDownButton"_s, u"keyboard_arrow_down"_s, u"Move down"_s, QColor(), this);
    edit_ = reorderableCardButton(names.editName, u"edit"_s, names.editTip, QColor(), this);
    delete_ = reorderableCardButton(
        names.deleteName, u"delete"_s, names.deleteTip, AppThemes::current().colors.error, this);
    connect(up_, &QToolButton::clicked, this, &ReorderableCard::moveUpRequested);
    connect(down_, &QToolButton::clicked, this, &ReorderableCard::moveDownRequested);
    connect(edit_, &QToolButton::clicked, this, &ReorderableCard::editRequested);
    connect(delete_, &QToolButton::clicked, this, &ReorderableCard::deleteRequested);
    return {up_, down_, edit_, delete_};
}

void ReorderableCard::offerRowButtons(RowActions* actions) const
{
    actions->addButton(up_);
    actions->addButton(down_);
    actions->addButton(edit_);
    // No icon name travels with these options, so addRowActions falls back to its "delete" icon
    // for the red entry.
    RowActions::Button bin;
    bin.destructive = true;
    bin.shortcut = QKeySequence(Qt::Key_Delete);
    actions->addButton(delete_, bin);
}

void ReorderableCard::setEnds(bool first, bool last)
{
    // A card alone in its list is both first and last, which turns both arrows off. The menu
    // entries follow, because RowActions reads isEnabled() when it builds them.
    up_->setEnabled(!first);
    down_->setEnabled(!last);
}

} // namespace orvello
