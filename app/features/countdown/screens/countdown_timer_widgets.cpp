/*
 * Draws the large figures and the countdown ring, and makes the round buttons used by the timer
 * and stopwatch tabs. The setters store a value and ask for a repaint only when it differs; the
 * paint handlers then work from the stored values and the current theme. The round buttons carry
 * their filled state as a property, so that a later icon change picks the same colour again.
 */
#include "app/features/countdown/screens/countdown_timer_widgets.h"

#include "app/features/countdown/screens/countdown_time_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

namespace orvello {

QColor countdownRed() { return QColor(0xF4, 0x43, 0x36); }

// ---- CountdownReadout

CountdownReadout::CountdownReadout(const QString& widest, int pixelSize, int weight, QWidget* parent)
    : QWidget(parent)
    , widest_(widest)
    , pixelSize_(pixelSize)
    , weight_(weight)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed both ways, so a new text never asks the parent to lay out again.
    setFixedSize(sizeHint());
}

// Used for both measuring and painting, so the fixed size and the drawn figures come from the same
// font settings.
QFont CountdownReadout::readoutFont() const
{
    QFont f = AppThemes::current().font;
    f.setPixelSize(pixelSize_);
    f.setWeight(QFont::Weight(weight_));
    return f;
}

// For "00:00:00.00" the width is eight digit cells, two colons, a full stop and 4 px to spare.
QSize CountdownReadout::sizeHint() const
{
    const QFontMetrics fm(readoutFont());
    // Figures of one width: the widest text, every digit as the widest digit.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = qMax(digit, fm.horizontalAdvance(QChar::fromLatin1(c)));
    int width = 0;
    for (const QChar c : widest_)
        width += c.isDigit() ? digit : fm.horizontalAdvance(c);
    return {width + 4, fm.height()};
}

void CountdownReadout::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    update();
}

void CountdownReadout::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void CountdownReadout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = readoutFont();
    p.setFont(f);
    // The theme is read at each paint, so without a colour of its own the text takes the theme's
    // current one.
    p.setPen(color_.isValid() ? color_ : AppThemes::current().colors.onSurface);
    // Each figure in a cell of the widest digit's width, so the text does
    // not shift sideways as the digits change.
    const QFontMetrics fm(f);
    // The same measure as in sizeHint(); the two have to stay alike, or the widest text no longer
    // fits the fixed width.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = qMax(digit, fm.horizontalAdvance(QChar::fromLatin1(c)));
    int width = 0;
    for (const QChar c : text_)
        width += c.isDigit() ? digit : fm.horizontalAdvance(c);
    // A text shorter than the widest one, such as "05:30.25" where an hour part would fit, is
    // centred in the unchanged width.
    int x = (this->width() - width) / 2;
    // drawText() takes the baseline, not the top of the text: the line is centred in the height,
    // then its ascent is added.
    const int baseline = (height() - fm.height()) / 2 + fm.ascent();
    for (const QChar c : text_) {
        const int cell = c.isDigit() ? digit : fm.horizontalAdvance(c);
        // Centres the figure in its cell: a "1" that is 24 px wide in a 40 px cell starts 8 px in.
        p.drawText(x + (cell - fm.horizontalAdvance(c)) / 2, baseline, QString(c));
        x += cell;
    }
}

// ---- CountdownProgressRing

CountdownProgressRing::CountdownProgressRing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("countdownProgressRing"));
    setFixedSize(kSize, kSize);
}

void CountdownProgressRing::setTime(int remainingSeconds, int totalSeconds)
{
    if (remainingSeconds == remaining_ && totalSeconds == total_)
        return;
    remaining_ = remainingSeconds;
    total_ = totalSeconds;
    update();
}

double CountdownProgressRing::fraction() const
{
    // The total is 0 until a time is set; this avoids dividing by it.
    if (total_ < 1)
        return 0;
    // The cast keeps the division from being a whole-number one: 75 of 300 gives 0.25, not 0.
    return qBound(0.0, double(remaining_) / total_, 1.0);
}

QColor CountdownProgressRing::ringColor() const
{
    // Ten itself is red; eleven still has the primary colour.
    return remaining_ <= 10 ? countdownRed() : AppThemes::current().colors.primary;
}

QString CountdownProgressRing::text() const { return fmtTimer(remaining_); }

void CountdownProgressRing::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppThemes::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the circle, so half of its 12 px goes inwards: a 218 px circle in the
    // 230 px widget keeps the stroke unclipped.
    const qreal inset = kStroke / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen track(theme.colors.dark ? withAlpha(theme.colors.onSurface, 0.16) : QColor(0xE0, 0xE0, 0xE0), kStroke);
    p.setPen(track);
    p.drawEllipse(ring);
    const QColor color = ringColor();
    // A quarter left gives a span of -1440, which is 90 degrees clockwise from the top.
    if (const double f = fraction(); f > 0) {
        QPen fill(color, kStroke);
        // A square or round cap would reach past both ends of the arc and show more time than is
        // left.
        fill.setCapStyle(Qt::FlatCap);
        p.setPen(fill);
        // Qt's angles run anticlockwise from three o'clock, in 1/16 degree.
        p.drawArc(ring, 90 * 16, -int(f * 360 * 16));
    }
    QFont f = theme.font;
    f.setPixelSize(48);
    f.setWeight(QFont::Light);
    p.setFont(f);
    p.setPen(remaining_ <= 10 ? color : theme.colors.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Buttons

void setCountdownButtonIcon(QPushButton* button, const QString& iconName, const QString& tooltip)
{
    // Reads the property set by countdownRoundButton(); a button without it counts as not filled.
    button->setIcon(icon(iconName, button->property("countdownFilled").toBool()
                                       ? AppThemes::current().components.buttonForeground
                                       : QColor()));
    button->setToolTip(tooltip);
    // The button has no text, so this gives screen readers a name for it, changed along with the
    // icon.
    button->setAccessibleName(tooltip);
    button->setProperty("countdownIcon", iconName);
}

QPushButton* countdownRoundButton(const QString& iconName, const QString& tooltip, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // Has to be set before setCountdownButtonIcon() below, which chooses the icon's colour by it.
    button->setProperty("countdownFilled", filled);
    setButtonVariant(button, filled ? ButtonVariant::filled : ButtonVariant::outlined);
    button->setIconSize(QSize(32, 32));
    // Round whatever radius the theme gives buttons. The size goes in the
    // sheet too: the theme's minimum height would win over a fixed size.
    // The radius stays under half the side, or the corners come out square.
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 31px; padding: 0px; min-width: 62px;"
                                         " max-width: 62px; min-height: 62px; max-height: 62px; }"));
    button->setCursor(Qt::PointingHandCursor);
    setCountdownButtonIcon(button, iconName, tooltip);
    return button;
}

} // namespace orvello
