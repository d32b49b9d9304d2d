/*
 * Runs the household screen: a state object reads the signed-in user's household, or the invite
 * waiting for them, and carries out the changes, while a widget draws whatever the state holds.
 * Data flows one way. A click starts a task on the state, the task calls a repository, and the
 * `changed` signal makes the widget rebuild its content from the state's getters. Most changes end
 * with a fresh load rather than a local edit of the household. The state is a child of the widget
 * and can die while a task is suspended, so tasks hold a QPointer to it and test that before
 * touching members again.
 */
#include "app/features/household/household_screen.h"

#include "app/features/contacts/screens/contact_detail_screen.h"
#include "app/features/household/contact_invite_screen.h"
#include "app/features/household/household_widgets.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;
using household_widgets::actionButton;
using household_widgets::ClickableRow;
using household_widgets::failureText;
using household_widgets::banner;
using household_widgets::userName;
using household_widgets::letterAvatar;
using household_widgets::relationshipBox;
using household_widgets::relationshipChoiceOf;
using household_widgets::styledLabel;

namespace {


// The contact made for a member who is not in the book yet.
Contact memberContact(const QString& uid, const std::optional<User>& profile, const QString& shownName)
{
    Contact contact(profile ? profile->displayLabel() : shownName, uid);
    // The id is emptied because this contact has not been stored yet. openMemberProfile adds it
    // and then looks it up by uid instead of relying on this object.
    contact.id = QString();
    if (profile && !profile->email.isEmpty())
        contact.email = profile->email;
    return contact;
}

// The union of members and invited uids, handed to the contact invite screen as the people to
// leave out. A uid in both lists counts once. Invited e-mail addresses are not included, because
// the set holds uids.
QSet<QString> invitedOrMembers(const Household& household)
{
    QSet<QString> ids;
    for (const QString& uid : household.members)
        ids.insert(uid);
    for (const QString& uid : household.pendingMemberUids)
        ids.insert(uid);
    return ids;
}

// Returns at once while the page is pushed in a background task. The contact goes in as a
// parameter of the coroutine, so it is copied into the coroutine's frame and does not depend on
// the caller's reference.
void defaultOpenContact(const Contact& contact)
{
    runInBackground(
        [](Contact c) -> QCoro::Task<> {
            auto* page = new ContactDetailScreen(std::move(c), ContactRepository());
            static_cast<void>(co_await Navigator::instance().push(page));
        }(contact),
        u"HouseholdScreen.openMemberProfile"_s);
}

// Unlike defaultOpenContact this is awaited by its caller: inviteFromContacts reloads the
// household when the task ends, so the push must be awaited here and not left running in the
// background.
QCoro::Task<> defaultOpenContactInvite(QString householdId, QSet<QString> excluded)
{
    auto* page = new ContactInviteScreen(std::move(householdId), std::move(excluded), HouseholdRepository());
    static_cast<void>(co_await Navigator::instance().push(page));
}

} // namespace

// Turns the outcome of an invitation into the banner text. The address appears just in the `added`
// case; the other texts speak of the person without naming them.
QString emailInviteBanner(InviteResult result, const QString& address)
{
    switch (result) {
    case InviteResult::added:
        return address + u" added to your household."_s;
    case InviteResult::pending:
        return u"Invite sent — they'll see it when they open the app."_s;
    case InviteResult::pendingEmailSent:
        return u"Invite sent — they'll receive an email to sign up."_s;
    case InviteResult::alreadyMember:
        return u"That person is already a member."_s;
    case InviteResult::inAnotherHousehold:
        return u"That person is already in a household."_s;
    }
    // Reached by a value outside the cases above. The switch has no default label, so a compiler
    // that warns about unhandled enumerators can point here when one is added.
    return {};
}

namespace {

// An empty relationship means "clear it", which is stated through clearRelationship as well, so
// the copy does not have to read a removal out of an empty optional.
Contact withRelationship(const Contact& contact, std::optional<Relationship> relationship)
{
    Contact::Changes changes;
    changes.relationship = relationship;
    changes.clearRelationship = !relationship.has_value();
    return contact.copyWith(changes);
}

} // namespace

// Handles three answers: nothing chosen writes nothing, a chosen relationship is stored, and a
// choice without a relationship clears the stored one. The arguments are taken by value because
// the coroutine may outlive the caller's variables.
QCoro::Task<> saveRelationship(ContactRepository contacts, Contact contact, RelationshipChoice choice)
{
    if (!choice.chosen)
        co_return;
    const Contact changed = withRelationship(contact, choice.relationship);
    const bool clear = !choice.relationship.has_value();
    // Linked contacts go through their own repository call, which takes the clearing as a flag.
    // Other contacts are updated as a whole record, where the clearing is expressed by how empty
    // fields are treated.
    if (contact.linkedUid) {
        co_await contacts.updateLinkedContactContext(changed, clear);
    } else {
        // The record was just read whole, so the only field it lacks that
        // the store may hold is the relationship being cleared.
        const ContactRepository::EmptyFields empty
            = clear ? ContactRepository::EmptyFields::remove : ContactRepository::EmptyFields::keepStored;
        co_await contacts.updateContact(changed, empty);
    }
}

// ---- The state ----------------------------------------------------------

HouseholdScreenState::HouseholdScreenState(QObject* parent)
    : QObject(parent)
{
    // Default destinations. The methods that use them test the function first, so an empty one
    // opens nothing instead of throwing std::bad_function_call.
    navigation_.openContact = defaultOpenContact;
    navigation_.openContactInvite = defaultOpenContactInvite;
}

HouseholdScreenState::~HouseholdScreenState() = default;

// Starts the first load once; later calls return at the flag. Reloading goes through load()
// directly.
void HouseholdScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(load(), u"HouseholdScreenState.load"_s);
}

// Reads everything into local variables and publishes them together after the last await. Until
// then the getters still give the previous household, and a failed load leaves it in place. The
// first `changed` brings up the spinner, the last one takes it down again.
QCoro::Task<> HouseholdScreenState::load()
{
    // Each co_await may hand control back to the event loop, and the screen can be closed
    // meanwhile. The pointer turns null when this object is destroyed, so it is tested after an
    // await before any member is used.
    QPointer<HouseholdScreenState> self(this);
    loading_ = true;
    emit changed();
    std::optional<QString> householdId;
    std::optional<Household> household;
    std::optional<QString> pendingId;
    std::optional<QString> pendingName;
    QMap<QString, QString> names;
    // The exception is kept and dealt with after the try block, so the one check of `self` below
    // covers success and failure alike.
    std::exception_ptr failure;
    try {
        householdId = co_await users_.getHouseholdId();
        if (!self)
            co_return;
        // The waiting invite is looked up when the profile names no household. With a household,
        // pendingId stays empty and an invite from an earlier load is cleared when the results are
        // published.
        if (!householdId) {
            pendingId = co_await users_.getPendingHouseholdInviteId();
        } else {
            household = co_await households_.getHousehold(*householdId);
            if (!self)
                co_return;
            if (household) {
                // One lookup serves members and invited users, because shownName is used for both
                // lists. People invited by e-mail have no uid here and are shown by their address.
                const QStringList ids = household->members + household->pendingMemberUids;
                const std::vector<User> people = co_await users_.getUsersByIds(ids);
                for (const User& person : people) {
                    const QString name = userName(person);
                    // A user without a name is left out of the map, which makes shownName fall
                    // back to the uid instead of showing an empty row.
                    if (!name.isEmpty())
                        names.insert(person.id, name);
                }
            }
        }
        if (!self)
            co_return;
        // Fetching the inviting household's name is an extra. Its own try block logs a
        // std::exception and carries on, so the invitation is still shown when the name cannot be
        // read. A name made of blanks counts as none.
        if (pendingId) {
            // An invitee may not be allowed to read the household, or it
            // may be gone: the card then names no household.
            try {
                const std::optional<Household> inviting = co_await households_.getHousehold(*pendingId);
                if (inviting && !inviting->name.trimmed().isEmpty())
                    pendingName = inviting->name;
            } catch (const std::exception& e) {
                log::logFailure(log::ui(), u"HouseholdScreenState.load", e);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on both paths before `changed` goes out, otherwise the refresh would draw the
    // spinner again and nothing would remove it.
    loading_ = false;
    if (failure) {
        banner(u"Could not load household: "_s + failureText(failure));
        emit changed();
        co_return;
    }
    // No await lies between these assignments and the signal, so a refresh sees the id, the
    // household, the invite and the names of one and the same load.
    householdId_ = householdId;
    household_ = household;
    pendingInviteId_ = pendingId;
    pendingHouseholdName_ = pendingName;
    memberNames_ = names;
    emit changed();
}

QString HouseholdScreenState::currentUserId() const { return signedInUserId(); }

// The test for an empty user id matters when nobody is signed in: without it, a household with an
// empty createdBy would match and show the owner's buttons.
bool HouseholdScreenState::isOwner() const
{
    const QString me = currentUserId();
    return household_ && !me.isEmpty() && household_->createdBy == me;
}

QString HouseholdScreenState::title() const { return household_ ? household_->name : u"My Household"_s; }

QString HouseholdScreenState::invitationText() const
{
    // The name is missing when the inviting household could not be read, was gone or had a blank
    // name; the text then does without it.
    if (pendingHouseholdName_)
        return u"You've been invited to join \""_s + *pendingHouseholdName_ + u"\"!"_s;
    return u"You've been invited to join a household!"_s;
}

// Falls back to the uid itself for someone whose profile was not found or has no name.
QString HouseholdScreenState::shownName(const QString& uid) const { return memberNames_.value(uid, uid); }

// Counts joined members; people still invited are counted in pendingHeading.
QString HouseholdScreenState::membersHeading() const
{
    return u"Members (%1)"_s.arg(household_ ? household_->members.size() : 0);
}

// Adds both kinds of open invite: two invited uids and one e-mail address give 3, and the heading
// "Pending invites (3)". Zero also tells managementView to leave the whole card out.
int HouseholdScreenState::pendingCount() const
{
    if (!household_)
        return 0;
    return static_cast<int>(household_->pendingMemberUids.size() + household_->invitedEmails.size());
}

QString HouseholdScreenState::pendingHeading() const { return u"Pending invites (%1)"_s.arg(pendingCount()); }

// "anna" gives "A" and an empty name gives "?". For a member shown by uid the letter comes from
// the uid.
QString HouseholdScreenState::avatarLetter(const QString& shownName)
{
    return shownName.isEmpty() ? u"?"_s : shownName.left(1).toUpper();
}

// Static, with nothing taken from the loaded household, so the same sections serve owners, members
// and people without a household.
std::vector<HelpSection> HouseholdScreenState::helpSections()
{
    return {
        {u"add_home"_s, u"Creating a Household"_s,
            u"Tap \"Create Household\" to set up a new shared household. Give it a name — this is what invited "
            "members will see when they receive their invitation."_s},
        {u"person_add"_s, u"Inviting Members"_s,
            u"Tap \"Invite Member\" and enter their email address. They will appear as a pending member until they "
            "accept. Once accepted, they gain access to all shared household resources."_s},
        {u"mark_email_read"_s, u"Accepting an Invitation"_s,
            u"When someone invites you to their household, a prompt appears at the top of this screen. Tap "
            "\"Accept\" to join, or \"Decline\" to refuse the invitation."_s},
        {u"share"_s, u"Shared Resources"_s,
            u"Household members share access to shopping lists, to-do lists, and budget tracking that are linked "
            "to the household. Changes made by any member are visible to everyone in real time."_s},
        // Deleting leaves the lists and groups with their members, so the
        // help promises no more than that.
        {u"logout"_s, u"Leaving or Disbanding"_s,
            u"Use \"Leave household\" at the bottom of this screen to leave if you are a member. As the owner, "
            "use \"Delete household\" to disband it: the household, its open invitations and its budget history "
            "are removed for everyone, while shared lists and groups stay with their members."_s},
    };
}

// The signal makes the view rebuild its content, which is how buttons become disabled and enabled
// again: they read busy() while being created. A change of busy_ without the signal would leave
// the old buttons as they were.
void HouseholdScreenState::setBusy(bool busy)
{
    busy_ = busy;
    emit changed();
}

// The common path for a change: mark busy, run it, report a failure in a banner, reload on
// success. Returns true once the change itself has gone through and false if it threw or the state
// died meanwhile. `change` is a by-value parameter, so the callable and its captures live in this
// coroutine's frame until the awaited task has ended.
QCoro::Task<bool> HouseholdScreenState::runChange(std::function<QCoro::Task<>()> change)
{
    QPointer<HouseholdScreenState> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await change();
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before setBusy, which writes a member and emits a signal.
    if (!self)
        co_return false;
    setBusy(false);
    // A failed change skips the reload and leaves the household shown as it was.
    if (failure) {
        banner(u"Error: "_s + failureText(failure));
        co_return false;
    }
    // load() reports its own failure in a banner, so the result stays true: the change was made
    // even if reading it back failed. No member is touched after this await, hence no further
    // check of `self`.
    co_await load();
    co_return true;
}

QCoro::Task<> HouseholdScreenState::createHouseholdDialog()
{
    QPointer<HouseholdScreenState> self(this);
    TextInputDialogOptions options;
    options.title = u"Create household"_s;
    options.label = u"Household name"_s;
    options.initialText = u"My Household"_s;
    options.confirmText = u"Create"_s;
    const std::optional<QString> name = co_await showTextInputDialog(options);
    // An empty optional means the dialog gave no name, and nothing is created. A blank name is
    // passed on, since createHousehold puts the default in its place.
    if (!self || !name)
        co_return;
    co_await createHousehold(*name);
}

// The name is trimmed first: " Villa " becomes "Villa", while three spaces become empty and end up
// as "My Household".
QCoro::Task<> HouseholdScreenState::createHousehold(QString name)
{
    const QString trimmed = name.trimmed();
    const QString chosen = trimmed.isEmpty() ? u"My Household"_s : trimmed;
    const HouseholdRepository households = households_;
    // The inner lambda is a coroutine without captures that receives its values as parameters.
    // Parameters are copied into the coroutine frame, whereas captures stay in the lambda object
    // and could be gone when the coroutine resumes. It also drops the result of createHousehold to
    // fit the signature runChange expects.
    std::function<QCoro::Task<>()> change = [households, chosen]() -> QCoro::Task<> {
        return [](HouseholdRepository repo, QString n) -> QCoro::Task<> {
            static_cast<void>(co_await repo.createHousehold(n));
        }(households, chosen);
    };
    static_cast<void>(co_await runChange(change));
}

// Accepts the waiting invite, then marks its notices as read. A std::exception from the second
// step is logged inside the change and does not reach runChange, so the reload that shows the
// joined household still takes place.
QCoro::Task<> HouseholdScreenState::join()
{
    if (!pendingInviteId_ || busy_)
        co_return;
    // Copied because the reload inside runChange replaces pendingInviteId_.
    const QString id = *pendingInviteId_;
    const HouseholdRepository households = households_;
    std::function<QCoro::Task<>()> change = [households, id]() -> QCoro::Task<> {
        return [](HouseholdRepository repo, QString h) -> QCoro::Task<> {
            co_await repo.acceptHouseholdInvite(h);
            // Joined already: an unread notice left behind is not worth an
            // error over the joined household.
            try {
                const AppNotificationRepository notifications;
                co_await notifications.markReadByType(u"household_invite"_s);
            } catch (const std::exception& e) {
                log::logFailure(log::ui(), u"HouseholdScreenState.join", e);
            }
        }(households, id);
    };
    static_cast<void>(co_await runChange(change));
}

// Does its own busy handling instead of using runChange, because no reload is needed: after a
// refusal the two pending fields are simply emptied.
QCoro::Task<> HouseholdScreenState::decline()
{
    if (!pendingInviteId_ || busy_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const QString id = *pendingInviteId_;
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await households_.rejectHouseholdInvite(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setBusy(false);
        banner(u"Error: "_s + failureText(failure));
        co_return;
    }
    // Emptied before setBusy, whose signal redraws the view; in the other order the invitation
    // card would be drawn once more with its buttons enabled.
    pendingInviteId_.reset();
    pendingHouseholdName_.reset();
    setBusy(false);
}

// Builds a form with an address and a relationship, and waits for its answer. Both values travel
// in one QVariantMap, so they can be read after the dialog and its fields are gone.
QCoro::Task<> HouseholdScreenState::inviteByEmailDialog()
{
    QPointer<HouseholdScreenState> self(this);
    auto* dialog = new AppDialog(u"Invite by email"_s, defaultDialogParent(nullptr));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(u"Email address"_s, body));
    auto* field = new QLineEdit(body);
    field->setObjectName(u"emailField"_s);
    field->setPlaceholderText(u"name@example.com"_s);
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(field);
    auto* caption = new QLabel(u"Relationship"_s, body);
    setTextTone(caption, TextTone::muted);
    column->addWidget(caption);
    QComboBox* box = relationshipBox(std::nullopt, body);
    column->addWidget(box);
    dialog->setBody(body);
    // Cancel finishes without a value, which arrives below as an empty answer and ends the method.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    QPointer<AppDialog> dialogGuard(dialog);
    QPointer<QLineEdit> fieldGuard(field);
    QPointer<QComboBox> boxGuard(box);
    // The callback holds guarded pointers to the dialog and both inputs, and does nothing once one
    // of them has been destroyed.
    dialog->addButton(u"Invite"_s, ButtonVariant::filled, [dialogGuard, fieldGuard, boxGuard] {
        if (!dialogGuard || !fieldGuard || !boxGuard)
            return;
        QVariantMap answer;
        answer[u"email"_s] = fieldGuard->text().trimmed();
        answer[u"relationship"_s] = boxGuard->currentData();
        dialogGuard->finishWith(answer);
    });
    field->setFocus();
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    if (!self || !answer)
        co_return;
    const QVariantMap values = answer->toMap();
    const QString address = values.value(u"email"_s).toString();
    // Pressing Invite with nothing but blanks in the field closes the dialog and sends nothing.
    if (address.isEmpty())
        co_return;
    co_await inviteByEmail(address, relationshipChoiceOf(values.value(u"relationship"_s)));
}

// Works without runChange because it needs the repository's result, which decides the banner text.
// On success the banner comes first, then the optional relationship, then the reload.
QCoro::Task<> HouseholdScreenState::inviteByEmail(QString address, RelationshipChoice choice)
{
    const QString trimmed = address.trimmed();
    if (!householdId_ || trimmed.isEmpty() || busy_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const QString id = *householdId_;
    setBusy(true);
    std::exception_ptr failure;
    // A starting value that is not read after a failure: the error path returns before the result
    // is used.
    InviteResult result = InviteResult::pending;
    try {
        result = co_await households_.inviteByEmail(trimmed, id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        banner(u"Error: "_s + failureText(failure));
        co_return;
    }
    banner(emailInviteBanner(result, trimmed));
    // The invite has gone out by now, so the relationship is saved in a background task that
    // neither delays the reload nor undoes anything if it fails. Nothing is saved when no contact
    // has this address. The coroutine works on copies and does not touch the state, so it may run
    // on after the screen closes.
    if (choice.chosen) {
        runInBackground(
            [](QString email, RelationshipChoice picked) -> QCoro::Task<> {
                const ContactRepository contacts;
                const std::optional<Contact> contact = co_await contacts.findByEmail(email);
                if (contact)
                    co_await saveRelationship(contacts, *contact, picked);
            }(trimmed, choice),
            u"HouseholdScreenState.inviteByEmail"_s);
    }
    co_await load();
}

QCoro::Task<> HouseholdScreenState::inviteFromContacts()
{
    if (!householdId_ || !household_ || !navigation_.openContactInvite)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    // Copied into the coroutine frame, since navigation_ is a member and would be destroyed with
    // this object while the opened screen is still being awaited.
    const std::function<QCoro::Task<>(QString, QSet<QString>)> open = navigation_.openContactInvite;
    const QString id = *householdId_;
    // A snapshot taken before the screen opens; people invited while it is open are not added to
    // it.
    const QSet<QString> excluded = invitedOrMembers(*household_);
    co_await open(id, excluded);
    if (!self)
        co_return;
    // Reloads whether or not someone was invited, because the awaited task returns nothing that
    // would tell.
    co_await load();
}

// Withdraws an invitation sent to an address. Note the order of arguments: revokeInvite takes the
// address first and the household id second, the reverse of revokePendingUidInvite and
// removeMember. All are QStrings, so the compiler would not notice a swap.
QCoro::Task<> HouseholdScreenState::revokeEmailInvite(QString address)
{
    if (!householdId_ || busy_)
        co_return;
    const HouseholdRepository households = households_;
    const QString id = *householdId_;
    // This lambda is no coroutine; it returns the repository's task. The repository copy it
    // captures stays alive with `change` in runChange's frame while that task is awaited.
    std::function<QCoro::Task<>()> change = [households, address, id]() { return households.revokeInvite(address, id); };
    static_cast<void>(co_await runChange(change));
}

// The counterpart of revokeEmailInvite for an invited user with an account, so it passes a uid,
// and the household id comes first.
QCoro::Task<> HouseholdScreenState::revokePendingUser(QString uid)
{
    if (!householdId_ || busy_)
        co_return;
    const HouseholdRepository households = households_;
    const QString id = *householdId_;
    std::function<QCoro::Task<>()> change = [households, uid, id]() { return households.revokePendingUidInvite(id, uid); };
    static_cast<void>(co_await runChange(change));
}

// Removes without asking. The button on a member's row goes through removeMemberDialog, which asks
// and then calls this.
QCoro::Task<> HouseholdScreenState::removeMember(QString uid)
{
    if (!householdId_ || busy_)
        co_return;
    const HouseholdRepository households = households_;
    const QString id = *householdId_;
    std::function<QCoro::Task<>()> change = [households, uid, id]() { return households.removeMember(id, uid); };
    static_cast<void>(co_await runChange(change));
}

// A blank name is ignored here, whereas createHousehold replaces it with a default: an existing
// household already has a name to keep.
QCoro::Task<> HouseholdScreenState::rename(QString name)
{
    const QString trimmed = name.trimmed();
    if (!householdId_ || trimmed.isEmpty() || busy_)
        co_return;
    const HouseholdRepository households = households_;
    const QString id = *householdId_;
    std::function<QCoro::Task<>()> change = [households, trimmed, id]() { return households.renameHousehold(id, trimmed); };
    static_cast<void>(co_await runChange(change));
}

namespace {

// Two steps, the second an invitation: once the first has gone through the
// screen no longer shows the truth, so a failure of the second reloads.
enum class ResendStep { revoke, invite, done };

} // namespace

// Withdraws an invite or a membership and then invites the same person again. `who` is an e-mail
// address for emailInvite and a uid for the other two kinds. The two calls are separate, so the
// method keeps track of how far it got.
QCoro::Task<> HouseholdScreenState::reinvite(Reinvite kind, QString who, QString doneText)
{
    if (!householdId_ || busy_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const QString id = *householdId_;
    setBusy(true);
    std::exception_ptr failure;
    // Moves forward after each completed call. If the withdrawal throws, it is still `revoke`:
    // banner, no reload. If the invitation throws, it is `invite`: banner and reload. If neither
    // throws, it is `done`: reload and then doneText.
    ResendStep step = ResendStep::revoke;
    try {
        switch (kind) {
        case Reinvite::emailInvite:
            co_await households_.revokeInvite(who, id);
            break;
        case Reinvite::pendingUser:
            co_await households_.revokePendingUidInvite(id, who);
            break;
        case Reinvite::member:
            co_await households_.removeMember(id, who);
            break;
        }
        step = ResendStep::invite;
        // Must follow the switch above and use the matching kind of identity. A removed member is
        // invited by uid, like a pending user, and so has to accept again.
        if (kind == Reinvite::emailInvite)
            static_cast<void>(co_await households_.inviteByEmail(who, id));
        else
            static_cast<void>(co_await households_.inviteContactByUid(id, who));
        step = ResendStep::done;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure)
        banner(u"Error: "_s + failureText(failure));
    // Nothing was changed when the first call failed, so what the screen shows still holds and no
    // reload is needed.
    if (step == ResendStep::revoke)
        co_return;
    co_await load();
    // load() also returns when the state has been destroyed, so `self` is tested once more. After
    // a failure the error banner has been shown already, and the success text is left out.
    if (!self || failure)
        co_return;
    banner(doneText);
}

QCoro::Task<> HouseholdScreenState::resendEmailInvite(QString address)
{
    const QString done = u"Invite resent to "_s + address;
    co_await reinvite(Reinvite::emailInvite, address, done);
}

QCoro::Task<> HouseholdScreenState::resendPendingUser(QString uid)
{
    const QString done = u"Invite resent to "_s + shownName(uid);
    co_await reinvite(Reinvite::pendingUser, uid, done);
}

// The text is put together before the removal, while the name map still belongs to the household
// with this member in it.
QCoro::Task<> HouseholdScreenState::revokeAndResendMember(QString uid)
{
    const QString done = shownName(uid) + u" removed and re-invited"_s;
    co_await reinvite(Reinvite::member, uid, done);
}

QCoro::Task<> HouseholdScreenState::removeMemberDialog(QString uid)
{
    QPointer<HouseholdScreenState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Remove member"_s;
    options.message = u"Remove "_s + shownName(uid) + u" from the household?"_s;
    options.confirmText = u"Remove"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // Comparing an optional with `true` also covers the dismissed dialog: an empty answer is not
    // equal to true, so it counts as a no, just like an explicit false.
    if (!self || answer != true)
        co_return;
    co_await removeMember(uid);
}

// Offers the current name for editing. Blank input and the busy state are dealt with in rename().
QCoro::Task<> HouseholdScreenState::renameDialog()
{
    if (!household_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    TextInputDialogOptions options;
    options.title = u"Rename household"_s;
    options.label = u"Name"_s;
    options.initialText = household_->name;
    options.confirmText = u"Save"_s;
    const std::optional<QString> name = co_await showTextInputDialog(options);
    if (!self || !name)
        co_return;
    co_await rename(*name);
}

// Opens the contact that belongs to a member, and creates it first if the book has none. An empty
// uid and the user's own are ignored.
QCoro::Task<> HouseholdScreenState::openMemberProfile(QString uid)
{
    if (uid.isEmpty() || uid == currentUserId() || busy_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const QString name = shownName(uid);
    std::optional<Contact> found;
    std::exception_ptr failure;
    setBusy(true);
    try {
        const ContactRepository contacts;
        found = co_await contacts.findByUid(uid);
        // After adding, the contact is looked up again so that the page gets the stored record,
        // not the one built here with an empty id. A missing profile is no obstacle: memberContact
        // then uses the name shown on the row.
        if (!found) {
            const std::optional<User> profile = co_await users_.getUserById(uid);
            const Contact made = memberContact(uid, profile, name);
            static_cast<void>(co_await contacts.addContact(made));
            found = co_await contacts.findByUid(uid);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        banner(u"Error: "_s + failureText(failure));
        co_return;
    }
    // `found` can still be empty if the second lookup finds nothing, in which case no page opens.
    if (found && navigation_.openContact)
        navigation_.openContact(*found);
}

// Adds the household's members to the user's contacts and reports how many were new. It has a flag
// of its own, syncing_, so the other buttons stay usable meanwhile and a second click on this one
// is ignored. The household is not altered, hence no reload.
QCoro::Task<> HouseholdScreenState::syncMembersToContacts()
{
    if (!householdId_ || syncing_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const QString id = *householdId_;
    syncing_ = true;
    emit changed();
    int added = 0;
    std::exception_ptr failure;
    try {
        const ContactRepository contacts;
        added = co_await contacts.syncHouseholdMembers(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // One banner per outcome, with the failure tested first because `added` is still 0 then and
    // would otherwise read as "already in your contacts". With 3 new contacts the text is "3
    // members added to your contacts."
    if (failure)
        banner(u"Sync failed: "_s + failureText(failure));
    else if (added == 0)
        banner(u"All members are already in your contacts."_s);
    else if (added == 1)
        banner(u"1 member added to your contacts."_s);
    else
        banner(QString::number(added) + u" members added to your contacts."_s);
    syncing_ = false;
    emit changed();
}

namespace {

// A confirmation whose confirming button has a colour of its own.
QCoro::Task<bool> confirmInColour(QString title, QString message, QString confirmText, QColor colour)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(nullptr));
    dialog->setMessage(message);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, QVariant(false));
    QPushButton* confirm = dialog->addResultButton(confirmText, ButtonVariant::filled, QVariant(true));
    confirm->setStyleSheet(u"QPushButton { background-color: %1; color: white; }"_s.arg(cssColor(colour)));
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    // Cancel yields false and a dialog closed without an answer yields an empty optional; both
    // come out as false.
    co_return answer && answer->toBool();
}

} // namespace

// Asks first, then leaves through runChange, whose reload decides which view comes next.
QCoro::Task<> HouseholdScreenState::leaveDialog()
{
    if (!householdId_ || busy_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const bool leave = co_await confirmInColour(u"Leave household"_s, u"You will no longer see shared lists or budgets."_s,
        u"Leave"_s, household_widgets::kLeaveColour);
    // The household id is tested again because a load may have finished while the dialog was open
    // and emptied it; it is dereferenced just below.
    if (!self || !leave || !householdId_)
        co_return;
    const HouseholdRepository households = households_;
    const QString id = *householdId_;
    std::function<QCoro::Task<>()> change = [households, id]() { return households.leaveHousehold(id); };
    static_cast<void>(co_await runChange(change));
}

// Follows the same steps as leaveDialog, with the theme's error colour on the confirming button.
// The view offers it to the owner.
QCoro::Task<> HouseholdScreenState::deleteDialog()
{
    if (!householdId_ || busy_)
        co_return;
    QPointer<HouseholdScreenState> self(this);
    const bool confirmed = co_await confirmInColour(u"Delete household"_s,
        u"All members will be removed. Shared lists will no longer be visible to others. This cannot be undone."_s,
        u"Delete"_s, AppThemes::current().colors.error);
    if (!self || !confirmed || !householdId_)
        co_return;
    const HouseholdRepository households = households_;
    const QString id = *householdId_;
    std::function<QCoro::Task<>()> change = [households, id]() { return households.deleteHousehold(id); };
    static_cast<void>(co_await runChange(change));
}

// ---- The view -------------------------------------------------------------


HouseholdScreen::HouseholdScreen(QWidget* parent)
    : QWidget(parent)
{
    // The order matters here: rebuildHeader reads the state, so the state is created first, and
    // the header enters the layout before the scroll area so that it sits on top. The state is a
    // child of this widget and is destroyed with it.
    setObjectName(u"householdScreen"_s);
    state_ = new HouseholdScreenState(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildHeader();
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_->addWidget(scroll_, 1);
    // Connected before the first load can start, which happens in showEvent. The direct call to
    // refresh() below draws the initial content without waiting for a signal.
    connect(state_, &HouseholdScreenState::changed, this, &HouseholdScreen::refresh);
    refresh();
}

HouseholdScreen::~HouseholdScreen() = default;

// Loading starts when the screen is first shown, not when it is constructed. Show events come
// again each time the widget reappears, so the flag limits this to the first.
void HouseholdScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Called on each refresh, but replaces the header just when the title or the ownership differs
// from what it was built with. Both are remembered for that comparison, so anything else that
// should alter the header has to join it.
void HouseholdScreen::rebuildHeader()
{
    const QString title = state_->title();
    const bool owner = state_->isOwner();
    if (header_ && title == headerTitle_ && owner == headerOwner_)
        return;
    headerTitle_ = title;
    headerOwner_ = owner;
    AppHeaderOptions options;
    options.title = title;
    options.helpSections = HouseholdScreenState::helpSections();
    if (owner) {
        auto* rename = new QToolButton;
        rename->setObjectName(u"renameHouseholdButton"_s);
        // The header's strip sits on the brand gradient in every theme.
        rename->setIcon(icon(u"edit"_s, Qt::white));
        rename->setIconSize(QSize(22, 22));
        rename->setAutoRaise(true);
        rename->setToolTip(u"Rename household"_s);
        // The click handler goes through a guarded pointer and starts the dialog as a background
        // task, because a slot cannot await it. The buttons in the views below follow the same
        // pattern.
        const QPointer<HouseholdScreenState> state(state_);
        connect(rename, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->renameDialog(), u"HouseholdScreenState.renameDialog"_s);
        });
        options.actions = {rename};
    }
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"householdHeader"_s);
    header_ = swapAppHeader(layout_, header_, header);
}

// Builds the whole content anew from the state: a spinner while loading, the invitation view
// without a household, the management view otherwise. Nothing is updated in place, so a widget in
// the content must not hold anything that has to survive a `changed` signal.
void HouseholdScreen::refresh()
{
    rebuildHeader();
    auto* content = new QWidget;
    content->setObjectName(u"householdContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    if (state_->loading()) {
        auto* spinner = new Spinner(content);
        spinner->setObjectName(u"householdSpinner"_s);
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (!state_->household()) {
        column->addWidget(noHouseholdView(content));
        column->addStretch(1);
    } else {
        column->addWidget(managementView(content));
        column->addStretch(1);
    }
    // Later: the click that led here may belong to the old content.
    QWidget* old = scroll_->takeWidget();
    // setWidget deletes the widget the area still owns, at once. Taking the old one out beforehand
    // is what allows its deletion to be postponed.
    scroll_->setWidget(boundedColumn(content, PageWidth::List));
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Points at the inner widget, not at the bounded column around it that the scroll area holds.
    content_ = content;
}

// `s` is read while the view is being built; the click handlers keep the guarded `state` instead,
// as they run later.
QWidget* HouseholdScreen::noHouseholdView(QWidget* parent)
{
    const HouseholdScreenState& s = *state_;
    const QPointer<HouseholdScreenState> state(state_);
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(12);
    column->addWidget(iconLabel(u"home"_s, 72, AppThemes::current().colors.primary, view), 0, Qt::AlignHCenter);
    QLabel* heading = styledLabel(u"Household sharing"_s, TextRole::headlineSmall, view);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    QLabel* text = styledLabel(
        u"Create a household to share shopping lists, to-do lists, and budget limits with the people you live with."_s,
        TextRole::bodyMedium, view);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    setTextTone(text, TextTone::muted);
    column->addWidget(text);

    // The invitation card is an addition, not a replacement: the button for creating a household
    // stays below it.
    if (s.pendingInviteId()) {
        auto* card = new Card(Card::Variant::filled, view);
        card->setObjectName(u"invitationCard"_s);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 16, 16, 12);
        inner->setSpacing(10);
        auto* line = new QHBoxLayout;
        line->addWidget(iconLabel(u"mail"_s, 24, AppThemes::current().colors.primary, card));
        QLabel* invitation = styledLabel(s.invitationText(), TextRole::titleMedium, card);
        invitation->setObjectName(u"invitationText"_s);
        invitation->setWordWrap(true);
        line->addWidget(invitation, 1);
        inner->addLayout(line);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton* decline = actionButton(u"Decline"_s, "declineButton", ButtonVariant::text, card);
        QPushButton* join = actionButton(u"Join"_s, "joinButton", ButtonVariant::filled, card);
        // Both buttons are off during a running change. When it ends, setBusy has the view rebuilt
        // and they are created enabled again.
        decline->setEnabled(!s.busy());
        join->setEnabled(!s.busy());
        connect(decline, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->decline(), u"HouseholdScreenState.decline"_s);
        });
        connect(join, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->join(), u"HouseholdScreenState.join"_s);
        });
        buttons->addWidget(decline);
        buttons->addWidget(join);
        inner->addLayout(buttons);
        column->addSpacing(8);
        column->addWidget(card);
    }

    QPushButton* create = actionButton(u"Create a household"_s, "createHouseholdButton", ButtonVariant::filled, view);
    create->setIcon(icon(u"add_home"_s, AppThemes::current().components.buttonForeground));
    create->setEnabled(!s.busy());
    connect(create, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->createHouseholdDialog(), u"HouseholdScreenState.createHouseholdDialog"_s);
    });
    column->addSpacing(8);
    column->addWidget(create, 0, Qt::AlignHCenter);
    return view;
}

namespace {

// The button shows an icon without text, so the text goes into the tooltip and into the accessible
// name that screen readers use.
QToolButton* rowAction(const QString& iconName, const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon(iconName));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(text);
    button->setAccessibleName(text);
    return button;
}

// One person or address: the leading picture, two lines and any actions.
QWidget* personRow(QWidget* leading, const QString& title, const QString& second, const QList<QWidget*>& actions,
    const char* name, QWidget* parent)
{
    auto* row = new ClickableRow(parent);
    row->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(12);
    // Callers may create the picture and the actions without a parent; the row adopts them here
    // and from then on owns and deletes them.
    leading->setParent(row);
    layout->addWidget(leading, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* first = styledLabel(title, TextRole::bodyLarge, row);
    first->setObjectName(u"rowTitle"_s);
    lines->addWidget(first);
    // An empty second line adds no label, so the row has a single line instead of a gap below the
    // title.
    if (!second.isEmpty()) {
        QLabel* line = styledLabel(second, TextRole::bodySmall, row);
        line->setObjectName(u"rowSubtitle"_s);
        setTextTone(line, TextTone::muted);
        lines->addWidget(line);
    }
    layout->addLayout(lines, 1);
    for (QWidget* action : actions) {
        action->setParent(row);
        layout->addWidget(action, 0, Qt::AlignVCenter);
    }
    return row;
}

// Makes a titled card and hands back its column through `rows`, so the caller can append rows
// below the heading. `rows` is written without a test and must not be null.
Card* sectionCard(const QString& heading, const char* name, QWidget* parent, QVBoxLayout** rows)
{
    auto* card = new Card(parent);
    card->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(4);
    QLabel* title = styledLabel(heading, TextRole::titleMedium, card);
    title->setObjectName(u"cardHeading"_s);
    column->addWidget(title);
    *rows = column;
    return card;
}

} // namespace

// Needs a loaded household, which it dereferences straight away; refresh() calls it just in that
// case. Everyone sees the members, the sync button and the open invites, while the actions on
// people, the invite buttons and deletion are for the owner.
QWidget* HouseholdScreen::managementView(QWidget* parent)
{
    const HouseholdScreenState& s = *state_;
    const Household& household = *s.household();
    const bool owner = s.isOwner();
    const QString me = s.currentUserId();
    const QPointer<HouseholdScreenState> state(state_);
    const ColorScheme& colors = AppThemes::current().colors;

    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* info = new Card(Card::Variant::filled, view);
    info->setObjectName(u"householdInfo"_s);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 12, 16, 12);
    infoRow->addWidget(iconLabel(u"info"_s, 22, colors.primary, info));
    QLabel* infoText = styledLabel(u"Household members share shopping lists, to-do lists, and budget limits."_s,
        TextRole::bodyMedium, info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);

    QVBoxLayout* memberRows = nullptr;
    Card* members = sectionCard(s.membersHeading(), "membersCard", view, &memberRows);
    for (const QString& uid : household.members) {
        const QString name = s.shownName(uid);
        QList<QWidget*> actions;
        // The owner gets actions on the other members, not on their own row. With members a and b
        // and owner a, row b has two buttons and row a has none; when b is looking, neither row
        // has any.
        if (owner && uid != me) {
            QToolButton* resend = rowAction(u"refresh"_s, u"Revoke & Resend"_s, "resendMemberButton", nullptr);
            QToolButton* remove = rowAction(u"person_remove"_s, u"Remove member"_s, "removeMemberButton", nullptr);
            resend->setEnabled(!s.busy());
            remove->setEnabled(!s.busy());
            // The uid is captured by value. The loop variable refers into the household held by
            // the state, and a reload replaces that object while this button may still exist.
            connect(resend, &QToolButton::clicked, this, [state, uid] {
                if (state)
                    runInBackground(state->revokeAndResendMember(uid), u"HouseholdScreenState.revokeAndResendMember"_s);
            });
            connect(remove, &QToolButton::clicked, this, [state, uid] {
                if (state)
                    runInBackground(state->removeMemberDialog(uid), u"HouseholdScreenState.removeMemberDialog"_s);
            });
            actions = {resend, remove};
        }
        const QString second = uid == household.createdBy ? u"Owner"_s : QString();
        QWidget* row = personRow(letterAvatar(HouseholdScreenState::avatarLetter(name), colors.primaryContainer,
                                     colors.onPrimaryContainer, nullptr),
            name, second, actions, "memberRow", members);
        // All member rows share one object name, so the uid is attached as a property to tell them
        // apart.
        row->setProperty("uid", uid);
        // The user's own row gets no click handler, in line with openMemberProfile, which ignores
        // that uid. The cast relies on personRow returning a ClickableRow.
        if (uid != me) {
            static_cast<ClickableRow*>(row)->setOnClick([state, uid] {
                if (state)
                    runInBackground(state->openMemberProfile(uid), u"HouseholdScreenState.openMemberProfile"_s);
            });
        }
        memberRows->addWidget(row);
    }
    column->addWidget(members);

    auto* sync = new QPushButton(members);
    sync->setObjectName(u"syncMembersButton"_s);
    setButtonVariant(sync, ButtonVariant::outlined);
    // While syncing, the button is disabled and carries a spinner in a layout of its own, in place
    // of the icon. The end of the sync emits `changed`, which builds the normal button again.
    if (s.syncing()) {
        sync->setText(u"Syncing…"_s);
        sync->setEnabled(false);
        auto* spinner = new Spinner(sync, 16);
        spinner->setObjectName(u"syncSpinner"_s);
        auto* inner = new QHBoxLayout(sync);
        inner->setContentsMargins(12, 0, 0, 0);
        inner->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
        inner->addStretch(1);
    } else {
        sync->setText(u"Sync members to contacts"_s);
        sync->setIcon(icon(u"sync"_s));
    }
    connect(sync, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->syncMembersToContacts(), u"HouseholdScreenState.syncMembersToContacts"_s);
    });
    column->addWidget(sync);

    // Left out when both lists are empty. Members who are not the owner see the open invites too,
    // but without buttons.
    if (s.pendingCount() > 0) {
        QVBoxLayout* pendingRows = nullptr;
        Card* pending = sectionCard(s.pendingHeading(), "pendingCard", view, &pendingRows);
        for (const QString& uid : household.pendingMemberUids) {
            const QString name = s.shownName(uid);
            QList<QWidget*> actions;
            if (owner) {
                QToolButton* resend = rowAction(u"refresh"_s, u"Revoke & Resend"_s, "resendPendingButton", nullptr);
                QToolButton* revoke = rowAction(u"cancel"_s, u"Revoke invite"_s, "revokePendingButton", nullptr);
                resend->setEnabled(!s.busy());
                revoke->setEnabled(!s.busy());
                connect(resend, &QToolButton::clicked, this, [state, uid] {
                    if (state)
                        runInBackground(state->resendPendingUser(uid), u"HouseholdScreenState.resendPendingUser"_s);
                });
                connect(revoke, &QToolButton::clicked, this, [state, uid] {
                    if (state)
                        runInBackground(state->revokePendingUser(uid), u"HouseholdScreenState.revokePendingUser"_s);
                });
                actions = {resend, revoke};
            }
            // Differs from a member's row in its colours and in having no click handler, so an
            // invited user's contact is not opened from here.
            QWidget* row = personRow(letterAvatar(HouseholdScreenState::avatarLetter(name), colors.secondaryContainer,
                                         colors.onSecondaryContainer, nullptr),
                name, u"Awaiting their response"_s, actions, "pendingUserRow", pending);
            row->setProperty("uid", uid);
            pendingRows->addWidget(row);
        }
        // These people are known by address alone, so the address serves as title, as property and
        // as the key passed to the resend and revoke methods.
        for (const QString& address : household.invitedEmails) {
            QList<QWidget*> actions;
            if (owner) {
                QToolButton* resend = rowAction(u"refresh"_s, u"Revoke & Resend"_s, "resendEmailButton", nullptr);
                QToolButton* revoke = rowAction(u"cancel"_s, u"Revoke invite"_s, "revokeEmailButton", nullptr);
                resend->setEnabled(!s.busy());
                revoke->setEnabled(!s.busy());
                connect(resend, &QToolButton::clicked, this, [state, address] {
                    if (state)
                        runInBackground(state->resendEmailInvite(address), u"HouseholdScreenState.resendEmailInvite"_s);
                });
                connect(revoke, &QToolButton::clicked, this, [state, address] {
                    if (state)
                        runInBackground(state->revokeEmailInvite(address), u"HouseholdScreenState.revokeEmailInvite"_s);
                });
                actions = {resend, revoke};
            }
            QWidget* row = personRow(iconLabel(u"mail"_s, 24, colors.onSurfaceVariant, nullptr), address,
                u"Awaiting sign-up"_s, actions, "invitedEmailRow", pending);
            row->setProperty("address", address);
            pendingRows->addWidget(row);
        }
        column->addWidget(pending);
    }

    // The owner can invite and delete, everyone else can leave; the two never appear together, so
    // an owner is not offered a way to leave here.
    if (owner) {
        auto* invites = new QHBoxLayout;
        invites->setSpacing(12);
        QPushButton* contacts = actionButton(u"My Contacts"_s, "myContactsButton", ButtonVariant::tonal, view);
        contacts->setIcon(icon(u"contacts"_s));
        QPushButton* email = actionButton(u"By email"_s, "byEmailButton", ButtonVariant::tonal, view);
        email->setIcon(icon(u"mail"_s));
        contacts->setEnabled(!s.busy());
        email->setEnabled(!s.busy());
        connect(contacts, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->inviteFromContacts(), u"HouseholdScreenState.inviteFromContacts"_s);
        });
        connect(email, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->inviteByEmailDialog(), u"HouseholdScreenState.inviteByEmailDialog"_s);
        });
        invites->addWidget(contacts, 1);
        invites->addWidget(email, 1);
        column->addLayout(invites);

        QPushButton* remove = actionButton(u"Delete household"_s, "deleteHouseholdButton", ButtonVariant::destructive, view);
        remove->setIcon(icon(u"delete_forever"_s, colors.onError));
        remove->setEnabled(!s.busy());
        // Goes to the dialog, so the deletion is confirmed before anything is sent to the
        // repository.
        connect(remove, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->deleteDialog(), u"HouseholdScreenState.deleteDialog"_s);
        });
        column->addWidget(remove);
    } else {
        QPushButton* leave = actionButton(u"Leave household"_s, "leaveHouseholdButton", ButtonVariant::filled, view);
        // The same colour as the confirming button in leaveDialog, taken from the shared constant
        // so that the two stay alike.
        leave->setStyleSheet(u"QPushButton { background-color: %1; color: white; }"_s.arg(
            cssColor(household_widgets::kLeaveColour)));
        leave->setIcon(icon(u"logout"_s, Qt::white));
        leave->setEnabled(!s.busy());
        connect(leave, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->leaveDialog(), u"HouseholdScreenState.leaveDialog"_s);
        });
        column->addWidget(leave);
    }
    return view;
}

} // namespace orvello
