#include "app/shared/models/user.h"

#include "app/shared/models/document_fields.h"

#include <limits>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// Text elements of the list under the first present key; other elements
// are skipped.
QStringList stringList(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    QStringList out;
    const docstore::Value* v = fields::find(map, keys);
    if (!v || !v->isArray())
        return out;
    for (const docstore::Value& e : v->toArray()) {
        if (e.isString())
            out << e.toString();
    }
    return out;
}

std::optional<QStringList> optStringList(const docstore::Map& map, const char* name)
{
    const docstore::Value* v = fields::find(map, name);
    if (!v || !v->isArray())
        return std::nullopt;
    return stringList(map, {name});
}

template <typename Record>
std::vector<Record> recordList(const docstore::Map& map, std::initializer_list<const char*> keys)
{
    std::vector<Record> out;
    const docstore::Value* v = fields::find(map, keys);
    if (!v || !v->isArray())
        return out;
    for (const docstore::Value& e : v->toArray()) {
        if (e.isMap())
            out.push_back(Record::fromJson(e.toMap()));
    }
    return out;
}

std::optional<int> optInt(const docstore::Map& map, const char* name)
{
    const auto v = fields::optInteger(map, name);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

std::optional<QString> nonBlank(const docstore::Map& map, const char* name)
{
    auto v = fields::optString(map, name);
    if (v && v->trimmed().isEmpty())
        return std::nullopt;
    return v;
}

docstore::Array toArray(const QStringList& list)
{
    docstore::Array out;
    out.reserve(std::size_t(list.size()));
    for (const QString& s : list)
        out.emplace_back(s);
    return out;
}

template <typename Record>
docstore::Array toMaps(const std::vector<Record>& records)
{
    docstore::Array out;
    out.reserve(records.size());
    for (const Record& r : records)
        out.emplace_back(r.toJson());
    return out;
}

void putOptional(docstore::Map& m, const char* name, const std::optional<QString>& v)
{
    if (v)
        m[key(name)] = *v;
}
void putOptional(docstore::Map& m, const char* name, const std::optional<int>& v)
{
    if (v)
        m[key(name)] = *v;
}
void putOptional(docstore::Map& m, const char* name, const std::optional<double>& v)
{
    if (v)
        m[key(name)] = *v;
}
void putOptional(docstore::Map& m, const char* name, const std::optional<QDateTime>& v)
{
    if (v)
        m[key(name)] = fields::timestamp(*v);
}
void putAddress(docstore::Map& m, const char* name, const std::optional<PostalAddress>& v)
{
    if (v && !v->isEmpty())
        m[key(name)] = v->toJson();
}

} // namespace

QString normaliseEmail(const QString& email) { return email.trimmed().toLower(); }

QString User::displayLabel() const
{
    if (displayName && !displayName->trimmed().isEmpty())
        return *displayName;
    if (!email.isEmpty())
        return email;
    return id;
}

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

User User::fromJson(const docstore::Map& map, const QString& id)
{
    const QString email = fields::string(map, "email");
    const QString normalised = fields::optString(map, "emailNormalised").value_or(normaliseEmail(email));
    User u(id, email, normalised);

    u.displayName = nonBlank(map, "displayName");
    if (!u.displayName)
        u.displayName = nonBlank(map, "full_name");
    u.photoUrl = fields::optString(map, {"photoUrl", "photo_url"});
    u.phoneNumber = fields::optString(map, {"phoneNumber", "phone_number"});
    u.whatsappNumber = fields::optString(map, {"whatsappNumber", "whatsapp_number"});
    if (const docstore::Map* m = fields::optMap(map, "homeAddress"))
        u.homeAddress = PostalAddress::fromJson(*m);
    if (const docstore::Map* m = fields::optMap(map, "workAddress"))
        u.workAddress = PostalAddress::fromJson(*m);
    u.messagingHandles = recordList<MessagingHandle>(map, {"messagingHandles"});
    u.socialHandles = recordList<SocialHandle>(map, {"socialHandles", "social_handles"});
    u.birthdayDay = optInt(map, "birthdayDay");
    u.birthdayMonth = optInt(map, "birthdayMonth");
    u.birthYear = optInt(map, "birthYear");
    u.company = fields::optString(map, "company");
    u.jobTitle = fields::optString(map, "jobTitle");
    u.department = fields::optString(map, "department");
    u.website = fields::optString(map, "website");
    u.timeZone = fields::optString(map, "timeZone");
    if (const auto method = fields::optString(map, "preferredContactMethod"))
        u.preferredContactMethod = preferredContactMethodFromFirestore(method);
    if (const docstore::Map* m = fields::optMap(map, "doNotContact"))
        u.doNotContact = DoNotContactFlags::fromJson(*m);
    if (const docstore::Map* m = fields::optMap(map, "visibility"))
        u.visibility = ContactFieldVisibility::fromJson(*m);
    u.profileSharing = profileSharingFromString(fields::optString(map, {"profileSharing", "profile_sharing"}));
    u.sharingExclusions = stringList(map, {"sharingExclusions", "sharing_exclusions"});
    if (const docstore::Map* m = fields::optMap(map, "consent"))
        u.consent = ConsentRecord::fromJson(*m);
    if (const docstore::Map* m = fields::optMap(map, "retention"))
        u.retention = RetentionPolicy::fromJson(*m);
    u.defaultCurrency = fields::optString(map, {"defaultCurrency", "default_currency"}).value_or(QStringLiteral("GBP"));
    u.numberFormat = fields::optString(map, "numberFormat");
    u.enabledCurrencies = stringList(map, {"enabledCurrencies"});
    u.customCurrencies = recordList<Currency>(map, {"customCurrencies"});
    if (const docstore::Map* m = fields::optMap(map, "splitDefaults")) {
        for (const auto& [type, mode] : *m) {
            if (mode.isString())
                u.splitDefaults.insert(type, mode.toString());
        }
    }
    u.dashboardOrder = optStringList(map, "dashboardOrder");
    u.dashboardHidden = stringList(map, {"dashboardHidden"});
    if (const docstore::Value* v = fields::find(map, {"isPending", "is_pending"}); v && v->isBool())
        u.isPending = v->toBool();
    u.householdId = fields::optString(map, {"householdId", "household_id"});
    u.invitedToGroups = stringList(map, {"invitedToGroups", "invited_to_groups"});
    u.createdAt = fields::optTimestamp(map, "createdAt");
    u.updatedAt = fields::optTimestamp(map, "updatedAt");
    u.nwAssets = fields::optDouble(map, "nwAssets");
    u.nwDebts = fields::optDouble(map, "nwDebts");
    u.nwPotential = fields::optDouble(map, "nwPotential");
    u.nwUpdatedAt = fields::optTimestamp(map, "nwUpdatedAt");
    u.inviteSentAt = fields::optTimestamp(map, "inviteSentAt");
    return u;
}

docstore::Map User::toJson() const
{
    docstore::Map m;
    m[key("email")] = email;
    m[key("emailNormalised")] = normaliseEmail(email);
    putOptional(m, "displayName", displayName);
    putOptional(m, "photoUrl", photoUrl);
    putOptional(m, "phoneNumber", phoneNumber);
    putOptional(m, "whatsappNumber", whatsappNumber);
    putAddress(m, "homeAddress", homeAddress);
    putAddress(m, "workAddress", workAddress);
    if (!messagingHandles.empty())
        m[key("messagingHandles")] = toMaps(messagingHandles);
    if (!socialHandles.empty())
        m[key("socialHandles")] = toMaps(socialHandles);
    putOptional(m, "birthdayDay", birthdayDay);
    putOptional(m, "birthdayMonth", birthdayMonth);
    putOptional(m, "birthYear", birthYear);
    putOptional(m, "company", company);
    putOptional(m, "jobTitle", jobTitle);
    putOptional(m, "department", department);
    putOptional(m, "website", website);
    putOptional(m, "timeZone", timeZone);
    if (preferredContactMethod)
        m[key("preferredContactMethod")] = preferredContactMethodName(*preferredContactMethod);
    m[key("doNotContact")] = doNotContact.toJson();
    m[key("visibility")] = visibility.toJson();
    m[key("profileSharing")] = profileSharingName(profileSharing);
    if (!sharingExclusions.isEmpty())
        m[key("sharingExclusions")] = toArray(sharingExclusions);
    if (consent)
        m[key("consent")] = consent->toJson();
    if (retention)
        m[key("retention")] = retention->toJson();
    m[key("defaultCurrency")] = defaultCurrency;
    putOptional(m, "numberFormat", numberFormat);
    if (!enabledCurrencies.isEmpty())
        m[key("enabledCurrencies")] = toArray(enabledCurrencies);
    if (!customCurrencies.empty())
        m[key("customCurrencies")] = toMaps(customCurrencies);
    if (!splitDefaults.isEmpty()) {
        docstore::Map modes;
        for (auto it = splitDefaults.cbegin(); it != splitDefaults.cend(); ++it)
            modes[it.key()] = it.value();
        m[key("splitDefaults")] = std::move(modes);
    }
    if (dashboardOrder)
        m[key("dashboardOrder")] = toArray(*dashboardOrder);
    if (!dashboardHidden.isEmpty())
        m[key("dashboardHidden")] = toArray(dashboardHidden);
    m[key("isPending")] = isPending;
    putOptional(m, "householdId", householdId);
    if (!invitedToGroups.isEmpty())
        m[key("invitedToGroups")] = toArray(invitedToGroups);
    putOptional(m, "createdAt", createdAt);
    putOptional(m, "updatedAt", updatedAt);
    putOptional(m, "nwAssets", nwAssets);
    putOptional(m, "nwDebts", nwDebts);
    putOptional(m, "nwPotential", nwPotential);
    putOptional(m, "nwUpdatedAt", nwUpdatedAt);
    putOptional(m, "inviteSentAt", inviteSentAt);
    return m;
}

} // namespace orvello
