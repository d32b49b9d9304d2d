/*
 * Provides the expandable settings card and the fade that opens and closes its body. Header events
 * reach eventFilter(), which toggles the section; setExpanded() then fades the body, turns the
 * arrow and emits the signal. fadeVisible() keeps its progress on the widget itself, as an opacity
 * effect and a named child animation, so a later call can find an unfinished fade and continue
 * from it.
 */
#include "app/features/settings/widgets/settings_section.h"

#include "app/shared/widgets/rotating_arrow.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/card.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace orvello {

namespace {

QLabel* badge(const QString& iconName, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    QLabel* label = iconLabel(iconName, 20, colors.primary, parent);
    // The side of 36 and the 18px radius below belong together: half the side as radius gives a
    // circle.
    label->setFixedSize(36, 36);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 18px;")
                             .arg(cssColor(colors.primary), cssColor(withAlpha(colors.primary, 0.12))));
    return label;
}

// The name under which fadeVisible() finds its own animation among the widget's children, leaving
// other animations alone.
const char* const kFadeName = "settingsFade";

} // namespace

void fadeVisible(QWidget* widget, bool visible, int durationMs)
{
    if (!widget)
        return;
    if (auto* running = widget->findChild<QPropertyAnimation*>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly)) {
        // An animation stopped before its end does not emit finished(), so the old end state is
        // not applied. It is deleted at once, and the effect stays with the opacity reached so
        // far.
        running->stop();
        delete running;
    }
    const bool shown = widget->window() && widget->window()->isVisible();
    if (!shown || durationMs <= 0) {
        // Also drops the effect of an interrupted fade, which would otherwise leave the widget
        // half transparent.
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // With no fade to take over, isHidden() differing from visible means the widget is already in
    // the wanted state. With an effect present this test would mislead, since a widget fading out
    // is not hidden yet.
    if (!effect && widget->isHidden() != visible)
        return;
    // An interrupted fade goes on from where it stood: closing at opacity 0.4 runs from 0.4 to 0,
    // still over the full duration. Otherwise showing starts at 0 and hiding at 1.
    const double from = effect ? effect->opacity() : (visible && !widget->isVisible() ? 0.0 : 1.0);
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(from);
        widget->setGraphicsEffect(effect);
    }
    // The widget must be visible for the fade in to be seen; for a fade out, hiding waits until
    // finished().
    if (visible)
        widget->setVisible(true);
    // Being a direct child of the widget lets the next call find the animation, and makes it go
    // when the widget is destroyed.
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setObjectName(QLatin1String(kFadeName));
    fade->setDuration(durationMs);
    fade->setStartValue(from);
    fade->setEndValue(visible ? 1.0 : 0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, visible, fade] {
        // The effect is dropped once the fade is over: nested opacity
        // effects (a section fading inside a group) paint unreliably.
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
        // The animation is still emitting finished() here, so it is deleted later and not on the
        // spot.
        fade->deleteLater();
    });
    fade->start();
}

SettingsSection::SettingsSection(const QString& iconName, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new Card(Card::Variant::outlined, this);
    outer->addWidget(card_);
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(12, 8, 12, 8);
    cardLayout_->setSpacing(4);

    header_ = new QWidget(card_);
    header_->setCursor(Qt::PointingHandCursor);
    header_->setFocusPolicy(Qt::StrongFocus);
    header_->setAccessibleName(title);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(badge(iconName, header_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, header_);
    setTextStyle(title_, TextRole::titleSmall);
    summary_ = new QLabel(header_);
    setTextStyle(summary_, TextRole::bodySmall);
    setTextTone(summary_, TextTone::muted);
    // Hidden until setSummary() gets a text, so a section without a summary shows its title alone.
    summary_->hide();
    texts->addWidget(title_);
    texts->addWidget(summary_);
    row->addLayout(texts, 1);
    arrow_ = new RotatingArrow(AppThemes::current().colors.onSurfaceVariant, header_);
    row->addWidget(arrow_);
    header_->installEventFilter(this);
    cardLayout_->addWidget(header_);
}

void SettingsSection::setSummary(const QString& summary)
{
    summary_->setText(summary);
    summary_->setVisible(!summary.isEmpty());
}

QString SettingsSection::summary() const { return summary_->text(); }

QString SettingsSection::title() const { return title_->text(); }

void SettingsSection::setBody(QWidget* body)
{
    // The old body is deleted from the event loop, so it may be replaced from within one of its
    // own signals.
    if (body_)
        body_->deleteLater();
    body_ = body;
    if (!body_)
        return;
    body_->setParent(card_);
    cardLayout_->addWidget(body_);
    // A body set while the section is open appears at once, without a fade; otherwise it waits for
    // setExpanded().
    body_->setVisible(expanded_);
}

void SettingsSection::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    // A section may be opened before it has a body; expanded_ remembers this and setBody() applies
    // it.
    if (body_)
        fadeVisible(body_, expanded_);
    arrow_->setPointsUp(expanded_);
    emit expandedChanged(expanded_);
}

bool SettingsSection::eventFilter(QObject* watched, QEvent* event)
{
    // Only the header's events are examined: a left release or Space, Return or Enter toggles and
    // is consumed, and everything else goes to the base class.
    if (watched == header_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                toggle();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                toggle();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvello
