/*
 * Checks that a member's trip profile and medical record are stored encrypted and come back plain,
 * and who may confirm sections or use the emergency read. Each test signs in through as(), calls
 * the repository, then reads the raw documents to compare what is stored with what the repository
 * returns. The encryption key service is a single shared instance, so it is cleared at each change
 * of user through as() and again at tear-down. A key has to be made ready before the encrypt and
 * decrypt calls, which return their result directly.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "app/shared/services/trip_encryption_service.h"
#include "platform/functions/local/field_key_functions.h"
#include "platform/functions/local/trip_medical_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_member_records_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kGroup = QStringLiteral("g1");

// Every text of a stored value, by where it lies ("passport.number",
// "emergencyContacts.0.phoneNumbers.1").
void tripMemberTexts(const Value& value, const QString& path, std::map<QString, QString>& out)
{
    // Texts alone are recorded. Booleans, timestamps and empty lists leave no entry, so a missing
    // path says only that no text lies there.
    if (value.isString()) {
        out[path] = value.toString();
    } else if (value.isMap()) {
        for (const auto& [key, inner] : value.toMap())
            tripMemberTexts(inner, path.isEmpty() ? key : path + u'.' + key, out);
    } else if (value.isArray()) {
        const Array& list = value.toArray();
        // A list element gets a dot and its index without the empty-path check made for maps. That
        // fits because the outermost value passed in is a document's map, so a list has a path by
        // the time it is reached.
        for (std::size_t i = 0; i < list.size(); ++i)
            tripMemberTexts(list[i], path + u'.' + QString::number(i), out);
    }
}

// Protected and unprotected fields are filled side by side, and the protected texts all differ, so
// a swapped or skipped field shows. The tests repeat these values and list positions literally; a
// change here has to be carried into their expected paths.
TripProfile bensProfile(const QString& uid)
{
    TripProfile p;
    p.uid = uid;
    PersonalId id;
    id.fullLegalName = s("Ben Okafor");
    p.personalId = id;
    PassportDetails passport;
    passport.number = s("P7654321");
    passport.countryOfIssue = s("Nigeria");
    p.passport = passport;
    EmergencyContact contact;
    contact.id = s("c1");
    contact.fullName = s("Ada Okafor");
    contact.relationship = s("Sister");
    contact.phoneNumbers = {s("+234 1 111"), s("+234 1 222"), s("+234 1 333")};
    p.emergencyContacts = {contact};
    TravelInsurance withCertificate;
    withCertificate.id = s("i1");
    withCertificate.provider = s("Safe Travels");
    withCertificate.policyNumber = s("POL-1");
    withCertificate.certificateStoragePath = s("trip_documents/g1/ben/cert.pdf");
    // Copied from the first policy, so the two differ only in id, policy number and the unset
    // certificate path. One list thus holds both a set and an unset optional path.
    TravelInsurance without = withCertificate;
    without.id = s("i2");
    without.policyNumber = s("POL-2");
    without.certificateStoragePath.reset();
    p.insurance = {withCertificate, without};
    TripVisa visa;
    visa.type = s("Tourist");
    visa.number = s("V-99");
    visa.storagePath = s("trip_documents/g1/ben/visa.png");
    p.visa = visa;
    TripFinancials money;
    money.travelCards = s("Travel card ending 4242");
    p.financials = money;
    TripLegalForms forms;
    forms.consentFormsSigned = true;
    // Typed by the member; it only looks like a stored value.
    forms.notes = s("enc:v2:not really ciphertext");
    p.legalForms = forms;
    return p;
}

// Allergies are left at their default; the emergency test expects to find them stored as an empty
// list.
MedicalInfo bensMedical()
{
    MedicalInfo m;
    m.conditions = {s("Asthma"), s("Migraine")};
    m.medications = {s("Salbutamol")};
    m.bloodType = s("B-");
    m.vaccinations = {s("Yellow fever 2020")};
    return m;
}

// Ada administers the trip, Ben and Cy are its members; each signs in on
// this computer, whose own server functions hand out the group's key and
// run the logged emergency read.
class TripMemberRecordsTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture supplies registry_, functions_ and store_, so its set-up comes before
        // they are used here.
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        // Each callback holds its own copy of store_ and does not reach back into the fixture when
        // it is called.
        platform::registerFieldKeyFunctions(
            *functions_, [store = store_] { return store; }, platform::unruledReader([store = store_] { return store; }));
        platform::registerTripMedicalFunctions(*functions_, [store = store_] { return store; });
        cy_ = signUp(s("cy@example.com")).uid;
        ben_ = signUp(s("ben@example.com")).uid;
        ada_ = signUp(s("ada@example.com")).uid;
        // The group is written after the sign-ups because it needs their uids. All three are
        // members and only Ada is an admin; the permission-denied expectations rest on that
        // difference.
        Map group {{s("name"), Value(s("Lagos"))}, {s("createdBy"), Value(ada_)}};
        group[s("members")] = Array {Value(ada_), Value(ben_), Value(cy_)};
        group[s("admins")] = Array {Value(ada_)};
        put(s("groups/g1"), group);
    }
    void TearDown() override
    {
        // The key service outlives the fixture, so what this test left in it would otherwise carry
        // over into the next one.
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    void as(const QString& uid)
    {
        // Cleared before the sign-in, so the next user does not work with keys obtained for the
        // previous one.
        await(EncryptionKeyService::instance().clear());
        // A uid that is neither Ada's nor Ben's signs in as Cy.
        signIn(uid == ada_ ? s("ada@example.com") : uid == ben_ ? s("ben@example.com") : s("cy@example.com"));
    }
    QString profilePath(const QString& uid) const { return s("groups/g1/trip_profiles/") + uid; }
    // The medical record is a document of its own beneath the profile, so the tests read the two
    // separately.
    QString medicalPath(const QString& uid) const { return profilePath(uid) + s("/medical_data/data"); }
    std::map<QString, QString> storedTexts(const QString& path)
    {
        // Reads the document past the repository, so the texts are as stored, before any
        // decryption.
        std::map<QString, QString> texts;
        tripMemberTexts(Value(read(path)), {}, texts);
        return texts;
    }
    // Opens a stored text with the group's key unless told otherwise; passing own() asks whether
    // the signed-in member's personal key would open it. A text the key cannot open comes back
    // flagged as unreadable, which the tests check instead of an error.
    DecryptedField open(const QString& stored, const FieldKeyRef& key = FieldKeyRef::group(kGroup))
    {
        await(TripEncryptionService::instance().ready(key));
        return TripEncryptionService::instance().decryptField(stored, key);
    }
    int logEntries() { return await(store().collection(s("groups/g1/medical_access_log")).get()).size(); }

    const TripAdminRepository repo;
    // Shared with the registry. GoogleTest builds a new fixture object for each test, so each test
    // starts with its own storage.
    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
    QString ben_;
    QString cy_;
};

} // namespace

TEST_F(TripMemberRecordsTest, EachProtectedValueIsStoredEncryptedOnceUnderTheGroupsKeyAndReadBackPlain)
{
    as(ben_);
    const TripProfile profile = bensProfile(ben_);
    await(repo.saveProfile(kGroup, profile));

    const std::map<QString, QString> stored = storedTexts(profilePath(ben_));
    // The eleven protected texts of bensProfile by path. The last one already begins like a stored
    // value, so it fails here if encryption is skipped for texts that merely look encrypted.
    const std::map<QString, QString> plain {
        {s("passport.number"), s("P7654321")},
        {s("emergencyContacts.0.phoneNumbers.0"), s("+234 1 111")},
        {s("emergencyContacts.0.phoneNumbers.1"), s("+234 1 222")},
        {s("emergencyContacts.0.phoneNumbers.2"), s("+234 1 333")},
        {s("insurance.0.policyNumber"), s("POL-1")},
        {s("insurance.0.certificateStoragePath"), s("trip_documents/g1/ben/cert.pdf")},
        {s("insurance.1.policyNumber"), s("POL-2")},
        {s("visa.number"), s("V-99")},
        {s("visa.storagePath"), s("trip_documents/g1/ben/visa.png")},
        {s("financials.travelCards"), s("Travel card ending 4242")},
        {s("legalForms.notes"), s("enc:v2:not really ciphertext")},
    };
    for (const auto& [where, text] : plain) {
        // Asserted, because at() below throws for a missing path and would hide which one it was.
        ASSERT_TRUE(stored.count(where)) << where.toStdString();
        const QString& value = stored.at(where);
        EXPECT_NE(value, text) << where.toStdString();
        // Once: decrypting gives the plain text, not another stored value.
        EXPECT_EQ(open(value).plain, text) << where.toStdString();
        // The group's key, not the member's own.
        EXPECT_TRUE(open(value, FieldKeyRef::own()).unreadable) << where.toStdString();
    }
    // What is not protected stays plain; what is unset is not written.
    EXPECT_EQ(stored.at(s("personalId.fullLegalName")), s("Ben Okafor"));
    EXPECT_EQ(stored.at(s("passport.countryOfIssue")), s("Nigeria"));
    EXPECT_FALSE(stored.count(s("passport.mrz")));
    EXPECT_FALSE(stored.count(s("insurance.1.certificateStoragePath")));

    const std::optional<DecryptedRecord<TripProfile>> back = await(repo.getProfile(kGroup, ben_));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record, profile);
    EXPECT_TRUE(back->unreadable.isEmpty());

    // The administrator reads it too; an empty number stays empty.
    as(ada_);
    EXPECT_EQ(await(repo.getProfile(kGroup, ben_))->record, profile);
    TripProfile blank = profile;
    // The passport section stays set and only its number is emptied. The stored text must then be
    // empty too, not the encrypted form of an empty text. Ada does the saving, so this also covers
    // an administrator writing a member's profile.
    blank.passport->number.clear();
    await(repo.saveProfile(kGroup, blank));
    EXPECT_EQ(storedTexts(profilePath(ben_)).at(s("passport.number")), QString());
    EXPECT_EQ(await(repo.getProfile(kGroup, cy_)), std::nullopt);
}

TEST_F(TripMemberRecordsTest, AProfileReadAndSavedAgainStaysReadableAndKeepsAnUnreadableValueAsStored)
{
    as(ben_);
    await(repo.saveProfile(kGroup, bensProfile(ben_)));
    // A visa number stored under a key this group does not use.
    await(TripEncryptionService::instance().ready(FieldKeyRef::own()));
    // A proper encrypted value, but made with Ben's own key, while the repository opens the
    // profile with the group's.
    const QString foreign = TripEncryptionService::instance().encryptField(s("V-OLD"), FieldKeyRef::own());
    Map data = read(profilePath(ben_));
    // This is a copy, so it has to be put back into data before the document is written.
    Map visa = data[s("visa")].toMap();
    visa[s("number")] = foreign;
    data[s("visa")] = visa;
    put(profilePath(ben_), data);

    // The record shows an empty number, and the stored text is kept beside it under its field path
    // for the caller to hand back on saving.
    const DecryptedRecord<TripProfile> loaded = *await(repo.getProfile(kGroup, ben_));
    EXPECT_EQ(loaded.record.visa->number, QString());
    EXPECT_EQ(loaded.unreadable.value(s("visa.number")), foreign);

    // The number is still empty in the record, so the save puts the kept text back at visa.number.
    // Without the second argument it would know only the empty text.
    await(repo.saveProfile(kGroup, loaded.record, loaded.unreadable));
    const std::map<QString, QString> stored = storedTexts(profilePath(ben_));
    EXPECT_EQ(stored.at(s("visa.number")), foreign);
    const DecryptedRecord<TripProfile> again = *await(repo.getProfile(kGroup, ben_));
    TripProfile expected = bensProfile(ben_);
    expected.visa->number = QString();
    EXPECT_EQ(again.record, expected);
    EXPECT_EQ(again.unreadable.keys(), QStringList {s("visa.number")});

    // Typing a new number replaces the unreadable one.
    TripProfile typed = again.record;
    // A filled field wins over the kept text: V-NEW is read back although again.unreadable still
    // has an entry for visa.number.
    typed.visa->number = s("V-NEW");
    await(repo.saveProfile(kGroup, typed, again.unreadable));
    EXPECT_EQ(await(repo.getProfile(kGroup, ben_))->record.visa->number, s("V-NEW"));
}

TEST_F(TripMemberRecordsTest, AdminEnteredSectionsWaitForTheMembersConfirmationOneByOne)
{
    as(ben_);
    await(repo.saveProfile(kGroup, bensProfile(ben_)));
    as(ada_);
    await(repo.setAdminEnteredSections(kGroup, ben_, {s("passport"), s("visa")}));
    // Parses the stored document afresh at each call, giving the status of each section first and
    // the overall pending flag second.
    const auto statuses = [&] {
        const TripProfile p = TripProfile::fromMap(ben_, read(profilePath(ben_)));
        return std::make_pair(p.dataValidation, p.pendingValidation);
    };
    using Statuses = std::map<QString, ValidationStatus>;
    EXPECT_EQ(statuses(),
        std::make_pair(Statuses {{s("passport"), ValidationStatus::adminEntered}, {s("visa"), ValidationStatus::adminEntered}}, true));

    // Only the member confirms, and only their own.
    EXPECT_EQ(errorCodeOf(repo.validateSection(kGroup, ben_, s("passport"))), s("permission-denied"));
    as(ben_);
    await(repo.validateSection(kGroup, ben_, s("passport")));
    EXPECT_EQ(statuses(),
        std::make_pair(Statuses {{s("passport"), ValidationStatus::memberValidated}, {s("visa"), ValidationStatus::adminEntered}}, true));
    // Confirming the last open section clears the flag. With passport confirmed and visa still
    // open it was true; with both confirmed it is false.
    await(repo.validateSection(kGroup, ben_, s("visa")));
    EXPECT_EQ(statuses(),
        std::make_pair(
            Statuses {{s("passport"), ValidationStatus::memberValidated}, {s("visa"), ValidationStatus::memberValidated}}, false));

    // A member enters nothing on another's behalf; a section name is one
    // key, never a path into the record; a missing profile is not made.
    EXPECT_EQ(errorCodeOf(repo.setAdminEnteredSections(kGroup, cy_, {s("passport")})), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(repo.validateSection(kGroup, ben_, s("visa.number"))), s("invalid-argument"));
    // Cy is signed in and confirms a section of their own, so the missing profile is what stops
    // the call, not a lack of permission.
    as(cy_);
    EXPECT_EQ(errorCodeOf(repo.validateSection(kGroup, cy_, s("passport"))), s("not-found"));
    EXPECT_FALSE(exists(profilePath(cy_)));
}

TEST_F(TripMemberRecordsTest, TheEmergencyReadReturnsTheMedicalRecordAndLogsItOnceWithTheReader)
{
    as(ben_);
    // No profile was saved earlier in this test, so the medicalDataOnFile flag checked below can
    // only come from this call.
    await(repo.saveMedicalToGroup(kGroup, ben_, bensMedical()));
    const Map stored = read(medicalPath(ben_));
    EXPECT_EQ(stored.at(s("allergies")).toArray().size(), 0u);
    // The two halves catch a text the group's key cannot open and one that decrypts to itself,
    // which would mean it was stored plain.
    for (const auto& [where, value] : storedTexts(medicalPath(ben_)))
        EXPECT_FALSE(open(value).unreadable || open(value).plain == value) << where.toStdString();
    EXPECT_TRUE(TripProfile::fromMap(ben_, read(profilePath(ben_))).medicalDataOnFile);
    // Nobody else stores a member's medical record, nor reads it without
    // the log.
    EXPECT_EQ(errorCodeOf(repo.accessMedicalEmergency(kGroup, ben_)), s("permission-denied"));
    as(ada_);
    EXPECT_EQ(errorCodeOf(repo.saveMedicalToGroup(kGroup, ben_, MedicalInfo())), s("permission-denied"));
    EXPECT_EQ(logEntries(), 0);

    // Without a record: nothing, and no entry.
    EXPECT_EQ(await(repo.accessMedicalEmergency(kGroup, cy_)), std::nullopt);
    EXPECT_EQ(logEntries(), 0);

    EXPECT_EQ(await(repo.accessMedicalEmergency(kGroup, ben_)), bensMedical());
    const docstore::QuerySnapshot log = await(store().collection(s("groups/g1/medical_access_log")).get());
    // Asserted, because front() on an empty list is undefined.
    ASSERT_EQ(log.size(), 1);
    const Map entry = log.docs().front().data();
    EXPECT_EQ(entry.at(s("memberUid")).toString(), ben_);
    EXPECT_EQ(entry.at(s("accessedByUid")).toString(), ada_);
    EXPECT_TRUE(entry.at(s("accessedAt")).isTimestamp());
    EXPECT_TRUE(entry.at(s("emergency")).toBool());

    // Signed out, it fails before anything is logged.
    signOut();
    EXPECT_EQ(errorCodeOf(repo.accessMedicalEmergency(kGroup, ben_)), s("unauthenticated"));
    // Still the one entry from Ada's earlier read.
    EXPECT_EQ(logEntries(), 1);
}

} // namespace trip_member_records_test
