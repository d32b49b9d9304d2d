/*
 * Builds a card whose header button folds and unfolds its body. The header's checked state is the
 * one record of whether the card is open: its toggled signal shows or hides the body and, in the
 * arrow style, also turns the arrow.
 */
#include "app/shared/widgets/collapsible_card.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

CollapsibleCard::CollapsibleCard(
    const QString& title, const QString& iconName, bool expanded, const CollapsibleCardStyle& style, QWidget* parent)
    : Card(style.variant, parent)
{
    // Keeps the title as given, while the button's text has its ampersands doubled.
    setProperty("sectionTitle", title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QToolButton(this);
    header_->setObjectName(QStringLiteral("sectionHeader"));
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setIcon(icon(iconName, AppThemes::current().colors.primary));
    header_->setIconSize(QSize(style.iconSize, style.iconSize));
    // A literal "&" ("Notes & Tags"), not a shortcut marker.
    header_->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setMinimumHeight(style.headerHeight);
    header_->setCheckable(true);
    // Set before toggled is connected to anything, so it triggers nothing; showArrow() and
    // setVisible() below apply the initial state directly.
    header_->setChecked(expanded);
    QFont font = header_->font();
    font.setPixelSize(15);
    font.setWeight(style.titleWeight);
    header_->setFont(font);
    if (style.arrow) {
        header_->setStyleSheet(
            QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px 12px; }"));
        auto* arrow = new QToolButton(this);
        arrow->setObjectName(QStringLiteral("sectionArrow"));
        arrow->setAutoRaise(true);
        arrow->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
        arrow->setIconSize(QSize(style.iconSize, style.iconSize));
        // The header already takes the keyboard focus, so the arrow would only be a second tab
        // stop for the same action.
        arrow->setFocusPolicy(Qt::NoFocus);
        auto showArrow = [arrow](bool open) {
            arrow->setIcon(icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
        };
        showArrow(expanded);
        // The arrow toggles the header instead of the body, so a click on either takes the same
        // path and the two can't disagree.
        connect(arrow, &QToolButton::clicked, header_, &QToolButton::toggle);
        connect(header_, &QToolButton::toggled, arrow, showArrow);
        auto* band = new QHBoxLayout;
        band->setContentsMargins(0, 0, 8, 0);
        band->setSpacing(0);
        band->addWidget(header_, 1);
        band->addWidget(arrow);
        column->addLayout(band);
    } else {
        column->addWidget(header_);
    }
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("sectionBody"));
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(16, 4, 16, 16);
    bodyLayout_->setSpacing(style.bodySpacing);
    body_->setVisible(expanded);
    column->addWidget(body_);
    connect(header_, &QToolButton::toggled, body_, &QWidget::setVisible);
}

bool CollapsibleCard::isExpanded() const
{
    // Reads the header because the body's isVisible() is also false for an open card whose window
    // is hidden.
    return header_->isChecked();
}

} // namespace orvello
