/*
 * Stores a postal address as a map of its filled parts and renders it as one line of text. Each
 * part is optional, and the code keeps a null part distinct from an empty text: storage preserves
 * the difference, while the one-line form ignores both.
 */
#include "app/shared/models/postal_address.h"

#include "app/shared/models/document_fields.h"

#include <QStringList>

namespace orvello {

// An address holding only "" is not empty here, although its single line is blank.
bool PostalAddress::isEmpty() const { return !line1 && !line2 && !city && !county && !postcode && !country; }

QString PostalAddress::singleLine() const
{
    QStringList parts;
    // Pointers avoid copying the optionals. With line1 "1 High St", city "" and postcode "AB1" the
    // result is "1 High St, AB1".
    for (const auto* part : {&line1, &city, &postcode, &country}) {
        if (*part && !(*part)->isEmpty())
            parts << **part;
    }
    return parts.join(QStringLiteral(", "));
}

PostalAddress PostalAddress::fromJson(const docstore::Map& map)
{
    return PostalAddress(fields::optString(map, "line1"), fields::optString(map, "line2"),
        fields::optString(map, "city"), fields::optString(map, "county"), fields::optString(map, "postcode"),
        fields::optString(map, "country"));
}

docstore::Map PostalAddress::toJson() const
{
    docstore::Map m;
    const std::pair<const char*, const std::optional<QString>*> keys[] = {{"line1", &line1}, {"line2", &line2},
        {"city", &city}, {"county", &county}, {"postcode", &postcode}, {"country", &country}};
    for (const auto& [key, value] : keys) {
        if (*value)
            m[QString::fromLatin1(key)] = **value;
    }
    return m;
}

} // namespace orvello
