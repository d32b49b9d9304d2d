#include "app/features/cookbook/screens/seasonal_cover_thumb.h"
#include "app/shared/utils/cover_fit.h"

#include "app/features/cookbook/screens/recipe_card_delegate.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace orvello {

SeasonalCoverThumb::SeasonalCoverThumb(QString address, int side, Shape shape, QString fallbackIcon, QWidget* parent)
    : QWidget(parent)
    , address_(std::move(address))
    , side_(side)
    , shape_(shape)
    , fallbackIcon_(std::move(fallbackIcon))
{
    setFixedSize(side_, side_);
    // The homes' cover cache: the menu's rows are made again on every change
    // of the links, and a cover is read once, not once per row made.
    RecipeCoverCache& cache = RecipeCoverCache::instance();
    connect(&cache, &RecipeCoverCache::coverReady, this, [this](const QString& ready) {
        if (ready == address_)
            take(RecipeCoverCache::instance().cover(address_));
    });
    const QImage cached = cache.cover(address_);
    if (!cached.isNull() || address_.isEmpty() || cache.hasFailed(address_))
        take(cached);
}

void SeasonalCoverThumb::take(const QImage& image)
{
    if (settled_)
        return;
    picture_ = image;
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
        p.drawImage(coverFitRect(picture_.size(), box), picture_);
        return;
    }
    p.fillPath(clip, colors.surfaceContainerHigh);
    if (!fallbackIcon_.isEmpty())
        drawIconGlyph(&p, rect(), fallbackIcon_, colors.onSurfaceVariant, side_ * 3 / 5);
}

} // namespace orvello
