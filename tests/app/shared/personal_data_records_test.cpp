/*
 * Pins how small personal-data records are read from stored maps and written back: handles,
 * addresses, contact flags, consent and retention, with the enums they use. Reading is lenient: an
 * unknown name, a missing key or a value of the wrong type becomes a default or stays unset
 * instead of failing. Most records are also written and read again to show that nothing is lost.
 * Consent and retention depend on the current time, so their tests run with a fixed clock.
 */
#include "app/shared/models/consent_record.h"
#include "app/shared/models/contact_field_visibility.h"
#include "app/shared/models/do_not_contact_flags.h"
#include "app/shared/models/messaging_handle.h"
#include "app/shared/models/postal_address.h"
#include "app/shared/models/preferred_contact_method.h"
#include "app/shared/models/profile_sharing.h"
#include "app/shared/models/relationship.h"
#include "app/shared/models/retention_policy.h"
#include "app/shared/models/social_handle.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace personal_data_records_test {

using namespace orvello;
using docstore::Map;

namespace {

// The same value sets the clock and builds the expected dates, so results can be compared exactly,
// down to the one-second case for retention.
const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));

// The clock is set through static calls and thus shared by the whole process; without the reset
// the fixed time would leak into later tests of the binary.
struct FixedNow : ::testing::Test {
    void SetUp() override { Clock::setFixed(now); }
    void TearDown() override { Clock::reset(); }
};

} // namespace

// Unknown and missing are separate inputs for these readers, and several of them answer the two
// differently.
TEST(PersonalDataEnums, readersMatchExactlyAndFallBack)
{
    EXPECT_EQ(preferredContactMethodFromFirestore(QStringLiteral("fax")), PreferredContactMethod::any);
    EXPECT_EQ(preferredContactMethodFromFirestore(QStringLiteral("whatsapp")), PreferredContactMethod::whatsapp);
    // A missing method stays unset, while an unknown one such as fax becomes any.
    EXPECT_EQ(preferredContactMethodFromFirestore(std::nullopt), std::nullopt);
    // An unknown sharing choice falls back to the most private one.
    EXPECT_EQ(profileSharingFromString(QStringLiteral("friendsOnly")), ProfileSharing::minimal);
    // A missing choice reads as public, unlike an unknown one, which reads as minimal.
    EXPECT_EQ(profileSharingFromString(std::nullopt), ProfileSharing::public_);
    EXPECT_EQ(profileSharingFromString(QStringLiteral("minimal")), ProfileSharing::minimal);
    // Matching is case-sensitive: Parent is unknown and becomes other, while parent is recognised.
    EXPECT_EQ(relationshipFromFirestore(QStringLiteral("Parent")), Relationship::other);
    EXPECT_EQ(relationshipFromFirestore(QStringLiteral("parent")), Relationship::parent);
    EXPECT_EQ(relationshipFromFirestore(QStringLiteral("friend")), Relationship::friend_);
    EXPECT_EQ(relationshipFromFirestore(std::nullopt), Relationship::other);
    // The name whatsapp is a preferred contact method but not a messaging platform, so the same
    // text falls back to other here.
    EXPECT_EQ(messagingPlatformFromFirestore(QStringLiteral("whatsapp")), MessagingPlatform::other);
    EXPECT_EQ(messagingPlatformFromFirestore(std::nullopt), MessagingPlatform::other);
    // An unknown platform becomes twitterX, while a missing one stays unset.
    EXPECT_EQ(socialPlatformFromFirestore(QStringLiteral("mastodon")), SocialPlatform::twitterX);
    EXPECT_EQ(socialPlatformFromFirestore(QStringLiteral("tiktok")), SocialPlatform::tiktok);
    EXPECT_EQ(socialPlatformFromFirestore(std::nullopt), std::nullopt);
}

TEST(PersonalDataEnums, namesLabelsAndFamily)
{
    // The trailing underscore keeps an enumerator clear of a C++ keyword; the stored name goes
    // without it.
    EXPECT_EQ(profileSharingName(ProfileSharing::public_), "public");
    EXPECT_EQ(relationshipName(Relationship::friend_), "friend");
    EXPECT_EQ(consentBasisName(ConsentBasis::explicit_), "explicit");
    // toString puts the type's name in front, so its result is not the text that
    // relationshipFromFirestore expects.
    EXPECT_EQ(toString(Relationship::civilPartner), "Relationship.civilPartner");
    EXPECT_EQ(label(Relationship::familyOther), "Other Family");
    EXPECT_EQ(label(PreferredContactMethod::phone), "Phone call");
    EXPECT_EQ(label(MessagingPlatform::teams), "Microsoft Teams");
    EXPECT_EQ(label(SocialPlatform::twitterX), "Twitter / X");
    EXPECT_EQ(meaning(ProfileSharing::minimal), QString::fromUtf8("Minimal — name and email only"));
    QStringList family;
    // The walk needs consecutive values from 0 and ends at other, so an enumerator added after
    // other would go unchecked. The expected list also fixes the declaration order.
    for (int i = 0; i <= int(Relationship::other); ++i) {
        if (isFamily(Relationship(i)))
            family << relationshipName(Relationship(i));
    }
    EXPECT_EQ(family, QStringList({"spouse", "civilPartner", "partner", "parent", "child", "sibling", "familyOther"}));
}

TEST(Handles, readDefaultsAndAlwaysWriteBothKeys)
{
    // A handle always has a platform, so a missing one becomes twitterX here although
    // socialPlatformFromFirestore leaves it unset. Values of the wrong type count as missing: the
    // number 3 gives twitterX, and true gives an empty handle rather than its text.
    struct Case {
        Map data;
        SocialHandle expected;
    };
    const Case cases[] = {
        {{{"platform", "mastodon"}, {"handle", "ann"}}, {SocialPlatform::twitterX, "ann"}},
        {{{"handle", "ann"}}, {SocialPlatform::twitterX, "ann"}},
        {{{"platform", "linkedin"}}, {SocialPlatform::linkedin, ""}},
        {{{"platform", 3}, {"handle", true}}, {SocialPlatform::twitterX, ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocialHandle::fromJson(c.data), c.expected);

    EXPECT_EQ(MessagingHandle::fromJson({{"platform", "signal"}}), MessagingHandle(MessagingPlatform::signal, ""));
    // An empty handle still gets its key in the map.
    const Map written = MessagingHandle(MessagingPlatform::viber, "").toJson();
    EXPECT_EQ(written.at("platform").toString(), "viber");
    EXPECT_TRUE(written.contains("handle"));
    EXPECT_EQ(SocialHandle(SocialPlatform::youtube, "x").toJson().at("platform").toString(), "youtube");
}

// At most one leading sign is dropped, and the tiktok path brings its own: @@dan becomes @dan,
// then /@@dan. For linkedin, @ann.lee simply loses its sign.
TEST(Handles, profileUrlDropsOneAtSign)
{
    struct Case {
        SocialPlatform platform;
        const char* handle;
        const char* suffix;
    };
    const Case cases[] = {
        {SocialPlatform::tiktok, "@@dan", "/@@dan"},
        {SocialPlatform::linkedin, "@ann.lee", "/in/ann.lee"},
        {SocialPlatform::snapchat, "Ann Lee", "/add/Ann Lee"},
        {SocialPlatform::instagram, "ann", "/ann"},
    };
    for (const Case& c : cases) {
        const QString url = SocialHandle(c.platform, c.handle).profileUrl();
        EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
        EXPECT_TRUE(url.endsWith(QString::fromLatin1(c.suffix))) << url.toStdString();
        // The scheme accounts for two slashes and the suffix for the rest, so the path is exactly
        // the suffix. Checking the ending alone would let an extra path segment through.
        EXPECT_EQ(url.count('/'), 2 + QString::fromLatin1(c.suffix).count('/')) << url.toStdString();
    }
}

// The single line skips empty parts, such as the city here, and leaves out line2 and county even
// when they are filled in.
TEST(PostalAddressTest, singleLineAndMapForm)
{
    const PostalAddress a = PostalAddress::fromJson(
        {{"line1", "1 High St"}, {"line2", "Flat 2"}, {"city", ""}, {"postcode", "AB1 2CD"}, {"county", "Kent"}});
    EXPECT_EQ(a.singleLine(), "1 High St, AB1 2CD");
    EXPECT_EQ(PostalAddress().singleLine(), "");
    // A city stored as a number is ignored, which leaves the address empty.
    EXPECT_TRUE(PostalAddress::fromJson({{"city", 5}}).isEmpty());
    EXPECT_FALSE(a.isEmpty());

    const Map m = a.toJson();
    // An empty city still counts as present and is written, giving five keys, while the country
    // that was never given has none. Equality after the round trip depends on keeping that
    // difference.
    EXPECT_EQ(m.size(), 5u);
    EXPECT_FALSE(m.contains("country"));
    EXPECT_EQ(PostalAddress::fromJson(m), a);
}

TEST(DoNotContactFlagsTest, readingWritingAndCopying)
{
    EXPECT_EQ(DoNotContactFlags::fromJson(), DoNotContactFlags());
    // Only a real boolean true sets a flag, so the text yes leaves phone unset. In the constructor
    // email is the second argument and social the last.
    const DoNotContactFlags onlyEmail = DoNotContactFlags::fromJson({{"email", true}, {"phone", "yes"}});
    EXPECT_EQ(onlyEmail, DoNotContactFlags(false, true, false, false, false, false));
    EXPECT_TRUE(onlyEmail.any());
    EXPECT_FALSE(DoNotContactFlags().any());
    // All six flags are written, including those that are false.
    EXPECT_EQ(DoNotContactFlags().toJson().size(), 6u);
    // copyWith changes just the fields named in its argument; email keeps its true.
    EXPECT_EQ(onlyEmail.copyWith({.social = true}), DoNotContactFlags(false, true, false, false, false, true));
    EXPECT_EQ(DoNotContactFlags::fromJson(onlyEmail.toJson()), onlyEmail);
}

TEST(ContactFieldVisibilityTest, readingWritingAndCopying)
{
    // A missing field means private, so an empty map shares nothing.
    EXPECT_TRUE(ContactFieldVisibility::fromJson().allPrivate());
    const ContactFieldVisibility phone = ContactFieldVisibility::fromJson({{"phoneNumber", true}});
    EXPECT_FALSE(phone.allPrivate());
    EXPECT_TRUE(phone.phoneNumber);
    // Every field is written, shared or not, so one shared field still gives 17 keys.
    EXPECT_EQ(phone.toJson().size(), 17u);
    EXPECT_EQ(ContactFieldVisibility::fromJson(phone.toJson()), phone);

    // notes and timeZone count for allPrivate like the other fields, although copyWith offers no
    // way to set them; the copy has to carry them over.
    const ContactFieldVisibility notes = ContactFieldVisibility::fromJson({{"notes", true}, {"timeZone", true}});
    EXPECT_FALSE(notes.allPrivate());
    // The four private-context flags are not editable through copyWith.
    const ContactFieldVisibility copied = notes.copyWith({.company = true, .website = true});
    EXPECT_TRUE(copied.notes && copied.timeZone && copied.company && copied.website);
    EXPECT_FALSE(copied.phoneNumber);
}

using ConsentAndRetention = FixedNow;

TEST_F(ConsentAndRetention, consentReadsDefaultsAndRoundTrips)
{
    // An empty map gives explicit consent dated at the current time, which is why the clock must
    // be fixed here.
    const ConsentRecord empty = ConsentRecord::fromJson({});
    EXPECT_EQ(empty.basis, ConsentBasis::explicit_);
    EXPECT_EQ(empty.date, now);
    EXPECT_FALSE(empty.notes || empty.withdrawnAt);
    const Map written = empty.toJson();
    // Only basis and date are written; unset notes and withdrawal leave no key behind.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at("basis").toString(), "explicit");
    EXPECT_EQ(written.at("date").asTimestamp()->toDateTime(), now);

    EXPECT_EQ(ConsentRecord::fromJson({{"basis", "Contract"}}).basis, ConsentBasis::explicit_);
    // The two dates differ, so swapping them on the way through the map would show.
    const ConsentRecord full(ConsentBasis::legalObligation, now.addDays(-3), "kept for tax", now.addDays(-1));
    const ConsentRecord back = ConsentRecord::fromJson(full.toJson());
    EXPECT_EQ(back.basis, ConsentBasis::legalObligation);
    EXPECT_EQ(back.date, full.date);
    EXPECT_EQ(back.notes, full.notes);
    EXPECT_EQ(back.withdrawnAt, full.withdrawnAt);
}

TEST_F(ConsentAndRetention, retentionExpiresOnlyByItsDate)
{
    // Two conditions must both hold: the basis is untilDate, and its date lies strictly before
    // now. One second ago has expired, exactly now has not, and a missing date never expires.
    // Under the other bases shown, a date a year back changes nothing.
    struct Case {
        const char* name;
        RetentionPolicy policy;
        bool expired;
    };
    const Case cases[] = {
        {"untilDateWithoutDate", RetentionPolicy(RetentionBasis::untilDate), false},
        {"untilDateOneSecondAgo", RetentionPolicy(RetentionBasis::untilDate, now.addSecs(-1)), true},
        {"untilDateNow", RetentionPolicy(RetentionBasis::untilDate, now), false},
        {"untilDateTomorrow", RetentionPolicy(RetentionBasis::untilDate, now.addDays(1)), false},
        {"ongoingWithPastDate", RetentionPolicy(RetentionBasis::ongoing, now.addYears(-1)), false},
        {"inactivityWithPastDate", RetentionPolicy(RetentionBasis::inactivityMonths, now.addYears(-1), 6), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.policy.isExpired(), c.expired) << c.name;
}

TEST_F(ConsentAndRetention, retentionReadsDefaultsAndRoundTrips)
{
    // An unknown basis becomes ongoing, and with nothing else set only the basis is written.
    const RetentionPolicy empty = RetentionPolicy::fromJson({{"basis", "forever"}});
    EXPECT_EQ(empty.basis, RetentionBasis::ongoing);
    EXPECT_EQ(empty.toJson().size(), 1u);

    const RetentionPolicy full(RetentionBasis::inactivityMonths, now.addDays(30), 18, "contract");
    const RetentionPolicy back = RetentionPolicy::fromJson(full.toJson());
    EXPECT_EQ(back.basis, RetentionBasis::inactivityMonths);
    EXPECT_EQ(back.retentionUntil, full.retentionUntil);
    EXPECT_EQ(back.inactivityMonths, 18);
    EXPECT_EQ(back.legalBasis, "contract");
    // Older clients wrote every number as a double.
    EXPECT_EQ(RetentionPolicy::fromJson({{"inactivityMonths", 12.0}}).inactivityMonths, 12);
    // Text is not parsed as a number: 12.0 reads as 12, but the string leaves the field unset.
    EXPECT_EQ(RetentionPolicy::fromJson({{"inactivityMonths", "12"}}).inactivityMonths, std::nullopt);
}

} // namespace personal_data_records_test
