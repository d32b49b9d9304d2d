#include "app/features/menu_planner/repositories/menu_planner_repository.h"

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/models/document_fields.h"
#include "platform/docstore/field_value.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMenuPlannerBatchLimit = docstore::detail::WriteQueue::kMaxWrites;
// The step in which a plan's meals are deleted: well inside one batch, so
// a plan of any size goes in bounded reads and commits.
constexpr int kMenuPlannerDeleteChunk = 400;

docstore::CollectionReference menuPlannerPlans() { return defaultStore()->collection(u"meal_plans"_s); }

docstore::CollectionReference menuPlannerMeals(const QString& planId)
{
    checkId(planId);
    return menuPlannerPlans().doc(planId).collection(u"meals"_s);
}

// Days are kept as the instant of their local midnight, whatever time of
// day the caller's value carries, so that equal days compare equal in the
// store.
QDateTime menuPlannerMidnight(const QDateTime& day) { return day.toLocalTime().date().startOfDay(); }

docstore::Map menuPlannerNewPlan(const QString& ownerId, const QString& name, const QDateTime& start, const QDateTime& end)
{
    MealPlan plan;
    plan.ownerId = ownerId;
    plan.name = name;
    plan.startDate = menuPlannerMidnight(start);
    plan.endDate = menuPlannerMidnight(end);
    docstore::Map map = plan.toJson();
    map[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    return map;
}

docstore::Map menuPlannerPlanChange(const QString& name, const QDateTime& start, const QDateTime& end)
{
    return {
        {u"name"_s, name},
        {u"startDate"_s, fields::timestamp(menuPlannerMidnight(start))},
        {u"endDate"_s, fields::timestamp(menuPlannerMidnight(end))},
        {u"updatedAt"_s, docstore::FieldValue::serverTimestamp()},
    };
}

docstore::Map menuPlannerMealChoice(const std::optional<QString>& recipeId, const std::optional<QString>& recipeTitle,
    const std::optional<int>& recipeServings, const std::optional<int>& servings, const std::optional<QString>& customText)
{
    PlannedMeal meal;
    meal.recipeId = recipeId;
    meal.recipeTitle = recipeTitle;
    meal.recipeServings = recipeServings;
    meal.servings = servings;
    meal.customText = customText;
    return meal.choiceJson();
}

// A source meal as its copy is written: every key kept, the day moved by
// `shift` days and a fresh creation time. A meal without a readable day
// keeps what it has, as there is nothing to move.
docstore::Map menuPlannerMovedCopy(docstore::Map meal, qint64 shift)
{
    if (const std::optional<QDateTime> day = fields::optTimestamp(meal, "date"))
        meal[u"date"_s] = fields::timestamp(day->toLocalTime().date().addDays(shift).startOfDay());
    meal[u"createdAt"_s] = docstore::FieldValue::serverTimestamp();
    return meal;
}

// A recipe id that cannot name a document names no recipe: such a meal is
// skipped like one whose recipe was deleted, instead of failing the list.
bool menuPlannerNamesADocument(const QString& id)
{
    try {
        // The document-id rule only: a dot is fine in a document's name.
        docstore::DocumentStore::checkSegment(id);
        return true;
    } catch (const docstore::StoreError&) {
        return false;
    }
}

// One line of the list being built.
struct MenuPlannerAggIng {
    QString name;
    std::optional<QString> unit;
    std::optional<double> quantity;
    std::optional<QString> note;
};

// The lines in the order their keys were first met; replacing a line keeps
// its place.
class MenuPlannerAggLines {
public:
    MenuPlannerAggIng* find(const QString& key)
    {
        const auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &lines_[std::size_t(*it)];
    }
    void put(const QString& key, MenuPlannerAggIng line)
    {
        if (MenuPlannerAggIng* there = find(key)) {
            *there = std::move(line);
            return;
        }
        index_.insert(key, qsizetype(lines_.size()));
        lines_.push_back(std::move(line));
    }
    const std::vector<MenuPlannerAggIng>& lines() const { return lines_; }

private:
    std::vector<MenuPlannerAggIng> lines_;
    QHash<QString, qsizetype> index_;
};

QString menuPlannerKeyPart(const QString& text) { return text.trimmed().toLower(); }

// The plan's ingredients merged by name and unit, scaled by each meal's
// servings; sums stay unrounded, so the list shows what the recipes add up
// to.
MenuPlannerAggLines menuPlannerMerge(const std::vector<PlannedMeal>& meals, const QHash<QString, Recipe>& recipes)
{
    MenuPlannerAggLines lines;
    for (const PlannedMeal& meal : meals) {
        if (!meal.recipeId)
            continue;
        const auto found = recipes.constFind(*meal.recipeId);
        if (found == recipes.constEnd())
            continue;
        const Recipe& recipe = *found;
        const double factor
            = recipe.servings > 0 ? double(meal.servings.value_or(recipe.servings)) / double(recipe.servings) : 1.0;
        for (const RecipeIngredient& ingredient : recipe.ingredients) {
            const QString nameKey = menuPlannerKeyPart(ingredient.ingredientName);
            if (!ingredient.quantity) {
                lines.put(nameKey + u"_noqty_"_s + recipe.id,
                    MenuPlannerAggIng {ingredient.ingredientName, std::nullopt, std::nullopt, meal.recipeTitle});
                continue;
            }
            const QString key = nameKey + u'_' + menuPlannerKeyPart(ingredient.unit.value_or(QString()));
            const double amount = *ingredient.quantity * factor;
            if (MenuPlannerAggIng* line = lines.find(key))
                line->quantity = line->quantity.value_or(0.0) + amount;
            else
                lines.put(key, MenuPlannerAggIng {ingredient.ingredientName, ingredient.unit, amount, std::nullopt});
        }
    }
    return lines;
}

struct MenuPlannerItems {
    QStringList names;
    std::vector<std::optional<ShoppingItemQty>> quantities;
};

MenuPlannerItems menuPlannerItemsOf(const MenuPlannerAggLines& lines)
{
    MenuPlannerItems items;
    items.quantities.reserve(lines.lines().size());
    for (const MenuPlannerAggIng& line : lines.lines()) {
        items.names << (line.note ? line.name + u" ("_s + *line.note + u')' : line.name);
        if (!line.quantity) {
            items.quantities.emplace_back();
            continue;
        }
        ShoppingItemQty qty;
        qty.size = *line.quantity;
        if (line.unit && !line.unit->trimmed().isEmpty())
            qty.sizeUnit = *line.unit;
        items.quantities.emplace_back(qty);
    }
    return items;
}

} // namespace

MenuPlannerRepository::MenuPlannerRepository(CurrentUserId currentUser)
    : currentUser_(std::move(currentUser))
{
}

docstore::ListenerRegistration MenuPlannerRepository::streamMyPlans(PlansHandler onPlans, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"MenuPlannerRepository.streamMyPlans", currentUser_);
    const docstore::Query mine = defaultStore()
                                     ->collection(u"meal_plans"_s)
                                     .where(u"ownerId"_s, docstore::Op::Equal, uid)
                                     .orderBy(u"startDate"_s, docstore::Direction::Descending);
    return mine.listen(
        [onPlans = std::move(onPlans)](const docstore::QuerySnapshot& snapshot) {
            std::vector<MealPlan> plans;
            plans.reserve(snapshot.docs().size());
            for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                plans.push_back(MealPlan::fromJson(doc.id(), doc.data()));
            if (onPlans)
                onPlans(plans);
        },
        [onError = std::move(onError)](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

docstore::ListenerRegistration MenuPlannerRepository::streamMeals(
    QString planId, MealsHandler onMeals, ErrorHandler onError) const
{
    // Sorted here rather than by the store, which would leave out a meal
    // stored without a day: it is shown (and can be removed) like any other.
    return menuPlannerMeals(planId).listen(
        [onMeals = std::move(onMeals)](const docstore::QuerySnapshot& snapshot) {
            std::vector<PlannedMeal> meals;
            meals.reserve(snapshot.docs().size());
            for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                meals.push_back(PlannedMeal::fromJson(doc.id(), doc.data()));
            std::stable_sort(meals.begin(), meals.end(),
                [](const PlannedMeal& a, const PlannedMeal& b) { return a.date < b.date; });
            if (onMeals)
                onMeals(meals);
        },
        [onError = std::move(onError)](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

QCoro::Task<QString> MenuPlannerRepository::createPlan(QString name, QDateTime startDate, QDateTime endDate) const
{
    const QString uid = requireSignedInUser(u"MenuPlannerRepository.createPlan", currentUser_);
    const docstore::DocumentReference doc = menuPlannerPlans().doc();
    co_await doc.set(menuPlannerNewPlan(uid, name, startDate, endDate));
    co_return doc.id();
}

QCoro::Task<> MenuPlannerRepository::updatePlan(QString planId, QString name, QDateTime startDate, QDateTime endDate) const
{
    checkId(planId);
    const docstore::DocumentReference doc = menuPlannerPlans().doc(planId);
    co_await doc.update(menuPlannerPlanChange(name, startDate, endDate));
}

QCoro::Task<> MenuPlannerRepository::deletePlan(QString planId) const
{
    const docstore::CollectionReference meals = menuPlannerMeals(planId);
    const docstore::Query chunk = meals.limit(kMenuPlannerDeleteChunk);
    for (;;) {
        const docstore::QuerySnapshot found = co_await chunk.get();
        if (found.empty())
            break;
        docstore::WriteBatch batch = defaultStore()->batch();
        for (const docstore::DocumentSnapshot& meal : found.docs())
            batch.remove(meal.reference());
        co_await batch.commit();
        if (found.size() != kMenuPlannerDeleteChunk)
            break;
    }
    const docstore::DocumentReference plan = menuPlannerPlans().doc(planId);
    co_await plan.remove();
}

QCoro::Task<QString> MenuPlannerRepository::duplicatePlan(
    QString sourcePlanId, QString name, QDateTime startDate, QDateTime endDate) const
{
    const QString uid = requireSignedInUser(u"MenuPlannerRepository.duplicatePlan", currentUser_);
    // Every meal is copied, one stored without a day too (an ordered read
    // would leave it out).
    const docstore::QuerySnapshot sourceMeals = co_await menuPlannerMeals(sourcePlanId).get();
    const docstore::DocumentReference sourceDoc = menuPlannerPlans().doc(sourcePlanId);
    const docstore::DocumentSnapshot source = co_await sourceDoc.get();
    // Someone else's plan is not there for this user to copy.
    if (!source.exists() || fields::string(source.data(), "ownerId") != uid)
        throw docstore::StoreError::notFound(u"Source plan not found"_s);

    const QDate from = MealPlan::fromJson(source.id(), source.data()).startDate.toLocalTime().date();
    const qint64 shift = from.daysTo(menuPlannerMidnight(startDate).date());

    // The plan goes in the first commit with as many copies as fit, so that
    // copying an ordinary plan either succeeds whole or leaves nothing.
    const docstore::DocumentReference plan = menuPlannerPlans().doc();
    const docstore::CollectionReference copies = plan.collection(u"meals"_s);
    const std::vector<docstore::DocumentSnapshot>& docs = sourceMeals.docs();
    std::size_t next = 0;
    bool planWritten = false;
    while (!planWritten || next < docs.size()) {
        docstore::WriteBatch batch = defaultStore()->batch();
        if (!planWritten)
            batch.set(plan, menuPlannerNewPlan(uid, name, startDate, endDate));
        while (next < docs.size() && batch.size() < kMenuPlannerBatchLimit) {
            batch.set(copies.doc(), menuPlannerMovedCopy(docs[next].data(), shift));
            ++next;
        }
        co_await batch.commit();
        planWritten = true;
    }
    co_return plan.id();
}

QCoro::Task<QString> MenuPlannerRepository::assignMeal(QString planId, QDateTime day, MealType mealType,
    std::optional<QString> recipeId, std::optional<QString> recipeTitle, std::optional<int> recipeServings,
    std::optional<QString> customText) const
{
    const docstore::CollectionReference meals = menuPlannerMeals(planId);
    const QDateTime midnight = menuPlannerMidnight(day);
    const docstore::Query slot = meals.where(u"date"_s, docstore::Op::Equal, fields::timestamp(midnight))
                                     .where(u"mealType"_s, docstore::Op::Equal, mealTypeName(mealType));
    const docstore::QuerySnapshot inSlot = co_await slot.get();

    PlannedMeal meal;
    meal.date = midnight;
    meal.mealType = mealType;
    meal.recipeId = std::move(recipeId);
    meal.recipeTitle = std::move(recipeTitle);
    meal.recipeServings = recipeServings;
    meal.customText = std::move(customText);
    meal.sortOrder = inSlot.size();
    const docstore::DocumentReference doc = meals.doc();
    co_await doc.set(meal.toJson());
    co_return doc.id();
}

QCoro::Task<> MenuPlannerRepository::updateMeal(QString planId, QString mealId, std::optional<QString> recipeId,
    std::optional<QString> recipeTitle, std::optional<int> recipeServings, std::optional<int> servings,
    std::optional<QString> customText) const
{
    const docstore::CollectionReference meals = menuPlannerMeals(planId);
    checkId(mealId);
    const docstore::DocumentReference doc = meals.doc(mealId);
    co_await doc.update(menuPlannerMealChoice(recipeId, recipeTitle, recipeServings, servings, customText));
}

QCoro::Task<> MenuPlannerRepository::removeMeal(QString planId, QString mealId) const
{
    const docstore::CollectionReference meals = menuPlannerMeals(planId);
    checkId(mealId);
    const docstore::DocumentReference doc = meals.doc(mealId);
    co_await doc.remove();
}

QCoro::Task<QString> MenuPlannerRepository::generateShoppingList(ShoppingPeriod period, QString planId,
    QString planName, const RecipeRepository& recipes, QString shopName, const ShoppingRepository& shopping) const
{
    // Every meal counts, one without a stored day too (an ordered read
    // would leave it out); the list then follows the week: by day, then by
    // slot and place in it.
    const docstore::QuerySnapshot stored = co_await menuPlannerMeals(planId).get();
    std::vector<PlannedMeal> planned;
    planned.reserve(stored.docs().size());
    for (const docstore::DocumentSnapshot& doc : stored.docs())
        planned.push_back(PlannedMeal::fromJson(doc.id(), doc.data()));
    std::stable_sort(planned.begin(), planned.end(), [](const PlannedMeal& a, const PlannedMeal& b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.mealType != b.mealType)
            return a.mealType < b.mealType;
        return a.sortOrder < b.sortOrder;
    });

    // Each recipe once, however often it is planned, and before anything is
    // written: a failed read leaves no list behind.
    QHash<QString, Recipe> found;
    QSet<QString> asked;
    for (const PlannedMeal& meal : planned) {
        if (!meal.recipeId || asked.contains(*meal.recipeId))
            continue;
        asked.insert(*meal.recipeId);
        if (!menuPlannerNamesADocument(*meal.recipeId))
            continue;
        const std::optional<Recipe> recipe = co_await recipes.getRecipe(*meal.recipeId);
        if (recipe)
            found.insert(*meal.recipeId, *recipe);
    }

    const MenuPlannerItems items = menuPlannerItemsOf(menuPlannerMerge(planned, found));
    const QString listId = co_await shopping.createList(planName, period, shopName);
    if (!items.names.isEmpty())
        co_await shopping.addListItemsBulk(listId, items.names, items.quantities);
    co_return listId;
}

} // namespace orvello
