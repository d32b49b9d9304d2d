/*
 * Checks how payments and activity entries reach a group's documents and come back. The payment
 * tests write through the repository, then compare its list with the raw document, so a key left
 * out can be told from one stored empty. The activity tests do the same for the log, and put
 * documents in directly when they need chosen ids, server times or malformed fields.
 */
#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kGroup = QStringLiteral("g1");

// The id given here must lose to the one the store hands out. All dates fall in March 2026, so a
// higher day means a newer payment.
Payment payment(double amount, int dayOfMonth, std::map<QString, double> allocations = {})
{
    return Payment(QStringLiteral("ignored"), kGroup, QStringLiteral("b"), QStringLiteral("a"), amount,
        QDateTime(QDate(2026, 3, dayOfMonth), QTime(10, 0)), std::move(allocations));
}

class PaymentRepositoryTest : public AppFixture {
protected:
    FirestorePaymentRepository repo;
    docstore::Map stored(const QString& id) { return read(QStringLiteral("groups/g1/payments/") + id); }
};

TEST_F(PaymentRepositoryTest, AddGetAndStreamNewestFirst)
{
    // The callback writes here by reference, so the list is declared before the registration and
    // destroyed after it.
    std::vector<Payment> streamed;
    auto registration = repo.streamPayments(kGroup, [&](const std::vector<Payment>& list) { streamed = list; });
    const QString first = await(repo.addPayment(kGroup, payment(10, 1)));
    const QString second = await(repo.addPayment(kGroup, payment(20, 2, {{QStringLiteral("e1"), 20.0}})));
    EXPECT_NE(first, QStringLiteral("ignored"));
    const auto list = await(repo.getPayments(kGroup));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, second);
    EXPECT_EQ(list[0].allocations.at(QStringLiteral("e1")), 20.0);
    EXPECT_EQ(list[1].id, first);
    EXPECT_FALSE(stored(first).count(QStringLiteral("allocations")));
    // The stream may deliver one payment before both; waiting for two also keeps the index below
    // in range.
    ASSERT_TRUE(testing_support::waitUntil([&] { return streamed.size() == 2; }));
    EXPECT_EQ(streamed[0].id, second);
}

TEST_F(PaymentRepositoryTest, UpdateRewritesTheWholeDocument)
{
    Payment p = payment(20, 2, {{QStringLiteral("e1"), 20.0}});
    p.paymentMethod = QStringLiteral("Cash");
    const QString id = await(repo.addPayment(kGroup, p));
    // Only a path is passed, yet the content type appears beside it, so the update below has both
    // keys to clear.
    await(repo.patchReceipt(kGroup, id, QStringLiteral("receipts/g1/payments/x/receipt")));
    EXPECT_EQ(stored(id).at(QStringLiteral("receiptContentType")).toString(), QStringLiteral("image/jpeg"));

    await(repo.updatePayment(kGroup, id, payment(25, 2)));
    const docstore::Map after = stored(id);
    EXPECT_EQ(after.at(QStringLiteral("amount")).toDouble(), 25);
    // The new payment carries none of these. A merge would leave them behind; replacing the
    // document drops them.
    for (const char* gone : {"allocations", "paymentMethod", "receiptStoragePath", "receiptContentType"})
        EXPECT_FALSE(after.count(QString::fromLatin1(gone))) << gone;
}

TEST_F(PaymentRepositoryTest, PatchOfAMissingPaymentFailsAndDeleteRemoves)
{
    // A patch must not create the document it fails to find, hence the check that follows.
    EXPECT_EQ(errorCodeOf(repo.patchReceipt(kGroup, QStringLiteral("none"), QStringLiteral("p"))), QStringLiteral("not-found"));
    EXPECT_FALSE(exists(QStringLiteral("groups/g1/payments/none")));
    const QString id = await(repo.addPayment(kGroup, payment(5, 1)));
    await(repo.deletePayment(kGroup, id));
    EXPECT_TRUE(await(repo.getPayments(kGroup)).empty());
    EXPECT_EQ(errorCodeOf(repo.deletePayment(kGroup, QStringLiteral("../x"))), QStringLiteral("invalid-argument"));
}

class ActivityRepositoryTest : public AppFixture {
protected:
    ActivityRepository repo{kGroup};
};

TEST_F(ActivityRepositoryTest, EntryDocumentHoldsOnlyTheFieldsItNames)
{
    const docstore::DocumentReference settled = await(repo.addActivity(GroupActivity(QStringLiteral("x"),
        ActivityType::paymentAdded, QStringLiteral("b"), QStringLiteral("Bob paid Ann £12.50 via Cash"),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0)))));
    const docstore::Map doc = read(settled.path());
    // Four keys in all: the optional ones that were not given are left out.
    EXPECT_EQ(doc.size(), 4u);
    EXPECT_EQ(doc.at(QStringLiteral("type")).toString(), QStringLiteral("paymentAdded"));
    EXPECT_EQ(doc.at(QStringLiteral("actorId")).toString(), QStringLiteral("b"));
    // The entry was built with a date in 2000, so a later year shows that the caller's time is not
    // what gets stored.
    EXPECT_GT(doc.at(QStringLiteral("timestamp")).asTimestamp()->toDateTime().date().year(), 2000);
    EXPECT_NE(settled.id(), QStringLiteral("x"));

    const docstore::DocumentReference edited = await(repo.addActivity(GroupActivity({}, ActivityType::expenseEdited,
        QStringLiteral("a"), QStringLiteral("Edited \"Tea\""), {}, QStringLiteral("e1"), std::nullopt, true)));
    const docstore::Map e = read(edited.path());
    EXPECT_EQ(e.at(QStringLiteral("expenseId")).toString(), QStringLiteral("e1"));
    EXPECT_TRUE(e.at(QStringLiteral("isPrivate")).toBool());
    EXPECT_FALSE(e.count(QStringLiteral("paymentId")));
}

TEST_F(ActivityRepositoryTest, RecentEntriesAreTheTwentyNewest)
{
    // Fixed server times, one second apart, written straight into the log.
    for (int i = 0; i < 25; ++i)
        put(QStringLiteral("groups/g1/activity/a%1").arg(i, 2, 10, QLatin1Char('0')),
            {{QStringLiteral("type"), QStringLiteral("paymentDeleted")},
                {QStringLiteral("description"), QStringLiteral("n%1").arg(i)},
                {QStringLiteral("timestamp"), docstore::Timestamp::fromMillis(1'700'000'000'000 + i * 1000)}});
    // Of a00 to a24 the limit of twenty keeps a24 down to a05; the five oldest, a00 to a04, fall
    // away. The zero padding makes the ids predictable.
    const auto recent = await(repo.getRecentActivities());
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front().id, QStringLiteral("a24"));
    EXPECT_EQ(recent.back().id, QStringLiteral("a05"));
    EXPECT_EQ(recent.front().type, ActivityType::paymentDeleted);
}

TEST_F(ActivityRepositoryTest, MalformedEntriesReadWithDefaults)
{
    Clock::setFixed(QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
    put(QStringLiteral("groups/g1/activity/bare"), {{QStringLiteral("timestamp"), docstore::Timestamp::fromMillis(1000)}});
    put(QStringLiteral("groups/g1/activity/odd"),
        {{QStringLiteral("type"), QStringLiteral("expenseRenamed")}, {QStringLiteral("timestamp"), QStringLiteral("soon")}});
    const auto recent = await(repo.getRecentActivities());
    // Reset before the first assertion: a failing ASSERT leaves the test at once and would keep
    // the fixed clock for later tests.
    Clock::reset();
    for (const GroupActivity& a : recent) {
        // One entry has no type and the other a type that is not known; both read as expenseAdded.
        EXPECT_EQ(a.type, ActivityType::expenseAdded) << a.id.toStdString();
        EXPECT_TRUE(a.actorId.isEmpty());
    }
    const auto odd = std::find_if(recent.begin(), recent.end(), [](const GroupActivity& a) { return a.id == QStringLiteral("odd"); });
    ASSERT_NE(odd, recent.end());
    // The text "soon" is no timestamp, so the entry takes the fixed clock's time.
    EXPECT_EQ(odd->timestamp, QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
}

} // namespace
