/*
 * Paints a round avatar at once and swaps in the photo when it arrives. The constructor works out
 * the initials and, given an address, starts loadPhoto in the background. Until that succeeds
 * photo_ stays null and paintEvent draws the initials, or the person icon when there are none.
 */
#include "app/shared/widgets/user_avatar.h"

#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/cover_fit.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/person_initials.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvello {

QString userInitials(const std::optional<QString>& name)
{
    if (!name)
        return {};
    const QStringList marks = nameMarks(*name);
    return marks.mid(0, 2).join(QString()).toUpper();
}

UserAvatar::UserAvatar(std::optional<QString> photoUrl, std::optional<QString> name, double radius, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , initials_(userInitials(name))
{
    setObjectName(QStringLiteral("userAvatar"));
    setFixedSize(sizeHint());
    if (photoUrl && !photoUrl->isEmpty())
        runInBackground(loadPhoto(*photoUrl), QString());
}

QSize UserAvatar::sizeHint() const
{
    // Rounded up so that a fractional circle is not cut off: radius 18.3 needs 36.6 and gets 37.
    const int d = static_cast<int>(std::ceil(radius_ * 2));
    return QSize(d, d);
}

QCoro::Task<> UserAvatar::loadPhoto(QString address)
{
    // The avatar can be destroyed while the bytes are loading, so no member may be touched after
    // the wait until `self` has been checked.
    QPointer<UserAvatar> self(this);
    QImage image;
    try {
        const QByteArray bytes = co_await loadAddressBytes(address, 5 * 1024 * 1024);
        image = QImage::fromData(bytes);
    } catch (...) {
        // The background shows instead, as for any photo that fails.
    }
    // fromData gives a null image for bytes it cannot decode, so this covers a failed load and an
    // unreadable picture alike. photoLoaded is not emitted for either.
    if (!self || image.isNull())
        co_return;
    photo_ = image;
    update();
    emit photoLoaded();
}

void UserAvatar::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppThemes::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, radius_ * 2, radius_ * 2);
    const QColor background = theme.colors.primaryContainer.isValid() ? theme.colors.primaryContainer : theme.colors.primary;
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    // Painted even when there is a photo, so it shows through the photo's transparent parts.
    p.drawEllipse(circle);

    if (!photo_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // Cover: the photo fills the circle, cut to its middle.
        p.drawImage(coverFitRect(photo_.size(), circle), photo_);
        return;
    }

    const QColor foreground = theme.colors.onPrimaryContainer.isValid() ? theme.colors.onPrimaryContainer : theme.colors.onPrimary;
    p.setPen(foreground);
    if (!initials_.isEmpty()) {
        QFont font = theme.font;
        // Radius 20 gives 14.4, rounded to 14. The lower bound of 1 matters for tiny radii,
        // because a pixel size of 0 is not valid for a QFont.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(radius_ * 0.72))));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.drawText(circle, Qt::AlignCenter, initials_);
        return;
    }
    // The glyph's size equals the radius, so the icon takes about half of the circle's width.
    p.setFont(iconFont(std::max(1, static_cast<int>(std::lround(radius_)))));
    p.drawText(circle, Qt::AlignCenter, iconGlyph(QStringLiteral("person")));
}

} // namespace orvello
