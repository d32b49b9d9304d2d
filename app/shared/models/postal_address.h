#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

class PostalAddress {
public:
    PostalAddress() = default;
    PostalAddress(std::optional<QString> line1, std::optional<QString> line2 = std::nullopt,
        std::optional<QString> city = std::nullopt, std::optional<QString> county = std::nullopt,
        std::optional<QString> postcode = std::nullopt, std::optional<QString> country = std::nullopt)
        : line1(std::move(line1))
        , line2(std::move(line2))
        , city(std::move(city))
        , county(std::move(county))
        , postcode(std::move(postcode))
        , country(std::move(country))
    {
    }

    std::optional<QString> line1;
    std::optional<QString> line2;
    std::optional<QString> city;
    std::optional<QString> county;
    std::optional<QString> postcode;
    std::optional<QString> country;

    // All six null: the owners leave such an address out of their document.
    bool isEmpty() const;
    // line1, city, postcode and country, blanks dropped, joined with ", ".
    QString singleLine() const;

    static PostalAddress fromJson(const docstore::Map& map);
    docstore::Map toJson() const;

    friend bool operator==(const PostalAddress&, const PostalAddress&) = default;
};

} // namespace orvello
