/*
 * Checks how a Contact is read from a store document, written back to one, copied with changes and
 * shown as initials or a birthday. Reading is lenient: missing or wrongly typed values fall back
 * to a default, while writing leaves unset fields out except for a fixed group of keys. The clock
 * is frozen for each test because a document without a usable creation time takes the current one.
 */
#include "app/shared/models/contact.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace contact_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;

namespace {

// The frozen time, which also serves as the expected createdAt wherever a document gives none.
const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));

// The clock is set through static calls and so is shared with other tests in the same process.
// TearDown has to reset it, or they would go on running at the frozen time.
struct ContactRecord : ::testing::Test {
    void SetUp() override { Clock::setFixed(now); }
    void TearDown() override { Clock::reset(); }
};

} // namespace

TEST_F(ContactRecord, displayNameFallsBackToFullNameThenTrimmedEmailThenUnknown)
{
    struct Case {
        Map doc;
        QString expected;
    };
    // A blank name is skipped, but a name that is used keeps its spaces, as in " Ann "; the e-mail
    // is trimmed. Unknown appears only when there is no address at all: an empty address gives an
    // empty name.
    const Case cases[] = {
        {{{u"displayName"_s, u"   "_s}, {u"fullName"_s, u"Ann Lee"_s}}, u"Ann Lee"_s},
        {{{u"displayName"_s, u" Ann "_s}, {u"fullName"_s, u"Other"_s}}, u" Ann "_s},
        {{{u"email"_s, u" ann@example.com "_s}}, u"ann@example.com"_s},
        {{{u"displayName"_s, Value()}, {u"fullName"_s, u" "_s}, {u"email"_s, u""_s}}, u""_s},
        {{}, u"Unknown"_s},
        // A name of the wrong kind is passed over, not fatal.
        {{{u"displayName"_s, qint64(7)}, {u"email"_s, u"x@y.z"_s}}, u"x@y.z"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contact::fromJson(c.doc, u"c1"_s).displayName, c.expected) << c.expected.toStdString();
}

// Visibility starts fully private, so nothing counts as shared until a document says so. The id
// comes from the second argument, not from the map.
TEST_F(ContactRecord, readsDefaultsFromAnEmptyDocument)
{
    const Contact c = Contact::fromJson({}, u"abc"_s);
    EXPECT_EQ(c.id, u"abc"_s);
    EXPECT_FALSE(c.linkedUid);
    EXPECT_FALSE(c.email);
    EXPECT_TRUE(c.tags.isEmpty());
    EXPECT_TRUE(c.messagingHandles.empty());
    EXPECT_FALSE(c.doNotContact.any());
    EXPECT_TRUE(c.visibility.allPrivate());
    EXPECT_FALSE(c.archived);
    EXPECT_FALSE(c.relationship);
    EXPECT_FALSE(c.preferredContactMethod);
    EXPECT_EQ(c.createdAt, now);
}

// Each enumeration treats unknown text in its own way: a relationship becomes other, a contact
// method becomes any, and a request status becomes unset. Matching is case-sensitive, so "Parent"
// is not parent. A missing key is different again and leaves the field unset.
TEST_F(ContactRecord, readsEnumerationsWithTheirFallbacks)
{
    const Map doc {{u"relationship"_s, u"Parent"_s}, {u"preferredContactMethod"_s, u"fax"_s},
        {u"contactStatus"_s, u"declined"_s}};
    const Contact c = Contact::fromJson(doc, u"c"_s);
    EXPECT_EQ(c.relationship, Relationship::other);
    EXPECT_EQ(c.preferredContactMethod, PreferredContactMethod::any);
    EXPECT_FALSE(c.contactStatus);

    EXPECT_EQ(contactRequestStatusFromString(u"accepted"_s), ContactRequestStatus::accepted);
    EXPECT_FALSE(contactRequestStatusFromString(u"Pending"_s));
    EXPECT_FALSE(contactRequestStatusFromString(std::nullopt));
}

TEST_F(ContactRecord, writesTheAlwaysPresentKeysAndLeavesOutUnsetOnes)
{
    Contact c(u"Ann"_s);
    // An address object without content is treated like an unset one, so homeAddress must not show
    // up among the keys.
    c.homeAddress = PostalAddress();
    const Map m = c.toJson();
    QStringList keys;
    for (const auto& [key, value] : m)
        keys << key;
    // Sorting makes the comparison independent of the order in which the map is walked. The list
    // has no archived key: it is left out while false, so readers must take its absence as not
    // archived.
    keys.sort();
    EXPECT_EQ(keys,
        QStringList({u"createdAt"_s, u"displayName"_s, u"doNotContact"_s, u"emailNormalised"_s,
            u"messagingHandles"_s, u"socialHandles"_s, u"tags"_s, u"visibility"_s}));
    EXPECT_EQ(m.at(u"emailNormalised"_s).toString(), QString());
    EXPECT_TRUE(m.at(u"tags"_s).isArray());
    EXPECT_TRUE(m.at(u"tags"_s).toArray().empty());
    EXPECT_EQ(m.at(u"createdAt"_s).asTimestamp()->toDateTime(), now);
}

// The typed address is stored untouched, capitals and trailing space included, and only the second
// key is trimmed and lower-cased.
TEST_F(ContactRecord, normalisesTheEmailIntoItsOwnKeyOnly)
{
    Contact c(u"Ann"_s, std::nullopt, u"Ann.Lee@Example.COM "_s);
    const Map m = c.toJson();
    EXPECT_EQ(m.at(u"email"_s).toString(), u"Ann.Lee@Example.COM "_s);
    EXPECT_EQ(m.at(u"emailNormalised"_s).toString(), u"ann.lee@example.com"_s);
}

// Fills the fields with values that differ from their defaults, so a key that is written but not
// read back, or never written, shows up as a mismatch.
TEST_F(ContactRecord, roundTripsEveryField)
{
    Contact c(u"Ann Lee"_s, u"uid-2"_s, u"ann@example.com"_s);
    c.id = u"doc1"_s;
    c.phoneNumber = u"+44 1"_s;
    c.homeAddress = PostalAddress(u"1 High St"_s);
    c.workAddress = PostalAddress(std::nullopt, std::nullopt, u"Leeds"_s);
    c.whatsappNumber = u"+44 2"_s;
    c.messagingHandles = {MessagingHandle(MessagingPlatform::signal, u"ann"_s)};
    c.socialHandles = {SocialHandle(SocialPlatform::linkedin, u"ann.lee"_s)};
    c.birthdayDay = 7;
    c.birthdayMonth = 3;
    c.birthYear = 1990;
    c.photoUrl = u"http://127.0.0.1/p.jpg"_s;
    c.company = u"Acme"_s;
    c.jobTitle = u"Engineer"_s;
    c.department = u"R&D"_s;
    c.website = u"http://127.0.0.1/"_s;
    c.relationship = Relationship::friend_;
    c.tags = {u"work"_s, u"climbing"_s};
    c.notes = u"met at the wall"_s;
    c.preferredContactMethod = PreferredContactMethod::whatsapp;
    c.timeZone = u"Europe/London"_s;
    c.doNotContact = DoNotContactFlags().copyWith({.phone = true});
    // The dates in this test all differ from one another and from the frozen clock. Two swapped
    // keys would be noticed, and so would a lost createdAt, which would come back as now instead
    // of ten days earlier.
    c.consent = ConsentRecord(ConsentBasis::contract, now.addDays(-3));
    c.retention = RetentionPolicy(RetentionBasis::untilDate, now.addYears(1));
    c.invitedAt = now.addDays(-2);
    c.contactStatus = ContactRequestStatus::pending;
    c.contactRequestId = u"req9"_s;
    c.relationshipRequestStatus = u"pending"_s;
    c.archived = true;
    c.archivedAt = now.addDays(-1);
    c.createdAt = now.addDays(-10);
    c.updatedAt = now.addSecs(-60);

    const Contact r = Contact::fromJson(c.toJson(), u"doc1"_s);
    EXPECT_EQ(r.linkedUid, c.linkedUid);
    EXPECT_EQ(r.displayName, c.displayName);
    EXPECT_EQ(r.email, c.email);
    EXPECT_EQ(r.phoneNumber, c.phoneNumber);
    EXPECT_EQ(r.homeAddress, c.homeAddress);
    EXPECT_EQ(r.workAddress, c.workAddress);
    EXPECT_EQ(r.whatsappNumber, c.whatsappNumber);
    EXPECT_EQ(r.messagingHandles, c.messagingHandles);
    EXPECT_EQ(r.socialHandles, c.socialHandles);
    EXPECT_EQ(r.birthdayDay, 7);
    EXPECT_EQ(r.birthdayMonth, 3);
    EXPECT_EQ(r.birthYear, 1990);
    EXPECT_EQ(r.photoUrl, c.photoUrl);
    EXPECT_EQ(r.company, c.company);
    EXPECT_EQ(r.jobTitle, c.jobTitle);
    EXPECT_EQ(r.department, c.department);
    EXPECT_EQ(r.website, c.website);
    EXPECT_EQ(r.relationship, Relationship::friend_);
    EXPECT_EQ(r.tags, c.tags);
    EXPECT_EQ(r.notes, c.notes);
    EXPECT_EQ(r.preferredContactMethod, PreferredContactMethod::whatsapp);
    EXPECT_EQ(r.timeZone, c.timeZone);
    EXPECT_EQ(r.doNotContact, c.doNotContact);
    // This has to be ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(r.consent);
    EXPECT_EQ(r.consent->basis, ConsentBasis::contract);
    ASSERT_TRUE(r.retention);
    EXPECT_EQ(r.retention->retentionUntil, c.retention->retentionUntil);
    EXPECT_EQ(r.invitedAt, c.invitedAt);
    EXPECT_EQ(r.contactStatus, ContactRequestStatus::pending);
    EXPECT_EQ(r.contactRequestId, c.contactRequestId);
    EXPECT_EQ(r.relationshipRequestStatus, c.relationshipRequestStatus);
    EXPECT_TRUE(r.archived);
    EXPECT_EQ(r.archivedAt, c.archivedAt);
    EXPECT_EQ(r.createdAt, c.createdAt);
    EXPECT_EQ(r.updatedAt, c.updatedAt);
}

// One bad value costs only its own field: the name is still read. Text is not converted, so
// "seven" gives no day and "yes" does not mean archived, a list entry that is not a map is
// dropped, and an unreadable creation time becomes the clock's.
TEST_F(ContactRecord, readsAWronglyShapedDocumentWithoutFailing)
{
    const Map doc {{u"displayName"_s, u"Ann"_s}, {u"birthdayDay"_s, u"seven"_s}, {u"tags"_s, Map{}},
        {u"messagingHandles"_s, docstore::Array{Value(u"not a map"_s)}}, {u"archived"_s, u"yes"_s},
        {u"createdAt"_s, u"yesterday"_s}, {u"doNotContact"_s, qint64(1)}};
    const Contact c = Contact::fromJson(doc, u"c"_s);
    EXPECT_EQ(c.displayName, u"Ann"_s);
    EXPECT_FALSE(c.birthdayDay);
    EXPECT_TRUE(c.tags.isEmpty());
    EXPECT_TRUE(c.messagingHandles.empty());
    EXPECT_FALSE(c.archived);
    EXPECT_EQ(c.createdAt, now);
    EXPECT_FALSE(c.doNotContact.any());
}

// In copyWith an unset option means keep the present value, so it cannot also mean empty the
// field; the clear flags exist for that.
TEST_F(ContactRecord, copyWithClearFlagsWinAndNullKeeps)
{
    Contact c(u"Ann"_s);
    c.relationship = Relationship::sibling;
    c.notes = u"old"_s;
    c.timeZone = u"Europe/Paris"_s;
    c.preferredContactMethod = PreferredContactMethod::email;
    c.phoneNumber = u"123"_s;

    // Relationship and notes are given both a new value and a clear flag, and the flag wins. The
    // phone number is not mentioned and stays.
    const Contact cleared = c.copyWith({.relationship = Relationship::friend_, .clearRelationship = true,
        .notes = u"x"_s, .clearNotes = true, .clearPreferredContactMethod = true, .clearTimeZone = true});
    EXPECT_FALSE(cleared.relationship);
    EXPECT_FALSE(cleared.notes);
    EXPECT_FALSE(cleared.preferredContactMethod);
    EXPECT_FALSE(cleared.timeZone);
    EXPECT_EQ(cleared.phoneNumber, u"123"_s);

    const Contact kept = c.copyWith({});
    EXPECT_EQ(kept.relationship, Relationship::sibling);
    EXPECT_EQ(kept.notes, u"old"_s);

    const Contact replaced = c.copyWith({.id = u"n"_s, .linkedUid = u"u"_s, .tags = QStringList {u"a"_s},
        .notes = u"new"_s, .doNotContact = DoNotContactFlags().copyWith({.all = true})});
    EXPECT_EQ(replaced.id, u"n"_s);
    EXPECT_EQ(replaced.linkedUid, u"u"_s);
    EXPECT_EQ(replaced.tags, QStringList {u"a"_s});
    EXPECT_EQ(replaced.notes, u"new"_s);
    EXPECT_TRUE(replaced.doNotContact.all);
}

TEST_F(ContactRecord, initials)
{
    // The initials come from the first and last words that yield one, so "ann marie lee" skips
    // marie, and "tom 2 (guest) nguyen" gives TN once the digit and the bracketed note are passed
    // over. If no word qualifies, a question mark is shown. The emoji takes two UTF-16 units, so
    // cutting a name after its first QChar would split it.
    const std::pair<QString, QString> cases[] = {
        {u"ann marie lee"_s, u"AL"_s},
        {u"ann"_s, u"A"_s},
        {u""_s, u"?"_s},
        {u"  bob   smith "_s, u"BS"_s},
        {u"\U0001F600 joy"_s, u"\U0001F600J"_s},
        // Letters only: a note in brackets, digits and punctuation give none.
        {u"Cat (guest)"_s, u"C"_s},
        {u"tom 2 (guest) nguyen"_s, u"TN"_s},
        {u"(guest)"_s, u"?"_s},
        {u"7"_s, u"?"_s},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Contact(name).initials(), expected) << name.toStdString();
}

TEST_F(ContactRecord, birthdayDisplay)
{
    struct Case {
        std::optional<int> day, month, year;
        std::optional<QString> expected;
    };
    // Day and month are both required, and the year is added only if known. A month outside 1 to
    // 12 gives no text at all; the cases 0 and 13 sit just beyond each end.
    const Case cases[] = {
        {7, 3, std::nullopt, u"7 Mar"_s},
        {7, 3, 1990, u"7 Mar 1990"_s},
        {31, 12, std::nullopt, u"31 Dec"_s},
        {7, std::nullopt, 1990, std::nullopt},
        {std::nullopt, 3, std::nullopt, std::nullopt},
        {1, 13, std::nullopt, std::nullopt},
        {1, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Contact contact(u"A"_s);
        contact.birthdayDay = c.day;
        contact.birthdayMonth = c.month;
        contact.birthYear = c.year;
        EXPECT_EQ(contact.birthdayDisplay(), c.expected);
    }
}

} // namespace contact_test
