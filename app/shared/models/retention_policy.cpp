/*
 * Converts a retention policy to and from its map and decides whether it has run out. The basis
 * selects which rule applies; the date, month count and legal basis are carried along whatever the
 * basis is.
 */
#include "app/shared/models/retention_policy.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include <array>

namespace orvello {

namespace {

// In the order of `RetentionBasis`, since entries pair with its values by position.
constexpr std::array<const char*, 3> retentionNames {"ongoing", "untilDate", "inactivityMonths"};

} // namespace

QString retentionBasisName(RetentionBasis basis) { return fields::enumName(retentionNames, basis); }

QString toString(RetentionBasis basis) { return QStringLiteral("RetentionBasis.") + retentionBasisName(basis); }

bool RetentionPolicy::isExpired() const
{
    // The presence test must come before the dereference. The comparison is strict, so the policy
    // is not yet expired at the exact stored instant, and an `untilDate` policy without a date
    // does not expire.
    return basis == RetentionBasis::untilDate && retentionUntil && Clock::now() > *retentionUntil;
}

RetentionPolicy RetentionPolicy::fromJson(const docstore::Map& map)
{
    RetentionPolicy p;
    // A missing or unknown basis becomes `ongoing`, so an unreadable policy does not count as
    // expired.
    p.basis = fields::enumFromName<RetentionBasis>(retentionNames, fields::string(map, "basis"))
                  .value_or(RetentionBasis::ongoing);
    p.retentionUntil = fields::optTimestamp(map, "retentionUntil");
    p.inactivityMonths = fields::optInteger(map, "inactivityMonths");
    p.legalBasis = fields::optString(map, "legalBasis");
    return p;
}

docstore::Map RetentionPolicy::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("basis")] = retentionBasisName(basis);
    if (retentionUntil)
        m[QStringLiteral("retentionUntil")] = fields::timestamp(*retentionUntil);
    if (inactivityMonths)
        m[QStringLiteral("inactivityMonths")] = *inactivityMonths;
    if (legalBasis)
        m[QStringLiteral("legalBasis")] = *legalBasis;
    return m;
}

} // namespace orvello
