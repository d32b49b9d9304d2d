/*
 * Edits one contact in a bottom sheet: a state object holds the working copy and saves it, and a
 * sheet widget draws it. Text inputs write straight into the state, while choices, switches, tags
 * and handles go through methods that emit changed(), on which refresh() redraws. A contact with a
 * linked uid gets a shorter form and a card of the other user's profile, and saving it may send a
 * relationship request; other contacts are rewritten from the form. Coroutines that use the state
 * or the sheet after a wait check a QPointer first, since the sheet can close meanwhile.
 */
#include "app/features/contacts/sheets/contact_form_sheet.h"

#include "app/shared/models/app_notification.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/profile_projection.h"
#include "app/shared/services/relationship_request_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/collapsible_card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/user_avatar.h"
#include "app/shared/widgets/wrap_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>

namespace orvello {

namespace {

// Trims the text and gives nullopt when nothing is left: " Ann " becomes "Ann", three spaces
// become no value. The save paths pass edited text through it, so a cleared field ends up unset
// and not as an empty string.
std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Blank text, text that is not a whole number and a number too large for int all give nullopt: " 7
// " gives 7, "7a" gives nothing. Callers treat an unreadable number as an unset one.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The way back from parseInt() for filling the inputs: an unset number shows as an empty field,
// not as 0.
QString numberText(const std::optional<int>& value) { return value ? QString::number(*value) : QString(); }

// An address with nothing in it becomes nullopt, so clearing all its inputs takes the address off
// the contact.
std::optional<PostalAddress> buildAddress(const AddressInputs& inputs)
{
    const PostalAddress address = inputs.build();
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

// English whatever the system's locale, to match the English sentence birthdayProblem() puts it
// in.
QString monthName(int month) { return QLocale(QLocale::English).monthName(month, QLocale::LongFormat); }

// `month` must already be from 1 to 12; for other values the QDate is invalid and its
// daysInMonth() is 0. April gives 30, and February gives 28 with the year 2023 and 29 with 2024.
int daysIn(int month, const std::optional<int>& year)
{
    // Without a year, 29 February is a birthday like any other.
    if (month == 2 && !year)
        return 29;
    // The fallback year only ever serves months other than February, whose length is the same in
    // every year.
    return QDate(year.value_or(2001), month, 1).daysInMonth();
}

AppNotification relationshipNotice(const QString& requesterLabel, Relationship relationship, const QString& requestId,
    const QString& requesterUid)
{
    AppNotification notice;
    notice.type = QStringLiteral("relationship_request");
    notice.title = QStringLiteral("Relationship request");
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%2" is
    // left as typed. Two chained calls would write the relationship into the name.
    notice.body = QStringLiteral("%1 has set their relationship with you as %2.").arg(requesterLabel, label(relationship));
    notice.data[QStringLiteral("requestId")] = requestId;
    notice.data[QStringLiteral("requesterUid")] = requesterUid;
    return notice;
}

} // namespace

// ---- the address inputs ----

void AddressInputs::load(const std::optional<PostalAddress>& address)
{
    // An unset address is loaded as an empty one, so each string below is overwritten and nothing
    // of an earlier load remains.
    const PostalAddress a = address.value_or(PostalAddress());
    line1 = a.line1.value_or(QString());
    line2 = a.line2.value_or(QString());
    city = a.city.value_or(QString());
    county = a.county.value_or(QString());
    postcode = a.postcode.value_or(QString());
    country = a.country.value_or(QString());
}

PostalAddress AddressInputs::build() const
{
    return PostalAddress(nonEmpty(line1), nonEmpty(line2), nonEmpty(city), nonEmpty(county), nonEmpty(postcode),
        nonEmpty(country));
}

// ---- the state ----

ContactFormState::ContactFormState(ContactRepository repository, Contact contact, QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , contact_(std::move(contact))
    , linked_(contact_.linkedUid.has_value() && !contact_.linkedUid->isEmpty())
{
    // linked_ is worked out from contact_ and not from the parameter, which has been moved from by
    // then, so contact_ must stay declared before linked_ in the class. The values are copied out
    // from here on and contact_ itself is kept as loaded: saving compares with it and takes from
    // it what the form does not show.
    inputs_.displayName = contact_.displayName;
    inputs_.email = contact_.email.value_or(QString());
    inputs_.phoneNumber = contact_.phoneNumber.value_or(QString());
    inputs_.whatsappNumber = contact_.whatsappNumber.value_or(QString());
    inputs_.photoUrl = contact_.photoUrl.value_or(QString());
    // The numbers are held as the text being edited and are read back only on saving, by
    // birthdayProblem() and manualContact().
    inputs_.birthdayDay = numberText(contact_.birthdayDay);
    inputs_.birthdayMonth = numberText(contact_.birthdayMonth);
    inputs_.birthYear = numberText(contact_.birthYear);
    inputs_.company = contact_.company.value_or(QString());
    inputs_.jobTitle = contact_.jobTitle.value_or(QString());
    inputs_.department = contact_.department.value_or(QString());
    inputs_.website = contact_.website.value_or(QString());
    inputs_.notes = contact_.notes.value_or(QString());
    inputs_.timeZone = contact_.timeZone.value_or(QString());
    inputs_.homeAddress.load(contact_.homeAddress);
    inputs_.workAddress.load(contact_.workAddress);
    relationship_ = contact_.relationship;
    preferredMethod_ = contact_.preferredContactMethod;
    doNotContact_ = contact_.doNotContact;
    messagingHandles_ = contact_.messagingHandles;
    socialHandles_ = contact_.socialHandles;
    tags_ = contact_.tags;
}

// Only a linked contact has anything to read. The flag makes later calls do nothing, so this path
// fetches the profile at most once; further reads come from refreshFromProfile().
void ContactFormState::start()
{
    if (started_)
        return;
    started_ = true;
    if (linked_)
        runInBackground(fetchLinkedProfile(), QStringLiteral("ContactFormState.fetchLinkedProfile"), log::contacts());
}

QString ContactFormState::title() const
{
    return linked_ ? QStringLiteral("Linked Contact") : QStringLiteral("Edit Contact");
}

void ContactFormState::setRelationship(std::optional<Relationship> relationship)
{
    relationship_ = relationship;
    emit changed();
}

void ContactFormState::setPreferredContactMethod(std::optional<PreferredContactMethod> method)
{
    preferredMethod_ = method;
    emit changed();
}

// Sets the single channels along with `all`, in both directions. With only e-mail ticked,
// switching all channels on and then off again leaves e-mail unticked too.
void ContactFormState::setAllChannels(bool on)
{
    doNotContact_ = DoNotContactFlags(on, on, on, on, on, on);
    emit changed();
}

// Changes one channel and leaves `all` as it is, even when the last of the single channels has
// just been ticked.
void ContactFormState::setChannel(ContactChannel channel, bool on)
{
    switch (channel) {
    case ContactChannel::email:
        doNotContact_.email = on;
        break;
    case ContactChannel::phone:
        doNotContact_.phone = on;
        break;
    case ContactChannel::whatsapp:
        doNotContact_.whatsapp = on;
        break;
    case ContactChannel::messaging:
        doNotContact_.messaging = on;
        break;
    case ContactChannel::social:
        doNotContact_.social = on;
        break;
    }
    emit changed();
}

// Returns false and emits nothing when the handle is blank. Duplicates are accepted, here and in
// addSocialHandle(): the same platform and handle can stand in the list twice, so removal goes by
// position and not by value.
bool ContactFormState::addMessagingHandle(MessagingPlatform platform, const QString& handle)
{
    const std::optional<QString> text = nonEmpty(handle);
    if (!text)
        return false;
    messagingHandles_.emplace_back(platform, *text);
    emit changed();
    return true;
}

bool ContactFormState::addSocialHandle(SocialPlatform platform, const QString& handle)
{
    const std::optional<QString> text = nonEmpty(handle);
    if (!text)
        return false;
    socialHandles_.emplace_back(platform, *text);
    emit changed();
    return true;
}

// Tags are unique by their exact text after trimming: with "Work" in the list, " Work " is refused
// but "work" is added. That lets removeTag() find a tag by its text alone.
bool ContactFormState::addTag(const QString& text)
{
    const std::optional<QString> tag = nonEmpty(text);
    if (!tag || tags_.contains(*tag, Qt::CaseSensitive))
        return false;
    tags_.append(*tag);
    emit changed();
    return true;
}

// The index comes from a chip that was drawn earlier and acts after a delay, so it is checked
// against the list as it is now. One that lies past the end does nothing.
void ContactFormState::removeMessagingHandleAt(int index)
{
    if (index < 0 || index >= int(messagingHandles_.size()))
        return;
    messagingHandles_.erase(messagingHandles_.begin() + index);
    emit changed();
}

void ContactFormState::removeSocialHandleAt(int index)
{
    if (index < 0 || index >= int(socialHandles_.size()))
        return;
    socialHandles_.erase(socialHandles_.begin() + index);
    emit changed();
}

// A second removal of the same tag, say from a double click on its chip, finds nothing and causes
// no redraw.
void ContactFormState::removeTag(const QString& tag)
{
    const qsizetype at = tags_.indexOf(tag);
    if (at < 0)
        return;
    tags_.removeAt(at);
    emit changed();
}

// `minimal` hides the profile from every viewer, `custom` only from the uids in sharingExclusions,
// and `public_` from nobody. Under `custom` with "u1" excluded, viewer "u1" gets false and viewer
// "u2" gets true.
bool ContactFormState::canViewFullProfile(const User& user, const QString& viewerUid)
{
    switch (user.profileSharing) {
    case ProfileSharing::minimal:
        return false;
    case ProfileSharing::custom:
        return !user.sharingExclusions.contains(viewerUid);
    case ProfileSharing::public_:
        break;
    }
    return true;
}

// Falls back to the name stored on the contact until the profile has been fetched, and also when
// the profile's name is unset or empty, so the card has a name to show from the first draw.
QString ContactFormState::linkedName() const
{
    if (linkedProfile_ && linkedProfile_->displayName && !linkedProfile_->displayName->isEmpty())
        return *linkedProfile_->displayName;
    return contact_.displayName;
}

// Unlike the photo and the lines below, the e-mail does not ask for the full view: it depends only
// on what the projection kept in linkedProfile_.
std::optional<QString> ContactFormState::linkedEmail() const
{
    if (!linkedProfile_ || linkedProfile_->email.isEmpty())
        return std::nullopt;
    return linkedProfile_->email;
}

std::optional<QString> ContactFormState::linkedPhotoUrl() const
{
    // The first test guards the others. linkedProfile_ is dereferenced right after it, so
    // canViewFullLinkedProfile() may be true only while a profile is held. An empty URL counts as
    // no photo.
    if (!canViewFullLinkedProfile() || !linkedProfile_->visibility.photoUrl || !linkedProfile_->photoUrl
        || linkedProfile_->photoUrl->isEmpty())
        return std::nullopt;
    return linkedProfile_->photoUrl;
}

// A phone or WhatsApp line needs both the owner's visibility flag and a value that is not empty;
// the social handles share one flag and get a line each. The order built here is the order on the
// card. Without the full view the list is empty.
std::vector<LinkedProfileLine> ContactFormState::linkedProfileLines() const
{
    std::vector<LinkedProfileLine> lines;
    if (!canViewFullLinkedProfile())
        return lines;
    const User& user = *linkedProfile_;
    if (user.visibility.phoneNumber && user.phoneNumber && !user.phoneNumber->isEmpty())
        lines.push_back({LinkedProfileLine::Kind::phone, QStringLiteral("phone"), *user.phoneNumber});
    if (user.visibility.whatsappNumber && user.whatsappNumber && !user.whatsappNumber->isEmpty())
        lines.push_back({LinkedProfileLine::Kind::whatsapp, QStringLiteral("chat"), *user.whatsappNumber});
    if (user.visibility.socialHandles) {
        for (const SocialHandle& handle : user.socialHandles) {
            lines.push_back({LinkedProfileLine::Kind::social, QStringLiteral("link"),
                label(handle.platform) + QStringLiteral(": ") + handle.handle});
        }
    }
    return lines;
}

QCoro::Task<> ContactFormState::fetchLinkedProfile()
{
    // Deleting the state sets this pointer to null, while the coroutine's frame lives on until the
    // read is done. After a co_await, members may be touched only once it has been checked.
    QPointer<ContactFormState> self(this);
    const QString linkedUid = contact_.linkedUid.value_or(QString());
    const QString viewer = signedInUserId();
    const UserRepository users;
    const std::optional<User> profile = co_await users.getUserById(linkedUid);
    if (!self)
        co_return;
    // Only what the other user lets this viewer see is kept, so nothing the
    // card draws can hold a hidden field.
    if (profile) {
        linkedProfile_ = ProfileProjectionService::project(*profile, viewer);
        // Judged on the profile as it was read and not on the projected copy, so the answer does
        // not depend on which fields the projection keeps.
        fullProfile_ = canViewFullProfile(*profile, viewer);
    } else {
        // No user came back for the uid: an earlier profile is dropped instead of staying on the
        // card.
        linkedProfile_.reset();
        fullProfile_ = false;
    }
    emit changed();
}

QCoro::Task<> ContactFormState::refreshFromProfile()
{
    // A click during a running refresh does nothing. The flag is raised and announced before the
    // first wait, so the button is already drawn as busy when control returns to the event loop.
    if (!linked_ || refreshing_)
        co_return;
    QPointer<ContactFormState> self(this);
    refreshing_ = true;
    emit changed();
    // The call below works on copies in the coroutine's own frame, so it can run to its end even
    // if the state is deleted meanwhile.
    const ContactRepository repository = repository_;
    const QString contactId = contact_.id;
    const QString linkedUid = contact_.linkedUid.value_or(QString());
    try {
        co_await repository.refreshLinkedContact(contactId, linkedUid);
    } catch (...) {
        // Not shown on the sheet: the card simply stays as it was.
        log::logFailure(log::contacts(), u"ContactFormState.refreshFromProfile", std::current_exception());
    }
    if (!self)
        co_return;
    // Runs after a failed refresh too. It emits changed() while refreshing_ is still true, so a
    // second signal is needed below to make the button usable again.
    co_await fetchLinkedProfile();
    if (!self)
        co_return;
    refreshing_ = false;
    emit changed();
}

// Returns the message for the first problem found, or nullopt. A part that is blank or not a
// number counts as unset, and the checks use the parts that are there: day 31 alone passes, day 31
// with month 4 fails because April has 30 days, and day 29 with month 2 passes without a year but
// fails with 2023.
std::optional<QString> ContactFormState::birthdayProblem(const QString& day, const QString& month, const QString& year)
{
    const std::optional<int> d = parseInt(day);
    const std::optional<int> m = parseInt(month);
    const std::optional<int> y = parseInt(year);
    // The month comes first because daysIn() and monthName() below need one from 1 to 12.
    if (m && (*m < 1 || *m > 12))
        return QStringLiteral("The birthday month must be a number from 1 to 12.");
    if (!d)
        return std::nullopt;
    if (!m) {
        if (*d < 1 || *d > 31)
            return QStringLiteral("The birthday day must be a number from 1 to 31.");
        return std::nullopt;
    }
    const int last = daysIn(*m, y);
    if (*d < 1 || *d > last)
        return QStringLiteral("%1 has no day %2.").arg(monthName(*m)).arg(*d);
    return std::nullopt;
}

// The flag goes down and the redraw goes out before the message, so Save works again by the time
// the text is shown. A save path that ends without closeRequested() must come through here, or the
// check at the top of save() would turn away the next attempt.
void ContactFormState::failSave(const QString& text)
{
    saving_ = false;
    emit changed();
    emit message(text);
}

// The flag stays up after a successful save, so a second one cannot start while the sheet is
// closing. Nothing after the inner co_await may touch a member: by then closeRequested() can have
// led to the state's deletion.
QCoro::Task<> ContactFormState::save()
{
    if (saving_)
        co_return;
    saving_ = true;
    emit changed();
    if (linked_)
        co_await saveLinked();
    else
        co_await saveManual();
}

Contact ContactFormState::manualContact() const
{
    // Only what the form owns: the archive state and the request fields are
    // left out, so they stay as stored.
    Contact c;
    // The result starts as an empty Contact, so a field that is not named in this method is not
    // sent. These five have no input on the form and are carried over from the contact as it was
    // loaded.
    c.id = contact_.id;
    c.createdAt = contact_.createdAt;
    c.visibility = contact_.visibility;
    c.consent = contact_.consent;
    c.retention = contact_.retention;
    const QString name = inputs_.displayName.trimmed();
    const QString email = inputs_.email.trimmed();
    // A contact without a name is saved under its e-mail. saveManual() has already refused the
    // case where both are blank.
    c.displayName = name.isEmpty() ? email : name;
    c.email = nonEmpty(email);
    c.phoneNumber = nonEmpty(inputs_.phoneNumber);
    c.whatsappNumber = nonEmpty(inputs_.whatsappNumber);
    c.photoUrl = nonEmpty(inputs_.photoUrl);
    c.company = nonEmpty(inputs_.company);
    c.jobTitle = nonEmpty(inputs_.jobTitle);
    c.department = nonEmpty(inputs_.department);
    c.website = nonEmpty(inputs_.website);
    c.notes = nonEmpty(inputs_.notes);
    c.timeZone = nonEmpty(inputs_.timeZone);
    c.homeAddress = buildAddress(inputs_.homeAddress);
    c.workAddress = buildAddress(inputs_.workAddress);
    // Text that parseInt() cannot read comes out as unset, which is also how birthdayProblem()
    // took it when it checked the form.
    c.birthdayDay = parseInt(inputs_.birthdayDay);
    c.birthdayMonth = parseInt(inputs_.birthdayMonth);
    c.birthYear = parseInt(inputs_.birthYear);
    c.relationship = relationship_;
    c.preferredContactMethod = preferredMethod_;
    c.doNotContact = doNotContact_;
    c.messagingHandles = messagingHandles_;
    c.socialHandles = socialHandles_;
    c.tags = tags_;
    return c;
}

QCoro::Task<> ContactFormState::saveManual()
{
    QPointer<ContactFormState> self(this);
    // Both checks run before the first co_await, so a refused form sends nothing and the sheet
    // stays open with the input as it was typed.
    if (inputs_.displayName.trimmed().isEmpty() && inputs_.email.trimmed().isEmpty()) {
        failSave(QStringLiteral("Please enter a name or email."));
        co_return;
    }
    if (const std::optional<QString> problem
        = birthdayProblem(inputs_.birthdayDay, inputs_.birthdayMonth, inputs_.birthYear)) {
        failSave(*problem);
        co_return;
    }
    const ContactRepository repository = repository_;
    // Built before the wait: what is typed while the update runs changes inputs_ but not the
    // contact being saved.
    Contact contact = manualContact();
    std::optional<QString> failure;
    try {
        co_await repository.updateContact(std::move(contact), ContactRepository::EmptyFields::remove);
    } catch (...) {
        // Kept as text and reported further down, because the state must first be known to be
        // alive.
        failure = log::describe(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        failSave(QStringLiteral("Error saving contact: ") + *failure);
        co_return;
    }
    emit closeRequested();
}

// Starts from the opposite end to manualContact(): a full copy of the loaded contact in which only
// the six things the linked form can edit are replaced. The name, e-mail and other details go
// along as they were loaded.
Contact ContactFormState::linkedContext() const
{
    Contact c = contact_;
    c.tags = tags_;
    c.notes = nonEmpty(inputs_.notes);
    c.timeZone = nonEmpty(inputs_.timeZone);
    c.preferredContactMethod = preferredMethod_;
    c.doNotContact = doNotContact_;
    c.relationship = relationship_;
    return c;
}

QCoro::Task<> ContactFormState::saveLinked()
{
    QPointer<ContactFormState> self(this);
    const ContactRepository repository = repository_;
    // What the steps below need is copied before the first wait, so that neither later edits nor
    // the deletion of the state can disturb them halfway.
    const Contact context = linkedContext();
    const QString linkedUid = contact_.linkedUid.value_or(QString());
    const std::optional<Relationship> before = contact_.relationship;
    const std::optional<Relationship> chosen = relationship_;
    // The two optionals are compared whole, which leaves three cases. From unset to a value, or
    // from one value to another, the other user is asked; from a value to unset, it is only
    // cleared; when both sides are equal, nothing about the relationship is sent.
    const bool relationshipChanged = before != chosen;
    const bool asks = relationshipChanged && chosen.has_value();
    const QString contactEmail = contact_.email.value_or(QString()).trimmed();

    std::optional<QString> failure;
    std::optional<QString> requesterLabel;
    QString requesterUid;
    QString requestId;
    try {
        // The request goes first: a contact marked "pending" always has a
        // request behind it, so a failed request leaves nothing pending.
        if (asks) {
            const UserRepository users;
            const std::optional<User> me = co_await users.getCurrentUser();
            // Caught by this function's own handler below, so it reaches the user as an ordinary
            // save error, and no request is sent.
            if (!me)
                throw NoUserLoggedInError();
            requesterLabel = me->displayLabel();
            requesterUid = me->id;
            // An empty URL is turned into nullopt, so the request carries either a real text or no
            // photo at all.
            const std::optional<QString> photo
                = me->photoUrl && !me->photoUrl->isEmpty() ? me->photoUrl : std::optional<QString>();
            const RelationshipRequestRepository requests;
            requestId = co_await requests.sendRequest(linkedUid, *chosen, *requesterLabel, photo, context.id);
        }
        // `clear` and `pending` exclude each other, since one needs an unset choice and the other
        // a chosen value. For an unchanged relationship `clear` is false and `pending` is unset,
        // and the call carries just the other edits.
        const bool clear = relationshipChanged && !chosen;
        const std::optional<Relationship> pending = asks ? chosen : std::optional<Relationship>();
        co_await repository.updateLinkedContactContext(context, clear, pending);
        if (asks) {
            const AppNotificationRepository notifications;
            // The notice needs the id that sendRequest() returned. Both optionals hold a value
            // whenever `asks` is true: `chosen` by definition, requesterLabel from the block
            // above.
            const AppNotification notice = relationshipNotice(*requesterLabel, *chosen, requestId, requesterUid);
            co_await notifications.sendTo(linkedUid, notice);
        }
    } catch (...) {
        failure = log::describe(std::current_exception());
    }
    // The mail goes out only when the request, the update and the notice have all succeeded and
    // the contact has an e-mail. It has a try block of its own so that its failure cannot set
    // `failure`. The sheet closes once the attempt is over, whether or not it worked.
    if (!failure && asks && !contactEmail.isEmpty()) {
        try {
            const EmailService mail;
            co_await mail.sendRelationshipRequestEmail(label(*chosen), *requesterLabel, contactEmail);
        } catch (...) {
            // The request and its notice are there; a lost e-mail costs
            // nothing the app itself does not show.
            log::logFailure(log::contacts(), u"ContactFormState.sendRelationshipRequest", std::current_exception());
        }
    }
    if (!self)
        co_return;
    if (failure) {
        failSave(QStringLiteral("Error saving contact: ") + *failure);
        co_return;
    }
    emit closeRequested();
}

// ---- the view ----

namespace {

// Plain text is forced because a QLabel otherwise guesses the format from the text, and a name
// that contains HTML tags would be drawn as rich text. Labels in this view that show names or
// profile values should be made here.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = plainLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    setTextStyle(label, TextRole::labelSmall);
    setTextTone(label, TextTone::muted);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = plainLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    return label;
}

// A collapsible card whose header shows an icon and the title.
class FormSection : public CollapsibleCard {
public:
    FormSection(const QString& title, const QString& iconName, bool expanded, QWidget* parent)
        : CollapsibleCard(title, iconName, expanded, CollapsibleCardStyle{Card::Variant::outlined, 20, 44, QFont::DemiBold, false, 10}, parent)
    {
        setObjectName(QStringLiteral("formSection"));
    }
};

// The label, ": " and the handle, with a control that removes it.
Chip* handleChip(const QString& label, const QString& handle, std::function<void()> onDelete, QWidget* parent)
{
    auto* chip = new ActionChip(label + QStringLiteral(": ") + handle, QStringLiteral("close"), parent);
    chip->setObjectName(QStringLiteral("handleChip"));
    chip->setToolTip(QStringLiteral("Remove"));
    // The timer has no context object, so the callback still runs when the chip is already gone.
    // It must not use the chip and has to check for itself that the state is alive, as the
    // callbacks in refreshChips() do.
    QObject::connect(chip, &QAbstractButton::clicked, chip, [onDelete = std::move(onDelete)] {
        // Later: the chip goes with the redraw its removal causes.
        QTimer::singleShot(0, onDelete);
    });
    return chip;
}

// Empties `layout`, nested layouts included; the widgets are hidden at once
// and deleted once the event that led here is over.
void dropLayoutContents(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting a layout item leaves its widget alive under its parent, so the widget has to be
        // deleted separately.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // For a nested layout the item is the layout itself: it is emptied here and then goes with
        // the `delete item` below, so it must not be deleted on its own as well.
        if (QLayout* inner = item->layout())
            dropLayoutContents(inner);
        delete item;
    }
}

// The holder stays as long as the form does, while freshRow() swaps the row inside it. It needs
// its layout from the start, because freshRow() adds the new row to holder->layout().
QWidget* chipHolder(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// A chip's own click may be what changed the list, so the old row goes only
// once that click is over.
WrapRow* freshRow(QWidget* holder, WrapRow* old)
{
    // `old` is null on the first draw. Later it lives on until the event loop deletes it, so it is
    // hidden at once; otherwise both rows would show for a moment.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    auto* row = new WrapRow(6, holder);
    // The row is named after its holder, so the holder must have its name before the first
    // refresh: "tagChips" gives "tagChipsRow".
    row->setObjectName(holder->objectName() + QStringLiteral("Row"));
    holder->layout()->addWidget(row);
    return row;
}

QCheckBox* switchBox(const QString& text, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A platform's position here is its row in the dialog's platform box, so labels, hints and answers
// must all go through this array: row 0 is signal and row 7 is other. A platform that is not
// listed cannot be picked.
constexpr std::array<MessagingPlatform, 8> kMessagingPlatforms {MessagingPlatform::signal, MessagingPlatform::telegram,
    MessagingPlatform::discord, MessagingPlatform::skype, MessagingPlatform::teams, MessagingPlatform::line,
    MessagingPlatform::viber, MessagingPlatform::other};
constexpr std::array<SocialPlatform, 7> kSocialPlatforms {SocialPlatform::twitterX, SocialPlatform::instagram,
    SocialPlatform::linkedin, SocialPlatform::facebook, SocialPlatform::tiktok, SocialPlatform::youtube,
    SocialPlatform::snapchat};

// A platform without a hint of its own is still listed, and there is no default case, so a
// compiler can point out one that was added to the enum but not here.
QString hintFor(MessagingPlatform platform)
{
    switch (platform) {
    case MessagingPlatform::signal:
    case MessagingPlatform::telegram:
    case MessagingPlatform::viber:
        return QStringLiteral("+447700900000");
    case MessagingPlatform::discord:
        return QStringLiteral("username");
    case MessagingPlatform::skype:
        return QStringLiteral("live:username");
    case MessagingPlatform::teams:
        return QStringLiteral("name@example.com");
    case MessagingPlatform::line:
        return QStringLiteral("line-id");
    case MessagingPlatform::other:
        break;
    }
    return QStringLiteral("handle or number");
}

QString hintFor(SocialPlatform platform)
{
    switch (platform) {
    case SocialPlatform::linkedin:
    case SocialPlatform::youtube:
        return QStringLiteral("profile-name");
    case SocialPlatform::facebook:
        return QStringLiteral("username");
    case SocialPlatform::twitterX:
    case SocialPlatform::instagram:
    case SocialPlatform::tiktok:
    case SocialPlatform::snapchat:
        break;
    }
    return QStringLiteral("@username");
}

// A dialog with one input (and a platform choice when given) and the buttons
// "Cancel" and "Add"; the text typed when "Add" was pressed, with the
// chosen index.
struct HandleAnswer {
    // The row chosen in the question's platform list. It is 0 when no list was offered, and then
    // says nothing.
    int platform = 0;
    // As typed, not trimmed; the state's add methods trim it and refuse a blank one.
    QString text;
};

struct HandleQuestion {
    QString title;
    QString inputLabel;
    // Left empty for a question without a choice, as for tags; no platform box is made then.
    QStringList platforms;
    // The input's hint for the chosen platform; `placeholder` without one.
    std::function<QString(int)> hint;
    QString placeholder;
    bool capitalise = false;
};

// Gives nullopt when the dialog ends without an answer. The question is taken by value because a
// reference parameter could dangle across the wait; the references below point into the
// coroutine's own copy.
QCoro::Task<std::optional<HandleAnswer>> askForHandle(HandleQuestion question, QWidget* parent)
{
    const QString& title = question.title;
    const QString& inputLabel = question.inputLabel;
    const QStringList& platforms = question.platforms;
    const std::function<QString(int)> hint = question.hint;
    const QString& placeholder = question.placeholder;
    const bool capitalise = question.capitalise;
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("contactFormDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QComboBox* platformBox = nullptr;
    if (!platforms.isEmpty()) {
        platformBox = new QComboBox(body);
        platformBox->setObjectName(QStringLiteral("platformBox"));
        platformBox->addItems(platforms);
        column->addWidget(platformBox);
    }
    if (!inputLabel.isEmpty())
        column->addWidget(plainLabel(inputLabel, body));
    auto* input = new QLineEdit(body);
    input->setObjectName(QStringLiteral("dialogInput"));
    // The box starts on its first entry, so the hint for row 0 is the right one to begin with.
    input->setPlaceholderText(hint ? hint(0) : placeholder);
    if (capitalise)
        input->setInputMethodHints(Qt::ImhPreferUppercase);
    column->addWidget(input);
    // Connected after addItems(), which moves the current row from -1 to 0 by itself. The lambda
    // keeps its own copy of `hint`, and the connection ends with the input.
    if (platformBox && hint)
        QObject::connect(platformBox, &QComboBox::currentIndexChanged, input,
            [input, hint](int index) { input->setPlaceholderText(hint(index)); });
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    // The dialog hands back a single QVariant, so the row and the text are packed into a map and
    // unpacked after the wait under the same two keys. The widgets are read here, while they
    // surely exist; after the wait only the map is used.
    QPushButton* add = dialog->addButton(QStringLiteral("Add"), ButtonVariant::filled, [dialog, input, platformBox] {
        QVariantMap answer;
        answer[QStringLiteral("platform")] = platformBox ? platformBox->currentIndex() : 0;
        answer[QStringLiteral("text")] = input->text();
        dialog->finishWith(answer);
    });
    add->setObjectName(QStringLiteral("dialogAdd"));
    // Enter goes through the button's own click, so there is one path that builds the answer.
    QObject::connect(input, &QLineEdit::returnPressed, add, &QPushButton::click);
    input->setFocus();
    const std::optional<QVariant> value = co_await dialog->showAndWait();
    if (!value)
        co_return std::nullopt;
    const QVariantMap map = value->toMap();
    HandleAnswer answer;
    answer.platform = map.value(QStringLiteral("platform")).toInt();
    answer.text = map.value(QStringLiteral("text")).toString();
    co_return answer;
}

} // namespace

ContactFormSheet::ContactFormSheet(ContactRepository repository, Contact contact, QWidget* parent)
    : QWidget(parent)
    , state_(new ContactFormState(repository, std::move(contact), this))
{
    // The state is made before any other child because the builders below read it. As a child of
    // the sheet it is deleted with the sheet.
    setObjectName(QStringLiteral("contactFormSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFrame());
    column->addWidget(new Divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("contactFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form is chosen once and stays for the life of the sheet. Both builders must set the
    // members that refresh() uses without a null test: the relationship and method boxes, the
    // channel switches and the tag holder.
    scroll->setWidget(state_->isLinked() ? buildLinkedForm() : buildManualForm());
    column->addWidget(scroll, 1);

    connect(state_, &ContactFormState::changed, this, &ContactFormSheet::refresh);
    connect(state_, &ContactFormState::message, this, [](const QString& text) { BannerQueue::instance().show(text); });
    connect(state_, &ContactFormState::closeRequested, this, &ContactFormSheet::closeSheet);
    // The first draw is made by hand, as the state has not emitted anything yet. It has to come
    // after buildFrame() and the form builder, which create the widgets it sets.
    refresh();
}

void ContactFormSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown again after being hidden, and only the first time starts the read. A
    // sheet that is built but not shown reads nothing.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void ContactFormSheet::closeSheet()
{
    // Cancel and a successful save share this way out. Outside a bottom sheet there is nothing to
    // dismiss and the call does nothing.
    if (BottomSheet* sheet = BottomSheet::of(this))
        sheet->dismiss();
}

QWidget* ContactFormSheet::buildFrame()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("contactFormBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 4, 16, 10);
    row->setSpacing(8);
    auto* title = plainLabel(state_->title(), bar);
    title->setObjectName(QStringLiteral("contactFormTitle"));
    setTextStyle(title, TextRole::titleLarge);
    row->addWidget(title, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonVariant(cancel, ButtonVariant::text);
    connect(cancel, &QPushButton::clicked, this, &ContactFormSheet::closeSheet);
    row->addWidget(cancel);
    save_ = new QPushButton(QStringLiteral("Save"), bar);
    save_->setObjectName(QStringLiteral("saveButton"));
    // refresh() blanks the button's text while saving. The minimum width keeps the button from
    // shrinking then, and the layout placed on the button centres the spinner in it.
    save_->setMinimumWidth(76);
    auto* inside = new QHBoxLayout(save_);
    inside->setContentsMargins(0, 0, 0, 0);
    saveSpinner_ = new Spinner(save_, 18);
    saveSpinner_->setColor(AppThemes::current().components.buttonForeground);
    inside->addWidget(saveSpinner_, 0, Qt::AlignCenter);
    connect(save_, &QPushButton::clicked, this, [this] { runInBackground(state_->save(), QString()); });
    row->addWidget(save_);
    return bar;
}

// `target` must point into the state's inputs, since the field writes through it for as long as
// the state lives. Text is read from the state once, here; after that it flows only from the field
// to the state, without changed(). The field is returned so that callers can add input hints.
QLineEdit* ContactFormSheet::addInput(
    QVBoxLayout* layout, QWidget* parent, const QString& label, QString* target, const char* name)
{
    // The label stays above the field once it holds text, as a floating
    // label would.
    QLabel* caption = fieldLabel(label, parent);
    auto* pair = new QVBoxLayout;
    pair->setSpacing(3);
    pair->addWidget(caption);
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    caption->setBuddy(field);
    field->setPlaceholderText(label);
    field->setToolTip(label);
    // Filling the field cannot write back to the state: textEdited is emitted for the user's edits
    // and not for setText().
    field->setText(*target);
    // `target` lives in the state: the connection goes with it.
    connect(field, &QLineEdit::textEdited, state_, [target](const QString& text) { *target = text; });
    pair->addWidget(field);
    layout->addLayout(pair);
    return field;
}

QWidget* ContactFormSheet::addressFields(AddressInputs& address, const char* prefix, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString base = QString::fromLatin1(prefix);
    // The object name is made of prefix and part, so "home" and "Postcode" give "homePostcode" and
    // the two address blocks stay apart. addInput() turns the name into a QString of its own, so
    // the byte array need only last for the call.
    const auto field = [this, box, &base](QVBoxLayout* into, const QString& label, QString* target, const char* part) {
        const QByteArray name = (base + QString::fromLatin1(part)).toLatin1();
        QLineEdit* edit = addInput(into, box, label, target, name.constData());
        edit->setInputMethodHints(Qt::ImhPreferUppercase);
    };
    field(column, QStringLiteral("Line 1"), &address.line1, "Line1");
    field(column, QStringLiteral("Line 2"), &address.line2, "Line2");
    // Puts two inputs side by side at equal width. Each gets a column of its own because
    // addInput() places a label above the field.
    const auto pair = [&](const QString& a, QString* ta, const char* pa, const QString& b, QString* tb, const char* pb) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        field(left, a, ta, pa);
        field(right, b, tb, pb);
        row->addLayout(left, 1);
        row->addLayout(right, 1);
        column->addLayout(row);
    };
    pair(QStringLiteral("City / Town"), &address.city, "City", QStringLiteral("County"), &address.county, "County");
    pair(QStringLiteral("Postcode"), &address.postcode, "Postcode", QStringLiteral("Country"), &address.country, "Country");
    return box;
}

QComboBox* ContactFormSheet::relationshipBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("relationshipBox"));
    box->setToolTip(QStringLiteral("Relationship"));
    // Row 0 is the unset choice and value i sits at row i + 1: value 2 is shown at row 3, and
    // picking row 3 gives 3 - 1 = 2. The loop relies on the enum running from 0 without gaps and
    // ending with `other`.
    box->addItem(QStringLiteral("None / unset"));
    for (int i = 0; i <= int(Relationship::other); ++i)
        box->addItem(label(Relationship(i)), i);
    box->setCurrentIndex(state_->relationship() ? int(*state_->relationship()) + 1 : 0);
    // activated is emitted for the user's choice only. refresh() also sets the row, and with
    // currentIndexChanged that would call back into the state.
    connect(box, &QComboBox::activated, this, [this](int index) {
        state_->setRelationship(index <= 0 ? std::nullopt : std::optional<Relationship>(Relationship(index - 1)));
    });
    relationshipBox_ = box;
    return box;
}

// `holder` is an out parameter: the caller's member receives the chip holder that refreshChips()
// fills later. The button gets `name` as its object name and the holder gets the same with "Chips"
// added.
QWidget* ContactFormSheet::handleRow(const QString& label, const char* name, QWidget** holder, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(caption(label, box), 1);
    auto* add = new QPushButton(icon(QStringLiteral("add")), QStringLiteral("Add"), box);
    add->setObjectName(QString::fromLatin1(name));
    setButtonVariant(add, ButtonVariant::text);
    row->addWidget(add);
    column->addLayout(row);
    *holder = chipHolder(box);
    (*holder)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Chips"));
    column->addWidget(*holder);
    return box;
}

QWidget* ContactFormSheet::buildManualForm()
{
    // A reference into the state. The addresses of its members are handed to addInput(), so the
    // inputs object must stay where it is while the form exists.
    ContactFormInputs& in = state_->inputs();
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("manualForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);

    auto* details = new FormSection(QStringLiteral("Enter User's Details"), QStringLiteral("person"), true, form);
    QVBoxLayout* d = details->bodyLayout();
    addInput(d, details->body(), QStringLiteral("Display name *"), &in.displayName, "displayNameField")
        ->setInputMethodHints(Qt::ImhPreferUppercase);
    addInput(d, details->body(), QStringLiteral("Email"), &in.email, "emailField")->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    addInput(d, details->body(), QStringLiteral("Phone number"), &in.phoneNumber, "phoneField")
        ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    d->addWidget(fieldLabel(QStringLiteral("Relationship"), details->body()));
    d->addWidget(relationshipBox(details->body()));
    column->addWidget(details);

    auto* addresses = new FormSection(QStringLiteral("Addresses"), QStringLiteral("home"), false, form);
    addresses->bodyLayout()->addWidget(caption(QStringLiteral("Home address"), addresses->body()));
    addresses->bodyLayout()->addWidget(addressFields(in.homeAddress, "home", addresses->body()));
    addresses->bodyLayout()->addWidget(caption(QStringLiteral("Work address"), addresses->body()));
    addresses->bodyLayout()->addWidget(addressFields(in.workAddress, "work", addresses->body()));
    column->addWidget(addresses);

    auto* channels = new FormSection(QStringLiteral("Communication Channels"), QStringLiteral("chat_bubble"), false, form);
    QVBoxLayout* c = channels->bodyLayout();
    addInput(c, channels->body(), QStringLiteral("WhatsApp number"), &in.whatsappNumber, "whatsappField")
        ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto* whatsappNote = plainLabel(QStringLiteral("Include country code, e.g. +447700900000"), channels->body());
    whatsappNote->setWordWrap(true);
    setTextStyle(whatsappNote, TextRole::bodySmall);
    setTextTone(whatsappNote, TextTone::muted);
    c->addWidget(whatsappNote);
    // handleRow() returns the whole block, so the button is found by its object name. The two
    // strings must stay equal, or findChild() gives null and the click goes unconnected. The same
    // holds for the social row below.
    QWidget* messaging = handleRow(QStringLiteral("Messaging"), "addMessagingButton", &messagingHolder_, channels->body());
    connect(messaging->findChild<QPushButton*>(QStringLiteral("addMessagingButton")), &QPushButton::clicked, this,
        [this] { runInBackground(addMessagingHandleDialog(), QString()); });
    c->addWidget(messaging);
    QWidget* social = handleRow(QStringLiteral("Social media"), "addSocialButton", &socialHolder_, channels->body());
    connect(social->findChild<QPushButton*>(QStringLiteral("addSocialButton")), &QPushButton::clicked, this,
        [this] { runInBackground(addSocialHandleDialog(), QString()); });
    c->addWidget(social);
    column->addWidget(channels);

    auto* personal = new FormSection(QStringLiteral("Personal"), QStringLiteral("cake"), false, form);
    QVBoxLayout* p = personal->bodyLayout();
    addInput(p, personal->body(), QStringLiteral("Photo URL"), &in.photoUrl, "photoUrlField")->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    p->addWidget(caption(QStringLiteral("Birthday"), personal->body()));
    auto* birthday = new QHBoxLayout;
    birthday->setSpacing(8);
    const std::pair<QString, std::pair<QString*, const char*>> parts[] = {
        {QStringLiteral("Day"), {&in.birthdayDay, "birthdayDayField"}},
        {QStringLiteral("Month (1–12)"), {&in.birthdayMonth, "birthdayMonthField"}},
        {QStringLiteral("Year (optional)"), {&in.birthYear, "birthYearField"}},
    };
    // The digit hint only guides on-screen keyboards and other input methods. A hardware keyboard
    // can still enter letters, so the three values are read and checked when saving.
    for (const auto& [text, target] : parts) {
        auto* holder = new QVBoxLayout;
        addInput(holder, personal->body(), text, target.first, target.second)->setInputMethodHints(Qt::ImhDigitsOnly);
        birthday->addLayout(holder, 1);
    }
    p->addLayout(birthday);
    column->addWidget(personal);

    auto* work = new FormSection(QStringLiteral("Professional"), QStringLiteral("work"), false, form);
    QVBoxLayout* w = work->bodyLayout();
    addInput(w, work->body(), QStringLiteral("Company"), &in.company, "companyField")->setInputMethodHints(Qt::ImhPreferUppercase);
    addInput(w, work->body(), QStringLiteral("Job title"), &in.jobTitle, "jobTitleField")->setInputMethodHints(Qt::ImhPreferUppercase);
    addInput(w, work->body(), QStringLiteral("Department"), &in.department, "departmentField")
        ->setInputMethodHints(Qt::ImhPreferUppercase);
    addInput(w, work->body(), QStringLiteral("Website"), &in.website, "websiteField")->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    column->addWidget(work);

    // This section and the next are shared with the linked form. Apart from the relationship, the
    // sections above edit fields that linkedContext() does not take from the form.
    column->addWidget(buildNotesAndTags(form));
    column->addWidget(buildPreferences(form));
    column->addStretch(1);
    return form;
}

QWidget* ContactFormSheet::buildLinkedForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("linkedForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);

    // Only an empty card is made here. refreshLinkedCard() fills it for the first time from the
    // refresh() at the end of the constructor, and again on later changes.
    linkedCard_ = new Card(Card::Variant::filled, form);
    linkedCard_->setObjectName(QStringLiteral("linkedProfileCard"));
    linkedCardLayout_ = new QVBoxLayout(linkedCard_);
    linkedCardLayout_->setContentsMargins(16, 16, 16, 12);
    linkedCardLayout_->setSpacing(8);
    column->addWidget(linkedCard_);

    auto* relationship = new FormSection(QStringLiteral("Relationship"), QStringLiteral("people"), true, form);
    relationship->bodyLayout()->addWidget(fieldLabel(QStringLiteral("Relationship"), relationship->body()));
    relationship->bodyLayout()->addWidget(relationshipBox(relationship->body()));
    column->addWidget(relationship);

    column->addWidget(buildNotesAndTags(form));
    column->addWidget(buildPreferences(form));
    column->addStretch(1);
    return form;
}

QWidget* ContactFormSheet::buildNotesAndTags(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Notes & Tags"), QStringLiteral("notes"), false, parent);
    QVBoxLayout* column = section->bodyLayout();
    auto* notes = new QTextEdit(section->body());
    notes->setObjectName(QStringLiteral("notesField"));
    // Pasted text loses its formatting, in line with toPlainText() below, which is all the state
    // keeps.
    notes->setAcceptRichText(false);
    notes->setPlaceholderText(QStringLiteral("Notes"));
    notes->setToolTip(QStringLiteral("Notes"));
    notes->setPlainText(state_->inputs().notes);
    // Room for four lines plus 16 pixels: a line spacing of 17 gives 17 * 4 + 16 = 84. Longer
    // notes scroll inside the field.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 4 + 16);
    // textChanged is emitted for setPlainText() too, so the connection is made after the field has
    // been filled. The handler writes the notes without changed(), so typing causes no redraw.
    connect(notes, &QTextEdit::textChanged, state_,
        [state = state_, notes] { state->inputs().notes = notes->toPlainText(); });
    column->addWidget(notes);
    auto* note = plainLabel(QStringLiteral("Avoid storing sensitive personal information"), section->body());
    note->setWordWrap(true);
    setTextStyle(note, TextRole::bodySmall);
    setTextTone(note, TextTone::muted);
    column->addWidget(note);
    column->addWidget(caption(QStringLiteral("Tags"), section->body()));
    // The chips come from refreshChips(), which puts "Add tag" after the last one, so this holder
    // has something to show even without tags.
    tagHolder_ = chipHolder(section->body());
    tagHolder_->setObjectName(QStringLiteral("tagChips"));
    column->addWidget(tagHolder_);
    return section;
}

QWidget* ContactFormSheet::buildPreferences(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Preferences"), QStringLiteral("tune"), false, parent);
    QVBoxLayout* column = section->bodyLayout();
    methodBox_ = new QComboBox(section->body());
    methodBox_->setObjectName(QStringLiteral("preferredMethodBox"));
    methodBox_->setToolTip(QStringLiteral("Preferred contact method"));
    methodBox_->addItem(QStringLiteral("Not specified"));
    // The same scheme as in relationshipBox(): row 0 is unset and value i is at row i + 1. It
    // needs `any` to be the last value of the enum.
    for (int i = 0; i <= int(PreferredContactMethod::any); ++i)
        methodBox_->addItem(label(PreferredContactMethod(i)));
    methodBox_->setCurrentIndex(state_->preferredContactMethod() ? int(*state_->preferredContactMethod()) + 1 : 0);
    connect(methodBox_, &QComboBox::activated, this, [this](int index) {
        state_->setPreferredContactMethod(
            index <= 0 ? std::nullopt : std::optional<PreferredContactMethod>(PreferredContactMethod(index - 1)));
    });
    column->addWidget(fieldLabel(QStringLiteral("Preferred contact method"), section->body()));
    column->addWidget(methodBox_);
    addInput(column, section->body(), QStringLiteral("Time zone (e.g. Europe/London)"), &state_->inputs().timeZone,
        "timeZoneField");
    column->addWidget(caption(QStringLiteral("Do not contact via"), section->body()));
    allChannels_ = switchBox(QStringLiteral("All channels"), "allChannelsSwitch", section->body());
    // clicked and not toggled, because refresh() sets the ticks with setChecked() and that must
    // not be taken for the user's choice. Here it would do harm, as setAllChannels() overwrites
    // every single channel.
    connect(allChannels_, &QCheckBox::clicked, this, [this](bool on) { state_->setAllChannels(on); });
    column->addWidget(allChannels_);
    // One parent for the single switches, so that refresh() can hide and show them together.
    channelSwitches_ = new QWidget(section->body());
    auto* switches = new QVBoxLayout(channelSwitches_);
    switches->setContentsMargins(16, 0, 0, 0);
    const std::pair<ContactChannel, std::pair<const char*, const char*>> rows[] = {
        {ContactChannel::email, {"Email", "emailSwitch"}},
        {ContactChannel::phone, {"Phone", "phoneSwitch"}},
        {ContactChannel::whatsapp, {"WhatsApp", "whatsappSwitch"}},
        {ContactChannel::messaging, {"Messaging apps", "messagingSwitch"}},
        {ContactChannel::social, {"Social media", "socialSwitch"}},
    };
    for (const auto& [channel, texts] : rows) {
        QCheckBox* box = switchBox(QString::fromLatin1(texts.first), texts.second, channelSwitches_);
        const ContactChannel which = channel;
        connect(box, &QCheckBox::clicked, this, [this, which](bool on) { state_->setChannel(which, on); });
        switches->addWidget(box);
        // Remembered with its channel so that refresh() can match each box with its flag.
        channels_.emplace_back(channel, box);
    }
    column->addWidget(channelSwitches_);
    return section;
}

// Brings the controls in line with the state without asking what changed, so it can be called at
// any time after construction. The text fields are left out on purpose of their own flow: a redraw
// does not move the cursor or replace what is being typed.
void ContactFormSheet::refresh()
{
    const bool saving = state_->isSaving();
    save_->setEnabled(!saving);
    save_->setText(saving ? QString() : QStringLiteral("Save"));
    saveSpinner_->setVisible(saving);

    const DoNotContactFlags& flags = state_->doNotContact();
    allChannels_->setChecked(flags.all);
    // With `all` on, the single switches are hidden. Their ticks are still set below, so they are
    // right when they are shown again.
    channelSwitches_->setVisible(!flags.all);
    for (const auto& [channel, box] : channels_) {
        switch (channel) {
        case ContactChannel::email:
            box->setChecked(flags.email);
            break;
        case ContactChannel::phone:
            box->setChecked(flags.phone);
            break;
        case ContactChannel::whatsapp:
            box->setChecked(flags.whatsapp);
            break;
        case ContactChannel::messaging:
            box->setChecked(flags.messaging);
            break;
        case ContactChannel::social:
            box->setChecked(flags.social);
            break;
        }
    }
    relationshipBox_->setCurrentIndex(state_->relationship() ? int(*state_->relationship()) + 1 : 0);
    methodBox_->setCurrentIndex(state_->preferredContactMethod() ? int(*state_->preferredContactMethod()) + 1 : 0);
    refreshChips();
    if (state_->isLinked())
        refreshLinkedCard();
}

void ContactFormSheet::refreshChips()
{
    // The chips' callbacks run from a timer and could fire after the sheet is gone; the QPointer
    // lets them notice that.
    const QPointer<ContactFormState> state(state_);
    // Only buildManualForm() makes the two handle holders, so for a linked contact this block and
    // the next are skipped.
    if (messagingHolder_) {
        messagingChips_ = freshRow(messagingHolder_, messagingChips_);
        const std::vector<MessagingHandle>& handles = state_->messagingHandles();
        // Each chip remembers its position. That stays right because every change to the list
        // emits changed(), and the chips are rebuilt with new numbers: when position 1 of three is
        // removed, the handle that was at 2 gets a chip with 1.
        for (int i = 0; i < int(handles.size()); ++i) {
            const MessagingHandle& h = handles[std::size_t(i)];
            messagingChips_->add(handleChip(label(h.platform), h.handle, [state, i] {
                if (state)
                    state->removeMessagingHandleAt(i);
            }, messagingChips_));
        }
        // A hidden widget takes no room in its layout, so an empty list leaves no gap under the
        // heading.
        messagingHolder_->setVisible(!handles.empty());
    }
    if (socialHolder_) {
        socialChips_ = freshRow(socialHolder_, socialChips_);
        const std::vector<SocialHandle>& handles = state_->socialHandles();
        for (int i = 0; i < int(handles.size()); ++i) {
            const SocialHandle& h = handles[std::size_t(i)];
            socialChips_->add(handleChip(label(h.platform), h.handle, [state, i] {
                if (state)
                    state->removeSocialHandleAt(i);
            }, socialChips_));
        }
        socialHolder_->setVisible(!handles.empty());
    }
    tagChips_ = freshRow(tagHolder_, tagChips_);
    for (const QString& tag : state_->tags()) {
        auto* chip = new ActionChip(tag, QStringLiteral("close"), tagChips_);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setToolTip(QStringLiteral("Remove"));
        // The tag's text is copied into the callback, since the list it came from may have changed
        // by the time the timer fires. The timer lets the click finish before its chip is
        // replaced.
        connect(chip, &QAbstractButton::clicked, chip, [state, tag] {
            QTimer::singleShot(0, [state, tag] {
                if (state)
                    state->removeTag(tag);
            });
        });
        tagChips_->add(chip);
    }
    auto* add = new ActionChip(QStringLiteral("Add tag"), QStringLiteral("add"), tagChips_);
    add->setObjectName(QStringLiteral("addTagChip"));
    // No timer is needed here: the click only opens a dialog, and the chips are redrawn after it
    // has been answered.
    connect(add, &QAbstractButton::clicked, this, [this] { runInBackground(addTagDialog(), QString()); });
    tagChips_->add(add);
}

// Rebuilds the whole card, as its lines come and go with the profile and the button changes with
// the refresh. It may be called only for a linked contact, where buildLinkedForm() has set the
// card and its layout.
void ContactFormSheet::refreshLinkedCard()
{
    // Later: the refresh button's own click may be what redraws the card.
    dropLayoutContents(linkedCardLayout_);
    const QString name = state_->linkedName();
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* avatar = new UserAvatar(state_->linkedPhotoUrl(), AppHeaderState::avatarLetter(name), 24, linkedCard_);
    avatar->setObjectName(QStringLiteral("linkedAvatar"));
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameLabel = plainLabel(name, linkedCard_);
    nameLabel->setObjectName(QStringLiteral("linkedName"));
    setTextStyle(nameLabel, TextRole::titleMedium);
    names->addWidget(nameLabel);
    if (const std::optional<QString> email = state_->linkedEmail()) {
        auto* emailLabel = plainLabel(*email, linkedCard_);
        emailLabel->setObjectName(QStringLiteral("linkedEmail"));
        setTextStyle(emailLabel, TextRole::bodySmall);
        setTextTone(emailLabel, TextTone::muted);
        names->addWidget(emailLabel);
    }
    top->addLayout(names, 1);
    auto* badge = plainLabel(QStringLiteral("App user"), linkedCard_);
    badge->setObjectName(QStringLiteral("appUserBadge"));
    const ColorScheme& colors = AppThemes::current().colors;
    // The selector must match the object name set above, or the badge loses its colours and
    // padding. Naming the object also keeps the style from spreading to child widgets.
    badge->setStyleSheet(QStringLiteral("QLabel#appUserBadge { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                             .arg(cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
    setTextStyle(badge, TextRole::labelSmall);
    top->addWidget(badge, 0, Qt::AlignTop);
    linkedCardLayout_->addLayout(top);

    if (state_->canViewFullLinkedProfile()) {
        for (const LinkedProfileLine& line : state_->linkedProfileLines()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            const bool whatsapp = line.kind == LinkedProfileLine::Kind::whatsapp;
            const QColor colour = whatsapp ? QColor(0x25, 0xD3, 0x66) : colors.onSurfaceVariant;
            row->addWidget(iconLabel(line.iconName, 16, colour, linkedCard_));
            auto* text = plainLabel(line.text, linkedCard_);
            text->setObjectName(QStringLiteral("linkedLine"));
            setTextStyle(text, TextRole::bodyMedium);
            if (whatsapp)
                text->setStyleSheet(QStringLiteral("color: #25D366;"));
            row->addWidget(text, 1);
            linkedCardLayout_->addLayout(row);
        }
    } else {
        auto* restricted = plainLabel(QStringLiteral("This user has restricted their profile visibility."), linkedCard_);
        restricted->setObjectName(QStringLiteral("restrictedLine"));
        restricted->setWordWrap(true);
        setTextStyle(restricted, TextRole::bodySmall);
        setTextTone(restricted, TextTone::muted);
        restricted->setStyleSheet(QStringLiteral("font-style: italic;"));
        linkedCardLayout_->addWidget(restricted);
    }

    auto* refresh = new QPushButton(QStringLiteral("Refresh from profile"), linkedCard_);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    setButtonVariant(refresh, ButtonVariant::outlined);
    refresh->setEnabled(!state_->isRefreshing());
    // The button is new on each redraw, so its busy look is settled as it is made. The spaces
    // before the text leave room for the spinner, which the inner layout places over the button's
    // left side.
    if (state_->isRefreshing()) {
        auto* inside = new QHBoxLayout(refresh);
        inside->setContentsMargins(12, 0, 0, 0);
        inside->addWidget(new Spinner(refresh, 16), 0, Qt::AlignLeft | Qt::AlignVCenter);
        refresh->setText(QStringLiteral("      Refresh from profile"));
    } else {
        refresh->setIcon(icon(QStringLiteral("sync")));
    }
    // The connection belongs to this button and ends with it, so repeated redraws do not pile up
    // handlers and one click starts one refresh.
    connect(refresh, &QPushButton::clicked, this, [this] { runInBackground(state_->refreshFromProfile(), QString()); });
    linkedCardLayout_->addWidget(refresh, 0, Qt::AlignLeft);
}

QCoro::Task<> ContactFormSheet::addTagDialog()
{
    QPointer<ContactFormSheet> self(this);
    // No platforms are offered, so the answer's platform is 0 and goes unused.
    HandleQuestion question;
    question.title = QStringLiteral("Add tag");
    question.placeholder = QStringLiteral("e.g. Neighbour");
    question.capitalise = true;
    const std::optional<HandleAnswer> answer = co_await askForHandle(std::move(question), this);
    // The sheet is checked before anything else because state_ is its member and is deleted with
    // it.
    if (!self || !answer)
        co_return;
    // addTag() refuses a blank or repeated tag. Its result is not looked at: the chips then simply
    // stay as they are.
    state_->addTag(answer->text);
}

QCoro::Task<> ContactFormSheet::addMessagingHandleDialog()
{
    QPointer<ContactFormSheet> self(this);
    QStringList labels;
    for (MessagingPlatform platform : kMessagingPlatforms)
        labels << label(platform);
    HandleQuestion question;
    question.title = QStringLiteral("Add messaging handle");
    question.inputLabel = QStringLiteral("Handle / number");
    question.platforms = labels;
    // The clamp keeps the array access in range for any row. A combo box reports -1 when nothing
    // is selected, which becomes 0, and anything above 7 becomes 7.
    question.hint = [](int index) {
        return hintFor(kMessagingPlatforms[std::size_t(std::clamp(index, 0, int(kMessagingPlatforms.size()) - 1))]);
    };
    const std::optional<HandleAnswer> answer = co_await askForHandle(std::move(question), this);
    if (!self || !answer)
        co_return;
    // Clamped once more, as this row has come back through the dialog's map. It is looked up in
    // the same array that supplied the labels, so the row picked is the platform meant.
    const int index = std::clamp(answer->platform, 0, int(kMessagingPlatforms.size()) - 1);
    state_->addMessagingHandle(kMessagingPlatforms[std::size_t(index)], answer->text);
}

// Follows addMessagingHandleDialog() step by step with the other array. Labels, hints and answer
// must all use kSocialPlatforms, or a chosen row would stand for a different platform.
QCoro::Task<> ContactFormSheet::addSocialHandleDialog()
{
    QPointer<ContactFormSheet> self(this);
    QStringList labels;
    for (SocialPlatform platform : kSocialPlatforms)
        labels << label(platform);
    HandleQuestion question;
    question.title = QStringLiteral("Add social handle");
    question.inputLabel = QStringLiteral("Handle");
    question.platforms = labels;
    question.hint = [](int index) {
        return hintFor(kSocialPlatforms[std::size_t(std::clamp(index, 0, int(kSocialPlatforms.size()) - 1))]);
    };
    const std::optional<HandleAnswer> answer = co_await askForHandle(std::move(question), this);
    if (!self || !answer)
        co_return;
    const int index = std::clamp(answer->platform, 0, int(kSocialPlatforms.size()) - 1);
    state_->addSocialHandle(kSocialPlatforms[std::size_t(index)], answer->text);
}

// Takes the contact by value, so the sheet edits its own copy and the caller's is untouched. The
// task finishes when the sheet gives its result, or at once when no sheet was opened. Nothing is
// handed back, because the state does the saving itself; a caller that needs the new values has to
// read the contact again.
QCoro::Task<> showContactFormSheet(ContactRepository repository, Contact contact, QWidget* host)
{
    BottomSheet::Options options;
    options.heightFraction = 0.92;
    options.minDragFraction = 0.5;
    options.maxHeightFraction = 0.97;
    auto* content = new ContactFormSheet(repository, std::move(contact));
    BottomSheet* sheet = BottomSheet::open(content, options, host);
    if (!sheet)
        co_return;
    const std::optional<QVariant> ignored = co_await sheet->result();
    Q_UNUSED(ignored);
}

} // namespace orvello
