/*
 * Mirrors the games' saved preferences into documents of the signed-in account, one per topic, and
 * restores them on a device that lacks them. push and pushKey merge values into a topic; pullAll
 * reads the topics back and fills in only missing preferences. Deletions go through a list of
 * pending removals, kept in the preferences per account and topic: remove records the keys before
 * writing, and pullAll retries what is left. Without a signed-in user each of these does nothing.
 */
#include "app/shared/services/game_sync_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/preferences/preferences.h"

#include <exception>
#include <memory>

namespace orvello {

namespace {

// The leading underscore matters: pullAll skips such fields, so the stamp is not restored as a
// preference.
const QString kStamp = QStringLiteral("_ts");

std::shared_ptr<platform::Preferences> preferences()
{
    return PlatformServices::get<platform::Preferences>(platform::plugins::kPreferences);
}

docstore::DocumentReference topicDoc(const QString& uid, const QString& docKey)
{
    return users::gameData(uid).doc(docKey);
}

qint64 nowMillis() { return Clock::now().toMSecsSinceEpoch(); }

// No preferences and no stored list both give an empty list, so callers need not tell them apart.
QStringList pendingOf(const std::shared_ptr<platform::Preferences>& prefs, const QString& uid, const QString& docKey)
{
    if (!prefs)
        return {};
    return prefs->getStringList(GameSyncService::pendingRemovalsKey(uid, docKey)).value_or(QStringList());
}

// `prefs` must not be null here. An empty list removes the entry, so finished topics leave no key
// behind.
QCoro::Task<> savePending(std::shared_ptr<platform::Preferences> prefs, QString uid, QString docKey, QStringList keys)
{
    const QString key = GameSyncService::pendingRemovalsKey(uid, docKey);
    if (keys.isEmpty())
        co_await prefs->remove(key);
    else
        co_await prefs->setStringList(key, keys);
}

// Meant for a merging set: for the key "a" the map holds a delete marker under "a" and a new
// stamp, and the topic's other fields stay.
docstore::Map deletions(const QStringList& keys)
{
    docstore::Map data;
    for (const QString& key : keys)
        data[key] = docstore::FieldValue::deleteField();
    data[kStamp] = nowMillis();
    return data;
}

// Writes the deletion of `keys` and, once it is written, takes them off the
// topic's pending removals. Never throws: a removal that could not be
// written stays pending for the next pullAll.
QCoro::Task<> writeRemovals(QString uid, QString docKey, QStringList keys, std::shared_ptr<platform::Preferences> prefs)
{
    try {
        const docstore::DocumentReference doc = topicDoc(uid, docKey);
        co_await doc.set(deletions(keys), docstore::SetOptions::merge());
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"GameSyncService.remove", e);
        co_return;
    }
    if (!prefs)
        co_return;
    try {
        // Read again: a push or another removal may have changed the list
        // while the write was on its way.
        QStringList pending = pendingOf(prefs, uid, docKey);
        // Takes off only the keys just written, so removals recorded in the meantime stay pending.
        for (const QString& key : keys)
            pending.removeAll(key);
        co_await savePending(prefs, uid, docKey, pending);
    } catch (const std::exception& e) {
        // Left pending, the deletion is only written once more.
        log::logFailure(log::user(), u"GameSyncService.remove", e);
    }
}

// A preference list holds only strings, so other elements are turned into text: "x", 7 and true
// become "x", "7" and "true".
QStringList stringsOf(const docstore::Array& array)
{
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (const docstore::Value& element : array) {
        if (element.isString())
            out << element.toString();
        else if (element.isInteger())
            out << QString::number(element.toInteger());
        else if (element.isBool())
            out << QString::fromLatin1(element.toBool() ? "true" : "false");
        else
            out << element.debugString();
    }
    return out;
}

// Stores `value` under `key` by its type; a real number, a map or anything
// else is not a preference any game saves and is left out.
QCoro::Task<> restore(std::shared_ptr<platform::Preferences> prefs, QString key, docstore::Value value)
{
    if (value.isString()) {
        const QString text = value.toString();
        co_await prefs->setString(key, text);
    } else if (value.isInteger()) {
        const qint64 number = value.toInteger();
        co_await prefs->setInt(key, number);
    } else if (value.isBool()) {
        const bool flag = value.toBool();
        co_await prefs->setBool(key, flag);
    } else if (value.isArray()) {
        const QStringList list = stringsOf(value.toArray());
        co_await prefs->setStringList(key, list);
    }
}

} // namespace

// These are the topics pullAll visits. Data pushed under a key not listed here is stored but not
// restored by it.
QStringList GameSyncService::documentKeys()
{
    return {QStringLiteral("sudoku_stats"), QStringLiteral("battleships_stats"), QStringLiteral("connect4_stats"),
        QStringLiteral("word_search_stats"), QStringLiteral("battleships_save"), QStringLiteral("connect4_save"),
        QStringLiteral("word_search_saves"), QStringLiteral("sudoku_saves")};
}

// For user "u1" and topic "sudoku_stats" this gives "gameSync_removed_u1_sudoku_stats". The user
// id keeps one account's removals from being applied to another on the same device.
QString GameSyncService::pendingRemovalsKey(const QString& uid, const QString& docKey)
{
    return QStringLiteral("gameSync_removed_") + uid + u'_' + docKey;
}

QCoro::Task<> GameSyncService::push(QString docKey, docstore::Map values)
{
    try {
        const QString uid = signedInUserId();
        if (uid.isEmpty())
            co_return;
        const std::shared_ptr<platform::Preferences> prefs = preferences();
        QStringList pending = pendingOf(prefs, uid, docKey);
        const qsizetype before = pending.size();
        // A key saved again is no longer removed. It must leave the pending list before the write,
        // or a later pullAll would delete the new value. Without preferences the list is empty and
        // its size cannot change, so savePending is not reached with a null pointer.
        for (const auto& entry : values)
            pending.removeAll(entry.first);
        if (pending.size() != before)
            co_await savePending(prefs, uid, docKey, pending);

        values[kStamp] = nowMillis();
        const docstore::DocumentReference doc = topicDoc(uid, docKey);
        // Merging keeps the topic's fields that are not in `values`, which is what lets pushKey
        // send a single one.
        co_await doc.set(std::move(values), docstore::SetOptions::merge());
    } catch (const std::exception&) {
        // A missed mirror is made good by the game's next save.
    }
}

QCoro::Task<> GameSyncService::pushKey(QString docKey, QString prefKey, docstore::Value value)
{
    docstore::Map values;
    values[prefKey] = std::move(value);
    co_await push(std::move(docKey), std::move(values));
}

// Signed out, no such document and a failed read all return nullopt, so the caller cannot tell
// them apart.
QCoro::Task<std::optional<docstore::Map>> GameSyncService::pull(QString docKey)
{
    try {
        const QString uid = signedInUserId();
        if (uid.isEmpty())
            co_return std::nullopt;
        const docstore::DocumentReference doc = topicDoc(uid, docKey);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        co_return snapshot.data();
    } catch (const std::exception&) {
        // An unreadable topic counts as none.
    }
    co_return std::nullopt;
}

QCoro::Task<> GameSyncService::pullAll()
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    const std::shared_ptr<platform::Preferences> prefs = preferences();
    if (!prefs)
        co_return;
    const QStringList topics = documentKeys();
    for (const QString& docKey : topics) {
        // Kept for the device before removals were each account's: whose
        // they were is not known, and another account's field is no one's
        // to delete.
        const QString unowned = QStringLiteral("gameSync_removed_") + docKey;
        if (prefs->containsKey(unowned))
            co_await prefs->remove(unowned);
        // Read before writeRemovals, which may empty the stored list. This copy still names the
        // removed keys below, so they are not restored even if the deletion failed and the
        // document still has them.
        const QStringList pending = pendingOf(prefs, uid, docKey);
        if (!pending.isEmpty())
            co_await writeRemovals(uid, docKey, pending, prefs);
        const std::optional<docstore::Map> data = co_await pull(docKey);
        if (!data)
            continue;
        for (const auto& [field, value] : *data) {
            // What the device already has wins over the mirror. With fields `_ts`, a, b and c,
            // where a is in the preferences and b is pending, only c is restored.
            if (field.startsWith(u'_') || prefs->containsKey(field) || pending.contains(field))
                continue;
            co_await restore(prefs, field, value);
        }
    }
}

// Deletes the keys from the account's topic only; the local preferences of those names are not
// touched here.
QCoro::Task<> GameSyncService::remove(QString docKey, QStringList prefKeys)
{
    prefKeys.removeDuplicates();
    prefKeys.removeAll(QString());
    // Signed out, no account's copy is being removed.
    const QString uid = signedInUserId();
    if (prefKeys.isEmpty() || uid.isEmpty())
        co_return;
    const std::shared_ptr<platform::Preferences> prefs = preferences();
    if (prefs) {
        // Recorded before the write, so a deletion that fails or is cut short is retried by
        // pullAll. Failing to record it is logged and does not stop the write. Without preferences
        // the write is still tried, but nothing remembers it for later.
        try {
            QStringList pending = pendingOf(prefs, uid, docKey);
            for (const QString& key : prefKeys) {
                if (!pending.contains(key))
                    pending << key;
            }
            co_await savePending(prefs, uid, docKey, pending);
        } catch (const std::exception& e) {
            log::logFailure(log::user(), u"GameSyncService.remove", e);
        }
    }
    co_await writeRemovals(uid, docKey, prefKeys, prefs);
}

} // namespace orvello
