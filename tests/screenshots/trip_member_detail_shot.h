/*
 * Shows one trip record either to its owner or to the administrator, with sections expanded
 * (recordShot) or an editor on top (editorShot). Both callables start at openRecord, which
 * installs services and theme and waits for the screen to load shotRecord through shotBackend. A
 * single admin flag runs through the whole path: it sets the viewer's role, whether the record
 * counts as unlocked, which sections open and which editor is built. The cards and editors are
 * taken from the loaded screen, so loading has to come first.
 */
#pragma once

// Ben's record of a trip to Lisbon: as Ben sees it, unlocked, with the
// sections he filled in open; as the trip's administrator sees it, locked,
// with a section waiting for Ben's review; and two of its editors. Reads
// answer from a fixed record; writes go nowhere.

#include "app/features/trip_admin/screens/trip_member_detail_screen.h"
#include "app/features/trip_admin/screens/trip_member_section_editors.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QDateTime>
#include <QScrollArea>

#include <functional>

namespace trip_member_detail_shot {

using shot_support::spinUntil;

// Decodes the literals as UTF-8, the encoding they are expected to be written in.
inline QString q(const char* text) { return QString::fromUtf8(text); }

// Fills nearly every part of the profile so that the cards have something to show. Dates are
// fixed, not counted from today.
inline orvello::TripProfile shotRecord()
{
    using namespace orvello;
    TripProfile p;
    p.uid = q("ben");
    PersonalId id;
    id.fullLegalName = q("Benjamin Chukwuemeka Okafor");
    id.nationality = q("Nigerian");
    id.dateOfBirth = QDate(1991, 4, 12).startOfDay();
    id.phone = q("+234 803 555 0142");
    id.email = q("ben.okafor@example.org");
    p.personalId = id;
    PassportDetails passport;
    passport.number = q("A09876543");
    passport.countryOfIssue = q("Nigeria");
    passport.expiryDate = QDate(2031, 9, 30).startOfDay();
    p.passport = passport;
    EmergencyContact sister;
    sister.id = q("1");
    sister.fullName = q("Ada Okafor");
    sister.relationship = q("Sister");
    sister.country = q("United Kingdom");
    sister.phoneNumbers = {q("+44 7700 900456"), q("+44 20 7946 0321")};
    EmergencyContact father;
    father.id = q("2");
    father.fullName = q("Emeka Okafor");
    father.relationship = q("Father");
    // The father has one number and no country, the sister two numbers and a country, so the
    // contacts cover both a full and a sparser entry.
    father.phoneNumbers = {q("+234 802 555 0199")};
    p.emergencyContacts = {sister, father};
    TravelInsurance policy;
    policy.id = q("3");
    policy.provider = q("Atlas Travel Cover");
    policy.policyNumber = q("ATC-2027-55812");
    p.insurance = {policy};
    AccessibilityInfo access;
    access.medicationInHandLuggage = true;
    access.dietaryRequirements = {q("Vegetarian"), q("No peanuts")};
    p.accessibility = access;
    TripVisa visa;
    visa.type = q("Schengen short stay (C)");
    visa.number = q("D4471920");
    visa.expiryDate = QDate(2027, 8, 14).startOfDay();
    p.visa = visa;
    TripLegalForms forms;
    forms.consentFormsSigned = true;
    // Left unsigned on purpose to go with the note below, so the forms show one signed and one
    // outstanding.
    forms.liabilityWaiverSigned = false;
    forms.notes = q("Waiver to be signed at check-in.");
    p.legalForms = forms;
    TripCommunication talk;
    talk.localSimDetails = q("Vodafone PT eSIM, 20 GB");
    talk.messagingGroupLink = q("chat.example.org/lisbon27");
    p.communication = talk;
    TripDocumentChecklist docs;
    docs.passportCopyStored = true;
    docs.insuranceCopyStored = true;
    p.documents = docs;
    p.medicalDataOnFile = true;
    // This mark and pendingValidation belong together: the first says which section an
    // administrator entered, the second that a review is outstanding. recordShot opens and scrolls
    // to this same section, so changing the key here means changing it there.
    p.dataValidation[q("communication")] = ValidationStatus::adminEntered;
    p.pendingValidation = true;
    return p;
}

// Assigns each call on an empty backend, with no defaults underneath. The calls that save,
// validate or notify finish at once and keep nothing, so a later read returns the original record
// again.
inline orvello::TripMemberDetailBackend shotBackend(bool unlocked)
{
    using namespace orvello;
    TripMemberDetailBackend b;
    b.groupKeyReady = [](QString) -> QCoro::Task<> { co_return; };
    // The answer is fixed when the backend is made. authenticate below reports success without
    // asking anyone, but does not change what this returns.
    b.isUnlocked = [unlocked] { return unlocked; };
    b.authenticate = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
    b.getProfile = [](QString, QString) -> QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> {
        // Builds a fresh record on each read. The empty braces leave the second part of the result
        // at its default.
        std::optional<DecryptedRecord<TripProfile>> read = DecryptedRecord<TripProfile> {shotRecord(), {}};
        co_return read;
    };
    b.saveProfile = [](QString, TripProfile, UnreadableValues, QStringList) -> QCoro::Task<> { co_return; };
    b.setAdminEnteredSections = [](QString, QString, QStringList) -> QCoro::Task<> { co_return; };
    b.validateSection = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
    b.sendNotification = [](QString, AppNotification) -> QCoro::Task<> { co_return; };
    b.archiveNotifications = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
    return b;
}

inline orvello::TripMemberDetailScreen* openRecord(platform::HostContext& ctx, bool admin)
{
    using namespace orvello;
    PlatformServices::install(ctx.registry);
    AppThemes::apply(AppThemeMode::light);
    TripMemberDetailArgs args;
    args.groupId = q("lisbon");
    args.groupName = q("Lisbon 2027");
    args.memberUid = q("ben");
    args.memberName = q("Ben Okafor");
    args.viewerIsAdmin = admin;
    args.viewerIsMember = !admin;
    // The lock state is the opposite of the role: the administrator gets a locked record, Ben an
    // unlocked one.
    auto* screen = new TripMemberDetailScreen(args, shotBackend(!admin));
    screen->setAutoFillBackground(true);
    screen->resize(1280, 800);
    screen->show();
    // Callers reach for cards and editors straight after this, so the wait must cover the load. It
    // gives up after five seconds without reporting it.
    spinUntil([screen] { return !screen->state()->isLoading(); }, 5000);
    return screen;
}

// Ben, unlocked, with his passport, contacts and the section an
// administrator entered for him open; or the administrator, locked, with
// the passport and that section open.
inline std::function<QWidget*(platform::HostContext&)> recordShot(bool admin)
{
    return [admin](platform::HostContext& ctx) -> QWidget* {
        using S = orvello::TripMemberSection;
        orvello::TripMemberDetailScreen* screen = openRecord(ctx, admin);
        // The administrator's list leaves out emergency contacts; passport and communication are
        // in both.
        const std::vector<S> open = admin ? std::vector<S> {S::passport, S::communication}
                                          : std::vector<S> {S::passport, S::emergencyContacts, S::communication};
        for (S section : open)
            screen->card(section)->setExpanded(true);
        // Expanding the cards moves what lies below them. Events run for 100 ms first, because the
        // scroll below works from the positions the widgets have at that moment.
        spinUntil([] { return false; }, 100);
        // Both look at the section that waits for Ben's review.
        auto* scroll = screen->recordPage()->findChild<QScrollArea*>();
        // Asks for no horizontal margin and 40 pixels vertically, so the card does not sit right
        // against the edge of the view.
        scroll->ensureWidgetVisible(screen->card(S::communication), 0, 40);
        // Gives the scrolled page time to repaint before it is handed over.
        spinUntil([] { return false; }, 200);
        return screen;
    };
}

// An editor open over the record: Ben's passport, or the administrator
// adding an emergency contact on Ben's behalf.
inline std::function<QWidget*(platform::HostContext&)> editorShot(bool admin)
{
    return [admin](platform::HostContext& ctx) -> QWidget* {
        using S = orvello::TripMemberSection;
        orvello::TripMemberDetailScreen* screen = openRecord(ctx, admin);
        // The role picks the editor: emergency contacts for the administrator, the passport for
        // Ben.
        orvello::AppDialog* dialog = screen->buildEditor(admin ? S::emergencyContacts : S::passport);
        // Typed in before the dialog is shown, so it appears already filled. Ben's passport editor
        // is left just as buildEditor made it.
        if (admin) {
            orvello::TripMemberSectionEditor* editor = orvello::tripMemberEditorOf(dialog);
            editor->field(q("fullName"))->setText(q("Chidi Okafor"));
            editor->field(q("relationship"))->setText(q("Brother"));
            editor->field(q("phoneNumbers"))->setText(q("+234 803 555 0177"));
        }
        // The coroutine stays suspended until the dialog closes, well after this lambda object is
        // gone. The dialog is therefore a parameter, copied into the coroutine frame, and not a
        // capture.
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
            QString());
        spinUntil([] { return false; }, 300);
        return screen;
    };
}

} // namespace trip_member_detail_shot
