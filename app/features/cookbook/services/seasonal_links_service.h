#pragma once

#include "platform/docstore/document_store.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace orvello {

// Drink name -> id of a recipe in "cocktails", for one season.
using SeasonLinks = QMap<QString, QString>;
// Season id -> that season's links.
using SeasonalLinks = QMap<QString, SeasonLinks>;

// The shared document app_config/seasonal_cocktail_links that ties the
// seasonal menus' drinks to published cocktails. Everybody signed in reads
// it; the server lets only the cocktail book's publishers change it, and
// only its season maps.
class SeasonalLinksService {
public:
    using LinksHandler = std::function<void(const SeasonalLinks&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    static QString documentPath();

    // Live: the whole links again on every change; a missing document is
    // no links. Values of the wrong shape (a season that is not a map, a
    // recipe id that is not text) are left out, never a failure.
    static docstore::ListenerRegistration streamLinks(LinksHandler onLinks, ErrorHandler onError = {});
    // The links a stored document holds, read as streamLinks() does.
    static SeasonalLinks linksOf(const docstore::Map& document);

    // Adds or replaces the one entry; the season's other drinks and the
    // other seasons stay. Creates the document when there is none.
    static QCoro::Task<> linkDrink(QString seasonId, QString drinkName, QString recipeId);
    // Removes the one entry. The season and the drink name are each one key
    // of the path, whatever they hold (blanks, "&", ".", accents). Fails
    // with "not-found" when there is no document.
    static QCoro::Task<> unlinkDrink(QString seasonId, QString drinkName);
};

} // namespace orvello
