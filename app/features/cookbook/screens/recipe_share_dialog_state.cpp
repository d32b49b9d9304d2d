/*
 * Holds the access of one recipe while its dialog is open and writes each change to the
 * repository. Level and household changes run one at a time under saving_ and write a whole new
 * access; adding and removing single people is not held back by that flag. The local access_ is
 * updated only after a write succeeds, then changed is emitted and the owner's callback is told.
 * Since the object can be destroyed during any co_await, the coroutines copy what they need
 * beforehand and check a QPointer afterwards.
 */
#include "app/features/cookbook/screens/recipe_share_dialog_state.h"

#include "app/shared/services/contact_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Built outside the coroutines: GCC 12 mishandles braced initialisers in
// their bodies.
RecipeAccess householdAccess(const RecipeAccess& from, const std::optional<QString>& householdId, QStringList viewers)
{
    // The members replace the viewer list, while editors are not among the changes. Without an id
    // the clear flag is set, so that an earlier household is not carried along.
    RecipeAccess::Changes changes;
    changes.level = AccessLevel::household;
    changes.viewerUids = std::move(viewers);
    if (householdId)
        changes.householdId = *householdId;
    else
        changes.clearHousehold = true;
    return from.copyWith(changes);
}

// Leaving the household level takes its members away with it; people
// picked one by one at another level stay.
RecipeAccess otherLevelAccess(const RecipeAccess& from, AccessLevel level)
{
    RecipeAccess::Changes changes;
    changes.level = level;
    changes.clearHousehold = true;
    if (from.level == AccessLevel::household)
        changes.viewerUids = QStringList();
    return from.copyWith(changes);
}

// The query must already be lower-case, as setSearchText() makes it; only the text is converted
// here. "Anna Berg" holds "ber" but would not hold "Ber".
bool holdsQuery(const QString& text, const QString& query)
{
    return text.toLower().contains(query);
}

} // namespace

// access_ is read from the member recipe_, because the parameter has been moved from by then. That
// requires recipe_ to be declared before access_.
RecipeShareDialogState::RecipeShareDialogState(
    Recipe recipe, RecipeRepository repo, bool canPublish, AccessChanged onAccess, QObject* parent)
    : QObject(parent)
    , recipe_(std::move(recipe))
    , repo_(std::move(repo))
    , canPublish_(canPublish)
    , onAccess_(std::move(onAccess))
    , access_(recipe_.access)
{
}

RecipeShareDialogState::~RecipeShareDialogState() = default;

// Starts both reads without waiting for either. They may finish in any order, and each emits
// changed on arrival.
void RecipeShareDialogState::start()
{
    runInBackground(loadHouseholds(), u"RecipeShareDialogState.loadHouseholds"_s, log::recipes());

    QPointer<RecipeShareDialogState> self(this);
    try {
        const ContactRepository contacts;
        // The handle is kept so that applyContacts() can end the stream after the first list. The
        // callback holds a guarded pointer, as a delivery may come after the dialog has closed.
        contactsListener_ = contacts.streamContacts(
            [self](const std::vector<Contact>& list) {
                if (self)
                    self->applyContacts(list);
            },
            [](const docstore::StoreError& error) {
                log::logFailure(log::recipes(), u"RecipeShareDialogState.contacts", error);
            });
    } catch (const std::exception& error) {
        // Nobody signed in: the picker says there are no contacts.
        log::logFailure(log::recipes(), u"RecipeShareDialogState.contacts", error);
    }
}

// Has no catch of its own, so a failed read leaves the list as it was and the exception goes to
// whoever runs the task.
QCoro::Task<> RecipeShareDialogState::loadHouseholds()
{
    QPointer<RecipeShareDialogState> self(this);
    // A copy in the coroutine's frame, so the read does not depend on this object staying alive.
    const RecipeRepository repo = repo_;
    std::vector<Household> households = co_await repo.getMyHouseholds();
    if (self)
        self->applyHouseholds(std::move(households));
}

void RecipeShareDialogState::applyHouseholds(std::vector<Household> households)
{
    households_ = std::move(households);
    emit changed();
}

// Keeps only contacts linked to a user. Other code here and in the view reads linkedUid without
// checking it and depends on this filter.
void RecipeShareDialogState::applyContacts(const std::vector<Contact>& contacts)
{
    // Only the first list counts: the dialog is short-lived and a list that
    // reorders under the pointer would misplace a click.
    if (contactsTaken_)
        return;
    contactsTaken_ = true;
    contacts_.clear();
    for (const Contact& contact : contacts) {
        if (contact.linkedUid && !contact.linkedUid->isEmpty())
            contacts_.push_back(contact);
    }
    // Not from inside the listener's own delivery.
    QMetaObject::invokeMethod(this, [this] { contactsListener_.remove(); }, Qt::QueuedConnection);
    // The view now has people to offer, and names for the uids it may already be showing.
    emit changed();
}

// During a save no level can be chosen. Otherwise only publishing is conditional, on canPublish_.
bool RecipeShareDialogState::levelEnabled(AccessLevel level) const
{
    if (saving_)
        return false;
    return level != AccessLevel::published || canPublish_;
}

void RecipeShareDialogState::setSearchText(const QString& text)
{
    // " Ann " becomes "ann". Typing a further space gives the same query, so nothing is emitted
    // and the rows stay.
    const QString query = text.trimmed().toLower();
    if (query == query_)
        return;
    query_ = query;
    emit changed();
}

// Those who already have access: the owner, the viewers and the editors. They are not offered
// again.
QSet<QString> RecipeShareDialogState::excludedUids() const
{
    QSet<QString> out {recipe_.ownerId};
    for (const QString& uid : access_.viewerUids)
        out.insert(uid);
    for (const QString& uid : access_.editorUids)
        out.insert(uid);
    return out;
}

// Worked out afresh at each call from contacts, access and query, so it needs no updating when one
// of them changes. The order of the contacts is kept.
std::vector<Contact> RecipeShareDialogState::candidates() const
{
    const QSet<QString> excluded = excludedUids();
    std::vector<Contact> out;
    for (const Contact& contact : contacts_) {
        if (excluded.contains(*contact.linkedUid))
            continue;
        // An empty query lets everyone through; otherwise the name or the address, if there is
        // one, has to contain it.
        if (!query_.isEmpty() && !holdsQuery(contact.displayName, query_)
            && !(contact.email && holdsQuery(*contact.email, query_)))
            continue;
        out.push_back(contact);
    }
    return out;
}

// Has a text only if there are contacts, a query, and nobody left to offer for it. Having no
// contacts at all is a separate message in the view.
std::optional<QString> RecipeShareDialogState::noMatchText() const
{
    if (contacts_.empty() || query_.isEmpty() || !candidates().empty())
        return std::nullopt;
    return u"No contacts match \"%1\"."_s.arg(query_);
}

// Falls back to the uid, so a person outside the contact book still gets a row that can be
// removed.
QString RecipeShareDialogState::nameFor(const QString& uid) const
{
    for (const Contact& contact : contacts_) {
        if (contact.linkedUid == uid)
            return contact.displayName;
    }
    return uid;
}

// Reads a household's members without the owner, who needs no viewer entry. A failed read is
// logged and gives an empty list, so callers need no catch. Repository and owner are copied before
// the wait, as this object may be gone after it.
QCoro::Task<QStringList> RecipeShareDialogState::viewersOf(QString householdId) const
{
    const RecipeRepository repo = repo_;
    const QString owner = recipe_.ownerId;
    QStringList members;
    try {
        members = co_await repo.getHouseholdMembers(householdId);
    } catch (...) {
        log::logFailure(log::recipes(), u"RecipeShareDialogState.householdMembers", std::current_exception());
        members.clear();
    }
    members.removeAll(owner);
    co_return members;
}

// Changes the level and writes it. For the household level it first makes sure the households are
// known and reads the members; other levels go straight to the write.
QCoro::Task<> RecipeShareDialogState::setLevel(AccessLevel level)
{
    // Checked before anything is touched, so an ignored call leaves no flag set and emits nothing.
    if (saving_ || level == access_.level || !levelEnabled(level))
        co_return;
    QPointer<RecipeShareDialogState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    // Saving from the first step on: a second choice made while the
    // households are read would otherwise write as well.
    saving_ = true;
    saveFailed_ = false;
    emit changed();

    // The person may choose this level before the read from start() has arrived, so it is fetched
    // here rather than taken as having no household.
    if (level == AccessLevel::household && households_.empty()) {
        std::vector<Household> households;
        try {
            households = co_await repo.getMyHouseholds();
        } catch (...) {
            if (self)
                self->writeFailed(u"RecipeShareDialogState.setLevel", std::current_exception());
            co_return;
        }
        // Closing the dialog during this read gives up the change; nothing has been written yet.
        if (!self)
            co_return;
        households_ = std::move(households);
    }

    RecipeAccess next;
    if (level == AccessLevel::household) {
        std::optional<QString> householdId;
        // A single household is chosen at once. With none or several the level is written without
        // a household and without viewers, and chooseHousehold() completes it.
        if (households_.size() == 1)
            householdId = households_.front().first;
        // Kept for the case that this object is gone when the members arrive.
        const RecipeAccess before = access_;
        QStringList viewers;
        if (householdId)
            viewers = co_await viewersOf(*householdId);
        // Built from the access as it is now, so that an editor added while
        // the members were read is kept. A dialog closed meanwhile still
        // writes what the person chose.
        next = householdAccess(self ? self->access_ : before, householdId, std::move(viewers));
    } else {
        // Nothing has been awaited on this path, so access_ can still be read directly.
        next = otherLevelAccess(access_, level);
    }

    try {
        co_await repo.updateAccess(id, next);
    } catch (...) {
        if (self)
            self->writeFailed(u"RecipeShareDialogState.setLevel", std::current_exception());
        co_return;
    }
    if (self)
        self->accessWritten(next);
}

// Only has a meaning at the household level. It shares saving_ with setLevel(), so the two never
// write at the same time.
QCoro::Task<> RecipeShareDialogState::chooseHousehold(QString householdId)
{
    if (saving_ || access_.level != AccessLevel::household)
        co_return;
    QPointer<RecipeShareDialogState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    saving_ = true;
    saveFailed_ = false;
    emit changed();

    // The fallback if the dialog closes while the members are read; the write then still goes
    // ahead.
    const RecipeAccess before = access_;
    QStringList viewers = co_await viewersOf(householdId);
    const std::optional<QString> chosen = householdId;
    const RecipeAccess next = householdAccess(self ? self->access_ : before, chosen, std::move(viewers));
    try {
        co_await repo.updateAccess(id, next);
    } catch (...) {
        if (self)
            self->writeFailed(u"RecipeShareDialogState.chooseHousehold", std::current_exception());
        co_return;
    }
    if (self)
        self->accessWritten(next);
}

// The common end of a successful level or household write. saving_ is cleared before changed is
// emitted, so the view enables its controls in that same refresh.
void RecipeShareDialogState::accessWritten(const RecipeAccess& access)
{
    access_ = access;
    saving_ = false;
    emit changed();
    if (onAccess_)
        onAccess_(access_);
}

// access_ is left alone, so the view keeps showing the stored level next to the error. The error
// stays until the next level or household change begins.
void RecipeShareDialogState::writeFailed(QStringView where, const std::exception_ptr& error)
{
    log::logFailure(log::recipes(), where, error);
    saving_ = false;
    saveFailed_ = true;
    emit changed();
}

// Writes first and updates the local list only on success. A failure is logged and emits nothing,
// so the person stays among the candidates.
QCoro::Task<> RecipeShareDialogState::addViewer(QString uid)
{
    QPointer<RecipeShareDialogState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    try {
        co_await repo.addViewer(id, uid);
    } catch (...) {
        log::logFailure(log::recipes(), u"RecipeShareDialogState.addViewer", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // The store adds by union: a user is listed once.
    if (!access_.viewerUids.contains(uid))
        access_.viewerUids.append(uid);
    emit changed();
    if (onAccess_)
        onAccess_(access_);
}

// Works like addViewer(), but also moves the person out of the viewers.
QCoro::Task<> RecipeShareDialogState::addEditor(QString uid)
{
    QPointer<RecipeShareDialogState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    try {
        co_await repo.addEditor(id, uid);
    } catch (...) {
        log::logFailure(log::recipes(), u"RecipeShareDialogState.addEditor", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    if (!access_.editorUids.contains(uid))
        access_.editorUids.append(uid);
    // A person is listed in one role: with viewers a and b, making b an editor leaves a as viewer
    // and b as editor.
    access_.viewerUids.removeAll(uid);
    emit changed();
    if (onAccess_)
        onAccess_(access_);
}

QCoro::Task<> RecipeShareDialogState::removeViewer(QString uid)
{
    QPointer<RecipeShareDialogState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    try {
        co_await repo.removeViewer(id, uid);
    } catch (...) {
        log::logFailure(log::recipes(), u"RecipeShareDialogState.removeViewer", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // With the uid gone from the list, the person becomes a candidate again if they are among the
    // contacts.
    access_.viewerUids.removeAll(uid);
    emit changed();
    if (onAccess_)
        onAccess_(access_);
}

// Takes the editor role away without giving the viewer role back, even to someone who was a viewer
// before.
QCoro::Task<> RecipeShareDialogState::removeEditor(QString uid)
{
    QPointer<RecipeShareDialogState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    try {
        co_await repo.removeEditor(id, uid);
    } catch (...) {
        log::logFailure(log::recipes(), u"RecipeShareDialogState.removeEditor", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    access_.editorUids.removeAll(uid);
    emit changed();
    if (onAccess_)
        onAccess_(access_);
}

} // namespace orvello
