/*
 * Drives the member record screen against an in-memory backend, without a store or a sign-in. A
 * test puts a record into the shared fake, opens the screen in a chosen role and compares cards,
 * banners and editors with what the fake holds or was asked to save. Saves replace the fake's
 * record, so a later read sees them. The record must be in place before the screen is opened,
 * since opening loads it. The last test stands apart: it builds the screen through the registry
 * from plain parameters.
 */
#include "app/features/trip_admin/screens/trip_member_detail_screen.h"
#include "app/features/trip_admin/screens/trip_member_section_editors.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/trip_admin_feature.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/utils/async.h"
#include "platform/docstore/errors.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_member_detail_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The record the screen reads and what it was asked to write.
struct TripMemberDetailFake {
    // Empty means the member has no record yet, which the screen must handle as a normal case.
    std::optional<DecryptedRecord<TripProfile>> stored;
    bool unlocked = false;
    // What the next authentication answers; false plays a person who refuses or fails the unlock.
    bool unlockAnswer = true;
    // While set, each save throws with this text. It is not used up by a failure, so a test must
    // reset it before a retry can succeed.
    std::optional<QString> saveFailure;
    std::vector<TripProfile> saves;
    // Grows in step with saves: entry n lists the sections passed as whole with save n.
    std::vector<QStringList> wholeSections;
    // Holds the unreadable values of the latest successful save only.
    UnreadableValues lastUnreadable;
    int authentications = 0;
};

// Each lambda that needs the fake shares ownership of it, so the fake outlives the screen whatever
// the order of destruction. State is read at call time, which lets a test change answers while the
// screen is open.
TripMemberDetailBackend tripMemberDetailFakeBackend(std::shared_ptr<TripMemberDetailFake> fake)
{
    TripMemberDetailBackend b;
    b.groupKeyReady = [](QString) -> QCoro::Task<> { co_return; };
    b.isUnlocked = [fake] { return fake->unlocked; };
    b.authenticate = [fake](QWidget*) -> QCoro::Task<bool> {
        ++fake->authentications;
        // The lock follows the answer both ways, so a refusal leaves the backend locked.
        fake->unlocked = fake->unlockAnswer;
        co_return fake->unlockAnswer;
    };
    b.getProfile = [fake](QString, QString) -> QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> {
        std::optional<DecryptedRecord<TripProfile>> copy = fake->stored;
        co_return copy;
    };
    b.saveProfile = [fake](QString, TripProfile profile, UnreadableValues unreadable, QStringList whole) -> QCoro::Task<> {
        // Thrown before anything is recorded: a failed save leaves both the list of saves and the
        // stored record as they were.
        if (fake->saveFailure)
            throw docstore::StoreError::unavailable(*fake->saveFailure);
        fake->saves.push_back(profile);
        fake->wholeSections.push_back(whole);
        fake->lastUnreadable = unreadable;
        // Read back as the store would.
        fake->stored = DecryptedRecord<TripProfile> {profile, unreadable};
        co_return;
    };
    // These steps succeed without a trace, so the tests here cannot tell whether they were called.
    b.setAdminEnteredSections = [](QString, QString, QStringList) -> QCoro::Task<> { co_return; };
    b.validateSection = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
    b.sendNotification = [](QString, AppNotification) -> QCoro::Task<> { co_return; };
    b.archiveNotifications = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
    return b;
}

TripMemberDetailArgs tripMemberDetailArgs(bool admin, bool member)
{
    TripMemberDetailArgs args;
    args.groupId = s("g1");
    args.groupName = s("Lagos");
    args.memberUid = s("ben");
    args.memberName = s("Ben Okafor");
    args.viewerIsAdmin = admin;
    args.viewerIsMember = member;
    return args;
}

// The values of a card's rows, by label, as a person reads them.
QString tripMemberDetailRowValue(TripMemberSectionCard* card, const QString& label)
{
    // Rows are found by object name and then by their label property; the first match wins. A
    // missing row gives a marker text, so that it cannot pass for a row with an empty value.
    for (QWidget* row : card->content()->findChildren<QWidget*>(s("tripMemberKv")))
        if (row->property("rowLabel").toString() == label)
            return row->property("rowValue").toString();
    return s("<no row>");
}

class TripMemberDetailScreenTest : public testing::Test {
protected:
    // Some tests install responders that capture locals, which are gone once the test body ends.
    void TearDown() override { setAppDialogResponder({}); }

    std::unique_ptr<TripMemberDetailScreen> open(bool admin, bool member)
    {
        // Each call builds a new screen on the same fake, so one test can compare several records
        // or roles.
        auto screen = std::make_unique<TripMemberDetailScreen>(tripMemberDetailArgs(admin, member), tripMemberDetailFakeBackend(fake_));
        // Awaits a load, so the caller gets a screen whose record is already in place.
        await(screen->state()->load());
        return screen;
    }
    void store(TripProfile record, UnreadableValues unreadable = {})
    {
        // Sets the same uid as the screen's arguments. The record is taken by value, so the
        // caller's own copy keeps its uid.
        record.uid = s("ben");
        fake_->stored = DecryptedRecord<TripProfile> {std::move(record), std::move(unreadable)};
    }

    std::shared_ptr<TripMemberDetailFake> fake_ = std::make_shared<TripMemberDetailFake>();
};

} // namespace

// Compares three views of completeness: the section function, the dot on the card and the record's
// own count. The expected list of each case is the single reference for them.
TEST_F(TripMemberDetailScreenTest, EachCardsDotFollowsItsSectionAndTheyAddUpToTheRecordsCompletedSections)
{
    using S = TripMemberSection;
    struct Case {
        const char* what;
        std::function<void(TripProfile&)> change;
        std::vector<S> complete;
        // The card's dot takes an accessibility section as soon as it
        // exists; the record's count only once it holds something.
        int emptyAccessibility = 0;
    };
    // The cases sit on the line between present and filled in. An empty visa does not count, while
    // a legal flag answered with false does, so the second case expects two sections.
    const std::vector<Case> cases {
        {"nothing entered", [](TripProfile&) {}, {}},
        {"a name, an empty visa and false legal flags",
            [](TripProfile& p) {
                PersonalId id;
                id.fullLegalName = s("Ben Okafor");
                p.personalId = id;
                p.visa = TripVisa();
                TripLegalForms forms;
                forms.liabilityWaiverSigned = false;
                p.legalForms = forms;
            },
            {S::personalId, S::legalForms}},
        {"sections present but empty",
            [](TripProfile& p) {
                // Seven sections exist but hold nothing. Two dots are expected, accessibility and
                // documents, while the record counts 2 - 1 = 1.
                p.personalId = PersonalId();
                p.passport = PassportDetails();
                p.financials = TripFinancials();
                p.communication = TripCommunication();
                p.destinationRequirements = TripDestinationRequirements();
                p.accessibility = AccessibilityInfo();
                p.documents = TripDocumentChecklist();
            },
            {S::accessibility, S::documents}, 1},
        {"lists, money, medical copy and a destination flag",
            [](TripProfile& p) {
                EmergencyContact contact;
                contact.fullName = s("Ada");
                p.emergencyContacts = {contact};
                TravelInsurance policy;
                policy.provider = s("Safe Travels");
                p.insurance = {policy};
                TripFinancials money;
                // False is an answer too, so it completes the section just as true would.
                money.emergencyFundsConfirmed = false;
                p.financials = money;
                // The flag alone completes the medical section; the record needs no medical
                // details of its own.
                p.medicalDataOnFile = true;
                TripDestinationRequirements needs;
                needs.localLawsAcknowledged = true;
                p.destinationRequirements = needs;
                PassportDetails passport;
                passport.number = s("P1");
                p.passport = passport;
            },
            {S::passport, S::emergencyContacts, S::insurance, S::medical, S::financials, S::destinationRequirements}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TripProfile record;
        c.change(record);
        store(record);
        const std::unique_ptr<TripMemberDetailScreen> screen = open(false, true);
        int dots = 0;
        for (const TripMemberSectionInfo& info : tripMemberSectionInfos()) {
            const bool expected = std::find(c.complete.begin(), c.complete.end(), info.section) != c.complete.end();
            EXPECT_EQ(tripMemberSectionComplete(screen->state()->record(), info.section), expected) << info.key.toStdString();
            // A section may have no card of this kind, so the dot is checked only where one
            // exists. The section function above is checked for each section regardless.
            if (TripMemberSectionCard* card = screen->card(info.section)) {
                EXPECT_EQ(card->isComplete(), expected) << info.key.toStdString();
            }
            dots += expected ? 1 : 0;
        }
        // With the last case, six dots and no allowance give a count of 6.
        EXPECT_EQ(record.completedSections(), dots - c.emptyAccessibility);
    }
    // Without a record nothing counts and every card says its section is absent.
    fake_->stored.reset();
    const std::unique_ptr<TripMemberDetailScreen> screen = open(false, true);
    for (const TripMemberSectionInfo& info : tripMemberSectionInfos()) {
        EXPECT_FALSE(tripMemberSectionComplete(std::nullopt, info.section));
        if (TripMemberSectionCard* card = screen->card(info.section)) {
            QLabel* hint = card->content()->findChild<QLabel*>(s("tripMemberEmptyHint"));
            // ASSERT, because the next line reads through the pointer.
            ASSERT_TRUE(hint) << info.key.toStdString();
            EXPECT_EQ(hint->text(), info.absentText);
        }
    }
    EXPECT_TRUE(screen->pendingBanner()->isHidden());
}

TEST_F(TripMemberDetailScreenTest, ProtectedValuesAreMaskedUntilUnlockedAndAnUnreadableOneSaysSoAndIsWrittenBackAsStored)
{
    TripProfile record;
    PassportDetails passport;
    passport.number = s("P1234567");
    record.passport = passport;
    TripVisa visa;
    visa.type = s("Tourist");
    // An unreadable value has two halves: the field is empty in the record, and the stored text
    // sits in the map under "visa.number". The screen needs both to tell unreadable from never
    // entered.
    visa.number = QString();
    record.visa = visa;
    UnreadableValues unreadable;
    unreadable.insert(s("visa.number"), s("enc:v2:stored"));
    store(record, unreadable);
    const std::unique_ptr<TripMemberDetailScreen> screen = open(false, true);
    TripMemberSectionCard* passportCard = screen->card(TripMemberSection::passport);
    TripMemberSectionCard* visaCard = screen->card(TripMemberSection::visa);
    EXPECT_EQ(tripMemberDetailRowValue(passportCard, s("Number")), kMaskedValue);
    // While locked, the unreadable number looks like any other protected value. That it cannot be
    // decrypted shows only after the unlock.
    EXPECT_EQ(tripMemberDetailRowValue(visaCard, s("Number")), kMaskedValue);
    EXPECT_TRUE(passportCard->content()->findChild<QPushButton*>(s("tripMemberUnlock")));

    // The visa editor needs the unlock first; a refusal keeps it closed.
    fake_->unlockAnswer = false;
    EXPECT_FALSE(await(screen->state()->prepareEditor(TripMemberSection::visa)));
    EXPECT_EQ(tripMemberDetailRowValue(passportCard, s("Number")), kMaskedValue);
    fake_->unlockAnswer = true;
    EXPECT_TRUE(await(screen->state()->prepareEditor(TripMemberSection::visa)));
    EXPECT_TRUE(screen->state()->isUnlocked());
    // Looks the card up again after the unlock, so the checks do not rely on the earlier pointer.
    passportCard = screen->card(TripMemberSection::passport);
    EXPECT_EQ(tripMemberDetailRowValue(passportCard, s("Number")), s("P1234567"));
    EXPECT_EQ(tripMemberDetailRowValue(screen->card(TripMemberSection::visa), s("Number")), kCouldNotDecryptText);
    EXPECT_FALSE(passportCard->content()->findChild<QPushButton*>(s("tripMemberUnlock")));

    // Left empty in the editor, the unreadable number goes back as stored.
    TripMemberSectionEditor editor(TripMemberSection::visa, screen->state()->baseRecord(), screen->state()->unreadable());
    auto* number = editor.field(s("number"));
    ASSERT_TRUE(number);
    // The field starts empty and does not show the "could not decrypt" text, which could otherwise
    // be saved as if it were the number.
    EXPECT_EQ(number->text(), QString());
    editor.field(s("type"))->setText(s("Business"));
    // saveSection answers with an error text, so an empty string means success.
    ASSERT_EQ(await(screen->state()->saveSection(*editor.edited(), s("visa"))), QString());
    ASSERT_EQ(fake_->saves.size(), 1u);
    // The number was not touched, so its stored text must travel with the save. Without it,
    // editing the type would lose the number.
    EXPECT_EQ(fake_->lastUnreadable.value(s("visa.number")), s("enc:v2:stored"));
    EXPECT_EQ(fake_->wholeSections.back(), QStringList {s("visa")});
    EXPECT_EQ(fake_->saves.back().visa->type, s("Business"));
    // The save carries the full record, so sections outside the editor must come through
    // unchanged.
    EXPECT_EQ(fake_->saves.back().passport->number, s("P1234567"));
}

TEST_F(TripMemberDetailScreenTest, AFailedSaveKeepsTheDialogOpenWithTheErrorAndWhatWasTyped)
{
    store(TripProfile());
    const std::unique_ptr<TripMemberDetailScreen> screen = open(true, false);
    // Set by the responder, which leaves the dialog open and unanswered so that the test can work
    // it by hand.
    AppDialog* shown = nullptr;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    bool closed = false;
    // openEditor finishes only when its dialog closes, so awaiting it here would block the test.
    // The screen and the flag are passed as arguments, not captured: the lambda is a temporary,
    // and captures would be gone when the coroutine resumes, while arguments are kept in its
    // frame.
    runInBackground(
        [](TripMemberDetailScreen* on, bool* done) -> QCoro::Task<> {
            co_await on->openEditor(TripMemberSection::emergencyContacts);
            *done = true;
        }(screen.get(), &closed),
        QString());
    ASSERT_TRUE(waitUntil([&] { return shown != nullptr; }));
    // A QPointer turns null when the dialog is deleted, so the later check for an open dialog does
    // not read a dangling pointer.
    const QPointer<AppDialog> dialog(shown);
    EXPECT_EQ(dialog->title(), s("Add Emergency Contact"));
    TripMemberSectionEditor* editor = tripMemberEditorOf(dialog);
    ASSERT_TRUE(editor);
    auto* save = dialog->findChild<QPushButton*>(s("tripMemberEditSave"));
    auto* error = dialog->findChild<QLabel*>(s("tripMemberEditError"));
    // The viewer is an administrator and not the member, hence the wording of the button.
    EXPECT_EQ(save->text(), s("Save on behalf"));

    // A missing relationship: nothing happens, silently.
    editor->field(s("fullName"))->setText(s("Ada Okafor"));
    // Untidy on purpose. Splitting at the commas gives three pieces; the blank one is dropped and
    // the other two are trimmed, leaving "+234 1 111" and "+234 1 222".
    editor->field(s("phoneNumbers"))->setText(s(" +234 1 111 ,, +234 1 222 "));
    save->click();
    // Lets a save that was wrongly started run, so that the empty list below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake_->saves.empty());
    EXPECT_TRUE(error->isHidden());

    editor->field(s("relationship"))->setText(s("Sister"));
    fake_->saveFailure = s("The server cannot be reached.");
    save->click();
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), s("Error saving: The server cannot be reached."));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(closed);
    EXPECT_EQ(editor->field(s("fullName"))->text(), s("Ada Okafor"));
    // The button must work again after a failure, or the person could not retry without losing
    // what was typed.
    EXPECT_TRUE(save->isEnabled());
    // The screen's record changes only with a successful save.
    EXPECT_FALSE(screen->state()->record()->emergencyContacts.size());

    fake_->saveFailure.reset();
    // The same dialog and the same input go through once the failure is cleared. Only this attempt
    // is recorded, so one save is expected.
    save->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_EQ(fake_->saves.size(), 1u);
    const std::vector<EmergencyContact>& contacts = fake_->saves.back().emergencyContacts;
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts.front().phoneNumbers, (QStringList {s("+234 1 111"), s("+234 1 222")}));
    // Nothing was typed for the id, so it must be filled in on the way to the save.
    EXPECT_FALSE(contacts.front().id.isEmpty());
    EXPECT_EQ(screen->state()->record()->emergencyContacts.size(), 1u);
}

TEST_F(TripMemberDetailScreenTest, EachViewerSeesTheButtonsAndBannersOfTheirRole)
{
    TripProfile record;
    // The section is present but empty; the status below, not its content, is what calls for the
    // warning mark and the review.
    record.communication = TripCommunication();
    record.dataValidation[s("communication")] = ValidationStatus::adminEntered;
    record.pendingValidation = true;
    store(record);
    struct Case {
        const char* who;
        bool admin;
        bool member;
        const char* edit; // empty: no edit button
        bool review;
        const char* pending;
        bool share;
    };
    // The middle row settles the overlap: an administrator looking at their own record is treated
    // as the member, with "Edit", the review box and the share banner.
    const std::vector<Case> cases {
        {"the member", false, true, "Edit", true, "Sections entered by an admin are awaiting your review.", true},
        {"an administrator on their own record", true, true, "Edit", true,
            "Sections entered by an admin are awaiting your review.", true},
        {"an administrator for the member", true, false, "Enter on behalf", false,
            "Your sections have been added and are awaiting Ben Okafor's review.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const std::unique_ptr<TripMemberDetailScreen> screen = open(c.admin, c.member);
        EXPECT_EQ(screen->body()->currentWidget(), screen->recordPage());
        TripMemberSectionCard* card = screen->card(TripMemberSection::communication);
        EXPECT_EQ(card->editButton()->text(), s(c.edit));
        // The screen is never shown here, so isVisible() would be false throughout. isHidden()
        // reports what was explicitly hidden and works without a window.
        EXPECT_FALSE(card->editButton()->isHidden());
        EXPECT_FALSE(card->warningMark()->isHidden());
        EXPECT_EQ(!card->reviewBox()->isHidden(), c.review);
        // The visa has no validation status, so the mark must not spread from the communication
        // card.
        EXPECT_TRUE(screen->card(TripMemberSection::visa)->warningMark()->isHidden());
        EXPECT_FALSE(screen->pendingBanner()->isHidden());
        EXPECT_EQ(screen->pendingText()->text(), s(c.pending));
        EXPECT_EQ(screen->shareBanner() != nullptr, c.share);
    }
    // Anyone else: the refusal, and nothing is read.
    fake_->stored.reset();
    // Neither role applies, so the refusal page takes the place of the record page.
    const std::unique_ptr<TripMemberDetailScreen> screen = open(false, false);
    EXPECT_EQ(screen->body()->currentWidget(), screen->refusalPage());
    EXPECT_EQ(screen->refusalPage()->findChild<QLabel*>(s("tripMemberRefusalText"))->text(),
        s("Only this member and the group's administrators can see this record."));
}

TEST(TripMemberDetailRegistry, TheHubsParamsOpenTheRecordScreenWithTheViewersRole)
{
    registerTripAdminFeature();
    QVariantMap params;
    params.insert(s("groupId"), s("g1"));
    params.insert(s("groupName"), s("Lagos"));
    params.insert(s("memberUid"), s("ben"));
    params.insert(s("memberName"), s("Ben Okafor"));
    params.insert(s("viewerIsAdmin"), true);
    params.insert(s("viewerIsMember"), false);
    // Goes through the registry, so both the registration and the parameter names are tested. A
    // misspelt key would show up as a wrong argument below. The unique_ptr owns the widget, as no
    // parent is given.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kTripMemberDetail, params));
    // Gives null if the registry built nothing or another kind of widget, which the ASSERT then
    // catches.
    auto* screen = qobject_cast<TripMemberDetailScreen*>(built.get());
    ASSERT_TRUE(screen);
    const TripMemberDetailArgs& args = screen->state()->args();
    EXPECT_EQ(args.groupId, s("g1"));
    EXPECT_EQ(args.groupName, s("Lagos"));
    EXPECT_EQ(args.memberUid, s("ben"));
    EXPECT_EQ(args.memberName, s("Ben Okafor"));
    // Administrator without being the member means acting on behalf, and such a viewer gets no
    // share banner.
    EXPECT_TRUE(screen->state()->actsOnBehalf());
    EXPECT_FALSE(screen->shareBanner());
}

} // namespace trip_member_detail_screen_test
