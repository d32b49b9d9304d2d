/*
 * Picks the people of the contact book worth suggesting, labels their chips and works out the form
 * text a chosen one fills in. A contact's own numbers come first; when it has none,
 * emergencySuggestionFormText asks the linkedUser source for the account's profile. The app's
 * version of that source goes through emergencyLinkedUserWithin, which races the read against a
 * timer. Failed reads are logged and treated as no answer, so the form text still arrives, just
 * without a number.
 */
#include "app/features/trip_admin/screens/emergency_contact_suggestions.h"

#include "app/shared/services/contact_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/pending_result.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> emergencySuggestionNumber(const std::optional<QString>& phone, const std::optional<QString>& whatsapp)
{
    // An empty string counts as missing, so an empty phone falls through to the WhatsApp number.
    if (phone && !phone->isEmpty())
        return phone;
    if (whatsapp && !whatsapp->isEmpty())
        return whatsapp;
    return std::nullopt;
}

} // namespace

EmergencyContactSources appEmergencyContactSources()
{
    EmergencyContactSources sources;
    sources.contactBook = []() -> QCoro::Task<std::vector<Contact>> {
        // The repository is a local of the coroutine, so it stays alive until the awaited read is
        // done.
        const ContactRepository contacts;
        std::vector<Contact> book = co_await contacts.getContacts();
        co_return book;
    };
    sources.linkedUser = [](QString uid) -> QCoro::Task<std::optional<User>> {
        const EmergencyUsersFetch fetch = [](QStringList uids) -> QCoro::Task<std::vector<User>> {
            const UserRepository users;
            std::vector<User> found = co_await users.getUsersByIds(std::move(uids));
            co_return found;
        };
        std::optional<User> user = co_await emergencyLinkedUserWithin(fetch, std::move(uid), kEmergencyLinkedUserLimit);
        co_return user;
    };
    return sources;
}

QCoro::Task<std::optional<User>> emergencyLinkedUserWithin(
    EmergencyUsersFetch fetch, QString uid, std::chrono::milliseconds limit)
{
    // The background read and the timer each hold a copy of this result, and whichever resolves it
    // first ends the wait.
    PendingResult<User> result;
    // The lambda object is gone once this statement ends, while its coroutine may still be
    // waiting. Everything it needs is therefore passed as a parameter, which the coroutine frame
    // keeps, and not captured.
    runInBackground(
        [](PendingResult<User> out, EmergencyUsersFetch read, QString id) -> QCoro::Task<> {
            std::optional<User> got;
            try {
                QStringList ids;
                ids.append(id);
                QCoro::Task<std::vector<User>> reading = read(ids);
                const std::vector<User> users = co_await std::move(reading);
                if (!users.empty())
                    got = users.front();
            } catch (const std::exception& e) {
                // Counts as no answer, like running out of time.
                log::logFailure(log::ui(), u"EmergencyContactsTab.linkedUser", e);
            }
            // Reached after a caught failure and after an empty answer too, so the caller then
            // gets its "none" at once instead of waiting for the timer.
            out.resolve(std::move(got));
        }(result, std::move(fetch), std::move(uid)),
        QString());
    // The application object is the context, so the timer does not depend on any widget staying
    // alive. It is not stopped when the read answers first; it then resolves a result that is
    // already settled.
    QTimer::singleShot(limit, QCoreApplication::instance(), [result]() mutable { result.resolve(std::nullopt); });
    std::optional<User> user = co_await result.wait();
    co_return user;
}

std::optional<QString> emergencySuggestionRelationship(const std::optional<Relationship>& relationship)
{
    if (!relationship)
        return std::nullopt;
    switch (*relationship) {
    case Relationship::spouse:
    case Relationship::civilPartner:
    case Relationship::partner:
    case Relationship::child:
        return label(*relationship);
    default:
        return std::nullopt;
    }
}

std::vector<Contact> emergencyContactSuggestions(const std::vector<Contact>& book)
{
    std::vector<Contact> suggested;
    // An empty linked id counts as no account. The relationship test uses the same function as the
    // chip label, so each suggested contact has a label to show.
    for (const Contact& contact : book)
        if (contact.linkedUid && !contact.linkedUid->isEmpty() && emergencySuggestionRelationship(contact.relationship))
            suggested.push_back(contact);
    return suggested;
}

QString emergencySuggestionChipLabel(const Contact& contact)
{
    return contact.displayName + u" \u00B7 "_s + emergencySuggestionRelationship(contact.relationship).value_or(QString());
}

QString emergencySuggestionChipLetter(const Contact& contact)
{
    if (contact.displayName.isEmpty())
        return u"?"_s;
    // A letter outside the basic plane is two code units: keep both.
    const qsizetype length = contact.displayName.at(0).isHighSurrogate() && contact.displayName.size() > 1 ? 2 : 1;
    // Capitals can be longer than the letter they come from: "ß" gives "SS".
    return contact.displayName.left(length).toUpper();
}

// Both arguments are taken by value because the coroutine may go on after the caller's own copies
// are gone.
QCoro::Task<EmergencyContactFormText> emergencySuggestionFormText(Contact contact, EmergencyContactSources sources)
{
    std::optional<QString> number = emergencySuggestionNumber(contact.phoneNumber, contact.whatsappNumber);
    // The profile is read only when the contact has neither number: with an empty phone and
    // WhatsApp "222" the form gets "222" without any wait.
    if (!number && contact.linkedUid && sources.linkedUser) {
        std::optional<User> user;
        try {
            const auto read = sources.linkedUser;
            QCoro::Task<std::optional<User>> reading = read(*contact.linkedUid);
            user = co_await std::move(reading);
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"EmergencyContactsTab.linkedUser", e);
        }
        if (user)
            number = emergencySuggestionNumber(user->phoneNumber, user->whatsappNumber);
    }
    EmergencyContactFormText text;
    text.fullName = contact.displayName;
    text.relationship = emergencySuggestionRelationship(contact.relationship).value_or(QString());
    text.phoneNumbers = number.value_or(QString());
    text.email = contact.email.value_or(QString());
    // The form has one field for country or time zone, and a suggestion fills it with the
    // contact's time zone.
    text.country = contact.timeZone.value_or(QString());
    co_return text;
}

} // namespace orvello
