#include "app/shared/services/live_counts.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>
#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace live_counts_test {

using namespace orvello;
using namespace Qt::StringLiterals;
namespace names = live_counts;

namespace {

// Stands in for the features' queries: each open hands its sink here, and
// the count stays open while `open` holds the name.
class LiveCountsTest : public ::testing::Test {
protected:
    void provide(const QString& name)
    {
        LiveCountRegistry::instance().set(name, [this, name](const QString& subject, LiveCountSink sink) {
            subjects[name] = subject;
            sinks[name] = std::move(sink);
            ++opened[name];
            LiveCountSubscription subscription;
            // Dropping the subscription closes the count.
            subscription.keep(std::shared_ptr<void>(nullptr, [this, name](void*) { ++closed[name]; }));
            return subscription;
        });
        provided_ << name;
    }
    void TearDown() override
    {
        for (const QString& name : provided_)
            LiveCountRegistry::instance().remove(name);
    }

    std::map<QString, LiveCountSink> sinks;
    std::map<QString, QString> subjects;
    std::map<QString, int> opened;
    std::map<QString, int> closed;

private:
    QStringList provided_;
};

} // namespace

TEST_F(LiveCountsTest, EachNameFillsItsOwnFiguresInTheOrderNamed)
{
    provide(names::kMyRecipes);
    provide(names::kMyContacts);
    provide(names::kHouseholdTodoLists);
    LiveCounts counts({names::kMyRecipes, names::kMyContacts, names::kHouseholdTodoLists}, u"h1"_s);
    EXPECT_EQ(counts.counts(), (std::vector<int> {0, 0, 0, 0, 0}));
    QSignalSpy changes(&counts, &LiveCounts::changed);
    counts.start();
    EXPECT_EQ(subjects[names::kHouseholdTodoLists], u"h1"_s);

    sinks[names::kMyContacts].figures({4, 1, 2});
    sinks[names::kHouseholdTodoLists].figures({7});
    sinks[names::kMyRecipes].figures({3});
    EXPECT_EQ(counts.counts(), (std::vector<int> {3, 4, 1, 2, 7}));
    EXPECT_EQ(counts.count(names::kMyContacts, 2), 2);
    EXPECT_EQ(counts.total(names::kMyContacts), 7);
    EXPECT_EQ(counts.count(names::kMyTravel), 0);
    EXPECT_EQ(changes.size(), 3);

    // The same figures again change nothing; a short result changes only
    // what it gives, and a long one spills into no other name.
    sinks[names::kMyRecipes].figures({3});
    sinks[names::kMyContacts].figures({5});
    sinks[names::kMyRecipes].figures({8, 9, 9});
    EXPECT_EQ(counts.counts(), (std::vector<int> {8, 5, 1, 2, 7}));
    EXPECT_EQ(changes.size(), 5);
}

TEST_F(LiveCountsTest, ACountThatFailsOrCannotOpenLeavesTheOthersCounting)
{
    provide(names::kMyShoppingLists);
    provide(names::kMyShoppingTemplates);
    LiveCountRegistry::instance().set(names::kMyMenuPlans, [](const QString&, LiveCountSink) -> LiveCountSubscription {
        throw std::runtime_error("unauthenticated");
    });
    // kMyTodoLists has no query at all.
    LiveCounts counts({names::kMyMenuPlans, names::kMyTodoLists, names::kMyShoppingLists, names::kMyShoppingTemplates});
    counts.start();
    LiveCountRegistry::instance().remove(names::kMyMenuPlans);
    ASSERT_TRUE(sinks.contains(names::kMyShoppingLists));
    ASSERT_TRUE(sinks.contains(names::kMyShoppingTemplates));

    sinks[names::kMyShoppingLists].figures({2});
    sinks[names::kMyShoppingLists].failed(u"permission-denied"_s);
    sinks[names::kMyShoppingTemplates].figures({1});
    EXPECT_EQ(counts.counts(), (std::vector<int> {0, 0, 2, 1}));
}

TEST_F(LiveCountsTest, CountsOpenOnceAtTheFirstStartAndCloseWithTheObject)
{
    provide(names::kMyTravel);
    auto counts = std::make_unique<LiveCounts>(QStringList {names::kMyTravel});
    EXPECT_FALSE(counts->started());
    EXPECT_EQ(opened[names::kMyTravel], 0);
    counts->start();
    counts->start();
    EXPECT_TRUE(counts->started());
    EXPECT_EQ(opened[names::kMyTravel], 1);
    EXPECT_EQ(closed[names::kMyTravel], 0);

    const LiveCountSink late = sinks[names::kMyTravel];
    counts.reset();
    EXPECT_EQ(closed[names::kMyTravel], 1);
    // A result still on its way when the counts went reaches nothing.
    late.figures({1, 2, 3});
}

} // namespace live_counts_test
