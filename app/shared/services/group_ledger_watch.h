#pragma once

// Screens that show figures reckoned from several groups' ledgers (My
// Groups' card totals, the total balance, contact balances) follow those
// ledgers through their LiveReload: each group's expenses and payments
// under the group's id as the key. A split changes only with its expense,
// so the two collections are enough.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvello {

class LiveReload;

// Watches the ledgers of `groupIds` and stops watching those of groups no
// longer among them; keys in `otherKeys` are the screen's own and stay. A
// watch that cannot start is logged under `where` and the rest are left
// for the next call.
void followGroupLedgers(LiveReload& live, const QStringList& groupIds, const QStringList& otherKeys,
    const QLoggingCategory& category, QStringView where);

} // namespace orvello
