/*
 * Tests the record screen of one trip member in a single process, from the state that loads, saves
 * and validates up to the widgets that show it. The fixture puts a group in the store and switches
 * between four signed-in people; a test signs someone in with as(), then opens Ben's record with
 * flags of its choosing. Saves go through the state, and the results are checked both on the state
 * and in the stored documents. The people share one encryption key service, so its keys must be
 * cleared at each switch and at the end. The last test drives the real screen through failed and
 * late reads.
 */
#include "app/features/trip_admin/screens/trip_member_detail_screen.h"
#include "app/features/trip_admin/screens/trip_member_section_editors.h"
#include "app/features/trip_admin/screens/trip_profile_sharing.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/functions/local/field_key_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_member_detail_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kGroup = QStringLiteral("g1");

// Ada administers the trip "Lagos", Ben and Cy are its members and Eve is
// in nothing; the store, the group's key and the notices are real.
class TripMemberDetailTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The key service's storage has to be registered before anyone signs in, and it is held in
        // memory so that keys do not outlive the test.
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        // The field key functions run locally against the fixture's own store; the lambdas hold a
        // copy of the store pointer.
        platform::registerFieldKeyFunctions(
            *functions_, [store = store_] { return store; }, platform::unruledReader([store = store_] { return store; }));
        eve_ = signUp(s("eve@example.com")).uid;
        cy_ = signUp(s("cy@example.com")).uid;
        ben_ = signUp(s("ben@example.com")).uid;
        ada_ = signUp(s("ada@example.com")).uid;
        // The group names people by uid, so it can be written only after the sign-ups. Eve is left
        // out of both arrays.
        Map group {{s("name"), Value(s("Lagos"))}, {s("createdBy"), Value(ada_)}};
        group[s("members")] = Array {Value(ada_), Value(ben_), Value(cy_)};
        group[s("admins")] = Array {Value(ada_)};
        put(s("groups/g1"), group);
    }
    void TearDown() override
    {
        // The dialog responder is set globally, so a responder left in place would answer dialogs
        // in the next test.
        setAppDialogResponder({});
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    void as(const QString& uid)
    {
        // One key service serves everybody here. Clearing it before the sign-in keeps the next
        // person from reading with a key the previous one had unlocked, which would make an
        // outsider's load prove nothing.
        await(EncryptionKeyService::instance().clear());
        // A uid that matches none of the first three falls through to Eve.
        const char* email = uid == ada_ ? "ada@example.com"
            : uid == ben_               ? "ben@example.com"
            : uid == cy_                ? "cy@example.com"
                                        : "eve@example.com";
        signIn(s(email));
    }
    // Ben's record as `viewer` opens it, flags as the hub passes them.
    TripMemberDetailArgs bensRecordFor(const QString& viewer, bool admin, bool member) const
    {
        // The flags are passed on as given and are not checked against the group; whose rights the
        // store applies depends on the last as().
        TripMemberDetailArgs args;
        args.groupId = kGroup;
        args.groupName = s("Lagos");
        args.memberUid = ben_;
        args.memberName = s("Ben Okafor");
        args.viewerIsAdmin = admin;
        args.viewerIsMember = member;
        static_cast<void>(viewer);
        return args;
    }
    static TripMemberDetailBackend unlockedBackend()
    {
        // Only the unlock check and the authentication prompt are replaced; everything else is the
        // default backend, working on the fixture's store.
        TripMemberDetailBackend backend = defaultTripMemberDetailBackend();
        backend.isUnlocked = [] { return true; };
        backend.authenticate = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        return backend;
    }
    std::unique_ptr<TripMemberDetailState> opened(const TripMemberDetailArgs& args)
    {
        // The state is returned after its load has finished, so callers can check it at once. Call
        // as() first, since the load runs for whoever is signed in.
        auto state = std::make_unique<TripMemberDetailState>(args, unlockedBackend());
        await(state->load());
        return state;
    }
    std::vector<AppNotification> bensNotices()
    {
        // Reads Ben's notifications by their path, not through the signed-in user's inbox, so the
        // count can be taken while someone else is signed in.
        const docstore::QuerySnapshot snapshot = await(store().collection(s("users/") + ben_ + s("/notifications")).get());
        return AppNotificationRepository::fromSnapshot(snapshot, u"test");
    }
    static TripProfile withCommunication(TripProfile record, const char* sim, const char* plan)
    {
        // The whole section is replaced by a new one. With a null plan the emergency plan stays
        // unset, which differs from an empty text.
        TripCommunication c;
        c.localSimDetails = s(sim);
        if (plan)
            c.emergencyPlan = s(plan);
        record.communication = c;
        return record;
    }

    // Shared with the registry and kept for the whole test, so all four people use the same
    // storage in turn.
    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
    QString ben_;
    QString cy_;
    QString eve_;
};

} // namespace

// Who may do what with Ben's record. Cy and Eve are given the flags they
// could forge; the store's refusal still holds them off.
TEST_F(TripMemberDetailTest, TheMemberAndTheAdministratorsReadEditAndOnlyTheyDoWhatTheirRoleAllows)
{
    // Ben saves first so that there is a record to read or be refused, and so that the stored
    // communication section looked up in the loop exists for every row.
    as(ben_);
    {
        const TripMemberDetailArgs args = bensRecordFor(ben_, false, true);
        TripMemberDetailState state(args, unlockedBackend());
        await(state.load());
        EXPECT_EQ(await(state.saveSection(withCommunication(state.baseRecord(), "SIM 1", nullptr), s("communication"))),
            QString());
    }
    // One viewer and what is expected of them: the flags they pass, then whether they read, edit,
    // enter data on Ben's behalf and validate. The label also serves as the SIM text that the row
    // tries to save.
    struct Row {
        const char* who;
        QString uid;
        bool admin;
        bool member;
        bool reads;
        bool edits;
        bool onBehalf;
        bool validates;
    };
    // The administrator comes last because her save leaves the section marked as entered by an
    // administrator. In an earlier row that mark would still be there for the next viewers and
    // break their check, and the steps after the loop need it.
    const std::vector<Row> rows {
        {"the member", ben_, false, true, true, true, false, true},
        {"another member, as an administrator", cy_, true, false, false, false, false, false},
        {"an outsider, as an administrator", eve_, true, false, false, false, false, false},
        {"another member, as the hub opens it", cy_, false, false, false, false, false, false},
        {"the administrator", ada_, true, false, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.who);
        as(row.uid);
        const std::unique_ptr<TripMemberDetailState> state = opened(bensRecordFor(row.uid, row.admin, row.member));
        EXPECT_EQ(state->mayView(), row.reads);
        EXPECT_EQ(state->record().has_value(), row.reads);
        // Notices pile up over the rows, so each row compares with the count taken just before its
        // own save.
        const std::size_t noticesBefore = bensNotices().size();

        // Edit: every role writes through the same save; refused ones write nothing.
        TripProfile edited = state->baseRecord();
        // A refused viewer has no loaded record, so the uid is set by hand to aim the attempt at
        // Ben's profile.
        edited.uid = ben_;
        edited = withCommunication(edited, row.who, nullptr);
        const QString failure = await(state->saveSection(edited, s("communication")));
        EXPECT_EQ(failure.isEmpty(), row.edits) << failure.toStdString();
        const Map stored = read(s("groups/g1/trip_profiles/") + ben_);
        // Read from the store, not from the state, so that a refused save is shown to have written
        // nothing. After Ben's row the text is "the member"; Cy's attempt leaves it so, and it
        // differs from Cy's label, as edits being false demands.
        const QString sim = stored.at(s("communication")).toMap().at(s("localSimDetails")).toString();
        EXPECT_EQ(sim == s(row.who), row.edits);

        // Save on behalf: the section is marked for Ben and he is told.
        const std::map<QString, ValidationStatus> statuses = TripProfile::fromMap(ben_, stored).dataValidation;
        // The count comes first because at() throws when the section has no status.
        const bool marked = statuses.count(s("communication")) && statuses.at(s("communication")) == ValidationStatus::adminEntered;
        EXPECT_EQ(marked, row.onBehalf);
        EXPECT_EQ(bensNotices().size(), noticesBefore + (row.onBehalf ? 1 : 0));

        // Validate: the member's alone.
        if (marked) {
            // Only Ada's row gets here. Her validation must fail and leave the mark in place for
            // Ben to confirm below.
            EXPECT_FALSE(await(state->validate(s("communication"))).isEmpty());
            continue;
        }
        const QString validated = await(state->validate(s("communication")));
        EXPECT_EQ(validated.isEmpty(), row.validates) << validated.toStdString();
    }
    // Ben confirms what Ada entered for him.
    as(ben_);
    // A new state is loaded, so the pending mark Ben sees comes from the store and not from Ada's
    // state.
    const std::unique_ptr<TripMemberDetailState> bens = opened(bensRecordFor(ben_, false, true));
    EXPECT_EQ(bens->status(s("communication")), ValidationStatus::adminEntered);
    EXPECT_TRUE(bens->showsPendingBanner());
    EXPECT_EQ(await(bens->validate(s("communication"))), QString());
    EXPECT_EQ(bens->status(s("communication")), ValidationStatus::memberValidated);
}

TEST_F(TripMemberDetailTest, AnOnBehalfSaveTellsTheMemberWhoAndWhere)
{
    as(ada_);
    const std::unique_ptr<TripMemberDetailState> state = opened(bensRecordFor(ada_, true, false));
    // Ben has saved nothing in this test, so Ada's save also covers a member whose profile does
    // not exist yet.
    ASSERT_EQ(await(state->saveSection(withCommunication(state->baseRecord(), "SIM", nullptr), s("communication"))), QString());
    const std::vector<AppNotification> notices = bensNotices();
    ASSERT_EQ(notices.size(), 1u);
    const AppNotification& notice = notices.front();
    EXPECT_EQ(notice.type, s("trip_admin_entered"));
    EXPECT_EQ(notice.title, s("Trip information entered on your behalf"));
    // The trip name in the text is the groupName of the arguments the record was opened with.
    EXPECT_EQ(notice.body, s("A group admin has entered travel information for you in \"Lagos\". Please review and validate it."));
    EXPECT_EQ(notice.data.at(s("groupId")).toString(), kGroup);
    EXPECT_EQ(notice.data.at(s("groupName")).toString(), s("Lagos"));
    EXPECT_EQ(notice.data.at(s("memberName")).toString(), s("Ben Okafor"));
    EXPECT_EQ(notice.senderUid, ada_);
    EXPECT_FALSE(notice.isRead || notice.isArchived || notice.isDeleted);
}

TEST_F(TripMemberDetailTest, ValidationArchivesTheNoticesOnlyOnceNothingWaits)
{
    as(ada_);
    {
        const std::unique_ptr<TripMemberDetailState> state = opened(bensRecordFor(ada_, true, false));
        // Two saves of different sections give two notices and two sections waiting, which is what
        // separates a partial validation from a complete one below.
        ASSERT_EQ(await(state->saveSection(withCommunication(state->baseRecord(), "SIM", nullptr), s("communication"))),
            QString());
        TripProfile withDocs = state->baseRecord();
        // An unfilled checklist is enough, since the section then counts as entered and waits for
        // validation like the other.
        withDocs.documents = TripDocumentChecklist();
        ASSERT_EQ(await(state->saveSection(withDocs, s("documents"))), QString());
    }
    as(ben_);
    const std::unique_ptr<TripMemberDetailState> state = opened(bensRecordFor(ben_, false, true));
    // Fetches the notices anew on each call and counts those both archived and read, so a notice
    // with only one of the marks does not count.
    const auto archived = [this] {
        int n = 0;
        for (const AppNotification& notice : bensNotices())
            n += notice.isArchived && notice.isRead ? 1 : 0;
        return n;
    };
    ASSERT_EQ(bensNotices().size(), 2u);
    ASSERT_EQ(await(state->validate(s("communication"))), QString());
    // Documents still waits, so the banner stays and neither notice is archived. The second
    // validation clears the pending flag and archives both at once, taking the count from 0 to 2.
    EXPECT_TRUE(state->showsPendingBanner());
    EXPECT_EQ(archived(), 0);
    ASSERT_EQ(await(state->validate(s("documents"))), QString());
    EXPECT_FALSE(state->record()->pendingValidation);
    EXPECT_FALSE(state->showsPendingBanner());
    EXPECT_EQ(archived(), 2);
}

TEST_F(TripMemberDetailTest, AnEmptiedOptionalFieldIsGoneAfterAReloadAndTheOtherSectionsStayReadable)
{
    as(ben_);
    const std::unique_ptr<TripMemberDetailState> state = opened(bensRecordFor(ben_, false, true));
    // The one record holds both sections, but each save below stores the section its key names, so
    // two saves are needed.
    TripProfile first = withCommunication(state->baseRecord(), "SIM 1", "Call Ada");
    PassportDetails passport;
    passport.number = s("P1234567");
    passport.mrz = s("P<NGAOKAFOR");
    first.passport = passport;
    ASSERT_EQ(await(state->saveSection(first, s("passport"))), QString());
    ASSERT_EQ(await(state->saveSection(first, s("communication"))), QString());

    // The editors empty the plan and the MRZ.
    TripMemberSectionEditor communication(TripMemberSection::communication, state->baseRecord(), state->unreadable());
    // Three spaces stand for a field that looks empty: blank text must be removed just as the
    // cleared MRZ is.
    communication.field(s("emergencyPlan"))->setText(s("   "));
    ASSERT_EQ(await(state->saveSection(*communication.edited(), s("communication"))), QString());
    // Built after the communication save from the state's current record, so the passport edit
    // does not start from a copy that still has the old plan.
    TripMemberSectionEditor passportEditor(TripMemberSection::passport, state->baseRecord(), state->unreadable());
    passportEditor.field(s("mrz"))->setText(QString());
    ASSERT_EQ(await(state->saveSection(*passportEditor.edited(), s("passport"))), QString());

    // Loading again makes the checks below speak for what was stored, not for what the state
    // remembered from the saves.
    await(state->load());
    ASSERT_TRUE(state->record());
    EXPECT_EQ(state->record()->communication->localSimDetails, s("SIM 1"));
    EXPECT_EQ(state->record()->communication->emergencyPlan, std::nullopt);
    EXPECT_EQ(state->record()->passport->mrz, std::nullopt);
    EXPECT_EQ(state->record()->passport->number, s("P1234567"));
    EXPECT_TRUE(state->unreadable().isEmpty());
    const Map stored = read(s("groups/g1/trip_profiles/") + ben_);
    // The keys themselves must be gone; an empty or null value left under them would not pass.
    EXPECT_FALSE(stored.at(s("communication")).toMap().count(s("emergencyPlan")));
    EXPECT_FALSE(stored.at(s("passport")).toMap().count(s("mrz")));
}

TEST_F(TripMemberDetailTest, AFailedOrLateLoadDisablesEveryEditorAndTheShareBannerUntilARetrySucceeds)
{
    as(ben_);
    {
        const std::unique_ptr<TripMemberDetailState> state = opened(bensRecordFor(ben_, false, true));
        // "SIM 1" is the marker the end of each case looks for.
        ASSERT_EQ(await(state->saveSection(withCommunication(state->baseRecord(), "SIM 1", nullptr), s("communication"))),
            QString());
    }
    TripMemberDetailScreen screen(bensRecordFor(ben_, false, true), unlockedBackend());
    // The screen owns this state, so the pointer is good for as long as the screen lives.
    TripMemberDetailState* state = screen.state();
    await(state->load());
    ASSERT_TRUE(state->mayEdit());
    // The screen is never shown, so isVisible() would be false for every child; isVisibleTo()
    // tells whether the button would appear if the screen did.
    EXPECT_FALSE(screen.retryButton()->isVisibleTo(&screen));

    struct Case {
        const char* what;
        bool late;
    };
    for (const Case& c : {Case {"the read fails", false}, Case {"the read is late", true}}) {
        SCOPED_TRACE(c.what);
        // A short limit lets the held read run out quickly. The awaited load then ends by itself
        // although the read has not been answered.
        state->setLoadLimit(100);
        if (c.late)
            holdReads();
        else
            setReadsFail(true);
        await(state->load());
        EXPECT_TRUE(state->loadFailed());
        EXPECT_FALSE(state->mayEdit());
        // A failure keeps what was shown; a late read leaves nothing.
        EXPECT_EQ(state->record().has_value(), !c.late);
        EXPECT_EQ(screen.body()->currentWidget(), screen.recordPage());
        EXPECT_TRUE(screen.retryButton()->isVisibleTo(&screen));
        EXPECT_EQ(screen.retryButton()->text(), s("Could not load; retry"));
        for (const TripMemberSectionInfo& info : tripMemberSectionInfos()) {
            // Not every section need have a card, so missing ones are skipped.
            if (TripMemberSectionCard* card = screen.card(info.section))
                EXPECT_FALSE(card->editButton()->isEnabled()) << info.key.toStdString();
        }
        EXPECT_TRUE(screen.shareBanner()->state()->loadFailed());
        // Besides the disabled buttons, the state itself must refuse to open an editor or to save,
        // or an incomplete record could overwrite the stored one.
        EXPECT_FALSE(await(state->prepareEditor(TripMemberSection::communication)));
        EXPECT_FALSE(await(state->saveSection(state->baseRecord(), s("communication"))).isEmpty());

        if (c.late)
            releaseReads();
        else
            setReadsFail(false);
        // The normal limit has to be back before the click, or the retry would run under the short
        // one.
        state->setLoadLimit(TripMemberDetailState::kLoadLimitMs);
        screen.retryButton()->click();
        // The click only starts the load, so both conditions are awaited: finished, and without
        // failure.
        ASSERT_TRUE(waitUntil([&] { return !state->isLoading() && !state->loadFailed(); }));
        EXPECT_FALSE(screen.retryButton()->isVisibleTo(&screen));
        EXPECT_TRUE(screen.card(TripMemberSection::visa)->editButton()->isEnabled());
        EXPECT_FALSE(screen.shareBanner()->state()->loadFailed());
        // Still the first text, so the save tried during the failure changed nothing.
        EXPECT_EQ(state->record()->communication->localSimDetails, s("SIM 1"));
    }
}

} // namespace trip_member_detail_test
