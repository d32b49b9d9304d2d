/*
 * Turns a stored document into a countdown event and measures the time to its target.
 * fromFirestore() checks the kind of a value before relying on it and stops at the first bad key,
 * so the caller gets a whole event or none. The expiry test rests on the sign of remaining().
 */
#include "app/features/countdown/models/countdown_event.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

namespace {

// The key's value when present and not null, else nothing.
const docstore::Value* present(const docstore::Map& data, const char* key) { return fields::find(data, key); }

// The reason is optional: callers that pass no `why` get only the empty result.
void fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
}

} // namespace

std::chrono::milliseconds CountdownEvent::remaining() const { return remaining(Clock::now()); }

std::chrono::milliseconds CountdownEvent::remaining(const QDateTime& now) const
{
    // Target minus now: five seconds after the target this is -5000 ms.
    return std::chrono::milliseconds(now.msecsTo(targetDate));
}

bool CountdownEvent::isExpired() const { return isExpired(Clock::now()); }

std::optional<CountdownEvent> CountdownEvent::fromFirestore(const QString& id, const docstore::Map& data, QString* why)
{
    CountdownEvent event;
    event.id = id;

    // A missing target and one of the wrong kind both end the read, but with different reasons.
    const docstore::Value* target = present(data, "targetDate");
    const std::optional<docstore::Timestamp> stamp = target ? target->asTimestamp() : std::nullopt;
    if (!stamp) {
        fail(why, target ? QStringLiteral("targetDate is not a timestamp") : QStringLiteral("no targetDate"));
        return std::nullopt;
    }
    event.targetDate = fields::fromTimestamp(*stamp);

    for (const char* key : {"name", "emoji"}) {
        const docstore::Value* v = present(data, key);
        if (v && !v->isString()) {
            fail(why, QString::fromLatin1(key) + QStringLiteral(" is not text"));
            return std::nullopt;
        }
    }
    event.name = fields::string(data, "name");
    event.emoji = fields::string(data, "emoji", defaultEmoji());

    // Without the key the event keeps kDefaultColorValue from its declaration.
    if (present(data, "colorValue")) {
        const std::optional<qint64> colour = fields::optInteger(data, "colorValue");
        if (!colour) {
            fail(why, QStringLiteral("colorValue is not a whole number"));
            return std::nullopt;
        }
        event.colorValue = *colour;
    }

    // Only the kind is checked here; the value is not kept in the event.
    const docstore::Value* created = present(data, "createdAt");
    if (created && !created->asTimestamp()) {
        fail(why, QStringLiteral("createdAt is not a timestamp"));
        return std::nullopt;
    }
    return event;
}

} // namespace orvello
