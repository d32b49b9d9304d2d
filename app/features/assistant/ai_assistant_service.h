#pragma once

#include "app/features/assistant/ai_message.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

namespace orvello {

// One call of the assistant's server function: the request's data in, the
// response's data out, which may be any JSON value.
using AssistantCallable = std::function<QCoro::Task<QVariant>(QVariantMap request)>;

// Asks the server function "callClaude" for the next reply.
class AiAssistantService {
public:
    static inline const QString kFunctionName = QStringLiteral("callClaude");

    // Without a callable: the app's server functions, looked up at each send.
    explicit AiAssistantService(AssistantCallable callable = {});

    // The reply's text, empty when the response has none. A response that
    // is not a map fails; so does the call, with its own error.
    QCoro::Task<QString> send(QList<AiMessage> messages, QString systemPrompt) const;

    // {"systemPrompt", "messages": each message's toJson() in order}.
    static QVariantMap request(const QList<AiMessage>& messages, const QString& systemPrompt);
    static QString replyFrom(const QVariant& data);

private:
    AssistantCallable callable_;
};

} // namespace orvello
