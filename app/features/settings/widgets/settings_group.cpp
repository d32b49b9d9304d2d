/*
 * Builds a header and a container for entries, and shows or hides the container when the header is
 * used. The header is a plain widget, so its mouse and key events are caught by eventFilter(),
 * which calls toggle() and through it setExpanded(). That method keeps expanded_, the fade, the
 * arrow and the signal in step.
 */
#include "app/features/settings/widgets/settings_group.h"

#include "app/shared/widgets/rotating_arrow.h"
#include "app/features/settings/widgets/settings_section.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace orvello {

SettingsGroup::SettingsGroup(const QString& iconName, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("settingsGroupHeader"));
    header_->setCursor(Qt::PointingHandCursor);
    header_->setFocusPolicy(Qt::StrongFocus);
    header_->setAccessibleName(title);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(10);
    const ColorScheme& colors = AppThemes::current().colors;
    row->addWidget(iconLabel(iconName, 22, colors.primary, header_));
    title_ = new QLabel(title, header_);
    setTextStyle(title_, TextRole::titleMedium);
    setTextTone(title_, TextTone::primary);
    row->addWidget(title_, 1);
    arrow_ = new RotatingArrow(colors.onSurfaceVariant, header_, 24);
    row->addWidget(arrow_);
    // Without this filter the header would ignore clicks and keys, as it has no handlers of its
    // own.
    header_->installEventFilter(this);
    column->addWidget(header_);

    entries_ = new QWidget(this);
    entries_->setObjectName(QStringLiteral("settingsGroupEntries"));
    entriesLayout_ = new QVBoxLayout(entries_);
    entriesLayout_->setContentsMargins(0, 0, 0, 0);
    entriesLayout_->setSpacing(8);
    // Matches the initial false of expanded_; setExpanded(false) would return early and could not
    // hide the container.
    entries_->setVisible(false);
    column->addWidget(entries_);
}

QString SettingsGroup::title() const { return title_->text(); }

void SettingsGroup::addEntry(QWidget* entry)
{
    // Entries live in the container, not in the group itself, so hiding entries_ hides them all
    // and the header stays.
    entry->setParent(entries_);
    entriesLayout_->addWidget(entry);
}

void SettingsGroup::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    // Set before the fade starts, so isExpanded() already gives the new state while the entries
    // are still fading out.
    expanded_ = expanded;
    fadeVisible(entries_, expanded_);
    arrow_->setPointsUp(expanded_);
    emit expandedChanged(expanded_);
}

bool SettingsGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            // Other mouse buttons fall through to the base class. A click on the title counts too,
            // because a plain label passes mouse events on to its parent.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                toggle();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                toggle();
                // Returning true ends the handling here, so the key does not travel on to a parent
                // widget.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvello
