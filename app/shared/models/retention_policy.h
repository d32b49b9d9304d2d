/*
 * Describes how long personal data may be kept: a basis plus the optional details that go with it.
 * Expiry is computed on demand from the basis and the date, not stored.
 */
#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

enum class RetentionBasis { ongoing, untilDate, inactivityMonths };

QString retentionBasisName(RetentionBasis basis);
QString toString(RetentionBasis basis);

// How long the owner may keep a person's data.
class RetentionPolicy {
public:
    RetentionPolicy() = default;
    // Takes any combination without checking that the details suit the basis.
    RetentionPolicy(RetentionBasis basis, std::optional<QDateTime> retentionUntil = std::nullopt,
        std::optional<qint64> inactivityMonths = std::nullopt, std::optional<QString> legalBasis = std::nullopt)
        : basis(basis)
        , retentionUntil(std::move(retentionUntil))
        , inactivityMonths(inactivityMonths)
        , legalBasis(std::move(legalBasis))
    {
    }

    // A default policy is open-ended and does not expire.
    RetentionBasis basis = RetentionBasis::ongoing;
    std::optional<QDateTime> retentionUntil;
    // Meant for no date arithmetic in `isExpired`, which ignores it; an `inactivityMonths` policy
    // reports false there.
    std::optional<qint64> inactivityMonths;
    std::optional<QString> legalBasis;

    // Only an `untilDate` policy whose date has passed is expired.
    bool isExpired() const;

    static RetentionPolicy fromJson(const docstore::Map& map);
    docstore::Map toJson() const;
};

} // namespace orvello
