/*
 * Pins down how a user record is read, written, copied and shown to others. Stored maps go through
 * User::fromJson, which accepts older key names and damaged values, and toJson writes back only
 * the current keys; several tests go round that loop to see what a save would change. A sharing
 * choice or visibility flag that cannot be read must hide data instead of opening it. The
 * projection tests at the end start from one filled-in profile, pass it through
 * ProfileProjectionService::project for a given viewer, and check which fields survive.
 */
#include "app/shared/models/contact.h"
#include "app/shared/models/user.h"
#include "app/shared/services/profile_projection.h"

#include "tests/app/shared/user/map_of.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace user_record_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;

namespace {

QStringList keysOf(const Map& m)
{
    QStringList out;
    for (const auto& entry : m)
        out << entry.first;
    // Sorted so that the comparisons do not hang on the order in which the map hands out its
    // entries; a literal key list compared with the result must be in sorted order too.
    out.sort();
    return out;
}

} // namespace

TEST(UserRecord, BlankProfileWritesOnlyTheAlwaysPresentKeys)
{
    const User blank(QStringLiteral("u1"), QStringLiteral("Ann@Example.com"), QStringLiteral("ignored"));
    const Map json = blank.toJson();
    EXPECT_EQ(keysOf(json),
        QStringList({"defaultCurrency", "doNotContact", "email", "emailNormalised", "isPending", "profileSharing",
            "visibility"}));
    EXPECT_EQ(json.at("emailNormalised").toString(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(json.at("profileSharing").toString(), QStringLiteral("public"));
    EXPECT_EQ(json.at("defaultCurrency").toString(), QStringLiteral("GBP"));
    EXPECT_FALSE(json.at("isPending").toBool(true));
    EXPECT_EQ(json.at("doNotContact").toMap().size(), 6u);
    EXPECT_EQ(json.at("visibility").toMap().size(), 17u);
}

TEST(UserRecord, DisplayNameFallsBackToLegacyNameThenLabelToEmailOrId)
{
    struct Case {
        const char* name;
        Map data;
        std::optional<QString> displayName;
        QString label;
    };
    // A name counts as blank when it holds nothing but spaces, yet a name that is used keeps its
    // spaces, as " Bo " shows. The search goes from displayName to full_name; the label then falls
    // back to the e-mail and last to the id, so it has text even for an empty map.
    const Case cases[] = {
        {"blank name, legacy name", mapOf({{"displayName", "   "}, {"full_name", "Ann Lee"}, {"email", "a@x.com"}}),
            QStringLiteral("Ann Lee"), QStringLiteral("Ann Lee")},
        {"blank name, no legacy", mapOf({{"displayName", "  "}, {"email", "a@x.com"}}), std::nullopt,
            QStringLiteral("a@x.com")},
        {"no name, no e-mail", mapOf({}), std::nullopt, QStringLiteral("u1")},
        {"name kept untrimmed", mapOf({{"displayName", " Bo "}, {"full_name", "Other"}}), QStringLiteral(" Bo "),
            QStringLiteral(" Bo ")},
        {"blank legacy name", mapOf({{"full_name", "  "}}), std::nullopt, QStringLiteral("u1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const User u = User::fromJson(c.data, QStringLiteral("u1"));
        EXPECT_EQ(u.displayName, c.displayName);
        EXPECT_EQ(u.displayLabel(), c.label);
    }
}

TEST(UserRecord, LegacyKeysAreReadWhenTheCurrentKeyIsAbsentOrNull)
{
    // householdId is present but null beside household_id, and h1 is still read, so null counts
    // the same as a missing key.
    const Map data = mapOf({{"default_currency", "EUR"}, {"is_pending", true}, {"photo_url", "p"},
        {"phone_number", "0123"}, {"whatsapp_number", "0456"}, {"profile_sharing", "minimal"},
        {"sharing_exclusions", docstore::Array{Value("v1")}}, {"household_id", "h1"},
        {"invited_to_groups", docstore::Array{Value("g1")}},
        {"social_handles", docstore::Array{Value(mapOf({{"platform", "instagram"}, {"handle", "ann"}}))}},
        {"householdId", nullptr}});
    const User u = User::fromJson(data, QStringLiteral("u1"));
    EXPECT_EQ(u.defaultCurrency, QStringLiteral("EUR"));
    EXPECT_TRUE(u.isPending);
    EXPECT_EQ(u.photoUrl, QStringLiteral("p"));
    EXPECT_EQ(u.phoneNumber, QStringLiteral("0123"));
    EXPECT_EQ(u.whatsappNumber, QStringLiteral("0456"));
    EXPECT_EQ(u.profileSharing, ProfileSharing::minimal);
    EXPECT_EQ(u.sharingExclusions, QStringList({"v1"}));
    EXPECT_EQ(u.householdId, QStringLiteral("h1"));
    EXPECT_EQ(u.invitedToGroups, QStringList({"g1"}));
    ASSERT_EQ(u.socialHandles.size(), 1u);
    EXPECT_EQ(u.socialHandles[0].platform, SocialPlatform::instagram);

    // The current key wins, and legacy keys are never written back.
    const User current = User::fromJson(mapOf({{"defaultCurrency", "USD"}, {"default_currency", "EUR"}}), "u1");
    EXPECT_EQ(current.defaultCurrency, QStringLiteral("USD"));
    EXPECT_EQ(User::fromJson(mapOf({}), "u1").defaultCurrency, QStringLiteral("GBP"));
    // The older names in this test's data all contain an underscore, so finding none in the
    // written keys means that none of them came back.
    for (const QString& k : keysOf(u.toJson()))
        EXPECT_FALSE(k.contains(u'_')) << k.toStdString();
}

TEST(UserRecord, NormalisedEmailIsReadAsStoredOrDerivedAndAlwaysWrittenFromTheEmail)
{
    const User derived = User::fromJson(mapOf({{"email", "  Ann@Example.COM "}}), "u1");
    EXPECT_EQ(derived.emailNormalised, QStringLiteral("ann@example.com"));

    const User stored = User::fromJson(mapOf({{"email", "b@x.com"}, {"emailNormalised", "stale@x.com"}}), "u1");
    EXPECT_EQ(stored.emailNormalised, QStringLiteral("stale@x.com"));
    EXPECT_EQ(stored.toJson().at("emailNormalised").toString(), QStringLiteral("b@x.com"));
}

TEST(UserRecord, EverySetFieldRoundTrips)
{
    User u(QStringLiteral("u1"), QStringLiteral("a@x.com"), QStringLiteral("a@x.com"));
    u.displayName = QStringLiteral("Ann");
    u.photoUrl = QStringLiteral("file:///p.jpg");
    u.phoneNumber = QStringLiteral("0123");
    u.whatsappNumber = QStringLiteral("0456");
    u.homeAddress = PostalAddress(QStringLiteral("1 High St"), std::nullopt, QStringLiteral("Leeds"));
    u.messagingHandles = {MessagingHandle(MessagingPlatform::signal, QStringLiteral("ann"))};
    u.socialHandles = {SocialHandle(SocialPlatform::linkedin, QStringLiteral("ann"))};
    u.birthdayDay = 3;
    u.birthdayMonth = 4;
    u.birthYear = 1990;
    u.company = QStringLiteral("Acme");
    u.timeZone = QStringLiteral("Europe/London");
    u.preferredContactMethod = PreferredContactMethod::whatsapp;
    u.visibility.phoneNumber = true;
    u.doNotContact.email = true;
    u.profileSharing = ProfileSharing::custom;
    u.sharingExclusions = {QStringLiteral("v1")};
    u.defaultCurrency = QStringLiteral("EUR");
    u.numberFormat = QStringLiteral("european");
    u.enabledCurrencies = {QStringLiteral("EUR"), QStringLiteral("GBP")};
    u.customCurrencies = {Currency(QStringLiteral("XTS"), QStringLiteral("¤"), QStringLiteral("Test"))};
    u.splitDefaults.insert(QStringLiteral("meal"), QStringLiteral("equal"));
    // An empty list set on purpose differs from one never set: this one is written, while the
    // unset one in EmptyAddressesAndListsAreLeftOut leaves no key.
    u.dashboardOrder = QStringList{};
    u.dashboardHidden = {QStringLiteral("games")};
    u.isPending = true;
    u.householdId = QStringLiteral("h1");
    u.invitedToGroups = {QStringLiteral("g1")};
    // The odd 123 milliseconds would be lost if the time were stored in whole seconds, and the
    // createdAt check below would then fail.
    u.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    u.nwAssets = 12.5;

    const Map json = u.toJson();
    EXPECT_TRUE(json.at("dashboardOrder").isArray()) << "an empty saved order is still written";
    EXPECT_EQ(json.count("workAddress"), 0u);
    const User back = User::fromJson(json, QStringLiteral("u1"));
    // Comparing the two maps finds what fromJson drops, but not a field that toJson never wrote,
    // as that is missing from both. The direct comparisons below close that gap for the fields
    // they name.
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.createdAt, u.createdAt);
    EXPECT_EQ(back.dashboardOrder, QStringList{});
    EXPECT_EQ(back.customCurrencies, u.customCurrencies);
    EXPECT_EQ(back.preferredContactMethod, PreferredContactMethod::whatsapp);
}

TEST(UserRecord, EmptyAddressesAndListsAreLeftOut)
{
    User u(QStringLiteral("u1"), QString(), QString());
    u.homeAddress = PostalAddress();
    u.dashboardHidden = {};
    const Map json = u.toJson();
    EXPECT_EQ(json.count("homeAddress"), 0u);
    EXPECT_EQ(json.count("dashboardHidden"), 0u);
    EXPECT_EQ(json.count("dashboardOrder"), 0u);
}

TEST(UserRecord, NumbersAndUnknownNamesReadAsTheirDefaults)
{
    const Map data = mapOf({{"nwAssets", 100}, {"preferredContactMethod", "fax"}, {"profileSharing", "everyone"}});
    const User u = User::fromJson(data, "u1");
    EXPECT_EQ(u.nwAssets, 100.0);
    EXPECT_EQ(u.preferredContactMethod, PreferredContactMethod::any);
    // Except a sharing choice: an unknown one must not open the profile.
    EXPECT_EQ(u.profileSharing, ProfileSharing::minimal);
}

// A sharing choice that cannot be read hides the profile rather than
// showing it to everyone, and a save of the record keeps it hidden; only a
// profile that never chose is public.
TEST(UserRecord, DamagedSharingChoicesReadAsTheMostPrivate)
{
    const docstore::Array bob {Value("bob")};
    struct Case {
        const char* name;
        Map data;
        ProfileSharing expected;
    };
    // An absent or null choice means the person never chose, which gives public_. Anything present
    // but not matched exactly, case included, gives minimal. The exclusion list matters only for
    // custom: a missing list leaves custom in place, but a damaged one could hide who was
    // excluded, so the choice drops to minimal. Under public a damaged list changes nothing.
    const Case cases[] = {
        {"absent", {}, ProfileSharing::public_},
        {"null", mapOf({{"profileSharing", Value()}}), ProfileSharing::public_},
        {"unknownName", mapOf({{"profileSharing", "everyone"}}), ProfileSharing::minimal},
        {"wrongCase", mapOf({{"profileSharing", "Public"}}), ProfileSharing::minimal},
        {"number", mapOf({{"profileSharing", 0}}), ProfileSharing::minimal},
        {"boolean", mapOf({{"profileSharing", true}}), ProfileSharing::minimal},
        {"map", mapOf({{"profileSharing", Map {}}}), ProfileSharing::minimal},
        {"olderKeyDamaged", mapOf({{"profile_sharing", "friends"}}), ProfileSharing::minimal},
        {"customWithList", mapOf({{"profileSharing", "custom"}, {"sharingExclusions", bob}}), ProfileSharing::custom},
        {"customWithoutList", mapOf({{"profileSharing", "custom"}}), ProfileSharing::custom},
        {"customWithDamagedList", mapOf({{"profileSharing", "custom"}, {"sharingExclusions", "bob"}}),
            ProfileSharing::minimal},
        {"publicWithDamagedList", mapOf({{"profileSharing", "public"}, {"sharingExclusions", 7}}),
            ProfileSharing::public_},
    };
    for (const Case& c : cases) {
        // The number is filled in and its flag switched on, so when the projection withholds it
        // the sharing choice must be the cause.
        Map data = c.data;
        data[QStringLiteral("phoneNumber")] = QStringLiteral("0123");
        data[QStringLiteral("visibility")] = mapOf({{"phoneNumber", true}});
        const User u = User::fromJson(data, "u1");
        EXPECT_EQ(u.profileSharing, c.expected) << c.name;
        EXPECT_EQ(u.toJson().at(QStringLiteral("profileSharing")).toString(), profileSharingName(c.expected))
            << c.name;
        if (c.expected == ProfileSharing::minimal) {
            EXPECT_EQ(ProfileProjectionService::project(u, QStringLiteral("viewer")).phoneNumber, std::nullopt)
                << c.name;
        }
    }
}

// Each per-field flag with a value that is not a boolean hides the field,
// on a profile and on a contact alike; the record's other flags are kept.
TEST(UserRecord, DamagedFieldVisibilityFlagsReadAsHidden)
{
    const char* const keys[] = {"phoneNumber", "homeAddress", "workAddress", "whatsappNumber", "messagingHandles",
        "socialHandles", "birthdayDayMonth", "birthYear", "photoUrl", "company", "jobTitle", "department", "website",
        "tags", "notes", "preferredContactMethod", "timeZone"};
    // Values such as the text true or the number 1 look like consent but are not booleans, so
    // neither may be converted to one.
    const Value damaged[] = {Value("true"), Value(1), Value(Map {}), Value(docstore::Array {Value(true)})};
    for (const char* key : keys) {
        for (const Value& value : damaged) {
            Map visibility;
            // All 17 flags start as true and only the one under test is then overwritten, so a
            // reader that gave up on the whole record at one bad flag would fail for the other 16.
            for (const char* other : keys)
                visibility[QString::fromLatin1(other)] = true;
            visibility[QString::fromLatin1(key)] = value;
            const Map data = mapOf({{"email", "a@x.com"}, {"visibility", visibility}});
            for (const ContactFieldVisibility& read :
                {User::fromJson(data, "u1").visibility, Contact::fromJson(data, "c1").visibility}) {
                const Map flags = read.toJson();
                // Both names are plain char pointers, so one is made a std::string to compare the
                // text; the expected result is false for the damaged key alone.
                for (const char* other : keys)
                    EXPECT_EQ(flags.at(QString::fromLatin1(other)).toBool(), std::string(other) != key)
                        << key << " damaged, " << other << " read";
            }
        }
    }
    // A visibility record that is not a map at all hides every field.
    const Map whole = mapOf({{"visibility", "all"}});
    EXPECT_TRUE(User::fromJson(whole, "u1").visibility.allPrivate());
    EXPECT_TRUE(Contact::fromJson(whole, "c1").visibility.allPrivate());
}

// A damaged document still opens: the damaged field reads as its default,
// and the rest of the profile is kept.
TEST(UserRecord, ValuesOfTheWrongKindReadAsDefaultsWithoutLosingTheRest)
{
    // Lists are filtered one element at a time: the text entry is dropped and the tiktok handle
    // stays, and of EUR and 3 only EUR remains. Single fields are read apart from each other too,
    // so a bad birthdayDay leaves birthdayMonth at 4.
    const Map data = mapOf({{"email", "a@x.com"}, {"birthdayDay", "third"}, {"birthdayMonth", 4},
        {"visibility", "all"}, {"socialHandles", docstore::Array{Value("not a map"),
                                                    Value(mapOf({{"platform", "tiktok"}, {"handle", "ann"}}))}},
        {"isPending", "yes"}, {"enabledCurrencies", docstore::Array{Value("EUR"), Value(3)}}});
    const User u = User::fromJson(data, "u1");
    EXPECT_EQ(u.email, QStringLiteral("a@x.com"));
    EXPECT_EQ(u.birthdayDay, std::nullopt);
    EXPECT_EQ(u.birthdayMonth, 4);
    EXPECT_TRUE(u.visibility.allPrivate());
    ASSERT_EQ(u.socialHandles.size(), 1u);
    EXPECT_EQ(u.socialHandles[0].platform, SocialPlatform::tiktok);
    EXPECT_FALSE(u.isPending);
    EXPECT_EQ(u.enabledCurrencies, QStringList({"EUR"}));
}

TEST(UserRecord, CopyWithReplacesGivenValuesAndClearFlagsWin)
{
    User u(QStringLiteral("u1"), QStringLiteral(" A@X.com"), QStringLiteral("stale"));
    u.photoUrl = QStringLiteral("old");
    u.company = QStringLiteral("Acme");
    u.birthdayDay = 1;

    const User same = u.copyWith();
    EXPECT_EQ(same.toJson(), u.toJson());
    EXPECT_EQ(same.emailNormalised, QStringLiteral("a@x.com"));

    UserChanges c;
    c.photoUrl = QStringLiteral("new");
    // A change left unset means keep the old value, as birthdayDay shows, so emptying a field
    // needs a flag of its own. When both are given, the flag beats the new value: photoUrl ends up
    // unset, not "new".
    c.clearPhotoUrl = true;
    c.displayName = QStringLiteral("Ann");
    c.clearCompany = true;
    const User changed = u.copyWith(c);
    EXPECT_EQ(changed.photoUrl, std::nullopt);
    EXPECT_EQ(changed.company, std::nullopt);
    EXPECT_EQ(changed.displayName, QStringLiteral("Ann"));
    EXPECT_EQ(changed.birthdayDay, 1);
    EXPECT_EQ(changed.id, QStringLiteral("u1"));
}

// ---- Projection ------------------------------------------------------------------

namespace {

// Sets every field that hasPersonalData looks at, and the two must grow together or a leak of a
// new field would go unseen. The visibility flags are left at their defaults, which are off.
// Currency, isPending and doNotContact differ from their defaults, so a test can tell a copied
// setting from a reset one.
User fullProfile()
{
    User u(QStringLiteral("owner"), QStringLiteral("o@x.com"), QStringLiteral("o@x.com"));
    u.displayName = QStringLiteral("Olive");
    u.photoUrl = QStringLiteral("photo");
    u.phoneNumber = QStringLiteral("0123");
    u.whatsappNumber = QStringLiteral("0456");
    u.homeAddress = PostalAddress(QStringLiteral("1 High St"));
    u.workAddress = PostalAddress(QStringLiteral("2 Low St"));
    u.messagingHandles = {MessagingHandle(MessagingPlatform::signal, QStringLiteral("o"))};
    u.socialHandles = {SocialHandle(SocialPlatform::instagram, QStringLiteral("o"))};
    u.birthdayDay = 3;
    u.birthdayMonth = 4;
    u.birthYear = 1990;
    u.company = QStringLiteral("Acme");
    u.jobTitle = QStringLiteral("Boss");
    u.department = QStringLiteral("Top");
    u.website = QStringLiteral("https://o.example");
    u.timeZone = QStringLiteral("Europe/London");
    u.preferredContactMethod = PreferredContactMethod::email;
    u.defaultCurrency = QStringLiteral("EUR");
    u.isPending = true;
    u.doNotContact.all = true;
    return u;
}

// The photo is left out because a minimal profile may show it; the tests check it separately.
bool hasPersonalData(const User& u)
{
    return u.phoneNumber || u.whatsappNumber || u.homeAddress || u.workAddress || !u.messagingHandles.empty()
        || !u.socialHandles.empty() || u.birthdayDay || u.birthdayMonth || u.birthYear || u.company || u.jobTitle
        || u.department || u.website || u.timeZone || u.preferredContactMethod;
}

} // namespace

TEST(ProfileProjection, MinimalAndExcludedViewersSeeOnlyNameEmailAndMaybeThePhoto)
{
    struct Case {
        const char* name;
        ProfileSharing sharing;
        bool photoFlag;
        QString viewer;
        bool photoShown;
    };
    // v1 is on the exclusion list in all four cases, but the list counts only under custom, which
    // is why the first case still shows the photo. An excluded viewer gets no photo even with the
    // flag on, and the owner gets no special treatment: with the flag off the photo is hidden from
    // the owner too.
    const Case cases[] = {
        {"minimal, photo flag on", ProfileSharing::minimal, true, "v1", true},
        {"minimal, photo flag off", ProfileSharing::minimal, false, "v1", false},
        {"custom, viewer excluded, photo flag on", ProfileSharing::custom, true, "v1", false},
        {"minimal, owner viewing", ProfileSharing::minimal, false, "owner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        User u = fullProfile();
        u.profileSharing = c.sharing;
        u.sharingExclusions = {QStringLiteral("v1")};
        u.visibility = ContactFieldVisibility();
        u.visibility.photoUrl = c.photoFlag;
        // Switched on to show that a minimal profile ignores the field's own flag: hasPersonalData
        // must still find nothing.
        u.visibility.phoneNumber = true;
        const User seen = ProfileProjectionService::project(u, c.viewer);
        EXPECT_EQ(seen.photoUrl.has_value(), c.photoShown);
        EXPECT_FALSE(hasPersonalData(seen));
        EXPECT_EQ(seen.displayName, QStringLiteral("Olive"));
        EXPECT_EQ(seen.email, QStringLiteral("o@x.com"));
        EXPECT_TRUE(seen.isPending);
        EXPECT_EQ(seen.defaultCurrency, QStringLiteral("GBP")) << "settings are not part of a minimal profile";
        // The result carries default settings, not the owner's: a profile shared as minimal or
        // custom still says public_ here, so a viewer's copy must not be taken for the owner's
        // choice or saved over the record.
        EXPECT_EQ(seen.profileSharing, ProfileSharing::public_);
        EXPECT_FALSE(seen.doNotContact.all);
        EXPECT_TRUE(seen.visibility.allPrivate());
    }
}

TEST(ProfileProjection, PublicSharingHidesEveryFieldWhoseFlagIsOff)
{
    User u = fullProfile();
    u.profileSharing = ProfileSharing::public_;
    const User seen = ProfileProjectionService::project(u, QStringLiteral("v1"));
    EXPECT_FALSE(hasPersonalData(seen));
    EXPECT_FALSE(seen.photoUrl);
    EXPECT_EQ(seen.displayName, QStringLiteral("Olive"));
    // Settings do pass through here, unlike in a minimal profile, which resets the currency to GBP
    // and doNotContact to its default.
    EXPECT_EQ(seen.defaultCurrency, QStringLiteral("EUR"));
    EXPECT_TRUE(seen.doNotContact.all);
    // The input is left as it was.
    EXPECT_TRUE(u.phoneNumber);
}

TEST(ProfileProjection, EachFlagKeepsOnlyItsOwnFields)
{
    struct Case {
        // A pointer to a member lets each case name the one flag it switches on. The tags and
        // notes flags have no case here.
        bool ContactFieldVisibility::*flag;
        QStringList kept;
    };
    const Case cases[] = {
        {&ContactFieldVisibility::phoneNumber, {"phoneNumber"}},
        {&ContactFieldVisibility::homeAddress, {"homeAddress"}},
        {&ContactFieldVisibility::workAddress, {"workAddress"}},
        {&ContactFieldVisibility::whatsappNumber, {"whatsappNumber"}},
        {&ContactFieldVisibility::messagingHandles, {"messagingHandles"}},
        {&ContactFieldVisibility::socialHandles, {"socialHandles"}},
        {&ContactFieldVisibility::birthdayDayMonth, {"birthdayDay", "birthdayMonth"}},
        {&ContactFieldVisibility::birthYear, {"birthYear"}},
        {&ContactFieldVisibility::photoUrl, {"photoUrl"}},
        {&ContactFieldVisibility::company, {"company"}},
        {&ContactFieldVisibility::jobTitle, {"jobTitle"}},
        {&ContactFieldVisibility::department, {"department"}},
        {&ContactFieldVisibility::website, {"website"}},
        {&ContactFieldVisibility::timeZone, {"timeZone"}},
        {&ContactFieldVisibility::preferredContactMethod, {"preferredContactMethod"}},
    };
    // shown is filled in this order, so kept must list its names in the same order; birthdayDay
    // before birthdayMonth is the one case where it matters.
    const QStringList personal = {"phoneNumber", "homeAddress", "workAddress", "whatsappNumber", "messagingHandles",
        "socialHandles", "birthdayDay", "birthdayMonth", "birthYear", "photoUrl", "company", "jobTitle", "department",
        "website", "timeZone", "preferredContactMethod"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept.join(u',').toStdString());
        User u = fullProfile();
        // Custom sharing that excludes someone else counts as public for this viewer.
        u.profileSharing = ProfileSharing::custom;
        u.sharingExclusions = {QStringLiteral("someone else")};
        u.visibility.*c.flag = true;
        // Unset fields get no key in toJson, so a key being present is enough to show that the
        // projection kept the field.
        const Map seen = ProfileProjectionService::project(u, QStringLiteral("v1")).toJson();
        QStringList shown;
        for (const QString& field : personal) {
            if (seen.count(field))
                shown << field;
        }
        EXPECT_EQ(shown, c.kept);
        EXPECT_EQ(seen.at("displayName").toString(), QStringLiteral("Olive"));
    }
}

} // namespace user_record_test
