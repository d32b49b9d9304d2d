/*
 * Checks that amounts typed in the add and edit forms are read in the number format of the
 * signed-in user. The fixture stores a group of two and a profile with the format, then sends the
 * same text through both forms and returns the stored total, or nothing when the save is refused.
 * The edit form is reached through the detail page and the navigator, so the format has to survive
 * that path too. A last test saves an untouched edit and expects the very same amounts back.
 */
#include "app/features/expenses/screens/add_expense_screen.h"
#include "app/features/expenses/screens/edit_expense_screen.h"
#include "app/features/expenses/screens/expense_detail_screen.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/utils/navigator.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

#include <map>
#include <set>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_amount_format_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// The document paths below spell this id out as groups/g1, so both have to change together.
const QString kGroup = s("g1");

// What the user typed into the total and into their own share, and what a
// European and a UK/US user's save stores; none where it stores nothing.
struct AmountCase {
    const char* typed;
    std::optional<double> european;
    std::optional<double> ukUs;
};

// The decimal sign is a comma for European users and a dot for UK/US ones, and the other sign is
// dropped as grouping wherever it stands. So "13.50" is 1350 to a European, and "1.234,50" is
// 1.23450 to a UK/US user. Spaces around the number are ignored, a stray letter spoils it, and 0
// and -5 are numbers but not valid totals.
const std::vector<AmountCase> kAmountCases = {
    {"13,50", 13.5, 1350},
    {"13.50", 1350, 13.5},
    {"1.234,50", 1234.5, 1.2345},
    {"1,234.50", 1.2345, 1234.5},
    {"13", 13, 13},
    {" 13,5 ", 13.5, 135},
    {"13,5x", std::nullopt, std::nullopt},
    {"abc", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"0", std::nullopt, std::nullopt},
    {"-5", std::nullopt, std::nullopt},
};

class ExpenseAmountFormatTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ann@example.org")).uid;
        // The add form gets just the group's id and a currency, so the group and Bob's profile
        // have to exist in the store.
        put(s("users/bob"), profile(s("Bob")));
        docstore::Map group;
        group[s("name")] = s("Flat");
        group[s("members")] = docstore::Array{docstore::Value(me_), docstore::Value(s("bob"))};
        put(s("groups/g1"), group);
        members_ = {member(me_, s("Ann")), member(s("bob"), s("Bob"))};

        // A first page gives popUntilRoot() something to return to. The stack takes ownership of
        // the label.
        stack_.addWidget(new QLabel(s("home")));
        Navigator::instance().attach(&stack_);
        stack_.show();
    }
    void TearDown() override
    {
        // The navigator is one object for the whole process and stack_ dies with the fixture, so
        // it must let go of the stack first.
        Navigator::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    static docstore::Map profile(const QString& name)
    {
        docstore::Map m;
        m[s("displayName")] = name;
        return m;
    }
    static User member(const QString& id, const QString& name)
    {
        User u;
        u.id = id;
        u.displayName = name;
        u.email = id + s("@example.org");
        return u;
    }

    // Writes the display name along with the format, so the profile stays complete. It has to run
    // before a form is opened, because a form already open was set up with the earlier format.
    void useFormat(const QString& format)
    {
        docstore::Map mine = profile(s("Ann"));
        mine[s("numberFormat")] = format;
        put(s("users/") + me_, mine);
    }

    // The stored total of `expenseId`, after checking that my share is all
    // of it.
    double storedTotal(const QString& expenseId)
    {
        const Expense e = Expense::fromFirestore(expenseId, read(s("groups/g1/expenses/") + expenseId));
        double mine = 0;
        for (const ExpenseSplit& split : await(splits_.getSplitsForExpense(kGroup, expenseId))) {
            if (split.userId == me_)
                mine += split.shareAmount;
        }
        // Bob's share is typed as 0 in both forms, so mine must equal the total to within half a
        // cent. A miss is recorded, but the total is still returned.
        EXPECT_NEAR(mine, e.totalAmount, 0.005);
        return e.totalAmount;
    }

    // save() tells only whether it worked, so a new expense is found by comparing the ids before
    // and after.
    std::set<QString> expenseIds()
    {
        std::set<QString> out;
        const docstore::QuerySnapshot all = await(store().collection(s("groups/g1/expenses")).get());
        for (const docstore::DocumentSnapshot& doc : all.docs())
            out.insert(doc.id());
        return out;
    }

    // The add form, as the group opens it, with `typed` as the total and as
    // my custom share.
    std::optional<double> throughAddForm(const QString& format, const QString& typed)
    {
        AddExpenseArgs args;
        args.groupId = kGroup;
        args.currencies = {s("GBP")};
        AddExpenseScreenState state(std::move(args));
        // A lookup that finds no rate keeps the form away from any rate service. It is in place
        // before start(), so loading already meets it.
        state.setRateLookup([](QDateTime, QString, QString) -> QCoro::Task<std::optional<RateResult>> {
            co_return std::nullopt;
        });
        state.start();
        // The form is touched only once loading is done, when it knows the user's format and has
        // its split editor.
        EXPECT_TRUE(waitUntil([&] { return state.isLoaded(); }));
        EXPECT_EQ(state.numberFormat(), format);
        state.setTitle(s("Ferry"));
        state.setAmountText(typed);
        state.split()->setMode(SplitMode::customAmount);
        state.split()->setAmountText(me_, typed);
        // "0" reads the same in both formats, so my share and the total agree whatever the typed
        // text turns out to mean.
        state.split()->setAmountText(s("bob"), s("0"));
        const std::set<QString> before = expenseIds();
        if (!await(state.save())) {
            // A refused save must leave no document behind and must put an error on the amount.
            EXPECT_EQ(expenseIds(), before);
            EXPECT_FALSE(state.amountError().isEmpty());
            return std::nullopt;
        }
        std::set<QString> added = expenseIds();
        for (const QString& id : before)
            added.erase(id);
        EXPECT_EQ(added.size(), 1u);
        // The size check above does not stop the function, so an empty set is handled here before
        // its first element is used.
        return added.empty() ? std::nullopt : std::optional<double>(storedTotal(*added.begin()));
    }

    // The edit form, opened from the expense's detail page as the ledger
    // opens it, on an expense of 30 shared 15 / 15, with `typed` as the total
    // and as my custom share.
    std::optional<double> throughEditForm(const QString& format, const QString& typed)
    {
        Expense e(QString(), kGroup, s("Dinner"), 30, me_, QDateTime(QDate(2026, 3, 5), QTime(19, 0)));
        e.id = await(expenses_.addExpenseWithSplits(
            kGroup, e, {ExpenseSplit({}, {}, me_, 15), ExpenseSplit({}, {}, s("bob"), 15)}));
        auto* detail = new ExpenseDetailScreen(kGroup, e, {{me_, s("Ann")}, {s("bob"), s("Bob")}}, members_, s("GBP"),
            {}, await(splits_.getSplitsForGroup(kGroup)), {});
        // The push is started, not awaited to its end, because the page has to stay open while its
        // button is clicked.
        auto shown = testing_support::startAwaiting(Navigator::instance().push(detail));
        detail->editButton()->click();
        EXPECT_TRUE(waitUntil([] { return qobject_cast<EditExpenseScreen*>(Navigator::instance().top()) != nullptr; }));
        auto* page = qobject_cast<EditExpenseScreen*>(Navigator::instance().top());
        // ASSERT cannot be used in a function that returns a value, so a missing page is turned
        // into an empty result by hand.
        if (!page)
            return std::nullopt;
        EditExpenseState& state = page->state();
        EXPECT_EQ(state.numberFormat(), format);
        // The opening text must be in the user's own format. With "30.00" in the field, a European
        // user's unchanged save would read the dot as grouping and store 3000.
        const QString thirty = format == s("european") ? s("30,00") : s("30.00");
        EXPECT_EQ(state.totalText(), thirty);
        EXPECT_EQ(page->totalInput()->text(), thirty);
        EXPECT_EQ(state.split().amountText(s("bob")), format == s("european") ? s("15,00") : s("15.00"));

        state.setTotalText(typed);
        state.split().setMode(SplitMode::customAmount);
        state.split().setAmountText(me_, typed);
        state.split().setAmountText(s("bob"), s("0"));
        const bool saved = await(state.save());
        // Goes back to the first page on both outcomes, so that the next case starts from there.
        // The state belongs to the closed page and is not used after this.
        Navigator::instance().popUntilRoot();
        if (!saved) {
            // A refused edit leaves the stored total at 30.
            EXPECT_EQ(Expense::fromFirestore(e.id, read(s("groups/g1/expenses/") + e.id)).totalAmount, 30);
            return std::nullopt;
        }
        return storedTotal(e.id);
    }

    QString me_;
    std::vector<User> members_;
    QStackedWidget stack_;
    FirestoreExpenseRepository expenses_;
    FirestoreExpenseSplitRepository splits_;
};

TEST_F(ExpenseAmountFormatTest, BothFormsReadTotalsAndSharesInTheUsersNumberFormat)
{
    for (const QString& format : {s("european"), s("ukUs")}) {
        // One write covers all the cases of a format, since the forms are opened anew for each
        // case.
        useFormat(format);
        for (const AmountCase& c : kAmountCases) {
            const QString typed = QString::fromUtf8(c.typed);
            const std::optional<double> expected = format == s("european") ? c.european : c.ukUs;
            SCOPED_TRACE((format + s(" user typed \"") + typed + u'"').toStdString());
            const std::optional<double> added = throughAddForm(format, typed);
            const std::optional<double> edited = throughEditForm(format, typed);
            // These two have to stop the test, because an empty optional must not be dereferenced
            // below.
            ASSERT_EQ(added.has_value(), expected.has_value()) << "add form";
            ASSERT_EQ(edited.has_value(), expected.has_value()) << "edit form";
            if (expected) {
                EXPECT_DOUBLE_EQ(*added, *expected) << "add form";
                EXPECT_DOUBLE_EQ(*edited, *expected) << "edit form";
            }
        }
    }
}

TEST_F(ExpenseAmountFormatTest, AnEditSavedUnchangedKeepsItsAmountsInEitherFormat)
{
    for (const QString& format : {s("european"), s("ukUs")}) {
        SCOPED_TRACE(format.toStdString());
        useFormat(format);
        Expense e(QString(), kGroup, s("Dinner"), 1234.5, me_, QDateTime(QDate(2026, 3, 5), QTime(19, 0)));
        // The uneven shares, 1000.25 + 234.25 = 1234.5, make the form open with custom amounts, so
        // it is those amounts that go through text and back on saving. A total above a thousand
        // also shows a mix-up of the two signs: 1.234,50 read the UK/US way would be 1.2345.
        e.id = await(expenses_.addExpenseWithSplits(
            kGroup, e, {ExpenseSplit({}, {}, me_, 1000.25), ExpenseSplit({}, {}, s("bob"), 234.25)}));
        auto* detail = new ExpenseDetailScreen(kGroup, e, {}, members_, s("GBP"), {},
            await(splits_.getSplitsForGroup(kGroup)), {});
        auto shown = testing_support::startAwaiting(Navigator::instance().push(detail));
        detail->editButton()->click();
        ASSERT_TRUE(waitUntil([] { return qobject_cast<EditExpenseScreen*>(Navigator::instance().top()) != nullptr; }));
        EditExpenseState& state = qobject_cast<EditExpenseScreen*>(Navigator::instance().top())->state();
        EXPECT_EQ(state.split().mode(), SplitMode::customAmount);
        ASSERT_TRUE(await(state.save()));
        Navigator::instance().popUntilRoot();
        EXPECT_DOUBLE_EQ(Expense::fromFirestore(e.id, read(s("groups/g1/expenses/") + e.id)).totalAmount, 1234.5);
        std::map<QString, double> shares;
        for (const ExpenseSplit& split : await(splits_.getSplitsForExpense(kGroup, e.id)))
            shares[split.userId] = split.shareAmount;
        // Compared without a tolerance, which works because quarters and halves are exact in
        // binary.
        EXPECT_EQ(shares, (std::map<QString, double>{{me_, 1000.25}, {s("bob"), 234.25}}));
    }
}

} // namespace

} // namespace expense_amount_format_test
