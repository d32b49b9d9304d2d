/*
 * Exercises the recipe editor at two levels: first its state object alone, then the screen built
 * on it. State tests set fields, await save() and read the recipe back through the repository, so
 * what is checked is what was stored. Screen tests work the widgets and look at the state or the
 * stored recipes behind them. The fixture signs Alice in and collects the banners of the editors
 * it makes, and the same editor serves both the cookbook and the cocktail book by way of a
 * repository and a flag. Storage that refuses uploads and reads that can be held bring about
 * failures and half-finished saves on demand.
 */
#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"
#include "app/features/cookbook/screens/cookbook_recipe_edit_state.h"
#include "app/features/cookbook/screens/ingredients_tab.h"
#include "app/features/cookbook/screens/ingredients_tab_state.h"
#include "app/features/cookbook/screens/steps_tab.h"
#include "app/features/cookbook/screens/steps_tab_state.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/spinner.h"

#include "platform/storage/local/local_object_storage.h"
#include "tests/support/app_fixture.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <atomic>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace cookbook_recipe_edit_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The fixture's storage, refusing every upload while `refuse` is on, as an
// unreachable server would.
class RecipeEditRefusingStorage final : public platform::ObjectStorage {
public:
    // Shares ownership of the wrapped storage, so the fixture can go on reading from it directly
    // while the editor goes through the wrapper.
    explicit RecipeEditRefusingStorage(std::shared_ptr<platform::ObjectStorage> inner)
        : inner_(std::move(inner))
    {
    }

    // On from the start, so uploads fail until a test turns it off. Being atomic, it may be
    // flipped while an upload reads it from another thread.
    std::atomic<bool> refuse {true};

    // This is a coroutine, so the exception reaches the caller where it awaits the task, as a real
    // upload failure would. It is thrown before the inner storage is called, so a refused upload
    // leaves nothing behind.
    QCoro::Task<platform::ObjectMetadata> putData(
        const QString& path, const QByteArray& data, const QString& contentType) override
    {
        if (refuse)
            throw platform::StorageError(u"io-error"_s, u"the storage cannot be reached"_s);
        co_return co_await inner_->putData(path, data, contentType);
    }
    QCoro::Task<platform::ObjectMetadata> putFile(
        const QString& path, const QString& localFile, const QString& contentType) override
    {
        if (refuse)
            throw platform::StorageError(u"io-error"_s, u"the storage cannot be reached"_s);
        co_return co_await inner_->putFile(path, localFile, contentType);
    }
    // From here on calls are passed through whatever the flag says; refusal concerns the two
    // uploads alone.
    QCoro::Task<QString> downloadUrl(const QString& path) override { co_return co_await inner_->downloadUrl(path); }
    std::optional<QString> pathFromDownloadUrl(const QString& url) const override
    {
        return inner_->pathFromDownloadUrl(url);
    }
    QCoro::Task<QByteArray> getData(const QString& path, qint64 maxSize) override
    {
        co_return co_await inner_->getData(path, maxSize);
    }
    QCoro::Task<> writeToFile(const QString& path, const QString& localFile) override
    {
        co_await inner_->writeToFile(path, localFile);
    }
    QCoro::Task<> remove(const QString& path) override { co_await inner_->remove(path); }
    QCoro::Task<platform::ListResult> list(const QString& folder) override { co_return co_await inner_->list(folder); }
    QCoro::Task<platform::ObjectMetadata> metadata(const QString& path) override
    {
        co_return co_await inner_->metadata(path);
    }

private:
    std::shared_ptr<platform::ObjectStorage> inner_;
};

// Alice is signed in; the banners the editor shows are kept.
class CookbookRecipeEditTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        alice_ = signUp(u"alice@example.com"_s).uid;
    }

    std::unique_ptr<CookbookRecipeEditState> editor(
        std::optional<Recipe> recipe = std::nullopt, bool isCocktail = false)
    {
        const RecipeRepository repo = isCocktail ? cocktails_ : cookbook_;
        auto state = std::make_unique<CookbookRecipeEditState>(std::move(recipe), repo, isCocktail);
        // The callback holds the fixture, so the returned state must not outlive it. The tests
        // keep it in a local variable, which is gone before the fixture is.
        state->setShowBanner([this](const QString& text) { banners_ << text; });
        return state;
    }

    // A stored recipe of Alice's, read back as an opener would hand it over.
    Recipe stored(Recipe recipe, const RecipeRepository& repo)
    {
        recipe.ownerId = alice_;
        const QString id = await(repo.createRecipe(recipe));
        // Reading back gives the recipe its stored id, version and timestamps, which the later
        // comparisons with the edited recipe rely on. A failed lookup throws here instead of
        // handing on an empty recipe.
        return await(repo.getRecipe(id)).value();
    }

    std::vector<Recipe> mine(const RecipeRepository& repo) { return await(repo.getMyRecipes()); }
    size_t versionCount(const RecipeRepository& repo, const QString& id)
    {
        // Counts the earlier versions filed under the recipe, not the current one: a recipe at
        // version 1 has none, one at version 2 has one.
        return await(store().collection(repo.collection() + u'/' + id + u"/versions"_s).get()).docs().size();
    }

    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    const RecipeRepository cocktails_ {u"cocktails"_s, u"cocktail_images"_s};
    QString alice_;
    QStringList banners_;
};

// Builds a recipe without an id, so an editor given it directly treats it as new. A test that
// needs an existing recipe either passes it through stored() or sets an id itself, which is enough
// to open the editor but stores nothing.
Recipe recipeEditSample(QString title)
{
    Recipe r;
    r.title = std::move(title);
    r.servings = 2;
    r.prepMinutes = 10;
    r.cookMinutes = 25;
    r.description = u"A soup"_s;
    r.difficulty = u"Easy"_s;
    r.tags = {u"quick"_s, u"Dinner"_s};
    RecipeIngredient leek;
    leek.id = u"i1"_s;
    leek.ingredientName = u"leek"_s;
    leek.quantity = 2;
    r.ingredients = {leek};
    RecipeStep step;
    step.id = u"s1"_s;
    step.text = u"Simmer"_s;
    step.timerSeconds = 90;
    r.steps = {step};
    return r;
}

} // namespace

TEST_F(CookbookRecipeEditTest, AnImportedRecipeWithoutIdOpensAsNewAndSaveCreatesIt)
{
    Recipe imported = recipeEditSample(u"Leek soup"_s);
    // The empty id alone makes this a new recipe; the fields already filled in do not count as a
    // sign of a stored one.
    imported.id = QString();
    imported.source = u"https://example.com/soup"_s;
    auto state = editor(imported);
    EXPECT_TRUE(state->isNew());
    EXPECT_EQ(state->titleText(), u"New Recipe"_s);
    EXPECT_EQ(state->texts().title, u"Leek soup"_s);
    EXPECT_EQ(state->texts().servings, u"2"_s);
    EXPECT_EQ(state->texts().prepMinutes, u"10"_s);
    EXPECT_EQ(state->texts().source, u"https://example.com/soup"_s);

    const std::optional<Recipe> saved = await(state->save());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(banners_.isEmpty()) << banners_.join(u'\n').toStdString();
    // Listing the repository, not just looking at the returned recipe, shows that exactly one
    // document was created and that it belongs to Alice.
    const std::vector<Recipe> all = mine(cookbook_);
    ASSERT_EQ(all.size(), 1u);
    const Recipe& r = all.front();
    EXPECT_EQ(r.id, saved->id);
    EXPECT_FALSE(r.id.isEmpty());
    EXPECT_EQ(r.ownerId, alice_);
    EXPECT_EQ(r.title, u"Leek soup"_s);
    EXPECT_EQ(r.servings, 2);
    EXPECT_EQ(r.cookMinutes, 25);
    EXPECT_EQ(r.tags, (QStringList {u"quick"_s, u"Dinner"_s}));
    ASSERT_EQ(r.ingredients.size(), 1u);
    EXPECT_EQ(r.ingredients.front().ingredientName, u"leek"_s);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps.front().timerSeconds, 90);
    // The import said nothing about sharing, so the new recipe must come out private and in no
    // collection.
    EXPECT_EQ(r.access.level, AccessLevel::private_);
    EXPECT_TRUE(r.collections.isEmpty());
}

TEST_F(CookbookRecipeEditTest, AnEmptyTitleStopsTheSaveOnTheOverviewWithNothingWritten)
{
    // A null title and one of blanks only must be refused alike, so the check has to work on the
    // trimmed text.
    for (const QString& title : {QString(), u"   "_s}) {
        SCOPED_TRACE(title.toStdString());
        auto state = editor();
        state->setTitle(title);
        // Leaves the overview first; otherwise the return to it after the failed save could not be
        // told from never having moved.
        state->setCurrentTab(CookbookRecipeEditState::ingredients);
        EXPECT_FALSE(await(state->save()));
        EXPECT_EQ(state->currentTab(), CookbookRecipeEditState::overview);
        EXPECT_EQ(state->titleError(), u"Title is required"_s);
        EXPECT_FALSE(state->isSaving());
        // Setting a usable title takes the message away at once, without waiting for another save.
        state->setTitle(u"Soup"_s);
        EXPECT_TRUE(state->titleError().isEmpty());
    }
    EXPECT_TRUE(mine(cookbook_).empty());
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(CookbookRecipeEditTest, ServingsAndMinutesReadAsWholeNumbers)
{
    struct Case {
        QString servings;
        QString prep;
        int wantServings = 0;
        std::optional<int> wantPrep {};
    };
    // Empty or unreadable servings fall back to 4, and unreadable minutes are stored as absent. A
    // typed 0 is a number like others and must not be taken for an empty field: it is stored as 0
    // in both.
    const std::vector<Case> cases {
        {u""_s, u""_s, 4, std::nullopt},
        {u"0"_s, u"0"_s, 0, 0},
        {u"12"_s, u"45"_s, 12, 45},
        {u"x"_s, u"ten"_s, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.servings.toStdString());
        auto state = editor();
        EXPECT_EQ(state->texts().servings, u"4"_s);
        // The words in front keep the title from being empty when the servings are, since the save
        // would otherwise stop there.
        state->setTitle(u"Servings "_s + c.servings);
        state->setServings(c.servings);
        state->setPrepMinutes(c.prep);
        const std::optional<Recipe> saved = await(state->save());
        ASSERT_TRUE(saved);
        const Recipe r = await(cookbook_.getRecipe(saved->id)).value();
        EXPECT_EQ(r.servings, c.wantServings);
        EXPECT_EQ(r.prepMinutes, c.wantPrep);
    }
}

TEST_F(CookbookRecipeEditTest, ANewRecipeWithACoverEndsAtTheSecondVersion)
{
    for (const bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture);
        auto state = editor();
        state->setTitle(withPicture ? u"With cover"_s : u"Without cover"_s);
        if (withPicture) {
            state->setPickedCover(QByteArray("jpeg bytes"));
        }
        const std::optional<Recipe> saved = await(state->save());
        ASSERT_TRUE(saved);
        const Recipe r = await(cookbook_.getRecipe(saved->id)).value();
        // Creating the recipe gives version 1, and adding the cover afterwards is an update that
        // makes it 2 and files one earlier version. Without a picture there is no second write, so
        // it stays at 1 with none filed.
        EXPECT_EQ(r.version, withPicture ? 2 : 1);
        // The recipe handed back must already carry the version and cover address of the last
        // write; a caller saving from an outdated copy would start from the wrong version.
        EXPECT_EQ(saved->version, r.version);
        EXPECT_EQ(versionCount(cookbook_, r.id), withPicture ? 1u : 0u);
        EXPECT_EQ(r.coverImageUrl.has_value(), withPicture);
        EXPECT_EQ(saved->coverImageUrl, r.coverImageUrl);
        if (withPicture) {
            // The stored address may carry a suffix starting at &_cb= that is not part of the
            // object's address. It is cut off before the storage translates the address back to a
            // path; with no such suffix, section returns the text whole.
            const std::optional<QString> object = storage_->pathFromDownloadUrl(r.coverImageUrl->section(u"&_cb="_s, 0, 0));
            ASSERT_TRUE(object);
            EXPECT_EQ(await(storage_->getData(*object)), QByteArray("jpeg bytes"));
        }
    }
}

TEST_F(CookbookRecipeEditTest, AValueMissingFromTheListIsOfferedAfterTheNoneEntryAndKept)
{
    Recipe peruvian = recipeEditSample(u"Ceviche"_s);
    peruvian.cuisineType = u"Peruvian"_s;
    const Recipe given = stored(peruvian, cookbook_);
    auto state = editor(given);
    const std::vector<CookbookRecipeEditChoice> choices = state->cuisineChoices();
    // The two extra entries are the none entry at index 0 and the recipe's own unlisted value at
    // index 1, with the fixed list following from index 2.
    ASSERT_EQ(choices.size(), CookbookRecipeEditState::cuisines().size() + 2);
    EXPECT_EQ(choices[0], (CookbookRecipeEditChoice {u"Any"_s, std::nullopt}));
    EXPECT_EQ(choices[1], (CookbookRecipeEditChoice {u"Peruvian"_s, u"Peruvian"_s}));
    EXPECT_EQ(choices[2].label, u"Asian"_s);
    EXPECT_EQ(state->cuisine(), u"Peruvian"_s);
    // Choosing another keeps the entry, so it can be chosen again.
    state->setCuisine(u"Thai"_s);
    EXPECT_EQ(state->cuisineChoices()[1].label, u"Peruvian"_s);
    state->setCuisine(u"Peruvian"_s);

    ASSERT_TRUE(await(state->save()));
    EXPECT_EQ(await(cookbook_.getRecipe(given.id)).value().cuisineType, u"Peruvian"_s);

    // A listed value adds no entry; the cocktail book has its own none entry.
    Recipe thai = recipeEditSample(u"Curry"_s);
    thai.cuisineType = u"Thai"_s;
    // Thai is in the fixed list already, so just the none entry is added; a duplicate would make
    // it two.
    EXPECT_EQ(editor(thai)->cuisineChoices().size(), CookbookRecipeEditState::cuisines().size() + 1);
    Recipe sour = recipeEditSample(u"Sour"_s);
    sour.cuisineType = u"Pisco"_s;
    const std::vector<CookbookRecipeEditChoice> spirits = editor(sour, true)->cuisineChoices();
    ASSERT_EQ(spirits.size(), CookbookRecipeEditState::baseSpirits().size() + 2);
    EXPECT_EQ(spirits[0].label, u"Any spirit"_s);
    EXPECT_EQ(spirits[1].label, u"Pisco"_s);
    EXPECT_EQ(spirits[2].label, u"Gin"_s);
}

TEST_F(CookbookRecipeEditTest, EditingAStoredRecipeRemovesWhatWasClearedAndKeepsTheRest)
{
    const Recipe given = stored(recipeEditSample(u"Leek soup"_s), cookbook_);
    auto state = editor(given);
    EXPECT_FALSE(state->isNew());
    EXPECT_EQ(state->titleText(), u"Edit Recipe"_s);
    state->setTitle(u"  Leek and potato soup  "_s);
    state->setPrepMinutes(QString());
    state->setDifficulty(std::nullopt);
    // Blanks count as cleared, as do the empty minutes and the missing difficulty above: all three
    // fields must be gone from the stored recipe, not kept at their old value. Title and notes
    // lose just their outer blanks.
    state->setDescription(u"   "_s);
    state->setNotes(u" Freeze in portions "_s);

    const std::optional<Recipe> saved = await(state->save());
    ASSERT_TRUE(saved);
    const Recipe r = await(cookbook_.getRecipe(given.id)).value();
    EXPECT_EQ(r.title, u"Leek and potato soup"_s);
    EXPECT_FALSE(r.prepMinutes);
    EXPECT_FALSE(r.difficulty);
    EXPECT_FALSE(r.description);
    EXPECT_EQ(r.notes, u"Freeze in portions"_s);
    // Fields the test did not touch have to survive the update, the creation time among them.
    EXPECT_EQ(r.cookMinutes, 25);
    EXPECT_EQ(r.createdAt, given.createdAt);
    // Several edited fields still make one save, so the version rises by one and one earlier
    // version is filed.
    EXPECT_EQ(r.version, given.version + 1);
    EXPECT_EQ(saved->version, r.version);
    EXPECT_EQ(versionCount(cookbook_, given.id), 1u);
    EXPECT_EQ(mine(cookbook_).size(), 1u);
}

TEST_F(CookbookRecipeEditTest, ACocktailKeepsTheCookTimeItDoesNotShow)
{
    // The sample's cook time of 25 has no field in the cocktail editor, so the state must carry it
    // along unseen or the save would erase it.
    const Recipe given = stored(recipeEditSample(u"Hot toddy"_s), cocktails_);
    auto state = editor(given, true);
    EXPECT_EQ(state->titleText(), u"Edit Cocktail"_s);
    EXPECT_EQ(editor(std::nullopt, true)->titleText(), u"New Cocktail"_s);
    EXPECT_EQ(state->cuisineLabel(), u"Base spirit"_s);
    EXPECT_EQ(state->tagHeading(), u"Type"_s);
    EXPECT_EQ(state->tagChips().front(), u"Cocktail"_s);
    state->setPrepMinutes(u"3"_s);
    ASSERT_TRUE(await(state->save()));
    const Recipe r = await(cocktails_.getRecipe(given.id)).value();
    EXPECT_EQ(r.cookMinutes, 25);
    EXPECT_EQ(r.prepMinutes, 3);
    // The flag and the repository go together here: the save went to the cocktails and left the
    // cookbook empty.
    EXPECT_TRUE(mine(cookbook_).empty());
}

TEST_F(CookbookRecipeEditTest, ChipsToggleTheirLabelAndLeaveOtherValuesAlone)
{
    struct Case {
        QStringList list;
        QString label;
        QStringList want;
    };
    // An absent label is appended at the end. A present one is removed in every copy: Dinner,
    // quick, Dinner becomes quick alone, so a chip switched off cannot stay on because of a
    // duplicate.
    const std::vector<Case> cases {
        {{u"quick"_s}, u"Dinner"_s, {u"quick"_s, u"Dinner"_s}},
        {{u"Dinner"_s, u"quick"_s, u"Dinner"_s}, u"Dinner"_s, {u"quick"_s}},
        {{}, u"Vegan"_s, {u"Vegan"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CookbookRecipeEditState::toggled(c.list, c.label), c.want) << c.list.join(u',').toStdString();
    }

    Recipe r = recipeEditSample(u"Stew"_s);
    r.tags = {u"Dinner"_s, u"quick"_s};
    r.allergens = {u"Celery"_s};
    const Recipe given = stored(r, cookbook_);
    auto state = editor(given);
    state->toggleTag(u"Dinner"_s);
    // Off and on again moves the label to the end: Dinner, quick becomes quick, then quick,
    // Dinner.
    state->toggleTag(u"Dinner"_s);
    EXPECT_EQ(state->tags(), (QStringList {u"quick"_s, u"Dinner"_s}));
    state->toggleDietary(u"Vegan"_s);
    state->toggleAllergen(u"Celery"_s);
    state->toggleAllergen(u"Milk"_s);
    ASSERT_TRUE(await(state->save()));
    const Recipe after = await(cookbook_.getRecipe(given.id)).value();
    EXPECT_EQ(after.tags, (QStringList {u"quick"_s, u"Dinner"_s}));
    EXPECT_EQ(after.dietaryFlags, QStringList {u"Vegan"_s});
    EXPECT_EQ(after.allergens, QStringList {u"Milk"_s});
}

TEST_F(CookbookRecipeEditTest, ASaveAfterAFailedUploadFinishesTheRecipeItCreated)
{
    auto refusing = std::make_shared<RecipeEditRefusingStorage>(storage_);
    // Registered before the editor is made, under the name by which the application finds its
    // storage, so the upload goes through the refusing wrapper.
    registry_.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage), refusing);
    auto state = editor();
    state->setTitle(u"Tart"_s);
    state->setPickedCover(QByteArray("jpeg bytes"));

    EXPECT_FALSE(await(state->save()));
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_.front().startsWith(u"Error saving: "_s)) << banners_.front().toStdString();
    EXPECT_TRUE(banners_.front().contains(u"the storage cannot be reached"_s)) << banners_.front().toStdString();
    EXPECT_FALSE(state->isSaving());
    // The recipe document exists by now, because it is created before the cover is uploaded, yet
    // the editor still presents itself as new.
    EXPECT_TRUE(state->isNew());
    EXPECT_EQ(state->titleText(), u"New Recipe"_s);
    ASSERT_EQ(mine(cookbook_).size(), 1u);
    EXPECT_FALSE(mine(cookbook_).front().coverImageUrl);

    refusing->refuse = false;
    // Changed between the two attempts, so the second save has to write the present fields and not
    // merely repeat the upload.
    state->setServings(u"6"_s);
    const std::optional<Recipe> saved = await(state->save());
    ASSERT_TRUE(saved);
    const std::vector<Recipe> all = mine(cookbook_);
    // The second save must go on with the recipe created by the first; creating again would leave
    // two.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().id, saved->id);
    EXPECT_TRUE(all.front().coverImageUrl);
    EXPECT_EQ(all.front().servings, 6);
    // The servings and the cover end up in one further version: 1 from the failed attempt, 2 from
    // this one.
    EXPECT_EQ(all.front().version, 2);
    EXPECT_EQ(versionCount(cookbook_, saved->id), 1u);
    EXPECT_EQ(banners_.size(), 1);
}

TEST_F(CookbookRecipeEditTest, WithoutASignedInUserTheSaveFailsWithABanner)
{
    signOut();
    auto state = editor();
    state->setTitle(u"Soup"_s);
    EXPECT_FALSE(await(state->save()));
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_EQ(banners_.front(), u"Error saving: No user logged in"_s);
    EXPECT_FALSE(state->isSaving());
    // mine() lists the recipes of the signed-in user, so Alice has to be back before the emptiness
    // of her book can be checked.
    signIn(u"alice@example.com"_s);
    EXPECT_TRUE(mine(cookbook_).empty());
}

// ---- What the screen shows ----

namespace {

// Searches all levels below the root and includes hidden labels, so a text found here exists on
// the screen but need not be visible.
QStringList recipeEditLabelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

QStringList recipeEditBoxItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST_F(CookbookRecipeEditTest, TheHeaderTabsAndFieldsFollowTheBook)
{
    CookbookRecipeEditScreen recipe(std::nullopt, cookbook_, false);
    EXPECT_EQ(recipe.header()->titleLabel()->text(), u"New Recipe"_s);
    // The loop and the later index checks depend on the count, so a wrong number of tabs stops the
    // test.
    ASSERT_EQ(recipe.tabBar()->count(), 4);
    QStringList tabs;
    for (int i = 0; i < recipe.tabBar()->count(); ++i)
        tabs << recipe.tabBar()->tabText(i);
    EXPECT_EQ(tabs, (QStringList {u"Overview"_s, u"Ingredients"_s, u"Method"_s, u"Settings"_s}));
    EXPECT_EQ(recipe.tabBar()->currentIndex(), 0);
    EXPECT_EQ(recipe.saveButton()->text(), u"Save"_s);
    // The screen is never shown in this test, so isVisible would be false for everything;
    // isVisibleTo tells whether the widget would appear if its screen did.
    EXPECT_FALSE(recipe.savingSpinner()->isVisibleTo(&recipe));
    EXPECT_TRUE(recipe.saveButton()->isVisibleTo(&recipe));
    EXPECT_EQ(recipe.servingsField()->text(), u"4"_s);
    ASSERT_NE(recipe.cookField(), nullptr);
    const QStringList labels = recipeEditLabelTexts(&recipe);
    for (const QString& text : {u"Title *"_s, u"Description"_s, u"Servings"_s, u"Prep (mins)"_s, u"Cook (mins)"_s,
             u"Cuisine"_s, u"Difficulty"_s, u"Source / URL"_s, u"Notes"_s, u"Meal Times"_s, u"Dietary"_s,
             u"Allergens (UK 14)"_s}) {
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(recipeEditBoxItems(recipe.difficultyBox()), (QStringList {u"Any"_s, u"Easy"_s, u"Medium"_s, u"Hard"_s}));
    EXPECT_EQ(recipe.cuisineBox()->itemText(0), u"Any"_s);
    // The none entry and 18 listed cuisines; a new recipe brings no value of its own to add.
    EXPECT_EQ(recipe.cuisineBox()->count(), 19);
    ASSERT_NE(recipe.tagChip(u"Meal Prep"_s), nullptr);
    // A chip the book does not offer is reported as null, which is how the cookbook shows that it
    // lacks the cocktail types.
    EXPECT_EQ(recipe.tagChip(u"Cocktail"_s), nullptr);

    Recipe toddy = recipeEditSample(u"Hot toddy"_s);
    // Any id makes the editor open as an edit; the recipe does not have to be in the store for
    // that.
    toddy.id = u"t1"_s;
    CookbookRecipeEditScreen cocktail(toddy, cocktails_, true);
    EXPECT_EQ(cocktail.header()->titleLabel()->text(), u"Edit Cocktail"_s);
    // The cocktail form has no cook field at all rather than a hidden one, so code using
    // cookField() has to allow for null.
    EXPECT_EQ(cocktail.cookField(), nullptr);
    const QStringList cocktailLabels = recipeEditLabelTexts(&cocktail);
    EXPECT_FALSE(cocktailLabels.contains(u"Cook (mins)"_s));
    EXPECT_TRUE(cocktailLabels.contains(u"Base spirit"_s));
    EXPECT_TRUE(cocktailLabels.contains(u"Type"_s));
    EXPECT_EQ(cocktail.cuisineBox()->itemText(0), u"Any spirit"_s);
    EXPECT_EQ(cocktail.difficultyBox()->currentText(), u"Easy"_s);
    ASSERT_NE(cocktail.tagChip(u"Punch / Batch"_s), nullptr);

    const std::vector<HelpSection> help = CookbookRecipeEditScreen::helpSections();
    // Guards the indexing below, which goes up to the fifth section.
    ASSERT_EQ(help.size(), 5u);
    EXPECT_EQ(help[1].title, u"Ingredients Tab"_s);
    EXPECT_TRUE(help[1].body.contains(u"Tap \"Paste list\" to import a bulk list \u2014 paste"_s));
    EXPECT_EQ(help[3].title, u"Dietary & Allergens Tab"_s);
    EXPECT_TRUE(help[4].body.startsWith(u"Tap the tick (\u2713) in the header"_s));
}

TEST_F(CookbookRecipeEditTest, SaveWithoutATitleFromAnotherTabShowsTheMessageOnTheOverview)
{
    CookbookRecipeEditScreen screen(std::nullopt, cookbook_, false);
    screen.resize(1000, 700);
    // Shown for real, because the checks on the error label use isVisible, which also depends on
    // the window being shown.
    screen.show();
    screen.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(screen.pages()->currentIndex(), 1);
    EXPECT_FALSE(screen.titleErrorLabel()->isVisible());
    // No waiting follows the click: a missing title is found before the save first suspends, so
    // the tab change and the message are there as soon as click returns.
    screen.saveButton()->click();
    EXPECT_EQ(screen.tabBar()->currentIndex(), 0);
    EXPECT_EQ(screen.pages()->currentIndex(), 0);
    EXPECT_TRUE(screen.titleErrorLabel()->isVisible());
    EXPECT_EQ(screen.titleErrorLabel()->text(), u"Title is required"_s);
    EXPECT_TRUE(mine(cookbook_).empty());

    screen.titleField()->setText(u"Soup"_s);
    EXPECT_FALSE(screen.titleErrorLabel()->isVisible());
}

TEST_F(CookbookRecipeEditTest, AStoredValueMissingFromTheListIsShownChosen)
{
    Recipe r = recipeEditSample(u"Ceviche"_s);
    r.id = u"c1"_s;
    r.cuisineType = u"Peruvian"_s;
    CookbookRecipeEditScreen screen(r, cookbook_, false);
    EXPECT_EQ(screen.cuisineBox()->itemText(0), u"Any"_s);
    // Index 0 is the none entry and index 1 the recipe's own unlisted value, which moves the first
    // listed cuisine, Asian, to index 2.
    EXPECT_EQ(screen.cuisineBox()->currentIndex(), 1);
    EXPECT_EQ(screen.cuisineBox()->currentText(), u"Peruvian"_s);
    // Choosing the none entry must clear the value in the state, not store the word Any.
    screen.difficultyBox()->setCurrentIndex(0);
    EXPECT_FALSE(screen.state()->difficulty());
    screen.cuisineBox()->setCurrentIndex(2);
    EXPECT_EQ(screen.state()->cuisine(), u"Asian"_s);
}

TEST_F(CookbookRecipeEditTest, ChipsAndTabsHandTheirChangesToTheState)
{
    Recipe r = recipeEditSample(u"Stew"_s);
    r.id = u"s1"_s;
    CookbookRecipeEditScreen screen(r, cookbook_, false);
    EXPECT_TRUE(screen.tagChip(u"Dinner"_s)->isSelected());
    screen.tagChip(u"Dinner"_s)->click();
    EXPECT_FALSE(screen.tagChip(u"Dinner"_s)->isSelected());
    // Dinner was already the last tag, so off and on again ends in the same order, quick before
    // Dinner.
    screen.tagChip(u"Dinner"_s)->click();
    EXPECT_EQ(screen.state()->tags(), (QStringList {u"quick"_s, u"Dinner"_s}));
    screen.dietaryChip(u"Vegan"_s)->click();
    screen.allergenChip(u"Sesame"_s)->click();
    EXPECT_EQ(screen.state()->dietaryFlags(), QStringList {u"Vegan"_s});
    EXPECT_EQ(screen.state()->allergens(), QStringList {u"Sesame"_s});
    EXPECT_TRUE(screen.allergenChip(u"Sesame"_s)->isSelected());

    // The method tab links steps to the ingredients as they stand now.
    screen.tabBar()->setCurrentIndex(1);
    // Removes the sample's one ingredient through the tab's own state; the screen's state has to
    // follow without a tab change or a save.
    screen.ingredientsTab()->state().remove(0);
    EXPECT_TRUE(screen.state()->ingredientList().empty());
    // Opening the method tab is what hands it the current ingredients. Its own step must remain,
    // so the refresh may not rebuild the tab from nothing.
    screen.tabBar()->setCurrentIndex(2);
    EXPECT_TRUE(screen.stepsTab()->state().ingredients().empty());
    EXPECT_EQ(screen.stepsTab()->state().items().size(), 1u);
    screen.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(screen.servingsField()->text(), u"2"_s);
}

TEST_F(CookbookRecipeEditTest, TheCoverAreaPicksFromTheGalleryAndACancelChangesNothing)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // Made by the helper that fits pictures to the pick options, so the handler answers with real
    // JPEG data.
    const QByteArray jpeg = fitJpeg(image, ImagePickOptions {});
    std::vector<ImageSource> asked;
    std::optional<QByteArray> answer = jpeg;
    // The handler refers to the local variables asked and answer, so changing answer later changes
    // what the next pick returns.
    setImagePickHandlerForTesting([&](ImageSource source) {
        asked.push_back(source);
        return answer;
    });
    CookbookRecipeEditScreen screen(std::nullopt, cookbook_, false);
    screen.coverArea()->click();
    // The pick finishes asynchronously after the click, so the test waits for its effect.
    EXPECT_TRUE(waitUntil([&] { return screen.state()->pickedCover().has_value(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), ImageSource::gallery);
    EXPECT_EQ(screen.state()->pickedCover(), jpeg);

    answer = std::nullopt;
    screen.coverArea()->click();
    // A cancel leaves no change in the state to wait for, so the test waits for the second call of
    // the handler and then checks that the earlier picture is still there.
    EXPECT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(screen.state()->pickedCover(), jpeg);
    // Takes the handler out before the local variables it refers to go away; a later pick would
    // otherwise use dead references.
    setImagePickHandlerForTesting({});
}

TEST_F(CookbookRecipeEditTest, WhileASaveRunsASpinnerStandsForSaveAndLaterTypingIsNotPartOfIt)
{
    const Recipe given = stored(recipeEditSample(u"Leek soup"_s), cookbook_);
    CookbookRecipeEditScreen screen(given, cookbook_, false);
    screen.resize(1000, 700);
    screen.show();
    std::optional<Recipe> saved;
    // Connected before the click so that the signal cannot be missed; the recipe it carries is
    // compared with the stored one below.
    QObject::connect(&screen, &CookbookRecipeEditScreen::saved, &screen, [&saved](const Recipe& r) { saved = r; });
    screen.titleField()->setText(u"Leek and potato soup"_s);
    // With reads held, the save stops midway, which gives the test time to look at the spinner and
    // to type. Without it the save could be over before the first check.
    holdReads();
    screen.saveButton()->click();
    EXPECT_TRUE(screen.state()->isSaving());
    EXPECT_FALSE(screen.saveButton()->isVisible());
    EXPECT_TRUE(screen.savingSpinner()->isVisible());
    // The save works on the fields as they were at the click. If it read them again after the
    // pause, this text would end up in the store.
    screen.titleField()->setText(u"Typed meanwhile"_s);
    releaseReads();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_EQ(saved->title, u"Leek and potato soup"_s);
    EXPECT_EQ(await(cookbook_.getRecipe(given.id)).value().title, u"Leek and potato soup"_s);
    // The button and spinner must change back after the save, or the user could not save again.
    EXPECT_TRUE(screen.saveButton()->isVisible());
    EXPECT_FALSE(screen.savingSpinner()->isVisible());
}

TEST_F(CookbookRecipeEditTest, OpenHandsBackTheSavedRecipeAndNothingWhenLeftByTheBackArrow)
{
    QStackedWidget stack;
    stack.addWidget(new QLabel(u"home"_s));
    stack.resize(1000, 700);
    // The navigator is shared by the whole process and is given a pointer to this local stack, so
    // it has to be detached again before the stack is destroyed.
    Navigator::instance().attach(&stack);
    stack.show();

    // The outer optional tells whether open has finished, the inner one what it returned. Leaving
    // without saving is thus a filled outer value around an empty inner one.
    std::optional<std::optional<Recipe>> result;
    // The captured reference lives in the lambda object and not in the coroutine's frame, so the
    // lambda is a named variable that outlasts the tasks it starts; a temporary would leave them
    // with a dead capture.
    const auto run = [&result](QCoro::Task<std::optional<Recipe>> task) -> QCoro::Task<> {
        result = co_await std::move(task);
    };
    runInBackground(run(CookbookRecipeEditScreen::open(std::nullopt, cookbook_, false)), {});
    // The new screen is on top as soon as the task has been started, so open pushes it before it
    // first waits.
    auto* screen = qobject_cast<CookbookRecipeEditScreen*>(Navigator::instance().top());
    ASSERT_NE(screen, nullptr);
    screen->titleField()->setText(u"  Pie  "_s);
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->title, u"Pie"_s);
    EXPECT_EQ(mine(cookbook_).size(), 1u);
    // Saving also closes the screen, so nothing is left on top of the home page.
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);

    // Emptied so that the next wait cannot succeed on the result of the first screen.
    result.reset();
    runInBackground(run(CookbookRecipeEditScreen::open(std::nullopt, cookbook_, false)), {});
    screen = qobject_cast<CookbookRecipeEditScreen*>(Navigator::instance().top());
    ASSERT_NE(screen, nullptr);
    screen->titleField()->setText(u"Not kept"_s);
    screen->header()->requestBack();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The task did finish, but with no recipe: the typed title is dropped, and the book still
    // holds just the pie.
    EXPECT_FALSE(*result);
    EXPECT_EQ(mine(cookbook_).size(), 1u);
    Navigator::instance().attach(nullptr);
}

} // namespace cookbook_recipe_edit_test
