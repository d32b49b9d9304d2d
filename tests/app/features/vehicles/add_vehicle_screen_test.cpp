// The add-vehicle form: what the registration field keeps while typing,
// when the form refuses a registration, what each failure says, what the
// stored record holds, and that a press while busy starts nothing.
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/features/vehicles/screens/add_vehicle_screen.h"
#include "app/features/vehicles/screens/add_vehicle_state.h"
#include "app/features/vehicles/screens/vehicles_screen.h"
#include "app/features/vehicles/services/dvla_service.h"
#include "app/features/vehicles/vehicles_feature.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/spinner.h"
#include "platform/docstore/errors.h"
#include "platform/core/local/local_app_core.h"
#include "platform/functions/functions.h"
#include "platform/functions/local/local_functions.h"
#include "platform/functions/vehicle_registry_functions.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/app_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace add_vehicle_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::LocalHttpServer;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Noon on 1 June 2026 is the time SetUp gives the clock, so a stored record's dvlaFetchedAt and
// createdAt can be compared with it exactly instead of within a tolerance.
const QDateTime kAddVehicleNow(QDate(2026, 6, 1), QTime(12, 0));

// What the fakes were asked, and how they answer.
struct AddVehicleCalls {
    // Each look-up is noted before the fake waits or throws, so failed and still waiting ones are
    // counted too.
    QStringList lookups;
    struct Add {
        std::optional<QString> nickname;
        DvlaVehicleData data;
        QString registration;
    };
    // An add is noted only once addThrows has let it pass, so an empty list means that no add
    // succeeded.
    std::vector<Add> adds;
    // An empty function means the step succeeds; a set one is expected to throw the failure under
    // test.
    std::function<void()> lookupThrows;
    std::function<void()> addThrows;
    // While set, the look-up waits until it opens.
    std::shared_ptr<testing_support::TestGate> gate;
};

// Both lambdas hold the same calls object, so a test can set a failure or a gate after the screen
// is open and still see what was asked. Their captures live in the lambda and not in the coroutine
// frame, so the backend has to outlive a look-up that waits at the gate.
AddVehicleBackend fakeBackend(std::shared_ptr<AddVehicleCalls> calls)
{
    AddVehicleBackend backend;
    backend.lookup = [calls](QString registration) -> QCoro::Task<QVariantMap> {
        calls->lookups << registration;
        // The local copy of the pointer keeps the gate alive through the wait, even if calls->gate
        // is replaced meanwhile. As the registration is noted before this, a test that sees it in
        // lookups knows that the look-up has begun.
        if (const std::shared_ptr<testing_support::TestGate> gate = calls->gate)
            co_await qCoro(gate.get(), &testing_support::TestGate::opened);
        if (calls->lookupThrows)
            calls->lookupThrows();
        // The answer repeats whatever registration was asked for, so a stored registrationNumber
        // shows which spelling reached the look-up.
        co_return QVariantMap {{u"registrationNumber"_s, registration}, {u"make"_s, u"VAUXHALL"_s},
            {u"engineCapacity"_s, qint64(1364)}, {u"markedForExport"_s, false}};
    };
    backend.addVehicle = [calls](std::optional<QString> nickname, DvlaVehicleData data,
                             QString registration) -> QCoro::Task<QString> {
        if (calls->addThrows)
            calls->addThrows();
        calls->adds.push_back({std::move(nickname), std::move(data), std::move(registration)});
        co_return u"v1"_s;
    };
    return backend;
}

// The screen on the app's navigator, as the vehicles screen pushes it.
class AddVehicleScreenTest : public AppFixture {
protected:
    // The label is a page for the stack to fall back to when the pushed screen closes. The stack
    // has to be shown, because a child widget's isVisible() is true only when its window is
    // visible, and the spinner is checked that way.
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kAddVehicleNow);
        stack_.resize(1280, 800);
        stack_.addWidget(new QLabel(s("vehicles")));
        Navigator::instance().attach(&stack_);
        stack_.show();
    }
    // Some tests end with a screen still open, so the navigator is detached first and the wait
    // then checks that this has ended the pending push. Only after that may the clock and the base
    // fixture be reset. A null pushed_ means the test opened nothing.
    void TearDown() override
    {
        Navigator::instance().attach(nullptr);
        EXPECT_TRUE(waitUntil([this] { return !pushed_ || pushed_->done; }));
        Clock::reset();
        AppFixture::TearDown();
    }

    // The push is started without being waited for, so the caller gets the screen while pushed_
    // records how it ends. Each call replaces pushed_, so it tells of the latest screen only.
    AddVehicleScreen* open(AddVehicleBackend backend)
    {
        auto* screen = new AddVehicleScreen(std::move(backend));
        pushed_ = testing_support::startAwaiting<QVariant>(Navigator::instance().push(screen));
        return screen;
    }
    // The backend keeps the object calls_ points to at this moment; a test that wants a fresh one
    // must replace calls_ before opening the screen.
    AddVehicleScreen* openWithFakes() { return open(fakeBackend(calls_)); }

    // Reads back through the repository's own decoding, so the tests check records as the app
    // would see them, whoever owns them.
    std::vector<VehicleEntry> vehicles()
    {
        return VehicleRepository::vehiclesFromSnapshot(await(store().collection(s("vehicles")).get()));
    }

    // Presses the button and waits until the screen has closed or shows why
    // it stays.
    void press(AddVehicleScreen* screen)
    {
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        // A press that succeeds closes the screen, and its state may go with it while the wait is
        // still polling. The QPointer turns null then, and the condition tests it before use.
        const QPointer<AddVehicleState> state = screen->state();
        // A message counts only once busy has ended, so the checks after a press look at a form
        // that has settled.
        EXPECT_TRUE(waitUntil([&] {
            return pushed_->done || (state && !state->busy() && (state->errorMessage() || state->registrationError()));
        }));
    }

    std::shared_ptr<AddVehicleCalls> calls_ = std::make_shared<AddVehicleCalls>();
    QStackedWidget stack_;
    // Holds done and the value the screen closed with; the value stays empty when it was closed
    // without a result.
    std::shared_ptr<testing_support::Outcome<QVariant>> pushed_;
    // The uid from signUp, empty in tests that sign nobody up.
    QString me_;
};

using AddVehicleStored = AddVehicleScreenTest;

} // namespace

// Real key presses go through the field's validator one at a time, so each row shows the sum of
// many small edits. For "AB12CDEFG" the first eight characters stay and the G finds the field
// full.
TEST(AddVehicleFormatter, KeepsCapitalsDigitsAndSpacesUpToEightWithTheCaretAtTheEnd)
{
    const struct {
        const char* name;
        const char* before;
        int caret;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"lower case becomes capitals", "", 0, "ab12cde", "AB12CDE"},
        {"a hyphen disappears", "", 0, "AB-12", "AB12"},
        {"other punctuation disappears", "", 0, ".a_b!1", "AB1"},
        {"a ninth character is dropped", "", 0, "AB12CDEFG", "AB12CDEF"},
        {"the hint's pattern stays whole", "", 0, "ab12 cde", "AB12 CDE"},
        {"a full field takes nothing more", "AB12 CDE", 8, "x", "AB12 CDE"},
        {"an edit in the middle", "AB12CDE", 2, "x", "ABX12CDE"},
    };
    // Each row gets a new field, so no text or caret is left over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit field;
        field.setValidator(new UpperCaseVrnFormatter(&field));
        field.setText(s(c.before));
        // The caret is placed after setText, which itself moves it to the end.
        field.setCursorPosition(c.caret);
        QTest::keyClicks(&field, s(c.typed));
        EXPECT_EQ(field.text(), s(c.shown));
        // The caret goes to the end even after an edit in the middle: x typed at 2 in "AB12CDE"
        // gives "ABX12CDE" with the caret at 8, not 3.
        EXPECT_EQ(field.cursorPosition(), field.text().size());
        EXPECT_FALSE(field.hasSelectedText());
    }
}

TEST(AddVehicleFormatter, APasteInTheMiddleIsFormattedWholeAndTheCaretGoesToTheEnd)
{
    QLineEdit field;
    field.setValidator(new UpperCaseVrnFormatter(&field));
    field.setText(s("AB12"));
    field.setCursorPosition(2);
    // The insert makes "ABz-é9 q12" in one edit. The hyphen and the é go, as only A to Z, digits
    // and spaces stay, and the rest in capitals is "ABZ9 Q12", exactly eight characters, so the
    // old "12" behind the caret survives.
    field.insert(s("z-é9 q"));
    EXPECT_EQ(field.text(), s("ABZ9 Q12"));
    EXPECT_EQ(field.cursorPosition(), 8);
}

TEST_F(AddVehicleScreenTest, TooShortARegistrationIsRefusedUnderTheFieldAndAsksNothing)
{
    AddVehicleScreen* screen = openWithFakes();
    // Spaces do not count towards the length: these four hold 0, 1, 0 and 1 other characters, all
    // below the two the form wants.
    for (const char* typed : {"", "A", "    ", " 7  "}) {
        SCOPED_TRACE(typed);
        screen->registrationField()->setText(s(typed));
        press(screen);
        // isVisibleTo asks whether the label would show if the screen does, so the answer does not
        // depend on the window.
        EXPECT_TRUE(screen->registrationError()->isVisibleTo(screen));
        EXPECT_EQ(screen->registrationError()->text(), s("Please enter a valid registration number"));
        EXPECT_TRUE(screen->addButton()->isEnabled());
    }
    // The refusal comes before the backend is asked, and the screen stays open for another try.
    EXPECT_TRUE(calls_->lookups.isEmpty());
    EXPECT_FALSE(pushed_->done);

    // Two characters with a space between them are enough; the registry is
    // asked for them without it.
    screen->registrationField()->setText(s("A 1"));
    press(screen);
    EXPECT_EQ(calls_->lookups, QStringList {s("A1")});
    EXPECT_TRUE(pushed_->done);
}

// A missing vehicle has its own sentence, other function errors show their message after "DVLA
// lookup failed: ", and the rest follow "Error: ", a store error with its code in front of its
// message.
TEST_F(AddVehicleScreenTest, EachFailureHasItsWordsAboveTheButtonAndTheFormStaysAsTyped)
{
    const struct {
        const char* name;
        std::function<void()> lookupThrows;
        std::function<void()> addThrows;
        const char* shown;
    } cases[] = {
        {"the registry lacks the vehicle",
            [] { throw platform::FunctionsError(s("not-found"), s("No such vehicle")); }, {},
            "Vehicle not found — check the registration"},
        {"the registry cannot be asked",
            [] { throw platform::FunctionsError(s("unavailable"), s("This service is not set up on this installation (lookupVehicle).")); },
            {}, "DVLA lookup failed: This service is not set up on this installation (lookupVehicle)."},
        {"the answer cannot be read", [] { throw DvlaAnswerTypeError("make is not a text."); }, {},
            "Error: make is not a text."},
        {"the write fails after the look-up", {},
            [] { throw docstore::StoreError(s("unavailable"), s("The store is offline.")); },
            "Error: unavailable: The store is offline."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row starts the counts at zero; it must be in place before the
        // screen is opened.
        calls_ = std::make_shared<AddVehicleCalls>();
        calls_->lookupThrows = c.lookupThrows;
        calls_->addThrows = c.addThrows;
        AddVehicleScreen* screen = openWithFakes();
        QTest::keyClicks(screen->registrationField(), s("ab12 cde"));
        QTest::keyClicks(screen->nicknameField(), s("Van"));
        press(screen);

        EXPECT_TRUE(screen->errorMessage()->isVisibleTo(screen));
        EXPECT_EQ(screen->errorMessage()->text(), s(c.shown));
        // The look-up is asked without the space although the field goes on showing "AB12 CDE".
        EXPECT_EQ(calls_->lookups, QStringList {s("AB12CDE")});
        // This holds for the failed write as well, because the fake throws before it notes the
        // add.
        EXPECT_TRUE(calls_->adds.empty());
        EXPECT_FALSE(pushed_->done);
        EXPECT_EQ(Navigator::instance().top(), screen);
        EXPECT_TRUE(screen->addButton()->isEnabled());
        EXPECT_EQ(screen->addButton()->text(), s("Add Vehicle"));
        EXPECT_EQ(screen->registrationField()->text(), s("AB12 CDE"));
        EXPECT_EQ(screen->nicknameField()->text(), s("Van"));
        // Closing the form and waiting for its push to end lets the next row start from the
        // placeholder page, with no older push left pending when pushed_ is replaced.
        Navigator::instance().close(screen);
        EXPECT_TRUE(waitUntil([this] { return pushed_->done; }));
    }
}

TEST_F(AddVehicleScreenTest, TypingAfterAFailureTakesTheMessageAway)
{
    calls_->lookupThrows = [] { throw platform::FunctionsError(s("not-found"), s("No such vehicle")); };
    AddVehicleScreen* screen = openWithFakes();
    QTest::keyClicks(screen->registrationField(), s("ZZ99ZZZ"));
    press(screen);
    // Without a visible message the later checks would prove nothing, so the test stops here if
    // there is none.
    ASSERT_TRUE(screen->errorMessage()->isVisibleTo(screen));

    // The nickname is not the registration: its edits leave the message.
    QTest::keyClicks(screen->nicknameField(), s("x"));
    EXPECT_TRUE(screen->errorMessage()->isVisibleTo(screen));
    QTest::keyClick(screen->registrationField(), Qt::Key_Backspace);
    EXPECT_FALSE(screen->errorMessage()->isVisibleTo(screen));
    // The state has dropped the message too; the label is not merely hidden.
    EXPECT_FALSE(screen->state()->errorMessage().has_value());
}

TEST_F(AddVehicleScreenTest, ASecondPressWhileBusyStartsNothingAndTheButtonShowsItsSpinner)
{
    // The closed gate holds the first look-up open, so the busy state lasts as long as the test
    // needs it.
    calls_->gate = std::make_shared<testing_support::TestGate>();
    AddVehicleScreen* screen = openWithFakes();
    QTest::keyClicks(screen->registrationField(), s("AB12CDE"));
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    // Once the look-up is noted, the first press has passed the form's checks and the state can be
    // examined while it waits.
    ASSERT_TRUE(waitUntil([this] { return calls_->lookups.size() == 1; }));
    EXPECT_TRUE(screen->state()->busy());
    EXPECT_FALSE(screen->addButton()->isEnabled());
    EXPECT_TRUE(screen->addButton()->text().isEmpty());
    EXPECT_TRUE(screen->busySpinner()->isVisible());

    // Neither a press that reaches the disabled button, nor Enter in a
    // field, nor the state asked directly starts a second look-up.
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    QTest::keyClick(screen->nicknameField(), Qt::Key_Return);
    screen->submit();
    // The state answers false without reaching the backend. A second look-up would wait at the
    // closed gate and be noted in lookups.
    EXPECT_FALSE(await(screen->state()->add(s("AB12CDE"), QString())));
    // Work that the presses may have queued gets its chance to run before the look-ups are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls_->lookups.size(), 1);

    calls_->gate->open();
    ASSERT_TRUE(waitUntil([this] { return pushed_->done; }));
    // The first press still runs to its end after the refused ones: one add, and the screen closes
    // with true.
    EXPECT_EQ(pushed_->value, std::optional<QVariant>(QVariant(true)));
    EXPECT_EQ(calls_->adds.size(), 1u);
}

TEST_F(AddVehicleStored, TheHintsPatternIsStoredWithoutItsSpaceWithTheRegistryDataAndTheScreenClosesWithTrue)
{
    me_ = signUp(s("me@example.com")).uid;
    AddVehicleBackend backend = fakeBackend(calls_);
    // Only the look-up stays a fake. The app's own add writes to the fixture's store, so
    // calls_->adds stays empty here and the record is read back instead.
    backend.addVehicle = AddVehicleBackend::standard().addVehicle;
    AddVehicleScreen* screen = open(std::move(backend));
    QTest::keyClicks(screen->registrationField(), s("ab12 cde"));
    QTest::keyClicks(screen->nicknameField(), s("  Family car "));
    press(screen);

    ASSERT_TRUE(pushed_->done);
    EXPECT_EQ(pushed_->value, std::optional<QVariant>(QVariant(true)));
    const std::vector<VehicleEntry> stored = vehicles();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].uid, me_);
    EXPECT_EQ(stored[0].vrn, s("AB12CDE"));
    // The spaces around the nickname are trimmed, while the one inside it stays.
    EXPECT_EQ(stored[0].customName, std::optional<QString>(s("Family car")));
    EXPECT_FALSE(stored[0].linkedNetWorthItemId.has_value());
    ASSERT_TRUE(stored[0].dvlaData.has_value());
    EXPECT_EQ(stored[0].dvlaData->registrationNumber, s("AB12CDE"));
    EXPECT_EQ(stored[0].dvlaData->make, std::optional<QString>(s("VAUXHALL")));
    EXPECT_EQ(stored[0].dvlaData->engineCapacity, std::optional<qint64>(1364));
    // A false flag is stored as false, which differs from a flag the registry never sent.
    EXPECT_EQ(stored[0].dvlaData->markedForExport, std::optional<bool>(false));
    EXPECT_EQ(stored[0].dvlaFetchedAt, std::optional<QDateTime>(kAddVehicleNow));
    EXPECT_EQ(stored[0].createdAt, kAddVehicleNow);
}

TEST_F(AddVehicleStored, ABlankNicknameStoresNoNameAndTheSameRegistrationTwiceMakesTwoRecords)
{
    me_ = signUp(s("me@example.com")).uid;
    // Both rounds use the same registration, one with a nickname of spaces and one with none.
    // Nothing is cleared between them, so the second add meets the first one's record.
    for (const char* nickname : {"   ", ""}) {
        SCOPED_TRACE(nickname);
        AddVehicleBackend backend = fakeBackend(calls_);
        backend.addVehicle = AddVehicleBackend::standard().addVehicle;
        AddVehicleScreen* screen = open(std::move(backend));
        QTest::keyClicks(screen->registrationField(), s("AB12CDE"));
        QTest::keyClicks(screen->nicknameField(), s(nickname));
        press(screen);
        ASSERT_TRUE(pushed_->done);
    }
    const std::vector<VehicleEntry> stored = vehicles();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].id, stored[1].id);
    for (const VehicleEntry& v : stored) {
        EXPECT_EQ(v.vrn, s("AB12CDE"));
        EXPECT_FALSE(v.customName.has_value());
        // The raw document is read as well, because the decoded entry alone could not tell a
        // missing key from one that is decoded as no name.
        EXPECT_FALSE(read(u"vehicles/"_s + v.id).contains(s("customName")));
    }
}

TEST_F(AddVehicleStored, TheAppsOwnLookUpAsksTheStandInRegistryAndStoresOnlyWhatItKnows)
{
    me_ = signUp(s("me@example.com")).uid;
    // Declared before the core that uses its path, so the directory is removed only after the
    // test's own hold on the core has gone.
    QTemporaryDir settingsDir;
    const auto core = std::make_shared<platform::LocalAppCore>(settingsDir.path(), settingsDir.path(), s("1"));
    // The app's functions as an installation with the registry set up.
    platform::LocalFunctions functions {core, [this] { return platform::CallContext {me_, s("me@example.com"), true}; }};
    LocalHttpServer registry;
    platform::registerVehicleRegistryFunction(functions, core, std::make_shared<platform::QtHttpClient>(),
        platform::fixedVehicleRegistryKey(s("k-123")));
    core->overrideSetting(platform::vehicle_registry::urlSettingKey(), registry.address() + s("/vehicles"));
    // Knows AB12CDE only and answers 404 for anything else, which the form must show as a vehicle
    // not found.
    registry.setHandler([](const LocalHttpServer::Request& request) {
        if (QJsonDocument::fromJson(request.body).object().value(s("registrationNumber")).toString() == u"AB12CDE")
            return LocalHttpServer::Reply::json(R"({"registrationNumber": "AB12CDE", "make": "VAUXHALL",
                "taxStatus": "Taxed", "taxDueDate": "2026-06-20", "engineCapacity": 1364})");
        return LocalHttpServer::Reply::json(R"({"errors": [{"status": "404", "title": "Vehicle Not Found"}]})", 404);
    });

    AddVehicleBackend backend = AddVehicleBackend::standard();
    // The lambda refers to the local functions object, so no look-up may still be running when the
    // test returns.
    backend.lookup = [&functions](QString registration) {
        return DvlaService::lookup(std::move(registration),
            [&functions](QVariantMap request) { return functions.call(DvlaService::kFunctionName, request); });
    };
    // The backend is copied here, because the second form below needs it again.
    AddVehicleScreen* unknown = open(backend);
    QTest::keyClicks(unknown->registrationField(), s("zz99 zzz"));
    press(unknown);
    EXPECT_EQ(unknown->errorMessage()->text(), s("Vehicle not found — check the registration"));
    EXPECT_TRUE(vehicles().empty());
    Navigator::instance().close(unknown);
    ASSERT_TRUE(waitUntil([this] { return pushed_->done; }));
    // Closing from outside gives no result, unlike the true that follows a stored vehicle.
    EXPECT_FALSE(pushed_->value.has_value());

    AddVehicleScreen* known = open(backend);
    QTest::keyClicks(known->registrationField(), s("ab12 cde"));
    press(known);
    ASSERT_TRUE(pushed_->done);
    EXPECT_EQ(pushed_->value, std::optional<QVariant>(QVariant(true)));
    // One request for each form: the 404 was not tried again.
    ASSERT_EQ(registry.requestCount(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(registry.requests().back().body).object().value(s("registrationNumber")).toString(),
        s("AB12CDE"));
    const std::vector<VehicleEntry> stored = vehicles();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0].dvlaData.has_value());
    EXPECT_EQ(stored[0].dvlaData->make, std::optional<QString>(s("VAUXHALL")));
    // The registry's "2026-06-20" becomes midnight local time on that day.
    EXPECT_EQ(stored[0].dvlaData->taxDueDate, std::optional<QDateTime>(QDateTime(QDate(2026, 6, 20), QTime(0, 0))));
    EXPECT_EQ(stored[0].dvlaData->engineCapacity, std::optional<qint64>(1364));
}

TEST_F(AddVehicleScreenTest, TheVehiclesScreensAddButtonOpensTheFormAndGetsItsResult)
{
    registerVehiclesFeature();
    auto* list = new VehiclesScreen;
    list->setStartsOnShow(false);
    // Here pushed_ follows the vehicles screen and not the form, and it is still pending when the
    // test ends; TearDown sees it finished.
    pushed_ = testing_support::startAwaiting<QVariant>(Navigator::instance().push(list));
    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    AddVehicleScreen* form = nullptr;
    // The form is created by the click's handler, so the test finds it as the navigator's top
    // page; the cast gives null, and the wait goes on, while another screen is there.
    ASSERT_TRUE(waitUntil([&] { return (form = qobject_cast<AddVehicleScreen*>(Navigator::instance().top())); }));
    // Closes the form with the value it gives after a successful add, without filling it in.
    EXPECT_TRUE(Navigator::instance().close(form, QVariant(true)));
    EXPECT_TRUE(waitUntil([&] { return Navigator::instance().top() == list; }));
}

} // namespace add_vehicle_screen_test
