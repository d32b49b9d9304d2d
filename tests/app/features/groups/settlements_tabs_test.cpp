/*
 * Checks how a shared ledger turns into balance rows, settlement plans and the widgets that show
 * them. The ledger() helper builds one three-person view, and the tests alter their copy of it to
 * get missing profiles, foreign currency, an archived group or a settled one. Some tests call the
 * static functions behind the tabs and compare the results as short strings. Others give a view to
 * a real tab, click its chips and buttons, and read back tiles, labels or callback results. The
 * last test works against the fixture's store and waits for its asynchronous deletion.
 */
#include "app/features/groups/ledger/balances_tab.h"
#include "app/features/groups/ledger/settlements_tab.h"
#include "app/features/payments/widgets/payment_list.h"
#include "app/features/payments/widgets/settlement_tile.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/chip.h"

#include "tests/support/app_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace settlements_tabs_test {

using namespace orvello;

namespace {

const QString A = QStringLiteral("alice");
const QString B = QStringLiteral("bob");
const QString C = QStringLiteral("carol");

// Alice paid 30.00 for all three; Bob paid 12.00 that he and Alice share.
// Balances: Alice +14, Bob -4, Carol -10.
GroupLedgerView ledger(const QString& me, bool admin)
{
    GroupLedgerView v;
    v.settings.groupId = QStringLiteral("g1");
    v.settings.displayCurrency = QStringLiteral("GBP");
    v.displaySymbol = QStringLiteral("£");
    v.me = me;
    v.admin = admin;
    Expense dinner(QStringLiteral("e1"), QStringLiteral("g1"), QStringLiteral("Dinner"), 30, A,
        QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    Expense taxi(QStringLiteral("e2"), QStringLiteral("g1"), QStringLiteral("Taxi"), 12, B,
        QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    // The taxi comes first although it is the later expense, so it has index 0 here and its splits
    // have indexes 3 and 4. The test of private expenses picks them by position, so reordering
    // either list changes what it hides.
    v.data.expenses = {taxi, dinner};
    v.data.splits = {ExpenseSplit(QStringLiteral("s1"), QStringLiteral("e1"), A, 10),
        ExpenseSplit(QStringLiteral("s2"), QStringLiteral("e1"), B, 10),
        ExpenseSplit(QStringLiteral("s3"), QStringLiteral("e1"), C, 10),
        ExpenseSplit(QStringLiteral("s4"), QStringLiteral("e2"), A, 6),
        ExpenseSplit(QStringLiteral("s5"), QStringLiteral("e2"), B, 6)};
    for (const auto& [id, name] : {std::pair{A, QStringLiteral("Alice")}, std::pair{B, QStringLiteral("Bob")},
             std::pair{C, QStringLiteral("Carol")}}) {
        User u(id, id + QStringLiteral("@example.org"), id + QStringLiteral("@example.org"));
        u.displayName = name;
        v.data.profiles.push_back(u);
        v.users.insert(id, u);
        v.names.insert(id, name);
    }
    // Balances are worked out last, from the data filled in above, and do not follow later changes
    // to it. Alice gets 30 - 10 - 6 = 14, Bob 12 - 10 - 6 = -4 and Carol -10. A test that needs
    // other balances must recompute or replace them.
    v.balances = BalanceService::calculateBalances(v.data.expenses, v.data.splits, v.data.payments, QStringLiteral("GBP"));
    return v;
}

QStringList rowTexts(const std::vector<BalancesTab::Row>& rows)
{
    QStringList out;
    for (const BalancesTab::Row& r : rows)
        out << (r.orphaned ? QStringLiteral("orphan ") : r.name + QStringLiteral(" ")) + r.amountText
                + (r.foreignText ? QStringLiteral(" ") + *r.foreignText : QString());
    return out;
}

QStringList planTexts(const std::vector<Settlement>& plan)
{
    QStringList out;
    for (const Settlement& s : plan)
        out << s.fromUserId + QStringLiteral(">") + s.toUserId + QStringLiteral(" ") + QString::number(s.amount, 'f', 2);
    return out;
}

TEST(BalancesTab, AnAdministratorSeesEveryoneAndARepairRowOthersOnlyThemselves)
{
    GroupLedgerView admin = ledger(A, true);
    // None of these three ids has a profile. Ghost owes 2.00 and gets a repair row, while dust and
    // gone are below half a penny either way and are left out.
    admin.balances.emplace_back(QStringLiteral("ghost"), -2.0);
    admin.balances.emplace_back(QStringLiteral("dust"), 0.004);
    admin.balances.emplace_back(QStringLiteral("gone"), -0.004);
    EXPECT_EQ(rowTexts(BalancesTab::rowsFor(admin)),
        (QStringList{"Alice £14.00", "Bob -£4.00", "Carol -£10.00", "orphan -£2.00"}));

    EXPECT_EQ(rowTexts(BalancesTab::rowsFor(ledger(B, false))), QStringList{"Bob -£4.00"});
    EXPECT_TRUE(BalancesTab::rowsFor(ledger(QStringLiteral("outsider"), false)).empty());
    // Without a profile a non-administrator's own row has no name and no
    // repair.
    GroupLedgerView nameless = ledger(QStringLiteral("ghost"), false);
    nameless.balances.emplace_back(QStringLiteral("ghost"), -2.0);
    // The text starts with a space because the name is empty and rowTexts still adds its
    // separator. Without the "orphan" prefix, the row is not flagged for repair.
    EXPECT_EQ(rowTexts(BalancesTab::rowsFor(nameless)), QStringList{" -£2.00"});

    GroupLedgerView tiny = ledger(A, true);
    // Amounts this small are dropped for unknown ids but kept for members with a profile. Both
    // print as £0.00 without a minus, and Bob's -0.004 must count as owed, so he does not look
    // like a debtor.
    tiny.balances = {Balance(A, 0.004), Balance(B, -0.004)};
    EXPECT_EQ(rowTexts(BalancesTab::rowsFor(tiny)), (QStringList{"Alice £0.00", "Bob £0.00"}));
    for (const BalancesTab::Row& r : BalancesTab::rowsFor(tiny))
        EXPECT_TRUE(r.owed) << "shown green";

    BalancesTab tab;
    QStringList repaired;
    tab.setRepairAction([&](QString id, QString amount) { repaired << id + QStringLiteral(" ") + amount; });
    tab.setView(admin);
    for (QPushButton* b : tab.findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Repair"))
            b->click();
    }
    EXPECT_EQ(repaired, QStringList{"ghost -£2.00"});
    QStringList titles;
    for (QLabel* l : tab.findChildren<QLabel*>()) {
        if (l->text() == QLatin1String("Orphaned member data") || l->text() == QLatin1String("Balances"))
            titles << l->text();
    }
    EXPECT_EQ(titles, (QStringList{"Balances", "Orphaned member data"}));
}

TEST(BalancesTab, AForeignCurrencyAddsItsFigureUnderEachAmount)
{
    GroupLedgerView v = ledger(A, true);
    v.foreignCurrency = QStringLiteral("EUR");
    v.foreignSymbol = QStringLiteral("€");
    // Bob has no entry here, and his row then shows €0.00 instead of losing its second figure. The
    // minus stands before the symbol, as in -€11.50.
    v.foreignBalances = {{A, 16.1}, {C, -11.5}};
    EXPECT_EQ(rowTexts(BalancesTab::rowsFor(v)),
        (QStringList{"Alice £14.00 \u2248 €16.10", "Bob -£4.00 \u2248 €0.00", "Carol -£10.00 \u2248 -€11.50"}));
}

TEST(SettlementsTab, BothPlansAndWhoSeesWhichSettlements)
{
    const GroupLedgerView alice = ledger(A, true);
    // The second argument picks the optimised plan, the third narrows it to the viewer's own
    // settlements. Optimised, Carol and Bob pay Alice their net 10.00 and 4.00. By payer, the
    // dinner gives two debts of 10.00 to Alice and the taxi gives her debt of 6.00 to Bob.
    EXPECT_EQ(planTexts(SettlementsTab::planFor(alice, true, false)), (QStringList{"carol>alice 10.00", "bob>alice 4.00"}));
    EXPECT_EQ(planTexts(SettlementsTab::planFor(alice, false, false)),
        (QStringList{"bob>alice 10.00", "carol>alice 10.00", "alice>bob 6.00"}))
        << "by payer: one per pair who shared an expense, not netted";

    GroupLedgerView carolAdmin = ledger(C, true);
    EXPECT_EQ(planTexts(SettlementsTab::planFor(carolAdmin, true, true)), QStringList{"carol>alice 10.00"});
    EXPECT_EQ(SettlementsTab::planFor(carolAdmin, true, false).size(), 2u);

    // Anybody else always sees only their own, whatever they asked for.
    const GroupLedgerView bob = ledger(B, false);
    EXPECT_EQ(planTexts(SettlementsTab::planFor(bob, true, false)), QStringList{"bob>alice 4.00"});
    EXPECT_EQ(planTexts(SettlementsTab::planFor(bob, false, false)), (QStringList{"bob>alice 10.00", "alice>bob 6.00"}));
}

TEST(SettlementsTab, PrivateExpensesHiddenFromAMemberStillCountInTheirPlan)
{
    // Bob does not see Alice's private expense shared with Carol, but his
    // by-payer plan is still drawn from the whole ledger.
    GroupLedgerView bob = ledger(B, false);
    // Index 0 is the taxi, so the dinner is missing from what Bob may see. His 10.00 for the
    // dinner must stay in the plan, and would drop out if planFor read the visible lists.
    bob.visibleExpenses = {bob.data.expenses[0]};
    bob.visibleSplits = {bob.data.splits[3], bob.data.splits[4]};
    EXPECT_EQ(planTexts(SettlementsTab::planFor(bob, false, true)), (QStringList{"bob>alice 10.00", "alice>bob 6.00"}));
}

class SettlementsTabWidget : public ::testing::Test {
protected:
    QStringList shownTiles(const SettlementsTab& tab)
    {
        // A widget given to deleteLater lives on until its event is delivered. Delivering those
        // events first keeps such widgets out of the findChildren result, where tiles of the
        // previous plan could otherwise be counted with the new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (SettlementTile* t : tab.findChildren<SettlementTile*>())
            out << t->settlement().fromUserId + QStringLiteral(">") + t->settlement().toUserId
                    + (t->payButton() ? QStringLiteral(" Pay") : QString());
        return out;
    }
    QString emptyText(const SettlementsTab& tab)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* label = tab.findChild<QLabel*>(QStringLiteral("settledUpText"));
        return label ? label->text() : QString();
    }
};

TEST_F(SettlementsTabWidget, ChipsSwitchThePlanAndTheEmptyTextSaysWhoIsSettled)
{
    SettlementsTab tab;
    QStringList recorded;
    tab.setActions({[&](const Settlement& s) { recorded << s.fromUserId; }, {}, {}, {}});
    tab.setView(ledger(C, true));
    EXPECT_TRUE(tab.mineChip()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.mineChip()->isChecked());
    EXPECT_TRUE(tab.optimisedChip()->isChecked());
    EXPECT_EQ(shownTiles(tab), QStringList{"carol>alice Pay"});
    tab.allChip()->click();
    EXPECT_EQ(shownTiles(tab), (QStringList{"carol>alice Pay", "bob>alice"})) << "Bob pays, not the administrator";
    tab.byPayerChip()->click();
    EXPECT_EQ(shownTiles(tab).size(), 3);
    // An ordinary checkable button would untick on a second click and leave neither plan chosen.
    tab.byPayerChip()->click();
    EXPECT_TRUE(tab.byPayerChip()->isChecked()) << "a selected chip stays selected";
    // The cast holds only while a Pay button is a direct child of its SettlementTile. The loop
    // stops after one click, so the list of buttons is not used again once the action has run.
    for (QPushButton* pay : tab.findChildren<QPushButton*>()) {
        if (pay->text() == QLatin1String("Pay") && pay->parentWidget()
            && static_cast<SettlementTile*>(pay->parentWidget())->settlement().toUserId == A) {
            pay->click();
            break;
        }
    }
    EXPECT_EQ(recorded, QStringList{C});

    GroupLedgerView settled = ledger(C, true);
    // Without balances the optimised plan is empty, and without splits the by-payer plan is too.
    // The All chip clicked earlier stays selected through setView, which is why the first text
    // speaks of everyone and the second, after Mine, of "you".
    settled.balances = {};
    settled.data.splits.clear();
    tab.setOptimised(true);
    tab.setView(settled);
    EXPECT_EQ(emptyText(tab), QStringLiteral("Everyone is settled up!"));
    tab.mineChip()->click();
    EXPECT_EQ(emptyText(tab), QStringLiteral("You have no outstanding settlements"));

    SettlementsTab member;
    member.setView(ledger(QStringLiteral("outsider"), false));
    EXPECT_FALSE(member.mineChip()->isVisibleTo(&member)) << "no Mine/All for a member";
    EXPECT_EQ(emptyText(member), QStringLiteral("You have no outstanding settlements"));
}

// "Pay" is for the one who owes: not for the one who is owed, nor for an
// administrator looking at other people's debts, nor when the payer is not
// among the members' names ("Unknown pays Ada").
TEST_F(SettlementsTabWidget, OnlyThePayerIsOfferedPay)
{
    struct Case {
        const char* name;
        QString me;
        bool payerNamed;
        QStringList tiles;
    };
    // The view is an administrator's in each case, so that All can show both settlements; only the
    // viewer and Bob's name vary.
    const Case cases[] = {
        {"the payer", B, true, {"carol>alice", "bob>alice Pay"}},
        {"the one paid", A, true, {"carol>alice", "bob>alice"}},
        {"an administrator looking on", C, true, {"carol>alice Pay", "bob>alice"}},
        {"an unknown payer", B, false, {"carol>alice", "bob>alice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupLedgerView v = ledger(c.me, true);
        if (!c.payerNamed)
            v.names.remove(B);
        SettlementsTab tab;
        tab.setActions({[](const Settlement&) {}, {}, {}, {}});
        tab.setView(v);
        tab.allChip()->click();
        EXPECT_EQ(shownTiles(tab), c.tiles);
        // Compares the rule with the tiles drawn, so the two cannot drift apart. With Bob as the
        // named payer, "bob>alice Pay" is in the list and offersPay must be true, while for
        // Carol's settlement it must be false.
        for (const Settlement& plan : SettlementsTab::planFor(v, true, false))
            EXPECT_EQ(SettlementsTab::offersPay(v, plan),
                c.tiles.contains(plan.fromUserId + QStringLiteral(">") + plan.toUserId + QStringLiteral(" Pay")));
    }
}

TEST_F(SettlementsTabWidget, AnArchivedGroupOffersNoPayButStillListsPaymentActions)
{
    GroupLedgerView archived = ledger(A, true);
    archived.settings.isArchived = true;
    archived.data.payments = {Payment(QStringLiteral("p1"), QStringLiteral("g1"), B, A, 2,
        QDateTime(QDate(2026, 3, 3), QTime(9, 0)))};
    // The balances from ledger() do not know the payment yet. Bob's 2.00 to Alice brings her to 12
    // and him to -2, with Carol still at -10, so both settlements remain.
    archived.balances = BalanceService::calculateBalances(
        archived.data.expenses, archived.data.splits, archived.data.payments, QStringLiteral("GBP"));
    archived.foreignCurrency = QStringLiteral("EUR");
    archived.foreignSymbol = QStringLiteral("€");
    // The key is payer, colon, payee, here "carol:alice". Bob's pair has no entry, so his tile has
    // no second label at all, unlike a balance row, which would show a zero.
    archived.foreignSettlements = {{C + QStringLiteral(":") + A, 11.5}};
    SettlementsTab tab;
    QStringList edited;
    tab.setActions({[](const Settlement&) { FAIL() << "no record action when archived"; },
        [&](const Payment& p) { edited << p.id; }, {}, {}});
    tab.setView(archived);
    EXPECT_EQ(shownTiles(tab), (QStringList{"carol>alice", "bob>alice"}));
    const auto tiles = tab.findChildren<SettlementTile*>();
    ASSERT_FALSE(tiles.isEmpty());
    ASSERT_NE(tiles[0]->secondLabel(), nullptr);
    EXPECT_EQ(tiles[0]->secondLabel()->text(), QStringLiteral("\u2248 €11.50"));
    EXPECT_EQ(tiles[1]->secondLabel(), nullptr);
    for (QToolButton* b : tab.paymentList()->findChildren<QToolButton*>()) {
        if (b->toolTip() == QLatin1String("Edit payment"))
            b->click();
    }
    EXPECT_EQ(edited, QStringList{"p1"});
}

// The tab's own wiring: deleting from its list asks, deletes and tells the
// screen to reload.
class SettlementsTabActions : public AppFixture {};

TEST_F(SettlementsTabActions, StandardDeleteAsksThenSaysThePaymentsChanged)
{
    const QString me = signUp(QStringLiteral("alice@example.org")).uid;
    GroupRepository groups;
    const QString group = testing_support::await(groups.createGroup(QStringLiteral("Flat"), GroupType::home));
    const FirestorePaymentRepository payments;
    Payment p(QString(), group, me, B, 12.5, QDateTime(QDate(2026, 3, 3), QTime(9, 0)));
    // The payment is created without an id and takes the one the store returns. This has to happen
    // before the view copies it, or the copy would not name the stored document.
    p.id = testing_support::await(payments.addPayment(group, p));

    GroupLedgerView v = ledger(me, true);
    v.settings.groupId = group;
    v.data.payments = {p};
    QWidget window;
    window.show();
    auto* tab = new SettlementsTab(&window);
    tab->useStandardActions();
    tab->setView(v);
    QSignalSpy changed(tab, &SettlementsTab::paymentsChanged);
    QStringList asked;
    // Plays the user's part in the dialog, so it must be in place before the delete button is
    // clicked. It refers to a local list and is therefore cleared before the test ends.
    setAppDialogResponder([&asked](AppDialog& d) {
        asked << d.title();
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("Delete"))
                b->click();
        }
    });
    for (QToolButton* b : tab->paymentList()->findChildren<QToolButton*>()) {
        if (b->toolTip() == QLatin1String("Delete payment"))
            b->click();
    }
    // Deletion finishes later than the click, so the store is read only after the signal has come.
    // That read shows the payment is gone there too, not just from the list.
    EXPECT_TRUE(testing_support::waitUntil([&changed] { return changed.count() == 1; }));
    setAppDialogResponder({});
    EXPECT_EQ(asked, QStringList{"Delete payment?"});
    EXPECT_TRUE(testing_support::await(payments.getPayments(group)).empty());
}

} // namespace

} // namespace settlements_tabs_test
