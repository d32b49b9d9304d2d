/*
 * Draws one countdown event as a card and reports the wish to edit or delete it through signals,
 * changing nothing itself. The constructor builds the widgets and decides once, from the `now` it
 * is given, whether the event counts as expired. applyLook() then sets the colours for that state,
 * and refresh() replaces only the countdown text as time goes on.
 */
#include "app/features/countdown/screens/countdown_event_card.h"

#include "app/features/countdown/screens/countdown_screen_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kStripeWidth = 5;

// The stored number is wider than a colour, so it is cut to its low 32 bits first. 0xFF2196F3
// gives alpha 255, red 33, green 150, blue 243.
QColor eventColour(qint64 colorValue) { return QColor::fromRgba(QRgb(quint32(colorValue))); }

} // namespace

// The same `now` decides both the wording and the figure, so they cannot disagree. With exactly 0
// ms left the event is not expired and still goes through formatCountdown().
QString CountdownEventCard::countdownText(const CountdownEvent& event, const QDateTime& now)
{
    const std::chrono::milliseconds remaining = event.remaining(now);
    if (event.isExpired(now))
        return u"Expired  \u00B7  "_s + countdown::timeAgo(remaining);
    return countdown::formatCountdown(remaining);
}

// expired_ is worked out from event_, not from the parameter, which has been moved from by then.
// This relies on event_ being declared before expired_ in the class.
CountdownEventCard::CountdownEventCard(CountdownEvent event, const QDateTime& now, QWidget* parent)
    : Card(parent)
    , event_(std::move(event))
    , expired_(event_.isExpired(now))
{
    setObjectName(u"countdownEventCard"_s);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &Card::clicked, this, &CountdownEventCard::editRequested);

    auto* row = new QHBoxLayout(this);
    // No margin on the left, so that the stripe touches the card's edge.
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(14);

    stripe_ = new QWidget(this);
    stripe_->setObjectName(u"countdownStripe"_s);
    stripe_->setFixedWidth(kStripeWidth);
    stripe_->setAttribute(Qt::WA_StyledBackground, true);
    row->addWidget(stripe_);

    auto* emoji = new QLabel(event_.emoji, this);
    emoji->setObjectName(u"countdownEmoji"_s);
    emoji->setStyleSheet(u"font-family: 'Noto Color Emoji'; font-size: 30px;"_s);
    emoji->setFixedWidth(44);
    emoji->setAlignment(Qt::AlignCenter);
    row->addWidget(emoji);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(3);
    name_ = new QLabel(event_.name, this);
    name_->setObjectName(u"countdownName"_s);
    setTextStyle(name_, TextRole::titleMedium);
    name_->setWordWrap(true);
    column->addWidget(name_);
    // The date is always in English, whatever the device's language, to match the fixed English
    // texts around it.
    when_ = new QLabel(QLocale(QLocale::English).toString(event_.targetDate, u"d MMM yyyy, HH:mm"_s), this);
    when_->setObjectName(u"countdownWhen"_s);
    setTextStyle(when_, TextRole::bodySmall);
    column->addWidget(when_);
    countdown_ = new QLabel(this);
    countdown_->setObjectName(u"countdownText"_s);
    column->addWidget(countdown_);
    row->addLayout(column, 1);

    const QColor error = AppThemes::current().colors.error;
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(u"countdownMenuButton"_s);
    menuButton_->setIcon(icon(u"more_vert"_s, AppThemes::current().colors.onSurfaceVariant));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolTip(u"More"_s);
    menuButton_->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    // setMenu() does not take ownership of a menu, so the button is made its parent and deletes
    // it.
    auto* menu = new QMenu(menuButton_);
    QAction* edit = menu->addAction(icon(u"edit"_s), u"Edit"_s);
    edit->setObjectName(u"countdownEditEntry"_s);
    connect(edit, &QAction::triggered, this, &CountdownEventCard::editRequested);
    QWidgetAction* remove = addColouredMenuRow(menu, u"countdownDeleteEntry"_s, u"delete"_s, u"Delete"_s, error);
    connect(remove, &QAction::triggered, this, &CountdownEventCard::deleteRequested);
    menuButton_->setMenu(menu);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    // The button comes with the pointer or the focus; a right click on the
    // card, or the Menu key, opens the same entries.
    (new RowActions(this))->addButton(menuButton_);

    // The object names and labels must exist before this, since the stripe's style is selected by
    // name and the labels are styled directly.
    applyLook();
    refresh(now);
}

// Runs once, from the constructor, so the card keeps the theme colours of that moment. An expired
// event loses its own colour: stripe, name and countdown turn muted, and the name is struck
// through.
void CountdownEventCard::applyLook()
{
    const ColorScheme& c = AppThemes::current().colors;
    const QColor accent = eventColour(event_.colorValue);
    const QColor muted = c.onSurfaceVariant;
    stripe_->setStyleSheet(u"#countdownStripe { background: %1; border-top-left-radius: 12px; "
                           "border-bottom-left-radius: 12px; }"_s.arg(cssColor(expired_ ? muted : accent)));
    name_->setStyleSheet(expired_ ? u"font-weight: 700; color: %1; text-decoration: line-through;"_s.arg(cssColor(muted))
                                  : u"font-weight: 700;"_s);
    when_->setStyleSheet(u"color: %1;"_s.arg(cssColor(muted)));
    // The countdown changes every second; the app's font (Noto Sans) draws
    // its figures at one width, so the text does not shift as it does.
    countdown_->setStyleSheet(expired_
            ? u"color: %1; font-size: 12px; font-style: italic;"_s.arg(cssColor(muted))
            : u"color: %1; font-size: 15px; font-weight: 700;"_s.arg(
                  cssColor(accent)));
}

void CountdownEventCard::refresh(const QDateTime& now)
{
    // Only the text is set here; expired_ and the styles stay as the constructor left them, so
    // showsExpired() tells the state the card was built in.
    countdown_->setText(countdownText(event_, now));
}

} // namespace orvello
