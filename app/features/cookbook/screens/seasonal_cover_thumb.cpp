#include "app/features/cookbook/screens/seasonal_cover_thumb.h"

#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace orvello {

namespace {

// A thumbnail never needs more than this of a cover.
constexpr qint64 kSeasonalCoverMaxBytes = 8 * 1024 * 1024;

} // namespace

SeasonalCoverThumb::SeasonalCoverThumb(QString address, int side, Shape shape, QString fallbackIcon, QWidget* parent)
    : QWidget(parent)
    , address_(std::move(address))
    , side_(side)
    , shape_(shape)
    , fallbackIcon_(std::move(fallbackIcon))
{
    setFixedSize(side_, side_);
    runInBackground(load(), QStringLiteral("SeasonalCoverThumb.load"), log::recipes());
}

QCoro::Task<> SeasonalCoverThumb::load()
{
    QPointer<SeasonalCoverThumb> self(this);
    const QString address = address_;
    QImage image;
    try {
        const QByteArray bytes = co_await loadAddressBytes(address, kSeasonalCoverMaxBytes);
        image = QImage::fromData(bytes);
    } catch (...) {
        // The fallback stays, as for any picture that cannot be read.
    }
    if (!self)
        co_return;
    if (!image.isNull())
        picture_ = image.scaled(side_ * 2, side_ * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    settled_ = true;
    update();
    emit settled();
}

void SeasonalCoverThumb::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0.5, 0.5, side_ - 1.0, side_ - 1.0);
    QPainterPath clip;
    if (shape_ == Shape::circle)
        clip.addEllipse(box);
    else
        clip.addRoundedRect(box, side_ / 6.0, side_ / 6.0);
    p.setClipPath(clip);
    if (!picture_.isNull()) {
        // Centred and cut to the box, as a cover fills its frame.
        const QSizeF scaled = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
            scaled.height());
        p.drawImage(target, picture_);
        return;
    }
    p.fillPath(clip, colors.surfaceContainerHigh);
    if (!fallbackIcon_.isEmpty())
        drawIconGlyph(&p, rect(), fallbackIcon_, colors.onSurfaceVariant, side_ * 3 / 5);
}

} // namespace orvello
