/*
 * Tests the location sharing sheet in three settings: its state object with each outside service
 * faked, the same state with real consent storage and the real repository on a test store, and the
 * widget shown in a window. The fakes share one Fakes object, which holds the answers to give and
 * records what was asked, so a test sets answers, drives the state or the widget, and then reads
 * the record. Pressing the button leads either to the save action or to the disable action;
 * success asks for the sheet to close, while failure shows a banner and keeps it open. The clock
 * is pinned to a local time from which the expected times are worked out.
 */
#include "app/features/location/repositories/location_repository.h"
#include "app/features/location/sheets/location_sharing_sheet.h"
#include "app/features/location/sheets/location_sharing_sheet_state.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/spinner.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace location_sharing_sheet_test {

using namespace orvello;
using Preset = LocationSharingSheetState::EndPreset;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::TestGate;
using testing_support::waitUntil;

namespace {

// Local time: the end of day and the pickers' days are the machine's.
const QDateTime kNow(QDate(2026, 3, 14), QTime(10, 30, 15));

// What the fakes were asked, and what they answer.
struct Fakes {
    // Consent counts as stored by default, so switching on goes straight to the permission
    // question. The next field is the answer the consent dialog gives when it does come up.
    bool consented = true;
    bool agree = false;
    int consentAsked = 0;
    QStringList recorded;
    LocationPermission permission = LocationPermission::whileInUse;
    int permissionAsked = 0;
    // Empty stands for a device that gives no position.
    std::optional<DevicePositionFix> fix = DevicePositionFix {51.5, -0.12, 8};
    QList<DatePickerOptions> dates;
    // An empty answer stands for a cancelled picker, here and for the time below.
    std::optional<QDate> dateAnswer;
    QList<TimePickerOptions> times;
    std::optional<QTime> timeAnswer;
    QStringList banners;
    // The record handed to each successful save, with the flag that asks for tracking to start.
    QList<std::pair<MemberLocation, bool>> saved;
    int disabled = 0;
    // Thrown by the save and disable actions.
    std::optional<QString> failure;
    // Holds the save and disable actions back while set.
    TestGate* gate = nullptr;
};
using FakesPtr = std::shared_ptr<Fakes>;

// The fakes' coroutines are plain functions that take the pointer by value. A coroutine keeps its
// own copy of its parameters, so the Fakes object lives on while a task is suspended. The captures
// of a lambda written as a coroutine would stay in the lambda object and could be gone by then.
QCoro::Task<bool> answerConsent(FakesPtr f)
{
    ++f->consentAsked;
    co_return f->agree;
}
QCoro::Task<> storeConsent(FakesPtr f, QString groupId)
{
    f->recorded << groupId;
    // From here on the consent check answers yes, as it would after a real consent was stored.
    f->consented = true;
    co_return;
}
QCoro::Task<LocationPermission> answerPermission(FakesPtr f)
{
    ++f->permissionAsked;
    co_return f->permission;
}
QCoro::Task<std::optional<DevicePositionFix>> answerPosition(FakesPtr f) { co_return f->fix; }
QCoro::Task<std::optional<QDate>> answerDate(FakesPtr f, DatePickerOptions options)
{
    f->dates << options;
    co_return f->dateAnswer;
}
QCoro::Task<std::optional<QTime>> answerTime(FakesPtr f, TimePickerOptions options)
{
    f->times << options;
    co_return f->timeAnswer;
}
// Waits for the gate first and looks at the failure afterwards, so a test can watch the sheet
// while it is saving and then let the same call fail. The wait is for the signal itself, so a gate
// must be opened after the action has begun; the tests wait for isSaving before they open it.
QCoro::Task<> holdBack(FakesPtr f)
{
    if (f->gate)
        co_await qCoro(f->gate, &TestGate::opened);
    if (f->failure)
        throw docstore::StoreError::unavailable(*f->failure);
}
QCoro::Task<> fakeSave(FakesPtr f, MemberLocation location, bool startTracking)
{
    // Recorded only once this returns, so a failed save leaves no entry. The disable action counts
    // in the same way.
    co_await holdBack(f);
    f->saved.append({location, startTracking});
}
QCoro::Task<> fakeDisable(FakesPtr f)
{
    co_await holdBack(f);
    ++f->disabled;
}

// Each function holds its own share of the Fakes object. A state built earlier therefore keeps its
// old object when a test puts a new one into fakes_.
LocationSharingSheetServices servicesFor(const FakesPtr& f)
{
    LocationSharingSheetServices out;
    out.requestPermission = [f] { return answerPermission(f); };
    out.currentPosition = [f] { return answerPosition(f); };
    out.hasConsented = [f](const QString&) { return f->consented; };
    out.recordConsent = [f](QString groupId) { return storeConsent(f, std::move(groupId)); };
    out.askConsent = [f] { return answerConsent(f); };
    out.pickDate = [f](DatePickerOptions options) { return answerDate(f, std::move(options)); };
    out.pickTime = [f](TimePickerOptions options) { return answerTime(f, std::move(options)); };
    out.banner = [f](const QString& text) { f->banners << text; };
    return out;
}

// Pairs of uid and shown name: the chips display the second, the records store the first.
const QList<std::pair<QString, QString>> kTwoOthers {{s("bea"), s("Bea")}, {s("ben"), s("Ben")}};

LocationSharingSheetArgs argsFor(const FakesPtr& f, std::optional<MemberLocation> own = std::nullopt,
    QList<std::pair<QString, QString>> others = kTwoOthers)
{
    LocationSharingSheetArgs args;
    args.groupId = s("loc");
    args.own = std::move(own);
    args.otherMembers = std::move(others);
    args.save = [f](MemberLocation location, bool start) { return fakeSave(f, std::move(location), start); };
    args.disable = [f] { return fakeDisable(f); };
    return args;
}

// The end is given in seconds from kNow, and a negative number makes a window that has already run
// out. The start lies a whole day back, so a state that took it over would be noticed.
MemberLocation record(bool enabled, qint64 untilFromNow, QStringList shareWith = {})
{
    MemberLocation r;
    r.uid = s("ada");
    r.sharingEnabled = enabled;
    r.shareWithUids = std::move(shareWith);
    r.shareFrom = kNow.addDays(-1);
    r.shareUntil = kNow.addSecs(untilFromNow);
    r.hasPosition = true;
    r.lat = 1;
    r.lng = 2;
    return r;
}

class ClockPinned : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    void TearDown() override { Clock::reset(); }
    // Test cases that loop often put a new object here on each round, so that counts and answers
    // start from nothing.
    FakesPtr fakes_ = std::make_shared<Fakes>();
};

// ---- Opening ----

class SheetOpening : public ClockPinned { };

TEST_F(SheetOpening, InitialValuesFollowTheOwnRecord)
{
    struct Case {
        const char* what;
        std::optional<MemberLocation> own;
        bool on;
        QDateTime until;
        Preset preset;
        QStringList selected;
        const char* label;
        // After switching off, the label depends on the stored record. One that says sharing is on
        // gives "Stop sharing" even when its window has run out; the others give "Close".
        const char* labelWhenOff;
    };
    // An end still ahead is kept and selects no chip. Without a record, or with an end already
    // past, the state falls back to four hours from now: at 10:30:15 that is 14:30:15, with the
    // +4h chip selected. The switch follows the stored flag alone, so a record that has run out
    // still opens switched on.
    const Case cases[] = {
        {"no record", std::nullopt, false, kNow.addSecs(4 * 3600), Preset::plus4h, {}, "Close", "Close"},
        {"on, two hours left", record(true, 2 * 3600, {s("ben")}), true, kNow.addSecs(2 * 3600), Preset::none,
            {s("ben")}, "Save & start sharing", "Stop sharing"},
        {"on, run out", record(true, -3600), true, kNow.addSecs(4 * 3600), Preset::plus4h, {}, "Save & start sharing",
            "Stop sharing"},
        {"off, end ahead", record(false, 3 * 3600), false, kNow.addSecs(3 * 3600), Preset::none, {}, "Close", "Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocationSharingSheetState state(argsFor(fakes_, c.own), servicesFor(fakes_));
        EXPECT_EQ(state.isEnabled(), c.on);
        EXPECT_EQ(state.shareUntil(), c.until);
        EXPECT_EQ(state.endPreset(), c.preset);
        EXPECT_EQ(state.selectedUids(), c.selected);
        // The stored start is never reused.
        EXPECT_EQ(state.shareFrom(), kNow);
        EXPECT_FALSE(state.isSaving());
        EXPECT_EQ(state.buttonLabel(), s(c.label));
        await(state.setSharing(false));
        EXPECT_EQ(state.buttonLabel(), s(c.labelWhenOff));
    }
    // Opening the sheet and moving the switch write nothing.
    EXPECT_TRUE(fakes_->saved.isEmpty());
    EXPECT_EQ(fakes_->disabled, 0);
}

// ---- The end of the window ----

class SheetEnd : public ClockPinned { };

TEST_F(SheetEnd, ChipsCountFromTheTimeOfEachTap)
{
    struct Case {
        Preset chip;
        QDateTime first;
        QDateTime again; // tapped again an hour and a half later
    };
    // An hour and a half moves 10:30:15 to 12:00:15. The +1h chip then gives 11:30:15 on the first
    // tap and 13:00:15 on the second, while the end of the day is 23:59:00 both times.
    const QDateTime later = kNow.addSecs(5400);
    const Case cases[] = {
        {Preset::plus1h, kNow.addSecs(3600), later.addSecs(3600)},
        {Preset::plus2h, kNow.addSecs(7200), later.addSecs(7200)},
        {Preset::plus4h, kNow.addSecs(14400), later.addSecs(14400)},
        {Preset::endOfDay, QDateTime(kNow.date(), QTime(23, 59, 0)), QDateTime(kNow.date(), QTime(23, 59, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.chip));
        Clock::setFixed(kNow);
        // A record with its own end, so no chip starts selected.
        LocationSharingSheetState state(argsFor(fakes_, record(true, 7 * 3600)), servicesFor(fakes_));
        const auto tap = [&] {
            if (c.chip == Preset::endOfDay)
                state.applyEndOfDay();
            else
                state.applyQuickUntil(c.chip);
        };
        tap();
        EXPECT_EQ(state.shareUntil(), c.first);
        EXPECT_EQ(state.endPreset(), c.chip);
        Clock::setFixed(later);
        tap();
        EXPECT_EQ(state.shareUntil(), c.again);
        // The hour chips keep the seconds of the tap, 15 here, and the end of the day falls on a
        // full minute.
        EXPECT_EQ(state.shareUntil().time().second(), c.chip == Preset::endOfDay ? 0 : kNow.time().second());
        EXPECT_EQ(state.endPreset(), c.chip);
    }
}

TEST_F(SheetEnd, CustomEndOffersThirtyDaysAndTakesTheChosenMinute)
{
    LocationSharingSheetState state(argsFor(fakes_, record(true, 3 * 86400 + 3600)), servicesFor(fakes_));
    // Noted before picking, because the pickers must start from the old end, which the answer then
    // replaces.
    const QDateTime end = state.shareUntil();
    fakes_->dateAnswer = kNow.date();
    // Earlier than now: accepted; the screen treats the record as run out.
    fakes_->timeAnswer = QTime(8, 5);
    await(state.pickCustomUntil());

    ASSERT_EQ(fakes_->dates.size(), 1);
    EXPECT_EQ(fakes_->dates[0].first, kNow.date());
    EXPECT_EQ(fakes_->dates[0].initial, end.date());
    // 2,592,000 seconds are 30 days, so the last day offered after 14 March is 13 April.
    EXPECT_EQ(fakes_->dates[0].last, kNow.addSecs(2592000).date());
    ASSERT_EQ(fakes_->times.size(), 1);
    // The time picker is given hours and minutes only, so an end at 11:30:15 is offered as 11:30.
    EXPECT_EQ(fakes_->times[0].initial, QTime(end.time().hour(), end.time().minute()));
    EXPECT_EQ(state.shareUntil(), QDateTime(kNow.date(), QTime(8, 5, 0)));
    EXPECT_EQ(state.endPreset(), Preset::custom);
}

TEST_F(SheetEnd, CancellingEitherPickerChangesNothing)
{
    struct Case {
        const char* what;
        std::optional<QDate> date;
        std::optional<QTime> time;
        int timePickers;
    };
    const Case cases[] = {
        {"date cancelled", std::nullopt, QTime(9, 0), 0},
        {"time cancelled", kNow.date().addDays(2), std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes_ = std::make_shared<Fakes>();
        fakes_->dateAnswer = c.date;
        fakes_->timeAnswer = c.time;
        LocationSharingSheetState state(argsFor(fakes_), servicesFor(fakes_));
        // Created after the state, so it counts only the changes that the two pickers cause.
        QSignalSpy changed(&state, &LocationSharingSheetState::changed);
        await(state.pickCustomUntil());
        await(state.pickShareFrom());
        // The end and the start are both picked, so each case's number is doubled. A cancelled
        // date never gets as far as a time picker, giving 0; a cancelled time gives 2.
        EXPECT_EQ(fakes_->times.size(), 2 * c.timePickers);
        // These are the values a state without a record starts with, so cancelling has left them
        // as they were.
        EXPECT_EQ(state.shareUntil(), kNow.addSecs(4 * 3600));
        EXPECT_EQ(state.endPreset(), Preset::plus4h);
        EXPECT_EQ(state.shareFrom(), kNow);
        EXPECT_EQ(changed.count(), 0);
    }
}

// ---- The start of the window ----

TEST_F(ClockPinned, StartPickerReachesBackAMinuteAndUpToTheEnd)
{
    // Half a minute after midnight: a minute back is the day before.
    const QDateTime justAfterMidnight(QDate(2026, 3, 14), QTime(0, 0, 30));
    // Has to come before the state is built, because the state takes its start from the clock at
    // that moment.
    Clock::setFixed(justAfterMidnight);
    LocationSharingSheetState state(argsFor(fakes_, record(true, 3 * 86400)), servicesFor(fakes_));
    const QDateTime end = state.shareUntil();
    fakes_->dateAnswer = QDate(2026, 3, 15);
    fakes_->timeAnswer = QTime(7, 45);
    await(state.pickShareFrom());

    ASSERT_EQ(fakes_->dates.size(), 1);
    // A minute before 00:00:30 on 14 March is 23:59:30 on 13 March, so the day before can be
    // chosen too.
    EXPECT_EQ(fakes_->dates[0].first, QDate(2026, 3, 13));
    EXPECT_EQ(fakes_->dates[0].initial, justAfterMidnight.date());
    // No start day after the end's day is offered. The time is not limited in the same way, so a
    // start later than the end on that same day can still be picked.
    EXPECT_EQ(fakes_->dates[0].last, end.date());
    ASSERT_EQ(fakes_->times.size(), 1);
    EXPECT_EQ(fakes_->times[0].initial, QTime(0, 0));
    EXPECT_EQ(state.shareFrom(), QDateTime(QDate(2026, 3, 15), QTime(7, 45)));
    // The end and its chip are left alone.
    EXPECT_EQ(state.shareUntil(), end);
    EXPECT_EQ(state.endPreset(), Preset::none);
}

// ---- Who may see the position ----

TEST_F(ClockPinned, EveryoneClearsTheChoiceAndMembersKeepThePickingOrder)
{
    LocationSharingSheetState state(argsFor(fakes_), servicesFor(fakes_));
    ASSERT_TRUE(state.showsShareWith());
    state.toggleMember(s("bea"));
    state.toggleMember(s("ben"));
    state.selectEveryone();
    // "Everyone" is stored as an empty list, so choosing it has to drop both members picked
    // before.
    EXPECT_TRUE(state.buildRecord(std::nullopt).shareWithUids.isEmpty());

    // Every member picked one by one is a list of them all, not "everyone".
    state.toggleMember(s("ben"));
    state.toggleMember(s("bea"));
    // The list follows the order of the taps, Ben before Bea, and not the order in which the
    // members were passed in.
    EXPECT_EQ(state.buildRecord(std::nullopt).shareWithUids, (QStringList {s("ben"), s("bea")}));
    // A second tap on a chosen member takes that member out again.
    state.toggleMember(s("ben"));
    EXPECT_EQ(state.selectedUids(), QStringList {s("bea")});

    // Alone in the group: nothing to choose, and the stored list stays.
    LocationSharingSheetState alone(argsFor(fakes_, record(true, 3600, {s("old")}), {}), servicesFor(fakes_));
    EXPECT_FALSE(alone.showsShareWith());
    EXPECT_EQ(alone.buildRecord(std::nullopt).shareWithUids, QStringList {s("old")});
}

// ---- Switching on and off ----

TEST_F(ClockPinned, SwitchingOnAsksForConsentOnceAndThenForPermission)
{
    struct Case {
        const char* what;
        bool consented;
        bool agree;
        LocationPermission permission;
        bool on;
        int dialogs;
        int permissionAsks;
        bool banner;
    };
    // Consent is settled before permission is asked for, so a refusal ends there, with no
    // permission request and no banner. After consent, either kind of grant turns the switch on,
    // and each other answer leaves it off and shows the banner. With consent already stored the
    // dialog does not appear, so its answer does not matter.
    const Case cases[] = {
        {"consent stored, granted in use", true, false, LocationPermission::whileInUse, true, 0, 1, false},
        {"consent stored, granted always", true, false, LocationPermission::always, true, 0, 1, false},
        {"consent stored, denied", true, false, LocationPermission::denied, false, 0, 1, true},
        {"consent stored, denied for good", true, false, LocationPermission::deniedForever, false, 0, 1, true},
        {"consent stored, undetermined", true, false, LocationPermission::undetermined, false, 0, 1, true},
        {"consent refused", false, false, LocationPermission::whileInUse, false, 1, 0, false},
        {"consent given", false, true, LocationPermission::whileInUse, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes_ = std::make_shared<Fakes>();
        fakes_->consented = c.consented;
        fakes_->agree = c.agree;
        fakes_->permission = c.permission;
        LocationSharingSheetState state(argsFor(fakes_), servicesFor(fakes_));
        await(state.setSharing(true));
        EXPECT_EQ(state.isEnabled(), c.on);
        EXPECT_EQ(fakes_->consentAsked, c.dialogs);
        EXPECT_EQ(fakes_->permissionAsked, c.permissionAsks);
        // The answer is yes only in the last case, which is also the only one where a consent must
        // have been recorded.
        EXPECT_EQ(fakes_->recorded, c.agree ? QStringList {s("loc")} : QStringList {});
        EXPECT_EQ(fakes_->banners,
            c.banner ? QStringList {s("Location permission is required. Please enable it in Settings.")} : QStringList {});
        // Nothing is written until the button is pressed.
        EXPECT_TRUE(fakes_->saved.isEmpty());
        EXPECT_EQ(fakes_->disabled, 0);
    }
}

// ---- Saving ----

class SheetSave : public ClockPinned { };

TEST_F(SheetSave, SwitchOnHandsOverTheWholeRecordAndCloses)
{
    LocationSharingSheetState state(argsFor(fakes_), servicesFor(fakes_));
    await(state.setSharing(true));
    state.toggleMember(s("ben"));
    state.applyQuickUntil(Preset::plus2h);
    // Watches only from here, so that switching on and choosing are not counted.
    QSignalSpy closed(&state, &LocationSharingSheetState::closeRequested);
    await(state.save());

    ASSERT_EQ(fakes_->saved.size(), 1);
    const auto& [saved, startTracking] = fakes_->saved[0];
    EXPECT_TRUE(startTracking);
    // The sheet does not say whose record this is; the repository writes to the document of its
    // own current user.
    EXPECT_EQ(saved.uid, QString());
    // The position comes from the faked fix, not from a stored record, as this state was given
    // none.
    EXPECT_TRUE(saved.hasPosition);
    EXPECT_EQ(saved.lat, 51.5);
    EXPECT_EQ(saved.lng, -0.12);
    EXPECT_EQ(saved.accuracy, 8);
    EXPECT_TRUE(saved.sharingEnabled);
    EXPECT_EQ(saved.shareWithUids, QStringList {s("ben")});
    EXPECT_EQ(saved.shareFrom, kNow);
    // The +2h chip counts from the pinned time, so 10:30:15 gives an end at 12:30:15.
    EXPECT_EQ(saved.shareUntil, kNow.addSecs(7200));
    EXPECT_EQ(saved.updatedAt, kNow);
    EXPECT_EQ(fakes_->disabled, 0);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(state.isSaving());
}

TEST_F(SheetSave, WithoutAFixTheRecordCarriesNoPosition)
{
    fakes_->fix.reset();
    LocationSharingSheetState state(argsFor(fakes_), servicesFor(fakes_));
    await(state.setSharing(true));
    await(state.save());
    ASSERT_EQ(fakes_->saved.size(), 1);
    const MemberLocation& saved = fakes_->saved[0].first;
    // This flag is what says there is no position. The zeros below are only the defaults, and 0, 0
    // by itself would be a real point on the map.
    EXPECT_FALSE(saved.hasPosition);
    EXPECT_EQ(saved.lat, 0);
    EXPECT_EQ(saved.lng, 0);
    EXPECT_EQ(saved.accuracy, 0);
    EXPECT_TRUE(saved.sharingEnabled);
}

TEST_F(SheetSave, WithTheSwitchOffThePressStopsSharingWhateverTheLabel)
{
    // One round without a record, where the button reads "Close", and one with sharing on, where
    // it reads "Stop sharing". Both must call the disable action exactly once and save nothing.
    for (const std::optional<MemberLocation>& own : {std::optional<MemberLocation>(), std::optional(record(true, 3600))}) {
        fakes_ = std::make_shared<Fakes>();
        LocationSharingSheetState state(argsFor(fakes_, own), servicesFor(fakes_));
        await(state.setSharing(false));
        QSignalSpy closed(&state, &LocationSharingSheetState::closeRequested);
        await(state.save());
        EXPECT_EQ(fakes_->disabled, 1);
        EXPECT_TRUE(fakes_->saved.isEmpty());
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST_F(SheetSave, AFailedSaveSaysWhyAndKeepsEveryChoice)
{
    // Set this early without harm, because only the save and disable actions look at it; switching
    // on still works.
    fakes_->failure = s("the store cannot be reached");
    LocationSharingSheetState state(argsFor(fakes_), servicesFor(fakes_));
    await(state.setSharing(true));
    state.toggleMember(s("bea"));
    state.applyEndOfDay();
    QSignalSpy closed(&state, &LocationSharingSheetState::closeRequested);
    await(state.save());

    // The banner is a fixed opening followed by the store's own message.
    EXPECT_EQ(fakes_->banners, QStringList {s("Failed to save location settings: the store cannot be reached")});
    // A failed save must not ask for closing, or the choices checked below would be lost with the
    // sheet.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(state.isSaving());
    EXPECT_TRUE(state.isEnabled());
    EXPECT_EQ(state.selectedUids(), QStringList {s("bea")});
    EXPECT_EQ(state.endPreset(), Preset::endOfDay);

    // Pressed again once the store is back, the same choices go through.
    fakes_->failure.reset();
    // The second attempt also has no position to send, and that does not hold it back.
    fakes_->fix.reset();
    await(state.save());
    ASSERT_EQ(fakes_->saved.size(), 1);
    EXPECT_EQ(fakes_->saved[0].first.shareWithUids, QStringList {s("bea")});
    EXPECT_EQ(closed.count(), 1);
}

// ---- Against the store, as the signed-in user ----

class SheetStore : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
        // A real account is needed because both the consent storage and the repository work for
        // the signed-in user. Its uid is put into the group's member list, without which the
        // repository would refuse the writes.
        ada_ = signUp(s("ada@example.org")).uid;
        docstore::Array members;
        members.push_back(Value(ada_));
        put(s("groups/loc"), Map {{s("members"), Value(members)}});
        // Only the dialog's answer is taken from the fakes here. Their consented flag plays no
        // part, since the check for stored consent is the real one.
        fakes_->agree = true;
    }
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    // The real consent and the group's repository; the person and the
    // device answered by the fakes.
    LocationSharingSheetServices services()
    {
        // Starts from the real services and replaces those that would need a person or a device.
        // What stays real is looking up the consent and recording it.
        LocationSharingSheetServices out = LocationSharingSheetServices::standard();
        const LocationSharingSheetServices fake = servicesFor(fakes_);
        out.askConsent = fake.askConsent;
        out.requestPermission = fake.requestPermission;
        out.currentPosition = fake.currentPosition;
        out.pickDate = fake.pickDate;
        out.pickTime = fake.pickTime;
        out.banner = fake.banner;
        return out;
    }
    LocationSharingSheetArgs args(std::optional<MemberLocation> own = std::nullopt)
    {
        LocationSharingSheetArgs out;
        out.groupId = s("loc");
        out.own = std::move(own);
        // Both functions below keep a copy, since this local is gone by the time the sheet calls
        // them. The flag for tracking is dropped because no tracker runs in these tests.
        const LocationRepository repository(s("loc"));
        out.save = [repository](MemberLocation location, bool) { return repository.updateSharingSettings(std::move(location)); };
        out.disable = [repository] { return repository.disableSharing(); };
        return out;
    }
    QString myDoc() const { return s("groups/loc/locations/") + ada_; }

    FakesPtr fakes_ = std::make_shared<Fakes>();
    QString ada_;
};

TEST_F(SheetStore, ConsentIsKeptForTheSignedInUser)
{
    {
        // This state is gone before the next one is built, so a consent remembered only in the
        // state would be lost and the dialog would come up a second time.
        LocationSharingSheetState state(args(), services());
        await(state.setSharing(true));
        ASSERT_TRUE(state.isEnabled());
    }
    EXPECT_EQ(fakes_->consentAsked, 1);
    EXPECT_TRUE(LocationSharingService::hasConsented(s("loc"), [this] { return ada_; }));
    {
        LocationSharingSheetState again(args(), services());
        await(again.setSharing(true));
    }
    // Still one: the second state found the stored consent and did not ask.
    EXPECT_EQ(fakes_->consentAsked, 1);

    // Another account on this computer is asked for its own.
    signOut();
    signUp(s("bea@example.org"));
    fakes_->agree = false;
    LocationSharingSheetState other(args(), services());
    await(other.setSharing(true));
    // The count goes from 1 to 2 because the new account has no consent of its own, and its
    // refusal keeps the switch off.
    EXPECT_EQ(fakes_->consentAsked, 2);
    EXPECT_FALSE(other.isEnabled());
}

TEST_F(SheetStore, AStartPickedAfterTheEndIsRefusedAndNothingIsWritten)
{
    LocationSharingSheetState state(args(), services());
    await(state.setSharing(true));
    ASSERT_TRUE(state.isEnabled());
    state.applyQuickUntil(Preset::plus1h);
    // Neither picker compares the two; the save does.
    fakes_->dateAnswer = kNow.date();
    // The end is at 11:30:15 and the start picked is 12:30, so the window would close before it
    // opens.
    fakes_->timeAnswer = kNow.addSecs(2 * 3600).time();
    await(state.pickShareFrom());
    // Makes sure the pickers really let this order through; otherwise the refusal below would
    // prove nothing.
    ASSERT_GT(state.shareFrom(), state.shareUntil());
    QSignalSpy closed(&state, &LocationSharingSheetState::closeRequested);
    await(state.save());

    // The reason shown is the repository's own message, so the refusal reached the person as it
    // was raised.
    EXPECT_EQ(fakes_->banners, QStringList {s("Failed to save location settings: ") + LocationRepository::endBeforeStartMessage()});
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(state.isSaving());
    EXPECT_EQ(state.endPreset(), Preset::plus1h);
    // There was no document before, so finding none shows that the refusal came ahead of the
    // write.
    EXPECT_FALSE(exists(myDoc()));
}

TEST_F(SheetStore, SavingWithoutAFixLeavesTheStoredPositionAlone)
{
    put(myDoc(), Map {{s("lat"), Value(51.5)}, {s("lng"), Value(-0.12)}, {s("accuracy"), Value(9.0)},
                     {s("sharingEnabled"), Value(false)}});
    // The state gets neither a fix nor the stored record, so it has no position to write back.
    fakes_->fix.reset();
    LocationSharingSheetState state(args(), services());
    await(state.setSharing(true));
    ASSERT_TRUE(state.isEnabled());
    await(state.save());

    const Map stored = read(myDoc());
    // Saving without a fix leaves the position keys out of the write and the stored ones
    // untouched. Switching sharing off is different, because that removes them.
    EXPECT_EQ(stored.at(s("lat")).toDouble(), 51.5);
    EXPECT_EQ(stored.at(s("lng")).toDouble(), -0.12);
    EXPECT_EQ(stored.at(s("accuracy")).toDouble(), 9.0);
    // The flag was stored as false, so this shows that the save did go through.
    EXPECT_TRUE(stored.at(s("sharingEnabled")).toBool());
    EXPECT_TRUE(fakes_->banners.isEmpty());
}

TEST_F(SheetStore, CloseWritesSharingOffEvenForSomeoneWhoNeverShared)
{
    LocationSharingSheetState state(args(), services());
    ASSERT_EQ(state.buttonLabel(), s("Close"));
    // Although the button only reads "Close", the press runs the disable action, which creates the
    // document if there is none yet.
    await(state.save());
    ASSERT_TRUE(exists(myDoc()));
    EXPECT_FALSE(read(myDoc()).at(s("sharingEnabled")).toBool());
}

// ---- What a person sees ----

class SheetWidget : public ClockPinned, protected testing_support::HostWindowTest {
protected:
    SheetWidget()
        : HostWindowTest(QSize(700, 900))
    {
    }
    void TearDown() override
    {
        // Takes away the responder that a test may have set, since its lambda refers to locals of
        // that test.
        setAppDialogResponder({});
        // A sheet a test leaves open is closed and its awaiting coroutine
        // let finish, instead of staying suspended past the test.
        if (holder_)
            holder_->dismiss();
        if (outcome_)
            waitUntil([&] { return outcome_->done; });
        ClockPinned::TearDown();
    }

    LocationSharingSheet* open(std::optional<MemberLocation> own = std::nullopt, QList<std::pair<QString, QString>> others = kTwoOthers)
    {
        auto* sheet = new LocationSharingSheet(argsFor(fakes_, std::move(own), std::move(others)), servicesFor(fakes_));
        BottomSheet::Options options;
        // Lets the sheet use the full height of the window, so that it has room to grow with its
        // content.
        options.maxHeightFraction = 1.0;
        holder_ = BottomSheet::open(sheet, options, &window_);
        // Awaiting starts right away, so a test can tell from the outcome whether the sheet has
        // closed, and TearDown can wait for the same thing.
        outcome_ = testing_support::startAwaiting(holder_->result());
        return sheet;
    }
    // A button's text as it reads on screen: a lone "&" would turn the next
    // letter into a shortcut instead of showing.
    static QString shown(const QPushButton* button)
    {
        // "Save && start sharing" makes no shortcut and comes back with a single "&". A text that
        // does make one comes back with a marker in front, so the comparison fails and shows the
        // reason.
        const QString text = button->text();
        if (!QKeySequence::mnemonic(text).isEmpty())
            return s("shortcut in: ") + text;
        return QString(text).replace(s("&&"), s("&"));
    }
    static QStringList texts(const std::vector<Chip*>& chips)
    {
        QStringList out;
        for (const Chip* c : chips)
            out << c->text();
        return out;
    }
    static QStringList selected(const std::vector<Chip*>& chips)
    {
        QStringList out;
        for (const Chip* c : chips)
            if (c->isSelected())
                out << c->text();
        return out;
    }

    // Becomes null once the sheet is deleted, so TearDown does not touch one that has already
    // closed.
    QPointer<BottomSheet> holder_;
    std::shared_ptr<testing_support::Outcome<QVariant>> outcome_;
};

TEST_F(SheetWidget, TheSwitchShowsTheChoicesOnlyWhileOn)
{
    LocationSharingSheet* sheet = open();
    EXPECT_EQ(sheet->findChild<QLabel*>(s("locationSharingTitle"))->text(), s("My location sharing"));
    EXPECT_FALSE(sheet->sharingSwitch()->isChecked());
    // isVisibleTo asks whether the button would show if the sheet did, so the answer does not
    // depend on the window really being on the screen.
    EXPECT_FALSE(sheet->fromButton()->isVisibleTo(sheet));
    EXPECT_EQ(shown(sheet->actionButton()), s("Close"));
    // Measured while sharing is off, to compare with the height once the choices appear.
    const int offHeight = holder_->panel()->height();

    sheet->sharingSwitch()->click();
    // The switch turns on only after consent and permission have been answered, and both come from
    // coroutines, so the result is waited for.
    ASSERT_TRUE(waitUntil([&] { return sheet->sharingSwitch()->isChecked(); }));
    EXPECT_TRUE(sheet->fromButton()->isVisibleTo(sheet));
    EXPECT_EQ(shown(sheet->actionButton()), s("Save & start sharing"));
    EXPECT_EQ(texts(sheet->shareWithChips()), (QStringList {s("Everyone"), s("Bea"), s("Ben")}));
    EXPECT_EQ(selected(sheet->shareWithChips()), QStringList {s("Everyone")});
    EXPECT_EQ(texts(sheet->endChips()),
        (QStringList {s("+1h"), s("+2h"), s("+4h"), s("End of day"), QString::fromUtf8("Custom\u2026")}));
    EXPECT_EQ(selected(sheet->endChips()), QStringList {s("+4h")});
    EXPECT_EQ(sheet->fromButton()->text(), s("14 Mar 10:30"));
    // The default end is four hours after 10:30, and the line leaves the seconds out.
    EXPECT_EQ(sheet->untilLine()->text(), s("Until 14 Mar 14:30"));
    // The sheet grows with what it now shows.
    EXPECT_TRUE(waitUntil([&] { return holder_->panel()->height() > offHeight; }));

    // The chips run Everyone, Bea, Ben, so index 2 is Ben and index 0 is Everyone.
    sheet->shareWithChips()[2]->click();
    EXPECT_EQ(selected(sheet->shareWithChips()), QStringList {s("Ben")});
    sheet->shareWithChips()[0]->click();
    EXPECT_EQ(selected(sheet->shareWithChips()), QStringList {s("Everyone")});

    // A selected chip tapped again stays selected; "Custom…" only once a
    // date and time are chosen.
    Clock::setFixed(kNow.addSecs(600));
    // Index 2 is +4h. Tapped ten minutes later, it counts from 10:40 and moves the end from 14:30
    // to 14:40.
    sheet->endChips()[2]->click();
    EXPECT_EQ(selected(sheet->endChips()), QStringList {s("+4h")});
    EXPECT_EQ(sheet->untilLine()->text(), s("Until 14 Mar 14:40"));
    sheet->endChips()[4]->click();
    ASSERT_TRUE(waitUntil([&] { return fakes_->dates.size() == 1; }));
    // The faked date picker was cancelled, so the end and its chip stay as they were.
    EXPECT_EQ(selected(sheet->endChips()), QStringList {s("+4h")});

    // Switching off asks no questions, so the effect is checked without waiting.
    sheet->sharingSwitch()->click();
    EXPECT_FALSE(sheet->fromButton()->isVisibleTo(sheet));
    EXPECT_EQ(shown(sheet->actionButton()), s("Close"));
}

TEST_F(SheetWidget, ARefusedSwitchStaysOff)
{
    fakes_->consented = false;
    LocationSharingSheet* sheet = open(std::nullopt, {});
    sheet->sharingSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return fakes_->consentAsked == 1; }));
    // The question is counted before its answer is handed back. The pending events are let through
    // here, so that the switch has had its chance to change before it is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->sharingSwitch()->isChecked());
    EXPECT_FALSE(sheet->fromButton()->isVisibleTo(sheet));

    // Without other members there is no "Share with".
    fakes_->agree = true;
    // The same sheet is tried again with a dialog that now agrees, so an earlier refusal must not
    // block a later attempt.
    sheet->sharingSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->sharingSwitch()->isChecked(); }));
    EXPECT_TRUE(sheet->shareWithChips().empty());
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        EXPECT_NE(label->text(), s("Share with"));
}

TEST_F(SheetWidget, TheButtonSpinsWhileSavingAndTheSheetClosesOnSuccess)
{
    TestGate gate;
    fakes_->gate = &gate;
    // With a record that is on and has an hour left, the sheet opens switched on, so the first
    // press of the button already saves.
    LocationSharingSheet* sheet = open(record(true, 3600));
    QPushButton* button = sheet->actionButton();
    button->click();
    // The gate holds the save back, which keeps the sheet in its saving state for the checks
    // below. The button is disabled so that it cannot be pressed twice, and its text gives way to
    // the spinner.
    ASSERT_TRUE(waitUntil([&] { return sheet->state().isSaving(); }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(sheet->findChild<Spinner*>(s("locationSharingSpinner"))->isVisibleTo(sheet));
    gate.open();
    // The sheet's result arrives when it closes, so this waits for the closing and not just for
    // the save.
    ASSERT_TRUE(waitUntil([&] { return outcome_->done; }));
    EXPECT_EQ(fakes_->saved.size(), 1);
}

TEST_F(SheetWidget, AFailedSaveLeavesTheSheetOpenWithItsButton)
{
    TestGate gate;
    fakes_->gate = &gate;
    fakes_->failure = s("offline");
    LocationSharingSheet* sheet = open(record(true, 3600));
    sheet->actionButton()->click();
    // The failure is let out only after saving was seen to begin, so the checks at the end show
    // the button coming back from its busy state.
    ASSERT_TRUE(waitUntil([&] { return sheet->state().isSaving(); }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !fakes_->banners.isEmpty(); }));
    EXPECT_EQ(fakes_->banners, QStringList {s("Failed to save location settings: offline")});
    // Gives a closing that might follow the banner the time to happen before the sheet is expected
    // to be still open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome_->done);
    EXPECT_TRUE(sheet->actionButton()->isEnabled());
    EXPECT_EQ(shown(sheet->actionButton()), s("Save & start sharing"));
    EXPECT_FALSE(sheet->findChild<Spinner*>(s("locationSharingSpinner"))->isVisibleTo(sheet));
}

TEST_F(SheetWidget, TheConsentDialogSaysWhatTheAppDoesAndOnlyAgreeingCounts)
{
    struct Case {
        const char* press;
        bool agreed;
    };
    for (const Case& c : {Case {"I agree", true}, Case {"Cancel", false}}) {
        SCOPED_TRACE(c.press);
        QString title;
        QString message;
        QStringList buttons;
        // Starts as true, so the false expected below can only have come from the dialog.
        bool dismissible = true;
        // Stands in for the person: it notes what the dialog shows and then presses the button
        // named by the case.
        setAppDialogResponder([&](AppDialog& dialog) {
            title = dialog.title();
            message = dialog.messageLabel()->text();
            dismissible = dialog.isDismissible();
            QPushButton* press = nullptr;
            for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                buttons << b->text();
                if (b->text() == s(c.press))
                    press = b;
            }
            // Leaves only this lambda, not the test, and keeps a missing button from being clicked
            // through a null pointer.
            ASSERT_NE(press, nullptr);
            press->click();
        });
        // Uses the real services, because here the wording of the real dialog is under test and
        // not the fake answer.
        const LocationSharingSheetServices standard = LocationSharingSheetServices::standard(&window_);
        EXPECT_EQ(await(standard.askConsent()), c.agreed);
        EXPECT_EQ(title, s("Share your location with group members?"));
        EXPECT_EQ(message,
            s("Your GPS position will be sent to this app's servers every few minutes and shown on the map to the "
              "members you choose.\n\nSharing runs while the Location screen is open, until your chosen end time.\n\n"
              "You can stop at any time from the Location screen. Your position is removed when sharing ends."));
        EXPECT_EQ(buttons, (QStringList {s("Cancel"), s("I agree")}));
        // The dialog cannot be waved away, so the answer has to come from one of its two buttons.
        EXPECT_FALSE(dismissible);
    }
}

} // namespace

} // namespace location_sharing_sheet_test
