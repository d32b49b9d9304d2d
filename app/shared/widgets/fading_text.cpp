/*
 * Paints word-wrapped text and fades out its end when it is taller than the widget. layOut()
 * breaks the lines for both overflows() and paintEvent(), so the test and the drawing agree.
 */
#include "app/shared/widgets/fading_text.h"

#include "app/shared/themes/app_themes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

namespace orvello {

FadingText::FadingText(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    setObjectName(QStringLiteral("fadingText"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(text);
}

qreal FadingText::layOut(QTextLayout& layout) const
{
    const QFontMetricsF fm(layout.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Lines below the widget's edge are laid out too, since the full height is what callers
    // compare: five lines spaced 16 apart return 80.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
    }
    layout.endLayout();
    return y;
}

bool FadingText::overflows() const
{
    QTextLayout layout(text_, AppThemes::current().text.bodySmall.font());
    return layOut(layout) > height();
}

void FadingText::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppThemes::current();
    const QFont font = theme.text.bodySmall.font();
    const QFontMetricsF fm(font);
    QTextLayout layout(text_, font);
    const qreal textHeight = layOut(layout);

    // Drawn on a canvas of its own: the fade cuts into the text only, not
    // into what lies beneath the widget.
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: 100 by 40 at ratio 2 makes a 200 by 80 canvas, still drawn on in
    // widget coordinates.
    QPixmap canvas(size() * dpr);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends this painter before the canvas is drawn onto the widget.
        QPainter p(&canvas);
        p.setPen(theme.colors.onSurfaceVariant);
        layout.draw(&p, QPointF(0, 0));
        if (textHeight > height()) {
            // At height 60 and line spacing 16 the fade runs from 40.8 to 60; qMax keeps its start
            // inside a very low widget. DestinationIn uses only the gradient's alpha, so its black
            // never shows.
            QLinearGradient fade(0, qMax(0.0, height() - fm.lineSpacing() * 1.2), 0, height());
            fade.setColorAt(0, QColor(0, 0, 0, 255));
            fade.setColorAt(1, QColor(0, 0, 0, 0));
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(rect(), fade);
        }
    }
    QPainter(this).drawPixmap(0, 0, canvas);
}

} // namespace orvello
