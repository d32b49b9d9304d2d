#include "app/features/travel_tracker/models/travel_profile.h"

namespace orvello {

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
            if (v->isInteger() && v->toInteger() >= 0 && v->toInteger() <= 0xFFFFFFFFLL)
                *colour = quint32(v->toInteger());
            else
                bad = true;
        }
    }
    if (bad)
        return std::nullopt;
    return profile;
}

} // namespace orvello
