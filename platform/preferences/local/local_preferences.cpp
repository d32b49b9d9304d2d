/*
 * Holds typed settings as one JSON object in memory and mirrors it to disk. The constructor loads
 * the file once; from then on the getters answer from entries_ through typed(), without touching
 * the disk. The setters go through put() and store(), which write the complete next state and then
 * swap it into entries_, so a failed write leaves memory as it was. No lock guards entries_, so
 * calls on one object must not overlap across threads.
 */
#include "platform/preferences/local/local_preferences.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace platform {

namespace {

// These words are the format on disk. If one is changed, load() drops the entries saved under the
// old word, and the next save leaves them out of the file.
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kString = QStringLiteral("string");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kBool = QStringLiteral("bool");
const QString kStringList = QStringLiteral("stringList");

// A stored entry is usable only when its value has the form its type says;
// anything else in the file is dropped on load rather than misread.
bool wellFormed(const QJsonValue& entry)
{
    if (!entry.isObject())
        return false;
    const QJsonObject o = entry.toObject();
    const QString type = o.value(kType).toString();
    const QJsonValue v = o.value(kValue);
    if (type == kString)
        return v.isString();
    if (type == kInt) {
        // Kept as text: JSON numbers lose 64-bit integers.
        bool ok = false;
        // A value that is not text reads as an empty string here, so ok turns false. So does a
        // number out of range: 9223372036854775808 is one past the largest qint64.
        v.toString().toLongLong(&ok);
        return v.isString() && ok;
    }
    // Text is accepted beside a number because setDouble() writes the non-finite values as text.
    if (type == kDouble)
        return v.isDouble() || v.isString();
    if (type == kBool)
        return v.isBool();
    if (type == kStringList) {
        if (!v.isArray())
            return false;
        const QJsonArray a = v.toArray();
        return std::all_of(a.begin(), a.end(), [](const QJsonValue& e) { return e.isString(); });
    }
    // A missing or unknown type name ends up here, and load() skips the entry.
    return false;
}

} // namespace

LocalPreferences::LocalPreferences(const QString& dataDirectory)
    : path_(QDir(dataDirectory).filePath(QStringLiteral("preferences.json")))
{
    load();
}

void LocalPreferences::load()
{
    QFile file(path_);
    // No file is the normal state before the first save, so it is not logged.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log::logFailure(log::service(), u"LocalPreferences.load", file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the unreadable file for the user to recover rather than
        // overwrite it with the next save.
        const QString aside = path_ + QStringLiteral(".unreadable-")
            + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(path_, aside);
        log::logFailure(log::service(), u"LocalPreferences.load", QStringLiteral("unreadable preferences moved to ") + aside);
        return;
    }
    const QJsonObject all = doc.object();
    // Entries are judged one by one, so a malformed one does not cost the rest.
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (wellFormed(it.value()))
            entries_.insert(it.key(), it.value());
        else
            log::logFailure(log::service(), u"LocalPreferences.load", QStringLiteral("skipped malformed entry ") + it.key());
    }
}

// An absent key and a key of another type give the same answer, so a getter can return nothing for
// a key that containsKey() reports.
std::optional<QJsonValue> LocalPreferences::typed(const QString& key, const QString& type) const
{
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd())
        return std::nullopt;
    const QJsonObject o = it.value().toObject();
    if (o.value(kType).toString() != type)
        return std::nullopt;
    return o.value(kValue);
}

std::optional<QString> LocalPreferences::getString(const QString& key) const
{
    const auto v = typed(key, kString);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<qint64> LocalPreferences::getInt(const QString& key) const
{
    const auto v = typed(key, kInt);
    // The parse cannot fail: wellFormed() tested loaded text, and setInt() writes plain decimal
    // digits.
    return v ? std::optional<qint64>(v->toString().toLongLong()) : std::nullopt;
}

std::optional<double> LocalPreferences::getDouble(const QString& key) const
{
    const auto v = typed(key, kDouble);
    if (!v)
        return std::nullopt;
    if (v->isString()) // NaN and the infinities, which JSON cannot hold
        return v->toString().toDouble();
    return v->toDouble();
}

std::optional<bool> LocalPreferences::getBool(const QString& key) const
{
    const auto v = typed(key, kBool);
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<QStringList> LocalPreferences::getStringList(const QString& key) const
{
    const auto v = typed(key, kStringList);
    if (!v)
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& e : v->toArray())
        out << e.toString();
    return out;
}

bool LocalPreferences::containsKey(const QString& key) const { return entries_.contains(key); }

// The order is case-sensitive, so "Zoom" comes before "alpha".
QStringList LocalPreferences::keys() const
{
    QStringList k = entries_.keys();
    k.sort();
    return k;
}

// Replaces the whole state. The file is written first and entries_ assigned last: when the write
// fails, the throw leaves the old values in memory.
void LocalPreferences::store(const QJsonObject& next)
{
    if (const QString error = writeFileAtomically(path_, QJsonDocument(next).toJson(QJsonDocument::Indented)); !error.isEmpty())
        throw PreferencesError(QStringLiteral("write-failed"), QStringLiteral("Cannot save preferences: ") + error);
    entries_ = next;
}

// Changes a copy, so that store() can still fail without effect. Storing 3 under "lives" gives
// {"type": "int", "value": "3"}; an entry already there is replaced, its type included.
void LocalPreferences::put(const QString& key, const QString& type, const QJsonValue& value)
{
    QJsonObject next = entries_;
    next.insert(key, QJsonObject{{kType, type}, {kValue, value}});
    store(next);
}

// The body does not suspend, so the write is done by the time the task is handed back. A
// PreferencesError travels in the task and surfaces when it is awaited.
QCoro::Task<> LocalPreferences::setString(const QString& key, const QString& value)
{
    put(key, kString, value);
    co_return;
}

QCoro::Task<> LocalPreferences::setInt(const QString& key, qint64 value)
{
    put(key, kInt, QString::number(value));
    co_return;
}

QCoro::Task<> LocalPreferences::setDouble(const QString& key, double value)
{
    // 2.5 is kept as a JSON number, infinity as the text "inf", which getDouble() parses back.
    if (std::isfinite(value))
        put(key, kDouble, value);
    else
        put(key, kDouble, QString::number(value));
    co_return;
}

QCoro::Task<> LocalPreferences::setBool(const QString& key, bool value)
{
    put(key, kBool, value);
    co_return;
}

QCoro::Task<> LocalPreferences::setStringList(const QString& key, const QStringList& value)
{
    put(key, kStringList, QJsonArray::fromStringList(value));
    co_return;
}

QCoro::Task<> LocalPreferences::remove(const QString& key)
{
    // An absent key causes no write, so removing it succeeds even where the disk would refuse one.
    if (entries_.contains(key)) {
        QJsonObject next = entries_;
        next.remove(key);
        store(next);
    }
    co_return;
}

QCoro::Task<> LocalPreferences::clear()
{
    // Writes an empty object even when nothing was stored, so this can fail like a setter.
    store(QJsonObject());
    co_return;
}

} // namespace platform
