#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

enum class ConsentBasis { explicit_, legitimateInterest, contract, legalObligation };

// The stored names; `explicit_` is stored as "explicit".
QString consentBasisName(ConsentBasis basis);
QString toString(ConsentBasis basis);

// The legal basis on which the owner holds a person's data.
class ConsentRecord {
public:
    ConsentRecord() = default;
    ConsentRecord(ConsentBasis basis, QDateTime date, std::optional<QString> notes = std::nullopt,
        std::optional<QDateTime> withdrawnAt = std::nullopt)
        : basis(basis)
        , date(std::move(date))
        , notes(std::move(notes))
        , withdrawnAt(std::move(withdrawnAt))
    {
    }

    ConsentBasis basis = ConsentBasis::explicit_;
    QDateTime date;
    std::optional<QString> notes;
    std::optional<QDateTime> withdrawnAt;

    // A record without `date` is dated now, and writing it back stores that.
    static ConsentRecord fromJson(const docstore::Map& map);
    docstore::Map toJson() const;
};

} // namespace orvello
