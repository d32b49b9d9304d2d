/*
 * Loads the logo from the core's assets directory and draws pixmaps with rounded corners; a null
 * pixmap passes through both steps as null.
 */
#include "app/shared/widgets/app_logo.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QPainter>
#include <QPainterPath>

namespace orvello {

QPixmap appLogoPixmap()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    if (!core)
        return {};
    return QPixmap(core->assetsDirectory() + QStringLiteral("/images/logo-icon.webp"));
}

QPixmap roundedPixmap(const QPixmap& source, QSize size, qreal radius)
{
    if (source.isNull())
        return {};
    const qreal dpr = 2.0;
    QPixmap out(size * dpr);
    // For a 40 by 40 size the buffer is 80 by 80 pixels, yet painting below keeps to 40 by 40
    // logical units.
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    // Stretches the source to fill the size; its proportions are not kept.
    p.drawPixmap(QRect(QPoint(0, 0), size), source);
    return out;
}

} // namespace orvello
