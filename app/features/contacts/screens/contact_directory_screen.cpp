/*
 * Keeps a live contact book and draws it as one flat list of rows. Store listeners and background
 * loads fill the state's lists, rebuildRows turns them into typed rows that hold an index rather
 * than the data, and changed() makes the view ask again for heights and widgets. Buttons on the
 * tiles run state coroutines that write to the store; the lists themselves change when the
 * listeners deliver. Whatever alters a list or the query has to call rebuildRows afterwards, and
 * the actions check that the state still exists before they report a result.
 */
#include "app/features/contacts/screens/contact_directory_screen.h"

#include "app/features/contacts/contact_delete_guard.h"
#include "app/features/contacts/screens/contact_detail_screen.h"
#include "app/features/contacts/screens/find_contact_screen.h"
#include "app/features/contacts/sheets/contact_form_sheet.h"
#include "app/features/contacts/widgets/contact_tiles_list.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/group_ledger_watch.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kBannerTime(4000);
// "Stays until dismissed": a day is longer than anyone looks at the screen.
constexpr std::chrono::hours kUntilDismissed(24);

// Turns a stored exception into text by throwing it again and catching it by type. The coroutines
// below keep the exception and report it after their try block, so the pointer must not be null
// here: rethrowing a null one is undefined behaviour. Callers test it first.
QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// A contact with no relationship counts as not family, so it lands in the other section instead of
// dropping out of both.
bool isFamilyContact(const Contact& c) { return c.relationship && isFamily(*c.relationship); }

// Expects `q` in lower case already, since just the contact's side is lowered here; filtered()
// sees to that once per search. It is a substring test on each field: "ann" finds "Joanna", and a
// tag or the relationship's label is enough on its own.
bool matches(const Contact& c, const QString& q)
{
    if (c.displayName.toLower().contains(q))
        return true;
    if (c.email && c.email->toLower().contains(q))
        return true;
    if (c.phoneNumber && c.phoneNumber->toLower().contains(q))
        return true;
    if (c.company && c.company->toLower().contains(q))
        return true;
    for (const QString& tag : c.tags) {
        if (tag.toLower().contains(q))
            return true;
    }
    return c.relationship && label(*c.relationship).toLower().contains(q);
}

// Fills in just these four fields; the rest of the notification keeps its default values.
AppNotification notice(QString type, QString title, QString body, docstore::Map data)
{
    AppNotification n;
    n.type = std::move(type);
    n.title = std::move(title);
    n.body = std::move(body);
    n.data = std::move(data);
    return n;
}

docstore::Map oneField(const QString& key, const QString& value)
{
    docstore::Map map;
    map[key] = docstore::Value(value);
    return map;
}

// A missing and an empty display name are treated alike: both fall back to the e-mail address, so
// messages do not end up with a gap where the name belongs.
QString memberName(const User& member)
{
    return member.displayName && !member.displayName->isEmpty() ? *member.displayName : member.email;
}

// The group members' profiles, or none when they take longer than `limit`.
QCoro::Task<std::optional<std::vector<User>>> usersWithin(QStringList ids, std::chrono::milliseconds limit)
{
    // Two parties answer this one result, the background read and the timer, and the earlier one
    // ends the wait. A time-out does not cancel the read, which runs on and resolves too late to
    // matter here.
    PendingResult<std::vector<User>> result;
    // The lambda captures nothing and takes its data as arguments. A coroutine's parameters are
    // copied into its frame, while captures would live in the temporary lambda object and be gone
    // once the coroutine resumes after a wait.
    runInBackground(
        [](PendingResult<std::vector<User>> out, QStringList uids) -> QCoro::Task<> {
            std::optional<std::vector<User>> got;
            try {
                const UserRepository users;
                got = co_await users.getUsersByIds(uids);
            } catch (...) {
                // Counts as no answer, like the time-out.
            }
            out.resolve(std::move(got));
        }(result, std::move(ids)),
        QString());
    // The timer hangs on the application object, not on a screen, so it still fires and ends the
    // wait when the screen has been closed meanwhile.
    QTimer::singleShot(limit, QCoreApplication::instance(), [result]() mutable { result.resolve(std::nullopt); });
    const std::optional<std::vector<User>> users = co_await result.wait();
    co_return users;
}

// Contacts whose guest account is being made, across every open book, so
// that two openings at once make one guest per contact, not two.
QSet<QString>& migrating()
{
    static QSet<QString> ids;
    return ids;
}

// Declared ahead because the state's constructor installs both as defaults; the bodies stand at
// the end, next to the view code.
void defaultOpenDetail(const Contact& contact);
void defaultOpenForm(const Contact& contact);

} // namespace

// ---- The state ----------------------------------------------------------

ManageContactsScreenState::ManageContactsScreenState(QObject* parent)
    : QObject(parent)
{
    // Ways out of the screen are kept as replaceable functions. The methods that use them test for
    // an empty function first, so clearing one turns its action off without further changes.
    navigation_.openDetail = defaultOpenDetail;
    navigation_.openForm = defaultOpenForm;
    navigation_.openFind = [](const std::vector<Contact>& contacts) {
        runInBackground(
            [](std::vector<Contact> list) -> QCoro::Task<> {
                auto* page = new FindContactScreen(std::move(list), ContactRepository());
                static_cast<void>(co_await Navigator::instance().push(page));
            }(contacts),
            u"ManageContactsScreen.openFind"_s);
    };
    navigation_.openHousehold = [] {
        runInBackground(
            []() -> QCoro::Task<> { static_cast<void>(co_await ScreenRegistry::instance().push(screens::kHousehold)); }(),
            u"ManageContactsScreen.openHousehold"_s);
    };
    // Gives rows_ its first content, at least the spacer, before the view exists. The changed()
    // sent from here reaches nobody, which is why the view refreshes itself once after connecting.
    rebuildRows();
}

ManageContactsScreenState::~ManageContactsScreenState() = default;

// Opens the four listeners, then starts the one-off loads and the balance watching. A listener's
// callback replaces its whole list, so nothing is merged. If opening one throws, the ones after it
// are not opened, but the loads below still run. The view calls this once, on its first showing; a
// second call would start the loads and the migration again.
void ManageContactsScreenState::start()
{
    // Callbacks may arrive after the state is gone, so they hold this guarded pointer and return
    // when it is null.
    QPointer<ManageContactsScreenState> self(this);
    try {
        contactsListener_ = contactRepository_.streamContacts([self](const std::vector<Contact>& list) {
            if (!self)
                return;
            self->contacts_ = list;
            // Must come before rebuildRows: who still counts as a pending group member depends on
            // the linked ids in contacts_, and the rows are made from that result.
            self->updatePendingGroupMembers();
            self->rebuildRows();
        });
        archivedListener_ = contactRepository_.streamArchivedContacts([self](const std::vector<Contact>& list) {
            if (!self)
                return;
            self->archived_ = list;
            self->rebuildRows();
        });
        requestsListener_ = requests_.streamIncomingRequests([self](const QList<ContactRequest>& list) {
            if (!self)
                return;
            self->contactRequests_ = list;
            self->rebuildRows();
        });
        relationshipListener_ = relationshipRepository_.streamIncoming([self](const QList<RelationshipRequest>& list) {
            if (!self)
                return;
            self->relationshipRequests_ = list;
            self->rebuildRows();
        });
    } catch (const std::exception& e) {
        // Signed out between the push and the opening: the book stays empty.
        log::logFailure(log::contacts(), u"ManageContactsScreenState.start", e);
    }
    runInBackground(loadGroupMembers(), u"ManageContactsScreenState.loadGroupMembers"_s, log::contacts());
    runInBackground(loadWelcomeState(), u"ManageContactsScreenState.loadWelcomeState"_s, log::contacts());
    runInBackground(migrateLocalContacts(), QString());
    runInBackground(contactRepository_.deduplicateContacts(), QString());
    runInBackground(loadBalances(), u"ManageContactsScreenState.loadBalances"_s, log::contacts());
    followBalances();
}

// Sets up a reload of the balances for changes to the user's profile or set of groups. The chain
// closes in loadBalances, which hands the group ids it found to followLedgers, so the ledgers
// watched keep step with the groups.
void ManageContactsScreenState::followBalances()
{
    // The reloader is owned by this object, so its callback holds plain `this` and not a guarded
    // pointer.
    balancesReload_ = std::make_unique<LiveReload>(
        [this] { runInBackground(loadBalances(), u"ManageContactsScreenState.loadBalances"_s, log::contacts()); });
    try {
        // With nobody signed in the reloader exists but watches nothing; balances then come from
        // the load in start() alone.
        const QString uid = signedInUserId();
        if (uid.isEmpty())
            return;
        // The currency the balances are shown in, and which groups there are.
        balancesReload_->watch(users::doc(uid), u"profile"_s);
        balancesReload_->watch(ledger::myGroupsQuery(uid), u"groups"_s);
    } catch (const std::exception& e) {
        log::logFailure(log::contacts(), u"ManageContactsScreenState.followBalances", e);
    }
}

// Called after each balance load with the groups that load covered. The keys "profile" and
// "groups" are the ones followBalances gives its own two watches, so renaming one means changing
// it in both places.
void ManageContactsScreenState::followLedgers(const QStringList& groupIds)
{
    // There is nothing to add watches to until followBalances has created the reloader.
    if (!balancesReload_)
        return;
    followGroupLedgers(*balancesReload_, groupIds, {u"profile"_s, u"groups"_s}, log::contacts(),
        u"ManageContactsScreenState.followLedgers");
}

// Returns a copy in the book's order. An empty query skips the matching and gives the whole book;
// otherwise the query is lowered once here, as matches() requires.
std::vector<Contact> ManageContactsScreenState::filtered() const
{
    if (query_.isEmpty())
        return contacts_;
    const QString q = query_.toLower();
    std::vector<Contact> out;
    for (const Contact& c : contacts_) {
        if (matches(c, q))
            out.push_back(c);
    }
    return out;
}

// Works out its list afresh from the current contacts and query. Row indexes refer to the stored
// family_ list instead, so resolve those through contactsOf and not through this result.
std::vector<Contact> ManageContactsScreenState::family() const
{
    std::vector<Contact> out;
    for (const Contact& c : filtered()) {
        if (isFamilyContact(c))
            out.push_back(c);
    }
    return out;
}

std::vector<Contact> ManageContactsScreenState::others() const
{
    std::vector<Contact> out;
    for (const Contact& c : filtered()) {
        if (!isFamilyContact(c))
            out.push_back(c);
    }
    return out;
}

// Resolves a contact row's section to the list its index counts in. The reference is good until
// the next rebuildRows or archive update, which refill these lists, so copy a contact before
// keeping it.
const std::vector<Contact>& ManageContactsScreenState::contactsOf(DirectoryRow::Section section) const
{
    switch (section) {
    case DirectoryRow::Section::family:
        return family_;
    case DirectoryRow::Section::others:
        return others_;
    // Leaves the switch for the return below, so the function has a result on every path while the
    // switch needs no default.
    case DirectoryRow::Section::archived:
        break;
    }
    return archived_;
}

// The balance stays empty while the book is still loading and for a contact without a linked
// account, as balances are looked up by the linked id. Row height and row widget are both derived
// from this content, which keeps the two in agreement.
contact_tiles::ContactTileContent ManageContactsScreenState::tileContent(const Contact& contact, bool archived) const
{
    std::optional<double> balance;
    if (balances_ && contact.linkedUid)
        balance = balances_->balanceWith(*contact.linkedUid);
    return contact_tiles::contactTile(contact, balance, currencySymbol_, archived);
}

// Lays out the whole screen from the current fields. Example: no requests, nothing loading, no
// query, one relative, one colleague and two archived contacts give heading, contact 0, heading,
// contact 0, divider, archive toggle and spacer, seven rows; expanding the archive adds two,
// making nine. Both contact rows have index 0 because an index counts within its section.
void ManageContactsScreenState::rebuildRows()
{
    using Kind = DirectoryRow::Kind;
    using Section = DirectoryRow::Section;
    const std::vector<Contact> all = filtered();
    // These lists are refilled together with the rows, from the same filtered copy, so that a
    // row's index fits the list it points into.
    family_.clear();
    others_.clear();
    for (const Contact& c : all)
        (isFamilyContact(c) ? family_ : others_).push_back(c);

    std::vector<DirectoryRow> rows;
    // Rows without an item behind them keep index -1; their section is then just the default and
    // carries no meaning.
    const auto add = [&rows](Kind kind, QString text = QString(), int index = -1, Section section = Section::family) {
        DirectoryRow r;
        r.kind = kind;
        r.text = std::move(text);
        r.index = index;
        r.section = section;
        rows.push_back(std::move(r));
    };
    if (loading_)
        add(Kind::progress);
    // Requests are shown whatever the search text is: the query filters contacts, not things
    // waiting for an answer.
    if (!contactRequests_.isEmpty()) {
        add(Kind::heading, u"Contact Requests (%1)"_s.arg(contactRequests_.size()));
        for (int i = 0; i < contactRequests_.size(); ++i)
            add(Kind::contactRequest, QString(), i);
        add(Kind::divider);
    }
    if (!relationshipRequests_.isEmpty()) {
        add(Kind::heading, u"Relationship Requests (%1)"_s.arg(relationshipRequests_.size()));
        for (int i = 0; i < relationshipRequests_.size(); ++i)
            add(Kind::relationshipRequest, QString(), i);
        add(Kind::divider);
    }
    // The person's contacts always show: the welcome is for a book that is
    // still empty, never a cover over one that is not.
    if (!family_.empty()) {
        add(Kind::heading, u"Family & Partners"_s);
        for (int i = 0; i < int(family_.size()); ++i)
            add(Kind::contact, QString(), i, Section::family);
    }
    if (!others_.empty()) {
        add(Kind::heading, u"Other Contacts"_s);
        for (int i = 0; i < int(others_.size()); ++i)
            add(Kind::contact, QString(), i, Section::others);
    }
    // Group members are not matched against the query, so the section steps aside during a search
    // instead of showing people who do not fit it.
    if (!pendingGroupMembers_.empty() && query_.isEmpty()) {
        add(Kind::heading, u"From your groups"_s);
        for (int i = 0; i < int(pendingGroupMembers_.size()); ++i)
            add(Kind::groupMember, QString(), i);
    }
    if (all.empty() && pendingGroupMembers_.empty() && !query_.isEmpty())
        add(Kind::noMatch, u"No contacts match your search."_s);
    // Tests the unfiltered book, not `all`, because a search without hits is no empty book. It
    // also waits for loading to end, or the welcome would flash up before the group members are
    // known.
    if (contacts_.empty() && pendingGroupMembers_.empty() && query_.isEmpty() && !loading_)
        add(Kind::welcome);
    if (!archived_.empty() && query_.isEmpty()) {
        add(Kind::divider);
        add(Kind::archiveToggle, u"Archived contacts (%1)"_s.arg(archived_.size()));
        if (archiveExpanded_) {
            for (int i = 0; i < int(archived_.size()); ++i)
                add(Kind::contact, QString(), i, Section::archived);
        }
    }
    // Added in every case, so rows_ holds at least one row even for an empty book.
    add(Kind::spacer);
    // The new rows must be in place before the signal, since the connected view reads rows()
    // straight from its slot.
    rows_ = std::move(rows);
    emit changed();
}

// Queues the message, then clears the way if the archive banner is in front. Example: "Ann
// archived" is showing and "Bob deleted" is queued; the current text equals undoBanner_ and one
// message waits, so the archive banner is hidden. With nothing else showing, the new message is
// itself the current one and the test fails.
void ManageContactsScreenState::showBanner(const QString& text) const
{
    BannerQueue& banners = BannerQueue::instance();
    banners.show(text, kBannerTime);
    // The archive banner waits for its "Undo" with no time limit; a newer
    // message of this book takes its place rather than queueing behind it.
    if (banners.current() && !undoBanner_.isEmpty() && banners.current()->text() == undoBanner_ && banners.waitingCount() > 0)
        banners.hideCurrent();
}

void ManageContactsScreenState::openSearch()
{
    if (searching_)
        return;
    searching_ = true;
    emit searchingChanged();
}

// The query is emptied before the signal, as the view clears its field in answer to it. That
// clearing is done with the field's signals blocked and does not come back through setQuery, so
// the rows are rebuilt here.
void ManageContactsScreenState::closeSearch()
{
    searching_ = false;
    query_.clear();
    emit searchingChanged();
    rebuildRows();
}

// Unchanged text is ignored, which spares the view a full rebuild. The text is kept as typed;
// lowering it is left to filtered().
void ManageContactsScreenState::setQuery(const QString& text)
{
    if (text == query_)
        return;
    query_ = text;
    rebuildRows();
}

void ManageContactsScreenState::toggleArchive()
{
    archiveExpanded_ = !archiveExpanded_;
    rebuildRows();
}

// An unlinked contact opens straight in the form, because its details are the owner's to edit. A
// linked one opens in the detail screen, and so does an archived one even when it is unlinked.
void ManageContactsScreenState::tapContact(const Contact& contact, bool archived)
{
    if (!archived && !contact.linkedUid)
        showAddEditSheet(contact);
    else
        openDetail(contact);
}

void ManageContactsScreenState::openDetail(const Contact& contact)
{
    if (navigation_.openDetail)
        navigation_.openDetail(contact);
}

void ManageContactsScreenState::showAddEditSheet(const Contact& contact)
{
    if (navigation_.openForm)
        navigation_.openForm(contact);
}

// Hands over the whole book, not the search result, so the find screen also knows contacts that
// the query hides at the moment.
void ManageContactsScreenState::openFind()
{
    if (navigation_.openFind)
        navigation_.openFind(contacts_);
}

void ManageContactsScreenState::openHousehold()
{
    if (navigation_.openHousehold)
        navigation_.openHousehold();
}

// Takes the contact by value, since the tile it came from may be rebuilt during the wait. The
// lists are not touched here; the row moves when the listeners deliver the new state.
QCoro::Task<> ManageContactsScreenState::archiveContact(Contact contact)
{
    QPointer<ManageContactsScreenState> self(this);
    std::exception_ptr failure;
    try {
        co_await contactRepository_.archiveContact(contact.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showBanner(u"Failed to archive: "_s + errorText(failure));
        co_return;
    }
    // The undo action keeps just the id and makes its own repository. The banner may outlast this
    // screen, so it must not reach back into the state.
    const QString id = contact.id;
    BannerAction undo{u"Undo"_s, [id] {
                          runInBackground(ContactRepository().unarchiveContact(id),
                              u"ManageContactsScreenState.undoArchive"_s, log::contacts());
                      }};
    // Remembered so that showBanner can recognise this banner by its text; the same string has to
    // be used for both.
    undoBanner_ = contact.displayName + u" archived"_s;
    BannerQueue::instance().show(undoBanner_, kUntilDismissed, std::move(undo));
}

// Success is silent, as the contact coming back into the list is the answer. A failure is reported
// while the state still exists.
QCoro::Task<> ManageContactsScreenState::unarchiveContact(Contact contact)
{
    QPointer<ManageContactsScreenState> self(this);
    std::exception_ptr failure;
    try {
        co_await contactRepository_.unarchiveContact(contact.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        showBanner(u"Failed to restore: "_s + errorText(failure));
}

// Goes through check, question and deletion in that order, so nobody is asked to confirm something
// that would then be refused. The state is tested again after each wait, because the screen can be
// closed while a dialog is open; in that case nothing is deleted.
QCoro::Task<> ManageContactsScreenState::confirmDelete(Contact contact)
{
    QPointer<ManageContactsScreenState> self(this);
    const QString name = contact.displayName;
    // Read afresh, not from the tiles' book: money may have moved since the
    // book was opened, and a balance that cannot be read refuses too.
    const std::optional<ContactDeleteRefusal> refusal = co_await checkContactDeletable(contactRepository_, contact);
    if (!self)
        co_return;
    if (refusal) {
        co_await showContactDeleteRefusal(*refusal);
        co_return;
    }
    const bool confirmed = co_await confirmContactDelete(name);
    if (!self || !confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        co_await contactRepository_.deleteContact(contact.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showBanner(u"Failed to delete: "_s + errorText(failure));
    else
        showBanner(name + u" deleted"_s);
}

// Asks for an address, then adds a pending contact, sends the request, ties the two together and
// tells the other person. The address is prefilled from the member's profile and may be changed or
// emptied; an empty one still sends the invite inside the app, just without an e-mail.
QCoro::Task<> ManageContactsScreenState::inviteGroupMemberAsContact(User member)
{
    QPointer<ManageContactsScreenState> self(this);
    const QString name = memberName(member);

    auto* dialog = new AppDialog(u"Send contact invite"_s, defaultDialogParent(nullptr));
    dialog->setMessage(u"Invite "_s + name + u" to connect as your contact."_s);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(new QLabel(u"Email"_s, body));
    auto* field = new QLineEdit(member.email, body);
    field->setObjectName(u"inviteEmail"_s);
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    bodyLayout->addWidget(field);
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    // The button's callback holds guarded pointers to the dialog and the field. Should the field
    // be gone, the answer is an empty string, which is read further down as no address.
    QPointer<QLineEdit> fieldGuard(field);
    QPointer<AppDialog> dialogGuard(dialog);
    dialog->addButton(u"Send invite"_s, ButtonVariant::filled, [dialogGuard, fieldGuard] {
        if (dialogGuard)
            dialogGuard->finishWith(fieldGuard ? fieldGuard->text() : QString());
    });
    // No value means cancelled, while an empty text is a real answer. The two must stay apart, or
    // clearing the address would look like backing out.
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    if (!answer || !self)
        co_return;
    const QString address = answer->toString().trimmed();

    std::exception_ptr failure;
    try {
        const std::optional<User> me = co_await users_.getCurrentUser();
        if (!me)
            throw NoUserLoggedInError(u"Not signed in"_s);
        // Asked before anything is written, so that a repeated invite leaves neither a second
        // contact nor a second request behind.
        const bool pending = co_await requests_.hasPendingRequestTo(member.id);
        if (pending) {
            if (self)
                showBanner(u"You already have a pending request to "_s + name + u"."_s);
            co_return;
        }
        Contact contact(name, member.id);
        if (!address.isEmpty())
            contact.email = address;
        contact.invitedAt = Clock::now();
        contact.contactStatus = ContactRequestStatus::pending;
        // The order is fixed by the ids: the request carries the contact's id, so the contact has
        // to be stored first, and the request's own id can be written to the contact once the
        // request exists.
        const QString contactId = co_await contactRepository_.addContact(contact);
        // An empty photo address is sent as no photo, so the receiver does not have to tell the
        // two apart.
        const std::optional<QString> photo
            = me->photoUrl && !me->photoUrl->isEmpty() ? me->photoUrl : std::optional<QString>();
        const QString label = me->displayLabel();
        const QString requestId = co_await requests_.sendRequest(member.id, label, me->email, photo, contactId);
        co_await contactRepository_.updateContactStatus(contactId, requestId);
        if (!address.isEmpty()) {
            // By now the request stands, so a failed mail is logged and the invite goes on.
            // Without this inner catch it would be announced as a failed invite.
            try {
                const EmailService mail;
                co_await mail.sendContactRequestEmail(label, address);
            } catch (const std::exception& e) {
                log::logFailure(log::contacts(), u"ManageContactsScreenState.inviteGroupMemberAsContact", e);
            }
        }
        const AppNotificationRepository notifications;
        co_await notifications.sendTo(member.id,
            notice(u"contact_request"_s, u"New contact request"_s, label + u" wants to connect with you."_s,
                oneField(u"requesterUid"_s, me->id)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showBanner(u"Failed to send invite: "_s + errorText(failure));
    else
        showBanner(u"Contact invite sent to "_s + name + u"."_s);
}

// The name others read in notifications, taken from the signed-in account. A display name of
// blanks alone counts as missing and gives way to the e-mail address; with neither, or signed out,
// it is "Someone".
QString ManageContactsScreenState::ownName()
{
    const std::optional<platform::AuthUser> account = signedInAccount();
    if (!account)
        return u"Someone"_s;
    if (!account->displayName.trimmed().isEmpty())
        return account->displayName;
    if (!account->email.isEmpty())
        return account->email;
    return u"Someone"_s;
}

// Accepts first and sends the notice last, so the requester is not told of an acceptance that
// failed. The answered request is not removed from the list here; the request listener does that
// with its next delivery.
QCoro::Task<> ManageContactsScreenState::acceptRequest(ContactRequest request)
{
    QPointer<ManageContactsScreenState> self(this);
    std::exception_ptr failure;
    try {
        // The checked answer: the request is read back from the store and
        // what reaches either book is decided there, not by this record.
        co_await requests_.acceptRequest(request);
        const AppNotificationRepository notifications;
        co_await notifications.markReadByType(u"contact_request"_s);
        const QString name = ownName();
        co_await notifications.sendTo(request.requesterId,
            notice(u"contact_accepted"_s, u"Contact request accepted"_s, name + u" accepted your contact request."_s,
                oneField(u"accepterUid"_s, signedInUserId())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showBanner(u"Error: "_s + errorText(failure));
    else
        showBanner(u"Contact request accepted — "_s + request.requesterName
            + u" can now see your profile per your sharing settings."_s);
}

// Asks first, since declining informs the other person. Nothing is written unless the dialog is
// confirmed and the state still exists.
QCoro::Task<> ManageContactsScreenState::rejectRequest(ContactRequest request)
{
    QPointer<ManageContactsScreenState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Decline request"_s;
    options.message = u"Decline contact request from "_s + request.requesterName + u"?"_s;
    options.confirmText = u"Decline"_s;
    options.destructive = true;
    const std::optional<bool> confirmed = co_await showConfirmDialog(options);
    // Comparing the optional with true covers both ways of saying no: a dialog closed without an
    // answer has no value, a refusal holds false, and both end here.
    if (!self || confirmed != true)
        co_return;
    std::exception_ptr failure;
    try {
        co_await requests_.rejectRequest(request);
        const AppNotificationRepository notifications;
        co_await notifications.markReadByType(u"contact_request"_s);
        const QString name = ownName();
        co_await notifications.sendTo(request.requesterId,
            notice(u"contact_rejected"_s, u"Contact request declined"_s, name + u" declined your contact request."_s,
                oneField(u"rejecterUid"_s, signedInUserId())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    showBanner(failure ? u"Error: "_s + errorText(failure) : u"Request declined."_s);
}

// Runs the same steps as acceptRequest against the relationship store. The relation's label is
// read once at the start, because both the notice and the banner quote it.
QCoro::Task<> ManageContactsScreenState::acceptRelationshipRequest(RelationshipRequest request)
{
    QPointer<ManageContactsScreenState> self(this);
    const QString relation = label(request.relationship);
    std::exception_ptr failure;
    try {
        co_await relationshipRepository_.acceptRequest(request);
        const AppNotificationRepository notifications;
        co_await notifications.markReadByType(u"relationship_request"_s);
        const QString name = ownName();
        co_await notifications.sendTo(request.requesterId,
            notice(u"relationship_accepted"_s, u"Relationship accepted"_s,
                name + u" accepted your relationship as "_s + relation + u"."_s,
                oneField(u"accepterUid"_s, signedInUserId())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    showBanner(failure ? u"Error: "_s + errorText(failure) : u"Accepted — "_s + relation + u" recorded on both sides."_s);
}

// The counterpart of rejectRequest for relationships: question, rejection, marking the own notice
// read, then telling the requester, in that order.
QCoro::Task<> ManageContactsScreenState::rejectRelationshipRequest(RelationshipRequest request)
{
    QPointer<ManageContactsScreenState> self(this);
    const QString relation = label(request.relationship);
    ConfirmDialogOptions options;
    options.title = u"Decline relationship"_s;
    options.message = u"Decline "_s + request.requesterName + u"'s request to be your "_s + relation + u"?"_s;
    options.confirmText = u"Decline"_s;
    options.destructive = true;
    const std::optional<bool> confirmed = co_await showConfirmDialog(options);
    if (!self || confirmed != true)
        co_return;
    std::exception_ptr failure;
    try {
        co_await relationshipRepository_.rejectRequest(request);
        const AppNotificationRepository notifications;
        co_await notifications.markReadByType(u"relationship_request"_s);
        const QString name = ownName();
        co_await notifications.sendTo(request.requesterId,
            notice(u"relationship_rejected"_s, u"Relationship request declined"_s,
                name + u" declined your "_s + relation + u" relationship request."_s,
                oneField(u"rejecterUid"_s, signedInUserId())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    showBanner(failure ? u"Error: "_s + errorText(failure) : u"Request declined."_s);
}

QCoro::Task<> ManageContactsScreenState::dismissWelcome()
{
    QPointer<ManageContactsScreenState> self(this);
    co_await users_.saveWelcomeSeen(u"contacts"_s);
    if (!self)
        co_return;
    welcomeSeen_ = true;
    rebuildRows();
}

// Collects the other members of the user's groups, fetches their profiles and works out who is not
// yet a contact. It also ends the loading phase: until loading_ is false the progress row stays
// and the welcome cannot appear, so the signed-out path clears it as well.
QCoro::Task<> ManageContactsScreenState::loadGroupMembers()
{
    QPointer<ManageContactsScreenState> self(this);
    const QString uid = signedInUserId();
    if (uid.isEmpty()) {
        loading_ = false;
        rebuildRows();
        co_return;
    }
    // No value means the load failed and the earlier members are kept; an empty list is a real
    // result and replaces them.
    std::optional<std::vector<User>> users;
    try {
        const docstore::Query mine
            = ledger::groups().where(docstore::FieldPath(u"members"_s), docstore::Op::ArrayContains, uid);
        const docstore::QuerySnapshot groups = co_await mine.get();
        // The list keeps the order in which ids are met, the set keeps out repeats. Groups of me,
        // a, b and me, b, c give a, b, c: the own id is skipped and b is taken once.
        QStringList ids;
        QSet<QString> seen;
        for (const docstore::DocumentSnapshot& g : groups.docs()) {
            const docstore::Map data = g.data();
            if (const docstore::Array* members = fields::optArray(data, "members")) {
                for (const docstore::Value& v : *members) {
                    // Entries that are not text are passed over, so one malformed member does not
                    // cost the rest of the group.
                    if (!v.isString() || v.toString() == uid || seen.contains(v.toString()))
                        continue;
                    seen.insert(v.toString());
                    ids << v.toString();
                }
            }
        }
        // With no other members there is nothing to fetch, so the profile read and its time limit
        // are skipped.
        if (ids.isEmpty()) {
            users.emplace();
        } else {
            const std::chrono::milliseconds limit(kGroupMembersTimeoutMs);
            users = co_await usersWithin(ids, limit);
            // No answer in time becomes an empty list, so the screen stops loading and carries on
            // without the group section.
            if (!users)
                users.emplace();
        }
    } catch (const std::exception& e) {
        log::logFailure(log::contacts(), u"ManageContactsScreenState.loadGroupMembers", e);
    }
    if (!self)
        co_return;
    if (users)
        groupUsers_ = std::move(*users);
    // Reached after a logged failure too, so an unreadable group list does not leave the progress
    // row running.
    loading_ = false;
    updatePendingGroupMembers();
    rebuildRows();
}

// Takes the group members whose id no contact is linked to: with a linked and members a and b, b
// remains. Call it whenever contacts_ or groupUsers_ changes, followed by rebuildRows, as it sends
// no signal itself.
void ManageContactsScreenState::updatePendingGroupMembers()
{
    QSet<QString> linked;
    for (const Contact& c : contacts_) {
        if (c.linkedUid)
            linked.insert(*c.linkedUid);
    }
    pendingGroupMembers_.clear();
    for (const User& u : groupUsers_) {
        if (!linked.contains(u.id))
            pendingGroupMembers_.push_back(u);
    }
}

QCoro::Task<> ManageContactsScreenState::loadWelcomeState()
{
    QPointer<ManageContactsScreenState> self(this);
    const bool seen = co_await users_.getWelcomeSeen(u"contacts"_s);
    if (!self || seen)
        co_return;
    welcomeSeen_ = false;
    rebuildRows();
}

// Gives unlinked contacts a guest account, one after another, and stores the new id as their link.
// Contacts that already have a link are skipped, so a later opening carries on where an earlier
// one stopped.
QCoro::Task<> ManageContactsScreenState::migrateLocalContacts()
{
    const QString owner = signedInUserId();
    if (owner.isEmpty())
        co_return;
    // The key this run holds in the shared set at the moment. It is emptied after each finished
    // contact, so the clean-up at the end releases just the one whose work was cut short.
    QString current;
    try {
        const std::vector<Contact> all = co_await contactRepository_.getContacts();
        for (const Contact& c : all) {
            if (c.linkedUid)
                continue;
            // A declined request unlinked this contact on purpose; a guest
            // account would quietly stand in for the person who said no.
            if (c.contactStatus == ContactRequestStatus::rejected)
                continue;
            // The owner is part of the key because the set is shared by the whole process, in
            // which another account may sign in later.
            const QString key = owner + u'/' + c.id;
            if (migrating().contains(key))
                continue;
            // There is no wait between the test above and this insert, so another opening on the
            // same thread cannot slip in between and claim the same contact.
            migrating().insert(key);
            current = key;
            // An e-mail of blanks alone is passed as none; a real one is passed on as stored,
            // without trimming.
            const std::optional<QString> email = c.email && !c.email->trimmed().isEmpty() ? c.email : std::nullopt;
            const QString guest = co_await users_.createGuestUser(email, std::nullopt, c.displayName);
            Contact::Changes change;
            change.linkedUid = guest;
            const Contact linked = c.copyWith(change);
            co_await contactRepository_.updateContact(linked);
            // Released after the link is stored. From then on the linkedUid test keeps the contact
            // from being migrated again.
            migrating().remove(key);
            current.clear();
        }
    } catch (...) {
        // The first failure ends the migration silently; what was done stays.
    }
    // Lets a later opening try the failed contact again; a key left behind would block it until
    // the program ends.
    if (!current.isEmpty())
        migrating().remove(current);
}

// Runs at the start and again for each reload. Symbol and balances are fetched one after the
// other, and the balances on screen stay until the new book replaces them.
QCoro::Task<> ManageContactsScreenState::loadBalances()
{
    QPointer<ManageContactsScreenState> self(this);
    const UserRepository users;
    const QString code = co_await users.getDefaultCurrency();
    if (!self)
        co_return;
    currencySymbol_ = currencyFromCodeOrDefault(code).symbol;
    ContactBalanceBook book = co_await ContactBalanceBook::load();
    if (!self)
        co_return;
    // Has to come before the move below, since the group ids are read from the book that is then
    // moved away.
    followLedgers(book.groupIds());
    balances_ = std::move(book);
    rebuildRows();
}

// ---- The view -------------------------------------------------------------

namespace {

std::vector<HelpSection> helpSections()
{
    return {
        {u"person_add"_s, u"Adding a Contact"_s,
            u"Tap + to add a contact manually. Enter their name and details — if their email matches an existing app "
            "account the contact is linked automatically."_s},
        {u"link"_s, u"Linked vs Local Contacts"_s,
            u"Linked contacts are connected to a real app account and display whatever details that person chooses to "
            "share. Local contacts store details for people not yet on the app."_s},
        {u"group"_s, u"Group Sync"_s,
            u"Members of your shared groups appear in your contacts automatically. You do not need to add them "
            "separately."_s},
        {u"search"_s, u"Searching"_s,
            u"Use the search bar to filter contacts by name, email or phone number. The results update as you type."_s},
        {u"lock"_s, u"Privacy"_s,
            u"Each person controls which of their details are visible to contacts. Field visibility is configured in "
            "their own profile under Privacy Controls."_s},
    };
}

// The callback is used just in the form with a button; without one it is dropped and the guide is
// plain text. The hint follows the same choice, speaking of "more" contacts or of the first one.
EmptyStateGuideOptions welcomeGuide(bool withButton, std::function<void()> onContinue)
{
    EmptyStateGuideOptions o;
    o.icon = u"people"_s;
    o.title = u"Welcome to My Contacts"_s;
    o.description = u"Your personal directory of people you work with across the app — friends, family and colleagues "
                    "in one place."_s;
    o.points = {
        {u"link"_s, u"Linked contacts"_s,
            u"Connect to someone's app account and see the profile details they choose to share with you."_s},
        {u"contact_phone"_s, u"Local contacts"_s,
            u"Store details for people who aren't on the app yet — phone, email and social handles."_s},
        {u"group"_s, u"Group sync"_s,
            u"Members of your shared groups appear here automatically so you're always up to date."_s},
        {u"lock"_s, u"Privacy controls"_s,
            u"Each person controls what details they share with you via their own privacy settings."_s},
    };
    o.hint = withButton ? u"Tap + to add more contacts"_s : u"Tap + to add your first contact"_s;
    if (withButton)
        o.onContinue = std::move(onContinue);
    return o;
}

// Fixed, not measured from the guide, and used for both of its forms. Longer welcome text may need
// a larger number here.
constexpr int kWelcomeHeight = 620;

} // namespace

// Builds the state first, then the header, the list and the add button, and connects them last. No
// data is requested yet: that waits for the first showing.
ManageContactsScreen::ManageContactsScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"manageContactsScreen"_s);
    state_ = new ManageContactsScreenState(this);
    // The state is a child of the screen just like the widgets, so it can be destroyed before
    // them; the button callbacks therefore hold a guarded pointer.
    QPointer<ManageContactsScreenState> state(state_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header buttons: drawn for the header's dark gradient in every theme,
    // whatever colour the theme gives plain bars.
    auto* home = headerActionButton(u"house"_s, u"My Household"_s, u"householdButton"_s);
    connect(home, &QToolButton::clicked, this, [state] {
        if (state)
            state->openHousehold();
    });
    searchButton_ = headerActionButton(u"search"_s, u"Search"_s, u"searchButton"_s);
    searchField_ = new QLineEdit;
    searchField_->setObjectName(u"contactSearch"_s);
    searchField_->setPlaceholderText(u"Search..."_s);
    searchField_->setMinimumWidth(180);
    closeSearch_ = headerActionButton(u"close"_s, u"Close search"_s, u"closeSearchButton"_s);
    connect(searchButton_, &QToolButton::clicked, this, [state] {
        if (state)
            state->openSearch();
    });
    connect(closeSearch_, &QToolButton::clicked, this, [state] {
        if (state)
            state->closeSearch();
    });
    // textChanged also fires when code changes the field, not just for typing, which is why
    // refreshSearch blocks signals before clearing it.
    connect(searchField_, &QLineEdit::textChanged, this, [state](const QString& text) {
        if (state)
            state->setQuery(text);
    });

    AppHeaderOptions options;
    options.title = u"My Contacts"_s;
    options.subtitle = u"Your people"_s;
    // All four sit in the header from the beginning; refreshSearch shows either the search button
    // or the field with its close button.
    options.actions = {home, searchButton_, searchField_, closeSearch_};
    options.helpSections = helpSections();
    options.favourite = FavouriteConfig{u"contacts"_s, u"My Contacts"_s, u"contacts"_s, u"contacts"_s, {}, std::nullopt};
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    list_ = new TileList(body);
    list_->setObjectName(u"contactList"_s);
    bodyLayout->addWidget(list_);
    layout->addWidget(body, 1);

    // A child of the body but not part of its layout, so it floats over the list. The spacer row
    // keeps the last tile from being covered by it.
    auto* fab = new FloatingActionButton(u"person_add"_s, QString(), body);
    fab->setObjectName(u"addContactFab"_s);
    fab->setToolTip(u"Add contact"_s);
    fab_ = new DraggableFab(fab, 16, body);
    connect(fab, &QAbstractButton::clicked, this, [state] {
        if (state)
            state->openFind();
    });

    // Connected after the state's constructor has already built its first rows, so the two calls
    // below fetch what was signalled before anyone listened.
    connect(state_, &ManageContactsScreenState::changed, this, &ManageContactsScreen::refreshRows);
    connect(state_, &ManageContactsScreenState::searchingChanged, this, &ManageContactsScreen::refreshSearch);
    refreshSearch();
    refreshRows();
}

ManageContactsScreen::~ManageContactsScreen() = default;

QAbstractButton* ManageContactsScreen::addButton() const { return fab_ ? fab_->fab() : nullptr; }

// Qt sends a show event for each showing, for instance on return from another page. The flag
// limits start() to the first, so listeners and the migration are not set up twice.
void ManageContactsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void ManageContactsScreen::refreshSearch()
{
    const bool searching = state_->searching();
    searchButton_->setVisible(!searching);
    searchField_->setVisible(searching);
    closeSearch_->setVisible(searching);
    if (searching) {
        searchField_->setFocus();
    } else {
        // closeSearch has already emptied the query, so clearing the field must not run back into
        // the state through textChanged.
        const QSignalBlocker quiet(searchField_);
        searchField_->clear();
    }
}

// Passes the row count and two functions that look rows up by number in the state. It has to run
// after each change of the rows: an outdated count could ask for a row that is gone, and at()
// would throw.
void ManageContactsScreen::refreshRows()
{
    list_->setRows(
        static_cast<int>(state_->rows().size()), [this](int row) { return rowHeight(row); },
        [this](int row, QWidget* parent) { return buildRow(row, parent); });
}

// Heights are given by kind and must agree with what buildRow makes, for example 2 for the
// progress bar, which is fixed to 2 there.
int ManageContactsScreen::rowHeight(int row) const
{
    using Kind = DirectoryRow::Kind;
    const DirectoryRow& r = state_->rows().at(static_cast<size_t>(row));
    switch (r.kind) {
    case Kind::progress:
        return 2;
    case Kind::heading:
        return contact_tiles::kSectionHeaderHeight;
    case Kind::contactRequest:
        return contact_tiles::kRequestTileHeight;
    case Kind::relationshipRequest:
        return contact_tiles::kRelationshipTileHeight;
    case Kind::divider:
        // The divider's holder has margins of 4 above and 4 below, which leaves 1 for the line
        // itself.
        return 9;
    case Kind::contact: {
        // A contact's height depends on what its tile shows, so it is worked out from the same
        // tileContent that buildRow uses.
        const Contact& c = state_->contactsOf(r.section).at(static_cast<size_t>(r.index));
        return contact_tiles::contactTileHeight(state_->tileContent(c, r.section == DirectoryRow::Section::archived));
    }
    case Kind::groupMember:
        return contact_tiles::kGroupMemberTileHeight;
    case Kind::noMatch:
        return 64;
    case Kind::welcome:
        return kWelcomeHeight;
    case Kind::archiveToggle:
        return 48;
    case Kind::spacer:
        // Room under the last row for the add button.
        return kFloatingButtonClearance;
    }
    return 0;
}

// Makes the widget for one row. The row reference lasts until the next rebuild, so the callbacks
// capture copies of the record and not the row, its index or a reference into the state's lists. A
// click therefore acts on the person shown in the tile, even if the lists have moved on since.
QWidget* ManageContactsScreen::buildRow(int row, QWidget* parent)
{
    using Kind = DirectoryRow::Kind;
    QPointer<ManageContactsScreenState> state(state_);
    const DirectoryRow& r = state_->rows().at(static_cast<size_t>(row));
    switch (r.kind) {
    case Kind::progress: {
        auto* bar = new QProgressBar(parent);
        bar->setObjectName(u"loadingBar"_s);
        // Equal limits of zero make Qt draw a busy indicator without a percentage, which suits a
        // load of unknown length.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        return bar;
    }
    case Kind::heading:
        return new SectionHeader(r.text, parent);
    case Kind::contactRequest: {
        const ContactRequest request = state_->contactRequests().at(r.index);
        return new RequestTile(RequestTile::Kind::contact, contact_tiles::contactRequestTile(request),
            [state, request] {
                if (state)
                    runInBackground(state->acceptRequest(request), u"ManageContactsScreenState.acceptRequest"_s);
            },
            [state, request] {
                if (state)
                    runInBackground(state->rejectRequest(request), u"ManageContactsScreenState.rejectRequest"_s);
            },
            parent);
    }
    case Kind::relationshipRequest: {
        const RelationshipRequest request = state_->relationshipRequests().at(r.index);
        return new RequestTile(RequestTile::Kind::relationship, contact_tiles::relationshipRequestTile(request),
            [state, request] {
                if (state)
                    runInBackground(state->acceptRelationshipRequest(request),
                        u"ManageContactsScreenState.acceptRelationshipRequest"_s);
            },
            [state, request] {
                if (state)
                    runInBackground(state->rejectRelationshipRequest(request),
                        u"ManageContactsScreenState.rejectRelationshipRequest"_s);
            },
            parent);
    }
    case Kind::divider: {
        auto* holder = new QWidget(parent);
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(16, 4, 16, 4);
        l->addWidget(new Divider(holder));
        return holder;
    }
    case Kind::contact: {
        const bool archived = r.section == DirectoryRow::Section::archived;
        const Contact contact = state_->contactsOf(r.section).at(static_cast<size_t>(r.index));
        ContactTile::Callbacks callbacks;
        callbacks.onTap = [state, contact, archived] {
            if (state)
                state->tapContact(contact, archived);
        };
        // A tile gets either archive or restore, depending on its section, while delete is offered
        // in both.
        if (!archived) {
            callbacks.onArchive = [state, contact] {
                if (state)
                    runInBackground(state->archiveContact(contact), u"ManageContactsScreenState.archiveContact"_s);
            };
        } else {
            callbacks.onRestore = [state, contact] {
                if (state)
                    runInBackground(state->unarchiveContact(contact), u"ManageContactsScreenState.unarchiveContact"_s);
            };
        }
        callbacks.onDelete = [state, contact] {
            if (state)
                runInBackground(state->confirmDelete(contact), u"ManageContactsScreenState.confirmDelete"_s);
        };
        return new ContactTile(state_->tileContent(contact, archived), std::move(callbacks), parent);
    }
    case Kind::groupMember: {
        const User member = state_->pendingGroupMembers().at(static_cast<size_t>(r.index));
        return new GroupMemberTile(contact_tiles::groupMemberTile(member), [state, member] {
            if (state)
                runInBackground(state->inviteGroupMemberAsContact(member),
                    u"ManageContactsScreenState.inviteGroupMemberAsContact"_s);
        }, parent);
    }
    case Kind::noMatch: {
        auto* label = new QLabel(r.text, parent);
        label->setObjectName(u"noMatch"_s);
        label->setAlignment(Qt::AlignCenter);
        setTextTone(label, TextTone::muted);
        return label;
    }
    case Kind::welcome: {
        auto* guide = new EmptyStateGuide(welcomeGuide(r.welcomeWithButton, [state] {
            if (state)
                runInBackground(state->dismissWelcome(), u"ManageContactsScreenState.dismissWelcome"_s);
        }), parent);
        guide->setObjectName(u"contactsWelcome"_s);
        return guide;
    }
    case Kind::archiveToggle: {
        auto* toggle = new QPushButton(parent);
        toggle->setObjectName(u"archiveToggle"_s);
        setButtonVariant(toggle, ButtonVariant::text);
        toggle->setText(r.text);
        toggle->setIcon(icon(state_->archiveExpanded() ? u"expand_less"_s : u"expand_more"_s));
        // Mirroring the button puts the arrow behind the label; the style sheet below sets the
        // text's alignment and indent.
        toggle->setLayoutDirection(Qt::RightToLeft);
        toggle->setStyleSheet(u"QPushButton { text-align: left; padding-left: 16px; }"_s);
        connect(toggle, &QPushButton::clicked, this, [state] {
            if (state)
                state->toggleArchive();
        });
        return toggle;
    }
    case Kind::spacer:
        // The spacer needs no widget, as its height alone keeps the room free.
        return nullptr;
    }
    return nullptr;
}

namespace {

// The contact goes in as a coroutine argument, copied before the first wait, because the caller's
// reference need not last until the page closes. The page's result is dropped: a deletion made
// there reaches this list through the contact listener.
void defaultOpenDetail(const Contact& contact)
{
    runInBackground(
        [](Contact c) -> QCoro::Task<> {
            auto* page = new ContactDetailScreen(std::move(c), ContactRepository());
            static_cast<void>(co_await Navigator::instance().push(page));
        }(contact),
        u"ManageContactsScreen.openDetail"_s);
}

void defaultOpenForm(const Contact& contact)
{
    runInBackground(showContactFormSheet(ContactRepository(), contact), u"ManageContactsScreen.showAddEditSheet"_s);
}

} // namespace

} // namespace orvello
