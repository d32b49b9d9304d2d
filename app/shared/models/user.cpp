/*
 * Turns a stored profile document into a User and back, and derives changed copies of one. Loading
 * is tolerant: fromJson takes several fields under an old or a new spelling and falls back field
 * by field, with the sharing choice settled by a stricter helper that falls back to the least
 * visible profile. Saving goes through toJson, which writes one spelling per field and leaves out
 * empty lists. The normalised e-mail ties the parts together: loading, copying and saving can each
 * derive it with the same function, so what is compared stays in step with the address itself.
 */
#include "app/shared/models/user.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

namespace {

// Map keys are QString while the field names here are plain literals; the names must stay within
// Latin-1 for this conversion to be exact.
QString key(const char* name) { return QString::fromLatin1(name); }

// Treats text of nothing but spaces as absent, so a caller can go on to its next choice. The test
// works on a trimmed copy and the stored text comes back as it was: "  " gives no value, while "
// Ann " keeps its spaces.
std::optional<QString> nonBlank(const docstore::Map& map, const char* name)
{
    auto v = fields::optString(map, name);
    if (v && v->trimmed().isEmpty())
        return std::nullopt;
    return v;
}

// Who may see the profile, failing closed: a stored choice that is not text
// is as unreadable as an unknown name, and custom sharing whose exclusion
// list cannot be read cannot tell whom to keep out, so it shows everyone
// the minimal profile. Only an absent choice takes the default.
ProfileSharing profileSharingOf(const docstore::Map& map)
{
    const docstore::Value* stored = fields::find(map, {"profileSharing", "profile_sharing"});
    if (!stored)
        return profileSharingFromString(std::nullopt);
    if (!stored->isString())
        return ProfileSharing::minimal;
    const ProfileSharing sharing = profileSharingFromString(stored->toString());
    // The exclusion list is looked at here for its kind alone; fromJson reads its entries
    // separately. An absent list is accepted and leaves custom sharing in force, while a list
    // stored as, say, a text turns custom into minimal. For the other choices the list has no
    // bearing on the result.
    const docstore::Value* exclusions = fields::find(map, {"sharingExclusions", "sharing_exclusions"});
    if (sharing == ProfileSharing::custom && exclusions && !exclusions->isArray())
        return ProfileSharing::minimal;
    return sharing;
}

} // namespace

QString normaliseEmail(const QString& email) { return email.trimmed().toLower(); }

QString User::displayLabel() const
{
    // A display name of only spaces counts as missing, or the label would look empty on screen. A
    // usable name is returned untrimmed.
    if (displayName && !displayName->trimmed().isEmpty())
        return *displayName;
    if (!email.isEmpty())
        return email;
    return id;
}

// Works on a full copy, so whatever the changes do not mention carries over and this record stays
// as it was. Values are applied first and clear flags after them; that order is what lets a flag
// win. With photoUrl set to "a.png" and clearPhotoUrl also true, the result has no photo.
User User::copyWith(const Changes& c) const
{
    User u = *this;
    u.emailNormalised = normaliseEmail(email);
    if (c.displayName)
        u.displayName = c.displayName;
    if (c.photoUrl)
        u.photoUrl = c.photoUrl;
    if (c.phoneNumber)
        u.phoneNumber = c.phoneNumber;
    if (c.whatsappNumber)
        u.whatsappNumber = c.whatsappNumber;
    // For the handle lists, absent means keep and an empty list means remove them all, which is
    // why they need no clear flag.
    if (c.messagingHandles)
        u.messagingHandles = *c.messagingHandles;
    if (c.socialHandles)
        u.socialHandles = *c.socialHandles;
    if (c.clearPhotoUrl)
        u.photoUrl.reset();
    if (c.clearPhoneNumber)
        u.phoneNumber.reset();
    if (c.clearWhatsappNumber)
        u.whatsappNumber.reset();
    // From here to the website, time zone and contact method, the changes can only clear a field;
    // they carry no new value for it. A new value has to be set on the returned copy directly.
    if (c.clearHomeAddress)
        u.homeAddress.reset();
    if (c.clearWorkAddress)
        u.workAddress.reset();
    if (c.clearBirthdayDay)
        u.birthdayDay.reset();
    if (c.clearBirthdayMonth)
        u.birthdayMonth.reset();
    if (c.clearBirthYear)
        u.birthYear.reset();
    if (c.clearCompany)
        u.company.reset();
    if (c.clearJobTitle)
        u.jobTitle.reset();
    if (c.clearDepartment)
        u.department.reset();
    if (c.clearWebsite)
        u.website.reset();
    if (c.clearTimeZone)
        u.timeZone.reset();
    if (c.clearPreferredContactMethod)
        u.preferredContactMethod.reset();
    return u;
}

// The id comes from the caller and not from the map, since toJson does not store it. Every field
// assigned here has a fallback, so the order of the reads matters only where one read depends on
// another, as with the e-mail and the display name.
User User::fromJson(const docstore::Map& map, const QString& id)
{
    const QString email = fields::string(map, "email");
    // A stored normalised form is taken as it stands, even if it differs from the e-mail beside
    // it; the derived form fills in only when none can be read. copyWith and toJson both derive it
    // anew.
    const QString normalised = fields::optString(map, "emailNormalised").value_or(normaliseEmail(email));
    User u(id, email, normalised);

    u.displayName = nonBlank(map, "displayName");
    // The older key is consulted when displayName is absent or blank, so "  " beside a full_name
    // of "Ann Lee" loads as "Ann Lee". If both are blank the name stays unset and displayLabel
    // moves on to the e-mail.
    if (!u.displayName)
        u.displayName = nonBlank(map, "full_name");
    u.photoUrl = fields::optString(map, {"photoUrl", "photo_url"});
    u.phoneNumber = fields::optString(map, {"phoneNumber", "phone_number"});
    u.whatsappNumber = fields::optString(map, {"whatsappNumber", "whatsapp_number"});
    u.homeAddress = fields::optRecord<PostalAddress>(map, "homeAddress");
    u.workAddress = fields::optRecord<PostalAddress>(map, "workAddress");
    u.messagingHandles = fields::records<MessagingHandle>(map, {"messagingHandles"});
    u.socialHandles = fields::records<SocialHandle>(map, {"socialHandles", "social_handles"});
    u.birthdayDay = fields::optInt(map, "birthdayDay");
    u.birthdayMonth = fields::optInt(map, "birthdayMonth");
    u.birthYear = fields::optInt(map, "birthYear");
    u.company = fields::optString(map, "company");
    u.jobTitle = fields::optString(map, "jobTitle");
    u.department = fields::optString(map, "department");
    u.website = fields::optString(map, "website");
    u.timeZone = fields::optString(map, "timeZone");
    if (const auto method = fields::optString(map, "preferredContactMethod"))
        u.preferredContactMethod = preferredContactMethodFromFirestore(method);
    // When the stored value is not a map, the member keeps the flags it was built with instead of
    // being parsed from nothing. The visibility settings below follow the same rule.
    if (const docstore::Map* m = fields::optMap(map, "doNotContact"))
        u.doNotContact = DoNotContactFlags::fromJson(*m);
    if (const docstore::Map* m = fields::optMap(map, "visibility"))
        u.visibility = ContactFieldVisibility::fromJson(*m);
    // The choice and the exclusion list are read apart: the helper decides from the raw values, so
    // a list that is unreadable still affects the choice although the line below can only yield a
    // plain list.
    u.profileSharing = profileSharingOf(map);
    u.sharingExclusions = fields::stringList(map, {"sharingExclusions", "sharing_exclusions"});
    u.consent = fields::optRecord<ConsentRecord>(map, "consent");
    u.retention = fields::optRecord<RetentionPolicy>(map, "retention");
    u.defaultCurrency = fields::optString(map, {"defaultCurrency", "default_currency"}).value_or(QStringLiteral("GBP"));
    u.numberFormat = fields::optString(map, "numberFormat");
    u.enabledCurrencies = fields::stringList(map, {"enabledCurrencies"});
    u.customCurrencies = fields::records<Currency>(map, {"customCurrencies"});
    if (const docstore::Map* m = fields::optMap(map, "splitDefaults")) {
        // Entries are judged one at a time, so a single mode that is not text is dropped and the
        // rest of the defaults survive.
        for (const auto& [type, mode] : *m) {
            if (mode.isString())
                u.splitDefaults.insert(type, mode.toString());
        }
    }
    // Kept optional, unlike the hidden list below, because a missing order and a saved empty one
    // mean different things to the dashboard.
    u.dashboardOrder = fields::optStringList(map, "dashboardOrder");
    u.dashboardHidden = fields::stringList(map, {"dashboardHidden"});
    // Only a real boolean is accepted. A text such as "true" or a number leaves the flag false.
    if (const docstore::Value* v = fields::find(map, {"isPending", "is_pending"}); v && v->isBool())
        u.isPending = v->toBool();
    u.householdId = fields::optString(map, {"householdId", "household_id"});
    u.invitedToGroups = fields::stringList(map, {"invitedToGroups", "invited_to_groups"});
    u.createdAt = fields::optTimestamp(map, "createdAt");
    u.updatedAt = fields::optTimestamp(map, "updatedAt");
    u.nwAssets = fields::optDouble(map, "nwAssets");
    u.nwDebts = fields::optDouble(map, "nwDebts");
    u.nwPotential = fields::optDouble(map, "nwPotential");
    u.nwUpdatedAt = fields::optTimestamp(map, "nwUpdatedAt");
    u.inviteSentAt = fields::optTimestamp(map, "inviteSentAt");
    return u;
}

// Builds a fresh map from the members and does not include the id, which fromJson expects
// separately.
docstore::Map User::toJson() const
{
    docstore::Map m;
    m[key("email")] = email;
    // Derived here and not copied from the member, so a caller that changed the email member
    // directly still saves a matching pair.
    m[key("emailNormalised")] = normaliseEmail(email);
    fields::put(m, "displayName", displayName);
    fields::put(m, "photoUrl", photoUrl);
    fields::put(m, "phoneNumber", phoneNumber);
    fields::put(m, "whatsappNumber", whatsappNumber);
    fields::put(m, "homeAddress", homeAddress);
    fields::put(m, "workAddress", workAddress);
    // An empty list is left out, and fromJson reads a missing one back as empty, so nothing is
    // lost on the round trip. The other lists below are written on the same terms, except
    // dashboardOrder.
    if (!messagingHandles.empty())
        m[key("messagingHandles")] = fields::recordArray(messagingHandles);
    if (!socialHandles.empty())
        m[key("socialHandles")] = fields::recordArray(socialHandles);
    fields::put(m, "birthdayDay", birthdayDay);
    fields::put(m, "birthdayMonth", birthdayMonth);
    fields::put(m, "birthYear", birthYear);
    fields::put(m, "company", company);
    fields::put(m, "jobTitle", jobTitle);
    fields::put(m, "department", department);
    fields::put(m, "website", website);
    fields::put(m, "timeZone", timeZone);
    if (preferredContactMethod)
        m[key("preferredContactMethod")] = preferredContactMethodName(*preferredContactMethod);
    m[key("doNotContact")] = doNotContact.toJson();
    m[key("visibility")] = visibility.toJson();
    m[key("profileSharing")] = profileSharingName(profileSharing);
    if (!sharingExclusions.isEmpty())
        m[key("sharingExclusions")] = fields::stringArray(sharingExclusions);
    fields::put(m, "consent", consent);
    fields::put(m, "retention", retention);
    m[key("defaultCurrency")] = defaultCurrency;
    fields::put(m, "numberFormat", numberFormat);
    if (!enabledCurrencies.isEmpty())
        m[key("enabledCurrencies")] = fields::stringArray(enabledCurrencies);
    if (!customCurrencies.empty())
        m[key("customCurrencies")] = fields::recordArray(customCurrencies);
    if (!splitDefaults.isEmpty()) {
        docstore::Map modes;
        for (auto it = splitDefaults.cbegin(); it != splitDefaults.cend(); ++it)
            modes[it.key()] = it.value();
        m[key("splitDefaults")] = std::move(modes);
    }
    // Tested for presence and not for emptiness: a saved empty order must be written as an empty
    // array, or it would load as no order at all.
    if (dashboardOrder)
        m[key("dashboardOrder")] = fields::stringArray(*dashboardOrder);
    if (!dashboardHidden.isEmpty())
        m[key("dashboardHidden")] = fields::stringArray(dashboardHidden);
    m[key("isPending")] = isPending;
    fields::put(m, "householdId", householdId);
    if (!invitedToGroups.isEmpty())
        m[key("invitedToGroups")] = fields::stringArray(invitedToGroups);
    fields::put(m, "createdAt", createdAt);
    fields::put(m, "updatedAt", updatedAt);
    fields::put(m, "nwAssets", nwAssets);
    fields::put(m, "nwDebts", nwDebts);
    fields::put(m, "nwPotential", nwPotential);
    fields::put(m, "nwUpdatedAt", nwUpdatedAt);
    fields::put(m, "inviteSentAt", inviteSentAt);
    return m;
}

} // namespace orvello
