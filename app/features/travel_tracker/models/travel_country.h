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
// The rows by two-letter code, built at first use; iterated in table order
// (a plain hash would walk them in an order of its own).
class TravelCountryIndex {
public:
    explicit TravelCountryIndex(const std::vector<TravelCountry>& rows);
    qsizetype size() const { return byIso2_.size(); }
    bool contains(const QString& iso2) const { return byIso2_.contains(iso2); }
    // The row of `iso2`, nullptr when there is none.
    const TravelCountry* find(const QString& iso2) const;
    std::vector<TravelCountry>::const_iterator begin() const { return rows_.begin(); }
    std::vector<TravelCountry>::const_iterator end() const { return rows_.end(); }

private:
    const std::vector<TravelCountry>& rows_;
    QHash<QString, qsizetype> byIso2_;
};
const TravelCountryIndex& kCountryByIso2();
// The row of an upper-case two-letter code; nullptr for any other text.
const TravelCountry* countryByIso2(const QString& iso2);

} // namespace orvello
