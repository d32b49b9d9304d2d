/*
 * Turns a tapped notice into its effect: the type text is mapped to a kind, and the kind decides
 * between opening a screen, asking for an answer in a dialog, or doing nothing. The coroutines
 * take the tap by value, so the notice and the host pointer stay available across their waits. The
 * host can disappear during a wait, so it is tested again before use, and banners and screens are
 * dropped once it has gone. Invitations and accepted proposals are checked against the stored
 * household or item, not the notice alone. Failures in the answer flows become a banner, while
 * those of the other flows end in the log.
 */
#include "app/features/notifications/message_centre_tap_actions.h"

#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/household.h"
#include "app/shared/models/relationship.h"
#include "app/shared/models/user.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/service_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace orvello {

namespace {

using docstore::Map;

// These travel as the result values of the dialog buttons. The tap handlers compare an answer with
// the accept value alone, so a further button with another value would be handled as a decline.
const QString kAccept = QStringLiteral("accept");
const QString kDecline = QStringLiteral("decline");

// Everything one tap needs, copied out of the actions object so that the
// tap outlives it.
struct Tap {
    // Becomes null by itself when the host is destroyed, so it has to be tested after each wait
    // before it is dereferenced.
    QPointer<MessageCentreHost> host;
    MessageCentreTapActions::OpenScreen open;
    AppNotification notice;
};

// An exception_ptr cannot be inspected directly, so the failure is thrown again and sorted by the
// catch clauses. They are tried in order: a service error gives its own message, other standard
// exceptions give their what() text read as UTF-8, and anything else is left to the log's
// description.
QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::ServiceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return log::describe(failure);
    }
}

// A tap whose host has gone finishes silently. The text is dropped here, so callers may report a
// result after a wait without testing the host themselves.
void banner(const Tap& tap, const QString& text)
{
    if (tap.host)
        BannerQueue::instance().show(text);
}

void showError(const Tap& tap, const std::exception_ptr& failure)
{
    banner(tap, QStringLiteral("Error: ") + errorText(failure));
}

// Follows the same rule as the banner: once the host has gone, no screen is pushed over whatever
// the user is looking at now.
void open(const Tap& tap, const QString& screen, const QVariantMap& params)
{
    if (tap.host)
        tap.open(screen, params);
}

// A text of the notice's data; empty when missing, empty or not a text.
QString dataText(const Map& data, const char* key)
{
    return fields::optString(data, key).value_or(QString());
}

// The fallback also replaces a text that is present but empty, because the two-argument form gives
// an empty string for that case as well as for a missing key.
QString dataText(const Map& data, const char* key, const QString& fallback)
{
    const QString text = dataText(data, key);
    return text.isEmpty() ? fallback : text;
}

// Lets an optional argument of a store write be absent instead of an empty text, as the notes and
// the update note of a proposal need.
std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

// The relationship whose stored name is exactly `name`; none otherwise.
std::optional<Relationship> relationshipNamed(const QString& name)
{
    // The search walks the enum by number, so it relies on the values running from 0 without gaps
    // and on `other` being the last. A relationship added after `other` would never be found here.
    for (int i = 0; i <= int(Relationship::other); ++i) {
        const Relationship r = Relationship(i);
        if (relationshipName(r) == name)
            return r;
    }
    return std::nullopt;
}

// One label-value row of an answer dialog.
QWidget* infoRow(const QString& label, const QString& value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    auto* name = new QLabel(label + QStringLiteral(":"));
    name->setObjectName(QStringLiteral("infoLabel"));
    name->setTextFormat(Qt::PlainText);
    setTextStyle(name, TextRole::bodySmall);
    setTextTone(name, TextTone::muted);
    // The same width in each row makes the values of a dialog start in one column.
    name->setFixedWidth(90);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* text = new QLabel(value);
    text->setObjectName(QStringLiteral("infoValue"));
    // The values are what the requester typed.
    text->setTextFormat(Qt::PlainText);
    setTextStyle(text, TextRole::labelMedium);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name, 0, Qt::AlignTop);
    // The stretch of 1 gives the value the width left over beside the label, within which a long
    // text wraps.
    layout->addWidget(text, 1, Qt::AlignTop);
    return row;
}

using Rows = std::vector<std::pair<QString, QString>>;

// A dialog answered with Decline (red) or Accept; closing it answers
// nothing.
AppDialog* answerDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
    const Rows& rows)
{
    auto* dialog = new AppDialog(title, parent);
    dialog->setObjectName(objectName);
    dialog->setMessage(message);
    // Without rows the dialog keeps just its message and buttons, as in the household invitation.
    // No empty body is added.
    if (!rows.empty()) {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const auto& [label, value] : rows)
            layout->addWidget(infoRow(label, value));
        dialog->setBody(body);
    }
    dialog->addResultButton(QStringLiteral("Decline"), ButtonVariant::destructiveText, QVariant(kDecline));
    dialog->addResultButton(QStringLiteral("Accept"), ButtonVariant::filled, QVariant(kAccept));
    return dialog;
}

// Accept, Decline, or none when the dialog closed without an answer. An
// answer given just as the screen closes is still written (and shows
// nothing), as every other write whose screen has gone.
QCoro::Task<std::optional<QString>> ask(AppDialog* dialog)
{
    const std::optional<QString> answer = co_await showAppDialog<QString>(dialog);
    co_return answer;
}

// Awaits `task`, keeping the first failure in `failure` instead of
// throwing, so that writes started together are all awaited.
QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& failure)
{
    // The failure is written through a reference, so the caller's variable must live until this
    // task has finished. A later failure does not replace the first one.
    try {
        co_await std::move(task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

// ---- Filing and opening ------------------------------------------------------

QCoro::Task<> archiveThenOpen(Tap tap, QString screen, QVariantMap params)
{
    // The archiving comes first and is awaited: if it throws, the screen does not open and the
    // failure passes to the caller. The host is tested again inside open, since it may have gone
    // during the write.
    if (!tap.host)
        co_return;
    const QPointer<MessageCentreHost> host = tap.host;
    co_await host->archiveItem(tap.notice.id);
    open(tap, screen, params);
}

// The tapped item and every unarchived turn notice of the game, together;
// the lobby opens only when all succeeded, unless failures are ignored.
QCoro::Task<> gameTap(Tap tap, QStringList turnTypes, QString lobby, bool ignoreFailures)
{
    if (!tap.host)
        co_return;
    const AppNotificationRepository notices;
    const QPointer<MessageCentreHost> host = tap.host;
    // A QCoro task starts running when it is called, so the writes are all under way before the
    // first is awaited. Tapping a battleships notice gives two of them, one for the item's id and
    // one for the turn type; a word search notice gives three, because it has two turn types.
    std::vector<QCoro::Task<>> writes;
    writes.push_back(host->archiveItem(tap.notice.id));
    for (const QString& type : turnTypes)
        writes.push_back(notices.archiveByType(type));
    std::exception_ptr failure;
    // The loop goes on after a failure, so no write is left unawaited when this coroutine ends.
    // Throwing from the first failed one would drop the tasks behind it.
    for (QCoro::Task<>& write : writes)
        co_await settle(std::move(write), failure);
    // With ignoreFailures set, the failure is dropped here without reaching the log in run, and
    // the lobby opens even though a notice may still be unarchived.
    if (failure && !ignoreFailures)
        std::rethrow_exception(failure);
    const QVariantMap none;
    open(tap, lobby, none);
}

// Describes the signed-in user as the member to show, with the group taken from the notice. With
// no account the uid is empty, and a missing display name becomes "Me". The viewer is passed as a
// plain member, never as an admin.
QVariantMap tripMemberParams(const Map& data)
{
    const std::optional<platform::AuthUser> me = signedInAccount();
    QVariantMap params;
    params.insert(QStringLiteral("groupId"), dataText(data, "groupId"));
    params.insert(QStringLiteral("groupName"), dataText(data, "groupName", QStringLiteral("Your trip")));
    params.insert(QStringLiteral("memberUid"), me ? me->uid : QString());
    const QString name = me ? me->displayName : QString();
    params.insert(QStringLiteral("memberName"), name.isEmpty() ? QStringLiteral("Me") : name);
    params.insert(QStringLiteral("viewerIsAdmin"), false);
    params.insert(QStringLiteral("viewerIsMember"), true);
    return params;
}

QCoro::Task<> todoTap(Tap tap)
{
    // Without a list there is nothing to open, and the item then stays unread. Unlike the contact
    // and game taps, this one keeps the item in the inbox and just marks it read.
    const QString listId = dataText(tap.notice.data, "listId");
    if (listId.isEmpty())
        co_return;
    const QString listName = dataText(tap.notice.data, "listName", QStringLiteral("Tasks"));
    // An item already read skips the write and opens at once. For an unread one the store is
    // written before the local list changes, so a failed write leaves the item shown as unread and
    // the list closed.
    if (!tap.notice.isRead) {
        const AppNotificationRepository notices;
        co_await notices.markRead(tap.notice.id);
        if (!tap.host)
            co_return;
        tap.host->showAsRead(tap.notice.id);
    }
    QVariantMap params;
    params.insert(QStringLiteral("listId"), listId);
    params.insert(QStringLiteral("listName"), listName);
    params.insert(QStringLiteral("colorValue"), MessageCentreTapActions::kTodoListColour);
    open(tap, screens::kTodoListDetail, params);
}

// After an answer has been written: the item is read, and the banner says
// what happened.
QCoro::Task<> markAnswered(Tap tap, QString doneText)
{
    // The store write comes before the local change, so the inbox never shows as read what the
    // store refused. If the host goes during the write, the item is still marked read in the store
    // and the rest is skipped.
    const AppNotificationRepository notices;
    co_await notices.markRead(tap.notice.id);
    if (!tap.host)
        co_return;
    tap.host->showAsRead(tap.notice.id);
    banner(tap, doneText);
}

// ---- Household invitation ------------------------------------------------------

// The household, when it still lists `me` as invited.
QCoro::Task<std::optional<Household>> openInvitation(QString householdId, QString me)
{
    try {
        checkId(householdId);
    } catch (const std::exception&) {
        co_return std::nullopt; // no household can have such an id
    }
    const HouseholdRepository households;
    const std::optional<Household> household = co_await households.getHousehold(householdId);
    // A missing household, a signed-out user and a user no longer among the pending members all
    // give the same result, which the caller reports as an invitation that is no longer open.
    if (!household || me.isEmpty() || !household->pendingMemberUids.contains(me))
        co_return std::nullopt;
    co_return household;
}

// Whether the notice has been read plays no part here: the household's stored list of pending
// members decides if there is still something to answer. The lookup therefore comes before the
// dialog, so the user is not asked about a closed invitation.
QCoro::Task<> householdTap(Tap tap)
{
    const QString householdId = dataText(tap.notice.data, "householdId");
    if (householdId.isEmpty() || !tap.host)
        co_return;
    std::optional<Household> household;
    std::exception_ptr failure;
    try {
        household = co_await openInvitation(householdId, signedInUserId());
    } catch (...) {
        failure = std::current_exception();
    }
    // The lookup was a wait, and the dialog below takes its parent from the host, so the host must
    // be tested again before that.
    if (!tap.host)
        co_return;
    if (failure) {
        showError(tap, failure);
        co_return;
    }
    if (!household) {
        banner(tap, QStringLiteral("Error: This invitation is no longer open."));
        co_return;
    }

    // The name comes from the stored household, not from the notice, and is copied so that the
    // dialog and the closing banner show the same one. The inviter's name is the notice's own
    // text.
    const QString name = household->name;
    const QString inviter = dataText(tap.notice.data, "ownerName", QStringLiteral("Someone"));
    AppDialog* dialog = answerDialog(tap.host->view(), QStringLiteral("householdInviteDialog"),
        QStringLiteral("Join ") + quoted(name) + QStringLiteral("?"),
        inviter + QStringLiteral(" has invited you to join their household."), Rows());
    const std::optional<QString> answer = co_await ask(dialog);
    // Closing the dialog writes nothing and leaves the notice as it was, so it can be tapped
    // again.
    if (!answer)
        co_return;
    const bool accepted = *answer == kAccept;

    // The answer is written before the notice is marked read. If the answer fails, the mark is
    // skipped, the error is shown, and the invitation can be tried again from the same notice.
    try {
        const HouseholdRepository households;
        if (accepted)
            co_await households.acceptHouseholdInvite(householdId);
        else
            co_await households.rejectHouseholdInvite(householdId);
        const QString done = accepted ? QStringLiteral("You've joined ") + quoted(name) + QStringLiteral(".")
                                      : QStringLiteral("Invitation declined.");
        co_await markAnswered(tap, done);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showError(tap, failure);
}

// ---- Net-worth co-ownership ------------------------------------------------------

Rows coOwnershipRows(const Map& data)
{
    // The amount is worked out from the unrounded share, while the percentage is shown rounded. A
    // value of 10000 with a share of 33.4 reads "33%  (£3,340)", not £3,300. The share falls back
    // to 50, so a value of 250000 alone reads "50%  (£125,000)".
    const double value = fields::number(data, "currentValue", 0);
    const double share = fields::number(data, "coOwnerShare", 50);
    Rows rows;
    rows.emplace_back(QStringLiteral("Total value"), tapMoneyText(value));
    rows.emplace_back(QStringLiteral("Your share"),
        QString::number(qint64(std::round(share))) + QStringLiteral("%  (") + tapMoneyText(value * share / 100)
            + QStringLiteral(")"));
    const QString notes = dataText(data, "notes");
    if (!notes.isEmpty())
        rows.emplace_back(QStringLiteral("Notes"), notes);
    return rows;
}

// The inviting owner as the store knows them: the item's owner with the
// name and address of their profile, the notice's words only where the
// profile has none.
struct Owner {
    QString uid;
    QString name;
    QString email;
};

// The address is kept only when it contains an @, because the accept flow puts the owner's name in
// that field when neither the profile nor the notice has an address. An owner "Sam" without one
// gets a contact with no email instead of the email "Sam". A relationship text that matches no
// stored name leaves the relationship unset.
Contact ownerContact(const Owner& owner, const Map& data)
{
    Contact contact(owner.name, owner.uid);
    if (owner.email.contains(QLatin1Char('@')))
        contact.email = owner.email;
    contact.relationship = relationshipNamed(dataText(data, "coOwnerRelationship"));
    contact.createdAt = Clock::now();
    return contact;
}

// The owner joins the contact book unless they are in it already: an
// existing contact keeps everything its owner gave it.
QCoro::Task<> addOwnerContact(Owner owner, Map data)
{
    const ContactRepository contacts;
    // The uid is tried first and the address second, which also finds a contact entered by email
    // without a uid. The @ test keeps a name standing in for the address out of the email search.
    std::optional<Contact> existing = co_await contacts.findByUid(owner.uid);
    if (!existing && owner.email.contains(QLatin1Char('@')))
        existing = co_await contacts.findByEmail(owner.email);
    if (existing)
        co_return;
    const Contact contact = ownerContact(owner, data);
    static_cast<void>(co_await contacts.upsertContact(contact));
}

// The item an invitation is about, when it names the user as its co-owner
// and its owner sent the notice; otherwise the answer is refused with
// `refusal`, so that nobody else's notice accepts or turns down an owner's
// real invitation.
QCoro::Task<NetWorthItem> invitingItem(Tap tap, QString itemId, QString refusal)
{
    const QString me = signedInUserId();
    const NetWorthRepository netWorth;
    const std::optional<NetWorthItem> item = co_await netWorth.getItem(itemId);
    if (!item)
        throw docstore::StoreError::notFound(QStringLiteral("Item not found"));
    // Both tests need a non-empty uid, so a signed-out user or a notice without a sender is
    // refused instead of matching a blank field of the item.
    const bool invited = !me.isEmpty() && item->coOwnerUid == me;
    const bool sentByOwner = !tap.notice.senderUid.isEmpty() && tap.notice.senderUid == item->userId;
    if (!invited || !sentByOwner)
        throw docstore::StoreError(QStringLiteral("permission-denied"), refusal);
    co_return *item;
}

// The order matters: the invitation is checked before anything is written, and the acceptance is
// written before the contact, so a refused or failed acceptance adds nobody to the contact book.
// The owner's uid comes from the stored item, not from the notice.
QCoro::Task<> acceptCoOwnership(Tap tap, QString itemId)
{
    const Map& data = tap.notice.data;
    const NetWorthRepository netWorth;
    const QString refusal = QStringLiteral("Not authorised to accept this co-ownership invitation");
    QCoro::Task<NetWorthItem> check = invitingItem(tap, itemId, refusal);
    const NetWorthItem item = co_await std::move(check);

    Owner owner;
    owner.uid = item.userId;
    const UserRepository users;
    const std::optional<User> profile = co_await users.getUserById(owner.uid);
    owner.name = profile ? profile->displayLabel() : dataText(data, "ownerName", QStringLiteral("Someone"));
    // Three sources are tried in turn: the profile's address, the notice's address, then the
    // owner's name. The result may therefore be no address at all, which the contact steps allow
    // for with their @ test.
    if (profile && !profile->email.isEmpty())
        owner.email = profile->email;
    else
        owner.email = dataText(data, "ownerEmail", owner.name);

    co_await netWorth.acceptCoOwnership(itemId, owner.email, owner.uid);
    co_await addOwnerContact(owner, data);
}

QCoro::Task<> coOwnershipTap(Tap tap)
{
    const Map& data = tap.notice.data;
    const QString itemId = dataText(data, "itemId");
    // A read notice counts as answered, since markAnswered marks it read after either answer, so a
    // second tap does not ask again.
    if (tap.notice.isRead || itemId.isEmpty() || !tap.host)
        co_return;
    const QString itemName = dataText(data, "itemName", QStringLiteral("an item"));
    const QString ownerName = dataText(data, "ownerName", QStringLiteral("Someone"));
    AppDialog* dialog = answerDialog(tap.host->view(), QStringLiteral("coOwnershipDialog"), itemName,
        ownerName + QStringLiteral(" has invited you to co-own this item."), coOwnershipRows(data));
    const std::optional<QString> answer = co_await ask(dialog);
    if (!answer)
        co_return;

    std::exception_ptr failure;
    try {
        QString done;
        if (*answer == kAccept) {
            co_await acceptCoOwnership(tap, itemId);
            done = QStringLiteral("Co-ownership accepted — ") + quoted(itemName)
                + QStringLiteral(" added to your net worth.");
        } else {
            const QString refusal = QStringLiteral("Not authorised to decline this co-ownership invitation");
            QCoro::Task<NetWorthItem> check = invitingItem(tap, itemId, refusal);
            // The item itself is not needed for a decline. The check is awaited for its exception,
            // which stops the rejection below from being written for someone else's invitation.
            static_cast<void>(co_await std::move(check));
            const NetWorthRepository netWorth;
            co_await netWorth.rejectCoOwnership(itemId);
            done = QStringLiteral("Invitation declined.");
        }
        co_await markAnswered(tap, done);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showError(tap, failure);
}

// ---- Net-worth update proposal -------------------------------------------------

Rows proposalRows(const Map& data)
{
    Rows rows;
    rows.emplace_back(QStringLiteral("New value"), tapMoneyText(fields::number(data, "currentValue", 0)));
    const QString notes = dataText(data, "notes");
    if (!notes.isEmpty())
        rows.emplace_back(QStringLiteral("Notes"), notes);
    const QString updateNote = dataText(data, "updateNote");
    if (!updateNote.isEmpty())
        rows.emplace_back(QStringLiteral("Update note"), updateNote);
    return rows;
}

// The roles are the reverse of an invitation: the signed-in user must own the item and the sender
// must be its co-owner. The item is read again after the answer, so a co-owner who has changed
// since the notice was sent is refused. The values written are those carried by the notice.
QCoro::Task<> applyProposal(Tap tap, QString itemId)
{
    const Map& data = tap.notice.data;
    const QString me = signedInUserId();
    const NetWorthRepository netWorth;
    const std::optional<NetWorthItem> item = co_await netWorth.getItem(itemId);
    if (!item)
        throw docstore::StoreError::notFound(QStringLiteral("Item not found"));
    const bool mine = !me.isEmpty() && item->userId == me;
    const bool sentByCoOwner = !tap.notice.senderUid.isEmpty() && item->coOwnerUid == tap.notice.senderUid;
    if (!mine || !sentByCoOwner)
        throw docstore::StoreError(
            QStringLiteral("permission-denied"), QStringLiteral("Not authorised to apply this update"));

    // Stays empty when the notice carries no loan map, which keeps "no loan details" apart from an
    // empty map.
    std::optional<Map> loanDetails;
    if (const Map* loan = fields::optMap(data, "loanDetails"))
        loanDetails = *loan;
    const QString name = dataText(data, "name", QStringLiteral("an item"));
    const std::optional<QString> notes = nonEmpty(dataText(data, "notes"));
    const QString type = dataText(data, "type", QStringLiteral("otherAsset"));
    const double value = fields::number(data, "currentValue", 0);
    const std::optional<QString> updateNote = nonEmpty(dataText(data, "updateNote"));
    co_await netWorth.applyUpdateProposal(itemId, loanDetails, name, notes, type, value, updateNote);
}

QCoro::Task<> proposalTap(Tap tap)
{
    const Map& data = tap.notice.data;
    const QString itemId = dataText(data, "itemId");
    if (itemId.isEmpty() || !tap.host)
        co_return;
    const QString proposer = dataText(data, "proposerName", QStringLiteral("Your co-owner"));
    const QString name = dataText(data, "name", QStringLiteral("an item"));
    AppDialog* dialog = answerDialog(tap.host->view(), QStringLiteral("updateProposalDialog"),
        QStringLiteral("Update: ") + name, proposer + QStringLiteral(" has proposed an update."), proposalRows(data));
    const std::optional<QString> answer = co_await ask(dialog);
    if (!answer)
        co_return;

    std::exception_ptr failure;
    try {
        QString done;
        if (*answer == kAccept) {
            co_await applyProposal(tap, itemId);
            done = QStringLiteral("Update applied to your record.");
        } else {
            // A decline makes no write to the item and needs no check against it; the notice is
            // still marked read below.
            done = QStringLiteral("Update declined — your record unchanged.");
        }
        co_await markAnswered(tap, done);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showError(tap, failure);
}

// ---- Routing -------------------------------------------------------------------

enum class TapKind { contacts, household, coOwnership, proposal, todo, battleships, connect4, wordSearch, trip, none };

// The match is exact and case-sensitive, with no prefixes, so a new notice type has to be added to
// a list in kindOf before a tap on it does anything.
bool isOneOf(const QString& type, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

// Invites and turn notices of a game share one kind, since both lead to its lobby. The four word
// search types share one as well. A new kind also needs its case in route.
TapKind kindOf(const QString& type)
{
    if (isOneOf(type, {"contact_request", "contact_accepted", "contact_rejected", "relationship_request",
                          "relationship_accepted", "relationship_rejected"}))
        return TapKind::contacts;
    if (type == QLatin1String("household_invite"))
        return TapKind::household;
    if (type == QLatin1String("net_worth_coowner_invite"))
        return TapKind::coOwnership;
    if (type == QLatin1String("net_worth_update_proposal"))
        return TapKind::proposal;
    if (isOneOf(type, {"todo_task_added", "todo_comment_added"}))
        return TapKind::todo;
    if (isOneOf(type, {"battleships_invite", "battleships_turn"}))
        return TapKind::battleships;
    if (isOneOf(type, {"connect4_invite", "connect4_turn"}))
        return TapKind::connect4;
    if (isOneOf(type, {"ws_duel_invite", "ws_duel_turn", "ws_realtime_invite", "ws_realtime_turn"}))
        return TapKind::wordSearch;
    if (type == QLatin1String("trip_admin_entered"))
        return TapKind::trip;
    // Location arrivals, medical access notices and types this build does
    // not know leave the item as it is.
    return TapKind::none;
}

// Each handler is awaited here and not left running by itself, so what it throws reaches the catch
// in run.
QCoro::Task<> route(Tap tap)
{
    const QVariantMap none;
    switch (kindOf(tap.notice.type)) {
    case TapKind::contacts:
        co_await archiveThenOpen(tap, screens::kManageContacts, none);
        break;
    case TapKind::household:
        co_await householdTap(tap);
        break;
    case TapKind::coOwnership:
        co_await coOwnershipTap(tap);
        break;
    case TapKind::proposal:
        co_await proposalTap(tap);
        break;
    case TapKind::todo:
        co_await todoTap(tap);
        break;
    case TapKind::battleships: {
        // Just the turn type is cleared as a group. A tapped invite is archived by its own id, and
        // other open invites stay in the inbox.
        const QStringList turns(QStringLiteral("battleships_turn"));
        co_await gameTap(tap, turns, screens::kBattleshipsLobby, false);
        break;
    }
    case TapKind::connect4: {
        const QStringList turns(QStringLiteral("connect4_turn"));
        co_await gameTap(tap, turns, screens::kConnect4Lobby, false);
        break;
    }
    case TapKind::wordSearch: {
        QStringList turns;
        turns << QStringLiteral("ws_duel_turn") << QStringLiteral("ws_realtime_turn");
        // Word search is the one game that ignores failures: its lobby opens even when a notice
        // could not be archived.
        co_await gameTap(tap, turns, screens::kWordSearchDuelLobby, true);
        break;
    }
    case TapKind::trip: {
        const QVariantMap params = tripMemberParams(tap.notice.data);
        co_await archiveThenOpen(tap, screens::kTripMemberDetail, params);
        break;
    }
    case TapKind::none:
        break;
    }
}

// The last stop for failures: the task handed to the caller does not pass on what the route threw.
// The dialog flows have already shown their own errors by then, so what arrives here is mostly
// from the archive and mark-read writes of the other taps, which get a log entry but no banner.
QCoro::Task<> run(Tap tap)
{
    try {
        co_await route(tap);
    } catch (...) {
        log::logFailure(log::ui(), u"MessageCentreTapActions.onTap", std::current_exception());
    }
}

// Takes its arguments by value because it runs on after the caller has returned, when references
// to the caller's texts would no longer be valid.
QCoro::Task<> pushScreen(QString screen, QVariantMap params)
{
    static_cast<void>(co_await ScreenRegistry::instance().push(std::move(screen), std::move(params)));
}

} // namespace

// Rounds to whole pounds, with halves going away from zero, and puts the sign before the pound
// mark: 1234.5 gives "£1,235" and -1234.5 gives "-£1,235". The sign is taken after rounding, so
// -0.4 becomes "£0" and not "-£0". The fixed locale keeps the grouping the same whatever the
// system's language.
QString tapMoneyText(double amount)
{
    const qint64 whole = qint64(std::round(amount));
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const QString digits = uk.toString(whole < 0 ? -whole : whole);
    return (whole < 0 ? QStringLiteral("-£") : QStringLiteral("£")) + digits;
}

MessageCentreTapActions::MessageCentreTapActions(QPointer<MessageCentreHost> host, OpenScreen openScreen)
    : host_(std::move(host))
    , openScreen_(std::move(openScreen))
{
    // An empty function would throw when called, so it is replaced by a push through the screen
    // registry. The push runs in the background because OpenScreen returns nothing to await, and
    // the lambda captures nothing, so copies of it do not depend on this object.
    if (!openScreen_) {
        openScreen_ = [](const QString& screen, const QVariantMap& params) {
            runInBackground(pushScreen(screen, params), QStringLiteral("MessageCentreTapActions.open"));
        };
    }
}

// This is a plain function that returns run's task, not a coroutine itself. The members are copied
// before that task starts, so nothing in it reaches back to this object after the call.
QCoro::Task<> MessageCentreTapActions::onTap(AppNotification notification)
{
    Tap tap;
    tap.host = host_;
    tap.open = openScreen_;
    tap.notice = std::move(notification);
    return run(std::move(tap));
}

} // namespace orvello
