#include "app/features/travel_tracker/repositories/travel_repository.h"

#include "app/shared/services/store_access.h"
#include "platform/docstore/field_value.h"
#include "app/shared/utils/log.h"

#include <algorithm>

namespace orvello {

namespace {

docstore::CollectionReference travelCountriesOf(const QString& uid)
{
    return defaultStore()->collection(QStringLiteral("travelProfiles/%1/countries").arg(uid));
}

// Character codes, no locale: an accented capital sorts after "Z".
void sortTravelEntriesByName(std::vector<TravelEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
        [](const TravelEntry& a, const TravelEntry& b) { return a.countryName < b.countryName; });
}

} // namespace

docstore::ListenerRegistration TravelRepository::streamEntries(EntriesHandler onEntries, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"TravelRepository.streamEntries");
    return travelCountriesOf(uid).listen(
        [onEntries = std::move(onEntries), onError](const docstore::QuerySnapshot& snapshot) {
            std::vector<TravelEntry> entries;
            entries.reserve(snapshot.docs().size());
            for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
                std::optional<TravelEntry> entry = TravelEntry::fromJson(doc.id(), doc.data());
                if (!entry) {
                    if (onError)
                        onError(QStringLiteral("the travel entry at %1 cannot be read").arg(doc.reference().path()));
                    return;
                }
                entries.push_back(std::move(*entry));
            }
            sortTravelEntriesByName(entries);
            if (onEntries)
                onEntries(entries);
        },
        [onError](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

QCoro::Task<> TravelRepository::setCountry(TravelEntry entry) const
{
    const QString uid = requireSignedInUser(u"TravelRepository.setCountry");
    checkId(entry.id);
    const docstore::DocumentReference doc = travelCountriesOf(uid).doc(entry.id);
    const docstore::Map data = entry.toJson();
    co_await doc.set(data);
}

QCoro::Task<> TravelRepository::addStatus(QString iso2, QString countryName, TravelStatus status) const
{
    const QString uid = requireSignedInUser(u"TravelRepository.addStatus");
    checkId(iso2);
    const docstore::DocumentReference doc = travelCountriesOf(uid).doc(iso2);
    docstore::Map fields {
        {QStringLiteral("countryName"), countryName},
        {QStringLiteral("statuses"), docstore::FieldValue::arrayUnion({travelStatusName(status)})},
        {QStringLiteral("addedAt"), docstore::FieldValue::serverTimestamp()},
    };
    co_await doc.set(std::move(fields), docstore::SetOptions::merge());
}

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
        const docstore::CollectionReference countries = travelCountriesOf(uid);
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
    sortTravelEntriesByName(entries);
    co_return entries;
}

} // namespace orvello
