// The medical card and the share banner inside a member's trip record
// screen, on the app's own repositories and a local store: Ben fills in his
// medical information and shares his profile, Ada (the administrator) opens
// his medical copy in an emergency, and a failed load disables both.

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/trip_member_detail_screen.h"
#include "app/features/trip_admin/screens/trip_medical_section.h"
#include "app/features/trip_admin/screens/trip_profile_sharing.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/encryption_key_service.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/docstore/errors.h"
#include "platform/functions/local/field_key_functions.h"
#include "platform/functions/local/trip_medical_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_member_detail_medical_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kGroup = QStringLiteral("g1");
// Held as raw bytes parsed from hex; 64 hex digits give 32 bytes. SetUp writes it Base64-encoded
// into the store, so a change here needs no second edit there.
const QByteArray kOperatorKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Returns the first button whose text matches exactly and which nothing between it and root hides.
// isVisibleTo ignores whether root itself is on screen, so the answer concerns the card alone.
// Null means absent or hidden, and the tests use it to prove that an action is not offered.
QPushButton* tripMedicalButton(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    }
    return nullptr;
}

// The whole label text must match: "Latex" would not find a label reading "Latex, Peanuts". Hidden
// labels are skipped, as with the buttons above.
bool tripMedicalShows(QWidget* root, const QString& text)
{
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->text() == text && l->isVisibleTo(root))
            return true;
    }
    return false;
}

// Sets up one group with Ben as a plain member and Ada as member and administrator. A test picks a
// user with as(), then opens the record with openBensRecord(). The key service and the dialog
// responder outlive a single test, so both are reset here.
class TripMemberDetailMedicalTest : public AppFixture {
protected:
    void SetUp() override
    {
        // Must come first, because the lines below use the registry, functions and store of the
        // base fixture.
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        // The lambdas hold their own copy of the store handle instead of reaching through the
        // fixture.
        platform::registerFieldKeyFunctions(
            *functions_, [store = store_] { return store; }, platform::unruledReader([store = store_] { return store; }));
        platform::registerTripMedicalFunctions(*functions_, [store = store_] { return store; });
        // The operator key has to be in the store before a test saves anything that needs
        // encrypting.
        put(s("_config/encryption"), Map {{s("key"), Value(QString::fromLatin1(kOperatorKey.toBase64()))}});
        ada_ = signUp(s("ada@example.com")).uid;
        ben_ = signUp(s("ben@example.com")).uid;
        Map group {{s("name"), Value(s("Lagos"))}, {s("createdBy"), Value(ada_)}};
        group[s("members")] = Array {Value(ada_), Value(ben_)};
        group[s("admins")] = Array {Value(ada_)};
        put(s("groups/g1"), group);
        // Only Ada gets a user document. Its display name is the one the emergency notice is later
        // expected to carry.
        put(s("users/") + ada_, Map {{s("displayName"), Value(s("Ada Obi"))}, {s("email"), Value(s("ada@example.com"))}});
        await(EncryptionKeyService::instance().clear());
    }
    void TearDown() override
    {
        // Responders in these tests capture locals by reference, so one left installed would point
        // at dead variables.
        setAppDialogResponder({});
        // The screen goes before the base fixture takes down the services that the screen's
        // backend works on.
        screen_.reset();
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    // Clears the key service before switching, so that the next user does not work with keys
    // cached for the previous one. Any uid other than Ada's signs in as Ben.
    void as(const QString& uid)
    {
        await(EncryptionKeyService::instance().clear());
        signIn(uid == ada_ ? s("ada@example.com") : s("ben@example.com"));
    }

    // Ben's record as `viewer` opens it from the hub, unlocked.
    TripMemberDetailScreen& openBensRecord(const QString& viewer, bool failLoad = false)
    {
        TripMemberDetailArgs args;
        args.groupId = kGroup;
        args.groupName = s("Lagos");
        args.memberUid = ben_;
        args.memberName = s("Ben");
        args.viewerIsAdmin = viewer == ada_;
        args.viewerIsMember = viewer == ben_;
        // Keeps the real repositories behind the screen. Only the unlock check is replaced, so no
        // authentication is asked for, and on request the profile read.
        TripMemberDetailBackend backend = defaultTripMemberDetailBackend();
        backend.isUnlocked = [] { return true; };
        if (failLoad) {
            backend.getProfile = [](QString, QString) -> QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> {
                throw docstore::StoreError(s("unavailable"), s("offline"));
                // Never reached, but the co_return is what makes this lambda a coroutine. The
                // exception is therefore kept in the task and thrown where the screen awaits it,
                // not at the call.
                co_return std::nullopt;
            };
        }
        // The fixture owns the screen. The returned reference is good until the next call of this
        // method or TearDown.
        screen_ = std::make_unique<TripMemberDetailScreen>(args, backend);
        screen_->resize(900, 1400);
        screen_->show();
        // EXPECT and not ASSERT, since ASSERT needs a function returning void.
        EXPECT_TRUE(waitUntil([&] { return !screen_->state()->isLoading(); }));
        return *screen_;
    }

    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    std::unique_ptr<TripMemberDetailScreen> screen_;
    QString ada_;
    QString ben_;
};

} // namespace

TEST_F(TripMemberDetailMedicalTest, TheMemberFillsInTheMedicalCardAndSharesTheProfileFromTheScreen)
{
    as(ben_);
    TravellerProfile own;
    PassportDetails passport;
    passport.number = s("P7654321");
    own.passport = passport;
    const TravellerProfileRepository profiles;
    // Saved before the screen opens, so that Ben's own profile has a passport to offer when he
    // shares.
    await(profiles.saveProfile(own));

    TripMemberDetailScreen& screen = openBensRecord(ben_);
    TripMedicalSection* medical = screen.medicalSection();
    TripShareBanner* banner = screen.shareBanner();
    ASSERT_TRUE(medical && banner);
    EXPECT_TRUE(banner->isEnabled());
    EXPECT_FALSE(medical->state()->isOnFile());
    medical->setExpanded(true);

    // The editor answers as Ben would: a blood type, then Save.
    setAppDialogResponder([](AppDialog& dialog) {
        // One responder serves both dialogs of this test and tells them apart by the child it
        // finds: a blood type field means the medical editor, otherwise a share button means the
        // share dialog.
        if (auto* blood = dialog.findChild<ProfileField*>(s("bloodTypeField"))) {
            blood->setText(s("O-"));
            dialog.findChild<QPushButton*>(s("saveButton"))->click();
        } else if (QPushButton* share = dialog.findChild<QPushButton*>(s("shareButton"))) {
            share->click();
        }
    });
    QPushButton* edit = tripMedicalButton(medical, s("Edit medical information"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isEnabled());
    edit->click();
    // The click only starts the save, so the test waits for the screen's own record to show the
    // flag.
    ASSERT_TRUE(waitUntil([&] { return screen.state()->record() && screen.state()->record()->medicalDataOnFile; }));
    EXPECT_TRUE(medical->state()->isOnFile());
    EXPECT_EQ(await(profiles.getMedical())->record.bloodType, s("O-"));

    // A click on the banner shares the passport, all that is available.
    QTest::mouseClick(banner, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.state()->record() && screen.state()->record()->passport; }));
    EXPECT_EQ(screen.state()->record()->passport->number, s("P7654321"));
    // The medical flag the screen held is kept by the share.
    EXPECT_TRUE(screen.state()->record()->medicalDataOnFile);
    const TripAdminRepository trips;
    // Reads the group's copy back from the store, so the share is proved beyond the screen's
    // state.
    EXPECT_EQ(await(trips.getProfile(kGroup, ben_))->record.passport->number, s("P7654321"));
    // The list names the passport alone, although medical data is on file by now.
    EXPECT_EQ(await(profiles.getProfile())->record.sharedWithGroups[kGroup], QStringList {s("passport")});
}

TEST_F(TripMemberDetailMedicalTest, TheAdministratorSeesOnlyThatDataIsOnFileAndOpensItInAnEmergency)
{
    as(ben_);
    MedicalInfo medical;
    medical.allergies = {s("Latex"), s("Peanuts")};
    medical.bloodType = s("B+");
    const TripAdminRepository trips;
    // Written while Ben is signed in, directly to the group, so the card has data before Ada
    // arrives.
    await(trips.saveMedicalToGroup(kGroup, ben_, medical));

    as(ada_);
    TripMemberDetailScreen& screen = openBensRecord(ada_);
    EXPECT_EQ(screen.shareBanner(), nullptr);
    TripMedicalSection* card = screen.medicalSection();
    card->setExpanded(true);
    EXPECT_TRUE(tripMedicalShows(card, s("Medical data is on file.")));
    // Before the emergency step, Ada gets the on-file notice but no way to edit.
    EXPECT_EQ(tripMedicalButton(card, s("Edit medical information")), nullptr);

    QString asked;
    setAppDialogResponder([&](AppDialog& dialog) {
        // Keeps the question for a later check, then confirms. Without the click the access would
        // not go ahead.
        asked = dialog.messageLabel()->text();
        dialog.findChild<QPushButton*>(s("confirmButton"))->click();
    });
    QPushButton* access = tripMedicalButton(card, s("Access in Emergency"));
    ASSERT_TRUE(access);
    access->click();
    ASSERT_TRUE(waitUntil([&] { return tripMedicalShows(card, s("Emergency access \u2014 member has been notified.")); }));
    EXPECT_TRUE(asked.startsWith(s("You are about to access confidential medical information for Ben.")));
    EXPECT_TRUE(tripMedicalShows(card, s("B+")));
    EXPECT_TRUE(tripMedicalShows(card, s("Latex, Peanuts")));
    EXPECT_EQ(tripMedicalButton(card, s("Access in Emergency")), nullptr);
    // One confirmed access leaves exactly one log entry.
    EXPECT_EQ(await(store().collection(s("groups/g1/medical_access_log")).get()).size(), 1);

    // A reload keeps what was opened.
    screen.retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen.state()->isLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return tripMedicalShows(card, s("Latex, Peanuts")); }));
    EXPECT_EQ(tripMedicalButton(card, s("Access in Emergency")), nullptr);

    // The notice is addressed to Ben, so the inbox is read as him.
    as(ben_);
    const AppNotificationRepository notices;
    const std::vector<AppNotification> inbox = await(notices.getAll());
    // ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox.front().type, s("medical_emergency_access"));
    // The expected text stops after "at ", as the time that follows differs from run to run.
    EXPECT_TRUE(inbox.front().body.contains(s("by Ada Obi in \"Lagos\" at ")));
}

TEST_F(TripMemberDetailMedicalTest, AFailedLoadDisablesTheShareBannerAndTheMedicalEditor)
{
    as(ben_);
    TripMemberDetailScreen& screen = openBensRecord(ben_, true);
    ASSERT_TRUE(screen.state()->loadFailed());
    TripShareBanner* banner = screen.shareBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isEnabled());
    EXPECT_EQ(banner->lineText(), s("Could not load; retry"));
    int dialogs = 0;
    setAppDialogResponder([&](AppDialog& dialog) {
        ++dialogs;
        // Dismissing lets the test run on to the count below even if a dialog does appear.
        dialog.dismiss();
    });
    QTest::mouseClick(banner, Qt::LeftButton);
    screen.medicalSection()->setExpanded(true);
    QPushButton* edit = tripMedicalButton(screen.medicalSection(), s("Edit medical information"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isEnabled());
    // Qt ignores click() on a disabled button, so this must not reach the editor.
    edit->click();
    // Runs the event loop briefly, so a dialog opened with a delay would still be counted.
    QTest::qWait(50);
    EXPECT_EQ(dialogs, 0);
    // The failed load must not lead to a record being written for Ben.
    EXPECT_FALSE(exists(s("groups/g1/trip_profiles/") + ben_));
}

} // namespace trip_member_detail_medical_test
