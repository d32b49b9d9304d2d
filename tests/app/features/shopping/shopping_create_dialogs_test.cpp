// The three creation dialogs: which fields they show, how a chosen template
// fills the texts and period, where a copy goes, and what each writes.
#include "app/features/shopping/dialogs/shopping_create_dialogs.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/shopping/screens/shopping_home_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/app_fixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

using namespace orvello;
using testing_support::await;

namespace shopping_create_dialogs_test {

// The template's own name differs from its shop, so a list name built from shop and period cannot
// be mistaken for one taken from the template.
ShoppingTemplate cornerShopWeekly()
{
    ShoppingTemplate t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("Staples");
    t.shopName = QStringLiteral("Corner Shop");
    t.period = ShoppingPeriod::weekly;
    return t;
}

// Collects the text of every label at any depth, hidden ones included. Texts of buttons and check
// boxes are not labels and do not appear here.
QStringList captions(QWidget* dialog)
{
    QStringList out;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        out << label->text();
    return out;
}

class ShoppingCreateDialogsTest : public AppFixture {
protected:
    docstore::Map listDoc(const QString& id) { return read(QStringLiteral("shoppingLists/") + id); }
    // Treats a field stored as null and a field left out as the same, so a test does not depend on
    // which of the two the repository writes.
    static bool nullOrAbsent(const docstore::Map& data, const char* key)
    {
        const auto it = data.find(QString::fromLatin1(key));
        return it == data.end() || it->second.isNull();
    }
};

} // namespace shopping_create_dialogs_test

using namespace shopping_create_dialogs_test;

// The list name is made from the template's shop and period, "Corner Shop" and "Weekly", not from
// its name "Staples". Texts the person already typed are kept, each judged on its own, while the
// period is replaced in all four cases.
TEST(ShoppingNewListStateTest, ChoosingATemplateFillsOnlyEmptyTextsAndAlwaysTakesItsPeriod)
{
    struct Case {
        QString listName, shopName;
        QString expectedName, expectedShop;
    };
    const std::vector<Case> cases = {
        {QString(), QString(), QStringLiteral("Corner Shop Weekly"), QStringLiteral("Corner Shop")},
        {QStringLiteral("Party"), QString(), QStringLiteral("Party"), QStringLiteral("Corner Shop")},
        {QString(), QStringLiteral("Aldi"), QStringLiteral("Corner Shop Weekly"), QStringLiteral("Aldi")},
        {QStringLiteral("Party"), QStringLiteral("Aldi"), QStringLiteral("Party"), QStringLiteral("Aldi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.listName + QStringLiteral("/") + c.shopName).toStdString());
        ShoppingNewListState state(ShoppingRepository(), std::nullopt, std::nullopt, {cornerShopWeekly()}, {});
        state.setListName(c.listName);
        state.setShopName(c.shopName);
        // Daily is set first because a new list starts on weekly; without this, taking the
        // template's weekly period would change nothing and prove nothing.
        state.setPeriod(ShoppingPeriod::daily);
        // The switch goes on before a template is chosen, as it does in the dialog; turning it off
        // drops the choice again.
        state.setLoadFromTemplate(true);
        state.chooseTemplate(QStringLiteral("t1"));
        EXPECT_EQ(state.listName(), c.expectedName);
        EXPECT_EQ(state.shopName(), c.expectedShop);
        EXPECT_EQ(state.period(), ShoppingPeriod::weekly);
        ASSERT_TRUE(state.chosenTemplate().has_value());
    }
    EXPECT_EQ(shoppingTemplateEntryText(cornerShopWeekly()), QStringLiteral("Staples (Corner Shop)"));
}

TEST(ShoppingNewListStateTest, TheOptionalFieldsShowOnlyWithSomethingToChoose)
{
    const ShoppingGroupChoice flat{QStringLiteral("g1"), QStringLiteral("Flatmates")};
    // Here argument is the household whose view the dialog is opened from, and working is the
    // household the user has. The choice appears when there is a working household, but only the
    // argument makes it start on the household.
    struct Case {
        const char* what;
        std::vector<ShoppingTemplate> templates;
        std::vector<ShoppingGroupChoice> groups;
        std::optional<QString> argument;
        std::optional<QString> working;
        bool templateSwitch, householdChoice, groupField;
        bool startsOnHousehold;
    };
    const std::vector<Case> cases = {
        {"nothing to choose", {}, {}, std::nullopt, std::nullopt, false, false, false, false},
        {"personal view, user with a household", {cornerShopWeekly()}, {flat}, std::nullopt, QStringLiteral("h1"),
            true, true, true, false},
        {"household view", {}, {flat}, QStringLiteral("h1"), QStringLiteral("h1"), false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Allocated with new and never deleted here, because the dialog built from it becomes its
        // parent and deletes it.
        auto* state = new ShoppingNewListState(ShoppingRepository(), c.argument, c.working, c.templates, c.groups);
        EXPECT_EQ(state->showsTemplateSwitch(), c.templateSwitch);
        EXPECT_EQ(state->showsHouseholdChoice(), c.householdChoice);
        EXPECT_EQ(state->showsGroupField(), c.groupField);
        EXPECT_EQ(state->householdId().has_value(), c.startsOnHousehold);

        // The dialog draws the same, with its texts.
        AppDialog* dialog = buildNewShoppingListDialog(state, nullptr);
        EXPECT_EQ(dialog->title(), QStringLiteral("New shopping list"));
        const QStringList texts = captions(dialog);
        EXPECT_TRUE(texts.contains(QStringLiteral("List name *")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Period")));
        EXPECT_EQ(dialog->findChild<QCheckBox*>(QStringLiteral("templateSwitch")) != nullptr, c.templateSwitch);
        EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("householdChoice")) != nullptr, c.householdChoice);
        EXPECT_EQ(texts.contains(QStringLiteral("Split with group (optional)")), c.groupField);
        // The button exists only together with the choice, so it is looked up only then.
        if (c.householdChoice) {
            auto* household = dialog->findChild<QPushButton*>(QStringLiteral("householdButton"));
            EXPECT_EQ(household->isChecked(), c.startsOnHousehold);
        }
        auto* period = dialog->findChild<QComboBox*>(QStringLiteral("periodField"));
        QStringList periods;
        for (int i = 0; i < period->count(); ++i)
            periods << period->itemText(i);
        EXPECT_EQ(periods, (QStringList{"Monthly", "Weekly", "Daily", "Ad-hoc"}));
        // Weekly is preselected although it is the second row, so the default does not come from
        // the order of the entries.
        EXPECT_EQ(period->currentText(), QStringLiteral("Weekly"));
        delete dialog;
    }
}

// A copy is usually wanted in the place where the template is not yet: a personal one goes to the
// household and a shared one to the person. Without a household the only target is personal, even
// for a personal source.
TEST(ShoppingCopyTemplateStateTest, TheCopyStartsOnTheOtherPlaceWhenThereIsOne)
{
    using T = ShoppingCopyTemplateState::Target;
    ShoppingTemplate personal = cornerShopWeekly();
    ShoppingTemplate shared = cornerShopWeekly();
    // The household id is the only difference between the two sources, so it alone decides where
    // the copy starts.
    shared.householdId = QStringLiteral("h1");
    struct Case {
        const char* what;
        ShoppingTemplate source;
        std::optional<QString> userHousehold;
        T target;
        QStringList entries;
    };
    const QStringList both{"My personal templates", "My household templates"};
    const std::vector<Case> cases = {
        {"personal source, user with a household", personal, QStringLiteral("h1"), T::household, both},
        {"household source", shared, QStringLiteral("h1"), T::personal, both},
        {"user without a household", personal, std::nullopt, T::personal, {"My personal templates"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As with the new list dialog, the state passes to the dialog, and deleting the dialog
        // ends both.
        auto* state = new ShoppingCopyTemplateState(ShoppingRepository(), c.source, c.userHousehold);
        EXPECT_EQ(state->target(), c.target);
        EXPECT_EQ(state->templateName(), QStringLiteral("Staples (copy)"));
        EXPECT_EQ(state->shopName(), QStringLiteral("Corner Shop"));
        EXPECT_EQ(state->period(), ShoppingPeriod::weekly);
        AppDialog* dialog = buildCopyShoppingTemplateDialog(state, nullptr);
        EXPECT_EQ(dialog->title(), QStringLiteral("Copy template"));
        auto* saveTo = dialog->findChild<QComboBox*>(QStringLiteral("saveToField"));
        QStringList entries;
        for (int i = 0; i < saveTo->count(); ++i)
            entries << saveTo->itemText(i);
        EXPECT_EQ(entries, c.entries);
        // The row must match the target: 0 is personal and 1 is household. With a single entry
        // only row 0 is left.
        EXPECT_EQ(saveTo->currentIndex(), c.target == T::household ? 1 : 0);
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(), QStringLiteral("Staples (copy)"));
        delete dialog;
    }
}

TEST_F(ShoppingCreateDialogsTest, AListFromATemplateCopiesItsItemsUnlessTheSwitchWentOff)
{
    signUp(QStringLiteral("ada@example.org"));
    const ShoppingRepository repository;
    // The template and its two items are really stored, so the list created below has something to
    // copy from.
    const QString templateId = await(repository.createTemplate(QStringLiteral("Staples"), QStringLiteral("Corner Shop"), ShoppingPeriod::weekly));
    await(repository.addTemplateItemsBulk({QStringLiteral("Milk"), QStringLiteral("Bread")}, templateId));
    // No household id asks for the person's own templates.
    const std::vector<ShoppingTemplate> templates = await(repository.getTemplatesForContext(std::nullopt));
    ASSERT_EQ(templates.size(), 1u);

    ShoppingNewListState filled(repository, std::nullopt, std::nullopt, templates, {});
    // No texts are typed in this state. The list name and shop come from the chosen template,
    // which is enough for create() to accept them.
    filled.setLoadFromTemplate(true);
    filled.chooseTemplate(templateId);
    const std::optional<ShoppingCreated> made = await(filled.create());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, QStringLiteral("Corner Shop Weekly"));
    // Both Milk and Bread were copied into the new list.
    EXPECT_EQ(await(repository.getListItems(made->id)).size(), 2u);

    ShoppingNewListState emptied(repository, std::nullopt, std::nullopt, templates, {});
    emptied.setLoadFromTemplate(true);
    emptied.chooseTemplate(templateId);
    // Turning the switch off forgets the template but leaves the texts it had filled in. The list
    // can therefore still be created, with the shop "Corner Shop" and no items.
    emptied.setLoadFromTemplate(false);
    EXPECT_FALSE(emptied.chosenTemplate().has_value());
    const std::optional<ShoppingCreated> bare = await(emptied.create());
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(await(repository.getListItems(bare->id)).empty());
    EXPECT_EQ(listDoc(bare->id).at(QStringLiteral("shopName")).toString(), QStringLiteral("Corner Shop"));
}

TEST_F(ShoppingCreateDialogsTest, AGroupChosenAndThenNoneStoresNoGroupAndTheChosenHouseholdIsWritten)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    docstore::Map household;
    household[QStringLiteral("name")] = docstore::Value(QStringLiteral("Flat 3"));
    household[QStringLiteral("createdBy")] = docstore::Value(ada);
    // Ada is a member of the household she is about to write a list for.
    household[QStringLiteral("members")] = docstore::Value(docstore::Array{docstore::Value(ada)});
    put(QStringLiteral("households/h1"), household);
    const ShoppingRepository repository;
    // The second group has an empty name, which the last part of this test needs.
    const std::vector<ShoppingGroupChoice> groups{{QStringLiteral("g1"), QStringLiteral("Flatmates")}, {QStringLiteral("g2"), QString()}};

    // The user has a household but the view is personal, so the state starts as personal and the
    // household has to be chosen below.
    ShoppingNewListState state(repository, std::nullopt, QStringLiteral("h1"), {}, groups);
    state.setListName(QStringLiteral("Party"));
    // The spaces around the shop name are there to be trimmed; "Aldi" is what must be stored.
    state.setShopName(QStringLiteral("  Aldi "));
    // A group is chosen first so that choosing none has something to clear. Both the id and the
    // name have to go, or the list would keep half a group.
    state.chooseGroup(QStringLiteral("g1"));
    EXPECT_EQ(state.groupName(), std::optional<QString>(QStringLiteral("Flatmates")));
    state.chooseGroup(std::nullopt);
    state.chooseHousehold(true);
    const std::optional<ShoppingCreated> made = await(state.create());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->householdId, std::optional<QString>(QStringLiteral("h1")));
    const docstore::Map stored = listDoc(made->id);
    EXPECT_TRUE(nullOrAbsent(stored, "groupId"));
    EXPECT_TRUE(nullOrAbsent(stored, "groupName"));
    EXPECT_EQ(stored.at(QStringLiteral("householdId")).toString(), QStringLiteral("h1"));
    EXPECT_EQ(stored.at(QStringLiteral("shopName")).toString(), QStringLiteral("Aldi"));

    // A group without a name keeps its id and no name.
    ShoppingNewListState unnamed(repository, std::nullopt, std::nullopt, {}, groups);
    // An empty group name turns into no name at all, not into an empty string, while the id is
    // kept.
    unnamed.chooseGroup(QStringLiteral("g2"));
    EXPECT_EQ(unnamed.groupId(), std::optional<QString>(QStringLiteral("g2")));
    EXPECT_FALSE(unnamed.groupName().has_value());
}

TEST_F(ShoppingCreateDialogsTest, BlankTextsWriteNothingAndAFailedWriteLetsThePersonTryAgain)
{
    signUp(QStringLiteral("ada@example.org"));
    const ShoppingRepository repository;
    // In each pair at least one text is blank, made of spaces, a tab or nothing. One blank text is
    // enough to refuse the whole entry.
    const std::vector<std::pair<QString, QString>> blanks = {
        {QStringLiteral("   "), QStringLiteral("Aldi")}, {QStringLiteral("Party"), QStringLiteral(" \t")}, {QString(), QString()}};
    for (const auto& [name, shop] : blanks) {
        ShoppingNewListState list(repository, std::nullopt, std::nullopt, {}, {});
        list.setListName(name);
        list.setShopName(shop);
        // create() answers with no value for refused texts as well as for a failed write, so the
        // caller cannot tell the two apart from the result alone. Saving must be over in both
        // cases, or the next press would be ignored.
        EXPECT_FALSE(await(list.create()).has_value());
        EXPECT_FALSE(list.isSaving());
        ShoppingNewTemplateState item(repository, std::nullopt, std::nullopt);
        item.setTemplateName(name);
        item.setShopName(shop);
        EXPECT_FALSE(await(item.create()).has_value());
    }
    // Looks into the store itself, since an empty result would not reveal a list or template that
    // was written all the same.
    EXPECT_TRUE(await(repository.getMyAllLists()).empty());
    EXPECT_TRUE(await(repository.getTemplatesForContext(std::nullopt)).empty());

    // Signed out, the write fails: saving ends and the buttons work again.
    signOut();
    // This state lives on the stack, unlike the others that are given to a dialog, because the
    // test goes on using it after the failure.
    ShoppingNewListState failing(repository, std::nullopt, std::nullopt, {}, {});
    failing.setListName(QStringLiteral("Party"));
    failing.setShopName(QStringLiteral("Aldi"));
    // The dialog is built before the write, so its buttons go through the saving state and back
    // with it.
    AppDialog* dialog = buildNewShoppingListDialog(&failing, nullptr);
    auto* create = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    EXPECT_FALSE(await(failing.create()).has_value());
    EXPECT_FALSE(failing.isSaving());
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    // The button must carry its normal caption once the attempt has ended.
    EXPECT_EQ(create->text(), QStringLiteral("Create"));
    // The dialog has become the parent of this stack object, and a parent deletes its children.
    // Detaching it first keeps the delete below from freeing memory that was never allocated with
    // new.
    failing.setParent(nullptr); // the test owns it
    delete dialog;
}

TEST_F(ShoppingCreateDialogsTest, NewTemplateIsDisabledWhileItWritesSoASecondPressAddsNothing)
{
    signUp(QStringLiteral("ada@example.org"));
    const ShoppingRepository repository;
    auto* state = new ShoppingNewTemplateState(repository, std::nullopt, std::nullopt);
    AppDialog* dialog = buildNewShoppingTemplateDialog(state, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("New template"));
    EXPECT_TRUE(captions(dialog).contains(QStringLiteral("Template name *")));
    // There is no household to choose, so the choice is not drawn.
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("householdChoice")), nullptr);
    state->setTemplateName(QStringLiteral("Weekly shop"));
    state->setShopName(QStringLiteral("Lidl"));
    auto* create = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));

    // The task runs up to its first suspension as soon as create() is called, so the saving flag
    // is already set before anything is awaited.
    QCoro::Task<std::optional<ShoppingCreated>> first = state->create();
    EXPECT_TRUE(state->isSaving());
    EXPECT_FALSE(create->isEnabled());
    // The second call returns without a value while the first is still writing, and it does not
    // disturb that first write.
    EXPECT_FALSE(await(state->create()).has_value());
    // Only now is the first write finished. The task is moved in because it can be awaited by one
    // owner only.
    const std::optional<ShoppingCreated> made = await(std::move(first));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, QStringLiteral("Weekly shop"));
    const std::vector<ShoppingTemplate> stored = await(repository.getTemplatesForContext(std::nullopt));
    // One stored template shows that the second press wrote nothing.
    ASSERT_EQ(stored.size(), 1u);
    // No period was set in this test, so this is the default of a new template.
    EXPECT_EQ(stored.front().period, ShoppingPeriod::weekly);
    delete dialog;
}

TEST_F(ShoppingCreateDialogsTest, ACopySavedAsPersonalGoesToTheCopiersOwnTemplates)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    docstore::Map household;
    household[QStringLiteral("name")] = docstore::Value(QStringLiteral("Flat 3"));
    household[QStringLiteral("createdBy")] = docstore::Value(ada);
    household[QStringLiteral("members")] = docstore::Value(docstore::Array{docstore::Value(ada)});
    put(QStringLiteral("households/h1"), household);
    const ShoppingRepository repository;
    // The household id makes this a shared template. Monthly is used because it is not the
    // default, so the copy's period can only come from the source.
    const QString sourceId = await(repository.createTemplate(
        QStringLiteral("Staples"), QStringLiteral("Corner Shop"), ShoppingPeriod::monthly, QStringLiteral("h1")));
    await(repository.addTemplateItemsBulk({QStringLiteral("Milk")}, sourceId));
    const std::vector<ShoppingTemplate> shared = await(repository.getTemplatesForContext(QStringLiteral("h1")));
    ASSERT_EQ(shared.size(), 1u);

    ShoppingCopyTemplateState state(repository, shared.front(), QStringLiteral("h1"));
    // The source belongs to the household, so the copy starts out as personal without any choice
    // being made.
    EXPECT_EQ(state.target(), ShoppingCopyTemplateState::Target::personal);
    const std::optional<ShoppingCreated> copy = await(state.copy());
    ASSERT_TRUE(copy.has_value());
    EXPECT_FALSE(copy->householdId.has_value());
    // Not on the household's tab; in the copier's own templates.
    EXPECT_EQ(await(repository.getTemplatesForContext(QStringLiteral("h1"))).size(), 1u);
    const std::vector<ShoppingTemplate> mine = await(repository.getTemplatesForContext(std::nullopt));
    // Searched by the id of the copy, so the check holds whatever else this list of templates
    // contains.
    const auto found = std::find_if(mine.begin(), mine.end(), [&](const ShoppingTemplate& t) { return t.id == copy->id; });
    ASSERT_NE(found, mine.end());
    EXPECT_EQ(found->name, QStringLiteral("Staples (copy)"));
    EXPECT_EQ(found->period, ShoppingPeriod::monthly);
    // The items are copied along with the template: the one Milk is there again.
    EXPECT_EQ(await(repository.getTemplateItems(copy->id)).size(), 1u);
}

namespace shopping_create_dialogs_test {

// The home of a user with a household, started, whose screens and banners
// are recorded; dialogs are answered by `respond`.
class ShoppingCreateFlowTest : public ShoppingCreateDialogsTest {
protected:
    void SetUp() override
    {
        ShoppingCreateDialogsTest::SetUp();
        ada = signUp(QStringLiteral("ada@example.org")).uid;
        docstore::Map household;
        household[QStringLiteral("name")] = docstore::Value(QStringLiteral("Flat 3"));
        household[QStringLiteral("createdBy")] = docstore::Value(ada);
        household[QStringLiteral("members")] = docstore::Value(docstore::Array{docstore::Value(ada)});
        // The household is stored and the user document points to it, so the home screen can find
        // a working household after it starts.
        put(QStringLiteral("households/h1"), household);
        docstore::Map user;
        user[QStringLiteral("email")] = docstore::Value(QStringLiteral("ada@example.org"));
        user[QStringLiteral("householdId")] = docstore::Value(QStringLiteral("h1"));
        user[QStringLiteral("welcomeSeen_shopping")] = docstore::Value(true);
        put(QStringLiteral("users/") + ada, user);
        // The responder looks up respond each time a dialog opens, so a test can swap the answer
        // between dialogs without registering again. With no answer set, a dialog is still counted
        // and then left alone.
        setAppDialogResponder([this](AppDialog& dialog) {
            ++dialogs;
            if (respond)
                respond(dialog);
        });
    }
    void TearDown() override
    {
        // The responder captures this fixture and must not be called once it is gone.
        setAppDialogResponder({});
        ShoppingCreateDialogsTest::TearDown();
    }

    // Opens the home and returns it only after the working household is known, because the
    // household choice in the dialogs depends on it. The prompts are then replaced by ones that
    // only record, so no other screen is really opened.
    std::unique_ptr<ShoppingHomeScreen> openHome()
    {
        auto screen = std::make_unique<ShoppingHomeScreen>();
        screen->show();
        EXPECT_TRUE(testing_support::waitUntil([&] { return screen->state()->workingHouseholdId().has_value(); }));
        ShoppingHomePrompts prompts;
        prompts.openScreen = [this](QString name, QVariantMap params) { opened.emplace_back(name, params); };
        prompts.showBanner = [this](BannerRequest r) { banners << r.text; };
        screen->state()->setPrompts(prompts);
        return screen;
    }

    QString ada;
    int dialogs = 0;
    // The answer for the next dialog; empty at the start of each test.
    std::function<void(AppDialog&)> respond;
    std::vector<std::pair<QString, QVariantMap>> opened;
    QStringList banners;
};

} // namespace shopping_create_dialogs_test

TEST_F(ShoppingCreateFlowTest, TheFloatingButtonsCreateAndOpenAListAndATemplate)
{
    auto screen = openHome();
    respond = [](AppDialog& dialog) {
        // The state can be found here because it is a child of the dialog. Setting the texts on it
        // replaces typing into the fields.
        auto* state = dialog.findChild<ShoppingNewListState*>();
        ASSERT_NE(state, nullptr);
        EXPECT_FALSE(state->householdId().has_value()); // the personal view starts on "Personal"
        state->setListName(QStringLiteral("Big shop"));
        state->setShopName(QStringLiteral("Tesco"));
        // Moves the list from the personal start to the household, which is then expected both in
        // the parameters and in the stored document.
        dialog.findChild<QPushButton*>(QStringLiteral("householdButton"))->click();
        dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    };
    screen->addButton()->click();
    // Pressing the button only starts the work; the list is loaded for, created and opened later,
    // so the test waits for the recorded screen.
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].first, screens::kShoppingListDetail);
    const QVariantMap list = opened[0].second;
    EXPECT_EQ(list.value("listName").toString(), QStringLiteral("Big shop"));
    EXPECT_EQ(list.value("shopName").toString(), QStringLiteral("Tesco"));
    EXPECT_EQ(list.value("period").toString(), QStringLiteral("weekly"));
    EXPECT_EQ(list.value("householdId").toString(), QStringLiteral("h1"));
    // Read from the store with the id that was passed on, so the parameters are known to point at
    // the list that was written.
    EXPECT_EQ(listDoc(list.value("listId").toString()).at(QStringLiteral("householdId")).toString(), QStringLiteral("h1"));

    // The third tab has no floating button, so addButton() returns null there. It has to be asked
    // for again after each change of tab, not kept from before.
    screen->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(screen->addButton(), nullptr);
    screen->tabBar()->setCurrentIndex(1);
    respond = [](AppDialog& dialog) {
        auto* state = dialog.findChild<ShoppingNewTemplateState*>();
        ASSERT_NE(state, nullptr);
        state->setTemplateName(QStringLiteral("Weekly Shop"));
        state->setShopName(QStringLiteral("Aldi"));
        // Daily is not the default, so finding it in the parameters shows that the choice was
        // carried through.
        state->setPeriod(ShoppingPeriod::daily);
        dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    };
    screen->addButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1].first, screens::kShoppingTemplateDetail);
    EXPECT_EQ(opened[1].second.value("templateName").toString(), QStringLiteral("Weekly Shop"));
    EXPECT_EQ(opened[1].second.value("period").toString(), QStringLiteral("daily"));
    // Creating a template leaves the home on the templates tab.
    EXPECT_EQ(screen->state()->tab(), ShoppingHomeTab::templates);
    // The home's own list of templates arrives later and may not exist yet, so both are checked
    // before front() is used below.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->state()->templates() && screen->state()->templates()->size() == 1; }));

    // Copying it from its card: to the household, since it is personal.
    respond = [](AppDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("saveToField"))->currentText(), QStringLiteral("My household templates"));
        dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    };
    screen->openCopyDialog(screen->state()->templates()->front());
    // A copy is announced with a banner and opens no screen, so the banner is what the test waits
    // for.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !banners.isEmpty(); }));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("Template copied")}));
    const ShoppingRepository repository;
    const std::vector<ShoppingTemplate> shared = await(repository.getTemplatesForContext(QStringLiteral("h1")));
    // The original is personal, so the copy is the only template the household has.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.front().name, QStringLiteral("Weekly Shop (copy)"));
}

TEST_F(ShoppingCreateFlowTest, AHomeClosedWhileTheListDialogLoadsOpensNoDialog)
{
    auto screen = openHome();
    // The press starts loading what the dialog needs, and the screen is destroyed in the next
    // statement, before the test runs the event loop again.
    screen->addButton()->click();
    screen.reset();
    // Long enough for the templates and groups to answer.
    testing_support::waitUntil([] { return false; }, 800);
    // No answer is set in this test, but the responder counts a dialog before it looks for one, so
    // a late dialog would show up here.
    EXPECT_EQ(dialogs, 0);
}
