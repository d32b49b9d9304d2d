#include "app/shared/models/app_notification.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// Reads the fields of a notice. The sender's app writes it, so a value of
// the wrong kind is never thrown: it reads as the field's default and is
// noted, for the lists that would rather leave such a notice out.
class Reader {
public:
    explicit Reader(const docstore::Map& map)
        : map_(map)
    {
    }
    const docstore::Map& source() const { return map_; }
    // The first field of the wrong kind, or empty.
    const QString& wrong() const { return wrong_; }

    // Null reads as missing, as the store's own readers do.
    const docstore::Value* present(const char* name) const
    {
        const auto it = map_.find(key(name));
        if (it == map_.end() || it->second.isNull())
            return nullptr;
        return &it->second;
    }

    QString text(const char* name)
    {
        const docstore::Value* v = present(name);
        if (!v)
            return {};
        if (!v->isString()) {
            mismatch(name, "a string");
            return {};
        }
        return v->toString();
    }

    bool flag(const char* name)
    {
        const docstore::Value* v = present(name);
        if (!v)
            return false;
        if (!v->isBool()) {
            mismatch(name, "a boolean");
            return false;
        }
        return v->toBool();
    }

    std::optional<QDateTime> time(const char* name)
    {
        const docstore::Value* v = present(name);
        if (!v)
            return std::nullopt;
        const std::optional<docstore::Timestamp> t = v->asTimestamp();
        if (!t) {
            mismatch(name, "a timestamp");
            return std::nullopt;
        }
        return fields::fromTimestamp(*t);
    }

    docstore::Map map(const char* name)
    {
        const docstore::Value* v = present(name);
        if (!v)
            return {};
        if (!v->isMap()) {
            mismatch(name, "a map");
            return {};
        }
        return v->toMap();
    }

private:
    void mismatch(const char* name, const char* expected)
    {
        if (wrong_.isEmpty())
            wrong_ = QStringLiteral("%1 is not %2").arg(QLatin1String(name), QLatin1String(expected));
    }

    const docstore::Map& map_;
    QString wrong_;
};

AppNotification read(const QString& id, Reader& r)
{
    AppNotification n;
    n.id = id;
    n.type = r.text("type");
    n.title = r.text("title");
    n.body = r.text("body");
    n.isRead = r.flag("isRead");
    n.isArchived = r.flag("isArchived");
    n.isDeleted = r.flag("isDeleted");
    n.deletedAt = r.time("deletedAt");
    n.archivedAt = r.time("archivedAt");
    n.createdAt = r.time("createdAt");
    n.data = r.map("data");
    // Only compared with stored owners, so a wrong kind just reads as nobody.
    n.senderUid = fields::string(r.source(), "senderUid");
    return n;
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
    Reader r(map);
    return read(id, r);
}

std::optional<AppNotification> AppNotification::tryFromJson(const QString& id, const docstore::Map& map,
                                                            QStringView context)
{
    Reader r(map);
    AppNotification n = read(id, r);
    if (!r.wrong().isEmpty()) {
        // The id alone: the text is the sender's and may be private.
        if (!context.isEmpty())
            log::logFailure(log::ui(), context, QStringLiteral("skipped notification %1: %2").arg(id, r.wrong()));
        return std::nullopt;
    }
    return n;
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
