/*
 * Builds a whole scrollable page in the constructor, from the icon and heading down to an optional
 * button. The points card, the hint and the button are left out when their option is empty, so a
 * caller shapes the page by what it fills in. The icons take their colours from the theme current
 * at construction.
 */
#include "app/shared/widgets/empty_state_guide.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// One point: its icon, then the label in semibold, two blanks and the text.
QWidget* pointRow(const EmptyStatePoint& point, const AppTheme& theme, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("emptyStatePoint"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* glyph = iconLabel(point.icon, 20, theme.colors.primary, row);
    // Top alignment keeps the icon beside the first line when the text wraps.
    glyph->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("emptyStatePointText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    // Rich text is needed for the semibold lead-in, so both strings are escaped: "Food & drink" or
    // a "<" shows as typed. Passing them to one arg() call also keeps a "%2" inside the label from
    // being replaced.
    text->setText(QStringLiteral("<span style=\"font-weight:600\">%1</span>&nbsp;&nbsp;%2")
                      .arg(point.label.toHtmlEscaped(), point.text.toHtmlEscaped()));
    setTextStyle(text, TextRole::bodyMedium);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

EmptyStateGuide::EmptyStateGuide(EmptyStateGuideOptions options, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("emptyStateGuide"));
    // Lets the content follow the viewport's width, so that the text wraps instead of running off
    // sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    const AppTheme& theme = AppThemes::current();

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("emptyStateGuideContent"));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(28, 32, 28, 32);
    outer->addStretch(1);

    auto* column = new QWidget(content);
    column->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // This stretch and the one at the end share spare height, which centres the column vertically.
    layout->addStretch(1);

    QLabel* glyph = iconLabel(options.icon, 72, withAlpha(theme.colors.primary, 0.75), column);
    glyph->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyph, 0, Qt::AlignHCenter);

    auto* title = new QLabel(options.title, column);
    title->setObjectName(QStringLiteral("emptyStateTitle"));
    title->setTextFormat(Qt::PlainText);
    setTextStyle(title, TextRole::titleLarge);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto* description = new QLabel(options.description, column);
    description->setObjectName(QStringLiteral("emptyStateDescription"));
    description->setTextFormat(Qt::PlainText);
    setTextStyle(description, TextRole::bodyMedium);
    setTextTone(description, TextTone::muted);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    layout->addWidget(description);

    // Without this check an empty list would still draw a padded, empty card.
    if (!options.points.empty()) {
        auto* card = new Card(column);
        card->setObjectName(QStringLiteral("emptyStatePoints"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(16, 16, 16, 16);
        cardLayout->setSpacing(12);
        for (const EmptyStatePoint& point : options.points)
            cardLayout->addWidget(pointRow(point, theme, card));
        layout->addWidget(card);
    }

    if (!options.hint.isEmpty()) {
        auto* hintRow = new QWidget(column);
        auto* hintLayout = new QHBoxLayout(hintRow);
        hintLayout->setContentsMargins(0, 0, 0, 0);
        hintLayout->setSpacing(6);
        const QColor grey(0x75, 0x75, 0x75);
        hintLayout->addStretch(1);
        hintLayout->addWidget(iconLabel(QStringLiteral("touch_app"), 16, grey, hintRow));
        auto* hint = new QLabel(options.hint, hintRow);
        hint->setObjectName(QStringLiteral("emptyStateHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(grey)));
        hintLayout->addWidget(hint);
        hintLayout->addStretch(1);
        layout->addWidget(hintRow);
    }

    // Without a callback there is no button and continue_ stays null.
    if (options.onContinue) {
        continue_ = new QPushButton(QStringLiteral("Continue"), column);
        continue_->setObjectName(QStringLiteral("continueButton"));
        setButtonVariant(continue_, ButtonVariant::filled);
        // The callback is copied into the connection because `options` ends with the constructor.
        connect(continue_, &QPushButton::clicked, this, [onContinue = options.onContinue] { onContinue(); });
        layout->addWidget(continue_, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);

    // The 100 to 1 stretch gives the column nearly all the width until it reaches its 480 limit;
    // the side stretches then share the rest. In an 800 wide viewport the margins leave 744, so
    // about 132 remains on each side.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    // Set last, since QScrollArea needs the content's layout in place before this call; it also
    // takes ownership of the content.
    setWidget(content);
}

} // namespace orvello
