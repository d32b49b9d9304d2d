#pragma once

#include "app/shared/models/consent_record.h"
#include "app/shared/models/contact_field_visibility.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/do_not_contact_flags.h"
#include "app/shared/models/messaging_handle.h"
#include "app/shared/models/postal_address.h"
#include "app/shared/models/preferred_contact_method.h"
#include "app/shared/models/profile_sharing.h"
#include "app/shared/models/retention_policy.h"
#include "app/shared/models/social_handle.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// The e-mail as the user search and the invitation matching compare it.
QString normaliseEmail(const QString& email);

// What User::copyWith changes.
struct UserChanges {
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> photoUrl = std::nullopt;
    std::optional<QString> phoneNumber = std::nullopt;
    std::optional<QString> whatsappNumber = std::nullopt;
    std::optional<std::vector<MessagingHandle>> messagingHandles = std::nullopt;
    std::optional<std::vector<SocialHandle>> socialHandles = std::nullopt;
    // A clear flag wins over a value given for the same field.
    bool clearPhotoUrl = false;
    bool clearPhoneNumber = false;
    bool clearWhatsappNumber = false;
    bool clearHomeAddress = false;
    bool clearWorkAddress = false;
    bool clearBirthdayDay = false;
    bool clearBirthdayMonth = false;
    bool clearBirthYear = false;
    bool clearCompany = false;
    bool clearJobTitle = false;
    bool clearDepartment = false;
    bool clearWebsite = false;
    bool clearTimeZone = false;
    bool clearPreferredContactMethod = false;
};

// The profile document users/{uid}: an account, or a guest profile that an
// account created for someone who has none yet. A default-built record is
// the blank profile; the fields below carry its defaults.
class User {
public:
    User() = default;
    User(QString id, QString email, QString emailNormalised)
        : id(std::move(id))
        , email(std::move(email))
        , emailNormalised(std::move(emailNormalised))
    {
    }

    QString id;
    QString email;
    QString emailNormalised;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    std::optional<QString> phoneNumber;
    std::optional<QString> whatsappNumber;
    std::optional<PostalAddress> homeAddress;
    std::optional<PostalAddress> workAddress;
    std::vector<MessagingHandle> messagingHandles;
    std::vector<SocialHandle> socialHandles;
    std::optional<int> birthdayDay;
    std::optional<int> birthdayMonth;
    std::optional<int> birthYear;
    std::optional<QString> company;
    std::optional<QString> jobTitle;
    std::optional<QString> department;
    std::optional<QString> website;
    std::optional<QString> timeZone;
    std::optional<PreferredContactMethod> preferredContactMethod;
    DoNotContactFlags doNotContact;
    ContactFieldVisibility visibility;
    ProfileSharing profileSharing = ProfileSharing::public_;
    QStringList sharingExclusions;
    std::optional<ConsentRecord> consent;
    std::optional<RetentionPolicy> retention;
    QString defaultCurrency = QStringLiteral("GBP");
    std::optional<QString> numberFormat;
    QStringList enabledCurrencies;
    std::vector<Currency> customCurrencies;
    // Group-type name to split-mode name.
    QMap<QString, QString> splitDefaults;
    // Null: the dashboard's own order; an empty list is a saved order.
    std::optional<QStringList> dashboardOrder;
    QStringList dashboardHidden;
    bool isPending = false;
    std::optional<QString> householdId;
    QStringList invitedToGroups;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<double> nwAssets;
    std::optional<double> nwDebts;
    std::optional<double> nwPotential;
    std::optional<QDateTime> nwUpdatedAt;
    std::optional<QDateTime> inviteSentAt;

    // The name other users see: the display name, else the e-mail, else the id.
    QString displayLabel() const;

    using Changes = UserChanges;
    // Same id and e-mail, emailNormalised recomputed from the e-mail.
    User copyWith(const Changes& changes = {}) const;

    // Never throws: a value of the wrong kind reads as that field's default,
    // and a handle or currency entry that is not a map is skipped, so a
    // damaged document still opens and a later save repairs it.
    static User fromJson(const docstore::Map& map, const QString& id);
    // Current keys only; emailNormalised is always derived from the e-mail.
    docstore::Map toJson() const;
};

} // namespace orvello
