/*
 * Converts a plan between its stored map and its fields, and derives the day list and the English
 * labels from its two dates. Calendar arithmetic works on QDate rather than on instants, and
 * invalid dates give empty results instead of reaching the name tables.
 */
#include "app/features/menu_planner/models/meal_plan.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

QString MealPlan::shortDay(const QDateTime& date)
{
    // Fixed English names: the locale's would follow the machine's language.
    static constexpr std::array<const char*, 12> kMonths {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = date.date();
    // An invalid date has month 0, which would index before the table.
    if (!day.isValid())
        return {};
    return u"%1 %2"_s.arg(day.day()).arg(QLatin1String(kMonths[std::size_t(day.month() - 1)]));
}

std::optional<std::vector<QDateTime>> MealPlan::days() const
{
    std::vector<QDateTime> result;
    const QDate first = startDate.toLocalTime().date();
    const QDate last = endDate.toLocalTime().date();
    // Still an engaged optional, so callers can tell a plan without days from one that is too
    // long.
    if (!first.isValid() || !last.isValid() || last < first)
        return result;
    // daysTo leaves out the first day: a difference of 36,599 is 36,600 days, the longest plan
    // accepted. Checked before anything is reserved.
    if (first.daysTo(last) >= kMaxDays)
        return std::nullopt;
    result.reserve(std::size_t(first.daysTo(last) + 1));
    for (QDate day = first; day <= last; day = day.addDays(1))
        result.emplace_back(day, QTime(0, 0));
    return result;
}

QString MealPlan::weekdayName(const QDate& day)
{
    static constexpr std::array<const char*, 7> kWeekdays {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    if (!day.isValid())
        return {};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one.
    return QLatin1String(kWeekdays[std::size_t(day.dayOfWeek() - 1)]);
}

QString MealPlan::dateRangeLabel() const { return shortDay(startDate) + u" \u2013 "_s + shortDay(endDate); }

// The id is left out of the map, and the createdAt member is ignored in favour of the server's
// time.
docstore::Map MealPlan::toJson() const
{
    return {
        {u"ownerId"_s, ownerId},
        {u"name"_s, name},
        {u"startDate"_s, fields::timestamp(startDate)},
        {u"endDate"_s, fields::timestamp(endDate)},
        {u"householdId"_s, householdId ? docstore::Value(*householdId) : docstore::Value(nullptr)},
        {u"createdAt"_s, docstore::FieldValue::serverTimestamp()},
    };
}

MealPlan MealPlan::fromJson(const QString& id, const docstore::Map& map)
{
    // Read once, so a document lacking both dates becomes a plan of one day, today, with start and
    // end equal.
    const QDateTime now = Clock::now();
    MealPlan plan;
    plan.id = id;
    plan.ownerId = fields::string(map, "ownerId");
    plan.name = fields::string(map, "name");
    plan.startDate = fields::optTimestamp(map, "startDate").value_or(now);
    plan.endDate = fields::optTimestamp(map, "endDate").value_or(now);
    plan.householdId = fields::optString(map, "householdId");
    plan.createdAt = fields::optTimestamp(map, "createdAt").value_or(now);
    return plan;
}

} // namespace orvello
