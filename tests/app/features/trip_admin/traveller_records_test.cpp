/*
 * Checks how the traveller profile and medical records turn into docstore maps and back: what
 * survives the round trip, which keys are written for unset fields, what a stored value of the
 * wrong kind reads as, and which texts transformSensitive touches. The full* builders supply
 * records with fixed sample values; the tests write them with toMap, read them with fromMap and
 * compare. keysOf and changedBy reduce maps to sets of names or paths, so a failure prints the
 * exact key or field that differs. Everything works on values in memory, without opening a store.
 */
#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/models/traveller_profile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace traveller_records_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;

namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

// Builds a UTC time while fromMap gives local times. Records built with it can still equal what is
// read back, because QDateTime compares the instant and not the time zone it is expressed in.
QDateTime at(qint64 millis) { return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC); }

// The set is sorted, so two maps compare by their keys whatever the order they were filled in.
// Only the top level is listed; nested maps need a call of their own.
std::set<std::string> keysOf(const Map& map)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert(key.toStdString());
    return keys;
}

// Every text in `value`, by its path ("passport.number",
// "emergencyContacts.0.phoneNumbers.1").
void collectTexts(const Value& value, const std::string& path, std::map<std::string, QString>& out)
{
    // Numbers, booleans, timestamps and nulls match none of the three branches and leave no entry,
    // so changedBy sees changes to texts only. An empty path marks the root map, whose keys get no
    // leading dot: "passport", then "passport.number".
    if (value.isString()) {
        out[path] = value.toString();
    } else if (value.isMap()) {
        for (const auto& [key, inner] : value.toMap())
            collectTexts(inner, path.empty() ? key.toStdString() : path + "." + key.toStdString(), out);
    } else if (value.isArray()) {
        const Array& list = value.toArray();
        for (std::size_t i = 0; i < list.size(); ++i)
            collectTexts(list[i], path + "." + std::to_string(i), out);
    }
}

// The paths of the texts `transform` changed.
template <typename Walk> std::set<std::string> changedBy(const Map& stored, Walk walk)
{
    // Walks a copy and compares it with the untouched original. With the "enc:" prefix "A12345678"
    // becomes "enc:A12345678" and its path "passport.number" is returned; a text visited twice
    // would read "enc:enc:A12345678" and fail the check below.
    Map changed = stored;
    walk(changed, [](const QString& text) { return u"enc:"_qs + text; });
    std::map<std::string, QString> before;
    std::map<std::string, QString> after;
    collectTexts(Value(stored), {}, before);
    collectTexts(Value(changed), {}, after);
    EXPECT_EQ(keysOf(stored), keysOf(changed)) << "the walk changes values, never keys";
    std::set<std::string> paths;
    for (const auto& [path, text] : after) {
        // A path that exists only after the walk gets an empty text in `before` through
        // operator[], so a text that the walk added is reported as changed.
        if (before[path] != text) {
            EXPECT_EQ(text, u"enc:"_qs + before[path]) << path << ": changed once";
            paths.insert(path);
        }
    }
    return paths;
}

// Fills each field behind the eight stored keys of a contact, so a field dropped on the way to the
// map or back shows up as an inequality. Only the id differs between two contacts made here. The
// two phone numbers let a test see that a list is handled past its first entry.
EmergencyContact fullContact(const char* id)
{
    EmergencyContact c;
    c.id = t(id);
    c.fullName = t("Mara Lindqvist");
    c.relationship = t("Sister");
    c.phoneNumbers = {t("+46 70 123 45 67"), t("+46 8 555 01 02")};
    c.email = t("mara@example.org");
    c.alternateContact = t("Neighbour: flat 3B");
    c.country = t("Sweden");
    c.timezone = t("Europe/Stockholm");
    return c;
}

// Of these texts only the policy number and the certificate path are expected to change in the
// sensitive walk. The two emergency phones are here to show that insurer numbers are left alone.
TravelInsurance fullPolicy()
{
    TravelInsurance p;
    p.id = t("1700000000000");
    p.provider = t("Nordsafe");
    p.policyNumber = t("NS-88-2291");
    p.coverageStart = at(1700000000000);
    p.coverageEnd = at(1731536000000);
    p.emergencyPhone = t("+44 20 7946 0000");
    p.emergencyClaimPhone = t("+44 20 7946 0999");
    p.coverageDetails = t("Medical up to 5 000 000, baggage 2 000");
    p.certificateStoragePath = t("traveller_documents/u1/policy.pdf");
    return p;
}

// Sets all six stored sections. The odd 123 milliseconds in the date of birth would expose
// rounding to whole seconds, and the name has letters outside ASCII. Group g2 shares an empty
// list, which must come back as an entry with nothing in it and not vanish.
TravellerProfile fullProfile()
{
    TravellerProfile p;
    PersonalId id;
    id.fullLegalName = t("Jana Øster-Müller");
    id.dateOfBirth = at(318384000123);
    id.nationality = t("Danish");
    id.gender = t("Female");
    id.phone = t("+45 20 11 22 33");
    id.email = t("jana@example.org");
    p.personalId = id;
    PassportDetails passport;
    passport.number = t("A12345678");
    passport.mrz = t("P<DNKOSTER<MULLER<<JANA<<<<<<<<<<<<<<<<<<<<<");
    passport.issueDate = at(1600000000000);
    passport.expiryDate = at(1915000000000);
    passport.countryOfIssue = t("Denmark");
    passport.scanStoragePath = t("traveller_documents/u1/passport_scan.png");
    p.passport = passport;
    p.emergencyContacts = {fullContact("1"), fullContact("2")};
    p.insurance = {fullPolicy()};
    AccessibilityInfo access;
    access.mobilityAssistanceRequired = true;
    access.dietaryRequirements = {t("Vegetarian"), t("No nuts")};
    access.languageNeeds = t("Sign language");
    access.other = t("Aisle seat");
    access.medicationInHandLuggage = true;
    p.accessibility = access;
    p.sharedWithGroups = {{t("g1"), {t("personalId"), t("passport")}}, {t("g2"), {}}};
    return p;
}

// Each of the seven fields is set, with two entries in some lists, so that the sensitive walk has
// to produce the indexes 0 and 1.
MedicalInfo fullMedical()
{
    MedicalInfo m;
    m.conditions = {t("Asthma")};
    m.allergies = {t("Penicillin"), t("Peanuts")};
    m.medications = {t("Salbutamol 100 µg as needed")};
    m.specialRequirements = t("Inhaler within reach");
    m.bloodType = t("0+");
    m.gpContact = t("Dr Holm, +45 33 12 34 56");
    m.vaccinations = {t("Yellow fever 2019"), t("Hepatitis A")};
    return m;
}

// The equality checks find a field lost between toMap and fromMap, but they would still pass if
// both sides renamed a key together, which would orphan records already stored. The spelled-out
// key sets catch that case for the profile and the contact.
TEST(TravellerRecords, EveryFieldSurvivesTheRoundTrip)
{
    const TravellerProfile profile = fullProfile();
    const Map stored = profile.toMap();
    EXPECT_EQ(keysOf(stored),
        (std::set<std::string> {
            "accessibility", "emergencyContacts", "insurance", "passport", "personalId", "sharedWithGroups"}));
    EXPECT_EQ(TravellerProfile::fromMap(stored), profile);
    EXPECT_EQ(keysOf(stored.at(u"emergencyContacts"_qs).toArray()[0].toMap()),
        (std::set<std::string> {
            "alternateContact", "country", "email", "fullName", "id", "phoneNumbers", "relationship", "timezone"}));

    const MedicalInfo medical = fullMedical();
    EXPECT_EQ(MedicalInfo::fromMap(medical.toMap()), medical);
}

TEST(TravellerRecords, DatesAreStoredAsTimestampsAndReadBackAsLocalTimesOfTheSameInstant)
{
    const TravellerProfile read = TravellerProfile::fromMap(fullProfile().toMap());
    // An assertion and not an expectation, because the lines below dereference both optionals.
    ASSERT_TRUE(read.personalId && read.personalId->dateOfBirth);
    EXPECT_EQ(read.personalId->dateOfBirth->toMSecsSinceEpoch(), 318384000123);
    EXPECT_EQ(read.personalId->dateOfBirth->timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(fullProfile().toMap().at(u"passport"_qs).toMap().at(u"expiryDate"_qs).isTimestamp());
}

// Unset fields write no key, so a merge write keeps what is stored; what
// the Parts write always is written even when empty.
TEST(TravellerRecords, UnsetFieldsAreLeftOutAndTheAlwaysWrittenOnesStay)
{
    using Keys = std::set<std::string>;
    // Each row holds a default-built record's map and the exact keys it may contain, so both a
    // missing and an extra key fail. A default passport, for example, writes "number" although it
    // is empty, but no "mrz". The record name labels the failing row.
    const struct {
        const char* record;
        Map map;
        Keys keys;
    } cases[] = {
        {"profile", TravellerProfile {}.toMap(), {"emergencyContacts", "insurance", "sharedWithGroups"}},
        {"personal id", PersonalId {}.toMap(), {"fullLegalName"}},
        {"passport", PassportDetails {}.toMap(), {"number"}},
        {"contact", EmergencyContact {}.toMap(), {"fullName", "id", "phoneNumbers", "relationship"}},
        {"policy", TravelInsurance {}.toMap(), {"id", "policyNumber", "provider"}},
        {"accessibility", AccessibilityInfo {}.toMap(),
            {"dietaryRequirements", "medicationInHandLuggage", "mobilityAssistanceRequired"}},
        {"medical", MedicalInfo {}.toMap(), {"allergies", "conditions", "medications", "vaccinations"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(c.map), c.keys) << c.record;

    // The always written keys must hold empty containers of the right kind, not nulls. Reading
    // them back has to give a default profile again, with its optional sections unset and not
    // present but empty.
    const Map empty = TravellerProfile {}.toMap();
    EXPECT_TRUE(empty.at(u"emergencyContacts"_qs).toArray().empty());
    EXPECT_TRUE(empty.at(u"sharedWithGroups"_qs).toMap().empty());
    EXPECT_TRUE(EmergencyContact {}.toMap().at(u"phoneNumbers"_qs).isArray());
    EXPECT_EQ(TravellerProfile::fromMap(empty), TravellerProfile {});

    // A traveller who cleared every accessibility need still has the
    // section written, or the merge would keep the old needs.
    TravellerProfile cleared;
    // A section that is present but empty differs from one that is unset: it has to be written,
    // and must read back as present for the final comparison to hold.
    cleared.accessibility = AccessibilityInfo {};
    cleared.passport = PassportDetails {};
    EXPECT_TRUE(cleared.toMap().contains(u"accessibility"_qs));
    EXPECT_TRUE(cleared.toMap().at(u"passport"_qs).toMap().contains(u"number"_qs));
    EXPECT_EQ(TravellerProfile::fromMap(cleared.toMap()), cleared);
}

TEST(TravellerRecords, AValueOfTheWrongKindReadsAsItsDefault)
{
    // Nearly every value has a kind its field does not take: a text for a section, a number for a
    // text, a text for a flag or a list. A few good values are mixed in, such as "Mara" and
    // "Aisle", and must still be read, so one bad field does not cost its neighbours.
    const Map stored {
        {u"personalId"_qs, t("Jana")},
        {u"passport"_qs,
            Map {{u"number"_qs, qint64(12345678)}, {u"mrz"_qs, Value(nullptr)}, {u"issueDate"_qs, t("2020-01-01")},
                {u"expiryDate"_qs, true}, {u"countryOfIssue"_qs, Array {t("DK")}}, {u"scanStoragePath"_qs, 4.5}}},
        {u"emergencyContacts"_qs,
            Array {t("not a contact"),
                Map {{u"id"_qs, qint64(7)}, {u"fullName"_qs, t("Mara")},
                    {u"phoneNumbers"_qs, Array {t("+46 70"), qint64(46), Value(nullptr), t("+46 8")}},
                    {u"timezone"_qs, Map {}}},
                Map {{u"phoneNumbers"_qs, t("+46 70 123")}}}},
        {u"insurance"_qs, Map {{u"provider"_qs, t("Nordsafe")}}},
        {u"accessibility"_qs,
            Map {{u"mobilityAssistanceRequired"_qs, t("yes")}, {u"dietaryRequirements"_qs, t("Vegan")},
                {u"medicationInHandLuggage"_qs, qint64(1)}, {u"other"_qs, t("Aisle")}}},
        {u"sharedWithGroups"_qs, Map {{u"g1"_qs, Array {t("passport"), qint64(3)}}, {u"g2"_qs, t("passport")}}},
    };
    const TravellerProfile p = TravellerProfile::fromMap(stored);
    // The two sections differ in where the wrong kind sits. personalId is itself a text, so the
    // section is unset; passport is a map, so the section exists, its number is empty and its
    // optional fields are unset.
    EXPECT_FALSE(p.personalId);
    ASSERT_TRUE(p.passport);
    EXPECT_EQ(p.passport->number, QString());
    EXPECT_FALSE(p.passport->mrz || p.passport->issueDate || p.passport->expiryDate || p.passport->countryOfIssue
        || p.passport->scanStoragePath);
    // Three entries are stored and two come back. The plain text is dropped, so index 0 here is
    // the second stored entry; the map without id or name is kept as a contact with empty fields.
    ASSERT_EQ(p.emergencyContacts.size(), 2u);
    EXPECT_EQ(p.emergencyContacts[0].id, QString());
    EXPECT_EQ(p.emergencyContacts[0].fullName, t("Mara"));
    // Lists are filtered entry by entry and keep their order: of four stored entries the number
    // and the null go, and the two texts stay.
    EXPECT_EQ(p.emergencyContacts[0].phoneNumbers, QStringList({t("+46 70"), t("+46 8")}));
    EXPECT_FALSE(p.emergencyContacts[0].timezone);
    EXPECT_TRUE(p.emergencyContacts[1].phoneNumbers.isEmpty());
    // A single policy stored as a map is not taken as a list of one.
    EXPECT_TRUE(p.insurance.empty());
    ASSERT_TRUE(p.accessibility);
    EXPECT_FALSE(p.accessibility->mobilityAssistanceRequired);
    // No conversion takes place: the number 1 does not count as true, just as the text "yes" does
    // not for the flag above.
    EXPECT_FALSE(p.accessibility->medicationInHandLuggage);
    EXPECT_TRUE(p.accessibility->dietaryRequirements.isEmpty());
    EXPECT_EQ(p.accessibility->other, t("Aisle"));
    // g1 keeps its text and loses the 3. The value of g2 is not a list, so the whole group is left
    // out, unlike a stored empty list, which keeps its group.
    EXPECT_EQ(p.sharedWithGroups, (std::map<QString, QStringList> {{t("g1"), {t("passport")}}}));

    // The medical lists follow the same rules: a lone text is not wrapped into a list, a map among
    // the allergies is skipped, and a numeric blood type leaves the field unset.
    const MedicalInfo m
        = MedicalInfo::fromMap(Map {{u"conditions"_qs, t("Asthma")}, {u"allergies"_qs, Array {t("Pollen"), Map {}}},
            {u"bloodType"_qs, qint64(0)}, {u"medications"_qs, Value(nullptr)}});
    EXPECT_TRUE(m.conditions.isEmpty());
    EXPECT_EQ(m.allergies, QStringList {t("Pollen")});
    EXPECT_TRUE(m.medications.isEmpty());
    EXPECT_FALSE(m.bloodType);
}

TEST(TravellerRecords, AccessibilityIsEmptyOnlyWithNothingNeeded)
{
    // Applies one change to a fresh record, so each line below shows that its single field is
    // enough to decide the answer.
    const auto with = [](auto change) {
        AccessibilityInfo a;
        change(a);
        return a.isEmpty();
    };
    EXPECT_TRUE(with([](AccessibilityInfo&) {}));
    EXPECT_TRUE(with([](AccessibilityInfo& a) {
        // A text that was assigned but is empty counts as nothing needed, the same as one never
        // set.
        a.languageNeeds = QString();
        a.other = QString();
    }));
    EXPECT_FALSE(with([](AccessibilityInfo& a) { a.mobilityAssistanceRequired = true; }));
    EXPECT_FALSE(with([](AccessibilityInfo& a) { a.medicationInHandLuggage = true; }));
    EXPECT_FALSE(with([](AccessibilityInfo& a) { a.dietaryRequirements = {t("Halal")}; }));
    EXPECT_FALSE(with([](AccessibilityInfo& a) { a.languageNeeds = t("Spanish"); }));
    EXPECT_FALSE(with([](AccessibilityInfo& a) { a.other = t("Ground floor"); }));
}

// The form shows name, relationship, phones, e-mail and country; what it
// does not show must come back out of an edit as it went in.
TEST(TravellerRecords, EditingAContactKeepsTheFieldsTheFormDoesNotShow)
{
    // Goes through the map first, so the edit starts from a contact as it is read from the store.
    const EmergencyContact stored = EmergencyContact::fromMap(fullContact("1700000000000").toMap());
    // editedWith returns a new contact and takes each field of the form as its final value: the
    // nullopt for the e-mail clears it and does not mean "keep the old one".
    const EmergencyContact edited
        = stored.editedWith(t("Mara Holm"), t("Sister"), {t("+46 70 999 00 00")}, std::nullopt, t("Norway"));
    EXPECT_EQ(edited.id, t("1700000000000"));
    EXPECT_EQ(edited.alternateContact, t("Neighbour: flat 3B"));
    EXPECT_EQ(edited.timezone, t("Europe/Stockholm"));
    EXPECT_EQ(edited.fullName, t("Mara Holm"));
    EXPECT_FALSE(edited.email) << "a cleared e-mail is cleared";
    const Map written = edited.toMap();
    EXPECT_EQ(written.at(u"alternateContact"_qs).toString(), t("Neighbour: flat 3B"));
    EXPECT_EQ(written.at(u"timezone"_qs).toString(), t("Europe/Stockholm"));
    // The cleared e-mail has no key at all in the map; it is not written as an empty text.
    EXPECT_FALSE(written.contains(u"email"_qs));

    const EmergencyContact added = EmergencyContact::create(t("Ole"), t("Friend"), {t("+45 1")}, {}, {});
    bool numeric = false;
    // toLongLong returns 0 and sets the flag to false for a text that is not a number, so an id in
    // another form fails both checks.
    EXPECT_GT(added.id.toLongLong(&numeric), 1600000000000) << "milliseconds since the epoch";
    EXPECT_TRUE(numeric);
}

// Exactly the values the stored formats name as encrypted, each once;
// everything else (names, dates, insurer phones, accessibility, sharing)
// stays readable.
TEST(TravellerRecords, TheSensitiveValuesAreExactlyThoseTheFormatsEncrypt)
{
    // The comparison is exact in both directions: a sensitive value left readable and a plain one
    // that gets transformed both fail. The indexes 0 and 1 show that the walk reaches the second
    // contact and the second phone too.
    EXPECT_EQ(changedBy(fullProfile().toMap(), &TravellerProfile::transformSensitive),
        (std::set<std::string> {"passport.number", "passport.mrz", "passport.scanStoragePath",
            "emergencyContacts.0.phoneNumbers.0", "emergencyContacts.0.phoneNumbers.1",
            "emergencyContacts.1.phoneNumbers.0", "emergencyContacts.1.phoneNumbers.1", "insurance.0.policyNumber",
            "insurance.0.certificateStoragePath"}));
    // These nine paths are all the texts fullMedical holds, so nothing in the medical record stays
    // readable.
    EXPECT_EQ(changedBy(fullMedical().toMap(), &MedicalInfo::transformSensitive),
        (std::set<std::string> {"conditions.0", "allergies.0", "allergies.1", "medications.0", "vaccinations.0",
            "vaccinations.1", "specialRequirements", "bloodType", "gpContact"}));

    // Empty values have no encrypted form, and nothing is asked of the
    // transform for them (it may have no key to work with).
    TravellerProfile sparse;
    // The number, the MRZ and the one phone entry are all empty texts in places the walk handles
    // when they are filled.
    sparse.passport = PassportDetails {};
    sparse.passport->mrz = QString();
    sparse.emergencyContacts = {EmergencyContact {}};
    sparse.emergencyContacts[0].phoneNumbers = {QString()};
    Map stored = sparse.toMap();
    int calls = 0;
    // The callback returns its input, so the count tells whether it was called, and the last
    // comparison tells whether the walk removed or rewrote an empty value by itself.
    TravellerProfile::transformSensitive(stored, [&](const QString& text) {
        ++calls;
        return text;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(stored, sparse.toMap());
}

} // namespace

} // namespace traveller_records_test
