// Who may do what with a recipe, on a real server on 127.0.0.1 with its own
// rules, once through the book's repository (which refuses first, in words)
// and once straight at the server (which must refuse on its own). Ada owns
// the recipe, shares it with her household (Bob), names Vi as a viewer and
// Ed as an editor; Pia may publish to the cook book, as Ada may; Eve is
// nobody to it.

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/screens/recipe_share_dialog_state.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_rights_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

// An act is carried out in two ways, by throughTheRepository and by straightAtTheServer, and
// happened() looks for its mark in the stored recipe. A new act therefore needs a case in all
// three, a word in recipeActName, and a column in the table of the first test.
enum class RecipeAct { read, edit, share, publish, unpublish, remove, cook };

// Gives the word that ends the trace line of a failed check, as in "an editor may not delete". The
// switch has no default label, so a compiler that warns about unhandled enumerators can point at a
// missing act.
const char* recipeActName(RecipeAct act)
{
    switch (act) {
    case RecipeAct::read: return "read";
    case RecipeAct::edit: return "edit";
    case RecipeAct::share: return "share";
    case RecipeAct::publish: return "publish";
    case RecipeAct::unpublish: return "unpublish";
    case RecipeAct::remove: return "delete";
    case RecipeAct::cook: return "cook";
    }
    return "";
}

// The code and words of a refusal; empty when the call went through.
struct RecipeOutcome {
    QString code;
    QString message;
};

// Runs the task to its end and drops its value, since the tests ask only whether the call was
// refused. Just platform::ServiceError becomes an outcome; another kind of exception goes on to
// the test and fails it, so it cannot pass for a refusal.
template <typename T>
RecipeOutcome recipeOutcomeOf(QCoro::Task<T>&& task)
{
    try {
        if constexpr (std::is_void_v<T>)
            await(std::move(task));
        else
            (void)await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return {e.code(), e.message()};
    }
    return {};
}

class RecipeRightsServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        // A failed ASSERT in the base class returns from that function alone. Without this check
        // the set-up would go on and use stores that may not have been made.
        if (HasFatalFailure())
            return;
        ed_ = anotherComputer(u"ed@example.com"_s);
        vi_ = anotherComputer(u"vi@example.com"_s);
        pia_ = anotherComputer(u"pia@example.com"_s);
        eve_ = anotherComputer(u"eve@example.com"_s);
        household_ = shareAHousehold(u"Home"_s);
        // The "editors" of this document are the book's publishers, Pia and Ada. They have nothing
        // to do with the editorUids of a recipe: Ed may edit the recipe but is not in this list.
        writeAsOperator(u"app_config/cookbook_roles"_s,
            Map {{u"admins"_s, Array {}}, {u"editors"_s, Array {Value(pia_->uid), Value(ada())}}});
        // The roles are written by the operator and read back by Ada from the server, until they
        // show. A test that began earlier could have its first published recipe refused.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            return !await(adaStore().doc(u"app_config/cookbook_roles"_s).get(docstore::Source::Server)).data().empty();
        }));
    }
    void TearDown() override
    {
        // The extra computers go before the base class takes down its own part. Left to the
        // members' destructors, they would outlive that teardown.
        ed_.reset();
        vi_.reset();
        pia_.reset();
        eve_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // One row of the permission table. The store is borrowed from the fixture or from a Computer,
    // so a Person must not be used after TearDown. The repository takes no user as an argument, so
    // onComputer is what decides in whose name its calls are made.
    struct Person {
        const char* name;
        std::function<void(const std::function<void()>&)> onComputer;
        docstore::DocumentStore* store;
        QString uid;
    };
    // The order counts twice: it must match the rows of `allowed`, and the first test knows the
    // editor by index 1.
    std::vector<Person> people()
    {
        // The function made here keeps a reference to the Computer itself, so it works only as
        // long as the fixture holds that computer.
        const auto other = [this](Computer& c) {
            return [this, &c](const std::function<void()>& work) { on(c, work); };
        };
        // Bob's entry runs the work as it is, without switching, because the test body already
        // runs as him. The refusal test relies on the same thing when it calls cookbook_ directly.
        return {
            {"the owner", [this](const std::function<void()>& work) { onAdasComputer(work); }, &adaStore(), ada()},
            {"an editor", other(*ed_), ed_->store.get(), ed_->uid},
            {"a viewer", other(*vi_), vi_->store.get(), vi_->uid},
            {"a household member", [](const std::function<void()>& work) { work(); }, &bobStore(), bob()},
            {"a publisher", other(*pia_), pia_->store.get(), pia_->uid},
            {"a stranger", other(*eve_), eve_->store.get(), eve_->uid},
        };
    }

    // A new recipe of Ada's, as the app writes it, shared with her
    // household, Vi and Ed; published when `published`.
    Recipe freshRecipe(bool published)
    {
        Recipe r;
        r.ownerId = ada();
        r.title = u"Stew"_s;
        // A published recipe keeps its household, viewers and editors, so the two kinds of fresh
        // recipe differ in their level alone.
        r.access.level = published ? AccessLevel::published : AccessLevel::household;
        r.access.householdId = household_;
        r.access.viewerUids = {vi_->uid};
        r.access.editorUids = {ed_->uid};
        // Only the id is taken from the call. The version in the returned recipe is the one a new
        // Recipe starts with, and the direct writes count on from it.
        onAdasComputer([&] { r.id = await(cookbook_.createRecipe(r)); });
        return r;
    }
    // Reads as Ada, who as the owner may read the recipe at whatever level it has, and asks the
    // server, so the answer does not come from a local copy. A deleted recipe gives nullopt, which
    // is how happened() recognises a removal.
    std::optional<Recipe> asStored(const QString& id)
    {
        const docstore::DocumentSnapshot s
            = await(adaStore().doc(u"recipes/"_s + id).get(docstore::Source::Server));
        return s.exists() ? std::optional<Recipe>(Recipe::fromJson(id, s.data())) : std::nullopt;
    }
    // Whether what `act` does to `before` shows in the stored recipe.
    bool happened(RecipeAct act, const Recipe& before, const QString& newViewer)
    {
        const std::optional<Recipe> now = asStored(before.id);
        switch (act) {
        // Reading leaves no mark in the store, so this is true even for a refused read. Callers
        // that expect a refusal have to leave reading out.
        case RecipeAct::read: return true;
        case RecipeAct::edit: return now && now->title == u"Better stew"_s;
        case RecipeAct::share: return now && now->access.viewerUids.contains(newViewer);
        case RecipeAct::publish: return now && now->access.level == AccessLevel::published;
        case RecipeAct::unpublish: return now && now->access.level == AccessLevel::private_;
        case RecipeAct::remove: return !now;
        // The count is exactly 1 only because each attempt gets a recipe of its own; cooking the
        // same one twice would give 2 and fail here.
        case RecipeAct::cook: return now && now->cookedCount == 1;
        }
        return false;
    }

    // Must be called inside the person's onComputer, as nothing in the arguments says who is
    // asking. Edit, publish and unpublish send the whole recipe with one field changed, while
    // share, remove and cook pass only the id, and share the new viewer as well.
    RecipeOutcome throughTheRepository(RecipeAct act, const Recipe& r, const QString& newViewer)
    {
        Recipe copy = r;
        switch (act) {
        case RecipeAct::read: {
            RecipeOutcome o = recipeOutcomeOf(cookbook_.getRecipe(r.id));
            return o;
        }
        case RecipeAct::edit:
            copy.title = u"Better stew"_s;
            return recipeOutcomeOf(cookbook_.updateRecipe(copy));
        case RecipeAct::share: return recipeOutcomeOf(cookbook_.addViewer(r.id, newViewer));
        case RecipeAct::publish:
            copy.access.level = AccessLevel::published;
            return recipeOutcomeOf(cookbook_.updateRecipe(copy));
        case RecipeAct::unpublish:
            copy.access.level = AccessLevel::private_;
            return recipeOutcomeOf(cookbook_.updateRecipe(copy));
        case RecipeAct::remove: return recipeOutcomeOf(cookbook_.deleteRecipe(r.id));
        case RecipeAct::cook: return recipeOutcomeOf(cookbook_.recordCooked(r.id));
        }
        return {};
    }

    // The same wish written as plain store calls, past the repository.
    static RecipeOutcome straightAtTheServer(
        docstore::DocumentStore& store, RecipeAct act, const Recipe& r, const QString& newViewer)
    {
        const docstore::DocumentReference doc = store.doc(u"recipes/"_s + r.id);
        Map change;
        // Goes along with each of the five updates. Read and remove return from the switch before
        // the map is used.
        change[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
        switch (act) {
        case RecipeAct::read: {
            const docstore::DocumentReference read = doc;
            return recipeOutcomeOf(read.get(docstore::Source::Server));
        }
        // Edit and unpublish also raise the version by one, from the one in `r`. Share, publish
        // and cook leave it alone.
        case RecipeAct::edit:
            change[u"title"_s] = u"Better stew"_s;
            change[u"version"_s] = qint64(r.version + 1);
            break;
        // The dotted key reaches one field inside the access map and leaves its neighbours as they
        // are. The union adds one uid to the list, so Vi stays a viewer when Eve is added.
        case RecipeAct::share: change[u"access.viewerUids"_s] = docstore::FieldValue::arrayUnion(Array {Value(newViewer)}); break;
        case RecipeAct::publish: change[u"access.level"_s] = u"published"_s; break;
        case RecipeAct::unpublish:
            change[u"access.level"_s] = u"private"_s;
            change[u"version"_s] = qint64(r.version + 1);
            break;
        case RecipeAct::remove: return recipeOutcomeOf(doc.remove());
        case RecipeAct::cook: change[u"cookedCount"_s] = docstore::FieldValue::increment(1); break;
        }
        return recipeOutcomeOf(doc.update(change));
    }

    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    std::unique_ptr<Computer> ed_;
    std::unique_ptr<Computer> vi_;
    std::unique_ptr<Computer> pia_;
    std::unique_ptr<Computer> eve_;
    QString household_;
};

} // namespace

// Tries 6 people with 7 acts, which makes 42 pairs, and each pair twice: through the repository
// and straight at the server. Both tries start from a new recipe, so what the first one changed
// cannot make the second look as if it had worked.
TEST_F(RecipeRightsServerTest, EachPersonMayDoWhatTheirPartAllowsAndNothingMore)
{
    using A = RecipeAct;
    const std::vector<A> acts {A::read, A::edit, A::share, A::publish, A::unpublish, A::remove, A::cook};
    // One row per person of people(), in the order of `acts`.
    const std::vector<std::vector<bool>> allowed {
        {true, true, true, true, true, true, true},           // the owner
        {true, true, false, false, false, false, true},       // an editor
        {true, false, false, false, false, false, true},      // a viewer
        {true, false, false, false, false, false, true},      // a household member
        {false, false, false, false, true, false, false},     // a publisher
        {false, false, false, false, false, false, false},    // a stranger
    };
    const std::vector<Person> everyone = people();
    for (std::size_t p = 0; p < everyone.size(); ++p) {
        const Person& who = everyone[p];
        for (std::size_t a = 0; a < acts.size(); ++a) {
            const A act = acts[a];
            SCOPED_TRACE(std::string(who.name) + " may " + (allowed[p][a] ? "" : "not ") + recipeActName(act));
            // Only taking back needs a recipe that is already published; the other acts start at
            // the household level. That is why the publisher may not even read in this table: the
            // recipe she asks for is neither public nor shared with her.
            const bool published = act == A::unpublish;

            const Recipe mine = freshRecipe(published);
            RecipeOutcome viaRepository;
            who.onComputer([&] { viaRepository = throughTheRepository(act, mine, eve_->uid); });
            if (allowed[p][a]) {
                EXPECT_EQ(viaRepository.code.toStdString(), "") << viaRepository.message.toStdString();
                EXPECT_TRUE(happened(act, mine, eve_->uid));
            } else {
                // This is checked before the code is looked at, so an act that reports no error
                // must still have left no mark.
                EXPECT_FALSE(act != A::read && happened(act, mine, eve_->uid));
                // An editor's save still goes through: it only keeps who
                // sees the recipe as it was.
                if (!viaRepository.code.isEmpty()) {
                    EXPECT_EQ(viaRepository.code.toStdString(), "permission-denied");
                    EXPECT_FALSE(viaRepository.message.isEmpty());
                } else {
                    // The one quiet case: an editor's save with another level reports success, and
                    // the check above has already found the level unchanged. The same wish sent
                    // straight to the server, further down, must fail with permission-denied.
                    EXPECT_TRUE(p == 1 && (act == A::publish || act == A::unpublish));
                }
            }

            const Recipe again = freshRecipe(published);
            // No onComputer is needed here, because the store passed in already belongs to the
            // person.
            const RecipeOutcome direct = straightAtTheServer(*who.store, act, again, eve_->uid);
            EXPECT_EQ(direct.code.toStdString(), allowed[p][a] ? "" : "permission-denied") << "straight at the server";
            if (allowed[p][a]) {
                EXPECT_TRUE(happened(act, again, eve_->uid)) << "straight at the server";
            } else if (act != A::read) {
                EXPECT_FALSE(happened(act, again, eve_->uid)) << "straight at the server";
            }
        }
    }
}

TEST_F(RecipeRightsServerTest, RefusalsThatCanBeExplainedSayWhy)
{
    const Recipe shared = freshRecipe(false);
    const Recipe published = freshRecipe(true);
    // These three copies differ from what is stored in one field each, so the words of a refusal
    // can be tied to that field.
    Recipe toPublish = shared;
    toPublish.access.level = AccessLevel::published;
    Recipe withdrawn = published;
    withdrawn.access.level = AccessLevel::private_;
    Recipe edited = shared;
    edited.title = u"Mine now"_s;

    // Bob is of the household: he reads the recipe but may not change it.
    EXPECT_EQ(recipeOutcomeOf(cookbook_.updateRecipe(edited)).message,
        u"Only the recipe's owner and its editors can change it."_s);
    EXPECT_EQ(recipeOutcomeOf(cookbook_.addViewer(shared.id, eve_->uid)).message,
        u"Only the recipe's owner can change who sees it."_s);
    EXPECT_EQ(recipeOutcomeOf(cookbook_.deleteRecipe(shared.id)).message, u"Only the recipe's owner can delete it."_s);
    EXPECT_EQ(recipeOutcomeOf(cookbook_.updateRecipe(withdrawn)).message,
        u"Only the book's publishers can take a published recipe back."_s);
    // A patch that names the level by its dotted path is held to the owner's right too, and gets
    // the same words as addViewer.
    EXPECT_EQ(recipeOutcomeOf(cookbook_.patchRecipe(shared.id, Map {{u"access.level"_s, "private"}})).message,
        u"Only the recipe's owner can change who sees it."_s);

    // An owner without the book's right does not publish.
    writeAsOperator(u"app_config/cookbook_roles"_s, Map {{u"editors"_s, Array {Value(pia_->uid)}}});
    // The document was there before, so waiting until it is not empty would end at once. The list
    // had two names and now has Pia's alone, and the size of 1 shows that the new roles have
    // arrived.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const Map roles = await(adaStore().doc(u"app_config/cookbook_roles"_s).get(docstore::Source::Server)).data();
        return roles.at(u"editors"_s).toArray().size() == 1;
    }));
    onAdasComputer([&] {
        EXPECT_EQ(recipeOutcomeOf(cookbook_.updateRecipe(toPublish)).message,
            u"Only the book's publishers can publish a recipe."_s);
        // She still takes her own recipe back.
        EXPECT_EQ(recipeOutcomeOf(cookbook_.updateRecipe(withdrawn)).code, QString());
    });
    // The refused calls left the level as it was: the shared recipe is still at the household
    // level, and the other one became private only through Ada's own withdrawal.
    EXPECT_EQ(asStored(shared.id)->access.level, AccessLevel::household);
    EXPECT_EQ(asStored(published.id)->access.level, AccessLevel::private_);
}

TEST_F(RecipeRightsServerTest, EachBookHasItsOwnPublishers)
{
    // Ada publishes cocktails; Pia publishes only to the cook book.
    writeAsOperator(u"app_config/cocktailbook_roles"_s, Map {{u"editors"_s, Array {Value(ada())}}});
    // A repository is bound to its collection, and the roles that count for this one are those of
    // cocktailbook_roles, where Pia is not listed.
    const RecipeRepository cocktails(u"cocktails"_s, u"cocktail_images"_s);
    Recipe mojito;
    mojito.ownerId = ada();
    mojito.title = u"Mojito"_s;
    mojito.access.level = AccessLevel::published;
    // Creating the recipe is itself the test for the new roles. A refused attempt comes back as a
    // code and is tried again, and the first one that goes through ends the wait.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        bool made = false;
        onAdasComputer([&] { made = recipeOutcomeOf(cocktails.createRecipe(mojito)).code.isEmpty(); });
        return made;
    }));
    // recipeOutcomeOf dropped the created id, so the recipe is read back for its id and version.
    // Taking the first is enough, as Ada has no other cocktail.
    onAdasComputer([&] { mojito = await(cocktails.getMyRecipes()).at(0); });

    Recipe withdrawn = mojito;
    withdrawn.access.level = AccessLevel::private_;
    on(*pia_, [&] {
        EXPECT_EQ(recipeOutcomeOf(cocktails.updateRecipe(withdrawn)).message,
            u"Only the book's publishers can take a published recipe back."_s);
    });
    // The same fields as the unpublish case of straightAtTheServer, written out here because that
    // helper always addresses the recipes collection.
    Map back;
    back[u"access.level"_s] = u"private"_s;
    back[u"version"_s] = qint64(mojito.version + 1);
    back[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = pia_->store->doc(u"cocktails/"_s + mojito.id);
    EXPECT_EQ(recipeOutcomeOf(doc.update(back)).code.toStdString(), "permission-denied");
    onAdasComputer([&] { EXPECT_EQ(await(cocktails.getRecipe(mojito.id))->access.level, AccessLevel::published); });
}

TEST_F(RecipeRightsServerTest, DeletingOnTheServerTakesTheVersionsWithTheRecipe)
{
    const Recipe r = freshRecipe(false);
    const QString versions = u"recipes/"_s + r.id + u"/versions"_s;
    onAdasComputer([&] {
        // Each save starts from a recipe read anew, so it carries the current version. Two saves,
        // even without a changed field, leave two documents under versions.
        for (int i = 0; i < 2; ++i)
            await(cookbook_.updateRecipe(await(cookbook_.getRecipe(r.id)).value()));
        EXPECT_EQ(await(adaStore().collection(versions).get(docstore::Source::Server)).size(), 2);
        await(cookbook_.deleteRecipe(r.id));
    });
    EXPECT_FALSE(asStored(r.id));
    // Versions are listed only while their recipe is there: one made again
    // under the same id starts with none.
    await(adaStore().doc(u"recipes/"_s + r.id).set(Map {{u"ownerId"_s, ada()}}));
    // Versions left behind by the delete would show up again here as 2.
    EXPECT_EQ(await(adaStore().collection(versions).get(docstore::Source::Server)).size(), 0);
}

TEST_F(RecipeRightsServerTest, ThoseChosenInTheShareDialogReadTheRecipeAndNobodyElse)
{
    Recipe r;
    r.ownerId = ada();
    r.title = u"Soup"_s;
    onAdasComputer([&] { r.id = await(cookbook_.createRecipe(r)); });
    // Any refusal counts as not being able to read. The lambda looks at r.id when it is called, so
    // the recipe has to be created first.
    const auto mayRead = [&](docstore::DocumentStore& store) {
        const docstore::DocumentReference doc = store.doc(u"recipes/"_s + r.id);
        return recipeOutcomeOf(doc.get(docstore::Source::Server)).code.isEmpty();
    };
    // The starting point: neither Vi nor Bob can read yet, although Bob shares a household with
    // Ada. What they can read later comes from the dialog.
    EXPECT_FALSE(mayRead(*vi_->store));
    EXPECT_FALSE(mayRead(bobStore()));

    onAdasComputer([&] {
        // The state is used without start(), so it has loaded no contacts or households
        // beforehand; adding a viewer works without them.
        RecipeShareDialogState dialog(r, cookbook_, false, {});
        await(dialog.addViewer(vi_->uid));
    });
    EXPECT_TRUE(mayRead(*vi_->store));
    EXPECT_FALSE(mayRead(*eve_->store));
    EXPECT_FALSE(mayRead(bobStore()));

    // Her one household: its members become the viewers in place of those
    // picked one by one.
    onAdasComputer([&] {
        // Built from the stored recipe, because `r` still has the access from before Vi was added.
        RecipeShareDialogState dialog(asStored(r.id).value(), cookbook_, false, {});
        await(dialog.setLevel(AccessLevel::household));
        EXPECT_FALSE(dialog.saveFailed());
    });
    EXPECT_EQ(asStored(r.id)->access.householdId, std::optional<QString>(household_));
    EXPECT_TRUE(mayRead(bobStore()));
    EXPECT_FALSE(mayRead(*vi_->store));
    EXPECT_FALSE(mayRead(*eve_->store));
}

} // namespace recipe_rights_server_test
