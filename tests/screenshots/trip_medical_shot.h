/*
 * Puts one trip member's record on screen and opens one of three dialogs over it, each through a
 * callable that returns the record screen. The callables share two steps: openRecord installs
 * services and theme, feeds the screen the profile from chloesRecord and expands the medical
 * section once loading ends, then showOver starts the dialog and pumps events while it appears.
 * The dialogs are built with the screen as an argument, so openRecord has to run first.
 */
#pragma once

// A member's trip record with the dialogs of its medical card and share
// banner open over it: the member's consent to share profile sections, and
// an administrator's confirmation before opening the medical copy in an
// emergency. The record answers from a fixed profile; nothing is written.

#include "app/features/trip_admin/screens/trip_medical_section.h"
#include "app/features/trip_admin/screens/trip_member_detail_screen.h"
#include "app/features/trip_admin/screens/trip_profile_sharing.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace trip_medical_shot {

// Delivers pending events repeatedly until done() holds or the time is up, and gives no sign of
// which of the two ended it. showOver passes a condition that never holds to get a plain 300 ms
// wait.
inline void settle(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Decodes as UTF-8 so that accented names such as Chloé come out intact.
inline QString q(const char* text) { return QString::fromUtf8(text); }

// Fills in identity and passport and otherwise just raises the flag that medical data exists. The
// medical details themselves are not part of this record; editorShot makes its own.
inline orvello::TripProfile chloesRecord()
{
    using namespace orvello;
    TripProfile p;
    p.uid = q("shotChloe");
    PersonalId id;
    id.fullLegalName = q("Chloé Martin");
    id.nationality = q("French");
    p.personalId = id;
    PassportDetails passport;
    passport.number = q("19FR48211");
    passport.countryOfIssue = q("France");
    p.passport = passport;
    p.medicalDataOnFile = true;
    return p;
}

// The one flag sets both viewer roles, so the viewer is either the administrator or the member,
// not both.
inline orvello::TripMemberDetailScreen* openRecord(platform::HostContext& ctx, bool admin)
{
    using namespace orvello;
    PlatformServices::install(ctx.registry);
    AppThemes::apply(AppThemeMode::light);
    TripMemberDetailArgs args;
    args.groupId = q("shotAlps");
    args.groupName = q("Zillertal ski week");
    args.memberUid = q("shotChloe");
    args.memberName = q("Chloé Martin");
    args.viewerIsAdmin = admin;
    args.viewerIsMember = !admin;
    // Starts from the default backend and replaces three calls. Whatever is not assigned below
    // keeps its default behaviour, so a shot that needs another call should replace it here too.
    TripMemberDetailBackend backend = defaultTripMemberDetailBackend();
    backend.groupKeyReady = [](QString) -> QCoro::Task<> { co_return; };
    backend.isUnlocked = [] { return false; };
    backend.getProfile = [](QString, QString) -> QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> {
        DecryptedRecord<TripProfile> read;
        read.record = chloesRecord();
        co_return read;
    };
    auto* screen = new TripMemberDetailScreen(args, backend);
    screen->setAutoFillBackground(true);
    screen->resize(1280, 800);
    screen->show();
    // The medical section is asked for after loading has ended, or after five seconds if it has
    // not.
    settle([screen] { return !screen->state()->isLoading(); }, 5000);
    // The section may be null, in which case the record is returned without expanding anything.
    if (TripMedicalSection* medical = screen->medicalSection())
        medical->setExpanded(true);
    return screen;
}

// Returns while the dialog is still open, with the coroutine waiting on it. The pointer travels as
// a coroutine parameter because the temporary lambda does not live as long as that wait; a
// captured pointer would be read from a destroyed object.
inline void showOver(orvello::AppDialog* dialog)
{
    orvello::runInBackground(
        [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
    settle([] { return false; }, 300);
}

// Chloé shares her profile: passport and emergency contacts ticked,
// accessibility not in her profile.
inline std::function<QWidget*(platform::HostContext&)> consentShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::TripMemberDetailScreen* screen = openRecord(ctx, false);
        // One flag per section key: four are true, and accessibility is passed as false instead of
        // being left out.
        const orvello::TripShareSelection available {{q("personalId"), true}, {q("passport"), true},
            {q("emergencyContacts"), true}, {q("insurance"), true}, {q("accessibility"), false}};
        showOver(orvello::buildTripShareConsentDialog(
            screen, available, {q("Ada Lovelace"), q("Dev Patel")}, orvello::TripSharePrompts::Share()));
        return screen;
    };
}

// Ada, who runs the trip, about to open Chloé's medical copy.
inline std::function<QWidget*(platform::HostContext&)> emergencyShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        // Opened with admin true, so the record behind the confirmation is the administrator's
        // view, not Chloé's own.
        orvello::TripMemberDetailScreen* screen = openRecord(ctx, true);
        showOver(orvello::buildTripMedicalEmergencyConfirmation(screen, q("Chloé Martin")));
        return screen;
    };
}

// The medical editor Chloé fills in.
inline std::function<QWidget*(platform::HostContext&)> editorShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::TripMemberDetailScreen* screen = openRecord(ctx, false);
        // Built here because the record carries no medical details, merely the flag that they are
        // on file.
        orvello::MedicalInfo medical;
        medical.allergies = {q("Penicillin"), q("Hazelnuts")};
        medical.medications = {q("Cetirizine 10 mg daily")};
        medical.bloodType = q("A+");
        showOver(orvello::buildTripMedicalEditor(screen, medical, {}, orvello::TripMedicalPrompts::SaveMedical()));
        return screen;
    };
}

} // namespace trip_medical_shot
