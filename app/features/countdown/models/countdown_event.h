#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace orvello {

// A date the user counts down to, countdownEvents/{id}. Only the owner
// (`uid`, not kept here) sees it.
class CountdownEvent {
public:
    static constexpr qint64 kDefaultColorValue = 0xFF2196F3;
    static QString defaultEmoji() { return QStringLiteral("\u23F1"); }

    QString id;
    QString name;
    QDateTime targetDate; // local time
    QString emoji = defaultEmoji();
    // 32-bit ARGB.
    qint64 colorValue = kDefaultColorValue;

    // Against Clock::now(): negative once the target has passed.
    std::chrono::milliseconds remaining() const;
    std::chrono::milliseconds remaining(const QDateTime& now) const;
    // Strictly past: an event due this very moment still counts down.
    bool isExpired() const;
    bool isExpired(const QDateTime& now) const { return remaining(now).count() < 0; }

    // Empty for a document that cannot be one: no targetDate timestamp, or
    // a key holding a value of another kind than its writer stores. The
    // reason goes to `why` when given. Missing or null keys other than the
    // target take their defaults.
    static std::optional<CountdownEvent> fromFirestore(
        const QString& id, const docstore::Map& data, QString* why = nullptr);

    friend bool operator==(const CountdownEvent&, const CountdownEvent&) = default;
};

} // namespace orvello
