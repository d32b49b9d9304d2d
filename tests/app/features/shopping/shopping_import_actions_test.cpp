/*
 * Runs the import actions of the list screen and the template screen against fake data and checks
 * which outside calls they make, and in what order. The fixture registers a dialog responder that
 * collects dialogs and a services hook that swaps backend calls for lines in a shared log. A test
 * starts an action as a coroutine, waits for its dialog, works the dialog's widgets by object name
 * and then waits for the calls or for a flag set when the action has returned. The fake world must
 * be filled before a screen loads its supporting data, because the source lists and groups come
 * from there.
 */
#include "app/features/shopping/dialogs/shopping_import_dialogs.h"
#include "app/features/shopping/dialogs/shopping_list_actions.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/app/features/shopping/shopping_list_detail_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_import_actions_test {

using namespace orvello;
using shopping_detail_test::FakeBackend;
using shopping_detail_test::World;
using testing_support::s;
using testing_support::waitUntil;

namespace {

ShoppingList list(const char* id, const char* name)
{
    ShoppingList l;
    l.id = s(id);
    l.name = s(name);
    return l;
}

// The list screen on the fake world, its supporting data loaded; the
// import's outside calls are recorded instead of made.
class ShoppingImportActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Groups and lists go into the world before loadSupportingData() below reads them. Milk is
        // the one name with a group, so an import of Milk and Beans makes a group write for Milk
        // alone.
        w->groups = {shopping_detail_test::group("dairy", "Dairy", 1, {s("Milk")})};
        w->lists = {list("L1", "Big shop"), list("L2", "Corner shop")};
        screen = std::make_unique<ShoppingListDetailScreen>(
            shopping_detail_test::listArgs(), std::make_unique<FakeBackend>(w));
        // The test loads the supporting data itself on the next line and waits for it, so the
        // screen must not also start when it is shown.
        screen->setStartsOnShow(false);
        testing_support::await(screen->state()->loadSupportingData());
        // The responder only collects the dialog and leaves it open; each test answers it later
        // through its buttons or dismiss().
        setAppDialogResponder([this](AppDialog& dialog) { shown.append(&dialog); });
        setShoppingImportServicesHook([this](ShoppingImportServices& services) {
            services.addItemsBulk = [this](QString id, QStringList names,
                                        std::vector<std::optional<ShoppingItemQty>>) -> QCoro::Task<> {
                calls << s("bulk ") + id + u' ' + names.join(u'|');
                co_return;
            };
            services.addItemsToGroup = [this](QString group, QStringList names) -> QCoro::Task<> {
                calls << s("group+ ") + group + u' ' + names.join(u'|');
                co_return;
            };
            services.addItemToGroup = [this](QString group, QString name) -> QCoro::Task<> {
                calls << s("group+ ") + group + u' ' + name;
                co_return;
            };
            services.removeItemFromGroup = [this](QString group, QString name) -> QCoro::Task<> {
                calls << s("group- ") + group + u' ' + name;
                co_return;
            };
            services.syncItemCategory = [this](ProductGroupRepository::ItemCategorySync request) -> QCoro::Task<> {
                calls << s("sync ") + request.itemName;
                co_return;
            };
            // The answer holds one group more than the world does, Tins, so a test can tell that
            // the screen received the reloaded groups and not the ones it started with.
            services.getMyGroups = [this]() -> QCoro::Task<std::vector<ProductGroup>> {
                calls << s("reload");
                co_return std::vector<ProductGroup> {shopping_detail_test::group("dairy", "Dairy", 1, {s("Milk")}),
                    shopping_detail_test::group("tins", "Tins", 2, {s("Beans")})};
            };
            // The file content has a header line and two names, so an import of it counts two
            // items. The picked path is not read; the bytes come with the answer.
            services.pickFile = [](QStringList) -> QCoro::Task<std::optional<PickedFile>> {
                co_return PickedFile {s("x.csv"), s("/nowhere/x.csv"), QByteArray("Name\nMilk\nBeans\n")};
            };
            // Banners go into the same log as the writes, so an exact comparison of calls also
            // proves that no banner appeared.
            services.banner = [this](BannerRequest request) { calls << s("banner ") + request.text; };
        });
    }
    void TearDown() override
    {
        // Both callbacks capture this fixture, so they are taken out before it is destroyed;
        // otherwise a dialog in a later test would write into a dead object.
        setShoppingImportServicesHook({});
        setAppDialogResponder({});
    }

    // Shared between the fixture and the backends, so a test can still add data after SetUp(), as
    // the archived list in the template test shows.
    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<ShoppingListDetailScreen> screen;
    // A pointer turns null when its dialog is deleted, but its entry stays. The list's size
    // therefore counts the dialogs shown so far, which is what the waits rely on.
    QList<QPointer<AppDialog>> shown;
    QStringList calls;
};

// The template screen's world: groups and the user's lists, nothing else.
class TemplateBackend : public ShoppingTemplateDetailBackend {
public:
    explicit TemplateBackend(std::shared_ptr<World> w)
        : w_(std::move(w))
    {
    }
    // The handlers are dropped and an empty registration is returned, so no template items ever
    // arrive through this backend.
    docstore::ListenerRegistration streamTemplateItems(
        QString, ShoppingRepository::TemplateItemsHandler, ShoppingRepository::ErrorHandler) override
    {
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override { co_return QStringList(); }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override
    {
        // Copied into a local so that returning it leaves the shared world's groups untouched for
        // the next read.
        auto answer = w_->groups;
        co_return answer;
    }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override
    {
        auto answer = w_->lists;
        co_return answer;
    }
    QCoro::Task<QStringList> getShopLayout(QString) override { co_return QStringList(); }
    QCoro::Task<> saveShopLayout(QString, QStringList) override { co_return; }
    QCoro::Task<> updateTemplate(QString, QString, QString, ShoppingPeriod) override { co_return; }
    QCoro::Task<QString> createList(QString, ShoppingPeriod, QString, ShoppingListOptions) override
    {
        co_return QString();
    }

private:
    std::shared_ptr<World> w_;
};

} // namespace

// Covers three actions on one template screen in turn. Combine returns without a dialog, the list
// import offers all three lists, and paste writes to the template's own id. The final comparison
// of calls spans all three, so it also shows that combining and the dismissed list import wrote
// nothing.
TEST_F(ShoppingImportActionTest, TheTemplateScreenFillsItsTemplateOffersEveryListAndDoesNotCombine)
{
    ShoppingList old = list("L3", "Old");
    old.status = s("archived");
    w->lists.push_back(old);
    ShoppingTemplateDetailScreen templ(
        ShoppingTemplateArgs {s("T1"), s("Weekly"), s("Tesco"), ShoppingPeriod::weekly}, std::make_unique<TemplateBackend>(w));
    templ.setStartsOnShow(false);
    testing_support::await(templ.state()->loadSupportingData());

    testing_support::await(runTemplateImportAction(&templ, ShoppingImportAction::combine));
    EXPECT_TRUE(shown.isEmpty());

    bool done = false;
    // The inner lambda captures nothing and takes the task and the flag as parameters. Parameters
    // of a coroutine are kept in its frame, whereas captures would die with the temporary lambda
    // at the first suspension. The flag is reset before the start, as the task may finish at once.
    const auto run = [&done](QCoro::Task<> task) {
        done = false;
        [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
            co_await std::move(t);
            finished = true;
        }(std::move(task), done);
    };
    run(runTemplateImportAction(&templ, ShoppingImportAction::list));
    ASSERT_TRUE(waitUntil([this] { return shown.size() == 1; }));
    auto* combo = shown[0]->findChild<QComboBox*>(s("sourceCombo"));
    // L1, L2 and the archived L3 are all there: the target is a template, so no list has to be
    // left out as the target itself.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), s("Old (archived)"));
    shown[0]->dismiss();
    ASSERT_TRUE(waitUntil([&done] { return done; }));

    run(runTemplateImportAction(&templ, ShoppingImportAction::paste));
    ASSERT_TRUE(waitUntil([this] { return shown.size() == 2; }));
    shown[1]->findChild<QPlainTextEdit*>(s("pasteField"))->setPlainText(s("Milk\nBeans"));
    shown[1]->findChild<QPushButton*>(s("addButton"))->click();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // Milk's group is unchanged, so it is added again; there is no household hand-on.
    EXPECT_EQ(calls, (QStringList {s("bulk T1 Milk|Beans"), s("group+ dairy Milk"), s("reload")}));
}

// The button starts the import itself and gives the test no task to wait on, so the test waits for
// the first recorded call instead. Dairy holds only Milk, so selecting all yields one name, and
// names taken from a group cause no group write.
TEST_F(ShoppingImportActionTest, AnEmptyTemplatesButtonOpensTheProductGroupImport)
{
    ShoppingTemplateDetailScreen templ(
        ShoppingTemplateArgs {s("T1"), s("Weekly"), s("Tesco"), ShoppingPeriod::weekly}, std::make_unique<TemplateBackend>(w));
    templ.setStartsOnShow(false);
    testing_support::await(templ.state()->loadSupportingData());

    templ.emptyImportButton()->click();
    ASSERT_TRUE(waitUntil([this] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0]->objectName(), s("importFromGroupDialog"));
    shown[0]->findChild<QComboBox*>(s("sourceCombo"))->setCurrentIndex(0);
    shown[0]->findChild<QPushButton*>(s("selectAllButton"))->click();
    shown[0]->findChild<QPushButton*>(s("addButton"))->click();
    ASSERT_TRUE(waitUntil([this] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, (QStringList {s("bulk T1 Milk")}));
}

// Milk is filed under Dairy by its name and Beans has no group, so the two-name bulk write is
// followed by one group write. The reload then replaces the screen's single group with two, the
// second being Tins.
TEST_F(ShoppingImportActionTest, TheListScreensCsvImportWritesToItsListAndHandsItTheFreshGroups)
{
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(runShoppingImportAction(screen.get(), ShoppingImportAction::importCsv), done);
    ASSERT_TRUE(waitUntil([this] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown[0]->title(), s("Import 2 items"));
    shown[0]->findChild<QPushButton*>(s("addButton"))->click();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_EQ(calls, (QStringList {s("bulk L1 Milk|Beans"), s("group+ dairy Milk"), s("reload")}));
    ASSERT_EQ(screen->state()->productGroups().size(), 2u);
    EXPECT_EQ(screen->state()->productGroups()[1].name, s("Tins"));
}

// The world has L1 and L2 and the screen shows L1, so 2 - 1 = 1 source is left. Dismissing the
// dialog ends the action with no call at all.
TEST_F(ShoppingImportActionTest, TheListScreenNeverOffersItselfAsASource)
{
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(runShoppingImportAction(screen.get(), ShoppingImportAction::list), done);
    ASSERT_TRUE(waitUntil([this] { return !shown.isEmpty(); }));
    auto* combo = shown[0]->findChild<QComboBox*>(s("sourceCombo"));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), s("Corner shop"));
    shown[0]->dismiss();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace shopping_import_actions_test
