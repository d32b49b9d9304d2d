/*
 * Keeps the links between seasonal drinks and recipes in one shared document, a map of seasons
 * that each map drink names to recipe ids. Reading listens to that document and turns every
 * snapshot into plain maps, dropping values of the wrong shape. Writing touches a single entry:
 * linking merges a nested map into the document, and unlinking deletes one field path. Neither
 * write returns the new links.
 */
#include "app/features/cookbook/services/seasonal_links_service.h"

#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_path.h"
#include "platform/docstore/field_value.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kSeasonalLinksWhere = u"SeasonalLinksService.streamLinks";

// Plain functions: a coroutine body may not hold a braced map.
docstore::Map seasonalLinkChange(const QString& seasonId, const QString& drinkName, const QString& recipeId)
{
    // Builds season -> drink -> recipe id, nested as it is stored. Both names go in as plain map
    // keys here, so a dot in them needs no quoting.
    docstore::Map season;
    season[drinkName] = docstore::Value(recipeId);
    docstore::Map fields;
    fields[seasonId] = docstore::Value(std::move(season));
    return fields;
}

docstore::Map seasonalUnlinkChange(const QString& seasonId, const QString& drinkName)
{
    // The update's keys are dotted paths: the path's own text form quotes
    // a key holding a dot, so a drink name stays one key.
    docstore::Map fields;
    fields[docstore::FieldPath::of({seasonId, drinkName}).toString()] = docstore::FieldValue::deleteField();
    return fields;
}

void requireSeasonalKey(const QString& key, const char* what)
{
    // The callers are coroutines, so this error reaches whoever awaits their task, before anything
    // is sent to the store.
    if (key.isEmpty())
        throw docstore::StoreError::invalidArgument(u"A seasonal link needs a %1."_s.arg(QLatin1String(what)));
}

} // namespace

QString SeasonalLinksService::documentPath() { return u"app_config/seasonal_cocktail_links"_s; }

SeasonalLinks SeasonalLinksService::linksOf(const docstore::Map& document)
{
    SeasonalLinks out;
    for (const auto& [season, value] : document) {
        if (!value.isMap()) {
            log::logFailure(log::recipes(), kSeasonalLinksWhere, u"season \"%1\" is not a map; ignored"_s.arg(season));
            continue;
        }
        SeasonLinks links;
        for (const auto& [drink, recipeId] : value.toMap()) {
            // An entry without a usable id is left out silently, so a drink found in the result
            // always has a non-empty recipe id.
            if (recipeId.isString() && !recipeId.toString().isEmpty())
                links.insert(drink, recipeId.toString());
        }
        // A season whose entries were all dropped still appears, with no links.
        out.insert(season, links);
    }
    return out;
}

docstore::ListenerRegistration SeasonalLinksService::streamLinks(LinksHandler onLinks, ErrorHandler onError)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    return store->doc(documentPath()).listen(
        [onLinks = std::move(onLinks)](const docstore::DocumentSnapshot& snapshot) {
            // Either handler may be empty, and calling an empty std::function would throw, hence
            // the checks here and in the error callback.
            if (onLinks)
                onLinks(snapshot.exists() ? linksOf(snapshot.data()) : SeasonalLinks {});
        },
        [onError = std::move(onError)](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

QCoro::Task<> SeasonalLinksService::linkDrink(QString seasonId, QString drinkName, QString recipeId)
{
    requireSeasonalKey(seasonId, "season");
    requireSeasonalKey(drinkName, "drink name");
    requireSeasonalKey(recipeId, "recipe");
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = store->doc(documentPath());
    // Without merging, a set would replace the whole document and lose the other seasons.
    const docstore::SetOptions merge = docstore::SetOptions::merge();
    co_await doc.set(seasonalLinkChange(seasonId, drinkName, recipeId), merge);
}

QCoro::Task<> SeasonalLinksService::unlinkDrink(QString seasonId, QString drinkName)
{
    requireSeasonalKey(seasonId, "season");
    requireSeasonalKey(drinkName, "drink name");
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = store->doc(documentPath());
    co_await doc.update(seasonalUnlinkChange(seasonId, drinkName));
}

} // namespace orvello
