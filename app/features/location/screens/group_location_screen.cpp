/*
 * Shows a group on a map, with a marker for each visible member and each place, or an empty or
 * error page in its stead. GroupLocationScreenState holds the data and decides what applies; this
 * widget redraws itself from it when its signals arrive, the header and buttons for ownChanged and
 * the page as well for bodyChanged. The state is started by the first show event, not by the
 * constructor. Sheets, the map picker and photo downloads run as background coroutines, and those
 * that return to the screen after a wait check first that it still exists.
 */
#include "app/features/location/screens/group_location_screen.h"

#include "app/features/location/screens/map_picker_screen.h"
#include "app/features/location/sheets/group_places_sheet.h"
#include "app/features/location/sheets/location_sharing_sheet.h"
#include "app/features/location/widgets/map_tile_source.h"
#include "app/features/location/widgets/tile_map_widget.h"
#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/relative_time_ticker.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/floating_action_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The gap in pixels between the share button and the right and bottom edges of the body.
constexpr int kFabMargin = 16;
// Fixed, not taken from the theme; pins and their circles share it.
const QColor kPlaceBlue(0x21, 0x96, 0xf3);

// The row's object name carries the label, so the rows of one sheet can be told apart; the row
// belongs to `parent`.
QWidget* detailRow(const QString& iconName, const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(u"detailRow_"_s + label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    QLabel* glyph = iconLabel(iconName, 20, QColor(), row);
    setTextTone(glyph, TextTone::muted);
    line->addWidget(glyph);
    auto* text = new QLabel(label + u": "_s + value, row);
    // memberDetailContent looks the label up by this name to keep its age current.
    text->setObjectName(u"detailText"_s);
    setTextStyle(text, TextRole::bodyMedium);
    line->addWidget(text, 1);
    return row;
}

} // namespace

// The state is made a child of the screen and goes with it, so state_ is valid in every method.
GroupLocationScreen::GroupLocationScreen(QString groupId, QString groupName, QString currentUid, bool mayManagePlaces,
    QStringList memberIds, GroupLocationServices services, QWidget* parent)
    : QWidget(parent)
    , state_(new GroupLocationScreenState(std::move(groupId), std::move(groupName), std::move(currentUid),
          mayManagePlaces, std::move(memberIds), std::move(services), this))
{
    setObjectName(u"groupLocationScreen"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildHeader();
    // Has to come before the connections and the first refresh, which use the map, the pages and
    // the buttons made here.
    buildBody();
    connect(state_, &GroupLocationScreenState::ownChanged, this, &GroupLocationScreen::refreshChrome);
    connect(state_, &GroupLocationScreenState::bodyChanged, this, &GroupLocationScreen::refreshBody);
    // The map moves only when the state asks for it; a plain refresh leaves the view where the
    // user put it.
    connect(state_, &GroupLocationScreenState::centreChosen, this,
        [this](GeoPoint centre, int zoom) { map_->setView(centre, zoom); });
    refreshChrome();
    refreshBody();
}

GroupLocationScreen::~GroupLocationScreen() = default;

QString GroupLocationScreen::emptyTitleText() { return u"No one is sharing their location"_s; }
QString GroupLocationScreen::emptyHintText() { return u"Tap \"Share location\" to share yours"_s; }
QString GroupLocationScreen::errorText()
{
    return u"Location data unavailable. Please check your connection and try again."_s;
}

// Replaces the header as a whole. The subtitle is the only part compared, so a change to the title
// or to the right to manage places would not show until the subtitle changes too.
void GroupLocationScreen::rebuildHeader()
{
    const QString subtitle = state_->headerSubtitle();
    // Without the test for header_, an empty first subtitle would equal the initial one and no
    // header would be built.
    if (header_ && subtitle == headerSubtitle_)
        return;
    headerSubtitle_ = subtitle;
    AppHeaderOptions options;
    options.title = state_->groupName();
    options.subtitle = subtitle;
    // The old button belongs to the header about to be replaced, so the pointer is dropped even
    // when no new button follows.
    managePlaces_.clear();
    if (state_->mayManagePlaces()) {
        QToolButton* manage = headerActionButton(u"place"_s, u"Manage places"_s, u"managePlacesButton"_s, Qt::white);
        connect(manage, &QToolButton::clicked, this,
            [this] { runInBackground(openManagePlaces(), u"GroupLocationScreen.openManagePlaces"_s); });
        options.actions << manage;
        managePlaces_ = manage;
    }
    // Position 0 keeps the header above the body whenever it is swapped.
    header_ = swapAppHeader(layout_, header_, new AppHeader(std::move(options), this), 0);
    header_->setObjectName(u"groupLocationHeader"_s);
}

void GroupLocationScreen::buildBody()
{
    body_ = new QWidget(this);
    // The header's height changes with its subtitle and strip: the body is
    // resized without the screen being so.
    body_->installEventFilter(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(body_);
    bodyLayout->addWidget(pages_);
    layout_->addWidget(body_, 1);

    mapPage_ = new QWidget(pages_);
    auto* mapLayout = new QVBoxLayout(mapPage_);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    map_ = new TileMapWidget(MapTileSource::shared(), mapPage_);
    map_->setObjectName(u"groupLocationMap"_s);
    map_->setAttribution(MapTileSource::attributionFromSettings());
    map_->setView(state_->initialCentre(), GroupLocationScreenState::kZoom);
    map_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(map_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = mapMenu(pos);
        // popup() returns at once and the menu stays open after this handler has ended, so the
        // menu has to delete itself.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(map_->mapToGlobal(pos));
    });
    connect(map_, &TileMapWidget::markerTapped, this, [this](int index) {
        const QList<MemberLocation> visible = state_->visibleRecords();
        // The tapped index counts markers in the order refreshMap adds them, so the same list is
        // built here again. With three members and two places, 0 to 2 are members and 3 and 4 are
        // places. The entry's own index then leads back to the record.
        const QList<DisplayLocation> entries = LocationSharingService::spreadMarkers(visible);
        // Places follow the members and open nothing.
        if (index >= 0 && index < entries.size())
            showMemberDetail(visible.at(entries.at(index).index));
    });
    mapLayout->addWidget(map_);
    pages_->addWidget(mapPage_);

    emptyPage_ = new QWidget(pages_);
    emptyPage_->setObjectName(u"locationEmptyState"_s);
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(12);
    empty->addStretch(1);
    QLabel* off = iconLabel(u"location_off"_s, 72, QColor(), emptyPage_);
    setTextTone(off, TextTone::muted);
    empty->addWidget(off, 0, Qt::AlignHCenter);
    emptyTitle_ = new QLabel(emptyTitleText(), emptyPage_);
    emptyTitle_->setObjectName(u"locationEmptyTitle"_s);
    setTextStyle(emptyTitle_, TextRole::titleMedium);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    empty->addWidget(emptyTitle_);
    emptyHint_ = new QLabel(emptyHintText(), emptyPage_);
    emptyHint_->setObjectName(u"locationEmptyHint"_s);
    setTextStyle(emptyHint_, TextRole::bodyMedium);
    setTextTone(emptyHint_, TextTone::muted);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    empty->addWidget(emptyHint_);
    // Twice the stretch above it, so the text sits higher than the middle: of 300 spare pixels,
    // 100 go above and 200 below.
    empty->addStretch(2);
    pages_->addWidget(emptyPage_);

    errorPage_ = new QWidget(pages_);
    errorPage_->setObjectName(u"locationErrorState"_s);
    auto* error = new QVBoxLayout(errorPage_);
    error->setContentsMargins(32, 32, 32, 32);
    error->setSpacing(16);
    error->addStretch(1);
    errorMessage_ = new QLabel(errorText(), errorPage_);
    errorMessage_->setObjectName(u"locationErrorMessage"_s);
    setTextStyle(errorMessage_, TextRole::bodyLarge);
    setTextTone(errorMessage_, TextTone::error);
    errorMessage_->setAlignment(Qt::AlignCenter);
    errorMessage_->setWordWrap(true);
    error->addWidget(errorMessage_);
    retry_ = new QPushButton(u"Retry"_s, errorPage_);
    retry_->setObjectName(u"locationRetryButton"_s);
    retry_->setCursor(Qt::PointingHandCursor);
    connect(retry_, &QPushButton::clicked, state_, &GroupLocationScreenState::retry);
    error->addWidget(retry_, 0, Qt::AlignHCenter);
    error->addStretch(1);
    pages_->addWidget(errorPage_);

    // A child of the body outside any layout, so that it floats over whichever page is shown;
    // placeButtons() sets its place.
    fab_ = new FloatingActionButton(state_->shareButtonIcon(), state_->shareButtonText(), body_);
    fab_->setObjectName(u"shareLocationButton"_s);
    connect(fab_, &QAbstractButton::clicked, this,
        [this] { runInBackground(openSharingSheet(), u"GroupLocationScreen.openSharingSheet"_s); });

    // The desktop often has no position source of its own: the user says
    // where they are.
    setPosition_ = new QPushButton(icon(u"edit_location"_s), u"Set my position"_s, body_);
    setPosition_->setObjectName(u"setMyPositionButton"_s);
    setPosition_->setCursor(Qt::PointingHandCursor);
    setButtonVariant(setPosition_, ButtonVariant::tonal);
    connect(setPosition_, &QPushButton::clicked, this,
        [this] { runInBackground(pickMyPosition(), u"GroupLocationScreen.pickMyPosition"_s); });
}

QWidget* GroupLocationScreen::currentPage() const { return pages_->currentWidget(); }

// Brings the header and the share button in line with the caller's own sharing. The buttons are
// placed last because a new text changes the width they ask for.
void GroupLocationScreen::refreshChrome()
{
    rebuildHeader();
    fab_->setText(state_->shareButtonText());
    fab_->setIconName(state_->shareButtonIcon());
    placeButtons();
}

void GroupLocationScreen::refreshBody()
{
    // An error wins over the empty state: with no data to go by, saying that no one shares would
    // be wrong.
    if (state_->locationsError()) {
        pages_->setCurrentWidget(errorPage_);
    } else if (state_->showsEmptyState()) {
        pages_->setCurrentWidget(emptyPage_);
    } else {
        pages_->setCurrentWidget(mapPage_);
        // The markers are renewed only while the map is to be seen; coming back to it leads
        // through here and draws them afresh.
        refreshMap();
    }
    // The own record's end also takes the header back.
    refreshChrome();
}

// Builds all markers and circles anew from the state. Members must be added before places, since
// the tap handler tells the two apart by position.
void GroupLocationScreen::refreshMap()
{
    const AppTheme& theme = AppThemes::current();
    const QList<MemberLocation> visible = state_->visibleRecords();
    const QList<DisplayLocation> entries = LocationSharingService::spreadMarkers(visible);
    std::vector<MapMarker> markers;
    markers.reserve(size_t(entries.size() + state_->places().size()));
    // An entry holds the point to draw at, which may be moved off the record's own, and the index
    // of its record in `visible`.
    for (const DisplayLocation& entry : entries) {
        const MemberLocation& record = visible.at(entry.index);
        MapMarker m;
        m.kind = MapMarkerKind::avatar;
        m.point = {entry.lat, entry.lng};
        m.label = state_->markerName(record);
        m.initial = AppHeaderState::avatarLetter(m.label.trimmed());
        m.colour = record.uid == state_->currentUid() ? theme.colors.primary : theme.colors.secondary;
        const QString photo = state_->markerPhoto(record);
        if (!photo.isEmpty()) {
            // A null image until the photo has arrived, and the marker shows its letter;
            // loadPhoto() then calls this method again.
            m.photo = photos_.value(photo);
            loadPhoto(photo);
        }
        markers.push_back(std::move(m));
    }
    std::vector<MapCircle> circles;
    for (const GroupPlace& place : state_->places()) {
        MapMarker m;
        m.kind = MapMarkerKind::placePin;
        m.point = {place.lat, place.lng};
        m.label = place.name;
        m.colour = kPlaceBlue;
        markers.push_back(std::move(m));
        MapCircle c;
        c.centre = {place.lat, place.lng};
        c.radiusMetres = place.radiusMetres;
        // An alpha of 40 out of 255, about 16 %, lets the map show through.
        c.fill = QColor(kPlaceBlue.red(), kPlaceBlue.green(), kPlaceBlue.blue(), 40);
        c.stroke = kPlaceBlue;
        c.strokeWidth = 1.5;
        circles.push_back(c);
    }
    map_->setMarkers(std::move(markers));
    map_->setCircles(std::move(circles));
}

// Asks for each address once in the life of the screen. That also ends the circle between this
// method and refreshMap(), which call each other.
void GroupLocationScreen::loadPhoto(const QString& address)
{
    if (photosAsked_.contains(address))
        return;
    // Noted before the download starts, so that redraws in the meantime do not ask again; an
    // address that failed is not retried either.
    photosAsked_.insert(address);
    // The coroutine's lambda captures nothing and takes its data as parameters: those are copied
    // into the coroutine, while captures would go with the temporary lambda at the end of this
    // statement.
    runInBackground(
        [](QPointer<GroupLocationScreen> self, QString url) -> QCoro::Task<> {
            QImage image;
            try {
                // At most 5 MiB, that is 5,242,880 bytes, for one photo.
                const QByteArray bytes = co_await loadAddressBytes(url, 5 * 1024 * 1024);
                image = QImage::fromData(bytes);
            } catch (...) {
                // The letter stays, as for any photo that cannot be had.
            }
            // The screen may have been closed during the download, so `self` is tested before it
            // is used.
            if (!self || image.isNull())
                co_return;
            self->photos_.insert(url, image);
            self->refreshMap();
        }(QPointer<GroupLocationScreen>(this), address),
        QString());
}

// Puts the share button in the bottom right corner and the position button to its left, centred on
// its height. In a body of 400 by 600, with buttons of 160 by 56 and 140 by 40, the first goes to
// x 400 - 160 - 16 = 224, y 600 - 56 - 16 = 528, and the second to x 224 - 140 - 12 = 72, y 528 +
// 8 = 536.
void GroupLocationScreen::placeButtons()
{
    if (!body_)
        return;
    const QSize fabSize = fab_->sizeHint();
    const int fabX = body_->width() - fabSize.width() - kFabMargin;
    const int fabY = body_->height() - fabSize.height() - kFabMargin;
    fab_->setGeometry(fabX, fabY, fabSize.width(), fabSize.height());
    const QSize small = setPosition_->sizeHint();
    setPosition_->setGeometry(fabX - small.width() - 12, fabY + (fabSize.height() - small.height()) / 2,
        small.width(), small.height());
    // Both have to lie above the pages; the share button is raised last and stays on top where a
    // narrow body makes them overlap.
    setPosition_->raise();
    fab_->raise();
}

QMenu* GroupLocationScreen::mapMenu(QPoint pos)
{
    auto* menu = new QMenu(this);
    // Worked out when the menu opens, so the choice means the point that was clicked even if the
    // map moves under the menu.
    const GeoPoint point = map_->coordinateAt(pos);
    QAction* here = menu->addAction(icon(u"edit_location"_s), u"Set my position here"_s);
    connect(here, &QAction::triggered, state_,
        [this, point] { state_->device().setManualPosition(point.lat, point.lng); });
    return menu;
}

// Builds the content without a parent, for showMemberDetail to hand to a sheet. It shows the
// record as it was at the tap; only the age is kept up to date.
QWidget* GroupLocationScreen::memberDetailContent(const MemberLocation& record) const
{
    const AppTheme& theme = AppThemes::current();
    const QString name = state_->detailName(record);
    const bool mine = record.uid == state_->currentUid();
    auto* content = new QWidget;
    content->setObjectName(u"memberDetail"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* avatar = new QLabel(AppHeaderState::avatarLetter(name.trimmed()), content);
    avatar->setObjectName(u"memberDetailAvatar"_s);
    // The radius of 24 in the style below is half of this size, which makes the label a circle.
    avatar->setFixedSize(48, 48);
    avatar->setAlignment(Qt::AlignCenter);
    // The same colours as on the map, so that the sheet matches the marker that was tapped.
    const QColor fill = mine ? theme.colors.primary : theme.colors.secondary;
    avatar->setStyleSheet(u"QLabel { background-color: %1; color: white; border-radius: 24px; font-size: 20px; "
                          "font-weight: bold; }"_s.arg(cssColor(fill)));
    top->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameLabel = new QLabel(name, content);
    nameLabel->setObjectName(u"memberDetailName"_s);
    setTextStyle(nameLabel, TextRole::titleMedium);
    // Through the label's own sheet: the app's style sets the title role's
    // weight over a font given to the label.
    nameLabel->setStyleSheet(u"font-weight: 700;"_s);
    names->addWidget(nameLabel);
    if (mine) {
        auto* you = new QLabel(u"(You)"_s, content);
        you->setObjectName(u"memberDetailYou"_s);
        setTextStyle(you, TextRole::bodySmall);
        setTextTone(you, TextTone::muted);
        names->addWidget(you);
    }
    top->addLayout(names, 1);
    column->addLayout(top);
    column->addSpacing(8);

    // Rounded to whole metres, halves upwards: 12.4 shows as ±12 m and 12.5 as ±13 m.
    const QString accuracy = u"±"_s + QString::number(std::llround(record.accuracy)) + u" m"_s;
    QWidget* updated = detailRow(u"schedule"_s, u"Last updated"_s,
        GroupLocationScreenState::timeAgo(record.updatedAt, Clock::now()), content);
    column->addWidget(updated);
    // The sheet may stay open for minutes; its age moves on with the clock.
    auto* updatedText = updated->findChild<QLabel*>(u"detailText"_s);
    // Copied because `record` is a reference that need not outlive this call, while the ticker
    // goes on using the time.
    const QDateTime updatedAt = record.updatedAt;
    RelativeTimeTicker::instance().subscribe(updatedText, [updatedText, updatedAt] {
        updatedText->setText(u"Last updated: "_s + GroupLocationScreenState::timeAgo(updatedAt, Clock::now()));
    });
    column->addWidget(detailRow(u"gps_fixed"_s, u"Accuracy"_s, accuracy, content));
    column->addWidget(detailRow(u"timer"_s, u"Sharing until"_s,
        GroupLocationScreenState::formatDateTime(record.shareUntil), content));
    return content;
}

void GroupLocationScreen::showMemberDetail(const MemberLocation& record)
{
    // The content is built before the coroutine starts, and nothing of the screen is used after
    // the wait, so no guarded pointer is needed here.
    runInBackground(
        [](QWidget* content) -> QCoro::Task<> {
            static_cast<void>(co_await showBottomSheet(content));
        }(memberDetailContent(record)),
        u"GroupLocationScreen.showMemberDetail"_s);
}

// sheetOpen_ is shared with openManagePlaces(), so a second click, or a click on the other button,
// opens nothing while one of the two sheets is up.
QCoro::Task<> GroupLocationScreen::openSharingSheet()
{
    if (sheetOpen_)
        co_return;
    QPointer<GroupLocationScreen> self(this);
    // Set before the wait, since further clicks can arrive as soon as control goes back to the
    // event loop.
    sheetOpen_ = true;
    LocationSharingSheetArgs args = state_->sharingSheetArgs();
    co_await showLocationSharingSheet(std::move(args));
    if (self)
        self->sheetOpen_ = false;
}

QCoro::Task<> GroupLocationScreen::openManagePlaces()
{
    if (sheetOpen_)
        co_return;
    QPointer<GroupLocationScreen> self(this);
    sheetOpen_ = true;
    // The sheet gets its own copies of the list, the user id and the repository, so they do not
    // depend on this screen staying open.
    QList<GroupPlace> places = state_->places();
    QString uid = state_->currentUid();
    LocationRepository repository = state_->repository();
    co_await showManagePlacesSheet(std::move(places), std::move(uid), std::move(repository));
    if (self)
        self->sheetOpen_ = false;
}

// Opens the picker at the position set by hand before; failing that, at the centre of the map if
// that page is showing; otherwise without a starting point.
QCoro::Task<> GroupLocationScreen::pickMyPosition()
{
    QPointer<GroupLocationScreen> self(this);
    const std::optional<DevicePositionFix> manual = state_->device().manualPosition();
    std::optional<GeoPoint> initial;
    if (manual)
        initial = GeoPoint {manual->latitude, manual->longitude};
    else if (pages_->currentWidget() == mapPage_)
        initial = map_->centre();
    const std::optional<GeoPoint> picked = co_await pickPointOnMap(initial);
    // Closing the picker without a choice leaves the position as it was.
    if (!self || !picked)
        co_return;
    state_->device().setManualPosition(picked->lat, picked->lng);
}

// Starts the state at the first show only; hiding the screen and showing it again does not start
// it twice. With startsOnShow_ off, it is not started here at all.
void GroupLocationScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeButtons();
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

// Only watches: the event goes on to the base class, and the body still handles its own resize.
bool GroupLocationScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::Resize)
        placeButtons();
    return QWidget::eventFilter(watched, event);
}

// The body's own resize may lead to the same call through eventFilter(); placing the buttons twice
// for one size gives the same result.
void GroupLocationScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

} // namespace orvello
