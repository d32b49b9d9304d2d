/*
 * Builds the cards for active and archived shopping lists and the menu button they share. Each
 * constructor copies the list, asks ShoppingHomeState for the actions, texts and ownership to
 * show, and fills its layouts once; no reference to the state is kept, so a card is a picture of
 * the moment it was made. A menu choice travels from the QAction through the onChosen callback to
 * the card's actionChosen signal, and carrying it out is left to the receiver.
 */
#include "app/features/shopping/widgets/shopping_list_card.h"

#include "app/features/shopping/widgets/period_badge.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A personal list gets the neutral colour after the switch, and so would a kind added later
// without a case of its own.
QColor ownershipColour(ShoppingOwnership::Kind kind)
{
    const ColorScheme& colors = AppThemes::current().colors;
    switch (kind) {
    case ShoppingOwnership::Kind::group:
        return colors.secondary;
    case ShoppingOwnership::Kind::household:
        return colors.primary;
    case ShoppingOwnership::Kind::personal:
        break;
    }
    return colors.onSurfaceVariant;
}

QLabel* styled(const QString& text, TextRole role, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, role);
    // An invalid colour leaves the label without a sheet of its own, so the role's look stays and
    // a caller can set a sheet without losing anything, as ShoppingListCard does for its title.
    if (colour.isValid())
        label->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    return label;
}

} // namespace

// Entries follow the order of `actions`. `card` is the button's parent and also the context of the
// connections, so a callback that captures the card can't run after the card is destroyed.
QToolButton* shoppingCardMenuButton(const std::vector<ShoppingCardAction>& actions, QWidget* card,
    std::function<void(ShoppingCardAction)> onChosen)
{
    auto* button = new QToolButton(card);
    button->setObjectName(u"cardMenuButton"_s);
    button->setIcon(icon(u"more_vert"_s, AppThemes::current().colors.onSurfaceVariant));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(u"More"_s);
    // A QToolButton with a menu draws a small arrow next to its icon; this removes it.
    button->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    // QToolButton::setMenu() does not take ownership, so the menu gets the button as its parent
    // and is deleted with it.
    auto* menu = new QMenu(button);
    const auto entry = [&](ShoppingCardAction action, const QString& iconName, const QString& text) {
        QAction* a = menu->addAction(icon(iconName), text);
        a->setData(static_cast<int>(action));
        // `onChosen` and `action` are captured by value: the entry fires long after this function
        // has returned, when the references held by `entry` are no longer valid.
        QObject::connect(a, &QAction::triggered, card, [onChosen, action] { onChosen(action); });
    };
    for (const ShoppingCardAction action : actions) {
        switch (action) {
        case ShoppingCardAction::moveToHousehold:
            entry(action, u"home"_s, u"Move to household"_s);
            break;
        case ShoppingCardAction::moveToPersonal:
            entry(action, u"person"_s, u"Move to personal"_s);
            break;
        case ShoppingCardAction::copy:
            entry(action, u"content_copy"_s, u"Copy to..."_s);
            break;
        case ShoppingCardAction::unarchive:
            entry(action, u"unarchive"_s, u"Unarchive"_s);
            break;
        case ShoppingCardAction::remove: {
            // Delete is a widget row in the error colour rather than a plain action, so it doesn't
            // go through `entry` and sets its data and connection itself.
            QWidgetAction* a = addColouredMenuRow(
                menu, u"deleteEntry"_s, u"delete"_s, u"Delete"_s, AppThemes::current().colors.error);
            a->setData(static_cast<int>(action));
            QObject::connect(a, &QAction::triggered, card, [onChosen, action] { onChosen(action); });
            break;
        }
        }
    }
    button->setMenu(menu);
    // The button comes with the pointer or the focus; a right click on the
    // card, or the Menu key, opens the same menu.
    RowActions* rowActions = RowActions::of(card);
    // A RowActions already on the card is reused, so that further buttons join it instead of
    // getting a second one.
    if (!rowActions)
        rowActions = new RowActions(card);
    rowActions->addButton(button);
    return button;
}

ShoppingListCard::ShoppingListCard(const ShoppingList& list, const ShoppingHomeState& state, QWidget* parent)
    : Card(parent)
    , list_(list)
{
    setObjectName(u"shoppingListCard"_s);
    setClickable(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 8, 12);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    auto* name = styled(list.name, TextRole::titleMedium, QColor(), this);
    name->setObjectName(u"cardTitle"_s);
    // Through the label's own sheet: the app's sheet sets the role's weight
    // over any font given to the label.
    name->setStyleSheet(u"font-weight: 700;"_s);
    // The stretch gives the name the spare width and pushes the badge and the menu button to the
    // right edge.
    top->addWidget(name, 1);
    top->addWidget(new PeriodBadge(list.period, this));
    menuButton_ = shoppingCardMenuButton(state.listActions(list), this, [this](ShoppingCardAction a) { emit actionChosen(a); });
    top->addWidget(menuButton_);
    column->addLayout(top);

    const ColorScheme& colors = AppThemes::current().colors;
    auto* shop = styled(list.shopName, TextRole::bodySmall, colors.onSurfaceVariant, this);
    shop->setObjectName(u"cardShop"_s);
    column->addWidget(shop);

    const ShoppingOwnership owner = state.ownershipOf(list);
    const QColor ownerColour = ownershipColour(owner.kind);
    auto* ownerRow = new QHBoxLayout;
    ownerRow->setSpacing(4);
    ownerRow->addWidget(iconLabel(owner.iconName, 14, ownerColour, this));
    ownership_ = styled(owner.text, TextRole::labelMedium, ownerColour, this);
    ownership_->setObjectName(u"cardOwnership"_s);
    ownerRow->addWidget(ownership_, 1);
    column->addLayout(ownerRow);

    // Without items both progress pointers stay null, so callers of progressBar() and
    // progressLabel() have to check. A range of 0 to 0 would also turn the QProgressBar into a
    // busy indicator.
    if (list.itemCount > 0) {
        auto* row = new QHBoxLayout;
        progress_ = new QProgressBar(this);
        progress_->setObjectName(u"cardProgress"_s);
        progress_->setRange(0, static_cast<int>(list.itemCount));
        // QProgressBar ignores a value outside its range, so the count is capped first: 7 ticked
        // of 5 sets the bar to 5.
        progress_->setValue(static_cast<int>(std::min(list.tickedCount, list.itemCount)));
        progress_->setTextVisible(false);
        progress_->setFixedHeight(4);
        // At 5 of 5 the bar turns green; at 4 of 5 it has the theme's primary colour.
        const bool done = list.tickedCount == list.itemCount;
        const QColor bar = done ? QColor(0x4C, 0xAF, 0x50) : colors.primary;
        progress_->setProperty("complete", done);
        progress_->setStyleSheet(
            u"QProgressBar { border: none; border-radius: 2px; background: %1; } QProgressBar::chunk { background: %2; border-radius: 2px; }"_s
                .arg(colors.surfaceContainerHighest.name(), bar.name()));
        row->addWidget(progress_, 1);
        progressText_ = styled(QString::number(list.tickedCount) + u"/"_s + QString::number(list.itemCount),
            TextRole::labelSmall, colors.onSurfaceVariant, this);
        progressText_->setObjectName(u"cardProgressText"_s);
        row->addWidget(progressText_);
        column->addLayout(row);
    }
}

ArchivedListCard::ArchivedListCard(const ShoppingList& list, const ShoppingHomeState& state, QWidget* parent)
    : Card(parent)
    , list_(list)
{
    setObjectName(u"archivedListCard"_s);
    setClickable(true);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 10, 8, 10);
    line->setSpacing(12);
    // Aligned to the top so the icon stays beside the title however many lines the column has.
    line->addWidget(iconLabel(shoppingPeriodIcon(list.period), 24, shoppingPeriodColour(list.period), this), 0,
        Qt::AlignTop);

    const ColorScheme& colors = AppThemes::current().colors;
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = styled(list.name, TextRole::titleMedium, QColor(), this);
    name->setObjectName(u"cardTitle"_s);
    column->addWidget(name);
    subtitle_ = styled(state.archivedSubtitle(list), TextRole::bodySmall, colors.onSurfaceVariant, this);
    subtitle_->setObjectName(u"cardSubtitle"_s);
    column->addWidget(subtitle_);
    // When the state returns nothing the row is left out and ownership_ stays null.
    if (const std::optional<ShoppingOwnership> owner = state.archivedOwnershipOf(list)) {
        auto* ownerRow = new QHBoxLayout;
        ownerRow->setSpacing(4);
        ownerRow->addWidget(iconLabel(owner->iconName, 12, colors.onSurfaceVariant, this));
        ownership_ = styled(owner->text, TextRole::labelSmall, colors.onSurfaceVariant, this);
        ownership_->setObjectName(u"cardOwnership"_s);
        ownerRow->addWidget(ownership_, 1);
        column->addLayout(ownerRow);
    }
    line->addLayout(column, 1);
    // The archived actions are asked for without the list, so they are not tailored to it as those
    // of ShoppingListCard are.
    menuButton_ = shoppingCardMenuButton(
        ShoppingHomeState::archivedActions(), this, [this](ShoppingCardAction a) { emit actionChosen(a); });
    line->addWidget(menuButton_, 0, Qt::AlignTop);
}

} // namespace orvello
