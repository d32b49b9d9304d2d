#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

enum class MemberRateType { percentageOfShare, weightedParticipant, budgetCap };

QString memberRateTypeName(MemberRateType type);

// One member's contribution rule inside one group, stored under
// memberRates.<uid> of the group document.
class MemberRate {
public:
    MemberRate() = default;
    MemberRate(QString uid, MemberRateType type, double value, QString overflowMode = QStringLiteral("equal"),
        std::optional<QString> overflowUid = std::nullopt)
        : uid(std::move(uid))
        , type(type)
        , value(value)
        , overflowMode(std::move(overflowMode))
        , overflowUid(std::move(overflowUid))
    {
    }

    QString uid; // the key of the entry, never stored inside it
    MemberRateType type = MemberRateType::percentageOfShare;
    double value = 0;
    QString overflowMode = QStringLiteral("equal");
    std::optional<QString> overflowUid;

    // None when `type` names no rate type or `value` is missing or not a
    // number.
    static std::optional<MemberRate> fromMap(const QString& uid, const docstore::Map& map);
    // The overflow keys belong to a budget cap only.
    docstore::Map toMap() const;
    QString badge() const;

    friend bool operator==(const MemberRate&, const MemberRate&) = default;
};

} // namespace orvello
