/*
 * Converts a consent record to and from its stored map, with one table of names serving both
 * directions. What fromJson fills in for a missing or unreadable value becomes ordinary data, so a
 * later toJson stores it.
 */
#include "app/shared/models/consent_record.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include <array>

namespace orvello {

namespace {

// Matched to ConsentBasis by position alone: reordering either side would change the meaning of
// stored records.
constexpr std::array<const char*, 4> consentNames {"explicit", "legitimateInterest", "contract", "legalObligation"};

} // namespace

QString consentBasisName(ConsentBasis basis) { return fields::enumName(consentNames, basis); }

QString toString(ConsentBasis basis) { return QStringLiteral("ConsentBasis.") + consentBasisName(basis); }

ConsentRecord ConsentRecord::fromJson(const docstore::Map& map)
{
    ConsentRecord r;
    // A name outside the table reads as explicit_.
    r.basis = fields::enumFromName<ConsentBasis>(consentNames, fields::string(map, "basis"))
                  .value_or(ConsentBasis::explicit_);
    r.date = fields::optTimestamp(map, "date").value_or(Clock::now());
    r.notes = fields::optString(map, "notes");
    r.withdrawnAt = fields::optTimestamp(map, "withdrawnAt");
    return r;
}

docstore::Map ConsentRecord::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("basis")] = consentBasisName(basis);
    m[QStringLiteral("date")] = fields::timestamp(date);
    if (notes)
        m[QStringLiteral("notes")] = *notes;
    // Absence of the key is what marks consent as not withdrawn.
    if (withdrawnAt)
        m[QStringLiteral("withdrawnAt")] = fields::timestamp(*withdrawnAt);
    return m;
}

} // namespace orvello
