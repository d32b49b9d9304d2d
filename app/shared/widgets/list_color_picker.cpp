/*
 * Builds one checkable round swatch per palette colour and keeps the ticks in line with chosen_. A
 * click goes through setChosen() and then emits picked(); calling setChosen() from code moves the
 * tick without a signal.
 */
#include "app/shared/widgets/list_color_picker.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// One 32-pixel swatch of the palette.
class ListColorSwatch : public QAbstractButton {
public:
    ListColorSwatch(qint64 argb, QWidget* parent)
        : QAbstractButton(parent)
        , argb_(argb)
    {
        setCheckable(true);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        // The value is read as 0xAARRGGBB and the name leaves out the alpha: 0xFF102030 becomes
        // "#102030".
        setAccessibleName(QColor::fromRgba(static_cast<QRgb>(argb)).name());
    }
    qint64 argb() const { return argb_; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(static_cast<QRgb>(argb_)));
        const QRectF r = QRectF(rect());
        p.drawEllipse(r);
        if (!isChecked())
            return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppThemes::current().colors.onSurface, 3));
        // A 3-pixel pen is centred on its outline, so the inset of 1.5 keeps the whole ring inside
        // the 32 pixels.
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(Qt::white);
        p.setFont(iconFont(18));
        p.drawText(r, Qt::AlignCenter, iconGlyph(u"check"_s));
    }

private:
    qint64 argb_;
};

} // namespace

ListColorPicker::ListColorPicker(std::span<const qint64> palette, qint64 chosen, QWidget* parent)
    : QWidget(parent)
    , chosen_(chosen)
{
    // One row: the dialog is never narrower than the swatches, and a
    // wrapping row would make the dialog ask for the height of one row a
    // swatch.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const qint64 argb : palette) {
        auto* swatch = new ListColorSwatch(argb, this);
        swatch->setObjectName(u"colour_"_s + QString::number(argb, 16));
        connect(swatch, &QAbstractButton::clicked, this, [this, argb] {
            // The click has already toggled the swatch; this ticks it again when it was the chosen
            // one. It also runs before picked(), so a slot that reads chosen() gets the new
            // colour.
            setChosen(argb);
            emit picked(argb);
        });
        row->addWidget(swatch);
        swatches_ << swatch;
    }
    row->addStretch(1);
    setChosen(chosen);
}

// A colour outside the palette is still kept as chosen_, with no swatch ticked. The cast holds
// because the constructor puts nothing but ListColorSwatch into swatches_.
void ListColorPicker::setChosen(qint64 argb)
{
    chosen_ = argb;
    for (QAbstractButton* swatch : swatches_)
        swatch->setChecked(static_cast<ListColorSwatch*>(swatch)->argb() == argb);
}

QAbstractButton* ListColorPicker::tickedSwatch() const
{
    for (QAbstractButton* swatch : swatches_)
        if (swatch->isChecked())
            return swatch;
    return nullptr;
}

} // namespace orvello
