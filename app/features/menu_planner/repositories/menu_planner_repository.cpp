#include "app/features/menu_planner/repositories/menu_planner_repository.h"

#include <stdexcept>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void menuPlannerNotYetBuilt(const char* what) { throw std::logic_error(what); }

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

// The operations below are placeholders until the repository is built.
docstore::ListenerRegistration MenuPlannerRepository::streamMeals(QString, MealsHandler, ErrorHandler) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.streamMeals");
}

QCoro::Task<QString> MenuPlannerRepository::createPlan(QString, QDateTime, QDateTime) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.createPlan");
    co_return QString();
}

QCoro::Task<> MenuPlannerRepository::updatePlan(QString, QString, QDateTime, QDateTime) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.updatePlan");
    co_return;
}

QCoro::Task<> MenuPlannerRepository::deletePlan(QString) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.deletePlan");
    co_return;
}

QCoro::Task<QString> MenuPlannerRepository::duplicatePlan(QString, QString, QDateTime, QDateTime) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.duplicatePlan");
    co_return QString();
}

QCoro::Task<QString> MenuPlannerRepository::assignMeal(QString, QDateTime, MealType, std::optional<QString>,
    std::optional<QString>, std::optional<int>, std::optional<QString>) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.assignMeal");
    co_return QString();
}

QCoro::Task<> MenuPlannerRepository::updateMeal(QString, QString, std::optional<QString>, std::optional<QString>,
    std::optional<int>, std::optional<int>, std::optional<QString>) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.updateMeal");
    co_return;
}

QCoro::Task<> MenuPlannerRepository::removeMeal(QString, QString) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.removeMeal");
    co_return;
}

QCoro::Task<QString> MenuPlannerRepository::generateShoppingList(
    ShoppingPeriod, QString, QString, const RecipeRepository&, QString, const ShoppingRepository&) const
{
    menuPlannerNotYetBuilt("MenuPlannerRepository.generateShoppingList");
    co_return QString();
}

} // namespace orvello
