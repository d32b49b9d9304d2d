/*
 * Turns a conversation and a system prompt into one request map, awaits a callable with it and
 * reduces whatever comes back to plain text. A send runs request(), then the callable, then
 * replyFrom(); the only state is the callable, which the constructor settles. Errors from the call
 * or from a malformed response are not caught here and reach whoever awaits the send.
 */
#include "app/features/assistant/ai_assistant_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QVariantList>

namespace orvello {

namespace {

QCoro::Task<QVariant> callAssistantFunction(QVariantMap request)
{
    const std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    // Thrown as the functions' own error type, so a service that is not there reaches the caller
    // the same way as a failed call.
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    const QVariantMap answer = co_await functions->call(AiAssistantService::kFunctionName, request);
    co_return QVariant(answer);
}

// The JSON kind of the value, for the debug line about what came back.
QString assistantValueKind(const QVariant& value)
{
    // Tested before the conversion, which would make an absent value look like null in the log.
    if (!value.isValid())
        return QStringLiteral("missing");
    switch (QJsonValue::fromVariant(value).type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("list");
    case QJsonValue::Object:
        return QStringLiteral("map");
    case QJsonValue::Undefined:
        break;
    }
    return QString::fromLatin1(value.typeName());
}

} // namespace

AiAssistantService::AiAssistantService(AssistantCallable callable)
    : callable_(callable ? std::move(callable) : AssistantCallable(callAssistantFunction))
{
}

QVariantMap AiAssistantService::request(const QList<AiMessage>& messages, const QString& systemPrompt)
{
    QVariantList turns;
    turns.reserve(messages.size());
    for (const AiMessage& message : messages)
        turns.append(message.toJson());
    QVariantMap data;
    data.insert(QStringLiteral("systemPrompt"), systemPrompt);
    data.insert(QStringLiteral("messages"), turns);
    return data;
}

QString AiAssistantService::replyFrom(const QVariant& data)
{
    if (data.typeId() != QMetaType::QVariantMap)
        throw platform::ServiceError(QStringLiteral("invalid-response"), QStringLiteral("The assistant's answer is not a map."));
    const QVariant content = data.toMap().value(QStringLiteral("content"));
    qCDebug(log::ui()).noquote() << "[AI] response content type:" << assistantValueKind(content);
    // A missing or null content is an empty reply and not an error; only a response that is no map
    // throws.
    if (!content.isValid() || content.isNull())
        return {};
    // A list or a map is shown as the JSON it came as.
    if (content.typeId() == QMetaType::QVariantList || content.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(content).toJson(QJsonDocument::Compact));
    // Numbers and booleans take QVariant's text form: true becomes "true".
    return content.toString();
}

QCoro::Task<QString> AiAssistantService::send(QList<AiMessage> messages, QString systemPrompt) const
{
    // Copied into the coroutine's frame, so the callable lives through the await even if this
    // service is destroyed while the request is under way.
    const AssistantCallable callable = callable_;
    const QVariantMap data = request(messages, systemPrompt);
    const QVariant response = co_await callable(data);
    co_return replyFrom(response);
}

} // namespace orvello
