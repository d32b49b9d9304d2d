/*
 * Checks the group info form at three levels: its state on a backend driven by hand, the widgets
 * on that same backend, and the state on the app's own store. In the first two, starting the state
 * stores its handlers in a shared InfoWorld, and the test then plays the store by calling them, so
 * the subscription has to come before any snapshot or error. Edits travel the other way, from the
 * form through save() into the world's list of saved records. The rule behind most cases is that a
 * form may be saved only once the stored record has been read, and only by an admin.
 */
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/trip_group_info_screen.h"
#include "app/features/trip_admin/screens/trip_group_info_state.h"
#include "platform/docstore/errors.h"
#include "tests/support/app_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_group_info_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The stored record as a test drives it: the test hands the page each
// snapshot or error, and sees every save.
struct InfoWorld {
    // Both handlers are replaced at each subscription, so after a retry the test talks to the
    // newest one.
    TripGroupInfoBackend::InfoHandler onInfo;
    TripGroupInfoBackend::ErrorHandler onError;
    int subscriptions = 0;
    // Filled only by saves that succeed; a save that throws leaves no entry. An empty list
    // therefore proves that nothing was written.
    std::vector<TripGroupInfo> saved;
    bool saveFails = false;
    // When set, a save echoes to the stream and then waits for it.
    std::shared_ptr<testing_support::TestGate> saveGate;
    // Serves both as the member list and as the user records, so the two cannot disagree.
    std::vector<User> users;
};

// A missing name is passed as nullopt, and an empty phone leaves phoneNumber unset instead of
// storing an empty string.
User infoUser(const char* id, std::optional<QString> name, const char* email, const char* phone = "")
{
    User user;
    user.id = s(id);
    user.displayName = std::move(name);
    user.email = s(email);
    if (*phone)
        user.phoneNumber = s(phone);
    return user;
}

// The lambdas share ownership of the world, so it lives as long as a backend does. Captures belong
// to the closure and not to the coroutine frame, so a backend must outlive a save that is still
// waiting on the gate.
TripGroupInfoBackend infoBackend(std::shared_ptr<InfoWorld> w)
{
    TripGroupInfoBackend b;
    b.streamGroupInfo = [w](QString, TripGroupInfoBackend::InfoHandler onInfo, TripGroupInfoBackend::ErrorHandler onError) {
        ++w->subscriptions;
        w->onInfo = std::move(onInfo);
        w->onError = std::move(onError);
        return docstore::ListenerRegistration();
    };
    b.saveGroupInfo = [w](QString, TripGroupInfo info) -> QCoro::Task<> {
        if (w->saveGate) {
            // The store tells its listeners before the writer hears back.
            w->onInfo(info);
            // The local copy keeps the gate alive during the wait. The wait ends on the gate's
            // signal, so a test opens the gate only after the save has come this far.
            std::shared_ptr<testing_support::TestGate> gate = w->saveGate;
            co_await qCoro(gate.get(), &testing_support::TestGate::opened);
        }
        // Thrown inside the coroutine, the error reaches the state where it awaits the save. It
        // comes after the echo and before the record is kept.
        if (w->saveFails)
            throw docstore::StoreError(s("permission-denied"), s("Only the group's administrators can do that"));
        // The record is moved away here, which is possible only because the echo above has already
        // used it.
        w->saved.push_back(std::move(info));
        co_return;
    };
    b.readMembers = [w](QString) -> QCoro::Task<QStringList> {
        QStringList uids;
        for (const User& user : w->users)
            uids << user.id;
        co_return uids;
    };
    // The requested ids are ignored and the users come back in the order stored, so any sorting
    // seen in a test is the state's own work.
    b.getUsers = [w](QStringList) -> QCoro::Task<std::vector<User>> {
        std::vector<User> users = w->users;
        co_return users;
    };
    return b;
}

class TripGroupInfoStateTest : public ::testing::Test {
protected:
    // Returns a state that has been started, so the world's handlers can be called straight away.
    // The users are deliberately out of order, and one has no name, which gives the sorting and
    // labelling something to do.
    std::unique_ptr<TripGroupInfoState> make(bool admin = true)
    {
        w->users = {infoUser("u2", s("bea"), "bea@example.org", "+44 1"), infoUser("u1", s("Ann"), "ann@example.org"),
            infoUser("u3", std::nullopt, "cy@example.org")};
        auto state = std::make_unique<TripGroupInfoState>(s("g1"), admin, infoBackend(w));
        TripGroupInfoPrompts prompts;
        // Answers with whatever nextPoint holds at that moment; nullopt stands for a cancelled
        // dialog.
        prompts.askMeetingPoint = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> answer = nextPoint;
            co_return answer;
        };
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        state->setPrompts(std::move(prompts));
        state->start();
        return state;
    }

    std::shared_ptr<InfoWorld> w = std::make_shared<InfoWorld>();
    std::optional<QString> nextPoint;
    QStringList banners;
};

TEST_F(TripGroupInfoStateTest, SaveWaitsForTheStoredRecordAndAFailedReadOffersARetry)
{
    // Loading blocks the save twice over: canSave() is false, and save() called all the same
    // returns false without writing.
    auto state = make();
    EXPECT_TRUE(state->isLoading());
    EXPECT_FALSE(state->canSave());
    EXPECT_FALSE(await(state->save()));

    // Nothing answers in time: an empty form must not replace the record.
    state->loadingLimitReached();
    EXPECT_FALSE(state->isLoading());
    EXPECT_TRUE(state->loadFailed());
    EXPECT_FALSE(state->canSave());
    // Typing after a failed read does not make the form fit to save. Saved now, it would replace
    // the whole stored record with this one name.
    state->editText(TripInfoField::leaderName, s("Typed over nothing"));
    EXPECT_FALSE(await(state->save()));
    EXPECT_TRUE(w->saved.empty());

    state->retry();
    EXPECT_EQ(w->subscriptions, 2);
    EXPECT_TRUE(state->isLoading());
    // An error from the stream fails the page at once, without the loading limit being reached.
    // The retry after it then succeeds on a fresh subscription, and the number 12 appears in the
    // form as the text "12".
    w->onError(docstore::StoreError::unavailable(s("offline")));
    EXPECT_TRUE(state->loadFailed());

    state->retry();
    TripGroupInfo stored;
    stored.groupLeaderName = s("Ann");
    stored.headcount = 12;
    stored.emergencyMeetingPoints = {s("Hotel lobby")};
    w->onInfo(stored);
    EXPECT_FALSE(state->loadFailed());
    EXPECT_TRUE(state->canSave());
    EXPECT_EQ(state->text(TripInfoField::leaderName), s("Ann"));
    EXPECT_EQ(state->text(TripInfoField::headcount), s("12"));
    EXPECT_EQ(state->meetingPoints(), QStringList {s("Hotel lobby")});
}

TEST_F(TripGroupInfoStateTest, TheFormBecomesTheRecordItSaves)
{
    auto state = make();
    TripGroupInfo stored;
    stored.groupLeadUid = s("gone");
    stored.groupLeaderPhone = s("+44 9");
    stored.headcount = 30;
    stored.emergencyMeetingPoints = {s("Hotel")};
    w->onInfo(stored);
    // Members load apart from the record, so the test waits for all three. Before that, a leader
    // index of -1 would prove nothing, as it is also what an empty list gives.
    ASSERT_TRUE(waitUntil([&] { return state->members().size() == 3; }));
    // A leader who is no longer a member shows the hint, and stays.
    EXPECT_EQ(state->leaderIndex(), -1);

    // "kept" is what the form shows after the edit, not what is saved. Only the headcount is
    // filtered while typing; other text stays as typed and is trimmed when the record is built.
    struct Case {
        TripInfoField field;
        const char* typed;
        const char* kept;
    };
    const std::vector<Case> edits = {
        {TripInfoField::leaderName, "  Ann Lead  ", "  Ann Lead  "},
        {TripInfoField::leaderPhone, "", ""},
        {TripInfoField::headcount, "12 people", "12"},
        {TripInfoField::roomSharing, "Twins\nand a single", "Twins\nand a single"},
        {TripInfoField::powerAdapterType, "   ", "   "},
    };
    for (const Case& c : edits) {
        state->editText(c.field, s(c.typed));
        EXPECT_EQ(state->text(c.field), s(c.kept)) << c.typed;
    }
    state->removeMeetingPoint(0);
    ASSERT_TRUE(await(state->save()));
    ASSERT_EQ(w->saved.size(), 1u);
    // A reference into the saved list, valid only until another save is added to it.
    const TripGroupInfo& info = w->saved.back();
    // The leader's uid is kept although no member matches it, so saving other fields does not drop
    // it. The padded name is saved as "Ann Lead", and the power adapter's three spaces trim to
    // nothing, so that field is left unset.
    EXPECT_EQ(info.groupLeadUid, s("gone"));
    EXPECT_EQ(info.groupLeaderName, s("Ann Lead"));
    EXPECT_FALSE(info.groupLeaderPhone) << "a cleared field is removed";
    EXPECT_EQ(info.headcount, 12);
    EXPECT_EQ(info.roomSharing, s("Twins\nand a single"));
    EXPECT_FALSE(info.powerAdapterType);
    EXPECT_TRUE(info.emergencyMeetingPoints.isEmpty());
    EXPECT_EQ(banners, QStringList {s("Group info saved.")});
    EXPECT_FALSE(state->isEdited());

    // A headcount with no digits at all is saved as none.
    state->editText(TripInfoField::headcount, s("twelve"));
    EXPECT_TRUE(state->text(TripInfoField::headcount).isEmpty());
    // infoFromForm() shows the record a save would write, without writing it. "twelve" has no
    // digits, so the text is empty and the headcount unset, not zero.
    EXPECT_FALSE(state->infoFromForm().headcount);
}

TEST_F(TripGroupInfoStateTest, ChoosingALeaderFillsTheirDetailsAndMeetingPointsAreTrimmed)
{
    auto state = make();
    // A null snapshot means that the store answered and has no record yet. That counts as read, so
    // the form can be filled in from scratch.
    w->onInfo(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return state->members().size() == 3; }));
    // Plain character order: capitals first, a member without a name by
    // address.
    QStringList order;
    for (const User& user : state->members())
        order << TripGroupInfoState::memberLabel(user);
    // The backend hands out bea, Ann and the member without a name in that order. By character
    // code "A" (65) comes before "b" (98) and "c" (99), which gives the order expected here.
    EXPECT_EQ(order, (QStringList {s("Ann"), s("bea"), s("cy@example.org")}));

    state->editText(TripInfoField::leaderName, s("typed before"));
    state->editText(TripInfoField::leaderWhatsApp, s("+1 555"));
    // Choosing a leader replaces all the leader's fields, even ones typed by hand. The chosen user
    // has no WhatsApp number, so the typed "+1 555" is cleared; left in place, it would pair bea
    // with somebody else's number.
    state->selectLeader(s("u2"));
    EXPECT_EQ(state->leaderIndex(), 1);
    EXPECT_EQ(state->text(TripInfoField::leaderName), s("bea"));
    EXPECT_EQ(state->text(TripInfoField::leaderPhone), s("+44 1"));
    EXPECT_EQ(state->text(TripInfoField::leaderEmail), s("bea@example.org"));
    EXPECT_TRUE(state->text(TripInfoField::leaderWhatsApp).isEmpty());

    // Three answers add one point: the first is trimmed, the second is only spaces and is dropped,
    // and the third is a cancel.
    nextPoint = s("  Main square fountain ");
    await(state->addMeetingPointDialog());
    nextPoint = s("   ");
    await(state->addMeetingPointDialog());
    nextPoint.reset();
    await(state->addMeetingPointDialog());
    EXPECT_EQ(state->meetingPoints(), QStringList {s("Main square fountain")});
}

TEST_F(TripGroupInfoStateTest, AnotherAdminsSaveReplacesAnUntouchedFormButNeverAnEdit)
{
    auto state = make();
    TripGroupInfo first;
    first.whatsappGroup = s("Alps chat");
    w->onInfo(first);

    // The second record arrives while nothing has been typed, so it simply replaces the form and
    // no notice is needed.
    TripGroupInfo second = first;
    second.localEmbassy = s("Consulate, Rue 1");
    w->onInfo(second);
    EXPECT_EQ(state->text(TripInfoField::localEmbassy), s("Consulate, Rue 1"));
    EXPECT_FALSE(state->changedElsewhere());

    state->editText(TripInfoField::whatsappGroup, s("Mine"));
    TripGroupInfo third = second;
    third.headcount = 8;
    w->onInfo(third);
    EXPECT_EQ(state->text(TripInfoField::whatsappGroup), s("Mine"));
    // After one edit the newer record is not merged field by field: the headcount of 8 stays out
    // even though nobody touched that field here. The form is only marked as changed elsewhere.
    EXPECT_TRUE(state->text(TripInfoField::headcount).isEmpty());
    EXPECT_TRUE(state->changedElsewhere());

    // Taking the latest record gives up the person's own edits: "Mine" goes back to "Alps chat",
    // the headcount becomes 8 and the mark is cleared.
    state->takeLatest();
    EXPECT_EQ(state->text(TripInfoField::whatsappGroup), s("Alps chat"));
    EXPECT_EQ(state->text(TripInfoField::headcount), s("8"));
    EXPECT_FALSE(state->changedElsewhere());
}

TEST_F(TripGroupInfoStateTest, TheEchoOfItsOwnSaveIsNoChangeFromElsewhere)
{
    auto state = make();
    w->onInfo(std::nullopt);
    state->editText(TripInfoField::leaderName, s("Ann"));
    // Set only now, so that the save below echoes its record and then stays open until the test
    // lets it finish.
    w->saveGate = std::make_shared<testing_support::TestGate>();
    bool done = false;
    // State and flag are passed as parameters, not captured: the closure is a temporary that is
    // gone after this statement, while parameters are kept in the coroutine frame. A QCoro task
    // starts running when called, so the save is already waiting at the gate when the next line
    // runs.
    [](TripGroupInfoState* st, bool& d) -> QCoro::Task<> {
        static_cast<void>(co_await st->save());
        d = true;
    }(state.get(), done);
    // Typed while the save is under way, after the store's echo.
    state->editText(TripInfoField::roomSharing, s("Twins"));
    // The echo arrived before this edit and equals the record being saved, so it must not be
    // reported as another admin's change.
    EXPECT_FALSE(state->changedElsewhere());
    w->saveGate->open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(state->changedElsewhere());
    // Finishing the save clears only what it wrote. The name is stored, but the room sharing text
    // came later and keeps the form marked as edited.
    EXPECT_TRUE(state->isEdited()) << "the edit made during the save is still to be saved";
    EXPECT_EQ(state->text(TripInfoField::roomSharing), s("Twins"));
}

TEST_F(TripGroupInfoStateTest, AFailedSaveKeepsTheFormAndSaysWhy)
{
    auto state = make();
    w->onInfo(std::nullopt);
    state->editText(TripInfoField::leaderName, s("Ann"));
    w->saveFails = true;
    EXPECT_FALSE(await(state->save()));
    // The banner shows the store's message after "Error: " and leaves out the code
    // "permission-denied".
    EXPECT_EQ(banners, QStringList {s("Error: Only the group's administrators can do that")});
    EXPECT_EQ(state->text(TripInfoField::leaderName), s("Ann"));
    // The form stays edited and the saving flag is released, so the person can try again without
    // retyping.
    EXPECT_TRUE(state->isEdited());
    EXPECT_FALSE(state->isSaving());
}

TEST_F(TripGroupInfoStateTest, AMemberWhoIsNotAnAdminChangesNothing)
{
    auto state = make(false);
    TripGroupInfo stored;
    stored.groupLeaderName = s("Ann");
    // The record is delivered first, so the refusals below come from the missing admin right and
    // not from a form that is still loading.
    w->onInfo(stored);
    state->editText(TripInfoField::leaderName, s("Me"));
    state->selectLeader(s("u2"));
    state->addMeetingPoint(s("Here"));
    // The dialog would give a usable answer, so the empty list of points cannot be explained by a
    // cancel.
    nextPoint = s("There");
    await(state->addMeetingPointDialog());
    EXPECT_EQ(state->text(TripInfoField::leaderName), s("Ann"));
    EXPECT_TRUE(state->meetingPoints().isEmpty());
    EXPECT_FALSE(state->canSave());
    EXPECT_FALSE(await(state->save()));
    EXPECT_TRUE(w->saved.empty());
}

// Takes over the world and the banner list but never calls make(), so these screens have no member
// records to show.
class TripGroupInfoScreenTest : public TripGroupInfoStateTest {
};

TEST_F(TripGroupInfoScreenTest, AMemberReadsAPageWithoutControls)
{
    TripGroupInfoScreen screen(s("g1"), false, infoBackend(w));
    screen.resize(900, 900);
    // The page has to be shown because isVisible() is true only when the widget and its parents
    // are shown.
    screen.show();
    TripGroupInfo stored;
    stored.groupLeaderName = s("Ann");
    w->onInfo(stored);
    EXPECT_EQ(screen.body()->currentWidget(), screen.formPage());
    ASSERT_TRUE(screen.readOnlyNotice());
    EXPECT_EQ(screen.readOnlyNotice()->text(), s("Only group admins can edit this information."));
    // For a plain member the controls are not created at all, so the accessors return null; they
    // are not merely disabled.
    EXPECT_FALSE(screen.leaderPicker());
    EXPECT_FALSE(screen.addPointButton());
    EXPECT_FALSE(screen.saveButton());
    EXPECT_FALSE(screen.headerSaveButton());
    EXPECT_TRUE(screen.noPointsLabel()->isVisible());
    EXPECT_EQ(screen.field(TripInfoField::leaderName)->text(), s("Ann"));
    // Walks through all fields by number. An editor is either a single line or a multi-line box
    // and must be read-only; any other kind of widget gives null for both casts and fails the
    // check.
    for (int i = 0; i < kTripInfoFieldCount; ++i) {
        QWidget* editor = screen.field(static_cast<TripInfoField>(i))->editor();
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const auto* multi = qobject_cast<QPlainTextEdit*>(editor);
        EXPECT_TRUE(line ? line->isReadOnly() : multi && multi->isReadOnly()) << i;
    }
    QTest::keyClicks(screen.field(TripInfoField::leaderName)->editor(), s("x"));
    EXPECT_EQ(screen.field(TripInfoField::leaderName)->text(), s("Ann"));
}

TEST_F(TripGroupInfoScreenTest, AnAdminsPageOffersSaveOnceReadAndTakesOnlyDigitsForTheHeadcount)
{
    TripGroupInfoScreen screen(s("g1"), true, infoBackend(w));
    TripGroupInfoPrompts prompts;
    prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
    screen.setPrompts(std::move(prompts));
    screen.resize(900, 900);
    screen.show();
    EXPECT_EQ(screen.body()->currentWidget(), screen.loadingPage());
    // An admin's save button exists from the start but stays disabled until the record has been
    // read, also while the failed page is showing.
    EXPECT_FALSE(screen.saveButton()->isEnabled());
    screen.state()->loadingLimitReached();
    EXPECT_EQ(screen.body()->currentWidget(), screen.failedPage());
    EXPECT_EQ(screen.retryButton()->text(), s("Could not load; retry"));
    EXPECT_FALSE(screen.saveButton()->isEnabled());
    EXPECT_FALSE(screen.headerSaveButton()->isEnabled());

    // The click subscribes again before it returns, so the record can be delivered right after it.
    screen.retryButton()->click();
    TripGroupInfo stored;
    stored.emergencyMeetingPoints = {s("Hotel"), s("Station")};
    w->onInfo(stored);
    EXPECT_EQ(screen.body()->currentWidget(), screen.formPage());
    EXPECT_TRUE(screen.saveButton()->isEnabled());
    ASSERT_EQ(screen.pointRows().size(), 2u);
    EXPECT_FALSE(screen.noPointsLabel()->isVisible());

    auto* headcount = qobject_cast<QLineEdit*>(screen.field(TripInfoField::headcount)->editor());
    ASSERT_TRUE(headcount);
    // Keys that are not digits are dropped as they are typed: of "1a2 b" only 1 and 2 remain. The
    // state is checked too, since the save reads from there and not from the widget.
    QTest::keyClicks(headcount, s("1a2 b"));
    EXPECT_EQ(headcount->text(), s("12"));
    EXPECT_EQ(screen.state()->text(TripInfoField::headcount), s("12"));

    screen.pointRows()[0]->findChild<QToolButton*>(s("tripInfoRemovePoint"))->click();
    // The rows are fetched again after the click, because the removal changes the list and a row
    // taken earlier may no longer exist.
    ASSERT_EQ(screen.pointRows().size(), 1u);
    EXPECT_EQ(screen.pointRows()[0]->findChild<QLabel*>(s("tripInfoPointText"))->text(), s("Station"));

    screen.saveButton()->click();
    // Waits for both conditions: the backend keeps the record before the state has finished its
    // save, and the banner belongs to that last part.
    ASSERT_TRUE(waitUntil([&] { return !w->saved.empty() && !screen.state()->isSaving(); }));
    EXPECT_EQ(w->saved.back().headcount, 12);
    EXPECT_EQ(w->saved.back().emergencyMeetingPoints, QStringList {s("Station")});
    EXPECT_EQ(banners, QStringList {s("Group info saved.")});
}

// The page on the app's own store and repository: what a save leaves in
// the stored document, and what another account's write does to the form.
class TripGroupInfoStoreTest : public AppFixture {
};

TEST_F(TripGroupInfoStoreTest, SavesReplaceTheStoredRecordAndOthersWritesReachAnUntouchedForm)
{
    const QString me = signUp(s("ann@example.org")).uid;
    put(s("groups/g1"), {{s("name"), s("Alps")}, {s("admins"), testing_support::textList({me})},
                            {s("members"), testing_support::textList({me, s("bob")})}});
    put(s("users/bob"), {{s("displayName"), s("Bob")}, {s("email"), s("bob@example.org")}});
    put(s("groups/g1/trip_info/data"),
        {{s("groupLeaderName"), s("Old lead")}, {s("groupLeaderPhone"), s("+44 2")}, {s("headcount"), 9},
            {s("emergencyMeetingPoints"), testing_support::textList({s("Hotel")})}});

    // Without a backend argument the state works on the app's own store, so the record and the
    // members arrive through real listeners and the test waits for both.
    TripGroupInfoState state(s("g1"), true);
    TripGroupInfoPrompts quiet;
    quiet.showBanner = [](BannerRequest) {};
    state.setPrompts(std::move(quiet));
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.hasRead() && state.members().size() == 2; }));
    EXPECT_EQ(state.text(TripInfoField::leaderName), s("Old lead"));
    EXPECT_EQ(state.text(TripInfoField::headcount), s("9"));

    // Another admin's save, while nobody types here, shows at once.
    put(s("groups/g1/trip_info/data"),
        {{s("groupLeaderName"), s("New lead")}, {s("groupLeaderPhone"), s("+44 2")}, {s("headcount"), 9},
            {s("emergencyMeetingPoints"), testing_support::textList({s("Hotel")})}});
    ASSERT_TRUE(waitUntil([&] { return state.text(TripInfoField::leaderName) == s("New lead"); }));

    state.editText(TripInfoField::leaderPhone, QString());
    state.editText(TripInfoField::headcount, s("11"));
    state.removeMeetingPoint(0);
    ASSERT_TRUE(await(state.save()));
    const docstore::Map stored = read(s("groups/g1/trip_info/data"));
    // Cleared values are stored in two ways: an emptied text field loses its key altogether, while
    // an emptied list of meeting points is kept as an empty array.
    EXPECT_FALSE(stored.contains(s("groupLeaderPhone")));
    EXPECT_EQ(stored.at(s("groupLeaderName")).toString(), s("New lead"));
    EXPECT_EQ(stored.at(s("headcount")).toInteger(), 11);
    ASSERT_TRUE(stored.contains(s("emergencyMeetingPoints")));
    EXPECT_TRUE(stored.at(s("emergencyMeetingPoints")).toArray().empty());

    // While the admin types, another write is announced, not applied.
    state.editText(TripInfoField::roomSharing, s("Twins"));
    put(s("groups/g1/trip_info/data"), {{s("groupLeaderName"), s("Third lead")}});
    ASSERT_TRUE(waitUntil([&] { return state.changedElsewhere(); }));
    // "Third lead" is in the store by now, yet the form keeps "New lead" and the text just typed.
    EXPECT_EQ(state.text(TripInfoField::leaderName), s("New lead"));
    EXPECT_EQ(state.text(TripInfoField::roomSharing), s("Twins"));
}

TEST_F(TripGroupInfoStoreTest, AnUnreadableRecordIsNeverOverwritten)
{
    const QString me = signUp(s("ann@example.org")).uid;
    put(s("groups/g1"), {{s("admins"), testing_support::textList({me})}});
    put(s("groups/g1/trip_info/data"), {{s("groupLeaderName"), s("Kept")}});
    // Switched on after the record is written and before the state starts, so the very first read
    // already fails. The short limit of 300 ms keeps the test from waiting long if no error
    // arrives.
    setReadsFail(true);
    TripGroupInfoState state(s("g1"), true);
    state.setLoadingLimit(300);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.loadFailed(); }));
    state.editText(TripInfoField::leaderName, s("Typed"));
    EXPECT_FALSE(await(state.save()));
    // Reads work again from here, which the retry below depends on. The stored "Kept" shows that
    // the refused save wrote nothing.
    setReadsFail(false);
    EXPECT_EQ(read(s("groups/g1/trip_info/data")).at(s("groupLeaderName")).toString(), s("Kept"));

    state.retry();
    ASSERT_TRUE(waitUntil([&] { return state.hasRead(); }));
    // One successful read is all it takes to allow saving again; the earlier failure leaves no
    // lasting block.
    EXPECT_TRUE(state.canSave());
}

} // namespace

} // namespace trip_group_info_test
