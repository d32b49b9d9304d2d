/*
 * Lets the user choose a point by panning a map under a fixed cross-hair, and hands that point
 * back to the coroutine that opened the page. Map movements go from TileMapWidget's viewChanged
 * into MapPickerState, whose changed() signal then rewrites the coordinates on the card. Pressing
 * "Select" closes the page through Navigator with the state's selection, which resumes
 * pickPointOnMap(). The map and its overlays have no layout: an event filter on the body places
 * them by hand whenever it is resized or shown.
 */
#include "app/features/location/screens/map_picker_screen.h"

#include "app/features/location/models/member_location.h"
#include "app/features/location/widgets/tile_map_widget.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvello {

namespace {

constexpr int kCrossHairSize = 32;
// Room around the plus for its glow.
constexpr int kGlowMargin = 8;
// Used as the gap on the left, right and bottom of the card, and to the right of the attribution.
constexpr int kCardInset = 16;
const QColor kCrossHairRed(0xF4, 0x43, 0x36);

} // namespace

// ---- the state ----

MapPickerState::MapPickerState(std::optional<GeoPoint> initial, QObject* parent)
    : QObject(parent)
    , initial_(initial)
    , centre_(initialCentre())
{
}

GeoPoint MapPickerState::initialCentre() const
{
    // The constructor calls this to fill centre_, which works because initial_ is declared before
    // centre_ and so is already set. Keep that order in the class.
    return initial_.value_or(kDefaultCentre);
}

void MapPickerState::setCentre(GeoPoint centre)
{
    // A view change that leaves the centre where it was, such as a pure zoom, emits nothing, so
    // the label is not rewritten for it.
    if (centre == centre_)
        return;
    centre_ = centre;
    emit changed();
}

QString MapPickerState::coordinatesText() const
{
    // The text comes from selection(), not from the raw centre_, so the card shows the point that
    // "Select" would return. The qualifier is needed because the member function hides the free
    // function of the same name.
    return orvello::coordinatesText(selection());
}

GeoPoint MapPickerState::selection() const
{
    // The map reports only a point, so the accuracy is passed as 0 and the test rests on the
    // coordinates.
    return isUsableFix(centre_.lat, centre_.lng, 0) ? centre_ : initialCentre();
}

// ---- the screen ----

MapPickerScreen::MapPickerScreen(std::optional<GeoPoint> initial, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mapPickerScreen"));
    state_ = new MapPickerState(initial, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    select_ = new QPushButton(QStringLiteral("Select"));
    select_->setObjectName(QStringLiteral("selectLocationButton"));
    select_->setCursor(Qt::PointingHandCursor);
    select_->setStyleSheet(QStringLiteral("QPushButton#selectLocationButton { color: white; background: transparent;"
                                          " border: none; padding: 6px 14px; font-weight: bold; font-size: 15px; }"
                                          " QPushButton#selectLocationButton:hover { background: rgba(255, 255, 255, 40);"
                                          " border-radius: 16px; }"));
    connect(select_, &QPushButton::clicked, this, &MapPickerScreen::select);
    AppHeaderOptions options;
    options.title = QStringLiteral("Pick location");
    options.actions = {select_};
    header_ = new AppHeader(std::move(options), this);
    column->addWidget(header_);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("mapPickerBody"));
    // The overlays are children of body_ and follow its size, not that of the whole screen, which
    // includes the header.
    body_->installEventFilter(this);
    column->addWidget(body_, 1);

    map_ = new TileMapWidget(MapTileSource::shared(), body_);
    map_->setObjectName(QStringLiteral("pickerMap"));
    // Set before viewChanged is connected. The state already starts at this same centre, so it has
    // nothing to learn from the first view.
    map_->setView(state_->initialCentre(), state_->initialZoom());
    connect(map_, &TileMapWidget::viewChanged, this, [this] { state_->setCentre(map_->centre()); });

    // Drawn in a label of its own above the card: the card would cover the
    // map's own corner for it.
    attribution_ = new QLabel(MapTileSource::attributionFromSettings(), body_);
    attribution_->setObjectName(QStringLiteral("mapAttribution"));
    attribution_->setTextFormat(Qt::PlainText);
    attribution_->setStyleSheet(QStringLiteral("QLabel#mapAttribution { background: rgba(255, 255, 255, 200);"
                                               " color: #333333; padding: 2px 6px; font-size: 11px; }"));
    // Lets a drag that starts on the text reach the map beneath it. The cross-hair gets the same
    // attribute below, or the middle of the map could not be grabbed.
    attribution_->setAttribute(Qt::WA_TransparentForMouseEvents);
    attribution_->setVisible(!attribution_->text().isEmpty());

    auto* plus = iconLabel(QStringLiteral("add"), kCrossHairSize, kCrossHairRed, body_);
    plus->setObjectName(QStringLiteral("crossHair"));
    plus->setAlignment(Qt::AlignCenter);
    // 32 + 2 * 8 gives a 48 pixel square with the icon centred in it, so the middle of the label
    // is the middle of the plus.
    plus->setFixedSize(kCrossHairSize + 2 * kGlowMargin, kCrossHairSize + 2 * kGlowMargin);
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* glow = new QGraphicsDropShadowEffect(plus);
    glow->setColor(QColor(255, 255, 255, 230));
    glow->setBlurRadius(10);
    glow->setOffset(0, 0);
    plus->setGraphicsEffect(glow);
    crossHair_ = plus;

    auto* card = new Card(body_);
    card->setObjectName(QStringLiteral("pickerCard"));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    line->addWidget(iconLabel(QStringLiteral("pin_drop"), 22, AppThemes::current().colors.primary, card));
    coordinates_ = new QLabel(card);
    coordinates_->setObjectName(QStringLiteral("pickerCoordinates"));
    setTextStyle(coordinates_, TextRole::titleSmall);
    coordinates_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(coordinates_, 1);
    auto* hint = new QLabel(QStringLiteral("Pan · tap Select"), card);
    hint->setObjectName(QStringLiteral("pickerHint"));
    setTextStyle(hint, TextRole::bodySmall);
    setTextTone(hint, TextTone::muted);
    line->addWidget(hint);
    card_ = card;

    connect(state_, &MapPickerState::changed, this, &MapPickerScreen::refresh);
    // changed() fires only when the centre moves, so without this call the card would stay blank
    // until the first pan.
    refresh();
}

void MapPickerScreen::select()
{
    // The QVariant must hold a GeoPoint, since pickPointOnMap() takes a result of another type as
    // no choice.
    Navigator::instance().close(this, QVariant::fromValue(state_->selection()));
}

bool MapPickerScreen::eventFilter(QObject* watched, QEvent* event)
{
    // By the time a Resize event is delivered the body already has its new size, so
    // placeOverlays() can read it from rect(). The event is not consumed and goes on to the body
    // as usual.
    if (watched == body_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void MapPickerScreen::placeOverlays()
{
    const QRect area = body_->rect();
    map_->setGeometry(area);
    // On the map's own centre pixel, which is half its size in.
    crossHair_->move(area.width() / 2 - crossHair_->width() / 2, area.height() / 2 - crossHair_->height() / 2);
    // The map fills the window; the card reads as a form's line, not a bar
    // across the whole of a wide one.
    const int cardHeight = card_->sizeHint().height();
    // The lower bound of 0 keeps the width from going negative when the body is narrower than both
    // insets. A body 300 wide gives 268 and a left edge at 16, as long as the form limit is not
    // smaller; beyond the limit the card stops growing and stays centred.
    const int cardWidth = std::clamp(area.width() - 2 * kCardInset, 0, pageWidthLimit(PageWidth::Form));
    card_->setGeometry((area.width() - cardWidth) / 2, area.height() - kCardInset - cardHeight, cardWidth, cardHeight);
    // Must come before the move, which uses the label's width and height to put it 4 pixels above
    // the card, against the right inset.
    attribution_->adjustSize();
    attribution_->move(area.width() - kCardInset - attribution_->width(), card_->y() - attribution_->height() - 4);
    // The map is not raised, so it stays below all three. The card is raised last and wins where
    // they overlap in a small window.
    crossHair_->raise();
    attribution_->raise();
    card_->raise();
}

void MapPickerScreen::refresh()
{
    coordinates_->setText(state_->coordinatesText());
}

QCoro::Task<std::optional<GeoPoint>> pickPointOnMap(std::optional<GeoPoint> initial)
{
    auto* page = new MapPickerScreen(initial);
    QCoro::Task<std::optional<QVariant>> pushed = Navigator::instance().push(page);
    const std::optional<QVariant> result = co_await std::move(pushed);
    // No result, or one that is not a point, means the page was left without "Select".
    if (!result || !result->canConvert<GeoPoint>())
        co_return std::nullopt;
    std::optional<GeoPoint> picked = result->value<GeoPoint>();
    co_return picked;
}

} // namespace orvello
