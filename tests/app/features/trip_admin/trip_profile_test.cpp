/*
 * Checks how a trip profile becomes a stored map and is read back: what is written or left out,
 * how damaged values read, which sections count as filled and which texts are passed on for
 * encryption. One fully filled profile serves the round-trip, completion and encryption tests, so
 * their expectations repeat its values and depend on it staying complete. The cases work on maps
 * in memory, with no store and no signed-in user. The final test covers the written form of a
 * medical access log entry.
 */
#include "app/features/trip_admin/models/medical_access_log_entry.h"
#include "app/features/trip_admin/models/trip_profile.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_profile_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;

namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

// Collects the top-level keys only; keys inside nested maps are not seen. The set makes
// comparisons independent of the map's order, and std::string lets GoogleTest print the keys when
// one fails.
std::set<std::string> keysOf(const Map& map)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert(key.toStdString());
    return keys;
}

// Each section that counts towards completion is filled here, which the expected total of 12
// relies on. The texts to be encrypted all differ, because the test that collects them uses a set,
// where equal ones would merge. A field left at its default here could be lost on the way without
// the round trip noticing.
TripProfile fullTripProfile()
{
    TripProfile p;
    p.uid = t("member-1");
    PersonalId id;
    id.fullLegalName = t("Jana Øster");
    // Given in UTC, so the instant does not depend on the machine's time zone.
    id.dateOfBirth = QDateTime::fromMSecsSinceEpoch(318384000000, Qt::UTC);
    p.personalId = id;
    PassportDetails passport;
    passport.number = t("A12345678");
    passport.mrz = t("P<DNKOSTER<<JANA");
    passport.scanStoragePath = t("trip_documents/g1/member-1/passport.pdf");
    p.passport = passport;
    EmergencyContact contact;
    contact.id = t("1");
    contact.fullName = t("Mara");
    contact.phoneNumbers = {t("+46 70 1"), t("+46 8 2")};
    contact.timezone = t("Europe/Stockholm");
    p.emergencyContacts = {contact};
    TravelInsurance policy;
    policy.id = t("2");
    policy.provider = t("Nordsafe");
    policy.policyNumber = t("NS-1");
    policy.certificateStoragePath = t("trip_documents/g1/member-1/policy.pdf");
    policy.emergencyPhone = t("+44 20 7946 0000");
    p.insurance = {policy};
    AccessibilityInfo access;
    access.dietaryRequirements = {t("Vegan")};
    p.accessibility = access;
    TripVisa visa;
    visa.type = t("Tourist");
    visa.number = t("V-998");
    visa.expiryDate = QDateTime::fromMSecsSinceEpoch(1900000000000, Qt::UTC);
    visa.entryExitRequirements = t("Return ticket");
    visa.storagePath = t("trip_documents/g1/member-1/visa.png");
    p.visa = visa;
    TripFinancials money;
    // An explicit no, which must survive the round trip as an answer and not turn into an unset
    // field.
    money.emergencyFundsConfirmed = false;
    money.travelCards = t("Revolut");
    money.currencyArrangements = t("Cash at the airport");
    p.financials = money;
    TripLegalForms forms;
    forms.consentFormsSigned = true;
    forms.liabilityWaiverSigned = false;
    forms.dataProtectionConsentGiven = true;
    forms.travelPermissionGranted = true;
    forms.notes = t("Signed by both parents");
    p.legalForms = forms;
    TripCommunication talk;
    talk.localSimDetails = t("eSIM");
    talk.messagingGroupLink = t("https://chat.example.org/g1");
    talk.emergencyPlan = t("Call the leader");
    p.communication = talk;
    TripDestinationRequirements entry;
    entry.entryFormCompleted = true;
    entry.customsDeclarationCompleted = false;
    entry.healthDeclarationCompleted = true;
    entry.localLawsAcknowledged = true;
    entry.powerAdapterType = t("Type G");
    entry.notes = t("No drones");
    p.destinationRequirements = entry;
    TripDocumentChecklist copies;
    copies.passportCopyStored = true;
    copies.ticketsCopyStored = true;
    p.documents = copies;
    p.medicalDataOnFile = true;
    // The selfEntered entry is spelled out as well. A writer that dropped it as a default would
    // bring back two entries instead of three.
    p.dataValidation = {{t("passport"), ValidationStatus::adminEntered}, {t("visa"), ValidationStatus::memberValidated},
        {t("personalId"), ValidationStatus::selfEntered}};
    p.pendingValidation = true;
    return p;
}

TEST(TripProfileRecord, EveryFieldSurvivesTheRoundTrip)
{
    const TripProfile profile = fullTripProfile();
    const Map stored = profile.toMap();
    // The uid is passed in beside the map, because the map does not contain it.
    EXPECT_EQ(TripProfile::fromMap(t("member-1"), stored), profile);
    EXPECT_FALSE(stored.contains(u"uid"_qs)) << "the member is the document id";
    EXPECT_EQ(stored.at(u"dataValidation"_qs).toMap().at(u"passport"_qs).toString(), t("adminEntered"));
    // Until the store applies it, updatedAt holds an instruction to fill in the server's time and
    // not a timestamp, so its kind is checked instead of a value.
    const docstore::FieldTransform* updated = stored.at(u"updatedAt"_qs).transform();
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->kind, docstore::FieldTransform::Kind::ServerTimestamp);
    // The same map read under another id takes that id, so the uid comes from the argument alone.
    EXPECT_EQ(TripProfile::fromMap(t("other"), stored).uid, t("other"));
}

TEST(TripProfileRecord, UnsetSectionsAreLeftOutSoAMergeKeepsTheStoredOnes)
{
    // Even an empty profile writes its two lists, its two flags, the status map and updatedAt. The
    // optional sections leave no key at all, not even an empty map.
    EXPECT_EQ(keysOf(TripProfile {}.toMap()),
        (std::set<std::string> {"dataValidation", "emergencyContacts", "insurance", "medicalDataOnFile",
            "pendingValidation", "updatedAt"}));
    // Five of these sections write nothing while their fields are unset. The checklist differs:
    // its ticks are plain booleans without an unset state, so all five are written even when
    // false.
    const struct {
        const char* section;
        Map map;
        std::set<std::string> keys;
    } cases[] = {
        {"visa", TripVisa {}.toMap(), {}},
        {"financials", TripFinancials {}.toMap(), {}},
        {"legal forms", TripLegalForms {}.toMap(), {}},
        {"communication", TripCommunication {}.toMap(), {}},
        {"destination", TripDestinationRequirements {}.toMap(), {}},
        {"documents", TripDocumentChecklist {}.toMap(),
            {"insuranceCopyStored", "passportCopyStored", "physicalBackupPrepared", "ticketsCopyStored",
                "visaCopyStored"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(c.map), c.keys) << c.section;
    TripFinancials declined;
    declined.emergencyFundsConfirmed = false;
    EXPECT_EQ(declined.toMap().at(u"emergencyFundsConfirmed"_qs), Value(false)) << "a no is an answer";

    const TripProfile empty = TripProfile::fromMap(t("m"), Map {});
    TripProfile fresh;
    // fromMap fills the uid from its argument, so the expected profile needs the same one before
    // the two can be equal.
    fresh.uid = t("m");
    EXPECT_EQ(empty, fresh);
    EXPECT_EQ(empty.completedSections(), 0);
}

TEST(TripProfileRecord, AValueOfTheWrongKindReadsAsItsDefault)
{
    // Mixes several mismatches in one map: a text or an empty map where another container belongs,
    // numbers and texts for booleans, a number for a text, and nulls. Reading must get through all
    // of them in one pass.
    const Map stored {
        {u"visa"_qs, t("Tourist")},
        {u"financials"_qs, Map {{u"emergencyFundsConfirmed"_qs, t("yes")}, {u"travelCards"_qs, qint64(4)}}},
        {u"legalForms"_qs, Map {{u"consentFormsSigned"_qs, qint64(1)}, {u"notes"_qs, Value(nullptr)}}},
        {u"documents"_qs, Map {{u"passportCopyStored"_qs, t("true")}}},
        {u"medicalDataOnFile"_qs, t("true")},
        {u"pendingValidation"_qs, qint64(1)},
        {u"dataValidation"_qs,
            Map {{u"passport"_qs, t("adminEntered")}, {u"visa"_qs, t("memberValidated")},
                {u"insurance"_qs, t("selfEntered")}, {u"financials"_qs, t("AdminEntered")},
                {u"legalForms"_qs, Value(nullptr)}, {u"documents"_qs, qint64(1)}}},
        {u"emergencyContacts"_qs, Map {}},
    };
    const TripProfile p = TripProfile::fromMap(t("m"), stored);
    // A section that is not a map reads as absent. One that is a map with unusable fields, such as
    // financials below, is present but empty.
    EXPECT_FALSE(p.visa);
    ASSERT_TRUE(p.financials);
    EXPECT_TRUE(p.financials->isEmpty());
    ASSERT_TRUE(p.legalForms);
    // The number 1 is not taken for true; the answer stays unset.
    EXPECT_FALSE(p.legalForms->anyAnswered());
    ASSERT_TRUE(p.documents);
    EXPECT_FALSE(p.documents->passportCopyStored);
    EXPECT_FALSE(p.medicalDataOnFile);
    EXPECT_FALSE(p.pendingValidation);
    EXPECT_TRUE(p.emergencyContacts.empty());
    // Status names must match exactly. "AdminEntered" with a capital, the null and the number 1
    // all fall back to selfEntered, but their keys are kept, so six stored entries give six
    // statuses.
    const std::map<QString, ValidationStatus> expected {{t("passport"), ValidationStatus::adminEntered},
        {t("visa"), ValidationStatus::memberValidated}, {t("insurance"), ValidationStatus::selfEntered},
        {t("financials"), ValidationStatus::selfEntered}, {t("legalForms"), ValidationStatus::selfEntered},
        {t("documents"), ValidationStatus::selfEntered}};
    EXPECT_EQ(p.dataValidation, expected);
}

// Each case fills one part of an otherwise empty record.
TEST(TripProfileRecord, CompletionCountsTheSectionsThatHoldSomething)
{
    using Fill = std::function<void(TripProfile&)>;
    // Each fill has to emplace its optional section before touching the fields. A count of 0
    // stands for a section that exists but lacks what makes it count, such as an id with a
    // nationality and no name.
    const struct {
        const char* what;
        Fill fill;
        int count;
    } cases[] = {
        {"a name",
            [](TripProfile& p) {
                p.personalId.emplace();
                p.personalId->fullLegalName = t("Jana");
            },
            1},
        {"an id without a name",
            [](TripProfile& p) {
                p.personalId.emplace();
                p.personalId->nationality = t("Danish");
            },
            0},
        {"a passport number",
            [](TripProfile& p) {
                p.passport.emplace();
                p.passport->number = t("A1");
            },
            1},
        {"a passport with only a scan",
            [](TripProfile& p) {
                p.passport.emplace();
                p.passport->scanStoragePath = t("x/y.png");
            },
            0},
        {"a contact", [](TripProfile& p) { p.emergencyContacts.emplace_back(); }, 1},
        {"a policy", [](TripProfile& p) { p.insurance.emplace_back(); }, 1},
        {"empty accessibility", [](TripProfile& p) { p.accessibility.emplace(); }, 0},
        {"hand luggage medication",
            [](TripProfile& p) {
                p.accessibility.emplace();
                p.accessibility->medicationInHandLuggage = true;
            },
            1},
        {"a visa with only requirements",
            [](TripProfile& p) {
                // Requirements alone do not count, whereas the expiry date in the next case does.
                p.visa.emplace();
                p.visa->entryExitRequirements = t("Return ticket");
            },
            0},
        {"a visa with only an expiry",
            [](TripProfile& p) {
                p.visa.emplace();
                // The value is never compared, so using the current time does not make the result
                // vary.
                p.visa->expiryDate = QDateTime::currentDateTime();
            },
            1},
        {"funds declined",
            [](TripProfile& p) {
                p.financials.emplace();
                p.financials->emergencyFundsConfirmed = false;
            },
            1},
        {"funds with empty texts",
            [](TripProfile& p) {
                p.financials.emplace();
                // Texts that are set but empty count as nothing, unlike the declined funds just
                // above, where false is a real answer.
                p.financials->travelCards = QString();
                p.financials->currencyArrangements = QString();
            },
            0},
        {"forms all refused",
            [](TripProfile& p) {
                // Four refusals add up to 1, because sections are counted and not answers. Notes
                // without any answer, in the next case, give 0.
                p.legalForms.emplace();
                p.legalForms->consentFormsSigned = false;
                p.legalForms->liabilityWaiverSigned = false;
                p.legalForms->dataProtectionConsentGiven = false;
                p.legalForms->travelPermissionGranted = false;
            },
            1},
        {"forms with only notes",
            [](TripProfile& p) {
                p.legalForms.emplace();
                p.legalForms->notes = t("Later");
            },
            0},
        {"a messaging link",
            [](TripProfile& p) {
                p.communication.emplace();
                p.communication->messagingGroupLink = t("https://x");
            },
            1},
        {"destination with only an adapter",
            [](TripProfile& p) {
                // Neither the adapter nor the notes make this section count; a single declaration,
                // as in the next case, does.
                p.destinationRequirements.emplace();
                p.destinationRequirements->powerAdapterType = t("G");
                p.destinationRequirements->notes = t("n");
            },
            0},
        {"customs declared",
            [](TripProfile& p) {
                p.destinationRequirements.emplace();
                p.destinationRequirements->customsDeclarationCompleted = true;
            },
            1},
        {"a checklist with nothing ticked", [](TripProfile& p) { p.documents.emplace(); }, 1},
        {"a medical copy", [](TripProfile& p) { p.medicalDataOnFile = true; }, 1},
    };
    for (const auto& c : cases) {
        TripProfile p;
        c.fill(p);
        EXPECT_EQ(p.completedSections(), c.count) << c.what;
        // The count must not change by storing and reading. An unticked checklist still gives 1
        // here because its five false values are written, so the section exists again after
        // reading.
        EXPECT_EQ(TripProfile::fromMap(t("m"), p.toMap()).completedSections(), c.count) << c.what << ", read back";
    }
    // Nine optional sections, the contacts, the insurance and the medical flag make 12.
    EXPECT_EQ(fullTripProfile().completedSections(), 12);
}

TEST(TripProfileRecord, TheSensitiveValuesAreExactlyThoseTheFormatEncrypts)
{
    // transformSensitive rewrites this map in place, so a copy is kept to show which parts were
    // left alone.
    Map stored = fullTripProfile().toMap();
    const Map before = stored;
    std::set<std::string> changed;
    // Noting each text it receives and returning a marked one shows both which values are picked
    // and where the results end up.
    TripProfile::transformSensitive(stored, [&](const QString& text) {
        changed.insert(text.toStdString());
        return u"enc:"_qs + text;
    });
    // Being exact, the set also fails on a text too many. The contact's phone numbers and the
    // legal notes are in it; the insurer's emergency phone and the destination notes are not.
    EXPECT_EQ(changed,
        (std::set<std::string> {"A12345678", "P<DNKOSTER<<JANA", "trip_documents/g1/member-1/passport.pdf", "+46 70 1",
            "+46 8 2", "NS-1", "trip_documents/g1/member-1/policy.pdf", "V-998", "trip_documents/g1/member-1/visa.png",
            "Revolut", "Cash at the airport", "Signed by both parents"}));
    const Map& visa = stored.at(u"visa"_qs).toMap();
    EXPECT_EQ(visa.at(u"number"_qs).toString(), t("enc:V-998"));
    EXPECT_EQ(visa.at(u"type"_qs).toString(), t("Tourist"));
    EXPECT_EQ(stored.at(u"communication"_qs), before.at(u"communication"_qs));
    EXPECT_EQ(stored.at(u"personalId"_qs), before.at(u"personalId"_qs));
    // Each number in the list is transformed by itself and keeps its place.
    EXPECT_EQ(stored.at(u"emergencyContacts"_qs).toArray()[0].toMap().at(u"phoneNumbers"_qs),
        Value(Array {t("enc:+46 70 1"), t("enc:+46 8 2")}));
}

TEST(TripProfileRecord, AnAccessLogEntryWritesAllFourKeys)
{
    // The odd 123 milliseconds would expose a time cut to whole seconds on its way into the entry.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const Map entry = MedicalAccessLogEntry {t("member"), t("admin"), when, true}.toMap();
    EXPECT_EQ(keysOf(entry), (std::set<std::string> {"accessedAt", "accessedByUid", "emergency", "memberUid"}));
    // Asserted, because the next line dereferences the timestamp.
    ASSERT_TRUE(entry.at(u"accessedAt"_qs).asTimestamp());
    EXPECT_EQ(entry.at(u"accessedAt"_qs).asTimestamp()->toMillis(), 1700000000123);
    EXPECT_EQ(entry.at(u"emergency"_qs), Value(true));
}

} // namespace

} // namespace trip_profile_test
