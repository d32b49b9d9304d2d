#include "app/shared/models/app_notification.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

[[noreturn]] void wrongType(const char* name, const char* expected)
{
    throw docstore::StoreError::invalidArgument(
        QStringLiteral("AppNotification: %1 is not %2").arg(QLatin1String(name), QLatin1String(expected)));
}

// Null reads as missing, as the store's own readers do.
const docstore::Value* present(const docstore::Map& map, const char* name)
{
    const auto it = map.find(key(name));
    if (it == map.end() || it->second.isNull())
        return nullptr;
    return &it->second;
}

QString text(const docstore::Map& map, const char* name)
{
    const docstore::Value* v = present(map, name);
    if (!v)
        return {};
    if (!v->isString())
        wrongType(name, "a string");
    return v->toString();
}

bool flag(const docstore::Map& map, const char* name)
{
    const docstore::Value* v = present(map, name);
    if (!v)
        return false;
    if (!v->isBool())
        wrongType(name, "a boolean");
    return v->toBool();
}

std::optional<QDateTime> time(const docstore::Map& map, const char* name)
{
    const docstore::Value* v = present(map, name);
    if (!v)
        return std::nullopt;
    const std::optional<docstore::Timestamp> t = v->asTimestamp();
    if (!t)
        wrongType(name, "a timestamp");
    return fields::fromTimestamp(*t);
}

} // namespace

docstore::Map AppNotification::toJson() const
{
    docstore::Map m;
    m[key("type")] = type;
    m[key("title")] = title;
    m[key("body")] = body;
    m[key("isRead")] = isRead;
    m[key("isArchived")] = isArchived;
    m[key("isDeleted")] = isDeleted;
    if (deletedAt)
        m[key("deletedAt")] = fields::timestamp(*deletedAt);
    if (archivedAt)
        m[key("archivedAt")] = fields::timestamp(*archivedAt);
    m[key("createdAt")] = createdAt ? fields::timestamp(*createdAt) : docstore::FieldValue::serverTimestamp();
    m[key("data")] = data;
    return m;
}

AppNotification AppNotification::fromJson(const QString& id, const docstore::Map& map)
{
    AppNotification n;
    n.id = id;
    n.type = text(map, "type");
    n.title = text(map, "title");
    n.body = text(map, "body");
    n.isRead = flag(map, "isRead");
    n.isArchived = flag(map, "isArchived");
    n.isDeleted = flag(map, "isDeleted");
    n.deletedAt = time(map, "deletedAt");
    n.archivedAt = time(map, "archivedAt");
    n.createdAt = time(map, "createdAt");
    // Only compared with stored owners, so a wrong kind just reads as nobody.
    n.senderUid = fields::string(map, "senderUid");
    if (const docstore::Value* v = present(map, "data")) {
        if (!v->isMap())
            wrongType("data", "a map");
        n.data = v->toMap();
    }
    return n;
}

std::optional<AppNotification> AppNotification::tryFromJson(const QString& id, const docstore::Map& map,
                                                            QStringView context)
{
    try {
        return fromJson(id, map);
    } catch (const std::exception& e) {
        if (context.isEmpty())
            return std::nullopt;
        // The id alone: the text is the sender's and may be private.
        log::logFailure(log::ui(), context, QStringLiteral("skipped notification %1: %2").arg(id, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

AppNotification AppNotification::copyWith(std::optional<bool> read, std::optional<bool> archived,
                                          std::optional<bool> deleted) const
{
    AppNotification n = *this;
    if (read)
        n.isRead = *read;
    if (archived)
        n.isArchived = *archived;
    if (deleted)
        n.isDeleted = *deleted;
    return n;
}

} // namespace orvello
