#include "app/shared/services/live_reload.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/changed_elsewhere.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace live_reload_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;

namespace {

// A store on a file of its own; a second client on the same file writes as
// another device would.
class LiveReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        engine_ = std::make_shared<SwitchableEngine>(dir_.filePath(u"live.db"_s));
        store_ = std::make_shared<docstore::DocumentStore>(engine_);
        other_ = std::make_unique<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir_.filePath(u"live.db"_s)));
        put(*store_, u"groups/g1"_s, 1);
        put(*store_, u"groups/g1/expenses/e1"_s, 10);
    }

    static void put(docstore::DocumentStore& store, const QString& path, int amount)
    {
        await(store.doc(path).set(docstore::Map {{u"amount"_s, docstore::Value(amount)}}));
    }
    // Lets the listeners deliver what is due, without waiting for a timer.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir dir_;
    std::shared_ptr<SwitchableEngine> engine_;
    std::shared_ptr<docstore::DocumentStore> store_;
    std::unique_ptr<docstore::DocumentStore> other_;
};

} // namespace

TEST_F(LiveReloadTest, AChangeFromElsewhereReloadsPromptlyAndABurstIsFoldedIntoOne)
{
    int reloads = 0;
    QStringList keys;
    LiveReload live([&](const QStringList& changed) {
        ++reloads;
        keys += changed;
    });
    // The interval the screens use: long enough that the writes below
    // all fall inside it, even in a slow build.
    ASSERT_EQ(live.interval(), LiveReload::kDefaultIntervalMs);
    live.watch(store_->doc(u"groups/g1"_s), u"group"_s);
    live.watch(store_->collection(u"groups/g1/expenses"_s), u"expenses"_s);
    settle();
    // The first snapshots are what the screen read.
    EXPECT_EQ(reloads, 0);

    put(*other_, u"groups/g1/expenses/e2"_s, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads == 1; }, 5000));
    EXPECT_EQ(keys, QStringList {u"expenses"_s});

    // Within the interval: changes delivered apart, one reload at its end.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    put(*other_, u"groups/g1"_s, 2);
    QTest::qWait(200);
    put(*other_, u"groups/g1/expenses/e1"_s, 11);
    put(*other_, u"groups/g1/expenses/e3"_s, 5);
    QTest::qWait(200);
    if (sinceFirst.elapsed() < LiveReload::kDefaultIntervalMs - 100) {
        EXPECT_EQ(reloads, 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads == 2; }, 5000));
    QTest::qWait(1500);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(keys, (QStringList {u"expenses"_s, u"group"_s, u"expenses"_s}));

    // Writing what is already there is no change.
    put(*other_, u"groups/g1"_s, 2);
    QTest::qWait(1500);
    EXPECT_EQ(reloads, 2);
}

TEST_F(LiveReloadTest, AFirstSnapshotAfterTheScreensReadCountsAsAChange)
{
    // A networked store's listener may answer after the screen's read, with
    // what was written in between: that first snapshot is not a baseline.
    QStringList reloaded;
    LiveReload live([&](const QStringList& keys) { reloaded += keys; });
    live.watch(store_->doc(u"groups/g1"_s), u"group"_s);
    live.watch(store_->collection(u"groups/g1/expenses"_s), u"expenses"_s);
    live.markRead(u"expenses"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloaded.isEmpty(); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(reloaded, QStringList {u"expenses"_s});

    // Read after its first snapshot: nothing more.
    live.markRead();
    QTest::qWait(200);
    EXPECT_EQ(reloaded, QStringList {u"expenses"_s});
}

TEST_F(LiveReloadTest, AReadAfterListeningCannotMissAWrite)
{
    // The screen reads once every listener has answered: a write just after
    // that is a change, never part of what it took for its read.
    QStringList reloaded;
    LiveReload live([&](const QStringList& keys) { reloaded += keys; });
    live.watch(store_->doc(u"groups/g1"_s), u"group"_s);
    live.watch(store_->collection(u"groups/g1/expenses"_s), u"expenses"_s);
    await(live.listening());
    put(*other_, u"groups/g1/expenses/e2"_s, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloaded.isEmpty(); }, 5000));
    EXPECT_EQ(reloaded, QStringList {u"expenses"_s});
    // Once answered, it is done at once.
    await(live.listening(u"group"_s));
}

TEST_F(LiveReloadTest, ListeningGivesUpOnAListenerThatNeverAnswersAndEndsWithItsOwner)
{
    auto live = std::make_unique<LiveReload>([] { });
    engine_->failReads = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"LiveReload.watch: .*"_s));
    live->watch(store_->collection(u"groups/g1/expenses"_s), u"expenses"_s);
    QElapsedTimer waited;
    waited.start();
    await(live->listening());
    // It waited for the answer rather than giving up at once (a coarse timer
    // may fire a little early).
    EXPECT_GE(waited.elapsed(), LiveReload::kFirstSnapshotWaitMs * 3 / 4);
    engine_->failReads = false;

    // Another that waits when its owner goes is let go, not left hanging.
    engine_->failReads = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"LiveReload.watch: .*"_s));
    live->watch(store_->doc(u"groups/g1"_s), u"group"_s);
    bool done = false;
    auto wait = [](QCoro::Task<> listening, bool& flag) -> QCoro::Task<> {
        co_await std::move(listening);
        flag = true;
    };
    QCoro::Task<> waiting = wait(live->listening(u"group"_s), done);
    QCoreApplication::processEvents();
    live.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 500));
    engine_->failReads = false;
}

TEST_F(LiveReloadTest, ClosedListenersReportNothing)
{
    int reloads = 0;
    {
        LiveReload live([&] { ++reloads; });
        live.setInterval(0);
        live.watch(store_->collection(u"groups/g1/expenses"_s), u"expenses"_s);
        live.watch(store_->doc(u"groups/g1"_s), u"group"_s);
        settle();
        live.unwatch(u"expenses"_s);
        EXPECT_FALSE(live.isWatching(u"expenses"_s));
        put(*other_, u"groups/g1/expenses/e2"_s, 30);
        QTest::qWait(300);
        EXPECT_EQ(reloads, 0);
    }
    // Gone with its owner: a change after that reaches nobody.
    put(*other_, u"groups/g1"_s, 7);
    QTest::qWait(300);
    EXPECT_EQ(reloads, 0);
}

TEST_F(LiveReloadTest, AFormBeingEditedIsNotReloadedButToldOnce)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    BannerQueue::instance().attach(&window);
    struct Detach {
        ~Detach()
        {
            BannerQueue::instance().clear();
            BannerQueue::instance().attach(nullptr);
        }
    } detach;
    int reloads = 0;
    int discarded = 0;
    LiveReload live([&] { ++reloads; });
    live.setInterval(0);
    offerReloadOnChangeElsewhere(&live, [&] { ++discarded; });
    QSignalSpy told(&live, &LiveReload::changedElsewhere);
    live.watch(store_->doc(u"groups/g1"_s));
    settle();

    live.setEditing(true);
    put(*other_, u"groups/g1"_s, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, 5000));
    put(*other_, u"groups/g1"_s, 3);
    QTest::qWait(300);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(live.hasUnshownChange());
    Banner* banner = BannerQueue::instance().current();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), kChangedElsewhereText);

    // Its action leaves the edit and shows the change.
    ASSERT_NE(banner->actionButton(), nullptr);
    banner->actionButton()->click();
    settle();
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(live.hasUnshownChange());
    EXPECT_EQ(BannerQueue::instance().current(), nullptr);
}

TEST_F(LiveReloadTest, EndingAnEditShowsWhatChangedMeanwhile)
{
    int reloads = 0;
    LiveReload live([&] { ++reloads; });
    live.setInterval(0);
    live.watch(store_->doc(u"groups/g1"_s));
    settle();
    live.setEditing(true);
    live.setEditing(false);
    settle();
    EXPECT_EQ(reloads, 0);

    live.setEditing(true);
    put(*other_, u"groups/g1"_s, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.hasUnshownChange(); }, 5000));
    EXPECT_EQ(reloads, 0);
    live.setEditing(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads == 1; }, 2000));
}

TEST_F(LiveReloadTest, AListenerThatCannotStartOrFailsIsLoggedAndHarmless)
{
    int reloads = 0;
    auto live = std::make_unique<LiveReload>([&] { ++reloads; });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"LiveReload.watch: .*"_s));
    live->watch(docstore::DocumentReference(), u"nothing"_s);
    EXPECT_FALSE(live->isWatching(u"nothing"_s));

    engine_->failReads = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"LiveReload.watch: .*"_s));
    live->watch(store_->collection(u"groups/g1/expenses"_s), u"expenses"_s);
    settle();
    QTest::qWait(100);
    engine_->failReads = false;
    live.reset();
    EXPECT_EQ(reloads, 0);
}

} // namespace live_reload_test
