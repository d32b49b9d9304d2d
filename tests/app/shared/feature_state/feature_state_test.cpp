/*
 * Checks the budget, mute and timer state that UserRepository keeps for the signed-in account.
 * Most of it lives in fields of the user's document, while closed budget months are documents in a
 * collection below it. Tests plant raw fields and read them through the repository, or save
 * through it and inspect what was stored, with care for values of the wrong form. The clock is
 * fixed to kNow, so mutes can be placed exactly before or after the present.
 */
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "platform/auth/local/local_auth.h"
#include "platform/docstore/field_value.h"
#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace feature_state_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// A whole second, so times derived from it convert to milliseconds and back without loss: kNow
// plus 3600 seconds is 1750003600000 ms.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Builds a document from literals and can be nested for map fields. The C++ type of each literal
// decides the stored type, which matters here: 5 is stored as an integer and 5.0 as a double. If a
// key is given twice, the later value wins.
docstore::Map fieldsOf(std::initializer_list<std::pair<const char*, docstore::Value>> pairs)
{
    docstore::Map m;
    for (const auto& [k, v] : pairs)
        m[QString::fromLatin1(k)] = v;
    return m;
}

// A store and an account service with one signed-in account; "now" is fixed.
class FeatureStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A fatal failure here leaves SetUp at once, and the test body is then skipped. TearDown
        // still runs, so it must cope with a set-up that stopped halfway.
        ASSERT_TRUE(authDir_.isValid());
        platform::LocalAuth::Options options;
        options.dataDirectory = authDir_.path();
        // SetUp creates an account for every test, so a costly password hash would slow down each
        // of them.
        options.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        // Finishes at once without sending anything, so creating an account needs no mail service.
        options.mailSender = [](platform::AccountMail) -> QCoro::Task<> { co_return; };
        auth_ = std::make_shared<platform::LocalAuth>(options);
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        uid_ = await(auth_->createUserWithEmailAndPassword(QStringLiteral("me@example.com"), QStringLiteral("long enough secret 42"))).uid;
        // Fixed last, so the account above is created with the clock as it was.
        Clock::setFixed(kNow);
    }
    void TearDown() override
    {
        // The fixed time is not part of the fixture object, so it would leak into later tests of
        // the same binary if it were not reset.
        Clock::reset();
        AppFixture::TearDown();
    }

    QString userPath() const { return QStringLiteral("users/") + uid_; }
    docstore::Map me() { return read(userPath()); }
    // Leaves uid_ alone, so me() can still read the account's document afterwards.
    void signOut() { await(auth_->signOut()); }

    UserRepository repo;
    QTemporaryDir authDir_;
    QString uid_;
};

TEST_F(FeatureStateTest, SignedOutReadersGiveDefaultsAndWritersWriteNothing)
{
    // Planted so that there is something to find: a reader that ignored the sign-out would return
    // the threshold 0.5 and a timer state.
    put(userPath(), fieldsOf({{"budgetAlertThreshold", 0.5}, {"timerSetH", 1}}));
    signOut();
    EXPECT_EQ(await(repo.getBudgetLimits()), UserRepository::BudgetLimits{});
    EXPECT_EQ(await(repo.getBudgetSettings()), UserRepository::BudgetSettings{});
    EXPECT_EQ(await(repo.getSpendingCache()), std::nullopt);
    EXPECT_TRUE(await(repo.getBudgetHistory()).empty());
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("t1"))), std::nullopt);
    EXPECT_EQ(await(repo.getTodoGlobalMuteEnd()), std::nullopt);
    EXPECT_EQ(await(repo.getTimerState()), std::nullopt);

    await(repo.saveBudgetLimits({{QStringLiteral("FOOD"), 1}}, {}));
    await(repo.saveBudgetSettings(0.9, false));
    await(repo.saveSpendingCache({}));
    await(repo.saveBudgetHistoryMonth(QStringLiteral("2025-01"), {}));
    await(repo.setTodoTaskMute(QStringLiteral("t1"), kNow.addDays(1)));
    await(repo.setTodoGlobalMute(kNow.addDays(1)));
    // Signed out, this returns quietly; with an account but no document it fails with not-found,
    // as a later test shows.
    await(repo.clearTodoGlobalMute());
    await(repo.saveTimerState({}));
    EXPECT_EQ(me(), fieldsOf({{"budgetAlertThreshold", 0.5}, {"timerSetH", 1}}));
    // The months are separate documents that me() does not show, so they need a check of their
    // own.
    EXPECT_TRUE(await(store().collection(userPath() + QStringLiteral("/budgetHistory")).get()).empty());
}

TEST_F(FeatureStateTest, BudgetLimitsReplaceTheStoredMapsWhole)
{
    EXPECT_EQ(await(repo.getBudgetLimits()), UserRepository::BudgetLimits{});
    // Mixes integers and fractions on purpose: both have to read back as doubles.
    put(userPath(), fieldsOf({{"budgetLimits", fieldsOf({{"FOOD", 300}, {"HOME", 120.5}})}, {"budgetPlanned", fieldsOf({{"FOOD", 250}})}}));
    const UserRepository::BudgetLimits stored = await(repo.getBudgetLimits());
    EXPECT_EQ(stored.limits, (QMap<QString, double>{{QStringLiteral("FOOD"), 300.0}, {QStringLiteral("HOME"), 120.5}}));
    EXPECT_EQ(stored.planned, (QMap<QString, double>{{QStringLiteral("FOOD"), 250.0}}));

    // Leaves out FOOD and passes no planned amounts. Merging into the stored maps would keep FOOD
    // at 300 and planned at 250, so both must be gone afterwards.
    await(repo.saveBudgetLimits({{QStringLiteral("HOME"), 100}}, {}));
    const UserRepository::BudgetLimits after = await(repo.getBudgetLimits());
    EXPECT_EQ(after.limits, (QMap<QString, double>{{QStringLiteral("HOME"), 100.0}}));
    EXPECT_TRUE(after.planned.isEmpty());
    EXPECT_FALSE(me().at(QStringLiteral("budgetLimits")).toMap().count(QStringLiteral("FOOD")));
    EXPECT_TRUE(me().at(QStringLiteral("updatedAt")).isTimestamp());

    // A value of another form is skipped by itself: the next whole-map save
    // must not wipe the valid entries beside it.
    put(userPath(), fieldsOf({{"budgetLimits", fieldsOf({{"FOOD", "lots"}, {"HOME", 120}, {"PETS", true}})},
                                {"budgetPlanned", fieldsOf({{"FOOD", 1}, {"HOME", fieldsOf({{"x", 1}})}})}}));
    // Text, a boolean and a nested map are not amounts. From limits only HOME at 120 remains, and
    // from planned only FOOD at 1.
    const UserRepository::BudgetLimits mixed = await(repo.getBudgetLimits());
    EXPECT_EQ(mixed.limits, (QMap<QString, double>{{QStringLiteral("HOME"), 120.0}}));
    EXPECT_EQ(mixed.planned, (QMap<QString, double>{{QStringLiteral("FOOD"), 1.0}}));
    // A field that is not a map reads as empty without emptying the other.
    put(userPath(), fieldsOf({{"budgetLimits", "lots"}, {"budgetPlanned", fieldsOf({{"FOOD", 1}})}}));
    const UserRepository::BudgetLimits half = await(repo.getBudgetLimits());
    EXPECT_TRUE(half.limits.isEmpty());
    EXPECT_EQ(half.planned, (QMap<QString, double>{{QStringLiteral("FOOD"), 1.0}}));
}

TEST_F(FeatureStateTest, BudgetSettingsDefaultEachValueByItself)
{
    struct Case {
        const char* what;
        docstore::Map stored;
        UserRepository::BudgetSettings expected;
    };
    // Each value falls back alone: an unusable threshold gives 0.8 without disturbing a stored
    // rollover of false, and a missing rollover gives true without disturbing a stored threshold.
    // The integer 1 counts as the threshold 1.0.
    const Case cases[] = {
        {"nothing stored", {}, {0.8, true}},
        {"integer threshold, no rollover", fieldsOf({{"budgetAlertThreshold", 1}}), {1.0, true}},
        {"both stored", fieldsOf({{"budgetAlertThreshold", 0.65}, {"budgetRolloverEnabled", false}}), {0.65, false}},
        {"threshold of another form", fieldsOf({{"budgetAlertThreshold", "high"}, {"budgetRolloverEnabled", false}}), {0.8, false}},
    };
    for (const Case& c : cases) {
        put(userPath(), c.stored);
        EXPECT_EQ(await(repo.getBudgetSettings()), c.expected) << c.what;
    }

    // This put has to replace the whole document, since the last case left a rollover flag that
    // would break the exact comparison below.
    put(userPath(), fieldsOf({{"budgetAlertThreshold", 0.7}}));
    await(repo.saveBudgetSettings(std::nullopt, std::nullopt));
    EXPECT_EQ(me(), fieldsOf({{"budgetAlertThreshold", 0.7}})) << "nothing given, nothing written";
    // An absent argument means "leave as stored": the threshold of 0.7 must survive a save that
    // gives just the rollover flag.
    await(repo.saveBudgetSettings(std::nullopt, false));
    EXPECT_EQ(me().at(QStringLiteral("budgetAlertThreshold")).toDouble(), 0.7);
    // The fallback is true, the opposite of what was saved, so a stored value that is not a
    // boolean fails the check as well.
    EXPECT_FALSE(me().at(QStringLiteral("budgetRolloverEnabled")).toBool(true));
    EXPECT_TRUE(me().count(QStringLiteral("updatedAt")));
}

TEST_F(FeatureStateTest, TheSpendingCacheIsReplacedWhole)
{
    const docstore::Map twoMonths = fieldsOf({{"months",
        fieldsOf({{"2025-01", fieldsOf({{"FOOD", 12.5}})}, {"2025-02", fieldsOf({{"FOOD", 3}, {"HOME", 40}})}})}});
    await(repo.saveSpendingCache(twoMonths));
    EXPECT_EQ(await(repo.getSpendingCache()), twoMonths);

    // Drops January and, within February, the FOOD entry. A merge at either level would leave one
    // of them behind and make the comparison fail.
    const docstore::Map oneMonth = fieldsOf({{"months", fieldsOf({{"2025-02", fieldsOf({{"HOME", 41}})}})}});
    await(repo.saveSpendingCache(oneMonth));
    EXPECT_EQ(await(repo.getSpendingCache()), oneMonth);

    // Text in place of the map counts as no cache at all.
    put(userPath(), fieldsOf({{"spendingCache", "stale"}}));
    EXPECT_EQ(await(repo.getSpendingCache()), std::nullopt);
}

TEST_F(FeatureStateTest, BudgetHistoryListsTheLatest24MonthsNewestFirst)
{
    // Writes 30 months, 2023-01 to 2025-06, each with a total of ten times its index. The
    // zero-padded year-month keys sort as text in the order of time.
    for (int i = 0; i < 30; ++i) {
        const QString month = QDate(2023, 1, 1).addMonths(i).toString(QStringLiteral("yyyy-MM"));
        await(repo.saveBudgetHistoryMonth(month,
            fieldsOf({{"month", month}, {"totalSpend", 10.0 * i}, {"totalBudget", 500}, {"perCategory", fieldsOf({{"FOOD", 10.0 * i}})},
                {"budgetLimits", fieldsOf({{"FOOD", 500}})}, {"closedAt", docstore::FieldValue::serverTimestamp()}})));
    }
    const std::vector<docstore::Map> history = await(repo.getBudgetHistory());
    ASSERT_EQ(history.size(), 24u);
    // The id is not among the saved fields; the reader adds it from the document's key. The newest
    // month has index 29, hence the total of 290. The 24th from the end has index 6, which is
    // 2023-07.
    EXPECT_EQ(history.front().at(QStringLiteral("id")).toString(), QStringLiteral("2025-06"));
    EXPECT_EQ(history.front().at(QStringLiteral("totalSpend")).toDouble(), 290.0);
    EXPECT_TRUE(history.front().at(QStringLiteral("closedAt")).isTimestamp());
    EXPECT_EQ(history.back().at(QStringLiteral("id")).toString(), QStringLiteral("2023-07"));
    EXPECT_EQ(history.back().at(QStringLiteral("month")).toString(), QStringLiteral("2023-07"));

    // A month written again is replaced whole, without updatedAt; a key that
    // is not one path segment is refused quietly.
    await(repo.saveBudgetHistoryMonth(QStringLiteral("2025-06"), fieldsOf({{"month", "2025-06"}, {"totalSpend", 1}})));
    EXPECT_EQ(read(userPath() + QStringLiteral("/budgetHistory/2025-06")), fieldsOf({{"month", "2025-06"}, {"totalSpend", 1}}));
    await(repo.saveBudgetHistoryMonth(QStringLiteral("2025/07"), fieldsOf({{"month", "2025-07"}})));
    // Still 30: the second save of 2025-06 reused its document, and the key with a slash created
    // none.
    EXPECT_EQ(await(store().collection(userPath() + QStringLiteral("/budgetHistory")).get()).size(), 30);
}

TEST_F(FeatureStateTest, TaskMutesEndInTheFutureAndClearOneTaskAtATime)
{
    await(repo.setTodoTaskMute(QStringLiteral("t1"), kNow.addSecs(3600)));
    await(repo.setTodoTaskMute(QStringLiteral("t2"), kNow.addSecs(7200)));
    await(repo.setTodoTaskMute(QStringLiteral("past"), kNow.addSecs(-1)));
    // Each mute is stored as a whole number of milliseconds under its task's id.
    EXPECT_EQ(me().at(QStringLiteral("todoTaskMutes")).toMap().at(QStringLiteral("t1")).toInteger(), kNow.addSecs(3600).toMSecsSinceEpoch());
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("t1"))), kNow.addSecs(3600));
    // A mute that has already ended reads the same as one that was never set, so callers need not
    // compare times themselves.
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("past"))), std::nullopt);
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("unknown"))), std::nullopt);

    await(repo.clearTodoTaskMute(QStringLiteral("t1")));
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("t1"))), std::nullopt);
    // The clear must touch a single key; writing back an empty map would unmute t2 as well.
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("t2"))), kNow.addSecs(7200));
    EXPECT_FALSE(me().at(QStringLiteral("todoTaskMutes")).toMap().count(QStringLiteral("t1")));

    // Text is no end time, but a double holding whole milliseconds is accepted. Values of this
    // size fit a double exactly, so t4 reads back as precisely 60 seconds after kNow.
    put(userPath(), fieldsOf({{"todoTaskMutes", fieldsOf({{"t3", "tomorrow"}, {"t4", double(kNow.addSecs(60).toMSecsSinceEpoch())}})}}));
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("t3"))), std::nullopt);
    EXPECT_EQ(await(repo.getTodoTaskMuteEnd(QStringLiteral("t4"))), kNow.addSecs(60));
}

TEST_F(FeatureStateTest, TheGlobalMuteIsATimestampAndItsClearNeedsTheDocument)
{
    // SetUp creates an account but no document. Clearing must report that and must not create an
    // empty document as a side effect, whereas the set below does create it.
    EXPECT_EQ(errorCodeOf(repo.clearTodoGlobalMute()), QStringLiteral("not-found"));
    EXPECT_FALSE(exists(userPath()));

    await(repo.setTodoGlobalMute(kNow.addDays(2)));
    EXPECT_TRUE(me().at(QStringLiteral("todoGlobalMutedUntil")).isTimestamp());
    EXPECT_EQ(await(repo.getTodoGlobalMuteEnd()), kNow.addDays(2));
    await(repo.clearTodoGlobalMute());
    // The field is removed rather than set to null.
    EXPECT_FALSE(me().count(QStringLiteral("todoGlobalMutedUntil")));
    EXPECT_EQ(await(repo.getTodoGlobalMuteEnd()), std::nullopt);

    await(repo.setTodoGlobalMute(kNow.addSecs(-5)));
    EXPECT_EQ(await(repo.getTodoGlobalMuteEnd()), std::nullopt);
}

TEST_F(FeatureStateTest, TimerStateNeedsASettingOrStopwatchTimeAndWholeNumbers)
{
    struct Case {
        const char* what;
        docstore::Map stored;
        std::optional<UserRepository::TimerState> expected;
    };
    // Starts from the default state and changes one field, so a match also proves that absent or
    // null keys read as the defaults.
    UserRepository::TimerState stopwatchOnly;
    stopwatchOnly.swBaseElapsedMs = 5000;
    UserRepository::TimerState setOnly;
    setOnly.setM = 5;
    // A state exists once a setting or a stopwatch time is stored; the remaining seconds alone are
    // not enough. Null neighbours are tolerated and 5.0 counts as 5. Unlike the budget maps, one
    // bad value discards the whole state: "five" beside a valid hour gives nothing, and 12.5 is
    // not rounded.
    const Case cases[] = {
        {"no timer keys", fieldsOf({{"timerRemainingSeconds", 3}}), std::nullopt},
        {"stopwatch time only", fieldsOf({{"swBaseElapsedMs", 5000}}), stopwatchOnly},
        {"a setting with null neighbours", fieldsOf({{"timerSetH", nullptr}, {"timerSetM", 5.0}, {"swBaseElapsedMs", 0}}), setOnly},
        {"a value of another form", fieldsOf({{"timerSetH", 1}, {"timerSetM", "five"}}), std::nullopt},
        {"a fraction", fieldsOf({{"swBaseElapsedMs", 12.5}}), std::nullopt},
    };
    for (const Case& c : cases) {
        put(userPath(), c.stored);
        EXPECT_EQ(await(repo.getTimerState()), c.expected) << c.what;
    }

    // The values are positional, so their order must follow the struct. The sixth one is checked
    // below as timerExpiresAtMs.
    const UserRepository::TimerState running{0, 25, 0, 1200, kNow.toMSecsSinceEpoch(), kNow.addSecs(1500).toMSecsSinceEpoch(), 0};
    await(repo.saveTimerState(running));
    EXPECT_EQ(await(repo.getTimerState()), running);
    EXPECT_EQ(me().at(QStringLiteral("timerExpiresAtMs")).toInteger(), kNow.addSecs(1500).toMSecsSinceEpoch());
    // Numbers have to be written as integers even when they are zero.
    EXPECT_TRUE(me().at(QStringLiteral("timerSetH")).isInteger());
}

} // namespace

} // namespace feature_state_test
