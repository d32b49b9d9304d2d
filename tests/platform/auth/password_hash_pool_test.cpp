#include "platform/auth/local/password_hash_pool.h"

#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using platform::PasswordHashPool;
using testing_support::waitUntil;

namespace {

// One piece of work: it takes its place, notes that in `order`, and holds
// the place until the test lets it go.
struct Job {
    QString name;
    std::optional<PasswordHashPool::Place> place;
    QString error;
    bool placed() const { return place.has_value(); }
};

struct PoolFixture {
    std::shared_ptr<PasswordHashPool> pool;
    std::vector<QString> order;
    std::vector<std::shared_ptr<Job>> jobs;

    explicit PoolFixture(int threads)
        : pool(std::make_shared<PasswordHashPool>(threads))
    {
    }

    static QCoro::Task<> takeInto(std::shared_ptr<PasswordHashPool> pool, QStringList shares, bool needsThread,
        std::shared_ptr<Job> job, std::vector<QString>* order)
    {
        try {
            auto place = co_await pool->take(shares, needsThread);
            order->push_back(job->name);
            job->place.emplace(std::move(place));
        } catch (const platform::ServiceError& e) {
            job->error = e.code();
        }
    }

    std::shared_ptr<Job> start(const QString& name, QStringList shares, bool needsThread = true)
    {
        auto job = std::make_shared<Job>();
        job->name = name;
        jobs.push_back(job);
        takeInto(pool, std::move(shares), needsThread, job, &order);
        return job;
    }

    // Lets the jobs holding a place go, one at a time, until none is left
    // waiting; the order they had their places in.
    std::vector<QString> drain()
    {
        const auto anyPlaced = [&] { return std::any_of(jobs.begin(), jobs.end(), [](const auto& j) { return j->placed(); }); };
        while (waitUntil(anyPlaced, 500)) {
            for (auto& j : jobs) {
                if (j->placed()) {
                    j->place.reset();
                    break;
                }
            }
        }
        return order;
    }
};

QStringList shares(const char* address, const char* requester)
{
    return {QStringLiteral("address:") + QLatin1String(address), QStringLiteral("requester:") + QLatin1String(requester)};
}

} // namespace

// Many attempts on one address do not queue ahead of one on another: each
// address has one place at a time, and the waiting ones take turns.
TEST(PasswordHashPool, WaitingWorkTakesTurnsAcrossAddressesNotInOrderOfArrival)
{
    PoolFixture f(1);
    auto running = f.start(QStringLiteral("first"), shares("x", "c0"));
    ASSERT_TRUE(running->placed()) << "a free pool gives its place at once";
    for (int i = 1; i <= 4; ++i)
        f.start(QStringLiteral("x%1").arg(i), shares("x", qPrintable(QStringLiteral("c%1").arg(i))));
    f.start(QStringLiteral("victim"), shares("v", "c9"));
    EXPECT_EQ(f.pool->waitingCount(), 5);

    const auto order = f.drain();
    // x1 came before the victim; the other three of x wait behind it.
    const std::vector<QString> expected {QStringLiteral("first"), QStringLiteral("x1"), QStringLiteral("victim"), QStringLiteral("x2"),
        QStringLiteral("x3"), QStringLiteral("x4")};
    EXPECT_EQ(order, expected);
}

// At most one piece of work of an address, and of a requester, at a time,
// however many threads are free; other shares go on meanwhile.
TEST(PasswordHashPool, OneAddressAndOneRequesterHoldOnePlaceAtATime)
{
    struct Case {
        const char* name;
        QStringList first;
        QStringList second;
        bool secondWaits;
    };
    const Case cases[] = {
        {"same address, other requesters", shares("x", "a"), shares("x", "b"), true},
        {"same requester, other addresses", shares("x", "a"), shares("y", "a"), true},
        {"nothing shared", shares("x", "a"), shares("y", "b"), false},
        {"no shares named", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolFixture f(4);
        auto first = f.start(QStringLiteral("first"), c.first);
        auto second = f.start(QStringLiteral("second"), c.second);
        QCoreApplication::processEvents();
        EXPECT_TRUE(first->placed());
        EXPECT_EQ(second->placed(), !c.secondWaits);
        first->place.reset();
        EXPECT_TRUE(waitUntil([&] { return second->placed(); }, 1000)) << "the second has its place once the first is done";
        EXPECT_EQ(f.pool->threadsInUse(), 1);
    }
}

// The wait that stands in for an unknown address's hash holds no thread:
// it waits for one to be free, as a real check would, but leaves it to the
// next, and it holds its address all the same.
TEST(PasswordHashPool, WorkWithoutAThreadHoldsItsSharesButNoThread)
{
    PoolFixture f(1);
    auto hashing = f.start(QStringLiteral("hashing"), shares("known", "a"));
    const qint64 given = f.pool->threadPlacesGiven();
    auto standIn = f.start(QStringLiteral("stand-in"), shares("unknown1", "b"), false);
    auto real = f.start(QStringLiteral("real"), shares("known2", "c"));
    auto sameAddress = f.start(QStringLiteral("same address"), shares("unknown1", "d"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(standIn->placed()) << "the pool is full, as a known address would find it";

    hashing->place.reset();
    EXPECT_TRUE(waitUntil([&] { return standIn->placed() && real->placed(); }, 1000)) << "the one thread freed serves both";
    EXPECT_EQ(f.pool->threadsInUse(), 1);
    EXPECT_EQ(f.pool->threadPlacesGiven(), given + 1);
    EXPECT_FALSE(sameAddress->placed()) << "its address is held by the stand-in";

    real->place.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sameAddress->placed());
    standIn->place.reset();
    EXPECT_TRUE(waitUntil([&] { return sameAddress->placed(); }, 1000));
}

TEST(PasswordHashPool, WaitersFailWhenThePoolStops)
{
    PoolFixture f(1);
    auto running = f.start(QStringLiteral("running"), shares("x", "a"));
    auto waiting = f.start(QStringLiteral("waiting"), shares("y", "b"));
    f.pool->stop();
    EXPECT_EQ(waiting->error, QStringLiteral("unavailable"));
    EXPECT_FALSE(waiting->placed());
    running->place.reset();
    EXPECT_EQ(f.start(QStringLiteral("late"), shares("z", "c"))->error, QStringLiteral("unavailable"));
}
