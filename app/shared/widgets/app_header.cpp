/*
 * Draws a screen's gradient bar and carries out what its controls ask for: going back, refreshing,
 * starring the screen, opening the menu. AppHeaderState keeps the options and favourites and works
 * out texts, heights and menu entries; AppHeader builds the widgets in its constructor and later
 * updates them when the network, countdown, navigator or state signals a change. Clicks start
 * coroutines through runInBackground. Such a task can outlive its widget, so those that touch
 * members after a co_await first check a QPointer. The rows must be built before the first
 * updateTitle, updateSecondLine and updateBack, which use the child widgets without null checks.
 */
#include "app/shared/widgets/app_logo.h"
#include "app/shared/widgets/app_header.h"

#include <QBoxLayout>

#include "app/shared/help/help_sheet.h"
#include "app/shared/services/address_loader.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/favourite_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/cover_fit.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/person_initials.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/badge.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/two_line_menu_row.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <chrono>
#include <exception>

namespace orvello {

namespace {

const QColor kGradientStart(0x00, 0x1A, 0x4D);
const QColor kGradientEnd(0x00, 0x2E, 0x7D);
// Shared by the logo's frame, the offline badge and the filled star.
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kRed(0xE5, 0x39, 0x35);
// Stands in for a missing title, serves as the second line under a screen's own title, and is
// passed to the help sheet.
const QString kProductName = QStringLiteral("Orvello");
// Nothing the header draws needs a larger photo.
constexpr qint64 kMaxPhotoBytes = 10 * 1024 * 1024;

// Read once in each AppHeader's initialiser list, so a change reaches only headers built
// afterwards. The header code does not delete what these point to.
NetworkStatusService* networkOverride = nullptr;
CountdownActivity* countdownOverride = nullptr;

// The offline badge's tooltip: what is kept until the server can be reached.
QString offlineToolTip(int waitingChanges)
{
    // An empty text means Qt shows no tooltip at all.
    if (waitingChanges <= 0)
        return {};
    if (waitingChanges == 1)
        return QStringLiteral("1 change waiting to be sent");
    return QStringLiteral("%1 changes waiting to be sent").arg(waitingChanges);
}

// Pads with a leading zero, so 7 gives "07". The width is a minimum: 123 stays "123", which lets
// an hour count grow past two digits.
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Alpha is written on the 0 to 255 scale of QColor, so an opaque amber becomes "rgba(255, 193, 7,
// 255)".
QString cssColor(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Sizes are in pixels, not points, so the text keeps its proportion to the header's rows, whose
// heights are fixed in pixels as well.
QFont headerFont(int pixelSize, bool bold = false)
{
    QFont f(AppThemes::fontFamily());
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The name is taken by value because the coroutine keeps its parameters in its own frame; a
// reference could dangle once the click handler has returned. What the push returns is dropped.
QCoro::Task<> pushScreen(QString screen)
{
    static_cast<void>(co_await ScreenRegistry::instance().push(std::move(screen)));
}

QCoro::Task<> pushRoute(QString route)
{
    static_cast<void>(co_await Navigator::instance().pushNamed(route));
}

// A one-line label that cuts its text with an ellipsis instead of growing;
// text() stays the whole text.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // QLabel would ask for the width of its whole text here. A minimum width of 0 lets the layout
    // squeeze the label, and paintEvent then cuts the text instead of the buttons being pushed
    // aside.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

    bool isElided() const
    {
        const QRect r = contentsRect();
        // Measures the whole text against the same rectangle that paintEvent elides to, so the
        // answer agrees with what is drawn.
        return fontMetrics().horizontalAdvance(text()) > r.width();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        // Only the horizontal part of the label's alignment is used; the text is centred
        // vertically in any case. Without a horizontal flag it falls back to the left.
        const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
        p.drawText(r, Qt::AlignVCenter | (horizontal ? horizontal : Qt::AlignLeft) | Qt::TextSingleLine,
            fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The second line, which opens the countdown while it shows the activity.
class SecondLineLabel : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;
    // May stay empty; the release handler tests it before calling.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only inside the label, so a press that slides off before letting go
        // does nothing.
        if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap();
        ElidedLabel::mouseReleaseEvent(event);
    }
};

// Returns the label it was given, so that creation and styling fit in one expression. Plain text
// format keeps a title containing markup characters from being read as rich text.
QLabel* whiteLabel(QLabel* label, int pixelSize, bool bold, double alpha)
{
    label->setFont(headerFont(pixelSize, bold));
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    // ElidedLabel paints its text itself and takes the pen from the palette, so the colour is set
    // here as well as in the style sheet, which serves ordinary labels.
    pal.setColor(QPalette::WindowText, withAlpha(Qt::white, alpha));
    label->setPalette(pal);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(withAlpha(Qt::white, alpha))));
    return label;
}

QToolButton* whiteIconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(toolTip);
    // The radius is half of the 40 pixel side, which makes the hover background a circle.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 20px; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 30); }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

} // namespace

QToolButton* headerActionButton(const QString& iconName, const QString& toolTip, const QString& objectName,
    const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    // The header's gradient is dark in every theme, so its icons are white
    // unless the caller asks otherwise.
    button->setIcon(icon(iconName, colour.isValid() ? colour : QColor(Qt::white)));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(toolTip);
    // The button shows only an icon, so the tooltip's text also serves screen readers as its name.
    button->setAccessibleName(toolTip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 6px; padding: 3px; }"
                                         "QToolButton:hover, QToolButton:pressed, QToolButton:checked"
                                         " { background: rgba(255, 255, 255, 30); }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

QToolButton* headerTextButton(const QString& iconName, const QString& text, const QString& objectName, QWidget* parent)
{
    QToolButton* button = headerActionButton(iconName, text, objectName, QColor(), parent);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // setStyleSheet replaces the whole sheet. Appending to the existing one keeps the hover,
    // padding and border rules from headerActionButton.
    button->setStyleSheet(button->styleSheet() + QStringLiteral("QToolButton { color: white; }"));
    return button;
}

namespace {

// The logo: the asset in an amber-bordered rounded box, or the dashboard
// icon when the asset cannot be loaded.
QLabel* logoLabel(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("headerLogo"));
    logo->setFixedSize(44, 44);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap source = appLogoPixmap();
    // The logo is drawn at double density to stay sharp on dense screens: 44 logical pixels become
    // 88 real ones.
    const qreal dpr = 2.0;
    QPixmap out(QSize(44, 44) * dpr);
    // Set before the painter opens, so that the coordinates below still run from 0 to 44 and not
    // to 88.
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (source.isNull()) {
        // Tells from outside which of the two drawings was made, without comparing pixels.
        logo->setProperty("fallback", true);
        p.setFont(iconFont(32));
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 44, 44), Qt::AlignCenter, iconGlyph(QStringLiteral("dashboard")));
    } else {
        logo->setProperty("fallback", false);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(2, 2, 40, 40), 8, 8);
        // The clip must be gone again before the frame is drawn, since the frame lies outside the
        // clipped area.
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(QRect(2, 2, 40, 40), source);
        p.restore();
    }
    // A pen 2 wide is centred on its path. With edges at 1 and 43 it covers 0 to 2 and 42 to 44,
    // so it just fits the box and meets the picture, which spans 2 to 42.
    p.setPen(QPen(kAmber, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, 42, 42), 10, 10);
    // The painter has to release the pixmap before the label takes it.
    p.end();
    logo->setPixmap(out);
    return logo;
}

// The round avatar: the photo uploaded in this run, else the profile's
// photo, else the letter tile.
class ProfileAvatar : public QWidget {
public:
    explicit ProfileAvatar(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("profileAvatar"));
        setFixedSize(34, 34);
        setToolTip(QStringLiteral("My Profile"));
        setCursor(Qt::PointingHandCursor);
        // Only a repaint is needed: currentPhoto reads the notifier's bytes afresh while painting.
        connect(&profilePhotoNotifier(), &ProfilePhotoNotifier::changed, this, [this] { update(); });
        // The stream's callback checks this pointer, so a profile delivered after the avatar is
        // gone is ignored. An error is ignored too and leaves the last profile in place.
        QPointer<ProfileAvatar> self(this);
        stream_ = UserRepository().streamCurrentUserProfile(
            [self](const std::optional<User>& user) {
                if (self)
                    self->setProfile(user);
            },
            [](const QString&) { });
    }

    QString letter() const { return AppHeaderState::avatarLetter(label_); }
    // Asks the same function as paintEvent, so it reports the photo that would really be drawn,
    // not merely that an address is known.
    bool showsPhoto() const { return !currentPhoto().isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        const QImage photo = currentPhoto();
        if (!photo.isNull()) {
            // The clip cuts the photo to the circle; coverFitRect gets the photo's size and the
            // tile to choose where the picture goes.
            p.setClipPath(circle);
            // Cropped to fill the circle.
            p.drawImage(coverFitRect(photo.size(), QRectF(rect())), photo);
            return;
        }
        p.fillPath(circle, withAlpha(Qt::white, 0.25));
        p.setPen(Qt::white);
        p.setFont(headerFont(14, true));
        p.drawText(rect(), Qt::AlignCenter, letter());
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            runInBackground(pushRoute(QStringLiteral("/profile")), QStringLiteral("AppHeader.openProfile"));
    }

private:
    // Picks the picture for each paint: the notifier's bytes if they decode, else the one loaded
    // from the profile's address, else a null image, for which paintEvent draws the letter. The
    // decoded upload is cached in mutable members, since decoding on every repaint would be
    // costly.
    QImage currentPhoto() const
    {
        if (const std::optional<QByteArray>& bytes = profilePhotoNotifier().value()) {
            // Compares buffer addresses, not contents. This works because notifierSource_ shares
            // the old buffer and so keeps it alive: a new upload cannot turn up at the same
            // address and be mistaken for the old one.
            if (bytes->constData() != notifierSource_.constData() || notifierImage_.isNull()) {
                notifierSource_ = *bytes;
                notifierImage_ = QImage::fromData(*bytes);
            }
            if (!notifierImage_.isNull())
                return notifierImage_;
        }
        return urlImage_;
    }

    // Takes over a profile from the stream. A missing user clears both label and photo, which
    // brings back the letter tile.
    void setProfile(const std::optional<User>& user)
    {
        // Without a name or an address the label is the account id, which is
        // nobody's initial: the tile then shows "?".
        label_ = user && user->displayLabel() != user->id ? user->displayLabel() : QString();
        const QString url = user && user->photoUrl ? *user->photoUrl : QString();
        // Only a changed address starts a load, so a profile update that touches other fields
        // keeps the picture. On a change the old photo is dropped at once and the letter shows
        // until the new one arrives.
        if (url != photoUrl_) {
            photoUrl_ = url;
            urlImage_ = QImage();
            if (!url.isEmpty())
                runInBackground(fetch(url), QStringLiteral("ProfileAvatar.loadPhoto"));
        }
        update();
    }

    // Loads the photo in the background. The address is a copy in the coroutine's frame, so it can
    // still be compared with photoUrl_ after the wait.
    QCoro::Task<> fetch(QString url)
    {
        QPointer<ProfileAvatar> self(this);
        const QByteArray bytes = co_await loadAddressBytes(url, kMaxPhotoBytes);
        // Two things may have happened during the load: the avatar was destroyed, or the profile
        // moved on to another address. If A is requested and then B, late bytes for A are dropped
        // here instead of replacing B's photo.
        if (!self || self->photoUrl_ != url)
            co_return;
        // Bytes that are no picture leave the letter tile.
        urlImage_ = QImage::fromData(bytes);
        update();
    }

    UserRepository::ProfileStream stream_;
    QString label_;
    // The address last asked for, which may still be loading; fetch uses it to recognise an
    // outdated answer.
    QString photoUrl_;
    QImage urlImage_;
    // Shares the notifier's buffer and is the key of the cached image below; see currentPhoto.
    mutable QByteArray notifierSource_;
    mutable QImage notifierImage_;
};

// A fixed menu entry drawn in the error colour ("Sign out"): a plain menu
// action cannot colour its own text.
// The two-line row of the signed-in user, shown but not chosen.
QWidget* userRow(const QString& first, const QString& second, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("menuUserRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(12, 6, 24, 6);
    column->setSpacing(2);
    auto* name = new QLabel(first, row);
    name->setObjectName(QStringLiteral("menuUserName"));
    // The name comes from the account, so markup characters in it must appear as typed.
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    column->addWidget(name);
    // userLines leaves this empty when the address already stands in the first line, and the row
    // then has one line only.
    if (!second.isEmpty()) {
        auto* email = new QLabel(second, row);
        email->setObjectName(QStringLiteral("menuUserEmail"));
        email->setTextFormat(Qt::PlainText);
        QFont small = email->font();
        small.setPixelSize(12);
        email->setFont(small);
        email->setStyleSheet(QStringLiteral("color: grey;"));
        column->addWidget(email);
    }
    return row;
}

QString actionText(HeaderAction action)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when HeaderAction grows. The return after the switch covers a value outside the enum.
    switch (action) {
    case HeaderAction::help:
        return QStringLiteral("Help");
    case HeaderAction::assistant:
        return QStringLiteral("AI Assistant");
    case HeaderAction::home:
        return QStringLiteral("Home");
    case HeaderAction::quickTools:
        return QStringLiteral("Quick Tools");
    case HeaderAction::settings:
        return QStringLiteral("App Settings");
    case HeaderAction::signOut:
        return QStringLiteral("Sign out");
    }
    return {};
}

// Gives the name that buildMenu hands to the icon functions. It has to cover the same actions as
// actionText, or an entry appears without its icon.
QString actionIcon(HeaderAction action)
{
    switch (action) {
    case HeaderAction::help:
        return QStringLiteral("help_outline");
    case HeaderAction::assistant:
        return QStringLiteral("smart_toy");
    case HeaderAction::home:
        return QStringLiteral("home");
    case HeaderAction::quickTools:
        return QStringLiteral("construction");
    case HeaderAction::settings:
        return QStringLiteral("settings");
    case HeaderAction::signOut:
        return QStringLiteral("logout");
    }
    return {};
}

} // namespace

// ---- AppHeaderState ---------------------------------------------------------

AppHeaderState::AppHeaderState(AppHeaderOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
}

AppHeaderState::~AppHeaderState() = default;

// Begins following the favourites: at once when somebody is signed in, otherwise after waiting in
// the background for at most kSignInWaitMs.
void AppHeaderState::start()
{
    // A second call would open another wait or replace the running listener.
    if (started_)
        return;
    started_ = true;
    if (!signedInUserId().isEmpty()) {
        follow();
        return;
    }
    // A time-out leaves the header without favourites; one that closed
    // meanwhile follows nobody.
    runInBackground(
        [](QPointer<AppHeaderState> self) -> QCoro::Task<> {
            // The state arrives as a parameter and not as a capture: parameters are copied into
            // the coroutine's frame, while captures belong to the temporary lambda, which is gone
            // after the first suspension.
            const std::shared_ptr<platform::Auth> auth
                = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
            const std::chrono::milliseconds timeout(kSignInWaitMs);
            const std::optional<platform::AuthUser> user = co_await waitForSignedInUser(auth, timeout);
            // The wait may end without a user or after the header has closed; either way there is
            // nothing to follow.
            if (self && user)
                self->follow();
        }(QPointer<AppHeaderState>(this)),
        QStringLiteral("AppHeaderState.start"));
}

// Subscribes to the favourites and keeps the listener as a member. Lists pass through
// setFavourites, which is what tells the header about them.
void AppHeaderState::follow()
{
    QPointer<AppHeaderState> self(this);
    favouritesListener_ = UserRepository().streamFavourites(
        [self](const std::vector<FavouriteItem>& items) {
            if (self)
                self->setFavourites(items);
        },
        // The last list stays.
        [](const QString&) { });
}

void AppHeaderState::setFavourites(std::vector<FavouriteItem> favourites)
{
    // Stored before the signal goes out, because the header's handler asks isFavourite, which has
    // to see the new list. The signal is sent even for an equal list; setHeaderFlag filters out
    // what did not change.
    favourites_ = std::move(favourites);
    emit favouritesChanged();
}

QString AppHeaderState::secondLineText(const CountdownActivitySnapshot& activity) const
{
    // A running or paused countdown takes the place of the subtitle for as long as the snapshot
    // reports one.
    if (activity.hasActivity())
        return activityText(activity);
    return subtitleText(options_.title, options_.subtitle);
}

int AppHeaderState::preferredHeight(int tabBarHeight) const
{
    // The tab height counts only when the options contain a tab bar, whatever the caller passes.
    return preferredHeight(hasActionStrip(), options_.bottom ? tabBarHeight : 0);
}

QString AppHeaderState::titleText(const std::optional<QString>& title)
{
    // Only an absent title is replaced; one that is given but empty stays empty.
    return title ? *title : kProductName;
}

// An explicit subtitle wins, even an empty one. Otherwise a screen titled "Tasks" gets "Orvello"
// beneath it, and a header without a title, which already shows "Orvello", gets "Manage your
// tasks".
QString AppHeaderState::subtitleText(const std::optional<QString>& title, const std::optional<QString>& subtitle)
{
    if (subtitle)
        return *subtitle;
    return title ? kProductName : QStringLiteral("Manage your tasks");
}

// Joins the timer and the stopwatch into one line, with hours only when there are any. A timer
// running with 3725 seconds left and a stopwatch paused at 65430 ms give "⏱  Timer: 01:02:05  ·
// Stopwatch: 01:05.43 (paused)".
QString AppHeaderState::activityText(const CountdownActivitySnapshot& activity)
{
    QStringList parts;
    if (activity.hasTimer()) {
        // A negative remainder reads as 00:00 instead of producing minus signs inside the digits.
        const qint64 r = std::max(0, activity.timerRemainingSeconds);
        const qint64 h = r / 3600;
        QString time = twoDigits((r % 3600) / 60) + QLatin1Char(':') + twoDigits(r % 60);
        if (h > 0)
            time = twoDigits(h) + QLatin1Char(':') + time;
        parts << QStringLiteral("Timer: ") + time + (activity.timerRunning ? QString() : QStringLiteral(" (paused)"));
    }
    if (activity.hasStopwatch()) {
        const qint64 ms = activity.stopwatchElapsedMs;
        const qint64 hours = ms / 3600000;
        // Hundredths are cut off, not rounded: 999 ms gives 99, so the fraction cannot reach 100
        // and need a third digit.
        QString time = twoDigits((ms / 60000) % 60) + QLatin1Char(':') + twoDigits((ms / 1000) % 60) + QLatin1Char('.')
            + twoDigits((ms % 1000) / 10);
        if (hours > 0)
            time = twoDigits(hours) + QLatin1Char(':') + time;
        parts << QStringLiteral("Stopwatch: ") + time
                + (activity.stopwatchRunning ? QString() : QStringLiteral(" (paused)"));
    }
    // With neither part present the line is empty, rather than the clock sign on its own.
    if (parts.isEmpty())
        return {};
    return QStringLiteral("⏱  ") + parts.join(QStringLiteral("  ·  "));
}

// Three characters at most, to fit the small badge: 99 stays "99" and 100 becomes "99+". Zero or
// less gives an empty text.
QString AppHeaderState::bellText(int unreadCount)
{
    if (unreadCount <= 0)
        return {};
    return unreadCount >= 100 ? QStringLiteral("99+") : QString::number(unreadCount);
}

int AppHeaderState::preferredHeight(bool hasActionStrip, int tabBarHeight)
{
    // The same two constants fix the heights of the rows AppHeader builds, so the sum matches the
    // layout. A negative tab height counts as 0.
    return kBaseHeight + (hasActionStrip ? kActionStripHeight : 0) + std::max(0, tabBarHeight);
}

bool AppHeaderState::isFavourite(const std::vector<FavouriteItem>& favourites, const std::optional<FavouriteConfig>& favourite)
{
    if (!favourite)
        return false;
    // Only the id decides; an entry whose label or icon differs still counts as the same
    // favourite.
    return std::any_of(favourites.begin(), favourites.end(), [&](const FavouriteItem& item) { return item.id == favourite->id; });
}

// Chooses the two lines of the menu's user row. A blank display name is passed over for the email,
// and the second line then stays empty so that the address does not appear twice. Without a user
// both lines are empty.
std::pair<QString, QString> AppHeaderState::userLines(const std::optional<platform::AuthUser>& user)
{
    if (!user)
        return {};
    const QString first = !user->displayName.trimmed().isEmpty() ? user->displayName : user->email;
    const QString second = !user->email.isEmpty() && user->email != first ? user->email : QString();
    return {first, second};
}

// Lists the menu from top to bottom as plain data, which buildMenu turns into actions: the user
// row, the favourites under their label if there are any, then the fixed actions. The user row is
// present even when nobody is signed in, with empty text.
std::vector<HeaderMenuEntry> AppHeaderState::menuEntries(
    const std::optional<platform::AuthUser>& user, const std::vector<FavouriteItem>& favourites, bool hasHelp)
{
    std::vector<HeaderMenuEntry> entries;
    const auto [first, second] = userLines(user);
    HeaderMenuEntry userEntry;
    userEntry.kind = HeaderMenuEntry::Kind::user;
    userEntry.text = first;
    userEntry.secondLine = second;
    userEntry.enabled = false;
    entries.push_back(userEntry);
    entries.push_back(HeaderMenuEntry{});

    if (!favourites.empty()) {
        HeaderMenuEntry label;
        label.kind = HeaderMenuEntry::Kind::label;
        label.text = QStringLiteral("Favourites");
        label.enabled = false;
        entries.push_back(label);
        for (size_t i = 0; i < favourites.size(); ++i) {
            HeaderMenuEntry entry;
            entry.kind = HeaderMenuEntry::Kind::favourite;
            entry.text = favourites[i].label;
            // A position in the list passed in, so it is meaningful only for as long as that list
            // stays as it is.
            entry.favouriteIndex = static_cast<int>(i);
            entries.push_back(entry);
        }
        entries.push_back(HeaderMenuEntry{});
    }

    // The order of this list is the order on screen.
    for (const HeaderAction action : {HeaderAction::help, HeaderAction::assistant, HeaderAction::home,
             HeaderAction::quickTools, HeaderAction::settings, HeaderAction::signOut}) {
        if (action == HeaderAction::help && !hasHelp)
            continue;
        HeaderMenuEntry entry;
        entry.kind = HeaderMenuEntry::Kind::action;
        entry.action = action;
        entry.text = actionText(action);
        entry.iconName = actionIcon(action);
        entries.push_back(entry);
    }
    return entries;
}

QString AppHeaderState::avatarLetter(const QString& displayLabel)
{
    const QString mark = firstNameMark(displayLabel);
    return mark.isEmpty() ? QStringLiteral("?") : mark;
}

// ---- FavouriteStarState -----------------------------------------------------

FavouriteStarState::FavouriteStarState(FavouriteConfig config, bool initial, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , headerFlag_(initial)
    , isFav_(initial)
{
}

// Names what the next press will do, not the present state.
QString FavouriteStarState::toolTip() const
{
    return isFav_ ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites");
}

// Takes the flag worked out from the stored favourites, and lets it override the star only when
// that flag itself changes. Suppose both flags are false and the star is pressed: isFav_ becomes
// true while headerFlag_ stays false. A list that still lacks the entry reports false again and is
// ignored, so the star does not jump back. Once the saved entry arrives, the flag turns true and
// already agrees with the star.
void FavouriteStarState::setHeaderFlag(bool flag)
{
    if (flag == headerFlag_)
        return;
    headerFlag_ = flag;
    if (isFav_ != flag) {
        isFav_ = flag;
        emit changed();
    }
}

// Flips the star first and saves afterwards, so the press shows at once without waiting for the
// storage.
QCoro::Task<> FavouriteStarState::toggle()
{
    isFav_ = !isFav_;
    emit changed();
    // These copies live in the coroutine's frame. The save keeps working with them if this object
    // goes away during the wait, or if another press flips isFav_ again.
    const FavouriteConfig config = config_;
    const bool on = isFav_;
    try {
        // One transaction, so an entry another screen saved meanwhile is kept.
        co_await UserRepository().setFavourite(config, on);
    } catch (...) {
        // The failure ends here in the log and is not passed on to runInBackground.
        log::logFailure(log::user(), u"FavouriteStarState.toggle", std::current_exception());
    }
}

// ---- AppHeader --------------------------------------------------------------

void AppHeader::useSourcesForTesting(NetworkStatusService* network, CountdownActivity* countdown)
{
    // Passing null brings back the shared instance for headers built from then on.
    networkOverride = network;
    countdownOverride = countdown;
}

AppHeader::AppHeader(AppHeaderOptions options, QWidget* parent)
    : QWidget(parent)
    , state_(new AppHeaderState(std::move(options), this))
    , network_(networkOverride ? networkOverride : &NetworkStatusService::instance())
    , countdown_(countdownOverride ? countdownOverride : &CountdownActivity::instance())
{
    setObjectName(QStringLiteral("appHeader"));
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    // preferredHeight adds up the bare row heights, so a margin or spacing here would have to be
    // counted there too.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildMainRow(column);
    buildActionStrip(column);
    if (QTabBar* tabs = state_->options().bottom) {
        // The screen supplies the tab bar, but from here on it is a child of the header and is
        // deleted with it.
        tabs->setParent(this);
        // The tabs sit on the header's dark band, not on the page.
        tabs->setStyleSheet(QStringLiteral("QTabBar::tab { color: rgba(255, 255, 255, 0.72); } "
                                           "QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }"));
        column->addWidget(tabs);
    }

    connect(network_, &NetworkStatusService::onlineChanged, this, [this] { updateTitle(); });
    connect(network_, &NetworkStatusService::waitingChangesChanged, this, [this] { updateTitle(); });
    connect(countdown_, &CountdownActivity::changed, this, [this] { updateSecondLine(); });
    // The star exists only when the options name a favourite. It is told about the new list
    // through setHeaderFlag, which protects a press that is still being saved.
    connect(state_, &AppHeaderState::favouritesChanged, this, [this] {
        if (starState_)
            starState_->setHeaderFlag(state_->isFavourite());
    });
    connect(&Navigator::instance(), &Navigator::topChanged, this, [this] { updateBack(); });

    // The signals above report changes only, so the first values have to be fetched by hand.
    updateTitle();
    updateSecondLine();
    updateBack();
    setFixedHeight(preferredHeight());
    // Comes last, so that the favouritesChanged connection stands before the first list can
    // arrive.
    state_->start();
}

AppHeader::~AppHeader() = default;

// Lays out, from left to right, the back arrow, the logo, the two text lines and the icon group.
// The text lines alone have a stretch factor, so they take up the spare width and give way first
// when space is short.
void AppHeader::buildMainRow(QVBoxLayout* column)
{
    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("headerMainRow"));
    main->setFixedHeight(AppHeaderState::kBaseHeight);
    mainRow_ = new QHBoxLayout(main);
    mainRow_->setContentsMargins(8, 4, 4, 4);
    mainRow_->setSpacing(0);

    back_ = whiteIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), main);
    back_->setObjectName(QStringLiteral("headerBack"));
    connect(back_, &QToolButton::clicked, this, &AppHeader::requestBack);
    mainRow_->addWidget(back_);
    if (state_->options().beforeBack) {
        // Only a screen that guards its leaving takes Escape from its own
        // widgets; a hidden header's shortcuts do not fire, so the key
        // reaches the screen on top alone.
        for (const QKeySequence& keys :
            {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
            // The standard Back sequence has no keys on some platforms, and an empty shortcut
            // would be useless.
            if (keys.isEmpty())
                continue;
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, &AppHeader::requestBack);
            // Collected so that the focus handler below can switch them together.
            backKeys_.push_back(shortcut);
        }
        // A sheet or overlay drawn over the screen inside the same window
        // holds the focus while it is open; its Escape is its own.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            const QWidget* page = Navigator::instance().pageOf(this);
            // No focused widget, or a header not yet on a page, leaves the keys on. Otherwise the
            // focus must be on the page or inside it: for a sheet that is the page's sibling
            // isAncestorOf is false, and the shortcuts are switched off until the focus returns.
            const bool ours = now == nullptr || page == nullptr || page == now || page->isAncestorOf(now);
            for (QShortcut* shortcut : backKeys_)
                shortcut->setEnabled(ours);
        });
        // The mouse's back button goes to whatever widget is under the
        // pointer, which may be any part of the screen.
        qApp->installEventFilter(this);
    }

    mainRow_->addWidget(logoLabel(main));
    mainRow_->addSpacing(10);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addStretch(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    title_ = whiteLabel(new ElidedLabel(main), 17, true, 1.0);
    title_->setObjectName(QStringLiteral("headerTitle"));
    titleRow->addWidget(title_, 0);
    offline_ = new QLabel(QStringLiteral("Offline"), main);
    offline_->setObjectName(QStringLiteral("headerOffline"));
    offline_->setFont(headerFont(10, true));
    offline_->setStyleSheet(QStringLiteral("color: white; background-color: %1; border-radius: 8px; padding: 1px 6px;")
                                .arg(kAmber.name()));
    // Keeps the badge at its full size, so a long title is cut instead.
    offline_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleRow->addWidget(offline_, 0, Qt::AlignVCenter);
    // Takes the leftover width, so the badge sits directly after the title and not at the far end.
    titleRow->addStretch(1);
    lines->addLayout(titleRow);

    auto* second = new SecondLineLabel(main);
    second->setObjectName(QStringLiteral("headerSecondLine"));
    whiteLabel(second, 11, false, 0.75);
    // The flag is tested at the moment of the tap, as the label shows either the activity or the
    // subtitle over its lifetime; on a subtitle a tap does nothing.
    second->onTap = [this] {
        if (activityShown_)
            runInBackground(pushScreen(screens::kCountdown), QStringLiteral("AppHeader.openCountdown"));
    };
    secondLine_ = second;
    lines->addWidget(secondLine_);
    lines->addStretch(1);
    mainRow_->addLayout(lines, 1);

    // The right-hand group.
    auto* icons = new QHBoxLayout;
    icons->setSpacing(2);
    auto* avatar = new ProfileAvatar(main);
    avatar_ = avatar;
    icons->addWidget(avatar_, 0, Qt::AlignVCenter);
    icons->addSpacing(4);

    bell_ = whiteIconButton(QStringLiteral("notifications_none"), QStringLiteral("Messages"), main);
    bell_->setObjectName(QStringLiteral("headerBell"));
    auto* disc = new Badge(main);
    disc->setObjectName(QStringLiteral("headerBellCount"));
    disc->attachTo(bell_);
    bellBadge_ = disc;
    connect(bell_, &QToolButton::clicked, this,
        [] { runInBackground(pushScreen(screens::kMessageCentre), QStringLiteral("AppHeader.openMessages")); });
    icons->addWidget(bell_, 0, Qt::AlignVCenter);
    if (!signedInUserId().isEmpty()) {
        // The callback needs the badge alone, so that is what it guards. An error from the stream
        // leaves the last count standing.
        QPointer<Badge> badge(disc);
        unreadListener_ = AppNotificationRepository().streamUnread(
            [badge](const std::vector<AppNotification>& unread) {
                if (badge)
                    badge->setText(AppHeaderState::bellText(static_cast<int>(unread.size())));
            },
            [](const QString&) { });
    }

    if (state_->options().flag) {
        flagLabel_ = new QLabel(*state_->options().flag, main);
        flagLabel_->setObjectName(QStringLiteral("headerFlag"));
        flagLabel_->setFont(headerFont(18));
        flagLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        icons->addWidget(flagLabel_, 0, Qt::AlignVCenter);
    }

    menuButton_ = whiteIconButton(QStringLiteral("more_vert"), QStringLiteral("Menu"), main);
    menuButton_->setObjectName(QStringLiteral("headerMenu"));
    connect(menuButton_, &QToolButton::clicked, this, [this] {
        // Built anew for each press, so it reflects the present account and favourites;
        // WA_DeleteOnClose disposes of it afterwards.
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Lines up the right edges of menu and button. With a button 40 wide and a menu 240 wide,
        // x is -200 from the button's left edge, so the menu opens to the left, directly below the
        // button.
        menu->popup(menuButton_->mapToGlobal(QPoint(menuButton_->width() - menu->sizeHint().width(), menuButton_->height())));
    });
    icons->addWidget(menuButton_, 0, Qt::AlignVCenter);

    if (state_->options().caption) {
        auto* right = new QVBoxLayout;
        right->setSpacing(0);
        right->addStretch(1);
        right->addLayout(icons);
        caption_ = whiteLabel(new ElidedLabel(*state_->options().caption, main), 11, false, 0.75);
        caption_->setObjectName(QStringLiteral("headerCaption"));
        // A longer caption ends in an ellipsis; otherwise it would widen the icon group at the
        // expense of the title.
        caption_->setMaximumWidth(140);
        caption_->setAlignment(Qt::AlignRight);
        right->addWidget(caption_, 0, Qt::AlignRight);
        right->addStretch(1);
        mainRow_->addLayout(right);
    } else {
        mainRow_->addLayout(icons);
    }
    column->addWidget(main);
}

// Builds the second row, aligned right: star, the screen's own actions, refresh. Without any need
// for it strip_ stays null, which paintEvent checks.
void AppHeader::buildActionStrip(QVBoxLayout* column)
{
    if (!state_->hasActionStrip())
        return;
    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("headerActionStrip"));
    strip_->setFixedHeight(AppHeaderState::kActionStripHeight);
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(2);
    row->addStretch(1);
    if (const std::optional<FavouriteConfig>& favourite = state_->options().favourite) {
        // The state has not been started at this point, so this is only a first value; the
        // favouritesChanged handler corrects it once a list arrives.
        starState_ = new FavouriteStarState(*favourite, state_->isFavourite(), this);
        star_ = whiteIconButton(QStringLiteral("star_border"), QString(), strip_);
        star_->setObjectName(QStringLiteral("headerStar"));
        connect(star_, &QToolButton::clicked, this,
            [this] { runInBackground(starState_->toggle(), QStringLiteral("AppHeader.toggleFavourite")); });
        connect(starState_, &FavouriteStarState::changed, this, [this] { updateStar(); });
        row->addWidget(star_);
        // changed is not emitted for the initial value, so the first icon and tooltip are set
        // here.
        updateStar();
    }
    for (QWidget* action : state_->options().actions) {
        if (!action)
            continue;
        // The strip becomes the parent and so deletes these widgets along with itself.
        action->setParent(strip_);
        row->addWidget(action);
    }
    if (state_->options().refresh) {
        refresh_ = headerActionButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
            QStringLiteral("headerRefresh"), {}, strip_);
        connect(refresh_, &QToolButton::clicked, this, &AppHeader::refresh);
        row->addWidget(refresh_);
        // Takes turns with the refresh button: updateRefreshing shows one and hides the other. It
        // is created at the button's icon size.
        auto* spinner = new Spinner(strip_, 22);
        spinner->setColor(Qt::white);
        spinner->setObjectName(QStringLiteral("headerRefreshSpinner"));
        spinner->setToolTip(QStringLiteral("Refresh"));
        spinner->hide();
        refreshSpinner_ = spinner;
        row->addWidget(spinner);
        // A shortcut of a hidden widget does not fire, so F5 reaches only the
        // screen on top: the header is hidden with a screen pushed over it.
        auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
        f5->setContext(Qt::WindowShortcut);
        connect(f5, &QShortcut::activated, this, &AppHeader::refresh);
    }
    column->addWidget(strip_);
}

// The button and F5 both end up here. A request made while another refresh is running is dropped,
// not queued.
void AppHeader::refresh()
{
    if (refreshing_ || !state_->options().refresh)
        return;
    runInBackground(runRefresh(), QStringLiteral("AppHeader.refresh"));
}

QCoro::Task<> AppHeader::runRefresh()
{
    QPointer<AppHeader> self(this);
    // A QCoro task runs at once up to its first suspension, so the flag is already set when
    // refresh() returns, and a quick second press finds it.
    refreshing_ = true;
    updateRefreshing();
    // A copy: the task may outlive the header, never the screen it calls.
    const std::function<QCoro::Task<>()> refresh = state_->options().refresh;
    // The failure is held back until the button is restored, then thrown again for runInBackground
    // to deal with. Otherwise one failed refresh would leave the spinner turning and block later
    // ones.
    std::exception_ptr failure;
    try {
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->refreshing_ = false;
        self->updateRefreshing();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void AppHeader::updateRefreshing()
{
    // The button and the spinner are created together, so this one test covers both.
    if (!refresh_)
        return;
    refresh_->setVisible(!refreshing_);
    refreshSpinner_->setVisible(refreshing_);
}

int AppHeader::preferredHeight() const
{
    // A screen may hide its tabs in some of its views (the header then
    // shrinks once the screen asks it to fit again).
    const QTabBar* tabs = state_->options().bottom;
    // isHidden is true only for tabs hidden explicitly. isVisible would also be false while the
    // header itself is not yet on screen, and the constructor would then reserve no room for them.
    return state_->preferredHeight(tabs && !tabs->isHidden() ? tabs->sizeHint().height() : 0);
}

QSize AppHeader::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), preferredHeight());
}

QSize AppHeader::minimumSizeHint() const
{
    // The zero width lets the window become narrower than the header's contents; the title and
    // second line are cut to fit.
    return QSize(0, preferredHeight());
}

QString AppHeader::bellCountText() const
{
    return bellBadge_ ? bellBadge_->text() : QString();
}

QString AppHeader::avatarLetter() const
{
    // The cast holds because avatar_ is assigned only in buildMainRow, and with a ProfileAvatar.
    // That class is local to this source, hence the pointer to its base.
    return static_cast<const ProfileAvatar*>(avatar_)->letter();
}

bool AppHeader::avatarShowsPhoto() const
{
    return static_cast<const ProfileAvatar*>(avatar_)->showsPhoto();
}

// Installed on the application when the screen guards its leaving, so it sees the events of all
// widgets; the event type is therefore tested first and rejects nearly everything cheaply.
bool AppHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton
        && watched->isWidgetType() && isVisible()) {
        const QWidget* page = Navigator::instance().pageOf(this);
        const auto* target = static_cast<const QWidget*>(watched);
        // isAncestorOf is false for widgets in another window, so a back press over a separate
        // dialog is left alone.
        if (page && (target == page || page->isAncestorOf(target))) {
            requestBack();
            // Consumes the press, so the widget under the pointer does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The one way back for arrow, keys and mouse button. It does nothing when the header is on no
// page, or while an earlier request still awaits its answer, which prevents a second question on
// top of the first.
void AppHeader::requestBack()
{
    if (askingBeforeBack_ || Navigator::instance().pageOf(this) == nullptr)
        return;
    if (!state_->options().beforeBack) {
        Navigator::instance().close(this);
        return;
    }
    runInBackground(runBack(), QStringLiteral("AppHeader.back"));
}

// Asks the screen whether it may be left and closes it only on true.
QCoro::Task<> AppHeader::runBack()
{
    QPointer<AppHeader> self(this);
    askingBeforeBack_ = true;
    bool leave = false;
    try {
        leave = co_await state_->options().beforeBack();
    } catch (...) {
        // Without this reset a failed question would make requestBack ignore every later press.
        if (self)
            self->askingBeforeBack_ = false;
        throw;
    }
    // The screen may have been closed in some other way while the question was open.
    if (!self)
        co_return;
    askingBeforeBack_ = false;
    if (leave)
        Navigator::instance().close(this);
}

void AppHeader::updateBack()
{
    // A header outside the navigator has nothing to go back to, so the arrow stays hidden there
    // even if the options ask for it.
    const bool shown = state_->options().showBack && Navigator::instance().pageOf(this) != nullptr;
    back_->setVisible(shown);
    // The arrow brings its own padding.
    mainRow_->setContentsMargins(shown ? 0 : 8, 4, 4, 4);
}

void AppHeader::updateTitle()
{
    title_->setText(state_->titleText());
    offline_->setVisible(!network_->isOnline());
    // Updated even while the badge is hidden, so the count is right as soon as it appears.
    offline_->setToolTip(offlineToolTip(network_->waitingChanges()));
}

// Runs on every countdown change. The text is set each time, while the costly style sheet work is
// skipped unless an activity has started or ended.
void AppHeader::updateSecondLine()
{
    const CountdownActivitySnapshot& activity = countdown_->snapshot();
    secondLine_->setText(state_->secondLineText(activity));
    // The stopwatch ticks every 50 ms: restyle only when the kind of line changes.
    const bool shown = activity.hasActivity();
    if (shown == activityShown_)
        return;
    // Also read by the tap handler, which opens the countdown only while this is true.
    activityShown_ = shown;
    whiteLabel(secondLine_, 11, false, shown ? 1.0 : 0.75);
    secondLine_->setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppHeader::updateStar()
{
    if (!star_ || !starState_)
        return;
    const bool on = starState_->isFavourite();
    star_->setIcon(icon(on ? QStringLiteral("star") : QStringLiteral("star_border"), on ? kAmber : QColor(Qt::white)));
    star_->setToolTip(starState_->toolTip());
}

// Turns the state's entries into a popup. The menu is a child of the header, but the caller
// decides when it is deleted.
QMenu* AppHeader::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("headerMenuPopup"));
    const std::vector<HeaderMenuEntry> entries = state_->menuEntries(signedInAccount());
    for (const HeaderMenuEntry& entry : entries) {
        switch (entry.kind) {
        case HeaderMenuEntry::Kind::user: {
            // A plain action holds a single line of text, so the two-line row needs a widget
            // action.
            auto* action = new QWidgetAction(menu);
            action->setText(entry.text);
            action->setDefaultWidget(userRow(entry.text, entry.secondLine, menu));
            action->setEnabled(false);
            menu->addAction(action);
            break;
        }
        case HeaderMenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case HeaderMenuEntry::Kind::label: {
            QAction* action = menu->addAction(entry.text);
            action->setEnabled(false);
            break;
        }
        case HeaderMenuEntry::Kind::favourite: {
            // The entries were made from this same list a moment ago, so the index is in range and
            // at() does not throw.
            const FavouriteItem& item = state_->favourites().at(static_cast<size_t>(entry.favouriteIndex));
            QAction* action = menu->addAction(iconForCodePoint(static_cast<char32_t>(item.iconCodePoint)), entry.text);
            // The handler captures the position, not the item: a list arriving while the menu is
            // open replaces the items, and a reference would dangle.
            const int index = entry.favouriteIndex;
            connect(action, &QAction::triggered, this, [this, index] { openFavourite(index); });
            break;
        }
        case HeaderMenuEntry::Kind::action: {
            const HeaderAction which = entry.action;
            if (which == HeaderAction::signOut) {
                QWidgetAction* action = addColouredMenuRow(menu, QStringLiteral("colouredMenuRow"), entry.iconName, entry.text, kRed);
                connect(action, &QAction::triggered, this, [this] { triggerAction(HeaderAction::signOut); });
                menu->addAction(action);
            } else {
                QAction* action = menu->addAction(icon(entry.iconName), entry.text);
                connect(action, &QAction::triggered, this, [this, which] { triggerAction(which); });
            }
            break;
        }
        }
    }
    return menu;
}

void AppHeader::openFavourite(int index)
{
    const std::vector<FavouriteItem>& favourites = state_->favourites();
    // The list may have become shorter while the menu was open, so the index is checked again
    // here.
    if (index < 0 || static_cast<size_t>(index) >= favourites.size())
        return;
    runInBackground(FavouriteService::navigate(favourites[static_cast<size_t>(index)]),
        QStringLiteral("AppHeader.openFavourite"));
}

// Carries out a chosen menu entry. Screens are pushed as background tasks, so the menu's handler
// returns without waiting for them to close.
void AppHeader::triggerAction(HeaderAction action)
{
    switch (action) {
    case HeaderAction::help:
        // Nothing once the screen has closed.
        if (state_->options().helpSections && isVisible())
            showHelpSheet(this, kProductName, *state_->options().helpSections);
        break;
    case HeaderAction::assistant:
        runInBackground(pushScreen(screens::kAiAssistant), QStringLiteral("AppHeader.openAssistant"));
        break;
    case HeaderAction::home:
        Navigator::instance().popUntilRoot();
        break;
    case HeaderAction::quickTools:
        runInBackground(pushScreen(screens::kQuickTools), QStringLiteral("AppHeader.openQuickTools"));
        break;
    case HeaderAction::settings:
        runInBackground(pushScreen(screens::kAppSettings), QStringLiteral("AppHeader.openSettings"));
        break;
    case HeaderAction::signOut:
        runInBackground(signOut(), QStringLiteral("AppHeader.signOut"), log::user());
        break;
    }
}

// Asks for confirmation, signs out, then returns to the first screen. An exception from the
// sign-out skips that last step and goes to runInBackground.
QCoro::Task<> AppHeader::signOut()
{
    QPointer<AppHeader> self(this);
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Sign out");
    options.message = QStringLiteral("Are you sure you want to sign out?");
    options.confirmText = QStringLiteral("Sign out");
    options.cancelText = QStringLiteral("Cancel");
    options.destructive = true;
    // The dialog belongs to the window and not to the header, so a header that is swapped out does
    // not take the open question with it.
    options.parent = window();
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // Stops both for Cancel, which answers false, and for a dismissed dialog, which gives no
    // answer.
    if (!answer || !*answer)
        co_return;
    const auto auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    if (!auth)
        co_return;
    co_await auth->signOut();
    // Signing out may itself have removed this screen; then the navigator is left alone.
    if (self)
        Navigator::instance().popUntilRoot();
}

void AppHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The header may have been placed on its page only after it was built, in which case the back
    // arrow can first be decided here.
    updateBack();
}

void AppHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, kGradientStart);
    gradient.setColorAt(1, kGradientEnd);
    p.fillRect(rect(), gradient);
    // The strip paints no background of its own. Its geometry can be used directly because it is a
    // direct child of the header, and the tint lies over the gradient already drawn.
    if (strip_)
        p.fillRect(strip_->geometry(), withAlpha(kGradientEnd, 0.6));
}

// Puts next where current stood, or inserts it at index when there is no current header; index is
// ignored otherwise. Returns next so that the caller can store it as the new current one.
AppHeader* swapAppHeader(QBoxLayout* layout, AppHeader* current, AppHeader* next, int index)
{
    if (current) {
        // replaceWidget hands back the layout item of the old widget, which the caller has to
        // delete; the widget itself is not deleted by this.
        delete layout->replaceWidget(current, next);
        current->hide();
        // The old header lives on until the event loop deletes it. Without its name, a search for
        // "appHeader" finds only the new one.
        current->setObjectName(QString());
        // Deferred, because the swap may have been set off by the old header's own signal, with
        // its code still on the call stack.
        current->deleteLater();
    } else {
        layout->insertWidget(index, next);
    }
    return next;
}

} // namespace orvello
