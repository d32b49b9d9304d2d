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

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QToolButton* groupKitCardButton(
    const QString& objectName, const QString& iconName, const QString& tip, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(iconName, colour));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One line cut with an ellipsis at whatever width the layout gives it: a
// plain label asks for its whole text's width and would widen the card.
class GroupKitCardLine : public QLabel {
public:
    explicit GroupKitCardLine(QWidget* parent)
        : QLabel(parent)
    {
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(1, contentsRect().width()))); }

    QString full_;
};

} // namespace

GroupKitItemCard::GroupKitItemCard(QWidget* parent)
    : Card(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    const ColorScheme& colors = AppThemes::current().colors;

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 8, 8, 8);
    line->setSpacing(10);

    handle_ = iconLabel(u"drag_indicator"_s, 22, colors.onSurfaceVariant, this);
    handle_->setObjectName(u"dragHandle"_s);
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->setToolTip(u"Drag to reorder"_s);
    line->addWidget(handle_);

    provided_ = new QCheckBox(this);
    provided_->setObjectName(u"providedBox"_s);
    provided_->setAccessibleName(u"Provided"_s);
    provided_->setToolTip(u"Provided"_s);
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
    assignees_ = new GroupKitCardLine(assigneeRow_);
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

    up_ = groupKitCardButton(u"moveUpButton"_s, u"keyboard_arrow_up"_s, u"Move up"_s, QColor(), this);
    down_ = groupKitCardButton(u"moveDownButton"_s, u"keyboard_arrow_down"_s, u"Move down"_s, QColor(), this);
    edit_ = groupKitCardButton(u"editItemButton"_s, u"edit"_s, u"Edit item"_s, QColor(), this);
    delete_ = groupKitCardButton(u"deleteItemButton"_s, u"delete"_s, u"Remove item"_s, colors.error, this);
    for (QToolButton* button : {up_, down_, edit_, delete_})
        line->addWidget(button, 0, Qt::AlignVCenter);
    connect(up_, &QToolButton::clicked, this, &GroupKitItemCard::moveUpRequested);
    connect(down_, &QToolButton::clicked, this, &GroupKitItemCard::moveDownRequested);
    connect(edit_, &QToolButton::clicked, this, &GroupKitItemCard::editRequested);
    connect(delete_, &QToolButton::clicked, this, &GroupKitItemCard::deleteRequested);
    // Members get none of them until the group says otherwise.
    new RowActions(this);
    for (QToolButton* button : {up_, down_, edit_, delete_})
        button->setVisible(false);
    handle_->setVisible(false);
    admin_ = false;
}

void GroupKitItemCard::setItem(const GroupKitItem& item, const QString& assignees, bool admin, bool first, bool last)
{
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
    static_cast<GroupKitCardLine*>(assignees_)->setFullText(assignees);
    assigneeRow_->setVisible(!assignees.isEmpty());
    const QString notes = item.notes.value_or(QString());
    notes_->setText(notes);
    notes_->setVisible(!notes.isEmpty());

    up_->setEnabled(!first);
    down_->setEnabled(!last);
    handle_->setVisible(admin);
    if (admin != admin_) {
        admin_ = admin;
        RowActions* actions = RowActions::of(this);
        actions->clearButtons();
        for (QToolButton* button : {up_, down_, edit_, delete_}) {
            // A member's card keeps no room for buttons it never shows.
            QSizePolicy policy = button->sizePolicy();
            policy.setRetainSizeWhenHidden(admin);
            button->setSizePolicy(policy);
            button->setVisible(false);
        }
        if (admin) {
            actions->addButton(up_);
            actions->addButton(down_);
            actions->addButton(edit_);
            RowActions::Button bin;
            bin.destructive = true;
            bin.shortcut = QKeySequence(Qt::Key_Delete);
            actions->addButton(delete_, bin);
        }
    }
}

} // namespace orvello
