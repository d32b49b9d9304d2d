#include "app/shared/models/member_rate.h"

#include "app/shared/models/document_fields.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace orvello {

namespace {
constexpr std::array<const char*, 3> kNames = {"percentageOfShare", "weightedParticipant", "budgetCap"};
}

QString memberRateTypeName(MemberRateType type) { return fields::enumName(kNames, type); }

MemberRate MemberRate::fromMap(const QString& uid, const docstore::Map& map)
{
    const std::optional<QString> typeName = fields::optString(map, "type");
    if (!typeName)
        throw std::invalid_argument("member rate without a type");
    const std::optional<MemberRateType> type = fields::enumFromName<MemberRateType>(kNames, *typeName);
    if (!type)
        throw std::invalid_argument("unknown member rate type: " + typeName->toStdString());
    const std::optional<double> value = fields::optDouble(map, "value");
    if (!value)
        throw std::invalid_argument("member rate without a numeric value");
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
