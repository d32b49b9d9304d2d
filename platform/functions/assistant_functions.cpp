/*
 * Registers a callable function that forwards a conversation to an outside language-model service
 * and returns the text of its answer. Each call is admitted first, then its input becomes a JSON
 * body, the key is fetched and the request is posted. The refusals raised here use
 * "invalid-argument" for bad input, "unavailable" when no answer arrives and "internal" for an
 * error status or an unreadable answer. Details of a failed request go to the log, while the
 * caller gets a general message.
 */
#include "platform/functions/assistant_functions.h"

#include "platform/core/log.h"
#include "platform/functions/functions.h"
#include "platform/functions/outside_service.h"
#include "platform/http/http_client.h"
#include "platform/secure_storage/secure_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantList>

namespace platform {

namespace {

FunctionsError assistantRefusal(const char* code, const QString& message) { return FunctionsError(QString::fromLatin1(code), message); }

// The conversation in the service's own form. A turn without text is left
// out, as the service refuses empty content; a reply that came back empty
// still shows in the app, it only is not repeated to the model.
QJsonArray assistantTurns(const QVariantMap& data)
{
    // A missing entry yields an invalid QVariant, so it fails the type test just like a value of
    // the wrong type.
    const QVariant messages = data.value(QStringLiteral("messages"));
    if (messages.typeId() != QMetaType::QVariantList)
        throw assistantRefusal("invalid-argument", QStringLiteral("messages must be a list of {role, content}."));
    QJsonArray turns;
    for (const QVariant& entry : messages.toList()) {
        const QVariantMap message = entry.toMap();
        const QString role = message.value(QStringLiteral("role")).toString();
        const QVariant content = message.value(QStringLiteral("content"));
        // The types are checked explicitly because toMap() and toString() convert quietly: a
        // content of 5 would otherwise go out as "5". One malformed entry refuses the whole call.
        if (entry.typeId() != QMetaType::QVariantMap || (role != u"user" && role != u"assistant")
            || content.typeId() != QMetaType::QString)
            throw assistantRefusal("invalid-argument",
                QStringLiteral("Each message needs a role (\"user\" or \"assistant\") and a text content."));
        // Trimming serves only this test; a turn that is kept goes out with its own spacing.
        if (content.toString().trimmed().isEmpty())
            continue;
        turns.append(QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content.toString()}});
    }
    // Covers both an empty list and one whose turns were all blank.
    if (turns.isEmpty())
        throw assistantRefusal("invalid-argument", QStringLiteral("There is no question to send."));
    return turns;
}

QByteArray assistantRequestBody(const OutsideService& service, const QVariantMap& data)
{
    const QVariant prompt = data.value(QStringLiteral("systemPrompt"));
    // A missing or null prompt counts as no prompt; only a present value of another type is
    // refused.
    if (prompt.isValid() && !prompt.isNull() && prompt.typeId() != QMetaType::QString)
        throw assistantRefusal("invalid-argument", QStringLiteral("systemPrompt must be a text."));
    QString model = service.setting(assistant::modelSettingKey()).toString().trimmed();
    if (model.isEmpty())
        model = assistant::defaultModel();
    QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("max_tokens"), service.positiveSetting(assistant::maxTokensSettingKey(), assistant::kDefaultMaxTokens)},
        {QStringLiteral("messages"), assistantTurns(data)},
    };
    // An invalid or null variant converts to an empty string, so the field is then left out rather
    // than sent empty.
    if (!prompt.toString().isEmpty())
        body.insert(QStringLiteral("system"), prompt.toString());
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

HttpRequestOptions assistantRequestOptions(const OutsideService& service, const QString& key)
{
    HttpRequestOptions options;
    options.headers = {
        {QByteArrayLiteral("x-api-key"), key.toUtf8()},
        {QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01")},
        {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")},
    };
    // The setting is a number of seconds.
    options.timeout = std::chrono::seconds(
        service.positiveSetting(assistant::timeoutSettingKey(), static_cast<int>(assistant::kDefaultTimeout.count())));
    return options;
}

// The text parts of the answer, in order, one per line.
QString assistantReplyText(const QByteArray& body)
{
    // A body that is not JSON gives a null document, whose object is empty; content is then
    // undefined and ends in the same refusal as a wrong shape.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue content = document.object().value(QStringLiteral("content"));
    if (!content.isArray())
        throw assistantRefusal("internal", QStringLiteral("The assistant's answer could not be read."));
    QStringList parts;
    for (const QJsonValue& part : content.toArray()) {
        const QJsonObject block = part.toObject();
        // Blocks of other types are skipped. Texts "A" and "B" give "A\nB"; with no text block at
        // all the reply is an empty string, not an error.
        if (block.value(QStringLiteral("type")).toString() == u"text" && block.value(QStringLiteral("text")).isString())
            parts << block.value(QStringLiteral("text")).toString();
    }
    return parts.join(u'\n');
}

// The service's own name for its refusal ("authentication_error"), when it
// gives a plain one; its free-text message is not passed on, since it may
// quote what was sent.
QString assistantErrorType(const QByteArray& body)
{
    // Limiting characters and length keeps sentences out: "authentication_error" passes, while
    // "Bad key 5" becomes an empty string and the caller falls back to the bare status.
    static const QRegularExpression plain(QStringLiteral("^[a-z_]{1,40}$"));
    const QString type = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject().value(QStringLiteral("type")).toString();
    return plain.match(type).hasMatch() ? type : QString();
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first suspension.
QCoro::Task<QVariantMap> forwardToAssistant(OutsideService service, CallContext caller, QVariantMap data)
{
    const QUrl url = service.admit(caller);
    // Built before the key is fetched, so malformed input is refused without reading the key.
    const QByteArray body = assistantRequestBody(service, data);
    const QString key = co_await service.key();
    const HttpRequestOptions options = assistantRequestOptions(service, key);

    // Holds the client for the whole request, which may stay suspended in post().
    const std::shared_ptr<HttpClient> http = service.http();
    HttpResponse response;
    try {
        response = co_await http->post(url, body, options);
    } catch (const ServiceError& e) {
        // Logged before the error is replaced, since the new message no longer carries the
        // original cause.
        log::logFailure(log::service(), u"AssistantFunction.callClaude", e);
        if (e.code() == u"deadline-exceeded")
            throw assistantRefusal("unavailable", QStringLiteral("The assistant did not answer in time."));
        // Here the code concerns the configured address, not the caller's data, so it must not go
        // back as "invalid-argument".
        if (e.code() == u"invalid-argument")
            throw assistantRefusal("unavailable", QStringLiteral("The assistant's address is not a web address."));
        throw assistantRefusal("unavailable", QStringLiteral("The assistant cannot be reached."));
    }
    if (!response.isSuccess()) {
        const QString type = assistantErrorType(response.body);
        // Gives "401, authentication_error" when the service names a plain type and "401"
        // otherwise; the same text goes to the log and the caller.
        const QString status = type.isEmpty() ? QString::number(response.statusCode)
                                              : QStringLiteral("%1, %2").arg(response.statusCode).arg(type);
        log::logFailure(log::service(), u"AssistantFunction.callClaude", QStringLiteral("the service answered ") + status);
        throw assistantRefusal("internal", QStringLiteral("The assistant answered with status %1.").arg(status));
    }
    QVariantMap answer;
    answer.insert(QStringLiteral("content"), assistantReplyText(response.body));
    co_return answer;
}

} // namespace

// Ties the general key lookup to the storage key of this service.
AssistantKeyProvider assistantKeyIn(std::shared_ptr<SecureStorage> storage)
{
    return serviceKeyIn(std::move(storage), assistant::apiKeyStorageKey());
}

AssistantKeyProvider fixedAssistantKey(QString key)
{
    return fixedServiceKey(std::move(key));
}

void registerAssistantFunction(
    Functions& functions, std::shared_ptr<AppCore> settings, std::shared_ptr<HttpClient> http, AssistantKeyProvider apiKey)
{
    const OutsideService service(std::move(settings), std::move(http), std::move(apiKey), assistant::urlSettingKey(),
        {QStringLiteral("The assistant"), QStringLiteral("Sign in to use the assistant."), QStringLiteral("AssistantFunction")});
    // The handler keeps its own copy of the service and passes a further copy into each coroutine,
    // so a running call depends neither on this function's locals nor on the handler's captures.
    functions.registerHandler(QStringLiteral("callClaude"),
        [service](CallContext caller, QVariantMap data) { return forwardToAssistant(service, std::move(caller), std::move(data)); },
        {assistant::urlSettingKey()});
}

} // namespace platform
