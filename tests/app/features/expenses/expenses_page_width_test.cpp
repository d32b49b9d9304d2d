/*
 * Opens five expense screens in turn and checks that each keeps its content within the width meant
 * for its kind of page. A table pairs a function that builds the screen with the expected bound.
 * The loop shows the screen, waits until its content column has a width and then measures it at
 * two window sizes. The fixture signs a user in first, because the group, the expense, the members
 * and the splits all refer to that user's id.
 */
#include "app/features/expenses/screens/add_expense_screen.h"
#include "app/features/expenses/screens/category_expense_list_screen.h"
#include "app/features/expenses/screens/edit_expense_screen.h"
#include "app/features/expenses/screens/expense_detail_screen.h"
#include "app/features/expenses/screens/spending_summary_screen.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/user.h"

#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"

#include <QPointer>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expenses_page_width_test {

using namespace orvello;
using testing_support::waitUntil;

namespace {

// Reads the literal as UTF-8, which the pound sign below needs.
QString s(const char* text) { return QString::fromUtf8(text); }

// The profile and the group are put in the store, while the expense, members and splits exist only
// in memory and are handed to the screens directly.
class ExpensesPageWidthTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The uid is known only after signing up, so everything below has to follow this line.
        me_ = signUp(s("ann@example.org")).uid;
        docstore::Map profile;
        profile[s("displayName")] = s("Ann");
        put(s("users/") + me_, profile);
        docstore::Map group;
        group[s("members")] = docstore::Array{docstore::Value(me_), docstore::Value(s("bob"))};
        put(s("groups/g1"), group);
        expense_ = Expense(s("e1"), s("g1"), s("Dinner"), 30.0, me_, QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
        expense_.category = s("FOOD_DINING");
        User ann(me_, s("ann@example.org"), s("ann@example.org"));
        ann.displayName = s("Ann");
        User bob(s("bob"), s("bob@example.org"), s("bob@example.org"));
        bob.displayName = s("Bob");
        members_ = {ann, bob};
        // Two shares of 15 match the expense's total of 30.
        splits_ = {ExpenseSplit(s("s1"), s("e1"), me_, 15.0), ExpenseSplit(s("s2"), s("e1"), s("bob"), 15.0)};
    }

    QString me_;
    Expense expense_;
    std::vector<User> members_;
    std::vector<ExpenseSplit> splits_;
};

// The screen is given as a function, so each widget is created only when its turn comes and just
// one exists at a time.
struct Screen {
    const char* name;
    std::function<QWidget*()> make;
    PageWidth bound;
};

// The expense forms keep a form's width and the lists and summaries a list's,
// centred on a desktop window, while the header and scroll bar span it.
TEST_F(ExpensesPageWidthTest, ScreensKeepTheirColumnBoundedOnWideWindows)
{
    const QHash<QString, QString> names = {{me_, s("Ann")}, {s("bob"), s("Bob")}};
    const std::vector<Screen> screens = {
        {"add expense",
            [] {
                AddExpenseArgs args;
                args.groupId = s("g1");
                args.groupName = s("Lisbon");
                args.currencies = {s("GBP")};
                return new AddExpenseScreen(args);
            },
            PageWidth::Form},
        {"edit expense",
            [this] { return new EditExpenseScreen(s("g1"), expense_, members_, s("GBP"), splits_, {}, s("ukUs")); },
            PageWidth::Form},
        {"expense detail",
            [this, names] {
                return new ExpenseDetailScreen(s("g1"), expense_, names, members_, s("GBP"), {}, splits_, {});
            },
            PageWidth::List},
        {"category expenses",
            [this, names] {
                CategoryExpenseListInputs in;
                in.title = s("Food");
                in.accent = Qt::blue;
                in.expenses = {expense_};
                in.currencySymbol = s("£");
                in.displayCurrency = s("GBP");
                in.memberNames = names;
                in.userId = me_;
                return new CategoryExpenseListScreen(in);
            },
            PageWidth::List},
        {"spending summary",
            [this] {
                SpendingSummaryInputs in;
                in.groupName = s("Trip");
                in.expenses = {expense_};
                in.memberNames = {{me_, s("Ann")}, {s("bob"), s("Bob")}};
                in.currencySymbol = s("£");
                in.displayCurrency = s("GBP");
                return new SpendingSummaryScreen(in);
            },
            PageWidth::List},
    };
    for (const Screen& c : screens) {
        SCOPED_TRACE(c.name);
        // Becomes null if the screen is destroyed on its own, in which case the delete at the end
        // of the round does nothing.
        QPointer<QWidget> screen = c.make();
        screen->resize(1920, 1080);
        // The layout is worked out only for a shown widget, so this has to come before the wait
        // for a column width.
        screen->show();
        // Loaded once its page (not a spinner) is shown and laid out.
        ASSERT_TRUE(waitUntil([&] {
            // There may be no scroll area until the page has loaded, hence the null check before
            // its height and column are read.
            QAbstractScrollArea* area = testing_support::mainScrollArea(screen);
            return area && area->height() > 300 && testing_support::pageColumn(area).width > 0;
        }));
        // The same screen is measured at both widths, so the second pass also covers a window that
        // shrinks after its first layout.
        for (const int width : {1920, 1280}) {
            screen->resize(width, 900);
            testing_support::expectBoundedPage(screen, c.bound, c.name);
        }
        delete screen.data();
    }
}

} // namespace

} // namespace expenses_page_width_test
