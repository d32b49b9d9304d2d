/*
 * Checks the group detail menu at three levels: the static list of entries, the QMenu built from
 * it, and the flow behind a selected entry. The fixture hands the menu callbacks and openers that
 * record into its own fields. A test therefore sets answer_, chosen_ or load_ first, runs a flow,
 * then compares the stored group document with the recorded banners, pushes and counters. The
 * dialog responder and the banner queue are shared beyond a single test, so the teardown resets
 * both.
 */
#include "app/features/groups/group_detail_menu.h"

#include "app/features/groups/group_action_dialogs.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

TEST(GroupDetailMenuEntries, FollowTheArchivedFlagAndWhoAdministersTheGroup)
{
    struct Case {
        bool archived;
        bool isAdmin;
        QStringList values;
    };
    // The four rows cover both values of both flags, and the order of the values matters too. The
    // last row, archived and not an administrator, gives an empty list, the case in which no menu
    // is built at all.
    const Case cases[] = {
        {false, true, {s("manage_members"), s("categories"), s("archive"), s("delete")}},
        {true, true, {s("unarchive")}},
        {false, false, {s("manage_members")}},
        {true, false, {}},
    };
    for (const Case& c : cases) {
        QStringList values;
        for (const GroupDetailMenuEntry& e : GroupDetailMenu::entries(c.archived, c.isAdmin))
            values << e.value;
        // One assertion serves the four rows, so the flags are streamed to show which combination
        // failed.
        EXPECT_EQ(values, c.values) << c.archived << c.isAdmin;
    }

    // The indexes 0 to 3 below follow the order fixed by the first row of the table.
    const std::vector<GroupDetailMenuEntry> active = GroupDetailMenu::entries(false, true);
    EXPECT_EQ(active[0].title, s("Manage Members"));
    EXPECT_EQ(active[0].subtitle, s("Add, remove or invite members"));
    EXPECT_EQ(active[1].title, s("Expense Categories"));
    EXPECT_EQ(active[1].subtitle, s("Customise categories for this group"));
    EXPECT_EQ(active[2].title, s("Archive Group"));
    EXPECT_EQ(active[2].subtitle, s("Make group read-only"));
    // The delete is a soft one: its line promises no permanent loss.
    EXPECT_EQ(active[3].title, s("Delete Group"));
    EXPECT_EQ(active[3].subtitle, detailDeleteMenuSubtitle());
    // The first letter is left out so that both "Permanent" and "permanent" would be caught.
    EXPECT_FALSE(active[3].subtitle.contains(s("ermanent")));
    EXPECT_TRUE(active[3].destructive);
    // With entry 3 already known to be destructive, a count of one shows that the other three are
    // not.
    EXPECT_EQ(std::count_if(active.begin(), active.end(), [](const auto& e) { return e.destructive; }), 1);
    const GroupDetailMenuEntry unarchive = GroupDetailMenu::entries(true, true).front();
    EXPECT_EQ(unarchive.title, s("Unarchive Group"));
    EXPECT_EQ(unarchive.subtitle, s("Make group active again"));
}

// Holds one signed-in account, one home group it created and a menu wired to recorders. Counters
// and lists keep adding up when a test opens the menu more than once, so expected values are
// totals for the whole test.
class GroupDetailMenuTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Signing up comes before creating the group, because the tests act on that group as its
        // administrator.
        me_ = signUp(s("ana@example.org")).uid;
        groupId_ = await(groups_.createGroup(s("Flat"), GroupType::home));
        screen_ = new QWidget(&window_);
        window_.resize(480, 640);
        window_.show();
        BannerQueue::instance().attach(&window_);
        // The window is the context object, so the connection to the shared queue ends with this
        // fixture's window and does not pile up from test to test.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        // The text is recorded before the answer is given, since answering may close the dialog.
        // With answer_ unset, the responder leaves the dialog unanswered.
        setAppDialogResponder([this](AppDialog& d) {
            dialogs_ << d.messageLabel()->text();
            if (answer_)
                answer_(d);
        });
    }
    void TearDown() override
    {
        // The menu goes first, while the screen, window and base fixture it refers to still exist.
        // The responder captures this fixture, and the queue is attached to its window, so both
        // links must be cut before the fixture is destroyed.
        menu_.reset();
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // The menu as the group detail screen of `groupId_` would hold it.
    GroupDetailMenu& open(bool archived = false, GroupType type = GroupType::home,
        std::optional<QStringList> categories = std::nullopt)
    {
        GroupDetailMenuContext context;
        context.groupId = groupId_;
        context.groupName = s("Flat");
        context.type = type;
        context.archived = archived;
        // Fixed to true even for an account that is not an administrator, so a refusal in a test
        // has to come from the repository and not from a missing entry.
        context.isAdmin = true;
        context.enabledCategories = std::move(categories);
        context.currencyCode = s("EUR");
        context.exchangeRates = {{s("USD"), 0.9}};
        context.screen = screen_;
        context.reloadFresh = [this] { ++reloads_; };
        context.closeScreen = [this] { ++closes_; };
        // load_ is looked up when the menu asks, so a test may resolve it before or after opening
        // the menu, or replace it with a fresh one.
        context.currentDataLoad = [this] { return load_.wait(); };
        context.categoriesChanged = [this](const std::optional<QStringList>& held) { held_.push_back(held); };
        // Replaces the previous menu, so a reference returned by an earlier call is no longer
        // valid.
        menu_ = std::make_unique<GroupDetailMenu>(context);
        GroupDetailMenu::Openers openers;
        // The parameters are taken by value so that the coroutine keeps its own copies. The pushed
        // screen ends at once with no result, and the members flow is still expected to reload
        // after that.
        openers.pushScreen = [this](QString screen, QVariantMap params) -> QCoro::Task<std::optional<QVariant>> {
            pushed_.emplace_back(screen, params);
            co_return std::nullopt;
        };
        openers.editCategories = [this](GroupType, QStringList initial) -> QCoro::Task<std::optional<QStringList>> {
            editorStart_ = initial;
            // A copy: the fixture's choice is read again by the test.
            const std::optional<QStringList> choice = chosen_;
            co_return choice;
        };
        menu_->setOpeners(openers);
        return *menu_;
    }
    void answerWith(const char* button)
    {
        // The name is converted and captured by value, so the handler does not depend on the
        // caller's pointer. The dialog must contain a button with that object name, because the
        // lookup result is used directly.
        const QString name = QString::fromLatin1(button);
        answer_ = [name](AppDialog& d) { d.findChild<QPushButton*>(name)->click(); };
    }
    // Reads the stored document itself, so assertions see what was written and not what the menu
    // holds in memory.
    docstore::Map group() { return read(s("groups/") + groupId_); }

    QString me_;
    GroupRepository groups_;
    QString groupId_;
    QWidget window_;
    QPointer<QWidget> screen_;
    std::unique_ptr<GroupDetailMenu> menu_;
    PendingResult<GroupLedgerData> load_;
    QStringList banners_;
    QStringList dialogs_;
    std::function<void(AppDialog&)> answer_;
    int reloads_ = 0;
    int closes_ = 0;
    // One element per categoriesChanged call; nullopt in it means that the group no longer has a
    // list of its own.
    std::vector<std::optional<QStringList>> held_;
    std::vector<std::pair<QString, QVariantMap>> pushed_;
    QStringList editorStart_;
    // What the category editor returns: nullopt for leaving without saving, an empty list for
    // saving with nothing chosen. The menu treats the two differently.
    std::optional<QStringList> chosen_;
};

TEST_F(GroupDetailMenuTest, TheBuiltMenuListsTheEntriesAndAnEmptyOneIsNone)
{
    // The menu has both a parent and this unique_ptr. Deleting it here first is fine, since a
    // QObject removes itself from its parent.
    std::unique_ptr<QMenu> menu(open().buildMenu(&window_));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* a : menu->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{s("Manage Members"), s("Expense Categories"), s("Archive Group"), s("Delete Group")}));

    // A click on a row closes the menu and runs that entry's flow.
    menu->popup(QPoint(0, 0));
    // popup() returns at once, unlike exec(), so the test can go on and click. The row is found by
    // an object name that ends in the entry's value.
    auto* row = menu->findChild<QWidget*>(s("groupMenuRow_manage_members"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // The click leaves no task to await. The reload comes after the push in this flow, so once it
    // is counted pushed_ has its element.
    ASSERT_TRUE(waitUntil([&] { return reloads_ == 1; }));
    EXPECT_EQ(pushed_.at(0).first, screens::kGroupMembers);
    EXPECT_FALSE(menu->isVisible());

    GroupDetailMenuContext member = menu_->context();
    member.isAdmin = false;
    member.archived = true;
    GroupDetailMenu nothing(member);
    EXPECT_EQ(nothing.buildMenu(&window_), nullptr);
}

TEST_F(GroupDetailMenuTest, CancelOrDismissWritesNothingAndKeepsTheScreen)
{
    // The group is really archived, so an unarchive that ignored the cancel would change the
    // document.
    await(groups_.archiveGroup(groupId_));
    const docstore::Map before = group();
    for (const char* value : {"archive", "unarchive", "delete"}) {
        for (bool dismiss : {false, true}) {
            if (dismiss)
                answer_ = [](AppDialog& d) { d.dismiss(); };
            else
                answerWith("cancelButton");
            // The menu is opened as archived for the three values, though "archive" and "delete"
            // are not among its entries then. Selecting by value still runs their flows up to the
            // dialog.
            await(open(true).handleMenuSelection(QString::fromLatin1(value)));
            EXPECT_EQ(group(), before) << value << dismiss;
        }
    }
    // Three values times two ways of backing out make six dialogs, which shows that no flow
    // skipped its question.
    EXPECT_EQ(dialogs_.size(), 6);
    EXPECT_EQ(closes_, 0);
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(GroupDetailMenuTest, ConfirmedActionsWriteTellAndCloseTheScreen)
{
    await(groups_.archiveGroup(groupId_));
    answerWith("confirmButton");
    await(open(/*archived=*/true).handleMenuSelection(s("unarchive")));
    // Unarchiving removes the two fields and does not store false, so their absence is what is
    // checked.
    EXPECT_FALSE(group().count(s("archived")));
    EXPECT_FALSE(group().count(s("archivedAt")));
    EXPECT_EQ(dialogs_.value(0), detailUnarchiveTexts().message);
    EXPECT_EQ(banners_, QStringList{s("Group unarchived")});
    EXPECT_EQ(closes_, 1);

    // Emptying the queue leaves banners_ untouched, so the text of the next flow lands at index 1.
    BannerQueue::instance().clear();
    await(open().handleMenuSelection(s("delete")));
    EXPECT_TRUE(group().at(s("deleted")).toBool());
    // The confirmation tells the truth: a restore is possible for 7 days.
    EXPECT_TRUE(dialogs_.value(1).contains(s("7 days")));
    EXPECT_EQ(banners_.value(1), s("Group deleted"));
    EXPECT_EQ(closes_, 2);
}

TEST_F(GroupDetailMenuTest, AFailedArchiveTellsTheErrorAndStays)
{
    // Someone who does not administer the group is refused by the
    // repository whatever the menu offered.
    const QString admin = me_;
    signOut();
    signUp(s("bob@example.org"));
    // This repository takes its acting user from the lambda, so the first account can add the new
    // member while the new member is the one signed in.
    await(GroupRepository([admin] { return admin; }).addMember(groupId_, signedInAccount()->uid));
    answerWith("confirmButton");
    await(open().handleMenuSelection(s("archive")));
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_[0].startsWith(s("Error archiving group: "))) << banners_[0].toStdString();
    // A longer text than the prefix means that the reason for the failure was appended.
    EXPECT_GT(banners_[0].size(), s("Error archiving group: ").size());
    EXPECT_FALSE(group().count(s("archived")));
    EXPECT_EQ(closes_, 0);
}

TEST_F(GroupDetailMenuTest, CategoriesAreSavedAndAnEmptyChoiceRemovesTheGroupsList)
{
    chosen_ = QStringList{s("FOOD_DINING"), s("OTHER_MISC")};
    await(open(false, GroupType::home, QStringList{s("HOUSING_RENT")}).handleMenuSelection(s("categories")));
    EXPECT_EQ(editorStart_, QStringList{s("HOUSING_RENT")});
    EXPECT_EQ(strings(group().at(s("enabledCategories"))), *chosen_);
    // The menu also updates its own list, which the next opening of the editor starts from.
    EXPECT_EQ(menu_->enabledCategories(), chosen_);

    chosen_ = QStringList{};
    // The same menu is used again here, without open(), so the check below shows the held list
    // being cleared and not merely absent from a new context.
    await(menu_->handleMenuSelection(s("categories")));
    EXPECT_FALSE(group().count(s("enabledCategories")));
    EXPECT_FALSE(menu_->enabledCategories().has_value());
    ASSERT_EQ(held_.size(), 2u);
    EXPECT_FALSE(held_[1].has_value());
    EXPECT_EQ(closes_, 0);
}

TEST_F(GroupDetailMenuTest, AMealGroupWithoutCategoriesStartsFromTheBuiltInMealList)
{
    QMap<QString, QStringList> saved;
    // The saved default differs from the built-in meal list, so the comparison below can tell
    // which of the two the editor was given.
    saved.insert(s("meal"), QStringList{s("FOOD_GROCERIES")});
    await(UserRepository().saveCategoryDefaults(saved));
    chosen_ = std::nullopt; // left without saving
    await(open(false, GroupType::meal).handleMenuSelection(s("categories")));
    EXPECT_EQ(editorStart_, builtInCategoryDefaultsFor(s("meal")));
    EXPECT_FALSE(group().count(s("enabledCategories")));
    EXPECT_TRUE(held_.empty());
}

TEST_F(GroupDetailMenuTest, ManageMembersOpensTheMembersScreenThenReloads)
{
    await(open().handleMenuSelection(s("manage_members")));
    ASSERT_EQ(pushed_.size(), 1u);
    EXPECT_EQ(pushed_[0].first, screens::kGroupMembers);
    EXPECT_EQ(pushed_[0].second.value(s("groupId")).toString(), groupId_);
    EXPECT_EQ(pushed_[0].second.value(s("groupName")).toString(), s("Flat"));
    EXPECT_EQ(reloads_, 1);

    // An unknown value is ignored: the count stays at the one push made above.
    await(menu_->handleMenuSelection(s("no_such_entry")));
    EXPECT_EQ(pushed_.size(), 1u);
}

TEST_F(GroupDetailMenuTest, TheSpendingSummaryWaitsForTheLoadAndGetsItsNames)
{
    bool finished = false;
    // The lambda object dies at the end of this statement while its coroutine is still suspended,
    // so it captures nothing. The menu and the flag come in as reference parameters, and what they
    // refer to outlives the wait.
    [](GroupDetailMenu& menu, bool& done) -> QCoro::Task<> {
        co_await menu.openSpendingSummary();
        done = true;
    }(open(), finished);
    // Gives a push that did not wait for the load the chance to happen before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pushed_.empty());

    GroupLedgerData data;
    data.expenses.push_back(Expense(s("e1"), groupId_, s("Pizza"), 30, me_, QDateTime::currentDateTime()));
    data.splits.push_back(ExpenseSplit(s("s1"), s("e1"), s("bob"), 15));
    // This profile gets a display name and bob's does not, so the names below show both cases:
    // "Ana" from the display name, and the email address as the fallback.
    User named(me_, s("ana@example.org"), s("ana@example.org"));
    named.displayName = s("Ana");
    data.profiles.push_back(named);
    data.profiles.push_back(User(s("bob"), s("bob@example.org"), s("bob@example.org")));
    load_.resolve(data);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    ASSERT_EQ(pushed_.size(), 1u);
    EXPECT_EQ(pushed_[0].first, screens::kSpendingSummary);
    const QVariantMap& params = pushed_[0].second;
    EXPECT_EQ(params.value(s("groupName")).toString(), s("Flat"));
    const QVariantMap names = params.value(s("names")).toMap();
    EXPECT_EQ(names.value(me_).toString(), s("Ana"));
    EXPECT_EQ(names.value(s("bob")).toString(), s("bob@example.org"));
    EXPECT_EQ(params.value(s("currencySymbol")).toString(), s("€"));
    EXPECT_EQ(params.value(s("baseCurrency")).toString(), s("EUR"));
    EXPECT_DOUBLE_EQ(params.value(s("exchangeRates")).toMap().value(s("USD")).toDouble(), 0.9);
    EXPECT_EQ(params.value(s("userId")).toString(), me_);
    const QVariantList expenses = params.value(s("expenses")).toList();
    ASSERT_EQ(expenses.size(), 1);
    EXPECT_EQ(expenses[0].toMap().value(s("id")).toString(), s("e1"));
    EXPECT_EQ(expenses[0].toMap().value(s("title")).toString(), s("Pizza"));
    EXPECT_EQ(params.value(s("splits")).toList().value(0).toMap().value(s("userId")).toString(), s("bob"));
    EXPECT_TRUE(params.value(s("payments")).toList().isEmpty());
}

TEST_F(GroupDetailMenuTest, TheSpendingSummaryOpensNothingAfterAFailedLoadOrAClosedScreen)
{
    // An empty result stands for a failed load, and it is already there when the flow asks for it.
    load_.resolve(std::nullopt);
    await(open().openSpendingSummary());
    EXPECT_TRUE(pushed_.empty());

    load_ = PendingResult<GroupLedgerData>();
    bool finished = false;
    [](GroupDetailMenu& menu, bool& done) -> QCoro::Task<> {
        co_await menu.openSpendingSummary();
        done = true;
    }(open(), finished);
    // The screen goes away while the flow is suspended. The load then succeeds, so only the
    // missing screen can be what stops the push, and the flow must still run to its end.
    delete screen_;
    load_.resolve(GroupLedgerData{});
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(pushed_.empty());
}

} // namespace
