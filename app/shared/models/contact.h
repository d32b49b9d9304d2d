#pragma once

#include "app/shared/models/consent_record.h"
#include "app/shared/models/contact_field_visibility.h"
#include "app/shared/models/do_not_contact_flags.h"
#include "app/shared/models/messaging_handle.h"
#include "app/shared/models/postal_address.h"
#include "app/shared/models/preferred_contact_method.h"
#include "app/shared/models/relationship.h"
#include "app/shared/models/retention_policy.h"
#include "app/shared/models/social_handle.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// The state of the contact request behind a contact.
enum class ContactRequestStatus { pending, accepted, rejected };

QString contactRequestStatusName(ContactRequestStatus status);
// "ContactRequestStatus.pending", for logs.
QString toString(ContactRequestStatus status);
// Exact names only: null, and any other text ("declined", "Pending"), give null.
std::optional<ContactRequestStatus> contactRequestStatusFromString(const std::optional<QString>& text);

// One entry of the signed-in user's contact book, users/{uid}/contacts/{id}.
// A manual contact holds what its owner typed; a linked one (`linkedUid`
// set) takes its details from that user's profile, and the owner keeps only
// private context of their own.
class Contact {
public:
    // A new contact: no id yet (the repository assigns it when it adds the
    // document), empty lists, every flag false, created now.
    Contact() = default;
    explicit Contact(QString displayName, std::optional<QString> linkedUid = std::nullopt,
        std::optional<QString> email = std::nullopt)
        : linkedUid(std::move(linkedUid))
        , displayName(std::move(displayName))
        , email(std::move(email))
    {
    }

    QString id;
    std::optional<QString> linkedUid;
    QString displayName;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<PostalAddress> homeAddress;
    std::optional<PostalAddress> workAddress;
    std::optional<QString> whatsappNumber;
    std::vector<MessagingHandle> messagingHandles;
    std::vector<SocialHandle> socialHandles;
    std::optional<int> birthdayDay;
    std::optional<int> birthdayMonth;
    std::optional<int> birthYear;
    std::optional<QString> photoUrl;
    std::optional<QString> company;
    std::optional<QString> jobTitle;
    std::optional<QString> department;
    std::optional<QString> website;
    std::optional<Relationship> relationship;
    QStringList tags;
    std::optional<QString> notes;
    std::optional<PreferredContactMethod> preferredContactMethod;
    std::optional<QString> timeZone;
    DoNotContactFlags doNotContact;
    ContactFieldVisibility visibility;
    std::optional<ConsentRecord> consent;
    std::optional<RetentionPolicy> retention;
    std::optional<QDateTime> invitedAt;
    // The request this owner sent to `linkedUid`, or the one whose
    // acceptance created this contact.
    std::optional<ContactRequestStatus> contactStatus;
    // That request's id in the other user's contactRequests.
    std::optional<QString> contactRequestId;
    // "pending" while a relationship request for this contact waits.
    std::optional<QString> relationshipRequestStatus;
    bool archived = false;
    std::optional<QDateTime> archivedAt;
    QDateTime createdAt = Clock::now();
    std::optional<QDateTime> updatedAt;

    // Initials for an avatar: the first letters of the first and last word,
    // or the one letter of a one-word name, "?" for none (nameMarks).
    QString initials() const;
    // "7 Mar" or "7 Mar 1990"; null without both day and month, or for a
    // month that has no name.
    std::optional<QString> birthdayDisplay() const;

    // A null value keeps the field; only the clear flags empty one, and a
    // clear flag wins over a value given with it:
    // contact.copyWith({.notes = u"x"_s, .clearNotes = true}) has no notes.
    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<QString> linkedUid = std::nullopt;
        std::optional<Relationship> relationship = std::nullopt;
        bool clearRelationship = false;
        std::optional<QStringList> tags = std::nullopt;
        std::optional<QString> notes = std::nullopt;
        bool clearNotes = false;
        std::optional<PreferredContactMethod> preferredContactMethod = std::nullopt;
        bool clearPreferredContactMethod = false;
        std::optional<QString> timeZone = std::nullopt;
        bool clearTimeZone = false;
        std::optional<DoNotContactFlags> doNotContact = std::nullopt;
    };
    Contact copyWith(const Changes& changes) const;

    // Never throws: a key holding a value of another kind reads as absent.
    static Contact fromJson(const docstore::Map& map, const QString& id);
    // Always writes `emailNormalised`, recomputed from `email`.
    docstore::Map toJson() const;
};

} // namespace orvello
