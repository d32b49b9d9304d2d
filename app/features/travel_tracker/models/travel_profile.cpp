/*
 * Turns a user's sharing switch and status colours into a stored document and back. On the way out
 * the status index picks both the field and its key, so both tables must follow the enum's order.
 * Reading starts from the defaults and refuses the whole document if one present value is wrong.
 */
#include "app/features/travel_tracker/models/travel_profile.h"

#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

// Index order of TravelStatus, so a status finds its field by its index.
constexpr const char* kTravelProfileColorKeys[] {
    "visitedColor", "bucketListColor", "neverVisitColor", "livedInColor", "workedInColor", "wishListColor"};

// One lookup for both a profile and a const one.
template <typename Profile>
auto travelProfileColorField(Profile& profile, TravelStatus status) -> decltype(&profile.visitedColor)
{
    // A const profile yields const pointers, so colorOf reads through the same table that
    // withColor writes through.
    decltype(&profile.visitedColor) const fields[] = {&profile.visitedColor, &profile.bucketListColor,
        &profile.neverVisitColor, &profile.livedInColor, &profile.workedInColor, &profile.wishListColor};
    return fields[std::size_t(status)];
}

} // namespace

quint32 TravelProfile::colorOf(TravelStatus status) const
{
    return *travelProfileColorField(*this, status);
}

TravelProfile TravelProfile::withColor(TravelStatus status, quint32 color) const
{
    TravelProfile copy = *this;
    *travelProfileColorField(copy, status) = color;
    return copy;
}

docstore::Map TravelProfile::toJson() const
{
    docstore::Map map {
        {QStringLiteral("isPublic"), isPublic},
        {QStringLiteral("updatedAt"), docstore::FieldValue::serverTimestamp()},
    };
    // Widened to 64 bits because an opaque colour exceeds a signed 32-bit integer: 0xFF4CAF50 is
    // stored as 4283215696.
    for (std::size_t i = 0; i < std::size(kTravelProfileColorKeys); ++i)
        map[QString::fromLatin1(kTravelProfileColorKeys[i])] = qint64(colorOf(TravelStatus(i)));
    return map;
}

std::optional<TravelProfile> TravelProfile::fromJson(const docstore::Map& map)
{
    TravelProfile profile;
    bool bad = false;
    const auto present = [&map](const char* key) -> const docstore::Value* {
        const auto it = map.find(QString::fromLatin1(key));
        return it == map.end() || it->second.isNull() ? nullptr : &it->second;
    };
    if (const docstore::Value* v = present("isPublic")) {
        if (v->isBool())
            profile.isPublic = v->toBool();
        else
            bad = true;
    }
    const std::pair<const char*, quint32*> colours[] = {{"visitedColor", &profile.visitedColor},
        {"bucketListColor", &profile.bucketListColor}, {"neverVisitColor", &profile.neverVisitColor},
        {"livedInColor", &profile.livedInColor}, {"workedInColor", &profile.workedInColor},
        {"wishListColor", &profile.wishListColor}};
    for (const auto& [key, colour] : colours) {
        if (const docstore::Value* v = present(key)) {
            // Both ends are checked before the cast, which would otherwise wrap: 4294967296 would
            // become 0, a fully transparent colour.
            if (v->isInteger() && v->toInteger() >= 0 && v->toInteger() <= 0xFFFFFFFFLL)
                *colour = quint32(v->toInteger());
            else
                bad = true;
        }
    }
    // Good fields are dropped along with the bad one, isPublic included;
    // TravelRepository::getProfile then falls back to a default, private profile.
    if (bad)
        return std::nullopt;
    return profile;
}

} // namespace orvello
