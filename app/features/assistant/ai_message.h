#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace orvello {

// One turn of the assistant chat. A failure notice is an assistant turn
// too, so that the model sees what the user saw.
struct AiMessage {
    static inline const QString kUser = QStringLiteral("user");
    static inline const QString kAssistant = QStringLiteral("assistant");

    QString role;
    QString content;
    // Local time it was made; shown, never sent.
    QDateTime createdAt;

    bool isUser() const { return role == kUser; }
    // {"role", "content"}: what the assistant function takes.
    QVariantMap toJson() const;

    friend bool operator==(const AiMessage&, const AiMessage&) = default;
};

} // namespace orvello
