/*
 * Drives the traveller profile repository as one signed-in user and checks both what its calls
 * return and what the document store then holds. Sample records go in through the save calls and
 * come back through the reads or the live stream, while helpers read the raw documents past the
 * repository to see which texts are encrypted. Some tests plant damaged or older values straight
 * into the store first. The fixture puts in place the device storage, the server functions and the
 * operators' key that the encryption service draws on, and clears that service's key before and
 * after each test.
 */
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include "app/shared/services/trip_encryption_service.h"
#include "platform/functions/local/field_key_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"
#include "tests/support/legacy_field_value.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace traveller_profile_repository_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// Reads the literal as UTF-8, which names such as "Øster-Müller" and the "β" in a policy number
// need to reach the store unchanged.
QString s(const char* text) { return QString::fromUtf8(text); }

// Fixed to UTC so that the sample dates don't depend on the time zone of the machine running the
// tests.
QDateTime at(qint64 millis) { return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC); }

const QByteArray kOperatorKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Contacts differ in id and phone numbers alone. The remaining fields are constant, so a test can
// look for "Neighbour: flat 3B" or "Europe/Stockholm" after a save and know that the field
// survived.
EmergencyContact contact(const char* id, QStringList phones)
{
    EmergencyContact c;
    c.id = s(id);
    c.fullName = s("Mara Lindqvist");
    c.relationship = s("Sister");
    c.phoneNumbers = std::move(phones);
    c.email = s("mara@example.org");
    c.alternateContact = s("Neighbour: flat 3B");
    c.country = s("Sweden");
    c.timezone = s("Europe/Stockholm");
    return c;
}

// The certificate path is built from the id, so policies with different ids also have different
// paths: "p1" gives "traveller_documents/u1/policy-p1.pdf".
TravelInsurance policy(const char* id, const char* number)
{
    TravelInsurance p;
    p.id = s(id);
    p.provider = s("Nordsafe");
    p.policyNumber = s(number);
    p.coverageStart = at(1700000000000);
    p.coverageEnd = at(1731536000000);
    p.emergencyPhone = s("+44 20 7946 0000");
    p.emergencyClaimPhone = s("+44 20 7946 0999");
    p.coverageDetails = s("Medical up to 5 000 000");
    p.certificateStoragePath = s("traveller_documents/u1/policy-") + s(id) + s(".pdf");
    return p;
}

// Fills every section and builds equal values on each call, so tests save one copy and compare the
// result with a fresh one. A field added to the profile should get a value here, or the round trip
// will not notice when it is lost.
TravellerProfile fullProfile()
{
    TravellerProfile p;
    PersonalId id;
    id.fullLegalName = s("Jana Øster-Müller");
    // The odd 123 milliseconds make the comparison after a read fail if dates are cut to whole
    // seconds on the way.
    id.dateOfBirth = at(318384000123);
    id.nationality = s("Danish");
    id.gender = s("Female");
    id.phone = s("+45 20 11 22 33");
    id.email = s("jana@example.org");
    p.personalId = id;
    PassportDetails passport;
    passport.number = s("A12345678");
    passport.mrz = s("P<DNKOSTER<MULLER<<JANA<<<<<<<<<<<<<<<<<<<<<");
    passport.issueDate = at(1600000000000);
    passport.expiryDate = at(1915000000000);
    passport.countryOfIssue = s("Denmark");
    passport.scanStoragePath = s("traveller_documents/u1/passport.png");
    p.passport = passport;
    p.emergencyContacts = {contact("c1", {s("+46 70 123 45 67"), s("+46 8 555 01 02")}), contact("c2", {s("+45 11 22 33 44")})};
    // The second number mixes a slash, a colon and a non-ASCII letter, so encryption and
    // decryption have to preserve more than plain ASCII.
    p.insurance = {policy("p1", "NS-88-2291"), policy("p2", "AX/7731:β")};
    AccessibilityInfo access;
    access.mobilityAssistanceRequired = true;
    access.dietaryRequirements = {s("Vegetarian"), s("No nuts")};
    access.languageNeeds = s("Sign language");
    access.other = s("Aisle seat");
    access.medicationInHandLuggage = true;
    p.accessibility = access;
    p.sharedWithGroups = {{s("g1"), {s("personalId"), s("passport")}}};
    return p;
}

// Holds nine texts in all: two conditions, two allergies, and one each of medication, special
// requirement, blood type, GP contact and vaccination. The round-trip test counts on that number,
// so adding a text here means changing the count there.
MedicalInfo fullMedical()
{
    MedicalInfo m;
    m.conditions = {s("Asthma"), s("Migraine")};
    m.allergies = {s("Penicillin"), s("Peanuts")};
    m.medications = {s("Salbutamol 100 µg as needed")};
    m.specialRequirements = s("Inhaler within reach");
    m.bloodType = s("0+");
    m.gpContact = s("Dr Holm, +45 33 12 34 56");
    m.vaccinations = {s("Yellow fever 2019")};
    return m;
}

// Every text of a stored value, by where it lies ("passport.number",
// "emergencyContacts.0.phoneNumbers.1").
void travellerRepoTexts(const Value& value, const QString& path, std::map<QString, QString>& out)
{
    // Strings are the leaves that get recorded. Booleans, dates and other scalars match none of
    // the three branches and are left out, so the checks built on this map speak of texts alone.
    if (value.isString()) {
        out[path] = value.toString();
    } else if (value.isMap()) {
        // The root has an empty path, so its keys are taken without a leading dot: "passport"
        // first, then "passport.number" one level down.
        for (const auto& [key, inner] : value.toMap())
            travellerRepoTexts(inner, path.isEmpty() ? key : path + u'.' + key, out);
    } else if (value.isArray()) {
        // List entries are named by position, so the second phone number of the first contact ends
        // up under "emergencyContacts.0.phoneNumbers.1".
        const Array& list = value.toArray();
        for (std::size_t i = 0; i < list.size(); ++i)
            travellerRepoTexts(list[i], path + u'.' + QString::number(i), out);
    }
}

// Ada, signed in on a computer without a server: the app's own server
// functions hand out her field key and read values of the older form under
// the operators' key.
class TravellerProfileRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base must run first, since the registry, the functions and the store used below are
        // its members.
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        // Both lambdas keep their own copy of the store pointer instead of referring to the
        // fixture.
        platform::registerFieldKeyFunctions(*functions_, [store = store_] { return store; },
            platform::unruledReader([store = store_] { return store; }));
        // The path helpers below are built from this uid, so they give Ada's paths only once she
        // has signed up.
        ada_ = signUp(s("ada@example.com")).uid;
        // The key is stored as Base64 of the same bytes the tests use to make older values, which
        // is what lets the server functions read those values back.
        put(s("_config/encryption"), Map {{s("key"), Value(QString::fromLatin1(kOperatorKey.toBase64()))}});
        // The key service is a single instance shared by all tests of the process, so whatever key
        // an earlier test left in it is dropped before this one begins.
        await(EncryptionKeyService::instance().clear());
    }
    void TearDown() override
    {
        // A test may have left the device storage failing. It is mended first, so that clearing
        // the key runs against storage that works.
        secure_->broken = false;
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    QString profilePath() const { return s("users/") + ada_ + s("/traveller_profile/data"); }
    QString medicalPath() const { return s("users/") + ada_ + s("/traveller_medical/data"); }
    // Reads the document directly, without decryption, so encrypted values appear as stored. The
    // result is a plain map: indexing a path that is absent yields an empty text, while at()
    // throws.
    std::map<QString, QString> storedTexts(const QString& path)
    {
        std::map<QString, QString> texts;
        travellerRepoTexts(Value(read(path)), {}, texts);
        return texts;
    }
    // Stored as the repository would have, for values the test then damages.
    QString sealed(const char* plain)
    {
        // encryptField gives its result at once and not as something to await, so the key has to
        // be made ready beforehand.
        await(TripEncryptionService::instance().ready(FieldKeyRef::own()));
        return TripEncryptionService::instance().encryptField(s(plain), FieldKeyRef::own());
    }

    // Constructed together with the fixture, before SetUp signs Ada up, so it has to find out who
    // is signed in at the time of each call.
    const TravellerProfileRepository repo;
    // Shared with the registry, so setting its broken flag from a test affects the very object the
    // app uses.
    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
};

// A stored value of the new form with one bit of its ciphertext flipped.
QString tampered(const QString& stored)
{
    // The prefix is taken off before decoding and put back afterwards. The result is still
    // recognised as the new form and has the same length, so it is the decryption that fails and
    // not the parsing. The input must hold at least one byte after the prefix.
    QByteArray bytes = QByteArray::fromBase64(stored.mid(TripEncryptionService::prefix().size()).toLatin1());
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x01);
    return TripEncryptionService::prefix() + QString::fromLatin1(bytes.toBase64());
}

} // namespace

TEST_F(TravellerProfileRepositoryTest, AFullProfileAndMedicalRecordComeBackAsSavedAndAreStoredEncrypted)
{
    // A document that does not exist reads as no value, which callers can tell apart from a record
    // with empty fields.
    EXPECT_EQ(await(repo.getProfile()), std::nullopt);
    EXPECT_EQ(await(repo.getMedical()), std::nullopt);

    await(repo.saveProfile(fullProfile()));
    await(repo.saveMedical(fullMedical()));

    const std::optional<DecryptedProfile> profile = await(repo.getProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->record, fullProfile());
    EXPECT_TRUE(profile->unreadable.isEmpty());
    const std::optional<DecryptedMedical> medical = await(repo.getMedical());
    ASSERT_TRUE(medical);
    EXPECT_EQ(medical->record, fullMedical());
    EXPECT_TRUE(medical->unreadable.isEmpty());

    // Exactly the secret values are stored in the new form, and nothing of
    // their plain text is left in the document.
    const QStringList profileSecrets {s("passport.number"), s("passport.mrz"), s("passport.scanStoragePath"),
        s("emergencyContacts.0.phoneNumbers.0"), s("emergencyContacts.0.phoneNumbers.1"), s("emergencyContacts.1.phoneNumbers.0"),
        s("insurance.0.policyNumber"), s("insurance.0.certificateStoragePath"), s("insurance.1.policyNumber"),
        s("insurance.1.certificateStoragePath")};
    std::map<QString, QString> plainProfile;
    // The same record in plain form goes through the same walk, so both maps use the same paths
    // and can be compared entry by entry.
    travellerRepoTexts(Value(fullProfile().toMap()), {}, plainProfile);
    // A stored text at a path the plain record lacks fails either way: indexing gives an empty
    // text, which differs from a plain value and is contained in every encrypted one.
    for (const auto& [where, text] : storedTexts(profilePath())) {
        if (profileSecrets.contains(where)) {
            EXPECT_TRUE(text.startsWith(s("enc:v2:"))) << where.toStdString();
            EXPECT_FALSE(text.contains(plainProfile[where])) << where.toStdString();
        } else {
            EXPECT_EQ(text, plainProfile[where]) << where.toStdString() << " is stored plain";
        }
    }
    const std::map<QString, QString> medicalTexts = storedTexts(medicalPath());
    // Nine is the number of texts in the full medical record. Without this count, the loop below
    // would also pass on a document that had lost some of them.
    EXPECT_EQ(medicalTexts.size(), 9u);
    for (const auto& [where, text] : medicalTexts)
        EXPECT_TRUE(text.startsWith(s("enc:v2:"))) << where.toStdString();
}

TEST_F(TravellerProfileRepositoryTest, WhatAProfileLacksKeepsItsStoredValueAndTheListsAreReplacedWhole)
{
    await(repo.saveProfile(fullProfile()));

    // Passport and accessibility stay unset, and contacts and groups stay empty. The test thus
    // shows in one save how each kind of absence is treated.
    TravellerProfile partial;
    partial.personalId = fullProfile().personalId;
    partial.personalId->nationality.reset();
    partial.personalId->fullLegalName = s("Jana Øster");
    // Both stored policies, p1 and p2, give way to this one, because lists are not merged by id.
    partial.insurance = {policy("p3", "NEW-1")};
    await(repo.saveProfile(partial));

    const TravellerProfile got = await(repo.getProfile())->record;
    EXPECT_EQ(got.personalId->fullLegalName, s("Jana Øster"));
    EXPECT_EQ(got.personalId->nationality, s("Danish")) << "an unset value keeps the stored one";
    EXPECT_EQ(got.passport, fullProfile().passport) << "an unset section keeps the stored one";
    EXPECT_EQ(got.accessibility, fullProfile().accessibility);
    EXPECT_TRUE(got.emergencyContacts.empty()) << "an empty list is stored empty";
    ASSERT_EQ(got.insurance.size(), 1u);
    EXPECT_EQ(got.insurance[0].policyNumber, s("NEW-1"));
    EXPECT_EQ(got.sharedWithGroups, fullProfile().sharedWithGroups) << "the groups it does not name stay";

    // An empty passport number has no encrypted form.
    TravellerProfile noNumber;
    // An unset section would keep the stored passport. This one is set but blank, so its empty
    // number overwrites the encrypted "A12345678".
    noNumber.passport = PassportDetails {};
    await(repo.saveProfile(noNumber));
    EXPECT_EQ(read(profilePath()).at(s("passport")).toMap().at(s("number")).toString(), QString());
    EXPECT_EQ(await(repo.getProfile())->record.passport->number, QString());
}

TEST_F(TravellerProfileRepositoryTest, TheContactListIsWrittenAloneAndKeepsWhatTheFormDoesNotShow)
{
    await(repo.saveProfile(fullProfile()));
    const std::vector<EmergencyContact> contacts {contact("c9", {s("+1 555 0100")})};
    await(repo.updateEmergencyContacts(contacts));

    const TravellerProfile got = await(repo.getProfile())->record;
    EXPECT_EQ(got.emergencyContacts, contacts);
    EXPECT_EQ(got.emergencyContacts[0].alternateContact, s("Neighbour: flat 3B"));
    EXPECT_EQ(got.emergencyContacts[0].timezone, s("Europe/Stockholm"));
    // The expected profile is the full one with just the contact list exchanged, so comparing it
    // whole shows that the update left all other sections alone.
    TravellerProfile rest = fullProfile();
    rest.emergencyContacts = contacts;
    EXPECT_EQ(got, rest);
    EXPECT_TRUE(storedTexts(profilePath())[s("emergencyContacts.0.phoneNumbers.0")].startsWith(s("enc:v2:")));

    // On a user without a profile the list makes one.
    await(store().doc(profilePath()).remove());
    await(repo.updateEmergencyContacts(contacts));
    EXPECT_EQ(await(repo.getProfile())->record.emergencyContacts, contacts);
}

TEST_F(TravellerProfileRepositoryTest, SharingEntriesAreSetAndRemovedOneGroupAtATime)
{
    // Removing a group needs an existing profile, whereas updateSharing below creates one when
    // there is none.
    EXPECT_EQ(errorCodeOf(repo.removeGroupFromSharing(s("gA"))), s("not-found")) << "there is no profile yet";

    await(repo.updateSharing(s("gA"), {s("passport"), s("insurance")}));
    await(repo.updateSharing(s("gB"), {s("personalId")}));
    // A second call for the same group replaces its sections and does not add to them: gA goes
    // from passport and insurance to accessibility alone, and gB is untouched.
    await(repo.updateSharing(s("gA"), {s("accessibility")}));
    using Sharing = std::map<QString, QStringList>;
    EXPECT_EQ(await(repo.getProfile())->record.sharedWithGroups,
        (Sharing {{s("gA"), {s("accessibility")}}, {s("gB"), {s("personalId")}}}));

    await(repo.removeGroupFromSharing(s("gA")));
    EXPECT_EQ(await(repo.getProfile())->record.sharedWithGroups, (Sharing {{s("gB"), {s("personalId")}}}));

    // A saved profile's own entries are added to the others, not put in their place.
    await(repo.saveProfile(fullProfile()));
    EXPECT_EQ(await(repo.getProfile())->record.sharedWithGroups,
        (Sharing {{s("g1"), {s("personalId"), s("passport")}}, {s("gB"), {s("personalId")}}}));

    // Group ids that are empty or contain a dot or a slash are refused before they can become part
    // of the stored sharing entries.
    for (const char* bad : {"", "g.1", "g/1", ".."})
        EXPECT_EQ(errorCodeOf(repo.updateSharing(s(bad), {s("passport")})), s("invalid-argument")) << bad;
    EXPECT_EQ(errorCodeOf(repo.updateSharing(s("gC"), {s("medical")})), s("invalid-argument"))
        << "the medical record is never shared";
    EXPECT_EQ(errorCodeOf(repo.removeGroupFromSharing(s("g.B"))), s("invalid-argument"));
    // Still g1 and gB, so none of the refused calls above left an entry behind.
    EXPECT_EQ(await(repo.getProfile())->record.sharedWithGroups.size(), 2u);
}

TEST_F(TravellerProfileRepositoryTest, TheMedicalRecordIsReplacedWhole)
{
    await(repo.saveMedical(fullMedical()));
    // Unlike a profile save, where an unset value keeps the stored one, a medical save drops
    // whatever the new record lacks.
    MedicalInfo onlyAllergies;
    onlyAllergies.allergies = {s("Latex")};
    await(repo.saveMedical(onlyAllergies));
    EXPECT_EQ(await(repo.getMedical())->record, onlyAllergies);
    const Map stored = read(medicalPath());
    // Checked on the raw document, because an unset value has to be gone as a key and not merely
    // read as empty. Lists differ: an empty one stays as an empty array.
    EXPECT_FALSE(stored.count(s("bloodType")));
    EXPECT_FALSE(stored.count(s("gpContact")));
    EXPECT_TRUE(stored.at(s("conditions")).toArray().empty()) << "saved with no conditions at all";
}

TEST_F(TravellerProfileRepositoryTest, AnUnreadableValueReadsEmptyAndASaveWritesItsStoredTextBack)
{
    await(repo.saveProfile(fullProfile()));
    await(repo.saveMedical(fullMedical()));
    // Encrypted under Ada's own key and then damaged, so the value looks right but cannot be
    // decrypted.
    const QString damaged = tampered(sealed("+46 70 123 45 67"));
    // Valid Base64 of 18 bytes without a prefix: ciphertext of the oldest form.
    const QString oldest = s("QUJDREVGR0hJSktMTU5PUFFS");
    // Carries the prefix of the new form and decodes as Base64, but its 60 bytes were not produced
    // with Ada's key.
    const QString underAnotherKey = s("enc:v2:") + QString::fromLatin1(QByteArray(60, 'x').toBase64());
    // Nested values are taken out as copies, changed, and put back level by level. Leaving out one
    // of the assignments back would write the document unchanged.
    Map profile = read(profilePath());
    Array contacts = profile[s("emergencyContacts")].toArray();
    Map first = contacts[0].toMap();
    // The second number is plain text, so the list holds one value that cannot be read beside one
    // that needs no decryption.
    first[s("phoneNumbers")] = Array {Value(damaged), Value(s("+46 8 555 01 02"))};
    contacts[0] = first;
    profile[s("emergencyContacts")] = contacts;
    Array policies = profile[s("insurance")].toArray();
    Map second = policies[1].toMap();
    second[s("policyNumber")] = oldest;
    second[s("certificateStoragePath")] = underAnotherKey;
    policies[1] = second;
    profile[s("insurance")] = policies;
    put(profilePath(), profile);
    Map medical = read(medicalPath());
    medical[s("bloodType")] = damaged;
    medical[s("conditions")] = Array {medical[s("conditions")].toArray()[0], Value(oldest)};
    put(medicalPath(), medical);

    const DecryptedProfile readProfile = *await(repo.getProfile());
    // Keys name list items by their id and not by their position: the policy at index 1 is listed
    // under "insurance.p2". Entries of plain text lists, such as phone numbers, have no id and are
    // listed by index.
    EXPECT_EQ(readProfile.unreadable,
        (UnreadableValues {{s("emergencyContacts.c1.phoneNumbers.0"), damaged}, {s("insurance.p2.policyNumber"), oldest},
            {s("insurance.p2.certificateStoragePath"), underAnotherKey}}));
    // The unreadable number keeps its place as an empty text. Leaving it out would shift the
    // second number to index 0, and the key ending in ".0" would then point at the wrong entry.
    EXPECT_EQ(readProfile.record.emergencyContacts[0].phoneNumbers, (QStringList {QString(), s("+46 8 555 01 02")}));
    EXPECT_EQ(readProfile.record.insurance[1].policyNumber, QString());
    EXPECT_EQ(readProfile.record.insurance[1].certificateStoragePath, QString());
    EXPECT_EQ(readProfile.record.insurance[0], fullProfile().insurance[0]);
    const DecryptedMedical readMedical = *await(repo.getMedical());
    EXPECT_EQ(readMedical.unreadable, (UnreadableValues {{s("bloodType"), damaged}, {s("conditions.1"), oldest}}));
    EXPECT_EQ(readMedical.record.conditions, (QStringList {s("Asthma"), QString()}));

    // Edited elsewhere and saved with what the read gave: the unreadable
    // values go back exactly as they were, even one the editor dropped.
    TravellerProfile edited = readProfile.record;
    edited.personalId->gender = s("F");
    edited.insurance[1].certificateStoragePath.reset();
    // The map from the read is passed along with the edited record. Where the record is empty or
    // unset at a listed key, the stored text is written back.
    await(repo.saveProfile(edited, readProfile.unreadable));
    const std::map<QString, QString> afterProfile = storedTexts(profilePath());
    EXPECT_EQ(afterProfile.at(s("emergencyContacts.0.phoneNumbers.0")), damaged);
    EXPECT_EQ(afterProfile.at(s("insurance.1.policyNumber")), oldest);
    EXPECT_EQ(afterProfile.at(s("insurance.1.certificateStoragePath")), underAnotherKey);
    EXPECT_EQ(afterProfile.at(s("personalId.gender")), s("F"));
    MedicalInfo editedMedical = readMedical.record;
    // A medical save replaces the whole record, so it is the map alone that brings the blood type
    // back here.
    editedMedical.bloodType.reset();
    editedMedical.allergies << s("Latex");
    await(repo.saveMedical(editedMedical, readMedical.unreadable));
    const std::map<QString, QString> afterMedical = storedTexts(medicalPath());
    EXPECT_EQ(afterMedical.at(s("bloodType")), damaged);
    EXPECT_EQ(afterMedical.at(s("conditions.1")), oldest);
    EXPECT_EQ(await(repo.getMedical())->record.allergies, (QStringList {s("Penicillin"), s("Peanuts"), s("Latex")}));

    // A value typed over an unreadable one replaces it; a save handed no
    // map would have lost them all, so the map is what keeps them.
    edited.emergencyContacts[0].phoneNumbers[0] = s("+46 70 000 00 00");
    await(repo.saveProfile(edited, readProfile.unreadable));
    const DecryptedProfile retyped = *await(repo.getProfile());
    EXPECT_EQ(retyped.record.emergencyContacts[0].phoneNumbers[0], s("+46 70 000 00 00"));
    EXPECT_FALSE(retyped.unreadable.contains(s("emergencyContacts.c1.phoneNumbers.0")));
}

TEST_F(TravellerProfileRepositoryTest, OlderValuesAreReadThroughTheServerAndSavedInTheNewForm)
{
    const QString oldNumber = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, 'a'), s("GB123"));
    const QString oldPhone = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, 'b'), s("+33 6 12 34 56 78"));
    const QString oldCondition = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, 'c'), s("Diabetes"));
    Map passport {{s("number"), Value(oldNumber)}};
    Map phoneContact {{s("id"), Value(s("c1"))}, {s("phoneNumbers"), Value(Array {Value(oldPhone), Value(s("+33 1 00 00 00"))})}};
    // Planted directly in the store, since a save through the repository would encrypt these
    // values in the new form.
    put(profilePath(), Map {{s("passport"), Value(passport)}, {s("emergencyContacts"), Value(Array {Value(phoneContact)})}});
    put(medicalPath(), Map {{s("conditions"), Value(Array {Value(oldCondition)})}});

    const DecryptedProfile profile = *await(repo.getProfile());
    EXPECT_TRUE(profile.unreadable.isEmpty());
    EXPECT_EQ(profile.record.passport->number, s("GB123"));
    EXPECT_EQ(profile.record.emergencyContacts[0].phoneNumbers, (QStringList {s("+33 6 12 34 56 78"), s("+33 1 00 00 00")}))
        << "a number stored before encryption reads as it is";
    EXPECT_EQ(await(repo.getMedical())->record.conditions, QStringList {s("Diabetes")});

    // Saving what was read, without any edit, is enough to move the older values to the new form.
    await(repo.saveProfile(profile.record, profile.unreadable));
    const std::map<QString, QString> stored = storedTexts(profilePath());
    EXPECT_TRUE(stored.at(s("passport.number")).startsWith(s("enc:v2:")));
    EXPECT_TRUE(stored.at(s("emergencyContacts.0.phoneNumbers.0")).startsWith(s("enc:v2:")));
    EXPECT_EQ(await(repo.getProfile())->record, profile.record);

    // Through the live stream too, which waits for the server's answer.
    std::vector<std::optional<DecryptedProfile>> events;
    // The save above replaced the older number, so it is planted again to give the stream
    // something it has to ask the server about.
    put(profilePath(), Map {{s("passport"), Value(passport)}});
    const docstore::ListenerRegistration live
        = repo.streamProfile([&](const std::optional<DecryptedProfile>& p) { events.push_back(p); });
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    ASSERT_TRUE(events[0]);
    // It is the first event that is checked, so a stream that first reported the number as empty
    // and corrected it later would fail.
    EXPECT_EQ(events[0]->record.passport->number, s("GB123"));
}

TEST_F(TravellerProfileRepositoryTest, WithoutTheKeyASaveOfSecretsFailsAndWritesNothing)
{
    await(repo.saveProfile(fullProfile()));
    await(repo.saveMedical(fullMedical()));
    const Map profileBefore = read(profilePath());
    const Map medicalBefore = read(medicalPath());
    // The saves above needed the key. Dropping it makes the next save ask for it again, and the
    // broken storage then gets in the way.
    await(EncryptionKeyService::instance().clear());
    // The key can be had neither from this device nor from the server.
    secure_->broken = true;

    TravellerProfile changed = fullProfile();
    // Only a plain value changes, but the record still carries secrets. The whole save has to
    // fail, or the new name would be stored while the rest was not.
    changed.personalId->fullLegalName = s("Someone Else");
    EXPECT_ANY_THROW(await(repo.saveProfile(changed)));
    EXPECT_ANY_THROW(await(repo.updateEmergencyContacts({contact("c5", {s("+1 555 0199")})})));
    MedicalInfo medical;
    medical.bloodType = s("AB-");
    EXPECT_ANY_THROW(await(repo.saveMedical(medical)));
    EXPECT_EQ(read(profilePath()), profileBefore);
    EXPECT_EQ(read(medicalPath()), medicalBefore);

    // Nothing to encrypt, nothing needs the key.
    TravellerProfile namesOnly;
    // The other sections are unset, so the stored passport with its encrypted number stays, and
    // the read below meets it without a key.
    namesOnly.personalId = PersonalId {};
    namesOnly.personalId->fullLegalName = s("Jana Øster");
    await(repo.saveProfile(namesOnly));
    // And a read still shows everything stored plain.
    const DecryptedProfile got = *await(repo.getProfile());
    EXPECT_EQ(got.record.personalId->fullLegalName, s("Jana Øster"));
    EXPECT_EQ(got.record.passport->countryOfIssue, s("Denmark"));
    EXPECT_EQ(got.record.passport->number, QString());
    // A value that cannot be read for lack of the key is listed like a damaged one, so a later
    // save given this map can write it back.
    EXPECT_TRUE(got.unreadable.contains(s("passport.number")));
}

TEST_F(TravellerProfileRepositoryTest, TheStreamSaysNoneUntilTheProfileExistsThenFollowsEveryChange)
{
    std::vector<std::optional<DecryptedProfile>> events;
    docstore::ListenerRegistration live
        = repo.streamProfile([&](const std::optional<DecryptedProfile>& p) { events.push_back(p); });
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    // A missing profile is reported as an event with no value, so a listener can tell it from an
    // answer that has not come yet.
    EXPECT_EQ(events[0], std::nullopt);

    await(repo.saveProfile(fullProfile()));
    // Looks at the latest event and not at a fixed index, so the test does not depend on how many
    // events one save causes.
    ASSERT_TRUE(waitUntil([&] { return events.back().has_value(); }));
    EXPECT_EQ(events.back()->record, fullProfile());

    await(repo.updateEmergencyContacts({}));
    // The first half of the condition guards the second, since an event may hold no profile.
    ASSERT_TRUE(waitUntil([&] { return events.back() && events.back()->record.emergencyContacts.empty(); }));

    live.remove();
    const std::size_t seen = events.size();
    await(repo.saveProfile(fullProfile()));
    // The condition is never met, so this waits out the full time and gives a late event the
    // chance to arrive before the count is compared.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(events.size(), seen);
}

TEST_F(TravellerProfileRepositoryTest, DocumentsAreUploadedIntoTheOwnersFolderUnderOneName)
{
    const QString path = await(repo.uploadPersonalDocument("%PDF-1.4 first", s("application/pdf"), s("passport.pdf")));
    EXPECT_EQ(path, s("traveller_documents/") + ada_ + s("/passport.pdf"));
    // The same file name leads to the same path, so the second upload replaces the first and
    // leaves no second copy.
    await(repo.uploadPersonalDocument("%PDF-1.4 second", s("application/pdf"), s("passport.pdf")));
    EXPECT_EQ(await(storage_->getData(path)), QByteArray("%PDF-1.4 second"));
    EXPECT_EQ(await(storage_->metadata(path)).contentType, s("application/pdf"));
    const QString url = await(repo.getDownloadUrl(path));
    EXPECT_EQ(storage_->pathFromDownloadUrl(url), path);

    // A file name has to be a single plain name. Separators of either kind and the dot names are
    // refused, as they could lead out of the owner's folder.
    for (const char* bad : {"", ".", "..", "scans/passport.pdf", "..\\passport.pdf", "/passport.pdf"})
        EXPECT_EQ(errorCodeOf(repo.uploadPersonalDocument("x", s("image/png"), s(bad))), s("invalid-argument")) << bad;
    // The owner's folder still holds the one good upload, and the parent folder checked next has
    // no file directly in it, so no refused name was stored anywhere near.
    EXPECT_EQ(await(storage_->list(s("traveller_documents/") + ada_)).items, QStringList {path});
    EXPECT_TRUE(await(storage_->list(s("traveller_documents"))).items.isEmpty());
}

TEST_F(TravellerProfileRepositoryTest, SignedOutEveryOperationIsRefused)
{
    signOut();
    const QString refused = s("unauthenticated");
    EXPECT_EQ(errorCodeOf(repo.getProfile()), refused);
    EXPECT_EQ(errorCodeOf(repo.getMedical()), refused);
    EXPECT_EQ(errorCodeOf(repo.saveProfile(fullProfile())), refused);
    EXPECT_EQ(errorCodeOf(repo.updateEmergencyContacts({})), refused);
    EXPECT_EQ(errorCodeOf(repo.updateSharing(s("g1"), {})), refused);
    EXPECT_EQ(errorCodeOf(repo.removeGroupFromSharing(s("g1"))), refused);
    EXPECT_EQ(errorCodeOf(repo.saveMedical(fullMedical())), refused);
    EXPECT_EQ(errorCodeOf(repo.uploadPersonalDocument("x", s("application/pdf"), s("passport.pdf"))), refused);
    EXPECT_EQ(errorCodeOf(repo.getDownloadUrl(s("traveller_documents/x/passport.pdf"))), refused);
    bool called = false;
    // The stream returns a registration and not a result to await, so it has no error code to
    // check. Being refused shows as an inactive registration and a callback that is not run.
    const docstore::ListenerRegistration live = repo.streamProfile([&](const auto&) { called = true; });
    EXPECT_FALSE(live.isActive());
    EXPECT_FALSE(called);
}

} // namespace traveller_profile_repository_test
