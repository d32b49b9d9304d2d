/*
 * Draws the vehicle list and turns clicks, keys and menu choices into calls on a
 * VehiclesScreenState, which holds the data. The constructor makes the state, builds the lasting
 * widgets once and then lets each changed() signal run redraw(), which discards the tiles and
 * banner lines and makes new ones from the state's lists. Tiles and banner lines hold copies of
 * their records and start the state's open coroutines in the background. The first show starts the
 * subscriptions, and the destructor closes them.
 */
#include "app/features/vehicles/screens/vehicles_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/wrap_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A card or line that opens something on a click, Enter or its menu.
class VehiclesScreenClickable : public QFrame {
public:
    VehiclesScreenClickable(std::function<void()> open, QWidget* parent)
        : QFrame(parent)
        , open_(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
        // Strong focus accepts the Tab key as well as clicks; without focus, keyPressEvent would
        // not receive the keys that open the item.
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only while the pointer is still inside, so dragging off before
        // letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open_();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            // Returning without calling the base class leaves the key event accepted, so it does
            // not travel on to the parent widget.
            open_();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // exec() blocks until the menu closes, which is why the menu can live on the stack.
        QMenu menu(this);
        menu.addAction(u"Open"_s, this, [this] { open_(); });
        menu.exec(event->globalPos());
    }

private:
    std::function<void()> open_;
};

// Writes the text in the given colour over a 15% tint of the same colour. The style rule selects
// by object name, so the name set here and the one in the rule must stay equal or the pill loses
// its look.
QLabel* vehiclesScreenPill(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* pill = new QLabel(text, parent);
    pill->setObjectName(u"vehiclePill"_s);
    QFont f = pill->font();
    f.setPixelSize(11);
    f.setBold(true);
    pill->setFont(f);
    pill->setStyleSheet(u"QLabel#vehiclePill { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; }"_s
                            .arg(cssColor(colour), cssColor(withAlpha(colour, 0.15))));
    return pill;
}

} // namespace

VehiclesScreen::VehiclesScreen(QWidget* parent)
    : VehiclesScreen(NetWorthRepository(), VehicleRepository(), parent)
{
}

// redraw() reads both state_ and the widgets that build() creates, so these must exist before the
// signal is connected. The direct call at the end draws the screen before anything has been
// delivered.
VehiclesScreen::VehiclesScreen(NetWorthRepository netWorth, VehicleRepository vehicles, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"vehiclesScreen"_s);
    state_ = new VehiclesScreenState(std::move(netWorth), std::move(vehicles), this);
    build();
    connect(state_, &VehiclesScreenState::changed, this, &VehiclesScreen::redraw);
    redraw();
}

VehiclesScreen::~VehiclesScreen()
{
    // The state is a child object, deleted only later by the base class destructor. Closing it
    // here means stream deliveries are already ignored while the widgets are being torn down.
    state_->close();
}

void VehiclesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, so started_ limits this to the first. With startsOnShow_
    // off, started_ stays false and nothing is subscribed.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
    add_->placeInCorner();
}

// The button sits in no layout, so its place has to be worked out again after each size change.
void VehiclesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    add_->placeInCorner();
}

// Creates the widgets that last as long as the screen. The empty notice, the banner and the list
// share one column, and redraw() chooses which are visible; only bannerLines_ and listLayout_ are
// refilled later.
void VehiclesScreen::build()
{
    AppHeaderOptions options;
    options.title = u"My Vehicles"_s;
    options.helpSections = VehiclesScreenState::helpSections();
    header_ = new AppHeader(std::move(options), this);
    // The bottom margin leaves room for the floating button, so the last tile can be scrolled
    // clear of it.
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, kFloatingButtonClearance), 8, PageWidth::List);

    empty_ = new QWidget(page.content);
    empty_->setObjectName(u"vehiclesEmptyState"_s);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 96, 0, 0);
    emptyLayout->setSpacing(12);
    QLabel* car = iconLabel(u"directions_car"_s, 80, QColor(), empty_);
    setTextTone(car, TextTone::muted);
    emptyLayout->addWidget(car, 0, Qt::AlignHCenter);
    auto* title = new QLabel(u"No vehicles yet"_s, empty_);
    setTextStyle(title, TextRole::titleMedium);
    emptyLayout->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(u"Add a vehicle or register one in My Net Worth"_s, empty_);
    setTextTone(hint, TextTone::muted);
    emptyLayout->addWidget(hint, 0, Qt::AlignHCenter);
    page.column->addWidget(empty_);

    banner_ = new QFrame(page.content);
    banner_->setObjectName(u"vehiclesAlertBanner"_s);
    banner_->setStyleSheet(u"QFrame#vehiclesAlertBanner { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 12px; }"_s);
    auto* bannerLayout = new QVBoxLayout(banner_);
    bannerLayout->setContentsMargins(16, 12, 16, 12);
    bannerLayout->setSpacing(6);
    auto* bannerTitleRow = new QHBoxLayout;
    bannerTitleRow->setSpacing(8);
    bannerTitleRow->addWidget(iconLabel(u"warning"_s, 20, QColor(0xF57F17), banner_));
    auto* bannerTitle = new QLabel(u"Renewal reminders"_s, banner_);
    QFont bold = bannerTitle->font();
    bold.setBold(true);
    bannerTitle->setFont(bold);
    bannerTitle->setStyleSheet(u"color: #5D4037;"_s);
    bannerTitleRow->addWidget(bannerTitle, 1);
    bannerLayout->addLayout(bannerTitleRow);
    // The lines get a layout of their own so that rebuildBanner() can empty it without touching
    // the title row above.
    bannerLines_ = new QVBoxLayout;
    bannerLines_->setSpacing(2);
    bannerLayout->addLayout(bannerLines_);
    page.column->addWidget(banner_);

    list_ = new QWidget(page.content);
    list_->setObjectName(u"vehiclesList"_s);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    page.column->addWidget(list_);
    // The stretch takes up spare height, which keeps a short list at the top.
    page.column->addStretch(1);

    add_ = new FloatingActionButton(u"add"_s, QString(), this);
    add_->setObjectName(u"vehiclesAddButton"_s);
    add_->setToolTip(u"Add vehicle"_s);
    const QPointer<VehiclesScreen> self(this);
    connect(add_, &QAbstractButton::clicked, this, [self] {
        // The inner lambda captures nothing and takes the pointer as a parameter: parameters are
        // kept in the coroutine frame, while captures would be lost with the temporary lambda once
        // the coroutine is suspended. The pointer turns null if the screen is deleted while the
        // add screen is open.
        runInBackground(
            [](QPointer<VehiclesScreen> screen) -> QCoro::Task<> {
                static_cast<void>(co_await ScreenRegistry::instance().push(screens::kAddVehicle));
                // The new record arrives through the vehicle stream.
                if (screen)
                    screen->redraw();
            }(self),
            u"VehiclesScreen.addVehicle"_s);
    });
}

QLabel* VehiclesScreen::buildSectionHeader(const QString& text)
{
    auto* label = new QLabel(text, list_);
    label->setObjectName(u"vehiclesSectionHeader"_s);
    QFont f = label->font();
    f.setPixelSize(12);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
    setTextTone(label, TextTone::muted);
    label->setContentsMargins(4, 8, 0, 2);
    return label;
}

// Wraps a Card in a clickable frame: the frame takes the focus, clicks and menu, and the card
// carries the content. The tile is a child of list_ and lasts until the next redraw() clears it.
QWidget* VehiclesScreen::buildTile(const VehicleEntry& entry, std::function<void()> open)
{
    auto* tile = new VehiclesScreenClickable(std::move(open), list_);
    tile->setObjectName(u"vehicleTile"_s);
    auto* frame = new QHBoxLayout(tile);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(tile);
    // Mouse events pass through the card to the tile around it; otherwise the card, which fills
    // the tile, would be hit first.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    const AppTheme& theme = AppThemes::current();
    row->addWidget(iconBadge(u"directions_car"_s, 20, theme.colors.primaryContainer, theme.colors.onPrimaryContainer, card));
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* title = new QLabel(vehicleTileTitle(entry), card);
    title->setObjectName(u"vehicleTileTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    text->addWidget(title);
    auto* pills = new WrapRow(6, card);
    pills->setObjectName(u"vehicleTilePills"_s);
    // One reading of the clock serves both pills, so they are judged at the same instant.
    const QDateTime now = Clock::now();
    pills->add(vehiclesScreenPill(entry.vrn, theme.colors.onSurfaceVariant, pills));
    pills->add(vehiclesScreenPill(vehicleMotPillLabel(entry), vehicleStatusColour(vehicleMotPillColour(entry, now)), pills));
    pills->add(vehiclesScreenPill(vehicleTaxPillLabel(entry), vehicleStatusColour(vehicleTaxPillColour(entry, now)), pills));
    text->addWidget(pills);
    row->addLayout(text, 1);
    QLabel* chevron = iconLabel(u"chevron_right"_s, 24, QColor(), card);
    setTextTone(chevron, TextTone::muted);
    row->addWidget(chevron);
    return tile;
}

// Replaces the old lines with one per alert, in the order the state keeps them. Whether the banner
// is visible is left to redraw().
void VehiclesScreen::rebuildBanner()
{
    clearLayoutLater(bannerLines_);
    const QPointer<VehiclesScreen> self(this);
    for (const RenewalAlert& alert : state_->alerts()) {
        // The alert is captured by value because the state replaces its alerts on each delivery,
        // and a reference into the old list would dangle.
        auto* line = new VehiclesScreenClickable(
            [self, alert] {
                if (self)
                    runInBackground(self->state_->openFromAlert(alert), u"VehiclesScreen.openFromAlert"_s);
            },
            banner_);
        line->setObjectName(u"vehicleAlertLine"_s);
        auto* lineLayout = new QHBoxLayout(line);
        // The 28 pixels on the left are the title row's 20 pixel icon plus its 8 pixel spacing, so
        // the lines start under the title text.
        lineLayout->setContentsMargins(28, 2, 0, 2);
        auto* label = new QLabel(vehicleAlertLine(alert), line);
        label->setStyleSheet(u"color: #5D4037;"_s);
        lineLayout->addWidget(label, 1);
        bannerLines_->addWidget(line);
    }
}

// Nothing is updated in place, so pill colours are worked out against the current time even when
// the data has not changed.
void VehiclesScreen::redraw()
{
    const bool empty = state_->isEmpty();
    empty_->setVisible(empty);
    list_->setVisible(!empty);
    banner_->setVisible(!empty && !state_->alerts().empty());
    rebuildBanner();
    // Clearing comes before the early return, so a list that has just become empty keeps no old
    // tiles.
    clearLayoutLater(listLayout_);
    if (empty)
        return;
    const QPointer<VehiclesScreen> self(this);
    if (!state_->netWorthVehicles().empty()) {
        listLayout_->addWidget(buildSectionHeader(u"From My Net Worth"_s));
        for (const NetWorthItem& item : state_->netWorthVehicles()) {
            // The tile shows the merged entry, but activating it passes on the item itself, since
            // openNetWorth() reads the stored record afresh.
            listLayout_->addWidget(buildTile(state_->syntheticEntry(item), [self, item] {
                if (self)
                    runInBackground(self->state_->openNetWorth(item), u"VehiclesScreen.openNwDetail"_s);
            }));
        }
    }
    if (!state_->standaloneVehicles().empty()) {
        if (state_->showsStandaloneHeading()) {
            listLayout_->addSpacing(8);
            listLayout_->addWidget(buildSectionHeader(u"My Vehicles"_s));
        }
        for (const VehicleEntry& vehicle : state_->standaloneVehicles()) {
            listLayout_->addWidget(buildTile(vehicle, [self, vehicle] {
                if (self)
                    runInBackground(self->state_->openStandalone(vehicle), u"VehiclesScreen.openStandaloneDetail"_s);
            }));
        }
    }
}

} // namespace orvello
