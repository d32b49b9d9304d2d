/*
 * Builds the small pieces the household screens share: banners, labels, buttons, round avatars, a
 * clickable row and a relationship drop-down. The builders return a widget that already has its
 * parent, text and style, which leaves the caller to place and connect it. The drop-down stores an
 * integer with each entry and relationshipChoiceOf turns that integer back into a choice, so the
 * two have to agree on the encoding.
 */
#include "app/features/household/household_widgets.h"

#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace orvello::household_widgets {

using namespace Qt::StringLiterals;

QString failureText(const std::exception_ptr& failure) { return log::shownText(failure); }

void banner(const QString& text)
{
    BannerQueue::instance().show(text, std::chrono::milliseconds(4000));
}

QString userName(const User& user)
{
    // A name made of spaces counts as absent, but a usable one is returned as stored, not trimmed.
    if (user.displayName && !user.displayName->trimmed().isEmpty())
        return *user.displayName;
    return user.email;
}

ClickableRow::ClickableRow(QWidget* parent)
    : QFrame(parent)
{
}

void ClickableRow::setOnClick(std::function<void()> onClick)
{
    onClick_ = std::move(onClick);
    // An empty function makes the row inert again, so the arrow cursor has to come back with it.
    setCursor(onClick_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ClickableRow::click()
{
    if (onClick_) {
        // A copy: the action may rebuild the view that holds this row.
        const std::function<void()> action = onClick_;
        action();
    }
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // dragging off the row cancels the click. The call stays last because the action may destroy
    // this row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

QLabel* styledLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, role);
    return label;
}

QPushButton* actionButton(const QString& text, const char* name, ButtonVariant variant, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    setButtonVariant(button, variant);
    return button;
}

QLabel* letterAvatar(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent, int diameter)
{
    auto* avatar = new QLabel(text, parent);
    avatar->setObjectName(u"avatar"_s);
    avatar->setFixedSize(diameter, diameter);
    avatar->setAlignment(Qt::AlignCenter);
    // Integer arithmetic: a diameter of 40 gives a radius of 20, which makes the square a circle,
    // and a 16 px font.
    avatar->setStyleSheet(u"QLabel { background-color: %1; color: %2; border-radius: %3px; font-weight: 600; font-size: %4px; }"_s
                              .arg(cssColor(background), cssColor(foreground))
                              .arg(diameter / 2)
                              .arg(diameter * 2 / 5));
    return avatar;
}

QComboBox* relationshipBox(const std::optional<Relationship>& current, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(u"relationshipBox"_s);
    box->setPlaceholderText(u"Select (optional)"_s);
    box->addItem(u"Not specified"_s, QVariant(-1));
    for (int i = 0; i <= static_cast<int>(Relationship::other); ++i)
        box->addItem(label(static_cast<Relationship>(i)), QVariant(i));
    // Index -1 selects nothing and lets the placeholder show. It differs from "Not specified",
    // which sits at index 0 with data -1.
    box->setCurrentIndex(current ? box->findData(QVariant(static_cast<int>(*current))) : -1);
    return box;
}

RelationshipChoice relationshipChoiceOf(const QVariant& data)
{
    RelationshipChoice choice;
    // Invalid data leaves `chosen` false. Data -1 sets `chosen` but no relationship, and 0 up to
    // Relationship::other sets both.
    if (!data.isValid())
        return choice;
    choice.chosen = true;
    const int value = data.toInt();
    if (value >= 0 && value <= static_cast<int>(Relationship::other))
        choice.relationship = static_cast<Relationship>(value);
    return choice;
}

} // namespace orvello::household_widgets
