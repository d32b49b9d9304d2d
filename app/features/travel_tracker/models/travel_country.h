#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace orvello {

// One row of the fixed table of countries and territories. Two rows are the
// same country when their two-letter codes are equal.
struct TravelCountry {
    QString name;
    // Upper case; the key everywhere in the tracker.
    QString iso2;
    QString iso3;
    // In the UN style ("Southern Asia", "Australia and New Zealand").
    QString subRegion;
    // "North America" takes in the Caribbean and Central America.
    QString continent;

    // The two regional indicators of iso2 ("🌍" for a code of another length).
    QString flagEmoji() const;

    friend bool operator==(const TravelCountry& a, const TravelCountry& b) { return a.iso2 == b.iso2; }
};

inline size_t qHash(const TravelCountry& country, size_t seed = 0) { return qHash(country.iso2, seed); }

// The 225 rows, in alphabetical order of name.
const std::vector<TravelCountry>& travelCountries();
// The rows by two-letter code, built at first use.
const QHash<QString, TravelCountry>& kCountryByIso2();
// The row of an upper-case two-letter code; nullptr for any other text.
const TravelCountry* countryByIso2(const QString& iso2);

} // namespace orvello
