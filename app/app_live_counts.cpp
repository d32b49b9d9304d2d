/*
 * Binds names of live counts to callbacks that open a repository stream and turn each result into
 * a list of integers. A callback receives an id, which the household and group counts use and the
 * personal ones ignore, and a sink with two functions: figures for the numbers and failed for an
 * error text. It returns the subscription of the stream it opened. The small adapters at the top
 * fit the sink to what the repositories expect, and the to-do task count joins two streams in one
 * helper object.
 */
#include "app/app_live_counts.h"

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/tools/hub_live_counts.h"
#include "app/features/travel_tracker/repositories/travel_repository.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/live_counts.h"

#include <QObject>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The repositories' failures come as store errors or as text.
std::function<void(const docstore::StoreError&)> storeFailure(const LiveCountSink& sink)
{
    // Copies the callback out of the sink, since the returned function runs long after the
    // reference to the sink has gone. An unset callback is skipped, because calling an empty
    // std::function would throw.
    return [failed = sink.failed](const docstore::StoreError& error) {
        if (failed)
            failed(QString::fromUtf8(error.what()));
    };
}

// One figure: the size of each result.
template <typename Records>
std::function<void(const Records&)> sizeOf(const LiveCountSink& sink)
{
    // An empty result still reports {0}, so a count that drops to nothing reaches the sink; three
    // records report {3}. The cast is needed because the containers' size types would be narrowed
    // inside the braces, which does not compile.
    return [figures = sink.figures](const Records& records) {
        if (figures)
            figures({int(records.size())});
    };
}

// Relies on recipeBookCounts returning at least three names in the order own, shared, published;
// another order would put a count under the wrong name. The recipe streams take sink.failed as it
// is, so storeFailure is not used.
void registerRecipeBook(LiveCountRegistry& registry, const QString& collection)
{
    const QStringList names = live_counts::recipeBookCounts(collection);
    const RecipeRepository book = RecipeRepository::forCollection(collection);
    // The repository is captured by value, so each callback has its own copy after this function
    // has returned.
    registry.set(names[0], [book](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return book.streamMyRecipes(sizeOf<std::vector<Recipe>>(sink), sink.failed);
    });
    registry.set(names[1], [book](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return book.streamSharedWithMe(sizeOf<std::vector<Recipe>>(sink), sink.failed);
    });
    registry.set(names[2], [book](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return book.streamPublished(sizeOf<std::vector<Recipe>>(sink), sink.failed);
    });
}

// Keeps the order of the lists and drops nothing; no lists give an empty result, which is still
// passed on to the counter.
QStringList todoListIds(const QList<TodoList>& lists)
{
    QStringList ids;
    for (const TodoList& list : lists)
        ids << list.id;
    return ids;
}

// Two list queries feed one recount of their tasks, which the subscription
// keeps for as long as the queries run.
LiveCountSubscription openTodoTaskCounts(LiveCountSink sink)
{
    const auto recount = std::make_shared<TodoTaskRecount>();
    // Connected before either stream is opened, so a count made from the very first result is not
    // missed. The lambda holds a raw pointer: a shared one stored in the object's own connection
    // would keep the object alive forever.
    QObject::connect(recount.get(), &TodoTaskRecount::counted, recount.get(),
        [figures = sink.figures, counter = recount.get()] {
            const TodoTaskCounts& c = counter->counts();
            // Three figures by position: four tasks not started, one in progress and two completed
            // give {4, 1, 2}.
            if (figures)
                figures({c.notStarted, c.inProgress, c.completed});
        });
    const TodoRepository todos;
    LiveCountSubscription subscription;
    // The subscription takes a share of the counter before the streams are added, since their
    // callbacks hold only the raw pointer and the local share ends with this function.
    subscription.keep(recount);
    TodoTaskRecount* counter = recount.get();
    // Own and shared lists arrive independently, so each stream feeds its own setter with the full
    // set of ids from its latest result.
    subscription.add(todos.streamMyLists(
        [counter](const QList<TodoList>& lists) { counter->setMyLists(todoListIds(lists)); }, storeFailure(sink)));
    subscription.add(todos.streamSharedLists(
        [counter](const QList<TodoList>& lists) { counter->setSharedLists(todoListIds(lists)); }, storeFailure(sink)));
    return subscription;
}

} // namespace

// The number and order of the figures belong to each name: tasks, contacts and travel report
// three, the others one. Whoever shows them has to read them by the same positions.
void registerAppLiveCounts()
{
    LiveCountRegistry& registry = LiveCountRegistry::instance();

    registry.set(live_counts::kHouseholdTodoLists, [](const QString& household, LiveCountSink sink) -> LiveCountSubscription {
        // The repository is a temporary that is gone once this statement ends; what the caller
        // holds on to is the returned subscription.
        return TodoRepository().streamHouseholdLists(household, sizeOf<QList<TodoList>>(sink), storeFailure(sink));
    });
    registry.set(live_counts::kHouseholdShoppingLists,
        [](const QString& household, LiveCountSink sink) -> LiveCountSubscription {
            return ShoppingRepository().streamHouseholdActiveLists(
                household, sizeOf<std::vector<ShoppingList>>(sink), storeFailure(sink));
        });
    registry.set(live_counts::kHouseholdShoppingTemplates,
        [](const QString& household, LiveCountSink sink) -> LiveCountSubscription {
            return ShoppingRepository().streamHouseholdTemplates(
                household, sizeOf<std::vector<ShoppingTemplate>>(sink), storeFailure(sink));
        });
    registry.set(live_counts::kHouseholdIdeaLists, [](const QString& household, LiveCountSink sink) -> LiveCountSubscription {
        // This stream delivers the raw query snapshot instead of a container of records, so the
        // figure is its document count and sizeOf is not used.
        return IdeaRepository().streamHouseholdLists(
            household,
            [figures = sink.figures](const docstore::QuerySnapshot& snapshot) {
                if (figures)
                    figures({snapshot.size()});
            },
            storeFailure(sink));
    });
    // The figure can be smaller than the result: of five expenses with two withheld, {3} is
    // reported.
    registry.set(live_counts::kGroupExpenses, [](const QString& group, LiveCountSink sink) -> LiveCountSubscription {
        return FirestoreExpenseRepository().streamExpenses(
            group,
            [figures = sink.figures](const std::vector<Expense>& expenses) {
                // What the server withheld counts in balances only.
                if (figures)
                    figures({int(std::count_if(
                        expenses.begin(), expenses.end(), [](const Expense& e) { return !e.detailsWithheld; }))});
            },
            storeFailure(sink));
    });

    registry.set(live_counts::kMyTodoLists, [](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return TodoRepository().streamMyLists(sizeOf<QList<TodoList>>(sink), storeFailure(sink));
    });
    registry.set(live_counts::kMyTodoTasks,
        [](const QString&, LiveCountSink sink) -> LiveCountSubscription { return openTodoTaskCounts(std::move(sink)); });
    registry.set(live_counts::kMyShoppingLists, [](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return ShoppingRepository().streamMyActiveLists(sizeOf<std::vector<ShoppingList>>(sink), storeFailure(sink));
    });
    registry.set(live_counts::kMyShoppingTemplates, [](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return ShoppingRepository().streamMyTemplates(sizeOf<std::vector<ShoppingTemplate>>(sink), storeFailure(sink));
    });
    // Both books share one repository class and differ only in the collection, which also selects
    // the names their three counts are set under.
    registerRecipeBook(registry, u"recipes"_s);
    registerRecipeBook(registry, u"cocktails"_s);
    registry.set(live_counts::kMyMenuPlans, [](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return MenuPlannerRepository().streamMyPlans(sizeOf<std::vector<MealPlan>>(sink), sink.failed);
    });
    registry.set(live_counts::kMyContacts, [](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return ContactRepository().streamContacts(
            [figures = sink.figures](const std::vector<Contact>& contacts) {
                // One pass over the contacts yields all three figures, reported in the order
                // active, pending, local.
                const ContactCounts c = countContacts(contacts);
                if (figures)
                    figures({c.active, c.pending, c.local});
            },
            storeFailure(sink));
    });
    registry.set(live_counts::kMyTravel, [](const QString&, LiveCountSink sink) -> LiveCountSubscription {
        return TravelRepository().streamEntries(
            [figures = sink.figures](const std::vector<TravelEntry>& entries) {
                // Reported in the order visited, wish list, bucket list; the travel stream takes
                // the text failure callback directly.
                const TravelCounts c = countTravel(entries);
                if (figures)
                    figures({c.visited, c.wishList, c.bucketList});
            },
            sink.failed);
    });
}

} // namespace orvello
