/*
 * Keeps the data behind the shopping home and carries out what its cards ask for, without drawing
 * anything. The start() call opens three live queries, personal or for one household, and begins
 * the reads of currency, household and welcome flag. Each delivery is sorted, compared with what
 * is held, stored, and announced through listsChanged, with chromeChanged added when the welcome
 * comes or goes. Card actions write through the repository and leave the held lists alone, so a
 * card changes when its query delivers again. Dialogs, banners and navigation go through the
 * prompts. Work that outlasts a wait uses copies or checks a QPointer before it touches members.
 */
#include "app/features/shopping/screens/shopping_home_state.h"

#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A refusal reads as its own words ("Not authorised to modify this list"),
// without the code in front.
QString failureText() { return log::shownText(std::current_exception()); }

// The fallback shows until a name has been read. The personal view keeps it, because
// loadSupportingData reads a household document only when the screen was given an id.
QString householdLabel(const std::optional<QString>& name) { return name.value_or(u"My Household"_s); }

} // namespace

ShoppingHomePrompts defaultShoppingHomePrompts(QWidget* dialogParent)
{
    // The dialog parent is held as a QPointer because these functions are stored and may run after
    // the widget is gone; the dialog then opens without a parent.
    ShoppingHomePrompts prompts;
    const QPointer<QWidget> parent(dialogParent);
    // A coroutine lambda's captures live in the closure, not in the coroutine frame. The capture
    // is therefore read before the wait, and a caller has to keep the function object alive while
    // it awaits.
    prompts.confirmDelete = [parent](QString title, QString message) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = std::move(title);
        options.message = std::move(message);
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        options.parent = parent ? parent->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.openScreen = [](QString screen, QVariantMap params) {
        runInBackground(
            [](QString name, QVariantMap p) -> QCoro::Task<> {
                // The name and parameters come in as arguments, not captures, so they are moved
                // into the coroutine frame and outlive this temporary lambda. The result of the
                // push is dropped.
                static_cast<void>(co_await ScreenRegistry::instance().push(std::move(name), std::move(p)));
            }(std::move(screen), std::move(params)),
            u"ShoppingHomeScreen.open"_s);
    };
    return prompts;
}

ShoppingHomeState::ShoppingHomeState(std::optional<QString> householdId, ShoppingRepository repository, QObject* parent)
    : QObject(parent)
    , householdId_(std::move(householdId))
    , repository_(std::move(repository))
{
    // An empty id counts as none, so the later tests of householdId_ need only ask whether it is
    // set. Without this an empty id would choose the household queries.
    if (householdId_ && householdId_->isEmpty())
        householdId_.reset();
    // Until the user is read, the household view already knows its own.
    workingHouseholdId_ = householdId_;
}

// Defined here because the header only forward-declares LiveReload, and the unique_ptr needs the
// complete type to delete it.
ShoppingHomeState::~ShoppingHomeState() = default;

void ShoppingHomeState::start()
{
    // A second call would replace the three listeners and repeat the reads, so the flag is set
    // before any of that work begins.
    if (started_)
        return;
    started_ = true;
    subscribe();
    runInBackground(loadSupportingData(), u"ShoppingHomeState.loadSupportingData"_s);
    runInBackground(loadWelcomeState(), u"ShoppingHomeState.loadWelcomeState"_s);
    followSupportingData();
}

void ShoppingHomeState::followSupportingData()
{
    // The currency, the household and its name are read once; the profile
    // or the household changed on another device reads them again.
    supportingReload_ = std::make_unique<LiveReload>(
        [this] { runInBackground(loadSupportingData(), u"ShoppingHomeState.loadSupportingData"_s); });
    try {
        const QString uid = signedInUserId();
        // The profile is watched before the household id is checked, so an exception from the
        // household part leaves the profile watch in place. The personal view needs just this one,
        // as its working household comes from the profile.
        if (!uid.isEmpty())
            supportingReload_->watch(users::doc(uid));
        if (householdId_) {
            checkId(*householdId_);
            supportingReload_->watch(households::doc(*householdId_));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"ShoppingHomeState.followSupportingData", e);
    }
}

void ShoppingHomeState::setTab(ShoppingHomeTab tab)
{
    // Setting the current tab again emits nothing, so a view that writes the tab back while
    // handling chromeChanged does not loop.
    if (tab_ == tab)
        return;
    tab_ = tab;
    emit chromeChanged();
}

void ShoppingHomeState::subscribe()
{
    // The handlers are handed to the repository and may be called after this object is destroyed.
    // The QPointer turns such a late delivery into nothing.
    const QPointer<ShoppingHomeState> self(this);
    // A failed query leaves its tab on the progress indicator.
    const auto logged = [](const char* where) {
        // The label is captured as a bare pointer, so callers must pass a string literal or
        // something else that outlives the listener.
        return [where](const docstore::StoreError& e) { log::logFailure(log::ui(), QString::fromLatin1(where), e); };
    };
    ShoppingRepository::ListsHandler onActive = [self](const std::vector<ShoppingList>& lists) {
        if (self)
            self->applyActive(lists);
    };
    ShoppingRepository::TemplatesHandler onTemplates = [self](const std::vector<ShoppingTemplate>& templates) {
        if (self)
            self->applyTemplates(templates);
    };
    ShoppingRepository::ListsHandler onArchived = [self](const std::vector<ShoppingList>& lists) {
        if (self)
            self->applyArchived(lists);
    };
    // An exception while opening one stream ends the block, so the streams after it are not
    // opened. Their optionals stay empty, which also keeps showsWelcome() false.
    try {
        if (householdId_) {
            activeListener_ = repository_.streamHouseholdActiveLists(
                *householdId_, std::move(onActive), logged("ShoppingHomeState.active"));
            templatesListener_ = repository_.streamHouseholdTemplates(
                *householdId_, std::move(onTemplates), logged("ShoppingHomeState.templates"));
            archivedListener_ = repository_.streamHouseholdArchivedLists(
                *householdId_, std::move(onArchived), logged("ShoppingHomeState.archived"));
        } else {
            activeListener_ = repository_.streamMyActiveLists(std::move(onActive), logged("ShoppingHomeState.active"));
            templatesListener_
                = repository_.streamMyTemplates(std::move(onTemplates), logged("ShoppingHomeState.templates"));
            archivedListener_
                = repository_.streamMyArchivedLists(std::move(onArchived), logged("ShoppingHomeState.archived"));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"ShoppingHomeState.subscribe", e);
    }
}

void ShoppingHomeState::sortActive(std::vector<ShoppingList>& lists)
{
    // The sort is stable, so lists with equal times keep the order the query gave them and a
    // repeated delivery compares equal in applyActive.
    std::stable_sort(lists.begin(), lists.end(),
        [](const ShoppingList& a, const ShoppingList& b) { return a.createdAt > b.createdAt; });
}

void ShoppingHomeState::sortTemplates(std::vector<ShoppingTemplate>& templates)
{
    std::stable_sort(templates.begin(), templates.end(),
        [](const ShoppingTemplate& a, const ShoppingTemplate& b) { return a.createdAt < b.createdAt; });
}

void ShoppingHomeState::sortArchived(std::vector<ShoppingList>& lists)
{
    // A list archived on 5 March but created in January sorts by 5 March. One without an archive
    // time, created on 7 March, comes before it.
    const auto when = [](const ShoppingList& list) { return list.archivedAt.value_or(list.createdAt); };
    std::stable_sort(lists.begin(), lists.end(),
        [&](const ShoppingList& a, const ShoppingList& b) { return when(a) > when(b); });
}

bool ShoppingHomeState::showsWelcome() const
{
    // An unanswered query is an empty optional and counts against the welcome, unlike an answered
    // query with no documents. With active and templates both answered empty and archived still
    // unanswered, the result is false.
    return !welcomeSeen_ && active_ && active_->empty() && templates_ && templates_->empty() && archived_
        && archived_->empty();
}

// The caller takes welcomeBefore ahead of storing the new data, as the comparison needs both sides
// of the change. If the last of three empty answers arrives for an unseen welcome, it goes from
// false to true and chromeChanged follows listsChanged.
void ShoppingHomeState::delivered(ShoppingHomeTab tab, bool welcomeBefore)
{
    emit listsChanged(tab);
    if (showsWelcome() != welcomeBefore)
        emit chromeChanged();
}

void ShoppingHomeState::applyActive(std::vector<ShoppingList> lists)
{
    sortActive(lists);
    // Sorting comes first so that the same documents in another order do not cause a redraw. A
    // first delivery always passes, even an empty one, because active_ has no value yet; that is
    // how the tab learns its query has answered.
    if (active_ && *active_ == lists)
        return;
    const bool welcomeBefore = showsWelcome();
    active_ = std::move(lists);
    delivered(ShoppingHomeTab::active, welcomeBefore);
}

void ShoppingHomeState::applyTemplates(std::vector<ShoppingTemplate> templates)
{
    sortTemplates(templates);
    if (templates_ && *templates_ == templates)
        return;
    const bool welcomeBefore = showsWelcome();
    templates_ = std::move(templates);
    delivered(ShoppingHomeTab::templates, welcomeBefore);
}

void ShoppingHomeState::applyArchived(std::vector<ShoppingList> lists)
{
    sortArchived(lists);
    if (archived_ && *archived_ == lists)
        return;
    const bool welcomeBefore = showsWelcome();
    archived_ = std::move(lists);
    delivered(ShoppingHomeTab::archived, welcomeBefore);
}

ShoppingOwnership ShoppingHomeState::ownershipOf(const ShoppingList& list) const
{
    // The group wins even when the list also has a household id: one with the group name "Flat 3"
    // and a household shows "Flat 3". An empty group name falls through to the next rule.
    if (list.groupName && !list.groupName->isEmpty())
        return {ShoppingOwnership::Kind::group, u"group"_s, *list.groupName};
    if (list.householdId)
        return {ShoppingOwnership::Kind::household, u"home"_s, householdLabel(householdName_)};
    return {ShoppingOwnership::Kind::personal, u"person"_s, u"Personal"_s};
}

ShoppingOwnership ShoppingHomeState::ownershipOf(const ShoppingTemplate& item) const
{
    if (item.householdId)
        return {ShoppingOwnership::Kind::household, u"home"_s, householdLabel(householdName_)};
    return {ShoppingOwnership::Kind::personal, u"person"_s, u"Personal"_s};
}

std::optional<ShoppingOwnership> ShoppingHomeState::archivedOwnershipOf(const ShoppingList& list) const
{
    const ShoppingOwnership line = ownershipOf(list);
    if (line.kind == ShoppingOwnership::Kind::personal)
        return std::nullopt;
    return line;
}

QString ShoppingHomeState::formatDate(const QDateTime& when)
{
    // The time is converted to local before the date is taken, so 23:30 UTC on 3 March reads as 4
    // March in a zone one hour ahead. The month name follows the default locale.
    return QLocale().toString(when.toLocalTime().date(), u"d MMM yyyy"_s);
}

QString ShoppingHomeState::archivedSubtitle(const ShoppingList& list) const
{
    QString text = list.shopName + u" · "_s + shoppingPeriodLabel(list.period);
    // This tests whether a total exists, not its amount, so a total of zero is still printed. The
    // symbol is the one loadSupportingData last stored, which is why a currency change re-emits
    // the archived tab.
    if (list.totalCost)
        text += u" · "_s + formatMoney(currencySymbol_, *list.totalCost);
    if (list.archivedAt)
        text += u"\nCompleted "_s + formatDate(*list.archivedAt);
    return text;
}

std::vector<ShoppingCardAction> ShoppingHomeState::listActions(const ShoppingList& list) const
{
    std::vector<ShoppingCardAction> actions;
    // The two moves exclude each other, since one needs a list without a household and the other a
    // list with one. A personal list with no working household gets just remove; once a household
    // is known it gets moveToHousehold, then remove.
    if (!list.householdId && workingHouseholdId_)
        actions.push_back(ShoppingCardAction::moveToHousehold);
    if (list.householdId)
        actions.push_back(ShoppingCardAction::moveToPersonal);
    actions.push_back(ShoppingCardAction::remove);
    return actions;
}

std::vector<ShoppingCardAction> ShoppingHomeState::templateActions(const ShoppingTemplate& item) const
{
    std::vector<ShoppingCardAction> actions;
    if (!item.householdId && workingHouseholdId_)
        actions.push_back(ShoppingCardAction::moveToHousehold);
    if (item.householdId)
        actions.push_back(ShoppingCardAction::moveToPersonal);
    // A template can be copied wherever it belongs, so copy depends on neither household id. It
    // sits between the moves and remove to keep the enum's order.
    actions.push_back(ShoppingCardAction::copy);
    actions.push_back(ShoppingCardAction::remove);
    return actions;
}

std::vector<ShoppingCardAction> ShoppingHomeState::archivedActions()
{
    return {ShoppingCardAction::unarchive, ShoppingCardAction::remove};
}

void ShoppingHomeState::banner(QString text)
{
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = std::move(text);
    request.duration = std::chrono::milliseconds(2000);
    prompts_.showBanner(std::move(request));
}

// Each action copies the banner channel and the repository before its
// first wait: the card (and even the screen) may be gone when it answers,
// and the person should still hear how it went.

QCoro::Task<> ShoppingHomeState::moveList(ShoppingList list, bool toHousehold)
{
    // The list is a by-value parameter and the channel and repository are local copies, so nothing
    // after the wait reads a member.
    const auto show = prompts_.showBanner;
    const ShoppingRepository repository = repository_;
    const std::optional<QString> target = toHousehold ? workingHouseholdId_ : std::nullopt;
    // An empty target means personal to the repository call below. Without this return, a move to
    // a household that is not known would be sent as a move to personal.
    if (toHousehold && !target)
        co_return;
    QString text;
    try {
        co_await repository.updateListLocation(list.id, target);
        text = toHousehold ? u"List moved to household"_s : u"List moved to personal"_s;
    } catch (...) {
        // failureText() reads the exception in flight, so it has to be called inside the catch
        // block. The banner waits until after it, where success and failure share one call.
        text = u"Error moving list: "_s + failureText();
    }
    if (show)
        show(BannerRequest{text, std::chrono::milliseconds(2000), std::nullopt, false});
}

QCoro::Task<> ShoppingHomeState::moveTemplate(ShoppingTemplate item, bool toHousehold)
{
    const auto show = prompts_.showBanner;
    const ShoppingRepository repository = repository_;
    const std::optional<QString> target = toHousehold ? workingHouseholdId_ : std::nullopt;
    if (toHousehold && !target)
        co_return;
    QString text;
    try {
        co_await repository.updateTemplateLocation(item.id, target);
        text = toHousehold ? u"Template moved to household"_s : u"Template moved to personal"_s;
    } catch (...) {
        text = u"Error moving template: "_s + failureText();
    }
    if (show)
        show(BannerRequest{text, std::chrono::milliseconds(2000), std::nullopt, false});
}

QCoro::Task<> ShoppingHomeState::unarchiveList(ShoppingList list)
{
    const auto show = prompts_.showBanner;
    const ShoppingRepository repository = repository_;
    QString text;
    try {
        co_await repository.unarchiveList(list.id);
        text = u"\""_s + list.name + u"\" moved back to active lists"_s;
    } catch (...) {
        text = u"Error unarchiving list: "_s + failureText();
    }
    if (show)
        show(BannerRequest{text, std::chrono::milliseconds(2000), std::nullopt, false});
}

QCoro::Task<> ShoppingHomeState::deleteList(ShoppingList list, bool archived)
{
    const auto show = prompts_.showBanner;
    // Besides outliving this object, the copy keeps the prompt's closure alive while its coroutine
    // is suspended on the dialog.
    const auto confirm = prompts_.confirmDelete;
    const ShoppingRepository repository = repository_;
    // With no way to ask, nothing is deleted.
    if (!confirm)
        co_return;
    const QString title = archived ? u"Delete archived list"_s : u"Delete list"_s;
    const QString message = archived
        ? u"Permanently delete \""_s + list.name + u"\"? This cannot be undone."_s
        : u"Delete \""_s + list.name + u"\" and all its items? This cannot be undone."_s;
    const std::optional<bool> answer = co_await confirm(title, message);
    // Dismissing the dialog gives an empty answer and Cancel gives false. Both end here, before
    // the repository is called.
    if (!answer || !*answer)
        co_return;
    QString failure;
    try {
        co_await repository.deleteList(list.id);
    } catch (...) {
        failure = failureText();
    }
    // An empty string stands for success, which shows no banner; the card leaving its tab is the
    // sign that the delete went through.
    if (!failure.isEmpty() && show)
        show(BannerRequest{u"Error deleting list: "_s + failure, std::chrono::milliseconds(2000), std::nullopt, false});
}

QCoro::Task<> ShoppingHomeState::deleteTemplate(ShoppingTemplate item)
{
    const auto show = prompts_.showBanner;
    const auto confirm = prompts_.confirmDelete;
    const ShoppingRepository repository = repository_;
    if (!confirm)
        co_return;
    const QString message = u"Delete \""_s + item.name + u"\" and all its items? This cannot be undone."_s;
    const std::optional<bool> answer = co_await confirm(u"Delete template"_s, message);
    if (!answer || !*answer)
        co_return;
    QString failure;
    try {
        co_await repository.deleteTemplate(item.id);
    } catch (...) {
        failure = failureText();
    }
    if (!failure.isEmpty() && show)
        show(BannerRequest{
            u"Error deleting template: "_s + failure, std::chrono::milliseconds(2000), std::nullopt, false});
}

void ShoppingHomeState::openList(const ShoppingList& list)
{
    if (!prompts_.openScreen)
        return;
    QVariantMap params;
    params.insert(u"listId"_s, list.id);
    params.insert(u"listName"_s, list.name);
    params.insert(u"shopName"_s, list.shopName);
    params.insert(u"period"_s, shoppingPeriodName(list.period));
    // The household and archived keys are added only when they apply, so the receiving screen has
    // to treat a missing key as personal or as not archived.
    if (list.householdId)
        params.insert(u"householdId"_s, *list.householdId);
    if (list.isArchived())
        params.insert(u"archived"_s, true);
    prompts_.openScreen(screens::kShoppingListDetail, std::move(params));
}

void ShoppingHomeState::openTemplate(const ShoppingTemplate& item)
{
    if (!prompts_.openScreen)
        return;
    QVariantMap params;
    params.insert(u"templateId"_s, item.id);
    params.insert(u"templateName"_s, item.name);
    params.insert(u"shopName"_s, item.shopName);
    params.insert(u"period"_s, shoppingPeriodName(item.period));
    prompts_.openScreen(screens::kShoppingTemplateDetail, std::move(params));
}

void ShoppingHomeState::openProductGroups()
{
    if (prompts_.openScreen)
        prompts_.openScreen(screens::kProductGroups, {});
}

QCoro::Task<> ShoppingHomeState::loadSupportingData()
{
    const QPointer<ShoppingHomeState> self(this);
    // The argument is copied because this coroutine can outlive the object. Up to the check of
    // self below, only locals are used.
    const std::optional<QString> argument = householdId_;
    const UserRepository users;
    const HouseholdRepository households;
    std::optional<Household> household;
    QString currencyCode;
    std::optional<QString> working = argument;
    try {
        // The household and the currency are read side by side.
        std::exception_ptr failure;
        std::optional<QCoro::Task<>> householdRead;
        // A QCoro task starts running when it is created, so this read is already under way while
        // the currency is awaited below. In the personal view the optional stays empty and no
        // household is read.
        if (argument)
            householdRead.emplace(collect(households.getHousehold(*argument), household, failure));
        co_await collect(users.getDefaultCurrency(), currencyCode, failure);
        // This is awaited even if the currency read failed, because the task writes to household
        // and failure, which live in this frame. The stored exception is rethrown only after both
        // have finished.
        if (householdRead)
            co_await std::move(*householdRead);
        if (failure)
            std::rethrow_exception(failure);
        // The household view keeps its argument as the working household. The personal view takes
        // the one from the user's profile, with an empty id treated as none.
        if (!argument) {
            const std::optional<User> user = co_await users.getCurrentUser();
            if (user && user->householdId && !user->householdId->isEmpty())
                working = user->householdId;
        }
    } catch (...) {
        // The defaults stay: "£", no household name, no working household.
        log::logFailure(log::ui(), u"ShoppingHomeState.loadSupportingData", std::current_exception());
        // Nothing has been assigned yet, so a failed reload also keeps the values of the last read
        // that succeeded.
        co_return;
    }
    if (!self)
        co_return;
    const QString symbol = currencyFromCodeOrDefault(currencyCode).symbol;
    // With no household read or found, the name held so far is kept.
    const std::optional<QString> name = household ? std::optional<QString>(household->name) : householdName_;
    if (symbol == currencySymbol_ && name == householdName_ && working == workingHouseholdId_)
        co_return; // read again for a change the home does not show
    currencySymbol_ = symbol;
    householdName_ = name;
    workingHouseholdId_ = working;
    // All three tabs are told as well as the chrome, since these values reach the cards: the
    // symbol in archived subtitles, the name in ownership lines, and the working household in the
    // move actions.
    emit chromeChanged();
    emit listsChanged(ShoppingHomeTab::active);
    emit listsChanged(ShoppingHomeTab::templates);
    emit listsChanged(ShoppingHomeTab::archived);
}

QCoro::Task<> ShoppingHomeState::loadWelcomeState()
{
    const QPointer<ShoppingHomeState> self(this);
    const UserRepository users;
    const bool seen = co_await users.getWelcomeSeen(u"shopping"_s);
    // The flag starts as seen, so the welcome stays hidden until this read says otherwise, and an
    // answer of seen needs no change.
    if (!self || seen)
        co_return;
    applyWelcomeSeen(false);
}

void ShoppingHomeState::applyWelcomeSeen(bool seen)
{
    if (welcomeSeen_ == seen)
        return;
    welcomeSeen_ = seen;
    emit chromeChanged();
}

QCoro::Task<> ShoppingHomeState::dismissWelcome()
{
    const QPointer<ShoppingHomeState> self(this);
    const UserRepository users;
    // The flag is saved before the welcome is hidden. If the save throws, the coroutine ends here
    // and the welcome stays up.
    co_await users.saveWelcomeSeen(u"shopping"_s);
    if (!self)
        co_return;
    applyWelcomeSeen(true);
}

QCoro::Task<ShoppingHomeState::CreateListData> ShoppingHomeState::loadCreateListData() const
{
    // Both members are copied before the first wait, and none is read after it, so the answer does
    // not depend on this object still existing.
    const ShoppingRepository repository = repository_;
    const std::optional<QString> context = householdId_;
    // The groups' query answers once; the listener ends with this read.
    PendingResult<docstore::QuerySnapshot> first;
    docstore::ListenerRegistration listener;
    try {
        const GroupRepository groups;
        // The handlers resolve copies of the pending result, which share the answer that wait()
        // receives below. A store error or an exception resolves it with nothing, so the wait ends
        // and the dialog still gets its templates, with no groups.
        listener = groups.streamMyGroups([first](const docstore::QuerySnapshot& s) mutable { first.resolve(s); },
            [first](const docstore::StoreError&) mutable { first.resolve(std::nullopt); });
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"ShoppingHomeState.loadCreateListData", e);
        first.resolve(std::nullopt);
    }
    CreateListData data;
    // The groups' listener was opened above, so its answer can arrive while the templates are
    // being read.
    data.templates = co_await repository.getTemplatesForContext(context);
    const std::optional<docstore::QuerySnapshot> snapshot = co_await first.wait();
    listener.remove();
    if (snapshot) {
        for (const docstore::DocumentSnapshot& doc : snapshot->docs())
            data.groups.push_back({doc.id(), fields::optString(doc.data(), "name").value_or(QString())});
    }
    co_return data;
}

QCoro::Task<std::optional<QString>> ShoppingHomeState::userHouseholdId()
{
    const UserRepository users;
    const std::optional<User> user = co_await users.getCurrentUser();
    std::optional<QString> id;
    // An empty id in the profile is returned as none, the same rule the constructor and
    // loadSupportingData apply.
    if (user && user->householdId && !user->householdId->isEmpty())
        id = user->householdId;
    co_return id;
}

} // namespace orvello
