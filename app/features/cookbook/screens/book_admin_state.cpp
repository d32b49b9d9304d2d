/*
 * Holds what a screen for managing a recipe book's admins and editors shows, and carries out its
 * actions. The two factory functions fill a table of callbacks for one book each, and the state
 * reaches the roles, names and sample import only through that table. Every successful add or
 * remove ends in reload, which fetches the lists and names and announces them with changed(). The
 * busy flag keeps a second action from starting while one is writing. The object may be destroyed
 * while a coroutine waits, so the coroutines check a QPointer before they touch members again.
 */
#include "app/features/cookbook/screens/book_admin_state.h"

#include "app/features/cookbook/services/cocktail_seed_service.h"
#include "app/features/cookbook/services/cocktailbook_admin_service.h"
#include "app/features/cookbook/services/cookbook_admin_service.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <vector>

namespace orvello {

// Leaves importSamples unset, which makes BookAdminState::importSamples do nothing for this book.
// The current uid is a callback and not a stored value, so a change of the signed-in user is seen
// at the next call.
BookAdminBackend cookbookAdminBackend()
{
    BookAdminBackend b;
    b.loadRoles = [] { return CookbookAdminService::loadRoles(); };
    b.displayName = [](QString uid) { return CookbookAdminService::displayName(std::move(uid)); };
    b.findUidByEmail = [](QString email) { return CookbookAdminService::findUidByEmail(std::move(email)); };
    b.addAdmin = [](QString caller, QString uid) { return CookbookAdminService::addAdmin(std::move(caller), std::move(uid)); };
    b.removeAdmin = [](QString caller, QString uid) { return CookbookAdminService::removeAdmin(std::move(caller), std::move(uid)); };
    b.addEditor = [](QString caller, QString uid) { return CookbookAdminService::addEditor(std::move(caller), std::move(uid)); };
    b.removeEditor = [](QString caller, QString uid) { return CookbookAdminService::removeEditor(std::move(caller), std::move(uid)); };
    b.currentUid = [] { return signedInUserId(); };
    b.rolesPath = CookbookAdminService::document().path();
    return b;
}

BookAdminBackend cocktailbookAdminBackend()
{
    BookAdminBackend b;
    b.loadRoles = [] { return CocktailbookAdminService::loadRoles(); };
    b.displayName = [](QString uid) { return CocktailbookAdminService::displayName(std::move(uid)); };
    b.findUidByEmail = [](QString email) { return CocktailbookAdminService::findUidByEmail(std::move(email)); };
    b.addAdmin = [](QString caller, QString uid) { return CocktailbookAdminService::addAdmin(std::move(caller), std::move(uid)); };
    b.removeAdmin
        = [](QString caller, QString uid) { return CocktailbookAdminService::removeAdmin(std::move(caller), std::move(uid)); };
    b.addEditor = [](QString caller, QString uid) { return CocktailbookAdminService::addEditor(std::move(caller), std::move(uid)); };
    b.removeEditor
        = [](QString caller, QString uid) { return CocktailbookAdminService::removeEditor(std::move(caller), std::move(uid)); };
    // The one callback the cook book's table does not have: only this book offers sample recipes.
    b.importSamples = [] { return CocktailSeedService::importSamples(); };
    b.currentUid = [] { return signedInUserId(); };
    b.rolesPath = CocktailbookAdminService::document().path();
    return b;
}

BookAdminState::BookAdminState(BookAdminBackend backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
}

void BookAdminState::start()
{
    // Later calls do nothing, so the roles document gets one watcher and the first load is started
    // here once.
    if (started_)
        return;
    started_ = true;
    if (!backend_.rolesPath.isEmpty()) {
        // Another admin's grant or removal shows without reopening, and a
        // load that failed while the server was away is tried again once
        // the document answers.
        live_ = new LiveReload([this] { runInBackground(load(), QStringLiteral("BookAdminState.load")); }, this);
        // A watch that cannot be set up is only logged: the load below still runs, and the screen
        // merely goes without live updates.
        try {
            live_->watch(defaultStore()->doc(backend_.rolesPath), QStringLiteral("roles"));
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"BookAdminState.start", e);
        }
    }
    runInBackground(load(), QStringLiteral("BookAdminState.load"));
}

QString BookAdminState::nameOf(const QString& uid) const
{
    // The uid stands in both when no name has been loaded yet and when the name found is empty, so
    // a row is never blank.
    const QString name = names_.value(uid);
    return name.isEmpty() ? uid : name;
}

QString BookAdminState::currentUid() const { return backend_.currentUid ? backend_.currentUid() : QString(); }

bool BookAdminState::showsYouChip(Role role, const QString& uid) const
{
    // The test for an empty uid matters when nobody is signed in: currentUid() may then be empty
    // too, and the two would match.
    return role == Role::admin && !uid.isEmpty() && uid == currentUid();
}

void BookAdminState::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

void BookAdminState::banner(const QString& text) const
{
    if (prompts_.showBanner)
        prompts_.showBanner(text);
}

QCoro::Task<> BookAdminState::reload()
{
    QPointer<BookAdminState> self(this);
    loading_ = true;
    emit changed();
    try {
        const BookRoles roles = co_await backend_.loadRoles();
        if (!self)
            co_return;
        // Someone in both lists is looked up once: admins a and b with editors b and c give three
        // lookups, for a, b and c.
        QStringList everyone = roles.admins;
        for (const QString& uid : roles.editors) {
            if (!everyone.contains(uid))
                everyone << uid;
        }
        // Every lookup starts before the first is awaited, so they run
        // side by side.
        std::vector<QCoro::Task<QString>> lookups;
        lookups.reserve(everyone.size());
        for (const QString& uid : everyone)
            lookups.push_back(backend_.displayName(uid));
        QHash<QString, QString> found;
        // The names are awaited in list order, whichever is ready first. One lookup that fails
        // makes the whole reload fail.
        for (qsizetype i = 0; i < everyone.size(); ++i) {
            const QString name = co_await std::move(lookups[size_t(i)]);
            if (!self)
                co_return;
            found.insert(everyone.at(i), name);
        }
        // The members are set only now, with no wait in between, so the screen keeps the old lists
        // until the new ones are complete, and a failed reload leaves them as they were. names_ is
        // added to and not cleared, so names found earlier stay known.
        admins_ = roles.admins;
        editors_ = roles.editors;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            names_.insert(it.key(), it.value());
        loading_ = false;
        loadedOnce_ = true;
        loadFailed_ = false;
        emit changed();
    } catch (...) {
        if (!self)
            co_return;
        loading_ = false;
        loadFailed_ = true;
        emit changed();
        // The state is already updated for the screen; the rethrow lets each caller decide what to
        // tell the user. load and remove log it, add shows a banner.
        throw;
    }
}

QCoro::Task<> BookAdminState::load()
{
    QPointer<BookAdminState> self(this);
    try {
        co_await reload();
    } catch (...) {
        log::logFailure(log::ui(), u"BookAdminState.load", std::current_exception());
    }
}

QCoro::Task<> BookAdminState::add(Role role, QString emailText)
{
    const QString email = emailText.trimmed();
    // A second press while an action is running is dropped, not queued.
    if (email.isEmpty() || busy_)
        co_return;
    QPointer<BookAdminState> self(this);
    setBusy(true);
    try {
        const std::optional<QString> uid = co_await backend_.findUidByEmail(email);
        if (!self)
            co_return;
        if (!uid) {
            // fieldCleared is not sent on this way out, so the typed address is not cleared and
            // can be corrected.
            banner(QStringLiteral("No user found with email: ") + email);
            setBusy(false);
            co_return;
        }
        const QString caller = currentUid();
        if (role == Role::admin)
            co_await backend_.addAdmin(caller, *uid);
        else
            co_await backend_.addEditor(caller, *uid);
        if (!self)
            co_return;
        const QString name = co_await backend_.displayName(*uid);
        if (!self)
            co_return;
        // The name is stored and the field cleared before the reload, so both hold even if
        // fetching the lists then fails.
        names_.insert(*uid, name);
        emit fieldCleared(role);
        co_await reload();
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        banner(QStringLiteral("Error: ") + log::shownText(std::current_exception()));
    }
    setBusy(false);
}

QCoro::Task<> BookAdminState::remove(Role role, QString uid)
{
    if (busy_)
        co_return;
    // Admins cannot remove themselves from the admin list, and this is tested before anything is
    // written. Taking oneself off the editor list is allowed.
    if (role == Role::admin && uid == currentUid()) {
        banner(selfRemovalMessage());
        co_return;
    }
    QPointer<BookAdminState> self(this);
    setBusy(true);
    try {
        const QString caller = currentUid();
        if (role == Role::admin)
            co_await backend_.removeAdmin(caller, uid);
        else
            co_await backend_.removeEditor(caller, uid);
        if (!self)
            co_return;
        co_await reload();
    } catch (...) {
        // The busy layer goes and the lists stay as stored; the failure is
        // only logged.
        log::logFailure(log::ui(), u"BookAdminState.remove", std::current_exception());
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> BookAdminState::importSamples()
{
    if (!backend_.importSamples || busy_)
        co_return;
    QPointer<BookAdminState> self(this);
    // Copied out of prompts_, so that the function being awaited lives on in this coroutine even
    // if the state object goes away while the question is open. Without a prompt to ask with,
    // nothing is imported.
    const std::function<QCoro::Task<bool>()> confirm = prompts_.confirmImport;
    if (!confirm)
        co_return;
    const bool chosen = co_await confirm();
    // `self` is tested first, because the user may have closed the screen instead of answering.
    if (!self || !chosen)
        co_return;
    setBusy(true);
    try {
        const int created = co_await backend_.importSamples();
        if (!self)
            co_return;
        banner(QString::number(created) + QStringLiteral(" sample cocktails imported."));
    } catch (...) {
        if (!self)
            co_return;
        banner(QStringLiteral("Import failed: ") + log::shownText(std::current_exception()));
    }
    setBusy(false);
}

} // namespace orvello
