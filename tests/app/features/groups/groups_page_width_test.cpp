/*
 * Opens the groups screens one after another in a wide window and checks that the content column
 * of each stays within its List or Form bound. SetUp stores people, a live group with a shared
 * expense and a deleted group, all dated from one fixed clock, so that the screens have something
 * to show. A table then pairs a factory for each screen with its expected bound and, where needed,
 * a step that brings up its content. The test shows each screen, waits until its page is laid out,
 * measures it at two widths and deletes it before the next.
 */
#include "app/features/groups/group_list_screen.h"
#include "app/features/groups/screens/add_members_screen.h"
#include "app/features/groups/screens/deleted_groups_screen.h"
#include "app/features/groups/screens/group_category_defaults_screen.h"
#include "app/features/groups/screens/group_category_edit_screen.h"
#include "app/features/groups/screens/group_detail_screen.h"
#include "app/features/groups/screens/group_members_screen.h"
#include "app/features/groups/screens/group_split_defaults_screen.h"
#include "app/features/groups/screens/member_profile_screen.h"
#include "app/features/groups/screens/merge_members_screen.h"
#include "app/features/groups/screens/total_balance_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"

#include <QPointer>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace groups_page_width_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

docstore::Array ids(std::initializer_list<QString> values)
{
    docstore::Array out;
    for (const QString& v : values)
        out.push_back(docstore::Value(v));
    return out;
}

// A person with one shared group that has an expense in it, and a group
// deleted a day ago: enough for every groups screen to show its content.
class GroupsPageWidthTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Fixed before any data is written, so that "an hour ago" and "a day ago" in the documents
        // keep their distance from the time the code under test reads.
        Clock::setFixed(kNow);
        // me_ has to be set before the calls below, which use it as document id, member,
        // administrator and payer.
        me_ = signUp(s("ana@example.org")).uid;
        person(me_, s("Ana"));
        person(s("ben"), s("Ben"));
        // Cai belongs to neither group, and is the one the add members screen searches for.
        person(s("cai"), s("Cai"));
        group(s("g1"), false);
        group(s("old"), true);
        // 30.0 paid by Ana and split into 15.0 for each of the two members, so the splits add up
        // to the expense and Ben's share leaves a balance to show.
        Expense e(s("e1"), s("g1"), s("Dinner"), 30.0, me_, kNow.addSecs(-3600));
        put(s("groups/g1/expenses/e1"), e.toFirestore());
        for (const QString& who : {me_, s("ben")}) {
            // The person's id is part of the split's id, so the two splits do not overwrite each
            // other.
            const ExpenseSplit split(s("e1") + who, s("e1"), who, 15.0);
            put(s("groups/g1/expenses/e1/splits/") + split.id, split.toFirestore());
        }
        await(UserRepository().saveWelcomeSeen(s("groups")));
        BannerQueue::instance().attach(&window_);
    }
    void TearDown() override
    {
        // The queue is a single instance that outlives the test, while window_ goes with the
        // fixture. It is emptied and detached here so that it keeps no pointer to a destroyed
        // window.
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        Clock::reset();
        AppFixture::TearDown();
    }

    // Writes the whole profile under the given id. For Ana that is the id from signUp(), for the
    // others a plain fixed one. The name is lower-cased for the address, so both email fields hold
    // the same text.
    void person(const QString& uid, const QString& name)
    {
        docstore::Map data;
        data[s("displayName")] = name;
        data[s("email")] = name.toLower() + s("@example.org");
        data[s("emailNormalised")] = name.toLower() + s("@example.org");
        put(s("users/") + uid, std::move(data));
    }
    void group(const QString& id, bool deleted)
    {
        docstore::Map data;
        data[s("name")] = deleted ? s("Old trip") : s("Flat");
        data[s("type")] = s("home");
        data[s("createdBy")] = me_;
        data[s("members")] = ids({me_, s("ben")});
        data[s("admins")] = ids({me_});
        data[s("currencies")] = ids({s("GBP")});
        // 40 days before the fixed time, well before the expense and the deletion.
        data[s("createdAt")] = fields::timestamp(kNow.addSecs(-40 * 86400));
        // Only the deleted group gets these two fields; the live one has neither, not a false
        // flag.
        if (deleted) {
            data[s("deleted")] = true;
            data[s("deletedAt")] = fields::timestamp(kNow.addSecs(-86400));
        }
        put(s("groups/") + id, std::move(data));
    }
    // Builds the model from the stored document, so the person must have been written first.
    User user(const QString& uid) { return User::fromJson(read(s("users/") + uid), uid); }

    // One moment shared by the clock and by every stored date. Changing it moves them all
    // together.
    static inline const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
    QString me_;
    QWidget window_;
};

// One row of the table. The factory makes a new widget only when its turn comes, and the test then
// owns and deletes it.
struct Screen {
    const char* name;
    std::function<QWidget*()> make;
    PageWidth bound;
    // What a person does before the page shows what it holds.
    std::function<void(QWidget*)> prepare = {};
};

// Each screen keeps its column bounded and centred on a desktop window, while
// its header and scroll bar span the window.
TEST_F(GroupsPageWidthTest, ScreensKeepTheirColumnBoundedOnWideWindows)
{
    // The tab is copied into the inner lambda, because the outer call has long returned when the
    // factory runs.
    const auto detail = [](int tab) {
        return [tab]() -> QWidget* {
            return new GroupDetailScreen(GroupDetailArgs{s("g1"), s("Flat"), GroupType::home, false, tab});
        };
    };
    const std::vector<Screen> screens = {
        {"my groups", []() -> QWidget* { return new GroupListScreen; }, PageWidth::List},
        {"expenses tab", detail(0), PageWidth::List},
        {"balances tab", detail(1), PageWidth::List},
        {"settlements tab", detail(2), PageWidth::List},
        {"audit tab", detail(3), PageWidth::List},
        {"members", []() -> QWidget* { return new GroupMembersScreen(s("g1"), s("Flat")); },
            PageWidth::List},
        {"add members",
            [this]() -> QWidget* {
                // The two current members are passed along; the search for Cai in this row's last
                // entry then finds somebody who is not one of them.
                return new AddMembersScreen(s("g1"), s("Flat"), QStringList{me_, s("ben")});
            },
            PageWidth::Form,
            [](QWidget* screen) { static_cast<AddMembersScreen*>(screen)->searchField()->setText(s("cai")); }},
        {"member profile", [this]() -> QWidget* { return new MemberProfileScreen(user(s("ben"))); },
            PageWidth::List},
        {"merge members",
            [this]() -> QWidget* { return new MergeMembersScreen(user(me_), user(s("ben"))); },
            PageWidth::Form},
        {"deleted groups", []() -> QWidget* { return new DeletedGroupsScreen; }, PageWidth::List},
        {"total balance", []() -> QWidget* { return new TotalBalanceScreen; }, PageWidth::List},
        {"split defaults", []() -> QWidget* { return new GroupSplitDefaultsScreen; },
            PageWidth::Form},
        {"category defaults", []() -> QWidget* { return new GroupCategoryDefaultsScreen; },
            PageWidth::Form},
        {"category edit",
            []() -> QWidget* { return new GroupCategoryEditScreen(GroupType::home, {}); },
            PageWidth::Form},
    };
    for (const Screen& c : screens) {
        SCOPED_TRACE(c.name);
        // A QPointer, so the delete at the end of the round does nothing if the screen is already
        // gone.
        QPointer<QWidget> screen = c.make();
        screen->resize(1920, 1080);
        screen->show();
        if (c.prepare)
            c.prepare(screen);
        // Loaded once its page (not a spinner) is shown and laid out.
        ASSERT_TRUE(waitUntil([&] {
            // The scroll area is looked up again at each try, since loading may replace the page.
            // More than 300 high and a column with some width mean that the real page has been
            // laid out; a null area simply means to wait longer.
            QAbstractScrollArea* area = testing_support::mainScrollArea(screen);
            return area && area->height() > 300 && testing_support::pageColumn(area).width > 0;
        }));
        // The same screen goes from the wide size to the narrower one, so the column must also
        // hold its bound after a resize.
        for (const int width : {1920, 1280}) {
            screen->resize(width, 900);
            testing_support::expectBoundedPage(screen, c.bound, c.name);
        }
        // Deleted before the next round, so only one screen is alive at a time.
        delete screen.data();
    }
}

} // namespace

} // namespace groups_page_width_test
