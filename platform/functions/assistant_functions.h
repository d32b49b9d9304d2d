#pragma once

#include "platform/functions/service_key.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class AppCore;
class Functions;
class HttpClient;
class SecureStorage;

// The assistant's outside service: a language model that speaks the
// Messages API (a POST of {model, max_tokens, system, messages} answered by
// {content: [{type: "text", text}...]}).
namespace assistant {
// The address requests are posted to ("https://host/v1/messages"); while it
// is empty the function answers "unavailable".
inline QString urlSettingKey() { return QStringLiteral("functions.callClaude.url"); }
inline QString modelSettingKey() { return QStringLiteral("functions.callClaude.model"); }
inline QString maxTokensSettingKey() { return QStringLiteral("functions.callClaude.maxTokens"); }
inline QString timeoutSettingKey() { return QStringLiteral("functions.callClaude.timeoutSeconds"); }
// The name the key is kept under in secure storage: it is a credential of
// this installation, so it lives in no settings file.
inline QString apiKeyStorageKey() { return QStringLiteral("functions.callClaude.apiKey"); }

inline QString defaultModel() { return QStringLiteral("claude-sonnet-4-5"); }
constexpr int kDefaultMaxTokens = 1024;
constexpr std::chrono::seconds kDefaultTimeout{60};
} // namespace assistant

// The key at each call, none while nobody has stored one.
using AssistantKeyProvider = ServiceKeyProvider;

// The key kept in `storage` under assistant::apiKeyStorageKey().
AssistantKeyProvider assistantKeyIn(std::shared_ptr<SecureStorage> storage);
// A key given once (the server reads it from a file at start); none when empty.
AssistantKeyProvider fixedAssistantKey(QString key);

// Registers "callClaude": data {systemPrompt: text, messages: [{role:
// "user"|"assistant", content: text}...]}, answer {content: the reply's
// text parts joined}. The caller must be signed in, as the key pays for
// every request. Without an address or a key it answers "unavailable";
// a service that cannot be reached or does not answer in time
// "unavailable" too; one that answers with another status than 2xx, or
// with a body it cannot read, "internal" naming the status. The key is
// sent only in the x-api-key header and appears in no message or log line.
void registerAssistantFunction(
    Functions& functions, std::shared_ptr<AppCore> settings, std::shared_ptr<HttpClient> http, AssistantKeyProvider apiKey);

} // namespace platform
