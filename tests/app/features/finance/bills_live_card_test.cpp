#include "app/features/finance/bills_live_card.h"

#include "app/features/groups/screens/total_balance_screen.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "app/shared/utils/pending_result.h"
#include "platform/core/plugin_names.h"
#include "tests/support/app_fixture.h"

#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace bills_live_card_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;
using Tone = BillsLiveCardState::Tone;

namespace {

// Reads of one group's ledger (anything below groups/{id}/) fail for the
// chosen group, and every ledger read waits while `holdLedger` is set, so a
// test can break one group or keep a balance step reading while the groups
// query delivers again.
class LedgerGateEngine final : public docstore::StorageEngine {
public:
    explicit LedgerGateEngine(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }
    bool holdLedger = false;
    QString failingGroup;

    std::size_t held() const { return gates_.size(); }
    void release()
    {
        std::vector<PendingResult<bool>> waiting = std::move(gates_);
        gates_.clear();
        for (PendingResult<bool>& gate : waiting)
            gate.resolve(true);
    }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        co_await pass(path);
        co_return co_await inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        co_await pass(query.collectionPath);
        co_return co_await inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { co_return co_await inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    QCoro::Task<> pass(QString path)
    {
        if (!failingGroup.isEmpty() && path.startsWith(u"groups/"_s + failingGroup + u'/'))
            throw docstore::StoreError::unavailable(u"the group's ledger cannot be read"_s);
        if (!holdLedger || !path.startsWith(u"groups/"_s) || path.count(u'/') < 2)
            co_return;
        PendingResult<bool> gate;
        gates_.push_back(gate);
        static_cast<void>(co_await gate.wait());
    }

    std::shared_ptr<docstore::StorageEngine> inner_;
    std::vector<PendingResult<bool>> gates_;
};

docstore::Array idList(const QStringList& ids)
{
    docstore::Array out;
    for (const QString& id : ids)
        out.push_back(docstore::Value(id));
    return out;
}

class BillsLiveCardTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A file of its own: a store over the fixture's engine would lose
        // its change observer when the fixture's store goes.
        gate_ = std::make_shared<LedgerGateEngine>(std::make_shared<docstore::SqliteEngine>(dir_.filePath(u"ledger.db"_s)));
        store_ = std::make_shared<docstore::DocumentStore>(gate_);
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        me_ = signUp(u"ana@example.org"_s).uid;
    }
    void TearDown() override
    {
        gate_->holdLedger = false;
        gate_->release();
        card_.reset();
        AppFixture::TearDown();
    }

    void group(const QString& id, const QStringList& members, docstore::Map extra = {})
    {
        docstore::Map data = std::move(extra);
        data[u"name"_s] = id;
        data[u"members"_s] = idList(members);
        if (!data.count(u"currencies"_s))
            data[u"currencies"_s] = idList({u"GBP"_s});
        put(u"groups/"_s + id, std::move(data));
    }
    // `payer` paid `amount` in `currency`, shared equally by `sharers`.
    void expense(const QString& groupId, const QString& id, const QString& payer, double amount,
        const QStringList& sharers, const QString& currency = u"GBP"_s)
    {
        Expense e(id, groupId, id, amount, payer, QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
        e.currencyCode = currency;
        put(u"groups/%1/expenses/%2"_s.arg(groupId, id), e.toFirestore());
        for (const QString& s : sharers) {
            const ExpenseSplit split(id + s, id, s, amount / double(sharers.size()));
            put(u"groups/%1/expenses/%2/splits/%3"_s.arg(groupId, id, split.id), split.toFirestore());
        }
    }
    void payment(const QString& groupId, const QString& id, const QString& from, const QString& to, double amount)
    {
        const Payment p(id, groupId, from, to, amount, QDateTime(QDate(2025, 3, 2), QTime(12, 0)));
        put(u"groups/%1/payments/%2"_s.arg(groupId, id), p.toFirestore());
    }
    void defaultCurrency(const QString& code)
    {
        docstore::Map me;
        me[u"defaultCurrency"_s] = code;
        put(u"users/"_s + me_, std::move(me));
    }

    BillsLiveCardState& open()
    {
        card_ = std::make_unique<BillsLiveCardState>();
        card_->start();
        return *card_;
    }
    // Opens the card and waits for its first total.
    BillsLiveCardState& openAndSettle()
    {
        BillsLiveCardState& state = open();
        EXPECT_TRUE(waitUntil([&] { return !state.calculating(); }));
        return state;
    }

    QString me_;
    const QString bob_ = u"bob"_s;
    const QString cai_ = u"cai"_s;
    std::shared_ptr<LedgerGateEngine> gate_;
    std::unique_ptr<BillsLiveCardState> card_;
};

TEST(BillsBalanceText, TextAndColourAroundTheSettledEdge)
{
    struct Case {
        bool calculating;
        double total;
        QString code;
        QString text;
        Tone tone;
    };
    const Case cases[] = {
        {true, 12.5, u"GBP"_s, u"Calculating…"_s, Tone::grey},
        {false, 0.0, u"GBP"_s, u"All settled up"_s, Tone::grey},
        {false, 0.004, u"GBP"_s, u"All settled up"_s, Tone::grey},
        {false, -0.004, u"GBP"_s, u"All settled up"_s, Tone::grey},
        // Half a cent is no longer settled, but too little to colour.
        {false, 0.005, u"GBP"_s, u"You are owed GBP 0.01"_s, Tone::grey},
        {false, 0.006, u"GBP"_s, u"You are owed GBP 0.01"_s, Tone::green},
        {false, -0.006, u"GBP"_s, u"You owe GBP 0.01"_s, Tone::red},
        {false, 12.5, u"GBP"_s, u"You are owed GBP 12.50"_s, Tone::green},
        {false, -7.0, u"GBP"_s, u"You owe GBP 7.00"_s, Tone::red},
        // Two decimals with a point and no grouping, whatever the currency.
        {false, -1234.5, u"EUR"_s, u"You owe EUR 1234.50"_s, Tone::red},
        {false, 1234567.891, u"JPY"_s, u"You are owed JPY 1234567.89"_s, Tone::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " for " + std::to_string(c.total));
        EXPECT_EQ(BillsLiveCardState::balanceText(c.calculating, c.total, c.code), c.text);
        EXPECT_EQ(BillsLiveCardState::balanceTone(c.calculating, c.total), c.tone);
    }
}

TEST_F(BillsLiveCardTest, AUserWithoutGroupsHasNoneActiveAndIsSettledUp)
{
    BillsLiveCardState& state = open();
    EXPECT_TRUE(state.calculating());
    EXPECT_EQ(state.balanceText(), u"Calculating…"_s);
    ASSERT_TRUE(waitUntil([&] { return !state.calculating(); }));
    EXPECT_EQ(state.activeCount(), 0);
    EXPECT_EQ(state.balanceText(), u"All settled up"_s);
    EXPECT_EQ(state.balanceTone(), Tone::grey);
}

TEST_F(BillsLiveCardTest, ArchivedDeletedAndOtherPeoplesGroupsAreLeftOut)
{
    group(u"flat"_s, {me_, bob_});
    expense(u"flat"_s, u"rent"_s, me_, 100, {me_, bob_});
    docstore::Map archived;
    archived[u"archived"_s] = true;
    group(u"trip"_s, {me_, bob_}, archived);
    expense(u"trip"_s, u"fuel"_s, me_, 60, {me_, bob_});
    docstore::Map deleted;
    deleted[u"deleted"_s] = true;
    group(u"binned"_s, {me_, cai_}, deleted);
    expense(u"binned"_s, u"old"_s, cai_, 1000, {me_, cai_});
    // Flags of the wrong kind are not true: the group stays active.
    docstore::Map odd;
    odd[u"archived"_s] = u"yes"_s;
    odd[u"deleted"_s] = 1.0;
    group(u"odd"_s, {me_, cai_}, odd);
    expense(u"odd"_s, u"tea"_s, cai_, 8, {me_, cai_});
    group(u"theirs"_s, {bob_, cai_});
    expense(u"theirs"_s, u"other"_s, cai_, 40, {bob_, cai_});

    BillsLiveCardState& state = openAndSettle();
    EXPECT_EQ(state.activeCount(), 2);
    // +50 in the flat, -4 in the odd group; the trip and the bin add nothing.
    EXPECT_NEAR(state.totalBalance(), 46, 1e-9);
    EXPECT_EQ(state.balanceText(), u"You are owed GBP 46.00"_s);
    EXPECT_EQ(state.balanceTone(), Tone::green);
}

TEST_F(BillsLiveCardTest, AGroupWithPaymentsButNoExpensesCountsAndAddsItsPayments)
{
    group(u"flat"_s, {me_, bob_});
    expense(u"flat"_s, u"gas"_s, bob_, 30, {me_, bob_});
    group(u"settling"_s, {me_, cai_});
    // Ana paid Cai back 8 in a group that has no expenses (yet): that money
    // is still owed back to her.
    payment(u"settling"_s, u"p1"_s, me_, cai_, 8);

    BillsLiveCardState& state = openAndSettle();
    EXPECT_EQ(state.activeCount(), 2);
    EXPECT_NEAR(state.totalBalance(), -15 + 8, 1e-9);
    EXPECT_EQ(state.balanceText(), u"You owe GBP 7.00"_s);
    EXPECT_EQ(state.balanceTone(), Tone::red);
}

TEST_F(BillsLiveCardTest, EachGroupIsConvertedToTheDefaultCurrencyAsTheTotalBalanceReportDoes)
{
    defaultCurrency(u"EUR"_s);
    docstore::Map usd;
    usd[u"currencies"_s] = idList({u"USD"_s});
    docstore::Map rates;
    rates[u"USD"_s] = 0.9;
    usd[u"defaultExchangeRates"_s] = rates;
    group(u"trip"_s, {me_, bob_}, usd);
    expense(u"trip"_s, u"hotel"_s, me_, 100, {me_, bob_}, u"USD"_s);
    // A payment that records no currency is in the group's first one.
    payment(u"trip"_s, u"p1"_s, bob_, me_, 10);
    group(u"home"_s, {me_, cai_}, [] {
        docstore::Map eur;
        eur[u"currencies"_s] = idList({u"EUR"_s});
        return eur;
    }());
    expense(u"home"_s, u"rent"_s, cai_, 20, {me_, cai_}, u"EUR"_s);

    BillsLiveCardState& state = openAndSettle();
    EXPECT_EQ(state.currencyCode(), u"EUR"_s);
    // (50 - 10) USD at 0.9 is 36 EUR owed to Ana, less the 10 EUR she owes Cai.
    EXPECT_NEAR(state.totalBalance(), 26, 1e-9);
    EXPECT_EQ(state.balanceText(), u"You are owed EUR 26.00"_s);
    const TotalBalanceData report = await(TotalBalanceState::load());
    EXPECT_NEAR(state.totalBalance(), report.myBalance, 1e-9);
}

TEST_F(BillsLiveCardTest, AGroupWhoseLedgerCannotBeReadIsLeftOutOfTheTotal)
{
    group(u"flat"_s, {me_, bob_});
    expense(u"flat"_s, u"rent"_s, me_, 25, {me_, bob_});
    group(u"broken"_s, {me_, cai_});
    expense(u"broken"_s, u"car"_s, me_, 500, {me_, cai_});
    docstore::Map damaged;
    damaged[u"defaultExchangeRates"_s] = u"not a map"_s;
    group(u"damaged"_s, {me_, cai_}, damaged);
    expense(u"damaged"_s, u"meal"_s, me_, 300, {me_, cai_});
    gate_->failingGroup = u"broken"_s;

    BillsLiveCardState& state = openAndSettle();
    EXPECT_EQ(state.activeCount(), 3);
    EXPECT_NEAR(state.totalBalance(), 12.5, 1e-9);
    EXPECT_EQ(state.balanceText(), u"You are owed GBP 12.50"_s);
}

TEST_F(BillsLiveCardTest, ANewerGroupsResultSupersedesAStepStillReading)
{
    group(u"flat"_s, {me_, bob_});
    expense(u"flat"_s, u"rent"_s, me_, 20, {me_, bob_});
    gate_->holdLedger = true;
    BillsLiveCardState& state = open();
    ASSERT_TRUE(waitUntil([&] { return gate_->held() > 0; }));
    EXPECT_EQ(state.activeCount(), 1);
    EXPECT_TRUE(state.calculating());

    // A second group arrives while the first step still waits for its reads.
    gate_->holdLedger = false;
    group(u"club"_s, {me_, cai_});
    expense(u"club"_s, u"fees"_s, me_, 10, {me_, cai_});
    ASSERT_TRUE(waitUntil([&] { return state.activeCount() == 2 && !state.calculating(); }));
    EXPECT_NEAR(state.totalBalance(), 15, 1e-9);

    // The older step ends last with its smaller total, which is dropped.
    gate_->release();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(gate_->held(), 0u);
    EXPECT_NEAR(state.totalBalance(), 15, 1e-9);
    EXPECT_FALSE(state.calculating());
}

TEST_F(BillsLiveCardTest, SignedOutTheCardKeepsCalculating)
{
    group(u"flat"_s, {me_, bob_});
    expense(u"flat"_s, u"rent"_s, me_, 20, {me_, bob_});
    const docstore::QuerySnapshot groups = await(store().collection(u"groups"_s).get());
    signOut();

    // Nobody to open the groups query for, and a result handed over
    // afterwards finds nobody signed in when its balance step starts.
    BillsLiveCardState& state = open();
    waitUntil([] { return false; }, 50);
    state.onGroups(groups);
    EXPECT_EQ(state.activeCount(), 1);
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(state.calculating());
    EXPECT_EQ(state.balanceText(), u"Calculating…"_s);
    EXPECT_EQ(state.currencyCode(), u"GBP"_s);
}

TEST_F(BillsLiveCardTest, TheQueryAndTheReadsEndWithTheCard)
{
    group(u"flat"_s, {me_, bob_});
    expense(u"flat"_s, u"rent"_s, me_, 20, {me_, bob_});
    gate_->holdLedger = true;
    open();
    ASSERT_TRUE(waitUntil([&] { return gate_->held() > 0; }));
    card_.reset();
    // The reads of the gone card's step finish into nothing.
    gate_->holdLedger = false;
    gate_->release();
    waitUntil([] { return false; }, 50);
    // With its query closed, a new group starts no balance step.
    gate_->holdLedger = true;
    group(u"club"_s, {me_, cai_});
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(gate_->held(), 0u);
}

} // namespace
} // namespace bills_live_card_test
