#include "app/features/travel_tracker/repositories/travel_repository.h"

#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"

#include <algorithm>

namespace orvello {

QCoro::Task<std::optional<TravelProfile>> TravelRepository::getPublicProfile(QString uid) const
{
    try {
        checkId(uid);
        const docstore::DocumentReference doc = defaultStore()->doc(QStringLiteral("travelProfiles/") + uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        const std::optional<TravelProfile> profile = TravelProfile::fromJson(snapshot.data());
        if (!profile || !profile->isPublic)
            co_return std::nullopt;
        co_return profile;
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TravelRepository.getPublicProfile", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<TravelEntry>> TravelRepository::getPublicEntries(QString uid) const
{
    std::vector<TravelEntry> entries;
    try {
        checkId(uid);
        const docstore::CollectionReference countries
            = defaultStore()->collection(QStringLiteral("travelProfiles/%1/countries").arg(uid));
        const docstore::QuerySnapshot snapshot = co_await countries.get();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            std::optional<TravelEntry> entry = TravelEntry::fromJson(doc.id(), doc.data());
            if (!entry) {
                qCDebug(log::ui) << "TravelRepository.getPublicEntries: unreadable entry" << doc.id();
                co_return std::vector<TravelEntry>();
            }
            entries.push_back(std::move(*entry));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TravelRepository.getPublicEntries", e);
        co_return std::vector<TravelEntry>();
    }
    // Character codes, no locale: an accented capital sorts after "Z".
    std::stable_sort(entries.begin(), entries.end(),
        [](const TravelEntry& a, const TravelEntry& b) { return a.countryName < b.countryName; });
    co_return entries;
}

} // namespace orvello
