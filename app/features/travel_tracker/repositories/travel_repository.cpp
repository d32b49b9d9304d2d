/*
 * Reads and writes travel profiles and logged countries in the document store, under the signed-in
 * user's id or, for shared views, another user's. Writes let errors reach the awaiting caller,
 * while one-off reads catch them and return a default or empty result, so failure looks the same
 * as absence. Another user's data is reached through one shared check, which both public reads
 * await first.
 */
#include "app/features/travel_tracker/repositories/travel_repository.h"

#include "app/shared/services/store_access.h"
#include "platform/docstore/field_value.h"
#include "app/shared/utils/log.h"

#include <algorithm>

namespace orvello {

namespace {

docstore::DocumentReference travelProfileOf(const QString& uid)
{
    return defaultStore()->doc(QStringLiteral("travelProfiles/") + uid);
}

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

// Signed out, no document, an unreadable document and an exception all give the defaults. Since
// isPublic defaults to false, such a result reads as not shared.
QCoro::Task<TravelProfile> TravelRepository::getProfile() const
{
    try {
        const QString uid = signedInUserId();
        if (uid.isEmpty())
            co_return TravelProfile();
        const docstore::DocumentSnapshot snapshot = co_await travelProfileOf(uid).get();
        if (!snapshot.exists())
            co_return TravelProfile();
        const std::optional<TravelProfile> profile = TravelProfile::fromJson(snapshot.data());
        if (!profile)
            qCDebug(log::ui) << "TravelRepository.getProfile: unreadable profile of" << uid;
        co_return profile.value_or(TravelProfile());
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TravelRepository.getProfile", e);
    }
    co_return TravelProfile();
}

QCoro::Task<> TravelRepository::saveProfile(TravelProfile profile) const
{
    const QString uid = requireSignedInUser(u"TravelRepository.saveProfile");
    const docstore::DocumentReference doc = travelProfileOf(uid);
    // Merged, so fields of the document that toJson does not write stay as they are.
    co_await doc.set(profile.toJson(), docstore::SetOptions::merge());
}

// Each readable snapshot delivers the full list, sorted anew. onError is copied into both
// callbacks, because unreadable entries and store errors both report through it.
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
                    // One unreadable entry ends this delivery: the error is reported and onEntries
                    // is not called, not even with the entries read so far.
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
    // Set without merge, so the stored document is replaced and years the entry no longer has
    // disappear.
    co_await doc.set(data);
}

// Needs no read first: arrayUnion adds the name only if the array lacks it, and the merge keeps
// the stored years and flags. addedAt is renewed even when the status was already there.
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

QCoro::Task<> TravelRepository::removeCountry(QString iso2) const
{
    const QString uid = requireSignedInUser(u"TravelRepository.removeCountry");
    checkId(iso2);
    const docstore::DocumentReference doc = travelCountriesOf(uid).doc(iso2);
    co_await doc.remove();
}

// None stands alike for signed out, absent, unreadable, private and not a contact. Exceptions pass
// through to the two public methods, which log them.
QCoro::Task<std::optional<TravelProfile>> TravelRepository::readableProfile(QString uid) const
{
    const QString reader = signedInUserId();
    if (reader.isEmpty())
        co_return std::nullopt;
    checkId(uid);
    const docstore::DocumentSnapshot snapshot = co_await travelProfileOf(uid).get();
    const std::optional<TravelProfile> profile
        = snapshot.exists() ? TravelProfile::fromJson(snapshot.data()) : std::optional<TravelProfile>();
    // Owners get their own profile whether or not it is public, and skip the contact lookup.
    if (reader == uid)
        co_return profile;
    if (!profile || !profile->isPublic)
        co_return std::nullopt;
    // Direction matters: the reader must be in the contacts of the profile's owner, so having the
    // owner among one's own contacts is not enough. One match answers the question, hence the
    // limit.
    const docstore::QuerySnapshot linked = co_await defaultStore()
                                               ->collection(QStringLiteral("users/%1/contacts").arg(uid))
                                               .where(docstore::FieldPath(QStringLiteral("linkedUid")), docstore::Op::Equal,
                                                   docstore::Value(reader))
                                               .limit(1)
                                               .get();
    if (linked.docs().empty())
        co_return std::nullopt;
    co_return profile;
}

QCoro::Task<std::optional<TravelProfile>> TravelRepository::getPublicProfile(QString uid) const
{
    try {
        co_return co_await readableProfile(uid);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TravelRepository.getPublicProfile", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<TravelEntry>> TravelRepository::getPublicEntries(QString uid) const
{
    std::vector<TravelEntry> entries;
    try {
        // The profile serves only as permission here; the countries are not queried without it.
        const std::optional<TravelProfile> profile = co_await readableProfile(uid);
        if (!profile)
            co_return std::vector<TravelEntry>();
        const docstore::CollectionReference countries = travelCountriesOf(uid);
        const docstore::QuerySnapshot snapshot = co_await countries.get();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            std::optional<TravelEntry> entry = TravelEntry::fromJson(doc.id(), doc.data());
            if (!entry) {
                qCDebug(log::ui) << "TravelRepository.getPublicEntries: unreadable entry" << doc.id();
                // Drops the entries gathered so far, so the result is the full list or an empty
                // one, never a part.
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
