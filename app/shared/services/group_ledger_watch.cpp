/*
 * Brings a LiveReload's watches into line with the wanted groups: keys in neither list are dropped
 * first, then groups not yet watched are started, so a repeated call leaves running watches alone.
 */
#include "app/shared/services/group_ledger_watch.h"

#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/utils/log.h"

#include <exception>

namespace orvello {

void followGroupLedgers(LiveReload& live, const QStringList& groupIds, const QStringList& otherKeys,
    const QLoggingCategory& category, QStringView where)
{
    for (const QString& key : live.watchedKeys()) {
        if (!groupIds.contains(key) && !otherKeys.contains(key))
            live.unwatch(key);
    }
    for (const QString& id : groupIds) {
        if (live.isWatching(id))
            continue;
        try {
            // Both collections share one key, which the tests above use for the pair.
            live.watch(ledger::expenses(id), id);
            live.watch(ledger::payments(id), id);
        } catch (const std::exception& e) {
            log::logFailure(category, where, e);
            return;
        }
    }
}

} // namespace orvello
