#include "app/features/menu_planner/repositories/menu_planner_repository.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::ListenerRegistration MenuPlannerRepository::streamMyPlans(PlansHandler onPlans, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"MenuPlannerRepository.streamMyPlans");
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

} // namespace orvello
