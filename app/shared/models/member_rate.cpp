/*
 * Reads, writes and labels a member's contribution rule. fromMap refuses an entry without a usable
 * type and value instead of inventing a rate, and toMap writes only the keys that belong to the
 * type.
 */
#include "app/shared/models/member_rate.h"

#include "app/shared/models/document_fields.h"

#include <array>
#include <cmath>

namespace orvello {

namespace {
// Listed in the declaration order of MemberRateType, which is what links each name to its value.
constexpr std::array<const char*, 3> kNames = {"percentageOfShare", "weightedParticipant", "budgetCap"};
}

QString memberRateTypeName(MemberRateType type) { return fields::enumName(kNames, type); }

std::optional<MemberRate> MemberRate::fromMap(const QString& uid, const docstore::Map& map)
{
    const std::optional<QString> typeName = fields::optString(map, "type");
    if (!typeName)
        return std::nullopt;
    const std::optional<MemberRateType> type = fields::enumFromName<MemberRateType>(kNames, *typeName);
    if (!type)
        return std::nullopt;
    const std::optional<double> value = fields::optDouble(map, "value");
    if (!value)
        return std::nullopt;
    // The overflow keys are read for every type, but toMap writes them for a budget cap only. On
    // another type they are lost at the next write, and overflowMode then reads back as "equal".
    return MemberRate(uid, *type, *value, fields::optString(map, "overflowMode").value_or(QStringLiteral("equal")),
        fields::optString(map, "overflowUid"));
}

docstore::Map MemberRate::toMap() const
{
    docstore::Map m;
    m[QStringLiteral("type")] = memberRateTypeName(type);
    m[QStringLiteral("value")] = value;
    if (type == MemberRateType::budgetCap) {
        m[QStringLiteral("overflowMode")] = overflowMode;
        if (overflowUid)
            m[QStringLiteral("overflowUid")] = *overflowUid;
    }
    return m;
}

QString MemberRate::badge() const
{
    // Halves round away from zero, so 12.5 shows as "13% share" while value keeps its fraction. A
    // budget cap's badge leaves the number out.
    const QString whole = QString::number(std::round(value), 'f', 0);
    switch (type) {
    case MemberRateType::percentageOfShare:
        return whole + QStringLiteral("% share");
    case MemberRateType::weightedParticipant:
        return whole + QStringLiteral("% weighted");
    case MemberRateType::budgetCap:
        break;
    }
    return QStringLiteral("Budget cap");
}

} // namespace orvello
