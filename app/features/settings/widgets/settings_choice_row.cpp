/*
 * Draws one selectable row and reports clicks and key presses through chosen(). The row does not
 * mark itself: whoever handles the signal calls setSelected() on the rows concerned, so the filled
 * mark follows the owner's state.
 */
#include "app/features/settings/widgets/settings_choice_row.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace orvello {

SettingsChoiceRow::SettingsChoiceRow(const QString& label, const QString& description, QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Lets the row take focus by Tab as well as by click; without focus keyPressEvent() would get
    // no keys.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(4, 6, 4, 6);
    row_->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    label_ = new QLabel(label, this);
    setTextStyle(label_, TextRole::bodyLarge);
    texts->addWidget(label_);
    description_ = new QLabel(description, this);
    setTextStyle(description_, TextRole::bodySmall);
    setTextTone(description_, TextTone::muted);
    // An empty description is hidden, so it leaves no blank line under the label.
    description_->setVisible(!description.isEmpty());
    texts->addWidget(description_);
    row_->addLayout(texts, 1);
    mark_ = iconLabel(QStringLiteral("radio_button_unchecked"), 22, AppThemes::current().colors.onSurfaceVariant, this);
    row_->addWidget(mark_);
}

void SettingsChoiceRow::setLeading(QWidget* leading)
{
    leading->setParent(this);
    // Index 0 puts the widget ahead of the texts; after a second call the newer widget stands
    // before the earlier one.
    row_->insertWidget(0, leading);
}

QString SettingsChoiceRow::label() const { return label_->text(); }

QString SettingsChoiceRow::description() const { return description_->text(); }

void SettingsChoiceRow::setSelected(bool selected)
{
    // Nothing is restyled when the state stays the same, so an owner may call this on all its rows
    // after each choice.
    if (selected_ == selected)
        return;
    selected_ = selected;
    const ColorScheme& colors = AppThemes::current().colors;
    mark_->setText(iconGlyph(selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked")));
    mark_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(selected ? colors.primary : colors.onSurfaceVariant)));
}

void SettingsChoiceRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the row, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit chosen();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void SettingsChoiceRow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Return is the main key and Enter the one on the keypad; Qt reports them separately.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit chosen();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace orvello
