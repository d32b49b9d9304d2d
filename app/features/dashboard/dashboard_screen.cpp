/*
 * Loads the signed-in person's home screen and keeps it current, with a state object that holds
 * the data and a view that draws it. The first show event starts the load; runLoad() gathers the
 * reads, publishes them together and emits changed(), which the view answers with refresh(). Live
 * streams for favourites and the household id feed the same signal afterwards. The normal view is
 * built once and then updated slot by slot, while the loading and editing views are rebuilt each
 * time. Clicks go back to the state, mostly as background coroutines, which check a QPointer after
 * waiting because the state may have been destroyed meanwhile.
 */
#include "app/features/dashboard/dashboard_screen.h"

#include "app/features/dashboard/dashboard_cards.h"
#include "app/features/dashboard/favourite_card.h"
#include "app/features/dashboard/dashboard_tiles.h"
#include "app/features/travel_tracker/models/travel_country.h"
#include "app/features/travel_tracker/repositories/travel_repository.h"
#include "app/shared/help/dashboard_help.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/game_sync_service.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/tile_layout_editor.h"
#include "platform/core/plugin_names.h"
#include "update_banner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The name is passed as a coroutine parameter, which is copied into the coroutine's frame. A
// capture would live in the lambda object, which is gone at the end of this statement while push()
// may still be waiting.
void openDashboardScreen(const QString& screen)
{
    runInBackground(
        [](QString name) -> QCoro::Task<> { static_cast<void>(co_await ScreenRegistry::instance().push(name)); }(screen),
        u"DashboardScreen.open"_s);
}

// The object name keeps the text as given while the label shows capitals: "Top Apps" is displayed
// as "TOP APPS" but found as "heading_Top Apps". The colour is written into the style sheet when
// the heading is built.
QLabel* dashboardHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text.toUpper(), parent);
    heading->setObjectName(u"heading_"_s + text);
    setTextStyle(heading, TextRole::labelLarge);
    heading->setStyleSheet(u"QLabel { color: %1; font-weight: 700; letter-spacing: 1px; padding-top: 8px; }"_s.arg(
        cssColor(AppThemes::current().colors.primary)));
    return heading;
}


// Empties a slot but keeps the layout itself for new content. It handles widgets placed directly
// in the slot; widgets inside a nested layout would be left behind, so fill slots with widgets
// only.
void clearSlot(QVBoxLayout* slot)
{
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: the click that led here may belong to this widget.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting a widget's item does not delete
        // the widget, hence the two separate deletions.
        delete item;
    }
}

} // namespace

// ---- State ----

DashboardScreenState::Sources DashboardScreenState::defaultSources()
{
    Sources s;
    s.auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    s.location = []() -> QCoro::Task<std::optional<LocationData>> { return LocationService::instance().fetch(); };
    // Takes the part after the underscore: "en_GB" gives "GB". A name without one, such as "C",
    // gives an empty string, and flagFor() then shows no flag.
    s.localeCountry = [] { return QLocale::system().name().section(u'_', 1, 1); };
    s.theme = &ThemeService::instance();
    return s;
}

DashboardScreenState::DashboardScreenState(Sources sources, QObject* parent)
    : QObject(parent)
    , sources_(std::move(sources))
    , layout_(defaultAppToolsOrder(), topAppIds())
{
}

DashboardScreenState::~DashboardScreenState() = default;

// The view calls this at every show event, so the flag lets just the first one load. Later reloads
// go through loadConfig() or runLoad() directly.
void DashboardScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(loadConfig(), u"DashboardScreenState.loadConfig"_s);
}

// Also run again from a favourite's card. By then loading_ is normally false, so a failure is
// logged and the screen stays as it was.
QCoro::Task<> DashboardScreenState::loadConfig()
{
    // One failed read must not leave the dashboard loading for ever.
    QPointer<DashboardScreenState> self(this);
    try {
        co_await runLoad();
    } catch (...) {
        log::logFailure(log::ui(), u"DashboardScreenState.loadConfig", std::current_exception());
        // The state may have been destroyed while runLoad() was waiting, so self is tested before
        // any member is read.
        if (self && loading_) {
            loading_ = false;
            emit changed();
        }
    }
}

// Runs with every load, also after an invite is accepted, so each stream is opened only if it is
// not open yet. Without these checks each reload would open the streams anew.
void DashboardScreenState::subscribe()
{
    const QPointer<DashboardScreenState> self(this);
    if (!favouritesListener_.isActive()) {
        favouritesListener_ = users_.streamFavourites([self](const std::vector<FavouriteItem>& items) {
            if (!self)
                return;
            self->favourites_ = items;
            emit self->changed();
        });
    }
    if (!profileStream_) {
        profileStream_ = users_.streamCurrentUserProfile([self](const std::optional<User>& user) {
            if (!self)
                return;
            // An empty id means no household, as in runLoad(). It is turned into "none" before the
            // comparison, or an empty id would differ from the stored "none" at each profile
            // update and refresh the screen for nothing.
            std::optional<QString> id = user ? user->householdId : std::nullopt;
            if (id && id->isEmpty())
                id.reset();
            // The profile stream also reports changes to other fields; only a different household
            // needs a redraw here.
            if (id == self->householdId_)
                return;
            self->householdId_ = id;
            emit self->changed();
        });
    }
}

// Works in stages: wait for sign-in, read the account's data, set the theme, look up a pending
// invite, then publish. Results stay in locals until the end, so a reload never shows half of the
// new values. After each stage that waits, self is tested before members are touched again.
QCoro::Task<> DashboardScreenState::runLoad()
{
    QPointer<DashboardScreenState> self(this);
    // Someone already signed in skips the wait, and so does a state without an auth source.
    if (signedInUserId().isEmpty() && sources_.auth) {
        try {
            const std::optional<platform::AuthUser> signedIn = co_await waitForSignedInUser(sources_.auth, sources_.signInWait);
            Q_UNUSED(signedIn);
        } catch (...) {
            // A failed wait goes on as a time-out does.
        }
    }
    if (!self)
        co_return;
    // Not awaited, so a slow game sync does not hold the dashboard on its spinner.
    runInBackground(GameSyncService::pullAll(), u"GameSyncService.pullAll"_s);
    subscribe();

    // A repository belonging to this coroutine rather than users_, which would vanish if the state
    // were destroyed during one of the waits below.
    const UserRepository users;
    // QCoro tasks start running when they are called, so the four reads overlap and the awaits
    // below merely collect them. The total wait is close to that of the slowest read, not the sum
    // of the four.
    QCoro::Task<TileLayoutConfig> layoutTask = users.getDashboardConfig();
    QCoro::Task<std::optional<User>> userTask = users.getCurrentUser();
    QCoro::Task<std::optional<QString>> themeTask = users.getThemeModePref();
    QCoro::Task<std::optional<LocationData>> locationTask = sources_.location ? sources_.location()
                                                                              : LocationService::instance().fetch();
    TileLayoutConfig config;
    std::optional<User> user;
    std::optional<QString> themePref;
    std::optional<LocationData> location;
    // Each read has its own handler, so one failure leaves its default value in place and the
    // others still count.
    try {
        config = co_await std::move(layoutTask);
    } catch (...) {
        log::logFailure(log::ui(), u"DashboardScreenState.getDashboardConfig", std::current_exception());
    }
    try {
        user = co_await std::move(userTask);
    } catch (...) {
        log::logFailure(log::ui(), u"DashboardScreenState.getCurrentUser", std::current_exception());
    }
    try {
        themePref = co_await std::move(themeTask);
    } catch (...) {
        log::logFailure(log::ui(), u"DashboardScreenState.getThemeModePref", std::current_exception());
    }
    try {
        location = co_await std::move(locationTask);
    } catch (...) {
        // Not logged: without a location the flag falls back to the system's country and no travel
        // prompt is offered.
        location.reset();
    }
    if (!self)
        co_return;

    // Without a stored choice the light theme applies.
    const AppThemeMode mode = themePref ? AppThemeModeX::fromPrefs(*themePref) : AppThemeMode::light;
    ThemeService* theme = sources_.theme;
    // Done before changed() is emitted, because the headings and cards built in answer to it take
    // their colours from the theme current at that moment.
    if (theme && theme->mode() != mode) {
        try {
            co_await theme->setMode(mode);
        } catch (...) {
            log::logFailure(log::ui(), u"ThemeService.setMode", std::current_exception());
        }
        if (!self)
            co_return;
    }

    std::optional<QString> inviteId;
    QString householdName;
    try {
        // One handler covers both lookups. If only the household read fails, inviteId is already
        // set, so the banner still appears, with the wording that names no household.
        inviteId = co_await users.getPendingHouseholdInviteId();
        if (inviteId && inviteId->isEmpty())
            inviteId.reset();
        if (inviteId) {
            const HouseholdRepository households;
            const std::optional<Household> household = co_await households.getHousehold(*inviteId);
            if (household)
                householdName = household->name;
        }
    } catch (...) {
        // The banner then names no household.
        householdName.clear();
    }
    if (!self)
        co_return;

    // From here to changed() nothing waits, so the view sees the invite, layout, household, name
    // and flag of the same load.
    pendingInviteId_ = inviteId;
    pendingHouseholdName_ = householdName;
    layout_.apply(config);
    loading_ = false;
    householdId_ = user ? user->householdId : std::nullopt;
    if (householdId_ && householdId_->isEmpty())
        householdId_.reset();
    displayName_ = displayNameFor(user);
    flag_ = flagFor(location, sources_.localeCountry ? sources_.localeCountry() : QString());
    emit changed();

    if (location) {
        // The code is compared later with stored codes and entry ids by exact match, so its case
        // is settled here.
        const QString code = location->countryCode.toUpper();
        const QString name = location->countryName;
        // After the frame that shows the loaded dashboard.
        QTimer::singleShot(0, this, [self, code, name] {
            if (!self)
                return;
            emit self->travelPromptStarted(code);
            runInBackground(self->checkNewCountry(code, name), u"DashboardScreenState.checkNewCountry"_s);
        });
    }
}

// Without a user there is no name. A display name of blanks only falls back to the part of the
// e-mail address before the "@". A usable name is returned as stored: the trimming serves the test
// alone.
std::optional<QString> DashboardScreenState::displayNameFor(const std::optional<User>& user)
{
    if (!user)
        return std::nullopt;
    if (user->displayName && !trimBlanks(*user->displayName).isEmpty())
        return *user->displayName;
    return user->email.section(u'@', 0, 0);
}

// A known location wins over the system's country. With no location and "gb" from the locale, the
// code becomes "GB" and is looked up in the country table; an empty or unknown code gives no flag.
std::optional<QString> DashboardScreenState::flagFor(const std::optional<LocationData>& location, const QString& localeCountry)
{
    const QString code = (location ? location->countryCode : localeCountry).toUpper();
    if (code.isEmpty())
        return std::nullopt;
    const TravelCountry* country = countryByIso2(code);
    if (!country)
        return std::nullopt;
    return country->flagEmoji();
}

QString DashboardScreenState::inviteBannerText(const QString& householdName)
{
    if (householdName.isEmpty())
        return u"You've been invited to join a household"_s;
    return u"You've been invited to join \""_s + householdName + u"\""_s;
}

QString DashboardScreenState::travelPromptText(const QString& flag, const QString& name)
{
    return flag + u" You appear to be in "_s + name + u". Record your visit?"_s;
}

// Signals unconditionally, unlike the edit methods below, which emit changed() only when the
// layout reports that something really changed and so spare the view a rebuild.
void DashboardScreenState::startEdit()
{
    layout_.startEdit();
    emit changed();
}

void DashboardScreenState::cancelEdit()
{
    if (layout_.cancelEdit())
        emit changed();
}

void DashboardScreenState::toggleHidden(const QString& id)
{
    if (layout_.toggleHidden(id))
        emit changed();
}

// The positions come straight from the editor's rows; checking them is left to the layout, whose
// answer decides whether the view is redrawn.
void DashboardScreenState::moveTile(int from, int to)
{
    if (layout_.moveTile(from, to))
        emit changed();
}

// Back leaves the edit mode without saving. Where cancelEdit() on the layout reports nothing to
// cancel, the request has no effect.
void DashboardScreenState::backRequested() { cancelEdit(); }

// The view returns to normal first and the store is written afterwards, so a slow save does not
// keep the editor open. When the layout has no edit to save, nothing is written.
QCoro::Task<> DashboardScreenState::saveEdit()
{
    if (!layout_.saveEdit())
        co_return;
    emit changed();
    co_await saveLayout(layout_.hiddenList(), layout_.order());
}

QCoro::Task<> DashboardScreenState::resetToDefault()
{
    QPointer<DashboardScreenState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Reset to Default?"_s;
    options.message = u"This will restore the default order and unhide all tiles in App Tools."_s;
    options.confirmText = u"Reset"_s;
    options.cancelText = u"Cancel"_s;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // The answer is optional: a dialog closed without a choice compares unequal to true just as
    // "Cancel" does, so only an explicit "Reset" goes on.
    if (!self || answer != true)
        co_return;
    layout_.reset();
    emit changed();
    // Saved in the background so the banner below appears at once; saveLayout() logs a failed
    // write itself.
    runInBackground(saveLayout({}, layout_.defaultOrder()), {});
    BannerQueue::instance().show(u"Home screen reset to default"_s, std::chrono::seconds(4));
}

// The lists are taken by value, so they live in the coroutine's frame. References would dangle in
// resetToDefault(), which passes a temporary and does not wait for the save.
QCoro::Task<> DashboardScreenState::saveLayout(QStringList hidden, QStringList order)
{
    // The screen keeps the layout it shows whatever the store says.
    try {
        co_await users_.saveDashboardConfig(hidden, order);
    } catch (...) {
        log::logFailure(log::ui(), u"UserRepository.saveDashboardConfig", std::current_exception());
    }
}

// Joins first, then archives the invite's notifications, then reloads. The reload reads the
// household id and the pending invite afresh, so the banner and the household card follow from the
// stored data instead of being patched here.
QCoro::Task<> DashboardScreenState::acceptDashboardInvite()
{
    if (!pendingInviteId_)
        co_return;
    QPointer<DashboardScreenState> self(this);
    // Copied, because another action may clear pendingInviteId_ while the calls below are waiting.
    const QString id = *pendingInviteId_;
    QString failure;
    try {
        const HouseholdRepository households;
        co_await households.acceptHouseholdInvite(id);
        const AppNotificationRepository notifications;
        co_await notifications.archiveByType(u"household_invite"_s);
        if (self)
            co_await runLoad();
    } catch (...) {
        failure = log::shownText(std::current_exception());
    }
    // A null string stands for success, so an error whose text is merely empty is still reported.
    // Nothing is shown once the state is gone.
    if (self && !failure.isNull())
        BannerQueue::instance().show(u"Error joining household: "_s + failure);
}

// Needs no reload as accepting does: declining joins no household, so clearing the two invite
// fields is enough to remove the banner.
QCoro::Task<> DashboardScreenState::declineDashboardInvite()
{
    if (!pendingInviteId_)
        co_return;
    QPointer<DashboardScreenState> self(this);
    const QString id = *pendingInviteId_;
    try {
        const HouseholdRepository households;
        co_await households.rejectHouseholdInvite(id);
    } catch (...) {
        // Declining always takes the banner away.
    }
    if (!self)
        co_return;
    pendingInviteId_.reset();
    pendingHouseholdName_.clear();
    emit changed();
}

// Turns the live stream into a single read. The wait ends with entries, with an error or with the
// timer, and the result keeps these apart: a list for entries, an empty list when time runs out,
// and no value for an error, which becomes an exception.
QCoro::Task<std::vector<TravelEntry>> DashboardScreenState::firstTravelEntries()
{
    // A failed read is not "no entry": taken as one, "Record" would write
    // over what the user has stored. Only the wait running out counts as
    // none.
    PendingResult<std::vector<TravelEntry>> result;
    // The result can only say that there is no value, so the error's text travels beside it,
    // shared with the callback.
    const auto failure = std::make_shared<QString>();
    const TravelRepository travel;
    docstore::ListenerRegistration listener = travel.streamEntries(
        [result](const std::vector<TravelEntry>& entries) mutable { result.resolve(entries); },
        [result, failure](const QString& error) mutable {
            // An error that arrives after an answer must change neither the result nor the text.
            if (result.isResolved())
                return;
            *failure = error;
            result.resolve(std::nullopt);
        });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [result]() mutable { result.resolve(std::vector<TravelEntry>{}); });
    timer.start(sources_.travelEntriesWait);
    const std::optional<std::vector<TravelEntry>> entries = co_await result.wait();
    // One answer is enough, so the stream is ended before the result is looked at, whether it is
    // returned or thrown.
    listener.remove();
    if (!entries)
        throw std::runtime_error("the travel entries could not be read: " + failure->toStdString());
    co_return *entries;
}

// Offers to record a visit when the current country differs from the last one asked about. Only
// that last code is remembered: after GB and then FR, a return to GB asks again unless GB is
// marked as visited by then. A failed read ends in the handler below, before the code is saved, so
// a later load can try again.
QCoro::Task<> DashboardScreenState::checkNewCountry(QString iso2, QString countryName)
{
    QPointer<DashboardScreenState> self(this);
    try {
        const UserRepository users;
        const std::optional<QString> last = co_await users.getLastTravelPromptIso2();
        // This check comes before the travel entries are read, so staying in the same country
        // costs one small read per load.
        if (last && *last == iso2)
            co_return;
        if (!self)
            co_return;
        const std::vector<TravelEntry> entries = co_await firstTravelEntries();
        std::optional<TravelEntry> existing;
        for (const TravelEntry& entry : entries)
            if (entry.id == iso2)
                existing = entry;
        const bool visited = existing && existing->has(TravelStatus::visited);
        // Saved before the banner is shown and also for a country already visited, so ignoring the
        // prompt counts as an answer and the next load stays quiet.
        co_await users.saveLastTravelPromptIso2(iso2);
        if (visited || !self)
            co_return;
        // The app's own country name is preferred; the name that came with the location serves
        // when the code is not in the table.
        const TravelCountry* country = countryByIso2(iso2);
        const QString flag = country ? country->flagEmoji() : QString();
        const QString name = country ? country->name : countryName;
        BannerRequest request;
        request.text = travelPromptText(flag, name);
        request.duration = std::chrono::seconds(10);
        request.persist = true;
        // The banner may outlive this coroutine and the state, so the action holds copies and a
        // QPointer instead of this.
        request.action = BannerAction {u"Record"_s, [self, iso2, name, flag] {
                                          runInBackground(
                                              recordVisit(self, iso2, name, flag), u"DashboardScreenState.recordVisit"_s);
                                      }};
        BannerQueue::instance().show(request);
    } catch (...) {
        log::logFailure(log::ui(), u"DashboardScreenState.checkNewCountry", std::current_exception());
    }
}

// Works without a live state: the visit is stored even if the dashboard has gone since the banner
// was shown, and just the confirmation is left out. A failed write skips the confirmation too,
// since the exception leaves the coroutine first.
QCoro::Task<> DashboardScreenState::recordVisit(
    QPointer<DashboardScreenState> state, QString iso2, QString name, QString flag)
{
    // Merged into the stored entry rather than written from the copy read
    // when the prompt was offered: that copy may be gone stale, or missing
    // because the read ran out of time.
    co_await TravelRepository().addStatus(iso2, name, TravelStatus::visited);
    if (state)
        BannerQueue::instance().show(flag + u" "_s + name + u" recorded as visited."_s);
}

// ---- View ----

DashboardScreen::DashboardScreen(QWidget* parent, DashboardScreenState::Sources sources)
    : QWidget(parent)
{
    setObjectName(u"DashboardScreen"_s);
    // Lets the screen itself take the keyboard focus, which it needs to receive Escape and Back in
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    state_ = new DashboardScreenState(std::move(sources), this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Built before the other parts are added, which puts the header at the top of the column.
    rebuildHeader();
    // One banner for the screen's life, above the column: it may hold the
    // forced-update dialog open while the column is rebuilt.
    bannerHolder_ = new QWidget(this);
    auto* holder = new QVBoxLayout(bannerHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    updateBanner_ = new pellmar::UpdateBanner(bannerHolder_);
    holder->addWidget(updateBanner_);
    layout_->addWidget(bannerHolder_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_->addWidget(scroll_, 1);
    // Connected before the load can start, since that waits for the first show event; the direct
    // refresh() below draws the state as it is before any data.
    connect(state_, &DashboardScreenState::changed, this, &DashboardScreen::refresh);
    refresh();
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    state_->start();
}

// Both keys are accepted even when no edit is open, so they do not travel on to the parent widget.
void DashboardScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        state_->backRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs at every refresh, but replaces the header only if something it shows has changed. The key
// joins the mode, name and flag: "n|Sam|" is the normal header for Sam without a flag, and
// starting an edit makes it "e|Sam|". Anything new that the header depends on must go into the key
// as well.
void DashboardScreen::rebuildHeader()
{
    const bool editing = state_->editing();
    const QString key = (editing ? u"e|"_s : u"n|"_s) + state_->displayName().value_or(QString()) + u"|"_s
        + state_->flag().value_or(QString());
    if (header_ && key == headerKey_)
        return;
    headerKey_ = key;
    AppHeaderOptions options;
    options.showBack = false;
    options.caption = state_->displayName();
    options.flag = state_->flag();
    options.helpSections = dashboardHelpSections();
    const QPointer<DashboardScreenState> state(state_);
    if (editing) {
        QToolButton* reset = headerTextButton(u"restart_alt"_s, u"Reset"_s, u"dashboardResetButton"_s);
        connect(reset, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->resetToDefault(), u"DashboardScreenState.resetToDefault"_s);
        });
        QToolButton* done = headerTextButton(u"check"_s, u"Done"_s, u"dashboardDoneButton"_s);
        connect(done, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->saveEdit(), u"DashboardScreenState.saveEdit"_s);
        });
        QToolButton* cancel = headerActionButton(u"close"_s, u"Cancel"_s, u"dashboardCancelButton"_s);
        connect(cancel, &QToolButton::clicked, this, [state] {
            if (state)
                state->cancelEdit();
        });
        options.actions = {reset, done, cancel};
    }
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"dashboardHeader"_s);
    header_ = swapAppHeader(layout_, header_, header);
}

// Brings the view in line with the state after each changed(). Staying in normal mode updates only
// the slots, which keeps the scroll position and the groups card with its running query. Any other
// case builds a new body, including edit to edit, where the editor has to show the new order.
void DashboardScreen::refresh()
{
    rebuildHeader();
    // Loading goes before editing, so no editor is shown until a layout has been loaded.
    const Mode wanted = state_->loading() ? Mode::loading : (state_->editing() ? Mode::editing : Mode::normal);
    if (wanted == Mode::normal && mode_ == Mode::normal) {
        updateNormalView();
        return;
    }
    QWidget* next = nullptr;
    if (wanted == Mode::loading) {
        next = new QWidget;
        auto* column = new QVBoxLayout(next);
        column->addStretch(1);
        auto* spinner = new Spinner(next);
        spinner->setObjectName(u"dashboardSpinner"_s);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (wanted == Mode::editing) {
        next = editView();
    } else {
        next = normalView();
    }
    mode_ = wanted;
    // Set before updateNormalView() runs, which uses body_ as the parent of what it creates.
    body_ = next;
    bannerHolder_->setVisible(wanted == Mode::normal);
    // Taken out first because setWidget() would delete the old widget on the spot, while the click
    // or editor signal that led here may still be running inside it. deleteLater() waits until
    // control is back in the event loop.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(boundedColumn(next, PageWidth::List));
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (wanted == Mode::normal)
        updateNormalView();
}

// Builds the parts that stay the same plus empty slots for the invite, household, favourites and
// tools. The caller must run updateNormalView() afterwards to fill them.
QWidget* DashboardScreen::normalView()
{
    auto* content = new QWidget;
    content->setObjectName(u"dashboardNormal"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(10);
    inviteSlot_ = new QVBoxLayout;
    column->addLayout(inviteSlot_);
    householdSlot_ = new QVBoxLayout;
    column->addLayout(householdSlot_);
    // The earlier slots went with the old body. Forgetting what they showed makes
    // updateNormalView() fill the new ones, even if the data is unchanged.
    shownInvite_.reset();
    shownHousehold_.reset();
    shownFavourites_.reset();
    shownTools_.reset();

    const QPointer<DashboardScreenState> state(state_);
    auto* resetRow = new QWidget(content);
    auto* resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addStretch(1);
    auto* reset = new QPushButton(icon(u"restart_alt"_s), u"Reset to Default"_s, resetRow);
    reset->setObjectName(u"resetToDefaultButton"_s);
    setButtonVariant(reset, ButtonVariant::text);
    connect(reset, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->resetToDefault(), u"DashboardScreenState.resetToDefault"_s);
    });
    resetLayout->addWidget(reset);
    auto* customise = new QToolButton(resetRow);
    customise->setObjectName(u"customiseButton"_s);
    customise->setIcon(icon(u"tune"_s));
    customise->setAutoRaise(true);
    customise->setToolTip(u"Customise home screen"_s);
    connect(customise, &QToolButton::clicked, this, [state] {
        if (state)
            state->startEdit();
    });
    resetLayout->addWidget(customise);
    column->addWidget(resetRow);

    column->addWidget(dashboardHeading(u"Top Apps"_s, content));
    column->addWidget(tileCard(u"my_tools"_s, content));
    // Placed outside the slots, so its query stays open through ordinary updates and is opened
    // anew only when the whole normal view is rebuilt.
    auto* groups = new GroupsDashboardCard([] { openDashboardScreen(dashboardTileById(u"groups"_s).screen); }, content);
    groups->setObjectName(u"groupsCard"_s);
    column->addWidget(groups);
    column->addWidget(tileCard(u"quick_tools"_s, content));
    column->addWidget(tileCard(u"my_games"_s, content));

    favouritesSlot_ = new QVBoxLayout;
    favouritesSlot_->setSpacing(10);
    column->addLayout(favouritesSlot_);
    toolsSlot_ = new QVBoxLayout;
    toolsSlot_->setSpacing(10);
    column->addLayout(toolsSlot_);
    column->addStretch(1);
    return content;
}

// Compares each slot's last drawn value with the state and rebuilds only the slots that differ.
// The remembered values are optional on the outside: unset means not drawn yet, which differs from
// drawn with no invite or no household.
void DashboardScreen::updateNormalView()
{
    QWidget* content = body_;
    const QPointer<DashboardScreenState> state(state_);
    // The name is compared too, because the banner's text is fixed when it is built.
    if (!shownInvite_ || *shownInvite_ != state_->pendingInviteId() || shownInviteName_ != state_->pendingHouseholdName()) {
        shownInvite_ = state_->pendingInviteId();
        shownInviteName_ = state_->pendingHouseholdName();
        clearSlot(inviteSlot_);
        if (state_->pendingInviteId())
            inviteSlot_->addWidget(inviteBanner(content));
    }
    // Each card opens its own stream for its household, so it is replaced only when the id
    // changes; news about the same household reaches the card through that stream.
    if (!shownHousehold_ || *shownHousehold_ != state_->householdId()) {
        shownHousehold_ = state_->householdId();
        clearSlot(householdSlot_);
        if (state_->householdId()) {
            auto* card = new HouseholdDashboardCard(*state_->householdId(), content);
            card->setObjectName(u"householdCard"_s);
            householdSlot_->addWidget(card);
        }
    }
    if (!shownFavourites_ || *shownFavourites_ != state_->favourites()) {
        shownFavourites_ = state_->favourites();
        clearSlot(favouritesSlot_);
        // Without favourites the slot stays empty and the heading is left out as well.
        if (!state_->favourites().empty()) {
            favouritesSlot_->addWidget(dashboardHeading(u"Favourites"_s, content));
            for (const FavouriteItem& item : state_->favourites()) {
                auto* card = new FavouriteCard(item,
                    [state] {
                        if (state)
                            runInBackground(state->loadConfig(), u"DashboardScreenState.loadConfig"_s);
                    },
                    content);
                card->setObjectName(u"favouriteCard_"_s + item.id);
                favouritesSlot_->addWidget(card);
            }
        }
    }
    // Order and hidden set are compared together, since a change in either one alters which cards
    // appear or where.
    const std::pair<QStringList, QSet<QString>> tools {state_->layout().order(), state_->layout().hidden()};
    if (!shownTools_ || *shownTools_ != tools) {
        shownTools_ = tools;
        clearSlot(toolsSlot_);
        toolsSlot_->addWidget(dashboardHeading(u"App Tools"_s, content));
        for (const QString& id : state_->layout().visible())
            toolsSlot_->addWidget(tileCard(id, content));
        // The count of hidden tiles goes on a button that opens the editor, the place where they
        // can be shown again.
        const int hidden = int(state_->layout().hidden().size());
        if (hidden > 0) {
            QToolButton* restore = hiddenTilesButton(hidden, content);
            connect(restore, &QToolButton::clicked, this, [state] {
                if (state)
                    state->startEdit();
            });
            toolsSlot_->addWidget(restore, 0, Qt::AlignHCenter);
        }
    }
}

QWidget* DashboardScreen::tileCard(const QString& id, QWidget* parent)
{
    const DashboardTile& tile = dashboardTileById(id);
    auto* card = new Card(parent);
    card->setObjectName(u"tileCard_"_s + id);
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(dashboardTilePicture(tile, 48, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(tile.label, card);
    title->setObjectName(u"tileLabel"_s);
    setTextStyle(title, TextRole::titleSmall);
    title->setStyleSheet(u"font-weight: 700;"_s);
    texts->addWidget(title);
    auto* description = new QLabel(tile.description, card);
    description->setObjectName(u"tileDescription"_s);
    description->setWordWrap(true);
    setTextStyle(description, TextRole::bodySmall);
    setTextTone(description, TextTone::muted);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, 24, AppThemes::current().colors.onSurfaceVariant, card), 0,
        Qt::AlignVCenter);
    // Copied so that the click handler does not depend on the tile reference after this method
    // returns.
    const QString screen = tile.screen;
    connect(card, &Card::clicked, this, [screen] { openDashboardScreen(screen); });
    return card;
}

// The text is taken from the state at this moment; a different invite or name makes
// updateNormalView() build a new banner. Both buttons only start the work, and the banner goes
// when the state reports the invite gone.
QWidget* DashboardScreen::inviteBanner(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QPointer<DashboardScreenState> state(state_);
    auto* card = new Card(Card::Variant::filled, parent);
    card->setObjectName(u"inviteBanner"_s);
    // The selector names this one card, so the labels and buttons inside do not inherit the
    // background. It has to match the object name set above.
    card->setStyleSheet(u"QFrame#inviteBanner { background-color: %1; border-radius: 12px; }"_s.arg(
        cssColor(colors.primaryContainer)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconLabel(u"home"_s, 24, colors.onPrimaryContainer, card));
    auto* text = new QLabel(DashboardScreenState::inviteBannerText(state_->pendingHouseholdName()), card);
    text->setObjectName(u"inviteText"_s);
    text->setWordWrap(true);
    text->setStyleSheet(u"QLabel { color: %1; font-weight: 700; }"_s.arg(cssColor(colors.onPrimaryContainer)));
    top->addWidget(text, 1);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* decline = new QPushButton(u"Decline"_s, card);
    decline->setObjectName(u"declineInviteButton"_s);
    setButtonVariant(decline, ButtonVariant::outlined);
    auto* join = new QPushButton(u"Join"_s, card);
    join->setObjectName(u"joinInviteButton"_s);
    buttons->addWidget(decline, 1);
    buttons->addWidget(join, 1);
    column->addLayout(buttons);
    connect(decline, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->declineDashboardInvite(), u"DashboardScreenState.declineDashboardInvite"_s);
    });
    connect(join, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->acceptDashboardInvite(), u"DashboardScreenState.acceptDashboardInvite"_s);
    });
    return card;
}

// The editor is given the order and hidden set as they are now and does not change them itself.
// Its requests go to the state, whose changed() makes refresh() build a new edit view with the
// result.
QWidget* DashboardScreen::editView()
{
    const QPointer<DashboardScreenState> state(state_);
    auto* content = new QWidget;
    content->setObjectName(u"dashboardEdit"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    auto* editor = new TileLayoutEditor(u"App Tools \u00b7 drag to reorder \u00b7 tap eye to hide or show"_s,
        state_->layout().editOrder(), state_->layout().editHidden(),
        [](const QString& id, QWidget* row) { return dashboardTilePicture(dashboardTileById(id), 40, row); },
        [](const QString& id) { return dashboardTileById(id).label; }, content);
    // A toggle that changes something replaces this very editor while its signal is still being
    // handled, which is why refresh() deletes the old body later and not at once.
    connect(editor, &TileLayoutEditor::toggleRequested, this, [state](const QString& id) {
        if (state)
            state->toggleHidden(id);
    });
    connect(editor, &TileLayoutEditor::moveRequested, this, [state](int from, int to) {
        if (state)
            state->moveTile(from, to);
    });
    column->addWidget(editor);
    column->addStretch(1);
    return content;
}

} // namespace orvello
