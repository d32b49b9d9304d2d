/*
 * Follows a user's balance across several groups from stored documents to the summed figures, the
 * screen and the PDF report. The fixture signs a user in and writes groups, expenses and payments
 * straight into the store; a test then either awaits the load alone or opens the screen and reads
 * its labels by object name. Documents have to be written before the load that should see them.
 * The text and report tests need no store and pass their values in directly. Tests that replace
 * the clock, the save dialog or the file opener put them back afterwards, because those are shared
 * by the whole program.
 */
#include "app/features/groups/reports/group_report_export.h"
#include "app/features/groups/reports/total_balance_pdf_service.h"
#include "app/features/groups/screens/total_balance_screen.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"
#include "tests/support/pdf_text.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace total_balance_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::PdfText;
using testing_support::waitUntil;

namespace {

// Only the wanted text is compacted here, so the first argument must already be in that form, as
// the pages handed in by the tests are.
bool has(const QString& compactText, const QString& text)
{
    return compactText.contains(PdfText::compact(text));
}

class TotalBalanceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        // The uid comes from signing up and is not a fixed name like "bob" or "cai", so tests
        // refer to Ana through me_. Her profile can be written only once it is known.
        me_ = signUp(QStringLiteral("ana@example.org")).uid;
        profile(me_, QStringLiteral("Ana"));
        profile(QStringLiteral("bob"), QStringLiteral("Bob"));
        profile(QStringLiteral("cai"), QStringLiteral("Cai"));
    }
    void TearDown() override
    {
        // The fixture owns the screen and removes it while the fixed clock and the base fixture
        // are still in place. In tests that do not call open() the pointer is null, and deleting
        // it does nothing.
        delete screen_;
        Clock::reset();
        AppFixture::TearDown();
    }

    void profile(const QString& uid, const QString& name)
    {
        docstore::Map data;
        data[QStringLiteral("displayName")] = name;
        data[QStringLiteral("email")] = uid + QStringLiteral("@example.org");
        put(QStringLiteral("users/") + uid, std::move(data));
    }
    // The two flags have different effects on the totals: a deleted group is left out, while an
    // archived one still counts, as the first test shows with "binned" and "trip".
    void group(const QString& id, const QStringList& members, bool deleted = false, bool archived = false)
    {
        docstore::Map data;
        data[QStringLiteral("name")] = id;
        docstore::Array list;
        for (const QString& m : members)
            list.push_back(docstore::Value(m));
        data[QStringLiteral("members")] = list;
        data[QStringLiteral("currencies")] = docstore::Array{docstore::Value(QStringLiteral("GBP"))};
        data[QStringLiteral("deleted")] = deleted;
        data[QStringLiteral("archived")] = archived;
        put(QStringLiteral("groups/") + id, std::move(data));
    }
    // `payer` paid `amount`, shared equally by `sharers`.
    void expense(const QString& groupId, const QString& id, const QString& payer, double amount, const QStringList& sharers,
        bool isPrivate = false)
    {
        Expense e(id, groupId, id, amount, payer, QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
        e.isPrivate = isPrivate;
        put(QStringLiteral("groups/%1/expenses/%2").arg(groupId, id), e.toFirestore());
        for (const QString& s : sharers) {
            // An expense of 30 for three sharers gives splits of 10 each. The split id joins
            // expense and sharer, such as "fuelbob", so a sharer listed twice would overwrite
            // their own split and part of the amount would be missing.
            const ExpenseSplit split(id + s, id, s, amount / sharers.size());
            put(QStringLiteral("groups/%1/expenses/%2/splits/%3").arg(groupId, id, split.id), split.toFirestore());
        }
    }
    void payment(const QString& groupId, const QString& id, const QString& from, const QString& to, double amount)
    {
        const Payment p(id, groupId, from, to, amount, QDateTime(QDate(2025, 3, 2), QTime(12, 0)));
        put(QStringLiteral("groups/%1/payments/%2").arg(groupId, id), p.toFirestore());
    }

    TotalBalanceData load() { return await(TotalBalanceState::load()); }

    void open()
    {
        screen_ = new TotalBalanceScreen;
        screen_->resize(480, 800);
        screen_->show();
        // Waits for the load to end in either way, so the same helper serves the test of a failed
        // load. A test that needs success has to check the status or the texts itself.
        ASSERT_TRUE(waitUntil([this] { return screen_->state().status() != TotalBalanceState::Status::waiting; }));
    }
    QStringList texts(const char* name) const
    {
        QStringList out;
        // Labels come back in the order of the widget tree, which lets tests compare the order of
        // rows. A name that matches nothing gives an empty list, not a failure.
        for (const QLabel* l : screen_->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << l->text();
        return out;
    }

    QString me_;
    TotalBalanceScreen* screen_ = nullptr;
};

TEST_F(TotalBalanceTest, BalancesAddUpAcrossGroupsLeavingOutTheBin)
{
    group(QStringLiteral("flat"), {me_, QStringLiteral("bob")});
    group(QStringLiteral("trip"), {me_, QStringLiteral("bob"), QStringLiteral("cai")}, false, true);
    group(QStringLiteral("binned"), {me_, QStringLiteral("cai")}, true);
    group(QStringLiteral("theirs"), {QStringLiteral("bob"), QStringLiteral("cai")});
    expense(QStringLiteral("flat"), QStringLiteral("rent"), me_, 100, {me_, QStringLiteral("bob")});
    // Bob's private expense still moves his debts: its details are hidden, never its effect.
    expense(QStringLiteral("trip"), QStringLiteral("fuel"), QStringLiteral("bob"), 30, {me_, QStringLiteral("bob"), QStringLiteral("cai")}, true);
    payment(QStringLiteral("trip"), QStringLiteral("p1"), QStringLiteral("cai"), QStringLiteral("bob"), 5);
    expense(QStringLiteral("binned"), QStringLiteral("old"), QStringLiteral("cai"), 1000, {me_, QStringLiteral("cai")});
    expense(QStringLiteral("theirs"), QStringLiteral("other"), QStringLiteral("cai"), 40, {QStringLiteral("bob"), QStringLiteral("cai")});

    // Wrongly included groups would show up clearly. The binned 1000 shared by two would take 500
    // from Ana and leave her at -460. The 40 in "theirs" would move Bob by -20 to -55 and Cai by
    // +20 to 15.
    const TotalBalanceData data = load();
    // Ana +50 (flat) -10 (trip) = +40; Bob -50 +20 -5 = -35; Cai -10 +5 = -5.
    // The binned group is left out, and the group of Bob and Cai alone is not Ana's.
    std::map<QString, double> got(data.aggregatedBalances.begin(), data.aggregatedBalances.end());
    // Checked before the lookups, because operator[] on a map adds a zero for a missing key. The
    // size would then no longer tell how many people the load returned.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[me_], 40, 1e-9);
    EXPECT_NEAR(got[QStringLiteral("bob")], -35, 1e-9);
    EXPECT_NEAR(got[QStringLiteral("cai")], -5, 1e-9);
    EXPECT_NEAR(data.myBalance, 40, 1e-9);
    EXPECT_EQ(data.currencySymbol, QStringLiteral("£"));
    EXPECT_EQ(data.userNames.value(QStringLiteral("bob")), QStringLiteral("Bob"));

    const auto ordered = data.orderedBalances();
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].first, me_);
    EXPECT_EQ(ordered[1].first, QStringLiteral("cai")) << "the others by amount, highest first";
    EXPECT_EQ(ordered[2].first, QStringLiteral("bob"));
}

TEST_F(TotalBalanceTest, TheScreenShowsThePositionThePlanAndEveryBalance)
{
    group(QStringLiteral("flat"), {me_, QStringLiteral("bob")});
    group(QStringLiteral("club"), {me_, QStringLiteral("cai")});
    // Bob owes Ana 10 in one group, Ana owes Cai 10 in the other: the plan has
    // Bob pay Cai, who share no group.
    expense(QStringLiteral("flat"), QStringLiteral("gas"), me_, 20, {me_, QStringLiteral("bob")});
    expense(QStringLiteral("club"), QStringLiteral("fees"), QStringLiteral("cai"), 20, {me_, QStringLiteral("cai")});
    open();

    EXPECT_TRUE(screen_->exportButton()->isEnabled());
    EXPECT_EQ(texts("overallTitle"), QStringList{QStringLiteral("All settled up!")});
    EXPECT_EQ(texts("overallSubtitle"), QStringList{QStringLiteral("You have no outstanding balance.")});
    EXPECT_TRUE(texts("sectionSubtitle").contains(QStringLiteral("1 payment to settle everything")));
    EXPECT_EQ(texts("settlementText"), QStringList{QStringLiteral("<b>Bob</b> pays <b>Cai</b>")});
    EXPECT_EQ(texts("settlementAmount"), QStringList{QStringLiteral("£10.00")});
    EXPECT_EQ(texts("settlementNoSharedGroup").size(), 1) << "a payment nobody could record in a group says so";
    // Ana's +10 and -10 cancel out, yet her row stays and comes first as "You". Cai at +10 and Bob
    // at -10 follow by amount.
    EXPECT_EQ(texts("balanceName"), (QStringList{QStringLiteral("You"), QStringLiteral("Cai"), QStringLiteral("Bob")}));
    EXPECT_EQ(texts("balanceAmount"), (QStringList{QStringLiteral("+£0.00"), QStringLiteral("+£10.00"), QStringLiteral("-£10.00")}));
}

TEST_F(TotalBalanceTest, WithNothingOwedAnywhereTheWholeScreenIsSettled)
{
    group(QStringLiteral("empty"), {me_, QStringLiteral("bob")});
    open();
    // The group exists but has no expenses, so one settled panel takes the place of the overall
    // card. That differs from the test above, where Ana is even but others still owe.
    EXPECT_TRUE(screen_->findChild<QWidget*>(QStringLiteral("totalBalanceAllSettled"))->isVisible());
    EXPECT_TRUE(texts("overallTitle").isEmpty());
}

TEST_F(TotalBalanceTest, TheHeadersRefreshShowsWhatChangedSinceTheScreenOpened)
{
    group(QStringLiteral("flat"), {me_, QStringLiteral("bob")});
    open();
    EXPECT_TRUE(texts("settlementText").isEmpty());
    // Bob's phone records an expense while the screen stays open.
    expense(QStringLiteral("flat"), QStringLiteral("gas"), me_, 20, {me_, QStringLiteral("bob")});

    AppHeader* header = screen_->findChild<AppHeader*>();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(screen_->refreshButton(), header->refreshButton());
    EXPECT_EQ(screen_->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    screen_->refreshButton()->click();
    // The wait is on the header, because the status was already past waiting from the first load
    // and could not show by itself that the second one had finished. Ana's 20 shared with Bob then
    // leaves him owing her 10.
    ASSERT_TRUE(waitUntil([&] { return !header->isRefreshing(); }));
    EXPECT_EQ(screen_->state().status(), TotalBalanceState::Status::delivered) << "the button is back once the new load is shown";
    EXPECT_EQ(texts("settlementText"), QStringList{QStringLiteral("<b>Bob</b> pays <b>Ana</b>")});
}

TEST_F(TotalBalanceTest, AFailedLoadOffersRetryAndNoExport)
{
    // Set before the screen is opened, since the screen starts its first load on its own. The
    // profiles were written in SetUp and are not affected by failing reads.
    setReadsFail(true);
    open();
    EXPECT_EQ(screen_->state().status(), TotalBalanceState::Status::failed);
    EXPECT_FALSE(screen_->exportButton()->isEnabled());
    setReadsFail(false);
    screen_->findChild<QPushButton*>(QStringLiteral("totalBalanceRetry"))->click();
    // Here the status has to be delivered. Waiting only for it to leave waiting would also accept
    // the old failure.
    ASSERT_TRUE(waitUntil([this] { return screen_->state().status() == TotalBalanceState::Status::delivered; }));
    EXPECT_TRUE(screen_->exportButton()->isEnabled());
}

TEST(TotalBalanceTextsTest, TheCardAndTilesRoundOnlyForShow)
{
    // Less than half a penny counts as settled, whichever side it falls on. From there on the sign
    // picks the wording and the amount is printed without it, so -12.5 reads "You owe £12.50".
    EXPECT_EQ(TotalBalanceState::overallTitle(-0.004, QStringLiteral("£")), QStringLiteral("All settled up!"));
    EXPECT_EQ(TotalBalanceState::overallTitle(12.345, QStringLiteral("£")), QStringLiteral("You are owed £12.35"));
    EXPECT_EQ(TotalBalanceState::overallTitle(-12.5, QStringLiteral("£")), QStringLiteral("You owe £12.50"));
    EXPECT_EQ(TotalBalanceState::overallSubtitle(3), QStringLiteral("Overall across all your groups."));
    // The sign before the symbol; what rounds to no cents reads as even
    // and is not coloured as a debt.
    EXPECT_EQ(TotalBalanceState::balanceTileAmount(QStringLiteral("£"), -50), QStringLiteral("-£50.00"));
    EXPECT_TRUE(TotalBalanceState::balanceTileIsDebt(-50));
    EXPECT_EQ(TotalBalanceState::balanceTileAmount(QStringLiteral("£"), -0.004), QStringLiteral("+£0.00"));
    EXPECT_FALSE(TotalBalanceState::balanceTileIsDebt(-0.004));
    EXPECT_EQ(TotalBalanceState::balanceTileAmount(QStringLiteral("£"), 0), QStringLiteral("+£0.00"));
    EXPECT_EQ(TotalBalanceState::balanceTileAmount(QStringLiteral("£"), 1234.5), QStringLiteral("+£1,234.50"));
    EXPECT_EQ(TotalBalanceState::suggestionsSubtitle(0), QStringLiteral("All debts are already cleared"));
    EXPECT_EQ(TotalBalanceState::suggestionsSubtitle(1), QStringLiteral("1 payment to settle everything"));
    EXPECT_EQ(TotalBalanceState::suggestionsSubtitle(3), QStringLiteral("3 payments to settle everything"));
}

TEST(TotalBalancePdfTest, TheReportPrintsThePositionThePlanAndEveryone)
{
    // The report prints the day it was generated, so the expected "20 Mar 2025" depends on this.
    // The test has no fixture and resets the clock itself on its last line.
    Clock::setFixed(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
    TotalBalancePdfService::Input in;
    in.currencySymbol = QStringLiteral("£");
    in.currentUid = QStringLiteral("ana");
    in.reportFor = QStringLiteral("Ana");
    in.userNames = {{QStringLiteral("ana"), QStringLiteral("Ana")}, {QStringLiteral("bob"), QStringLiteral("Bob")}, {QStringLiteral("cai"), QStringLiteral("Cai")}};
    // Bob is first in the input, yet the report must print the current user before him. Cai's
    // -0.003 rounds to nothing, so that row reads Settled with a dash in both columns, not a debt
    // of £0.00.
    in.balances = {{QStringLiteral("bob"), 30}, {QStringLiteral("ana"), -30}, {QStringLiteral("cai"), -0.003}};
    in.settlements = {Settlement(QStringLiteral("ana"), QStringLiteral("bob"), 30)};
    in.myBalance = -30;
    const PdfText pdf(TotalBalancePdfService::build(in));
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.metaTitle(), QStringLiteral("Total Balance Report"));
    const QString page = pdf.page(0);
    for (const char* text : {"Total Balance Report", "Cross-group financial summary · Generated 20 Mar 2025", "Report for: Ana",
             "Your Overall Balance", "You owe £30.00", "Overall net position across all your groups.", "Suggested Settlements",
             "1 payment needed to settle everything", "From To Amount", "You Bob £30.00", "All Balances", "Net position across every group",
             "Member Balance Is Owed Owes", "You -£30.00 – £30.00", "Bob +£30.00 £30.00 –", "Cai Settled – –", "Page 1 of 1"})
        EXPECT_TRUE(has(page, QString::fromUtf8(text))) << text << "\n" << page.toStdString();
    // If the first text were missing, indexOf would give -1 and this would pass for the wrong
    // reason. The loop above has already shown that both texts are on the page.
    EXPECT_LT(page.indexOf(PdfText::compact(QStringLiteral("You -£30.00"))), page.indexOf(PdfText::compact(QStringLiteral("Bob +£30.00"))));

    // Nothing to settle, and a signed-in user with no balance at all.
    in.settlements.clear();
    // The current user has no entry in the balances here, so the card has to rely on myBalance
    // alone. With no settlements a sentence takes the place of the table, and its heading row must
    // be gone.
    in.balances = {{QStringLiteral("bob"), 0}};
    in.myBalance = 0;
    in.reportFor = QStringLiteral("ana");
    const QString settled = PdfText(TotalBalancePdfService::build(in)).page(0);
    for (const char* text : {"Report for: ana", "All settled up!", "You have no outstanding balance across any group.",
             "All debts are already cleared", "No payments needed — everyone is settled!"})
        EXPECT_TRUE(has(settled, QString::fromUtf8(text))) << text;
    EXPECT_FALSE(has(settled, QStringLiteral("From To Amount")));
    Clock::reset();
}

TEST(TotalBalancePdfTest, ALongListContinuesOnFurtherPages)
{
    TotalBalancePdfService::Input in;
    in.currencySymbol = QStringLiteral("£");
    in.currentUid = QStringLiteral("ana");
    in.reportFor = QStringLiteral("Ana");
    // Gives 90 balances, odd numbers owed and even ones owing, and 90 settlements, so both tables
    // are long. The amounts need not add up, since the report prints what it is given.
    for (int i = 0; i < 90; ++i) {
        const QString uid = QStringLiteral("p%1").arg(i);
        in.userNames.insert(uid, QStringLiteral("Person %1").arg(i));
        in.balances.emplace_back(uid, i % 2 ? i : -i);
        in.settlements.emplace_back(uid, QStringLiteral("ana"), i + 1);
    }
    // Answers no only when the first id is p3, so one settlement out of 90 is enough to bring in
    // the footnote. The test above leaves this function unset.
    in.shareAGroup = [](const QString& a, const QString&) { return a != QStringLiteral("p3"); };
    const PdfText pdf(TotalBalancePdfService::build(in));
    ASSERT_GE(pdf.pageCount(), 3);
    // Page numbers are counted from 1 in print but from 0 in PdfText. The total has to be right on
    // the first page already.
    for (int p = 0; p < pdf.pageCount(); ++p)
        EXPECT_TRUE(has(pdf.page(p), QStringLiteral("Total Balance Report Page %1 of %2").arg(p + 1).arg(pdf.pageCount()))) << p;
    EXPECT_TRUE(pdf.hasAnywhere(QStringLiteral("* These two share no group")));
}

TEST_F(TotalBalanceTest, ExportSavesTheReportUnderItsName)
{
    group(QStringLiteral("flat"), {me_, QStringLiteral("bob")});
    expense(QStringLiteral("flat"), QStringLiteral("gas"), QStringLiteral("bob"), 20, {me_, QStringLiteral("bob")});
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("saved.pdf"));
    QString suggested;
    // Both hooks return the one they replace, which is kept for restoring. The dialog hook answers
    // with a path in a temporary folder, and that folder is removed together with its files when
    // the test ends.
    const PdfSaveDialog previousDialog = setPdfSaveDialog([&](const QString& name) {
        suggested = name;
        return path;
    });
    QList<QUrl> opened;
    const ExternalOpener previousOpener = setExternalOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    open();
    await(screen_->state().exportPdf(QPointer<QWidget>(screen_)));
    // Restored before the first assertion that can leave the test early. Otherwise the hooks would
    // stay set while the locals they refer to are gone, and a later test could call them.
    setPdfSaveDialog(previousDialog);
    setExternalOpener(previousOpener);

    EXPECT_EQ(suggested, QStringLiteral("total_balance_report.pdf"));
    ASSERT_EQ(opened.size(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PdfText pdf(file.readAll());
    // Bob paid 20 for two, so Ana owes 10 and the plan has one line. Reading the file back shows
    // that the report reached the chosen path.
    EXPECT_TRUE(pdf.has(0, QStringLiteral("Report for: Ana")));
    EXPECT_TRUE(pdf.has(0, QStringLiteral("You owe £10.00")));
    EXPECT_TRUE(pdf.has(0, QStringLiteral("You Bob £10.00")));
}

} // namespace

} // namespace total_balance_screen_test
