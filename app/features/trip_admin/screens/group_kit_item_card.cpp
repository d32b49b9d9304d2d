/*
 * Builds a kit list card once and refills it in place. The constructor makes every widget and
 * leaves the card in a member's state, without handle or buttons; setItem then copies an item in
 * and shows or hides the parts that depend on it. A click on the tick changes nothing by itself:
 * it is undone and sent out as toggleRequested, so the tick shown is the one from the last
 * setItem. The stored admin flag tells setItem whether the row's buttons have to be set up again.
 */
#include "app/features/trip_admin/screens/group_kit_item_card.h"

#include "app/features/trip_admin/screens/group_kit_list_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/row_actions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

GroupKitItemCard::GroupKitItemCard(QWidget* parent)
    : ReorderableCard(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    const ColorScheme& colors = AppThemes::current().colors;

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 8, 8, 8);
    line->setSpacing(10);

    line->addWidget(makeDragHandle(u"drag_indicator"_s));

    provided_ = new QCheckBox(this);
    provided_->setObjectName(u"providedBox"_s);
    provided_->setAccessibleName(u"Provided"_s);
    provided_->setToolTip(u"Provided"_s);
    // The signal clicked comes from the user and not from setChecked, so neither this handler nor
    // setItem can set it off again. For an item stored as not provided, the click has already
    // ticked the box; the handler unticks it, asks for the toggle, and the tick stays off until
    // setItem brings isProvided as true.
    connect(provided_, &QCheckBox::clicked, this, [this] {
        // The tick follows the list as stored: it changes when the change
        // comes back, not on the click.
        const QSignalBlocker quiet(provided_);
        provided_->setChecked(item_.isProvided);
        emit toggleRequested();
    });
    line->addWidget(provided_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(u"itemTitle"_s);
    title_->setWordWrap(true);
    setTextStyle(title_, TextRole::titleSmall);
    column->addWidget(title_);

    assigneeRow_ = new QWidget(this);
    auto* people = new QHBoxLayout(assigneeRow_);
    people->setContentsMargins(0, 0, 0, 0);
    people->setSpacing(4);
    QLabel* person = iconLabel(u"person"_s, 14, colors.onSurfaceVariant, assigneeRow_);
    people->addWidget(person);
    assignees_ = new ElidedLine(assigneeRow_);
    assignees_->setObjectName(u"itemAssignees"_s);
    setTextStyle(assignees_, TextRole::bodySmall);
    setTextTone(assignees_, TextTone::muted);
    people->addWidget(assignees_, 1);
    column->addWidget(assigneeRow_);

    notes_ = new QLabel(this);
    notes_->setObjectName(u"itemNotes"_s);
    notes_->setWordWrap(true);
    setTextStyle(notes_, TextRole::bodySmall);
    setTextTone(notes_, TextTone::muted);
    column->addWidget(notes_);
    line->addLayout(column, 1);

    const std::array<QToolButton*, 4> buttons = makeRowButtons({.editName = u"editItemButton"_s,
        .editTip = u"Edit item"_s,
        .deleteName = u"deleteItemButton"_s,
        .deleteTip = u"Remove item"_s});
    for (QToolButton* button : buttons)
        line->addWidget(button, 0, Qt::AlignVCenter);
    // Members get none of them until the group says otherwise.
    new RowActions(this);
    for (QToolButton* button : buttons)
        button->setVisible(false);
    dragHandle()->setVisible(false);
    // Matches the hidden handle and buttons above, so a first setItem for a member skips the
    // button setup and one for an administrator runs it.
    admin_ = false;
}

void GroupKitItemCard::setItem(const GroupKitItem& item, const QString& assignees, bool admin, bool first, bool last)
{
    // Kept because the tick's click handler reads isProvided from it to put the box back.
    item_ = item;
    {
        const QSignalBlocker quiet(provided_);
        provided_->setChecked(item.isProvided);
    }
    title_->setText(groupKitTitleLine(item));
    // Through the label's own sheet: the app's sheet decides the font over
    // one given to the label.
    title_->setStyleSheet(item.isProvided ? u"text-decoration: line-through; color: %1;"_s.arg(
                                                cssColor(AppThemes::current().colors.onSurfaceVariant))
                                          : QString());
    assignees_->setFullText(assignees);
    // Hides the whole row, as the person icon would otherwise stay behind without a name.
    assigneeRow_->setVisible(!assignees.isEmpty());
    // Missing notes and empty notes are treated alike: both hide the label.
    const QString notes = item.notes.value_or(QString());
    notes_->setText(notes);
    notes_->setVisible(!notes.isEmpty());

    // Outside the admin check below, since a card's place in the list can change while the role
    // stays the same.
    setEnds(first, last);
    dragHandle()->setVisible(admin);
    if (admin != admin_) {
        admin_ = admin;
        RowActions* actions = RowActions::of(this);
        // Buttons offered earlier are dropped first, so a user who is no longer an administrator
        // loses them and a new administrator gets them once.
        actions->clearButtons();
        for (QToolButton* button : {upButton(), downButton(), editButton(), deleteButton()}) {
            // A member's card keeps no room for buttons it never shows.
            QSizePolicy policy = button->sizePolicy();
            policy.setRetainSizeWhenHidden(admin);
            button->setSizePolicy(policy);
            button->setVisible(false);
        }
        if (admin)
            offerRowButtons(actions);
    }
}

} // namespace orvello
