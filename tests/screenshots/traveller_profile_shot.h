/*
 * Builds the traveller profile screen on a chosen tab, either locked or unlocked. The backend is a
 * set of function objects: the reads return the sample profile and medical record, and the writes
 * finish at once without keeping anything. The builder shows the screen, waits for loading to end
 * and, when unlocked, for the medical record too, and only then selects the tab. Whether the
 * screen is locked depends on the single flag passed to the backend.
 */
#pragma once

// The traveller profile screen with a filled profile: locked, with its lock
// banners, and each of the four tabs unlocked. Its reads answer from a
// fixed profile and medical record; its writes go nowhere.

#include "app/features/trip_admin/screens/traveller_profile_screen.h"
#include "app/features/trip_admin/screens/traveller_profile_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabBar>

#include <functional>
#include <memory>

namespace traveller_profile_shot {

// Runs the event loop until done() holds or the time is up. Nothing is returned, so a caller
// cannot tell a timeout from success and simply carries on. If done() holds at the start, no
// events are processed.
inline void settle(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Midnight at the start of that day in local time, so the instant depends on the machine's time
// zone while the calendar date does not.
inline QDateTime day(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}

// Each section is filled in as a local object and then copied into the profile. A field set after
// its copy would not reach the result.
inline orvello::TravellerProfile sampleProfile()
{
    using namespace orvello;
    TravellerProfile p;
    PersonalId personal;
    personal.fullLegalName = QStringLiteral("Ada Mary Lovelace");
    personal.dateOfBirth = day(1990, 12, 10);
    personal.nationality = QStringLiteral("British");
    personal.gender = QStringLiteral("Female");
    personal.phone = QStringLiteral("+44 20 7946 0018");
    personal.email = QStringLiteral("ada@example.org");
    p.personalId = personal;
    PassportDetails passport;
    passport.number = QStringLiteral("925076473");
    passport.mrz = QStringLiteral("P<GBRLOVELACE<<ADA<MARY<<<<<<<<<<<<<<<<<<<<<");
    passport.issueDate = day(2020, 5, 4);
    passport.expiryDate = day(2030, 5, 4);
    passport.countryOfIssue = QStringLiteral("United Kingdom");
    passport.scanStoragePath = QStringLiteral("traveller_documents/shotAda/passport.jpg");
    p.passport = passport;
    EmergencyContact first;
    first.id = QStringLiteral("1700000000000");
    first.fullName = QStringLiteral("William King");
    first.relationship = QStringLiteral("Spouse");
    first.phoneNumbers = {QStringLiteral("+44 20 7946 0999"), QStringLiteral("+44 7700 900123")};
    first.email = QStringLiteral("william@example.org");
    first.country = QStringLiteral("United Kingdom");
    // Has no email and a single phone number, unlike the first contact, so both a full and a
    // sparser entry are shown. The ids must differ, as they are what tells the entries apart.
    EmergencyContact second;
    second.id = QStringLiteral("1700000000001");
    second.fullName = QStringLiteral("Mary Somerville");
    second.relationship = QStringLiteral("Friend");
    second.phoneNumbers = {QStringLiteral("+33 1 70 36 39 00")};
    second.country = QStringLiteral("France");
    p.emergencyContacts = {first, second};
    TravelInsurance policy;
    policy.id = QStringLiteral("1700000000002");
    policy.provider = QStringLiteral("Harbour Mutual Travel");
    policy.policyNumber = QStringLiteral("HM-44-1207-88");
    policy.emergencyPhone = QStringLiteral("+44 20 7946 0555");
    policy.coverageDetails = QStringLiteral("Worldwide, winter sports included");
    // The profile holds a list of policies, here with one entry.
    p.insurance = {policy};
    AccessibilityInfo access;
    access.mobilityAssistanceRequired = false;
    access.dietaryRequirements = {QStringLiteral("Vegetarian"), QStringLiteral("No peanuts")};
    access.languageNeeds = QStringLiteral("None");
    access.other = QStringLiteral("Aisle seat on long flights");
    access.medicationInHandLuggage = true;
    p.accessibility = access;
    return p;
}

inline orvello::MedicalInfo sampleMedical()
{
    orvello::MedicalInfo m;
    m.conditions = {QStringLiteral("Asthma (mild)")};
    m.allergies = {QStringLiteral("Penicillin"), QStringLiteral("Peanuts")};
    m.medications = {QStringLiteral("Salbutamol inhaler 100 mcg, as needed")};
    m.specialRequirements = QStringLiteral("Keep the inhaler within reach");
    m.bloodType = QStringLiteral("O+");
    m.gpContact = QStringLiteral("Dr Somerville, Marylebone Practice, 020 7946 0000");
    m.vaccinations = {QStringLiteral("Yellow fever (2019)"), QStringLiteral("Hepatitis A (2021)")};
    return m;
}

inline orvello::TravellerProfileBackend sampleBackend(bool unlocked)
{
    using namespace orvello;
    TravellerProfileBackend b;
    // The handler is called inside the subscribing call, before the registration is returned. The
    // screen therefore gets its profile without an event loop pass, but has to cope with data
    // arriving before it holds the registration.
    b.streamProfile = [](TravellerProfileRepository::ProfileHandler onProfile, TravellerProfileRepository::ErrorHandler) {
        onProfile(DecryptedProfile {sampleProfile(), {}});
        return docstore::ListenerRegistration();
    };
    b.saveProfile = [](TravellerProfile, UnreadableValues) -> QCoro::Task<> { co_return; };
    b.updateEmergencyContacts = [](std::vector<EmergencyContact>, UnreadableValues) -> QCoro::Task<> { co_return; };
    // The record is built when asked for, and the task completes without suspending.
    b.getMedical = []() -> QCoro::Task<std::optional<DecryptedMedical>> {
        co_return DecryptedMedical {sampleMedical(), {}};
    };
    b.saveMedical = [](MedicalInfo, UnreadableValues) -> QCoro::Task<> { co_return; };
    b.uploadPersonalDocument = [](QByteArray, QString, QString) -> QCoro::Task<QString> { co_return QString(); };
    // Hands the storage path back unchanged, so the passport scan resolves to
    // "traveller_documents/shotAda/passport.jpg" and not to a web address.
    b.getDownloadUrl = [](QString path) -> QCoro::Task<QString> { co_return path; };
    b.getCurrentUser = []() -> QCoro::Task<std::optional<User>> { co_return std::nullopt; };
    // The flag is copied into the lambda and never changes. Even after authenticate has answered
    // true, a backend made with false goes on reporting locked.
    b.isUnlocked = [unlocked] { return unlocked; };
    b.authenticate = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
    b.exportKey = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return b;
}

// The screen on `tab`, unlocked or not.
inline std::function<QWidget*(platform::HostContext&)> screenShot(int tab, bool unlocked)
{
    // Both values are captured by copy, because the callable is run after screenShot has returned.
    return [tab, unlocked](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::TravellerProfileScreen(sampleBackend(unlocked));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // Ends when loading is over, or after five seconds, in which case the shot shows whatever
        // is there.
        settle([screen] { return !screen->state()->isLoading(); }, 5000);
        // Waited for only when unlocked. If the record did not arrive on a locked screen, the same
        // wait would cost the full five seconds.
        if (unlocked)
            settle([screen] { return screen->state()->medical().has_value(); }, 5000);
        // Selected after the data is in. QTabBar ignores an index outside its range, so a wrong
        // tab number leaves the current tab in place.
        screen->tabBar()->setCurrentIndex(tab);
        // Always takes the full 300 ms, as the condition is never true. This lets the tab change
        // be laid out and painted.
        settle([] { return false; }, 300);
        return screen;
    };
}

} // namespace traveller_profile_shot
