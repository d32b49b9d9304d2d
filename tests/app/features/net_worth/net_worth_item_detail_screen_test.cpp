/*
 * Builds the item detail screen as a real widget over the fixture's store and checks what an
 * owner, a borrower and an invitee can see and press. Items are stored as raw fields and parsed
 * back, and a stub backend fixes the number format and sends no proposals. Dialogs are answered by
 * a responder that fills in the real fields and presses Save, so an answer travels from the dialog
 * through the state to the store and back to the labels. The responder must be set before the
 * click that opens the dialog.
 */
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_item_detail_dialogs.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace orvello;
using docstore::Map;
using testing_support::await;
using testing_support::s;

namespace {

// A snapshot of the moment: take it again after a change, since the returned list does not follow
// the screen.
QStringList detailScreenTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the window were shown. A label that was
        // hidden on purpose is thus left out, wherever the window itself stands.
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// The caption has to match exactly; with no such button the result is null.
QPushButton* detailDialogButton(AppDialog& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class NetWorthItemDetailScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The other person signs up first because the last sign-up stays signed in, and the tests
        // look at the screen as me_.
        other_ = signUp(s("them@example.com")).uid;
        me_ = signUp(s("me@example.com")).uid;
    }
    void TearDown() override
    {
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    NetWorthItemDetailBackend backend(QString numberFormat)
    {
        NetWorthItemDetailBackend b;
        b.getNumberFormat = [numberFormat]() -> QCoro::Task<QString> { co_return numberFormat; };
        // Answers that nobody was told, so these tests need no co-owner's inbox.
        b.sendUpdateProposal = [](NetWorthItem, NetWorthProposalContent) -> QCoro::Task<bool> { co_return false; };
        return b;
    }

    NetWorthItem put(const QString& id, Map fields)
    {
        // The base class must be named: this method hides its namesake there and would otherwise
        // call itself without end.
        AppFixture::put(s("netWorthItems/") + id, fields);
        return NetWorthItem::fromJson(id, read(s("netWorthItems/") + id));
    }

    Map item(const QString& owner, const char* type, double value)
    {
        Map fields;
        fields[s("userId")] = owner;
        fields[s("name")] = s("Lakeside cabin");
        fields[s("type")] = s(type);
        fields[s("currentValue")] = value;
        return fields;
    }

    QString me_, other_;
};

} // namespace

TEST_F(NetWorthItemDetailScreenTest, TheOwnerSeesTheValueCardActionsAndAnEmptyHistory)
{
    Map fields = item(me_, "creditCard", 1500);
    fields[s("notes")] = s("Pay off by June");
    NetWorthItemDetailScreen screen(put(s("card"), fields), NetWorthRepository(), backend(s("ukUs")));
    screen.resize(1000, 800);
    screen.show();

    ASSERT_TRUE(screen.editButton());
    ASSERT_TRUE(screen.deleteButton());
    EXPECT_EQ(screen.editButton()->toolTip(), s("Edit details"));
    EXPECT_EQ(screen.deleteButton()->toolTip(), s("Delete"));
    ASSERT_TRUE(screen.updateButton());
    EXPECT_EQ(screen.updateButton()->text(), s("Update Balance"));
    EXPECT_EQ(screen.valueLabel()->text(), s("£1,500.00"));
    const QStringList texts = detailScreenTexts(&screen);
    for (const char* shown : {"Credit Card", "Pay off by June", "Value History", "No history yet"})
        EXPECT_TRUE(texts.contains(s(shown))) << shown;
    // With neither a loan nor any history there is nothing to work out and nothing to compare
    // with, so both labels stay hidden.
    EXPECT_FALSE(screen.autoCalculatedLabel()->isVisibleTo(&screen));
    EXPECT_FALSE(screen.deltaLabel()->isVisibleTo(&screen));
    ASSERT_TRUE(screen.coOwnerSection());
    EXPECT_EQ(screen.header()->state().titleText(), s("Lakeside cabin"));
}

TEST_F(NetWorthItemDetailScreenTest, ADebtWithALoanShowsItsWorkedOutBalanceAndOffersAnOverride)
{
    // The loan's start is counted back from this time, so a fixed clock keeps the worked-out
    // balance the same on every run.
    Clock::setFixed(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    LoanDetails loan;
    // Without interest, 12000 over 12 months is 1000 a month. Half way through the term that is
    // nowhere near the 99999 stored below, so the label shows which of the two it uses.
    loan.principalAmount = 12000;
    loan.annualPercentageRate = 0;
    loan.termMonths = 12;
    loan.startDate = Clock::now().addMonths(-6);
    Map fields = item(me_, "personalLoan", 99999);
    fields[s("loanDetails")] = loan.toJson();
    const NetWorthItem stored = put(s("loan"), fields);
    NetWorthItemDetailScreen screen(stored, NetWorthRepository(), backend(s("ukUs")));
    screen.show();

    EXPECT_TRUE(screen.autoCalculatedLabel()->isVisibleTo(&screen));
    EXPECT_EQ(screen.autoCalculatedLabel()->text(), s("Auto-calculated"));
    EXPECT_EQ(screen.updateButton()->text(), s("Override Balance"));
    EXPECT_EQ(screen.valueLabel()->text(), NetWorthItemDetailState::ccyFull(stored.effectiveCurrentValue()));
    // The check above takes its expected text from the item itself. This one proves that the
    // stored figure is not what is shown.
    EXPECT_NE(screen.valueLabel()->text(), s("£99,999.00"));
    // The fixed time is global and would carry over into later tests.
    Clock::reset();
}

TEST_F(NetWorthItemDetailScreenTest, AnInviteeReadsTheItemWithoutAnyWayToChangeIt)
{
    // The item belongs to the other person, and the signed-in user is a co-owner who has not
    // answered yet.
    Map fields = item(other_, "primaryResidence", 300000);
    fields[s("coOwnerUid")] = me_;
    fields[s("coOwnerEmail")] = s("me@example.com");
    fields[s("coOwnerStatus")] = s("pending");
    fields[s("ownerShare")] = 70.0;
    NetWorthItemDetailScreen screen(put(s("home"), fields), NetWorthRepository(), backend(s("ukUs")));
    screen.show();

    // For an invitee the buttons do not exist at all, rather than being disabled. The search by
    // object name below confirms that none is left among the screen's children.
    EXPECT_FALSE(screen.editButton());
    EXPECT_FALSE(screen.deleteButton());
    EXPECT_FALSE(screen.updateButton());
    EXPECT_TRUE(screen.findChildren<QToolButton*>(s("editDetailsButton")).isEmpty());
    EXPECT_EQ(screen.valueLabel()->text(), s("£300,000.00"));
    EXPECT_FALSE(screen.coOwnerSection()->state()->isPrimaryOwner());
}

TEST_F(NetWorthItemDetailScreenTest, TheValueDialogOpensFilledInTheUsersFormatAndRecordsWhatIsSaved)
{
    const NetWorthItem stored = put(s("flat"), item(me_, "secondProperty", 1234.5));
    NetWorthItemDetailScreen screen(stored, NetWorthRepository(), backend(s("european")));
    screen.show();
    // The format is fetched asynchronously. A click before it is in could open the dialog with the
    // amount written in another format.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.state()->numberFormat() == s("european"); }));

    QString opened;
    QString label;
    setAppDialogResponder([&](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), s("Update value"));
        auto* amount = dialog.findChild<QLineEdit*>(s("amountField"));
        auto* note = dialog.findChild<QLineEdit*>(s("noteField"));
        // A failed ASSERT leaves this lambda and not the test; the wait after the click then
        // reports that nothing was saved.
        ASSERT_TRUE(amount && note);
        opened = amount->text();
        label = amount->accessibleName();
        EXPECT_EQ(note->placeholderText(), s("e.g. Revalued after market update"));
        // In this format the dot groups thousands and the comma marks the decimals, so the text
        // means 1250.75.
        amount->setText(s("1.250,75"));
        note->setText(s("New kitchen"));
        detailDialogButton(dialog, s("Save"))->click();
    });
    screen.updateButton()->click();

    // The item was stored without history, so a single entry means that the save has gone through
    // the store and come back by the live query.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.state()->history().size() == 1; }));
    // The field pads 1234.5 to two decimals and does not group thousands, unlike the value label.
    EXPECT_EQ(opened, s("1234,50"));
    EXPECT_EQ(label, s("Current value (£)"));
    EXPECT_DOUBLE_EQ(read(s("netWorthItems/flat")).at(s("currentValue")).toDouble(), 1250.75);
    EXPECT_EQ(screen.valueLabel()->text(), s("£1,250.75"));
    const QStringList texts = detailScreenTexts(&screen);
    EXPECT_TRUE(texts.contains(s("New kitchen")));
    EXPECT_FALSE(texts.contains(s("No history yet")));
}

TEST_F(NetWorthItemDetailScreenTest, TheEditDialogOffersTheCategorysTypesAndRenamesTheScreen)
{
    Map fields = item(me_, "taxLiability", 800);
    fields[s("notes")] = s("Self assessment");
    NetWorthItemDetailScreen screen(put(s("tax"), fields), NetWorthRepository(), backend(s("ukUs")));
    screen.show();

    QStringList offered;
    setAppDialogResponder([&](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), s("Edit item"));
        auto* name = dialog.findChild<QLineEdit*>(s("nameField"));
        auto* type = dialog.findChild<QComboBox*>(s("typeField"));
        auto* notes = dialog.findChild<QPlainTextEdit*>(s("notesField"));
        ASSERT_TRUE(name && type && notes);
        for (int i = 0; i < type->count(); ++i)
            offered << type->itemText(i);
        EXPECT_EQ(type->currentText(), s("Tax Liability"));
        EXPECT_EQ(notes->toPlainText(), s("Self assessment"));
        name->setText(s("HMRC bill"));
        type->setCurrentIndex(type->findText(s("Pending Legal Claim")));
        // Notes of nothing but spaces count as emptied, which is why the notes label is gone
        // afterwards.
        notes->setPlainText(s("  "));
        detailDialogButton(dialog, s("Save"))->click();
    });
    screen.editButton()->click();

    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.state()->item().name == s("HMRC bill"); }));
    EXPECT_EQ(offered, QStringList({s("Personal Guarantee"), s("Pending Legal Claim"), s("Tax Liability"),
                           s("Contingent Liability"), s("Other Potential Liability")}));
    EXPECT_EQ(screen.state()->item().type, NetWorthItemType::pendingLegal);
    EXPECT_FALSE(screen.notesLabel()->isVisibleTo(&screen)) << "emptied notes leave the card";
    // Waited for separately, since the header's title may follow the state's new name a little
    // later.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.header()->state().titleText() == s("HMRC bill"); }));
    EXPECT_TRUE(detailScreenTexts(&screen).contains(s("Pending Legal Claim")));
}

TEST_F(NetWorthItemDetailScreenTest, DialogAnswersThatAreNotTheDialogsOwnAreRefused)
{
    // No answer and an answer of the wrong shape are both turned down, so the caller has one empty
    // result to deal with.
    EXPECT_FALSE(netWorthValueAnswerOf(std::nullopt));
    EXPECT_FALSE(netWorthValueAnswerOf(QVariant(s("1"))));
    // The type travels as its number. The categories hold 12, 7 and 5 types, so the valid numbers
    // run from 0 to 23; 24 and -1 lie just outside at either end.
    EXPECT_FALSE(netWorthEditAnswerOf(QVariant(QVariantList{s("n"), 24, s("")})));
    EXPECT_FALSE(netWorthEditAnswerOf(QVariant(QVariantList{s("n"), -1, s("")})));
    const std::optional<NetWorthEditDialogAnswer> edit = netWorthEditAnswerOf(QVariant(QVariantList{s("n"), 16, s("x")}));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->type, NetWorthItemType::creditCard);
}
