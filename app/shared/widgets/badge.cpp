/*
 * Draws a small pill with a count or short text and keeps it in the top-right corner of an anchor
 * widget. Both setters store the text, then derive visibility, size and position from it. An event
 * filter on the anchor repeats the placing when the anchor is resized.
 */
#include "app/shared/widgets/badge.h"

#include "app/shared/themes/app_themes.h"

#include <QEvent>
#include <QPainter>

namespace orvello {

namespace {
constexpr int kDiameter = 16;

QFont badgeFont()
{
    QFont f(AppThemes::fontFamily());
    f.setPixelSize(9);
    f.setBold(true);
    return f;
}
} // namespace

Badge::Badge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("badge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Badge::setCount(int count, int maxCount)
{
    count_ = count;
    // With a maximum of 99, a count of 100 is drawn as "99+" while count_ still holds 100.
    if (count <= 0)
        text_.clear();
    else if (count > maxCount)
        text_ = QString::number(maxCount) + QLatin1Char('+');
    else
        text_ = QString::number(count);
    setVisible(!text_.isEmpty());
    resize(sizeHint());
    place();
    update();
}

void Badge::setText(const QString& text)
{
    text_ = text;
    count_ = 0;
    setVisible(!text_.isEmpty());
    resize(sizeHint());
    place();
    update();
}

void Badge::attachTo(QWidget* anchor)
{
    if (anchor_)
        anchor_->removeEventFilter(this);
    anchor_ = anchor;
    if (!anchor)
        return;
    setParent(anchor);
    anchor->installEventFilter(this);
    // setParent() hides a widget, so visibility must be set again from the text.
    setVisible(!text_.isEmpty());
    place();
    raise();
}

QSize Badge::sizeHint() const
{
    const QFontMetrics fm(badgeFont());
    // One digit keeps the 16 pixel disc; text 20 pixels wide gives a pill of 28 by 16.
    return QSize(std::max(kDiameter, fm.horizontalAdvance(text_) + 8), kDiameter);
}

void Badge::place()
{
    // The position is in the anchor's coordinates, so it only holds while the anchor is the
    // parent.
    if (!anchor_ || parentWidget() != anchor_)
        return;
    const QSize size = sizeHint();
    move(std::max(0, anchor_->width() - size.width()), 0);
}

bool Badge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == anchor_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void Badge::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.error);
    const QRectF box(rect());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(c.onError);
    p.setFont(badgeFont());
    p.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace orvello
