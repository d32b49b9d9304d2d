#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// Mirrors the games' local statistics and saves to
// users/{uid}/game_data/{docKey}, one field per preference key plus `_ts`
// (the device's time of the last push, in milliseconds), so that they follow
// the user to another device. Static: it holds nothing but the app's store.
//
// Every operation swallows store errors, as the games fire them without
// waiting and a missed mirror only costs the copy on other devices.
class GameSyncService {
public:
    // The topic documents pullAll reads, in its order.
    static QStringList documentKeys();

    // Merges `values` and `_ts` into the topic document; nothing when
    // nobody is signed in. Also drops those keys from the topic's pending
    // removals: a save made again must not be deleted by an old removal.
    static QCoro::Task<> push(QString docKey, docstore::Map values);
    static QCoro::Task<> pushKey(QString docKey, QString prefKey, docstore::Value value);
    // The topic document's fields; none when nobody is signed in, the
    // document does not exist or the read fails.
    static QCoro::Task<std::optional<docstore::Map>> pull(QString docKey);
    // Fills in the preferences this device does not hold from every topic
    // document; a local value always wins, whatever its type. Keys this
    // device removed are never restored, even while their removal has not
    // reached the store. A failed preference write ends the run with its
    // error.
    static QCoro::Task<> pullAll();

    // For a game that deletes a save: deletes `prefKeys` from the topic
    // document (merge, with `_ts`). The keys are first kept in a small list
    // of pending removals of the topic in the preferences, and leave it once
    // the deletion is written; until then pullAll skips them and retries the
    // deletion, so a removal made offline or refused still holds on this
    // device and reaches the store later. The removals are the signed-in
    // account's: another account signing in on the device is not touched by
    // them, and a removal made signed out removes no account's copy.
    static QCoro::Task<> remove(QString docKey, QStringList prefKeys);

    // The preference that holds one account's pending removals of a topic.
    static QString pendingRemovalsKey(const QString& uid, const QString& docKey);
};

} // namespace orvello
