/*
 * Draws the household hub and turns clicks into calls on a HouseholdHubState, which holds the
 * data. Each changed() signal runs refresh(), which swaps the header if its mode differs and
 * builds the body anew as a spinner, an empty-state card, the tile editor or the list of cards.
 * The HubLiveCounts objects in counts_ outlive a redraw, so that running queries go on;
 * countsFor() makes them and dropCountsNotIn() ends them. The state is started by the first show
 * event, after the constructor has given it its navigation callbacks.
 */
#include "app/features/household/household_hub_screen.h"

#include "app/features/household/household_widgets.h"
#include "app/features/location/screens/group_location_screen.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/tile_layout_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;
using household_widgets::actionButton;
using household_widgets::letterAvatar;
using household_widgets::styledLabel;

namespace {

void pushScreen(const QString& screen, const QVariantMap& params)
{
    // A click handler can't await the task, so it runs in the background. The lambda captures
    // nothing and takes copies, since the coroutine may outlive both the lambda object and the
    // caller's references.
    runInBackground(
        // The registry stands a placeholder in for a screen not built yet.
        [](QString name, QVariantMap p) -> QCoro::Task<> {
            static_cast<void>(co_await ScreenRegistry::instance().push(name, p));
        }(screen, params),
        u"HouseholdHubScreen.open"_s);
}

void pushGroupLocation(const LocationOpening& opening)
{
    runInBackground(pushPage(new GroupLocationScreen(opening.groupId, opening.groupName, opening.viewerUid,
                        opening.viewerCreatedHousehold, opening.memberUids)),
        u"HouseholdHubScreen.openLocation"_s);
}

// Hands back a task instead of running in the background, because
// HouseholdHubState::openHousehold() waits for it before it loads the household again.
QCoro::Task<> openHouseholdScreen()
{
    static_cast<void>(co_await ScreenRegistry::instance().push(screens::kHousehold));
}

} // namespace

// The order matters: rebuildHeader() reads state_ and puts the header in layout_, and refresh()
// reads the scroll bar of scroll_, so each has to exist first. The refresh() at the end draws the
// first body without waiting for a changed() signal.
HouseholdHubScreen::HouseholdHubScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"HouseholdHubScreen"_s);
    state_ = new HouseholdHubState(this);
    // The state checks each of these callbacks before use and skips one that is empty.
    state_->setNavigation({openHouseholdScreen, pushScreen, pushGroupLocation});
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildHeader();
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_->addWidget(scroll_, 1);
    connect(state_, &HouseholdHubState::changed, this, &HouseholdHubScreen::refresh);
    refresh();
}

HouseholdHubScreen::~HouseholdHubScreen() = default;

void HouseholdHubScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it appears again, so started_ lets only the first one
    // start the state.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

HubLiveCounts* HouseholdHubScreen::liveCounts(const QString& tileId) const { return counts_.value(tileId, nullptr); }

// Keeps the tile's counts if their subject is still the same; a different subject, such as another
// bill-split group, gets a fresh object in their place. The result is never null and stays owned
// by the screen, so callers must not delete it.
HubLiveCounts* HouseholdHubScreen::countsFor(const QString& tileId, const QString& subject)
{
    HubLiveCounts* counts = counts_.value(tileId, nullptr);
    if (counts && counts->subject() != subject) {
        counts_.remove(tileId);
        // Out of the map at once but deleted later, as cards of the outgoing body may still be
        // connected to it.
        counts->deleteLater();
        counts = nullptr;
    }
    if (!counts) {
        counts = new HubLiveCounts(tileId, subject, this);
        counts_.insert(tileId, counts);
    }
    // Runs for a kept object as well as a new one, so start() has to put up with repeated calls.
    counts->start();
    return counts;
}

// Ends the counts of each tile not in `kept`; an empty set ends them all. Ids in `kept` that have
// no counts, such as "budget", make no difference.
void HouseholdHubScreen::dropCountsNotIn(const QSet<QString>& kept)
{
    for (auto it = counts_.begin(); it != counts_.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // Its card left the screen: its queries end with it.
        delete it.value();
        // erase() returns the next valid position, so the iterator must not be stepped here as
        // well.
        it = counts_.erase(it);
    }
}

// Builds a header for mode 0 (no actions), 1 (customise button) or 2 (reset, done and cancel). A
// redraw in the same mode leaves the header and its buttons in place.
void HouseholdHubScreen::rebuildHeader()
{
    // While load() runs, loading() is true and the customise button is gone until the cards are
    // back. A quiet read() doesn't set that mark, so the header stays as it is.
    const bool hub = !state_->loading() && state_->showsHub();
    const int mode = state_->editing() ? 2 : (hub ? 1 : 0);
    if (header_ && mode == headerMode_)
        return;
    headerMode_ = mode;
    AppHeaderOptions options;
    options.title = u"My Household"_s;
    options.helpSections = HouseholdHubState::helpSections();
    options.favourite = HouseholdHubState::favourite();
    // A QPointer turns null when the state is destroyed, so a late click or callback does nothing.
    const QPointer<HouseholdHubState> state(state_);
    if (mode == 2) {
        QToolButton* reset = headerTextButton(u"restart_alt"_s, u"Reset"_s, u"hubResetButton"_s);
        connect(reset, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->resetDialog(), u"HouseholdHubState.resetDialog"_s);
        });
        QToolButton* doneButton = headerTextButton(u"check"_s, u"Done"_s, u"hubDoneButton"_s);
        connect(doneButton, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->done(), u"HouseholdHubState.done"_s);
        });
        QToolButton* cancel = headerActionButton(u"close"_s, u"Cancel"_s, u"hubCancelButton"_s);
        connect(cancel, &QToolButton::clicked, this, [state] {
            if (state)
                state->cancelEditing();
        });
        options.actions = {reset, doneButton, cancel};
    } else if (mode == 1) {
        QToolButton* tune = headerActionButton(u"tune"_s, u"Customise tiles"_s, u"hubCustomiseButton"_s);
        connect(tune, &QToolButton::clicked, this, [state] {
            if (state)
                state->startEditing();
        });
        options.actions = {tune};
    }
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"householdHubHeader"_s);
    // The usual back handling is cut on this header only. Leaving the editor builds a new header
    // with its own wiring, so nothing has to be restored.
    if (mode == 2 && header->backButton()) {
        // Going back while editing leaves the editor, not the screen.
        disconnect(header->backButton(), &QToolButton::clicked, header, nullptr);
        connect(header->backButton(), &QToolButton::clicked, this, [state] {
            if (state)
                state->cancelEditing();
        });
    }
    header_ = swapAppHeader(layout_, header_, header);
}

// The body is chosen in a fixed order: loading, no hub, editor, cards. The last branch relies on
// the earlier ones, as hubView() dereferences the household, which showsHub() has confirmed by
// then.
void HouseholdHubScreen::refresh()
{
    rebuildHeader();
    auto* content = new QWidget;
    content->setObjectName(u"householdHubContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    if (state_->loading()) {
        // A reload keeps the cards' queries: the same cards come back.
        auto* spinner = new Spinner(content);
        spinner->setObjectName(u"householdHubSpinner"_s);
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (!state_->showsHub()) {
        // Neither this view nor the editor shows counts, so their queries end here and start
        // afresh when the cards are next drawn.
        dropCountsNotIn({});
        column->addWidget(noHouseholdView(content));
        column->addStretch(1);
    } else if (state_->editing()) {
        dropCountsNotIn({});
        column->addWidget(editorView(content));
        column->addStretch(1);
    } else {
        column->addWidget(hubView(content));
        column->addStretch(1);
    }
    // The cards are made anew for every change, another member's too: the
    // person stays where they had scrolled to.
    const int kept = scroll_->verticalScrollBar()->value();
    // Later: the click that led here may belong to the old content.
    QWidget* old = scroll_->takeWidget();
    // setWidget() deletes the widget the area still holds, which is why the old body had to be
    // taken out first.
    scroll_->setWidget(boundedColumn(content, PageWidth::List));
    // A scroll bar limits a value to its current range. The new content is laid out first, so that
    // a position such as 400 isn't cut down to a range worked out before the cards had their
    // heights.
    if (kept > 0) {
        content->layout()->activate();
        scroll_->verticalScrollBar()->setValue(kept);
    }
    if (old) {
        // deleteLater() waits for the event loop, so the old body is hidden in the meantime. On
        // the very first call there is none.
        old->hide();
        old->deleteLater();
    }
    content_ = content;
}

// Shown when loading is over and showsHub() is false: the user has no household, it couldn't be
// read, or its member list doesn't include them.
QWidget* HouseholdHubScreen::noHouseholdView(QWidget* parent)
{
    const QPointer<HouseholdHubState> state(state_);
    auto* card = new Card(parent);
    card->setObjectName(u"noHouseholdCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(12);
    column->addWidget(iconLabel(u"home"_s, 72, AppThemes::current().colors.primary, card), 0, Qt::AlignHCenter);
    QLabel* heading = styledLabel(u"No Household Yet"_s, TextRole::headlineSmall, card);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel* text = styledLabel(
        u"A household lets you share to-do lists, shopping lists, ideas, recipes, and a budget with the people you live with."_s,
        TextRole::bodyMedium, card);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    QPushButton* setUp = openHouseholdButton(u"Set Up Household"_s, "setUpHouseholdButton", ButtonVariant::filled, card);
    column->addWidget(setUp, 0, Qt::AlignHCenter);
    return card;
}

// The click ends in HouseholdHubState::openHousehold(), which awaits the household screen's task
// and then loads again, so that what was set up or changed there is read.
QPushButton* HouseholdHubScreen::openHouseholdButton(
    const QString& text, const char* name, ButtonVariant variant, QWidget* parent)
{
    QPushButton* button = actionButton(text, name, variant, parent);
    const QPointer<HouseholdHubState> state(state_);
    connect(button, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->openHousehold(), u"HouseholdHubState.openHousehold"_s);
    });
    return button;
}

// Call this only while the state has a household, as it is dereferenced at once; hubView() is
// reached only after showsHub() has returned true.
QWidget* HouseholdHubScreen::householdCard(QWidget* parent)
{
    const Household& household = *state_->household();
    const ColorScheme& colors = AppThemes::current().colors;
    const QPointer<HouseholdHubState> state(state_);
    auto* card = new Card(parent);
    card->setObjectName(u"householdCard"_s);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(iconBadge(u"home"_s, 24, colors.primaryContainer, colors.onPrimaryContainer, card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    QLabel* name = styledLabel(household.name, TextRole::titleMedium, card);
    name->setObjectName(u"householdName"_s);
    text->addWidget(name);
    auto* members = new QWidget(card);
    members->setObjectName(u"memberRow"_s);
    auto* avatars = new QHBoxLayout(members);
    avatars->setContentsMargins(0, 0, 0, 0);
    avatars->setSpacing(4);
    const QStringList& ids = household.members;
    // At most five avatars are drawn and the rest become a number: seven members give five
    // avatars, "+2" and the full "7 members", while five members give no plus label.
    for (int i = 0; i < std::min<int>(5, int(ids.size())); ++i) {
        // A member whose name wasn't read has no entry in memberNames(), so memberInitial() gets
        // an empty string.
        QLabel* avatar = letterAvatar(memberInitial(state_->memberNames().value(ids[i])), colors.secondaryContainer,
            colors.onSecondaryContainer, members, 26);
        // Enlarges the letter by replacing text in the style sheet letterAvatar() has set. The
        // match is exact, so if the size is changed over there, this replacement silently does
        // nothing.
        avatar->setStyleSheet(avatar->styleSheet().replace(u"font-size: 10px"_s, u"font-size: 11px"_s));
        avatar->setObjectName(u"memberAvatar"_s);
        avatars->addWidget(avatar);
    }
    if (ids.size() > 5) {
        QLabel* more = styledLabel(u"+"_s + QString::number(ids.size() - 5), TextRole::bodySmall, members);
        more->setObjectName(u"moreMembers"_s);
        setTextTone(more, TextTone::muted);
        avatars->addWidget(more);
    }
    QLabel* count = styledLabel(householdMemberCountText(int(ids.size())), TextRole::bodySmall, members);
    count->setObjectName(u"memberCount"_s);
    setTextTone(count, TextTone::muted);
    avatars->addWidget(count);
    avatars->addStretch(1);
    text->addWidget(members);
    row->addLayout(text, 1);
    QPushButton* manage = openHouseholdButton(u"Manage"_s, "manageHouseholdButton", ButtonVariant::tonal, card);
    row->addWidget(manage, 0, Qt::AlignVCenter);
    return card;
}

// Builds the household card, a card for each visible tile in the user's order and, if tiles are
// hidden, a link that opens the editor. The ids drawn are collected so that the counts of a tile
// hidden since the last redraw can be ended.
QWidget* HouseholdHubScreen::hubView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(householdCard(view));
    QSet<QString> live;
    for (const QString& id : state_->visibleTiles()) {
        QWidget* card = (id == u"bill_split" || id == u"location") ? linkedGroupCard(id, view) : tileCard(id, view);
        column->addWidget(card);
        live.insert(id);
    }
    const Household& household = *state_->household();
    // Without a linked group the bill-split card has an Enable button and no chip, so counts left
    // over from a group that was just unlinked must end too.
    if (!household.billSplitGroupId)
        live.remove(u"bill_split"_s);
    // Has to follow the loop: before `live` is complete, this would end counts of cards that are
    // still to be drawn.
    dropCountsNotIn(live);
    const int hiddenCount = int(state_->hidden().size());
    if (hiddenCount > 0) {
        QToolButton* link = hiddenTilesButton(hiddenCount, view);
        const QPointer<HouseholdHubState> state(state_);
        connect(link, &QToolButton::clicked, this, [state] {
            if (state)
                state->startEditing();
        });
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    return view;
}

// Draws a tile that belongs to the household itself; "bill_split" and "location" go to
// linkedGroupCard(). The id must be one of householdHubTiles(), whose entry supplies the icon and
// texts. A tile with chips shows those in place of its subtitle.
QWidget* HouseholdHubScreen::tileCard(const QString& id, QWidget* parent)
{
    const HubTile* tile = householdHubTile(id);
    const ColorScheme& colors = AppThemes::current().colors;
    const QPointer<HouseholdHubState> state(state_);
    auto* card = new Card(parent);
    card->setObjectName(u"tileCard_"_s + id);
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(iconBadge(tile->icon, 24, colors.primaryContainer, colors.onPrimaryContainer, card));
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    QLabel* title = styledLabel(tile->label, TextRole::titleSmall, card);
    text->addWidget(title);
    const std::vector<HubCountChip> chips = hubCountChips(id);
    if (chips.empty()) {
        QLabel* subtitle = styledLabel(tile->subtitle, TextRole::bodySmall, card);
        setTextTone(subtitle, TextTone::muted);
        subtitle->setWordWrap(true);
        text->addWidget(subtitle);
    } else {
        auto* chipRow = new QHBoxLayout;
        chipRow->setSpacing(12);
        // read() sets the household id together with the household, so it is present whenever the
        // cards are drawn.
        HubLiveCounts* counts = countsFor(id, *state_->householdId());
        std::vector<QPointer<CountChip>> numbers;
        // The index joins a chip to its count, which relies on hubCountChips() and hubCountNames()
        // using the same order. A kept object may already hold numbers, and the new chip starts
        // from those.
        for (std::size_t i = 0; i < chips.size(); ++i) {
            auto* chip = new CountChip(chips[i].label, counts ? counts->counts()[i] : 0, chips[i].colour, card);
            chipRow->addWidget(chip);
            numbers.emplace_back(chip);
        }
        chipRow->addStretch(1);
        text->addLayout(chipRow);
        if (counts) {
            // The counts can outlive the card, so the card is the connection's context: when it is
            // destroyed the connection goes too, and redraws don't pile up handlers. The plain
            // `counts` pointer is valid inside because only that object's own signal runs the
            // lambda.
            connect(counts, &HubLiveCounts::changed, card, [counts, numbers] {
                for (std::size_t i = 0; i < numbers.size() && i < counts->counts().size(); ++i)
                    if (numbers[i])
                        numbers[i]->setCount(counts->counts()[i]);
            });
        }
    }
    row->addLayout(text, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, 24, colors.onSurfaceVariant, card));
    connect(card, &Card::clicked, this, [state, id] {
        if (state)
            state->openTile(id);
    });
    return card;
}

// Draws bill split or location in one of two forms. Without a group id the card is muted, isn't
// clickable and offers Enable; with one, a click opens the feature and a menu offers to disable
// it.
QWidget* HouseholdHubScreen::linkedGroupCard(const QString& id, QWidget* parent)
{
    const bool bills = id == u"bill_split";
    const Household& household = *state_->household();
    const std::optional<QString>& groupId = bills ? household.billSplitGroupId : household.locationGroupId;
    const ColorScheme& colors = AppThemes::current().colors;
    const QPointer<HouseholdHubState> state(state_);
    auto* card = new Card(parent);
    card->setObjectName(u"tileCard_"_s + id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    const QString iconName = bills ? u"receipt_long"_s : u"location_on"_s;
    const QString title = bills ? u"Bill Split"_s : u"Location"_s;
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    if (!groupId) {
        card->setProperty("linked", false);
        row->addWidget(iconBadge(iconName, 24, colors.surfaceContainerHighest, colors.onSurfaceVariant, card));
        QLabel* heading = styledLabel(title, TextRole::titleSmall, card);
        setTextTone(heading, TextTone::muted);
        text->addWidget(heading);
        QLabel* line = styledLabel(bills ? u"Track and split shared expenses"_s : u"Share and track member locations"_s,
            TextRole::bodySmall, card);
        setTextTone(line, TextTone::muted);
        text->addWidget(line);
        row->addLayout(text, 1);
        QPushButton* enable = actionButton(u"Enable"_s, bills ? "enableBillSplitButton" : "enableLocationButton",
            ButtonVariant::tonal, card);
        // One busy flag covers both features, so while one is being enabled the other's button is
        // off as well.
        enable->setEnabled(!state_->busy());
        connect(enable, &QPushButton::clicked, this, [state, bills] {
            if (!state)
                return;
            if (bills)
                runInBackground(state->enableBillSplit(), u"HouseholdHubState.enableBillSplit"_s);
            else
                runInBackground(state->enableLocation(), u"HouseholdHubState.enableLocation"_s);
        });
        row->addWidget(enable, 0, Qt::AlignVCenter);
        return card;
    }
    card->setProperty("linked", true);
    card->setClickable(true);
    row->addWidget(iconBadge(iconName, 24, colors.primaryContainer, colors.onPrimaryContainer, card));
    text->addWidget(styledLabel(title, TextRole::titleSmall, card));
    auto* chipRow = new QHBoxLayout;
    if (bills) {
        // The subject is the group id here, not the household id, so linking another group makes
        // countsFor() replace the counts.
        HubLiveCounts* counts = countsFor(id, *groupId);
        // "bill_split" has a single chip and a single count, so front() is enough for both.
        const HubCountChip billsChip = hubCountChips(id).front();
        auto* chip = new CountChip(billsChip.label, counts->counts().front(), billsChip.colour, card);
        chipRow->addWidget(chip);
        const QPointer<CountChip> shown(chip);
        connect(counts, &HubLiveCounts::changed, card, [counts, shown] {
            if (shown)
                shown->setCount(counts->counts().front());
        });
    } else {
        // Not a live count: the number comes from the household's member list and changes when a
        // new read redraws the card.
        chipRow->addWidget(new CountChip(u"Members"_s, int(household.members.size()), colors.primary, card));
    }
    chipRow->addStretch(1);
    text->addLayout(chipRow);
    row->addLayout(text, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, 24, colors.onSurfaceVariant, card));
    auto* menuButton = new QToolButton(card);
    menuButton->setObjectName(bills ? u"billSplitMenuButton"_s : u"locationMenuButton"_s);
    menuButton->setAutoRaise(true);
    menuButton->setIcon(icon(u"more_vert"_s, colors.onSurfaceVariant));
    // InstantPopup opens the menu on press without a long hold, and the style rule removes the
    // arrow Qt would add to the icon.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
    auto* menu = new QMenu(menuButton);
    QAction* disable = menu->addAction(bills ? u"Disable Bill Split"_s : u"Disable Location Sharing"_s);
    disable->setObjectName(u"disableAction"_s);
    connect(disable, &QAction::triggered, this, [state, bills] {
        if (!state)
            return;
        if (bills)
            runInBackground(state->disableBillSplitDialog(), u"HouseholdHubState.disableBillSplitDialog"_s);
        else
            runInBackground(state->disableLocationDialog(), u"HouseholdHubState.disableLocationDialog"_s);
    });
    // setMenu() doesn't take ownership; the menu is destroyed with the button because it was
    // created as its child.
    menuButton->setMenu(menu);
    row->addWidget(menuButton, 0, Qt::AlignVCenter);
    connect(card, &Card::clicked, this, [state, bills] {
        if (!state)
            return;
        if (bills)
            state->openBillSplit();
        else
            state->openLocation();
    });
    return card;
}

// Shows the order and hidden tiles being edited, and passes toggles and moves on to the state.
// When the state accepts one it emits changed(), and refresh() replaces this editor while its
// signal is still being handled; that is why the old body must not be deleted on the spot.
QWidget* HouseholdHubScreen::editorView(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QPointer<HouseholdHubState> state(state_);
    auto* editor = new TileLayoutEditor(u"My Household \u00b7 drag to reorder \u00b7 tap eye to hide or show"_s,
        state_->editOrder(), state_->editHidden(),
        [&colors](const QString& id, QWidget* row) {
            return iconBadge(householdHubTile(id)->icon, 18, colors.primaryContainer, colors.onPrimaryContainer, row);
        },
        [](const QString& id) { return householdHubTile(id)->label; }, parent);
    connect(editor, &TileLayoutEditor::toggleRequested, this, [state](const QString& id) {
        if (state)
            state->toggleHidden(id);
    });
    connect(editor, &TileLayoutEditor::moveRequested, this, [state](int from, int to) {
        if (state)
            state->moveTile(from, to);
    });
    return editor;
}

} // namespace orvello
