#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace orvello {

// One named menu plan over a range of days, meal_plans/{id}; its meals live
// below it. A plan is its owner's alone.
class MealPlan {
public:
    QString id;
    QString ownerId;
    QString name;
    // Local midnights of the first and the last day.
    QDateTime startDate;
    QDateTime endDate;
    // Carried through; nothing sets it.
    std::optional<QString> householdId;
    QDateTime createdAt;

    // A century still covers every plan the date pickers can make; a plan
    // read from a damaged document can span millennia.
    static constexpr qint64 kMaxDays = 36'600;

    // Each day from the start to the end, both included, as local
    // midnights; empty when the end lies before the start, and none at all
    // when the plan spans more than kMaxDays. Counted on dates, so a clock
    // change inside the plan neither adds nor loses a day.
    std::optional<std::vector<QDateTime>> days() const;
    // "Monday" … "Sunday" in English whatever the machine's language;
    // empty for an invalid date.
    static QString weekdayName(const QDate& day);

    // "3 Mar – 9 Mar": the two days in the short form, no year.
    QString dateRangeLabel() const;
    // The day of the month without a leading zero and the English
    // three-letter month, whatever the machine's language.
    static QString shortDay(const QDateTime& date);

    // The stored form: the dates as the instants of their local times,
    // householdId null when absent, createdAt the server's time.
    docstore::Map toJson() const;
    // Never fails: a key that is missing, or holds a value of another kind,
    // takes its default (texts empty, dates now).
    static MealPlan fromJson(const QString& id, const docstore::Map& map);
};

} // namespace orvello
