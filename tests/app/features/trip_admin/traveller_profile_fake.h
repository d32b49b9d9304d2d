/*
 * Supplies the traveller profile state with a backend made of callbacks that all lead back to one
 * in-memory object. A test sets the public fields to choose answers and failures, passes backend()
 * to the state, delivers profiles once it has subscribed, and reads the recorded writes and
 * counters afterwards. The functions at the end build filled records to deliver or store.
 */
#pragma once

// A recording stand-in for everything the traveller profile screen reads,
// writes and asks, so that its rules run without a store: the stream's
// handler is kept for the test to deliver profiles, writes are recorded (or
// fail when told to), and an optional gate holds a save back.

#include "app/features/trip_admin/screens/traveller_profile_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace traveller_profile_fake {

using namespace orvello;

struct Upload {
    QByteArray bytes;
    QString contentType;
    QString fileName;
};

// The callbacks from backend() hold this object's address, so it has to stay in place and outlive
// the state that uses them.
class FakeTravellerWorld {
public:
    // The stream's handler, once the state subscribed.
    TravellerProfileRepository::ProfileHandler onProfile;
    int subscriptions = 0;

    // Each write is kept together with the unreadable values passed along with it, so a test can
    // check that these reach the store call too.
    std::vector<std::pair<TravellerProfile, UnreadableValues>> savedProfiles;
    std::vector<std::pair<MedicalInfo, UnreadableValues>> savedMedical;
    std::vector<std::pair<std::vector<EmergencyContact>, UnreadableValues>> contactWrites;
    std::vector<Upload> uploads;
    std::optional<DecryptedMedical> storedMedical;
    int medicalReads = 0;
    std::optional<User> user;
    // Read afresh on each isUnlocked call. A successful authenticate sets it, and nothing in this
    // class sets it back.
    bool unlocked = false;
    bool authAnswer = true;
    int authAsks = 0;
    int keyExports = 0;
    QString uploadedPath = QStringLiteral("traveller_documents/me/passport.pdf");

    // Set: the matching operation throws this text.
    std::optional<QString> failSave;
    // A failure text stays in force for every later call until the test clears it.
    std::optional<QString> failMedical;
    std::optional<QString> failContacts;
    std::optional<QString> failUpload;
    // Set: saveProfile waits for it to open before it records.
    std::shared_ptr<testing_support::TestGate> saveGate;

    // The handler runs before this returns. An empty optional is passed on as it is. The assertion
    // only leaves this function, so the calling test continues after a failure.
    void deliver(const std::optional<DecryptedProfile>& profile)
    {
        ASSERT_TRUE(onProfile) << "the state has not subscribed";
        onProfile(profile);
    }
    // Goes through the overload above, so the check for a subscription applies here as well.
    void deliver(TravellerProfile profile, UnreadableValues unreadable = {})
    {
        deliver(std::optional<DecryptedProfile>(DecryptedProfile {std::move(profile), std::move(unreadable)}));
    }

    TravellerProfileBackend backend()
    {
        TravellerProfileBackend b;
        // Keeps the latest handler without calling it, so nothing arrives until the test delivers.
        // The error handler is dropped, which means that this fake cannot report a stream error.
        b.streamProfile = [this](TravellerProfileRepository::ProfileHandler handler, TravellerProfileRepository::ErrorHandler) {
            ++subscriptions;
            onProfile = std::move(handler);
            return docstore::ListenerRegistration();
        };
        // The arguments are moved into the parameters of the member coroutine and live in its
        // frame, so a save held at the gate does not depend on the caller's objects.
        b.saveProfile = [this](TravellerProfile p, UnreadableValues u) { return saveProfile(std::move(p), std::move(u)); };
        b.updateEmergencyContacts = [this](std::vector<EmergencyContact> c, UnreadableValues u) {
            return updateContacts(std::move(c), std::move(u));
        };
        b.getMedical = [this] { return getMedical(); };
        b.saveMedical = [this](MedicalInfo m, UnreadableValues u) { return saveMedicalRecord(std::move(m), std::move(u)); };
        b.uploadPersonalDocument = [this](QByteArray bytes, QString type, QString name) {
            return upload(std::move(bytes), std::move(type), std::move(name));
        };
        b.getDownloadUrl = [](QString path) -> QCoro::Task<QString> { co_return QStringLiteral("file:///") + path; };
        b.getCurrentUser = [this] { return currentUser(); };
        b.isUnlocked = [this] { return unlocked; };
        b.authenticate = [this](QWidget*) { return authenticate(); };
        b.exportKey = [this] { return exportKey(); };
        return b;
    }

private:
    QCoro::Task<> saveProfile(TravellerProfile profile, UnreadableValues unreadable)
    {
        if (saveGate) {
            // A local copy keeps the gate alive while the save is suspended, even if the test
            // replaces or clears saveGate meanwhile.
            std::shared_ptr<testing_support::TestGate> gate = saveGate;
            // Waits for the next emission of the signal, so the gate has to be opened after the
            // save has started.
            co_await qCoro(gate.get(), &testing_support::TestGate::opened);
        }
        // Tested after the gate, so a failure can still be chosen while a save is waiting. A
        // failed save records nothing.
        if (failSave)
            throw std::runtime_error(failSave->toStdString());
        savedProfiles.emplace_back(std::move(profile), std::move(unreadable));
    }
    QCoro::Task<> updateContacts(std::vector<EmergencyContact> contacts, UnreadableValues unreadable)
    {
        if (failContacts)
            throw std::runtime_error(failContacts->toStdString());
        contactWrites.emplace_back(std::move(contacts), std::move(unreadable));
        // Makes this function a coroutine. Without it the exception above would leave at the call
        // itself instead of being rethrown where the task is awaited.
        co_return;
    }
    QCoro::Task<std::optional<DecryptedMedical>> getMedical()
    {
        ++medicalReads;
        // The result is a copy taken at the time of the call; an empty optional stands for no
        // stored record. The counter above goes up in both cases.
        std::optional<DecryptedMedical> medical = storedMedical;
        co_return medical;
    }
    QCoro::Task<> saveMedicalRecord(MedicalInfo medical, UnreadableValues unreadable)
    {
        if (failMedical)
            throw std::runtime_error(failMedical->toStdString());
        savedMedical.emplace_back(std::move(medical), std::move(unreadable));
        co_return;
    }
    QCoro::Task<QString> upload(QByteArray bytes, QString contentType, QString fileName)
    {
        if (failUpload)
            throw std::runtime_error(failUpload->toStdString());
        uploads.push_back(Upload {std::move(bytes), std::move(contentType), std::move(fileName)});
        // The answer is the preset path, whatever file name was passed in; the name itself is
        // found in the recorded upload.
        QString path = uploadedPath;
        co_return path;
    }
    QCoro::Task<std::optional<User>> currentUser()
    {
        std::optional<User> u = user;
        co_return u;
    }
    QCoro::Task<bool> authenticate()
    {
        ++authAsks;
        // A refusal leaves the lock state as it was, so an already unlocked world stays unlocked.
        if (authAnswer)
            unlocked = true;
        const bool answer = authAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> exportKey()
    {
        // Counts the request and answers with no key.
        ++keyExports;
        co_return std::nullopt;
    }
};

// The first valid moment of the day in local time, which is later than midnight where a clock
// change skips it. The month counts from 1, and a date that does not exist gives an invalid
// QDateTime.
inline QDateTime travellerDay(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}

// A profile with every section filled.
inline TravellerProfile fullTravellerProfile()
{
    TravellerProfile p;
    PersonalId personal;
    personal.fullLegalName = QStringLiteral("Ada Lovelace");
    personal.dateOfBirth = travellerDay(1990, 12, 10);
    personal.nationality = QStringLiteral("British");
    personal.gender = QStringLiteral("Female");
    personal.phone = QStringLiteral("+44 20 7946 0018");
    personal.email = QStringLiteral("ada@example.org");
    p.personalId = personal;
    PassportDetails passport;
    passport.number = QStringLiteral("925076473");
    passport.mrz = QStringLiteral("P<GBRLOVELACE<<ADA<<<<<<<<<<<<<<<<<<<<<<<<<<");
    passport.issueDate = travellerDay(2020, 5, 4);
    passport.expiryDate = travellerDay(2030, 5, 4);
    passport.countryOfIssue = QStringLiteral("United Kingdom");
    passport.scanStoragePath = QStringLiteral("traveller_documents/me/passport.jpg");
    p.passport = passport;
    EmergencyContact contact;
    contact.id = QStringLiteral("1700000000000");
    contact.fullName = QStringLiteral("Charles Babbage");
    contact.relationship = QStringLiteral("Friend");
    contact.phoneNumbers = {QStringLiteral("+44 20 7946 0999")};
    contact.country = QStringLiteral("United Kingdom");
    // Contacts and insurance get one entry each, with different ids, so a test can tell which list
    // an id came from.
    p.emergencyContacts = {contact};
    TravelInsurance policy;
    policy.id = QStringLiteral("1700000000001");
    policy.provider = QStringLiteral("Harbour Mutual");
    policy.policyNumber = QStringLiteral("HM-44-1207");
    p.insurance = {policy};
    AccessibilityInfo access;
    access.mobilityAssistanceRequired = true;
    access.dietaryRequirements = {QStringLiteral("Vegetarian"), QStringLiteral("No nuts")};
    access.languageNeeds = QStringLiteral("None");
    access.medicationInHandLuggage = true;
    p.accessibility = access;
    p.sharedWithGroups = {{QStringLiteral("g1"), {QStringLiteral("passport")}}};
    return p;
}

// Medical data is not part of the profile above, so a test that needs both delivers the profile
// and sets storedMedical separately. Allergies hold two entries, which shows how a list with
// several values is handled.
inline MedicalInfo fullMedicalRecord()
{
    MedicalInfo m;
    m.conditions = {QStringLiteral("Asthma")};
    m.allergies = {QStringLiteral("Penicillin"), QStringLiteral("Peanuts")};
    m.medications = {QStringLiteral("Salbutamol 100 mcg")};
    m.specialRequirements = QStringLiteral("Inhaler within reach");
    m.bloodType = QStringLiteral("O+");
    m.gpContact = QStringLiteral("Dr Somerville, 020 7946 0000");
    m.vaccinations = {QStringLiteral("Yellow fever 2019")};
    return m;
}

} // namespace traveller_profile_fake
