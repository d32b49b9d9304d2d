#pragma once

#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace orvello {

// The counts that the hubs' cards and the home screen's favourites show,
// each named once. The query behind a name runs on the repository of the
// feature that keeps the records and is set in LiveCountRegistry at start-up
// (registerAppLiveCounts); the cards only name the counts they show, so the
// household hub, My Tools and a favourite that show the same records count
// them the same way, and no card keeps a query of its own to fall behind.
// Each result of a count gives one figure unless said otherwise.
namespace live_counts {
// Of one household; the subject is its id. One figure each.
inline const QString kHouseholdTodoLists = QStringLiteral("household.todoLists");
inline const QString kHouseholdShoppingLists = QStringLiteral("household.shoppingLists");
inline const QString kHouseholdShoppingTemplates = QStringLiteral("household.shoppingTemplates");
inline const QString kHouseholdIdeaLists = QStringLiteral("household.ideaLists");
// The expenses of a group that the user may see; the subject is its id.
inline const QString kGroupExpenses = QStringLiteral("group.expenses");
// The signed-in user's; no subject.
inline const QString kMyTodoLists = QStringLiteral("my.todoLists");
// Not started, in progress, completed: the tasks of the user's own lists
// and of those shared with them.
inline const QString kMyTodoTasks = QStringLiteral("my.todoTasks");
inline const QString kMyShoppingLists = QStringLiteral("my.shoppingLists");
inline const QString kMyShoppingTemplates = QStringLiteral("my.shoppingTemplates");
inline const QString kMyRecipes = QStringLiteral("my.recipes");
inline const QString kRecipesSharedWithMe = QStringLiteral("shared.recipes");
inline const QString kPublishedRecipes = QStringLiteral("published.recipes");
inline const QString kMyCocktails = QStringLiteral("my.cocktails");
inline const QString kCocktailsSharedWithMe = QStringLiteral("shared.cocktails");
inline const QString kPublishedCocktails = QStringLiteral("published.cocktails");
inline const QString kMyMenuPlans = QStringLiteral("my.menuPlans");
// Accepted, pending, without a request.
inline const QString kMyContacts = QStringLiteral("my.contacts");
// Visited (lived and worked in included), wish list, bucket list.
inline const QString kMyTravel = QStringLiteral("my.travel");

// A recipe book's three counts, mine, shared with me and published, by the
// book's collection ("recipes" or "cocktails"); none for another name.
QStringList recipeBookCounts(const QString& collection);
// How many figures a result of the count gives.
int figuresOf(const QString& name);
} // namespace live_counts

// What keeps an opened count's queries running; destroying it ends them.
// Besides the store's listeners it may keep whatever the count needs while
// it runs (a recount of what the listeners deliver).
class LiveCountSubscription {
public:
    LiveCountSubscription() = default;
    LiveCountSubscription(LiveCountSubscription&&) noexcept = default;
    LiveCountSubscription& operator=(LiveCountSubscription&&) noexcept = default;
    LiveCountSubscription(docstore::ListenerRegistration listener) { add(std::move(listener)); }

    void add(docstore::ListenerRegistration listener) { listeners_.push_back(std::move(listener)); }
    void keep(std::shared_ptr<void> helper) { helpers_.push_back(std::move(helper)); }

private:
    // Declared first so that it goes last: no listener is left that could
    // reach a helper already gone.
    std::vector<std::shared_ptr<void>> helpers_;
    std::vector<docstore::ListenerRegistration> listeners_;
};

// Where an opened count reports: the figures of each new result, or why a
// result could not be counted (the figures then stay as they were).
struct LiveCountSink {
    std::function<void(std::vector<int>)> figures;
    std::function<void(const QString&)> failed;
};

// The queries behind the count names, set at start-up as the screens'
// builders are; shared code cannot reach the features' repositories itself.
class LiveCountRegistry {
public:
    // Opens the count for the subject; throws when it cannot (nobody is
    // signed in).
    using Opener = std::function<LiveCountSubscription(const QString& subject, LiveCountSink sink)>;

    static LiveCountRegistry& instance();

    // Replaces what the name opened. The opener reports figuresOf(name)
    // figures at a time.
    void set(const QString& name, Opener opener);
    void remove(const QString& name);
    bool has(const QString& name) const;
    // Throws std::invalid_argument for a name nothing was set for.
    LiveCountSubscription open(const QString& name, const QString& subject, LiveCountSink sink) const;

private:
    LiveCountRegistry() = default;
    struct Entry {
        QString name;
        Opener opener;
    };
    std::vector<Entry> entries_;
};

// The live figures of some named counts, in the order named, each name
// adding its figures (so {kMyRecipes, kMyContacts} gives four). Every
// figure is 0 until its count's first result; a count that fails keeps its
// figures (the failure is logged), and one that cannot be opened or has no
// query stays at 0. The queries open at the first start() and end with the
// object.
class LiveCounts : public QObject {
    Q_OBJECT
public:
    explicit LiveCounts(QStringList names, QString subject = {}, QObject* parent = nullptr);
    ~LiveCounts() override;

    const QStringList& names() const { return names_; }
    const QString& subject() const { return subject_; }
    void start();
    bool started() const { return started_; }

    const std::vector<int>& counts() const { return counts_; }
    // The figure of one name, 0 for a name not counted here.
    int count(const QString& name, int figure = 0) const;
    // All the figures of one name added up.
    int total(const QString& name) const;

signals:
    void changed();

private:
    void show(std::size_t first, std::size_t size, const std::vector<int>& figures);
    // Where a name's figures start in counts(), and how many it has.
    std::pair<std::size_t, std::size_t> span(const QString& name) const;

    QStringList names_;
    QString subject_;
    std::vector<std::size_t> firsts_;
    std::vector<std::size_t> sizes_;
    std::vector<int> counts_;
    bool started_ = false;
    std::vector<LiveCountSubscription> subscriptions_;
};

} // namespace orvello
