/*
 * Holds what the household hub shows and carries out the actions taken there. start() sets up the
 * watching and calls load(), which marks the state as loading and awaits read(); read() fetches
 * into locals, stores the results together and emits changed(). A change seen by the watch runs
 * read() alone, without the loading mark. Linking or unlinking a group loads again afterwards,
 * while a layout save keeps what is on screen. The object may be destroyed during a co_await, so
 * methods check a QPointer before they use their members again.
 */
#include "app/features/household/household_hub_state.h"

#include "app/features/household/household_widgets.h"
#include "app/features/location/repositories/location_repository.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/changed_elsewhere.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;
using household_widgets::failureText;
using household_widgets::banner;
using household_widgets::userName;

namespace {


} // namespace

// Built once and kept for the whole run, so pointers into it stay valid. Its order is the default
// tile order, and its ids must match the strings compared in openTile() and in the card code.
const std::vector<HubTile>& householdHubTiles()
{
    static const std::vector<HubTile> tiles = {
        {u"todo"_s, u"checklist"_s, u"To-Do Lists"_s, u"Shared tasks and reminders"_s},
        {u"shopping"_s, u"shopping_cart"_s, u"Shopping Lists"_s, u"Shared grocery and shopping lists"_s},
        {u"ideas"_s, u"lightbulb"_s, u"Ideas"_s, u"Capture and share ideas"_s},
        {u"cookbook"_s, u"menu_book"_s, u"Cookbook"_s, u"Shared recipes and meal ideas"_s},
        {u"cocktailbook"_s, u"local_bar"_s, u"Cocktail Book"_s, u"Cocktail recipes and drink ideas"_s},
        {u"budget"_s, u"account_balance_wallet"_s, u"Budget"_s, u"Household spending and budget overview"_s},
        {u"bill_split"_s, u"receipt_long"_s, u"Bill Split"_s, u"Track and split shared expenses"_s},
        {u"games"_s, u"sports_esports"_s, u"My Games"_s,
            u"Sudoku and Battleships \u2014 play solo or challenge a contact"_s},
        // After every tile the users already arranged: a stored order gets
        // it at its end.
        {u"location"_s, u"location_on"_s, u"Location"_s, u"Share and track member locations"_s},
    };
    return tiles;
}

// Returns null for an unknown id. The result points into the static list, so callers must not
// delete it.
const HubTile* householdHubTile(const QString& id)
{
    for (const HubTile& tile : householdHubTiles())
        if (tile.id == id)
            return &tile;
    return nullptr;
}

QStringList defaultHouseholdHubTileOrder()
{
    QStringList ids;
    for (const HubTile& tile : householdHubTiles())
        ids << tile.id;
    return ids;
}

QStringList mergedHouseholdHubOrder(const std::optional<QStringList>& stored)
{
    return mergedTileOrder(stored, defaultHouseholdHubTileOrder());
}

// Only 1 takes the singular: 0 gives "0 members", 1 gives "1 member" and 3 gives "3 members".
QString householdMemberCountText(int count)
{
    return QString::number(count) + u" member"_s + (count == 1 ? QString() : u"s"_s);
}

QString memberInitial(const QString& name) { return AppHeaderState::avatarLetter(name); }

// Takes its arguments by value because the coroutine may still be suspended when the caller's
// variables are gone. The temporary repository lives until the awaited call has finished.
QCoro::Task<> removeLocationGroupData(QString groupId, QStringList memberUids)
{
    co_await LocationRepository(groupId).clearGroupData(memberUids);
}

// removeLocationData_ starts as the real removal, but disableLocation() calls it through the
// member, so it can be replaced. The user id is taken here because start() needs it to watch the
// user's document.
HouseholdHubState::HouseholdHubState(QObject* parent)
    : QObject(parent)
    , removeLocationData_(removeLocationGroupData)
    , layout_(defaultHouseholdHubTileOrder())
{
    userId_ = signedInUserId();
}

HouseholdHubState::~HouseholdHubState() = default;

void HouseholdHubState::setNavigation(Navigation navigation) { navigation_ = std::move(navigation); }

// Works once; later calls return immediately. The user's document is watched before load(), so
// that a change during the first read isn't missed, and reload_ must exist by then because
// followHousehold() does nothing without it.
void HouseholdHubState::start()
{
    if (started_)
        return;
    started_ = true;
    // What the hub shows is read, not streamed: another member or device
    // changing the profile or the household reads it again, quietly, and
    // never under the tile editor.
    reload_ = std::make_unique<LiveReload>([this] { runInBackground(read(), u"HouseholdHubState.read"_s); });
    offerReloadOnChangeElsewhere(reload_.get(), [self = QPointer<HouseholdHubState>(this)] {
        if (self)
            self->cancelEditing();
    });
    try {
        // With nobody signed in there is no document to watch. A watch that throws is logged, and
        // the load below still runs.
        if (!userId_.isEmpty())
            reload_->watch(users::doc(userId_), u"user"_s);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"HouseholdHubState.start", e);
    }
    runInBackground(load(), u"HouseholdHubState.load"_s);
}

// Each read() calls this with the current household id, and the "household" watch moves only when
// that id differs from the last one. An empty id just ends the old watch, as for a user who has
// left their household.
void HouseholdHubState::followHousehold(const QString& id)
{
    if (!reload_ || id == watchedHousehold_)
        return;
    reload_->unwatch(u"household"_s);
    watchedHousehold_ = id;
    if (id.isEmpty())
        return;
    try {
        // An exception stops at the log here, so the read() that made the call still goes on to
        // fetch the household.
        checkId(id);
        reload_->watch(households::doc(id), u"household"_s);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"HouseholdHubState.followHousehold", e);
    }
}

QCoro::Task<> HouseholdHubState::load()
{
    // Announced before the read begins, so that the hub can draw its spinner; read() clears the
    // mark.
    loading_ = true;
    emit changed();
    co_await read();
}

// Nothing but the household watch changes until the last co_await is over. The fields are then set
// without a suspension in between, so no redraw can pair a new household with old member names.
QCoro::Task<> HouseholdHubState::read()
{
    QPointer<HouseholdHubState> self(this);
    // QCoro tasks start as soon as they are created, so making both before awaiting either lets
    // the two reads overlap.
    QCoro::Task<std::optional<User>> userRead = users_.getCurrentUser();
    QCoro::Task<TileLayoutConfig> configRead = users_.getHouseholdHubConfig();
    const std::optional<User> user = co_await std::move(userRead);
    const TileLayoutConfig config = co_await std::move(configRead);
    if (!self)
        co_return;
    std::optional<QString> householdId = user ? user->householdId : std::nullopt;
    // Watched before it is read, so that no change falls between the two.
    followHousehold(householdId.value_or(QString()));
    std::optional<Household> household;
    QMap<QString, QString> names;
    if (householdId) {
        // A household that can't be read is logged and treated as none, which makes showsHub()
        // false.
        try {
            household = co_await households_.getHousehold(*householdId);
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"HouseholdHubState.load", e);
        }
        if (!self)
            co_return;
        if (household) {
            const std::vector<User> people = co_await users_.getUsersByIds(household->members);
            if (!self)
                co_return;
            // People without a name are left out, so looking one up gives an empty string.
            for (const User& person : people) {
                const QString name = userName(person);
                if (!name.isEmpty())
                    names.insert(person.id, name);
            }
        }
    }
    // Must be compared before household_ is overwritten below. On the first read there is no old
    // household, so this is false and the members are synced. Later a new household name alone
    // leaves it true, while going from two members to three makes it false.
    const bool sameMembers = household_ && household && household_->members == household->members;
    userId_ = signedInUserId();
    householdId_ = householdId;
    household_ = household;
    memberNames_ = names;
    // The editor is left alone: what it holds is the person's.
    if (!layout_.editing())
        layout_.apply(config);
    // Cleared before changed() goes out, as the screen draws the spinner for as long as it is set.
    loading_ = false;
    if (showsHub() && !sameMembers)
        runInBackground(syncMembers(household_->id), u"ContactRepository.syncHouseholdMembers"_s);
    emit changed();
}

// The id is a copy, since a later read() may replace household_ while this runs.
QCoro::Task<> HouseholdHubState::syncMembers(QString householdId)
{
    static_cast<void>(co_await ContactRepository().syncHouseholdMembers(householdId));
}

// Having a household isn't enough: the signed-in user must also be in its member list, so an
// outdated household id on the profile doesn't open the hub.
bool HouseholdHubState::showsHub() const
{
    return household_ && !userId_.isEmpty() && household_->members.contains(userId_);
}

bool HouseholdHubState::createdHousehold() const
{
    return household_ && !userId_.isEmpty() && household_->createdBy == userId_;
}

void HouseholdHubState::startEditing()
{
    layout_.startEdit();
    if (reload_)
        reload_->setEditing(true);
    emit changed();
}

void HouseholdHubState::cancelEditing()
{
    // The edit ends before reload_ hears of it, because read() leaves the layout alone while an
    // edit is open and a reload let through now should be able to apply the stored one.
    if (layout_.cancelEdit())
        emit changed();
    if (reload_)
        reload_->setEditing(false);
}

void HouseholdHubState::toggleHidden(const QString& id)
{
    // The hub is redrawn only if the layout reports a change; moveTile() works the same way.
    if (layout_.toggleHidden(id))
        emit changed();
}

void HouseholdHubState::moveTile(int from, int to)
{
    if (layout_.moveTile(from, to))
        emit changed();
}

// Shows the result first and saves afterwards, so the person doesn't wait for the store. If
// saveEdit() returns false, nothing is redrawn or written.
QCoro::Task<> HouseholdHubState::done()
{
    QPointer<HouseholdHubState> self(this);
    if (!layout_.saveEdit())
        co_return;
    emit changed();
    // The hidden ids are collected in tile order: with the order a, b, c and the tiles c and a
    // hidden, the list is a, c.
    QStringList hidden;
    for (const QString& id : layout_.order())
        if (layout_.hidden().contains(id))
            hidden << id;
    co_await saveLayout(hidden, layout_.order());
    if (self)
        endEdit();
}

// The person may have opened the editor again while the save was running. In that case reloads
// must stay held back, hence the check of editing().
void HouseholdHubState::endEdit()
{
    // After the save: a reload for what changed meanwhile reads the saved
    // layout, not the one before it.
    if (reload_ && !layout_.editing())
        reload_->setEditing(false);
}

QCoro::Task<> HouseholdHubState::resetDialog()
{
    QPointer<HouseholdHubState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Reset to Default?"_s;
    options.message = u"This will restore the default tile order and show all tiles."_s;
    options.confirmText = u"Reset"_s;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // An empty optional also differs from true, so a dialog closed without an answer counts as a
    // no.
    if (!self || answer != true)
        co_return;
    co_await reset();
}

QCoro::Task<> HouseholdHubState::reset()
{
    QPointer<HouseholdHubState> self(this);
    layout_.reset();
    emit changed();
    // The empty list means no tile is hidden, and the order is the one the layout's reset has just
    // put back.
    co_await saveLayout({}, layout_.order());
    if (self)
        endEdit();
}

// Works on copies, so changes made during the save don't alter what is written. Because a failed
// save is caught here, done() and reset() still reach endEdit().
QCoro::Task<> HouseholdHubState::saveLayout(QStringList hidden, QStringList order)
{
    // The hub keeps the new layout on screen whatever the store says.
    try {
        co_await users_.saveHouseholdHubConfig(hidden, order);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"HouseholdHubState.saveLayout", e);
    }
}

QCoro::Task<> HouseholdHubState::openHousehold()
{
    QPointer<HouseholdHubState> self(this);
    if (navigation_.openHousehold)
        co_await navigation_.openHousehold();
    if (self)
        co_await load();
}

// The to-do, shopping and ideas screens are given the household id; the others open without
// parameters. "bill_split" and "location" have openers of their own and match nothing here.
void HouseholdHubState::openTile(const QString& id)
{
    if (!navigation_.openScreen || !householdId_)
        return;
    QVariantMap withHousehold {{u"householdId"_s, *householdId_}};
    if (id == u"todo")
        navigation_.openScreen(screens::kToDoHome, withHousehold);
    else if (id == u"shopping")
        navigation_.openScreen(screens::kShoppingHome, withHousehold);
    else if (id == u"ideas")
        navigation_.openScreen(screens::kIdeasHome, withHousehold);
    else if (id == u"cookbook")
        navigation_.openScreen(screens::kCookbookHome, {});
    else if (id == u"cocktailbook")
        navigation_.openScreen(screens::kCocktailBookHome, {});
    else if (id == u"budget")
        navigation_.openScreen(screens::kBudgetTracker, {});
    else if (id == u"games")
        navigation_.openScreen(screens::kMyGames, {});
}

// The title is built like the group name in enableBillSplit(): a household called "Elm" gives "Elm
// Bills".
void HouseholdHubState::openBillSplit()
{
    if (!household_ || !household_->billSplitGroupId || !navigation_.openScreen)
        return;
    navigation_.openScreen(screens::kGroupDetail,
        {{u"id"_s, *household_->billSplitGroupId}, {u"name"_s, household_->name + u" Bills"_s},
            {u"type"_s, GroupTypeX::name(GroupType::home)}, {u"archived"_s, false}, {u"initialTab"_s, 0}});
}

void HouseholdHubState::openLocation()
{
    if (!household_ || !household_->locationGroupId || !navigation_.openLocation)
        return;
    navigation_.openLocation(LocationOpening {*household_->locationGroupId, household_->name + u" Location"_s, userId_,
        createdHousehold(), household_->members});
}

QCoro::Task<> HouseholdHubState::enableBillSplit()
{
    co_await enableLinkedGroup(LinkedGroup::billSplit, u" Bills"_s, u"Could not enable bill split: "_s);
}

// Creates the group, gives it the members and only then links it, so the household never names a
// group whose members are still to be set. busy_ turns away a second call for either feature while
// one is running.
QCoro::Task<> HouseholdHubState::enableLinkedGroup(LinkedGroup which, QString suffix, QString failurePrefix)
{
    if (!household_ || busy_)
        co_return;
    QPointer<HouseholdHubState> self(this);
    // A copy, because a read() during one of the awaits may replace household_.
    const Household household = *household_;
    busy_ = true;
    emit changed();
    try {
        GroupRepository groups;
        const QString groupId = co_await groups.createGroup(household.name + suffix, GroupType::home);
        // The group is the household's: every member shares it, not only
        // whoever switched it on.
        if (household.members.size() > 1)
            co_await groups.setMembers(groupId, household.members);
        if (which == LinkedGroup::billSplit)
            co_await households_.setBillSplitGroup(household.id, groupId);
        else
            co_await households_.setLocationGroup(household.id, groupId);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (!self)
            co_return;
        // Cleared before changed(), so that the redrawn Enable button can be clicked again.
        busy_ = false;
        emit changed();
        banner(failurePrefix + text);
        co_return;
    }
    if (!self)
        co_return;
    busy_ = false;
    // Reads the household back with its new group id, which turns the card into its linked form.
    co_await load();
}

QCoro::Task<> HouseholdHubState::disableBillSplitDialog()
{
    QPointer<HouseholdHubState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Disable Bill Split?"_s;
    options.message
        = u"This will unlink the bill split group from your household. The group and its expenses will not be deleted."_s;
    options.confirmText = u"Disable"_s;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    if (!self || answer != true)
        co_return;
    co_await disableBillSplit();
}

// Clears only the link and leaves the group alone. After a failure the load still runs, so the
// card shows what the store really holds.
QCoro::Task<> HouseholdHubState::disableBillSplit()
{
    if (!household_)
        co_return;
    QPointer<HouseholdHubState> self(this);
    try {
        co_await households_.setBillSplitGroup(household_->id, std::nullopt);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"HouseholdHubState.disableBillSplit", e);
    }
    if (self)
        co_await load();
}

QCoro::Task<> HouseholdHubState::enableLocation()
{
    co_await enableLinkedGroup(LinkedGroup::location, u" Location"_s, u"Could not enable location sharing: "_s);
}

QCoro::Task<> HouseholdHubState::disableLocationDialog()
{
    QPointer<HouseholdHubState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Disable Location Sharing?"_s;
    options.message
        = u"This will delete the location group and all saved places. Member location history will be removed."_s;
    options.confirmText = u"Disable"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    if (!self || answer != true)
        co_return;
    co_await disableLocation();
}

QCoro::Task<> HouseholdHubState::disableLocation()
{
    if (!household_ || !household_->locationGroupId)
        co_return;
    QPointer<HouseholdHubState> self(this);
    // Copied before the first await, since a read() in the meantime may replace or empty
    // household_.
    const QString householdId = household_->id;
    const QString groupId = *household_->locationGroupId;
    const QStringList members = household_->members;
    // Carries the failure out of the handler, where co_await isn't allowed, so that load() can run
    // after a failed attempt too.
    std::exception_ptr failure;
    try {
        // The places and positions go first, while the household still
        // names the group: a refused removal leaves sharing as it was
        // instead of an unlinked group that still holds where people were.
        if (removeLocationData_)
            co_await removeLocationData_(groupId, members);
        // Unlinked before the group is deleted, so the household doesn't point to a group that is
        // gone. A throw at one step skips those after it.
        co_await households_.setLocationGroup(householdId, std::nullopt);
        co_await GroupRepository().deleteGroup(groupId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        banner(u"Error: "_s + failureText(failure));
    co_await load();
}

// Each entry is an icon name, a heading and a text, in that order; the screen puts the list into
// its header options.
std::vector<HelpSection> HouseholdHubState::helpSections()
{
    return {
        {u"home"_s, u"Household Overview"_s,
            u"The hub shows all features shared with your household \u2014 to-do lists, shopping, ideas, recipes, budget "
            u"tracking, and more. Tap any card to open that feature."_s},
        {u"visibility"_s, u"Showing & Hiding Features"_s,
            u"Tap \"Edit\" to toggle individual feature cards on or off. Hidden features are still accessible from the main "
            u"menu \u2014 this just tidies up the hub view."_s},
        {u"drag_handle"_s, u"Reordering"_s,
            u"In edit mode, drag a feature card to rearrange the hub to match how your household uses the app."_s},
        {u"person_add"_s, u"Managing Members"_s,
            u"Tap \"Manage members\" on the household card to invite new people or remove existing members."_s},
        {u"toggle_on"_s, u"Bill Split & Location"_s,
            u"Enable or disable the shared bill-split feature and real-time location sharing for the household from the "
            u"settings at the bottom of the hub."_s},
    };
}

FavouriteConfig HouseholdHubState::favourite() { return favourites::householdHub(); }

} // namespace orvello
