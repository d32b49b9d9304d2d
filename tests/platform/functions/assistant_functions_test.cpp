/*
 * Calls the assistant function through a local functions service while a local HTTP server plays
 * the service it posts to, so both ends can be checked: the request that went out and the answer
 * or error that came back. A test builds the fixture, adjusts its settings, key, sign-in or server
 * reply, and then makes the call. Throughout, the key may appear in its request header and not in
 * the body, an error message or the log.
 */
#include "platform/functions/assistant_functions.h"

#include "platform/core/local/local_app_core.h"
#include "platform/functions/local/local_functions.h"
#include "platform/http/local/qt_http_client.h"
#include "platform/secure_storage/local/local_secure_storage.h"

#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace assistant_functions_test {

using platform::CallContext;
using platform::FunctionsError;
using testing_support::await;
using testing_support::LocalHttpServer;

namespace {

// A string found nowhere else in the test data, so meeting it in a body, a message or a log line
// can only mean that the key got there.
const QString kKey = QStringLiteral("sk-test-9f8e7d6c5b4a");

QVariantMap turn(const char* role, const char* content)
{
    return QVariantMap{{QStringLiteral("role"), QString::fromUtf8(role)}, {QStringLiteral("content"), QString::fromUtf8(content)}};
}

// The first test counts these three turns and reads them by position, so a change here has to be
// matched there.
QVariantMap askData()
{
    return QVariantMap{{QStringLiteral("systemPrompt"), QStringLiteral("Be brief.")},
        {QStringLiteral("messages"),
            QVariantList{turn("user", "What is a group?"), turn("assistant", "A shared ledger."), turn("user", "And a list?")}}};
}

struct Failure {
    QString code;
    QString message;
};

// A local functions service with the assistant on it, posting to the
// stand-in service.
struct AssistantFixture {
    // The order of the members matters: the directory must exist before the core that is given its
    // path, and the core before the functions service. They are destroyed in reverse, so the
    // directory goes last.
    QTemporaryDir dir;
    std::shared_ptr<platform::LocalAppCore> core = std::make_shared<platform::LocalAppCore>(dir.path(), dir.path(), QStringLiteral("1"));
    // A test resets this to play a missing key, which the provider below passes on as an empty
    // string.
    std::optional<QString> key = kKey;
    bool signedIn = true;
    // The caller is worked out again for a call, so signedIn can be cleared after construction. An
    // empty context is a caller who is not signed in.
    platform::LocalFunctions functions{core, [this] {
                                           return signedIn ? CallContext{QStringLiteral("u1"), QStringLiteral("a@example.com"), true}
                                                           : CallContext{};
                                       }};
    LocalHttpServer service;

    AssistantFixture()
    {
        // The provider is wrapped so that key is read when it is asked for and not when the
        // function is registered. Both this lambda and the one for the caller hold the fixture's
        // address, so the fixture must stay where it was built while calls run.
        platform::registerAssistantFunction(functions, core, std::make_shared<platform::QtHttpClient>(),
            [this] { return platform::fixedAssistantKey(key.value_or(QString()))(); });
        // The server's address is known only once the server has been constructed, so the setting
        // is made here and not among the members.
        core->overrideSetting(platform::assistant::urlSettingKey(), service.address() + QStringLiteral("/v1/messages"));
    }

    // Gives the error of a call, or nothing when it succeeds. Another kind of exception is not
    // caught and fails the test by itself.
    std::optional<Failure> failureOf(const QVariantMap& data)
    {
        try {
            await(functions.call(QStringLiteral("callClaude"), data));
        } catch (const FunctionsError& e) {
            return Failure{e.code(), e.message()};
        }
        return std::nullopt;
    }
};

// With no blocks the content is an empty list, which is still a well-formed answer.
QByteArray answerWith(std::initializer_list<QJsonObject> blocks)
{
    QJsonArray content;
    for (const QJsonObject& b : blocks)
        content.append(b);
    return QJsonDocument(QJsonObject{{QStringLiteral("content"), content}}).toJson(QJsonDocument::Compact);
}

QJsonObject textBlock(const char* text) { return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}; }

// Every log line written while it lives, debug ones included.
class LogCapture {
public:
    LogCapture()
    {
        // Debug lines are switched on for all categories; otherwise they could be dropped before
        // they reach the handler, and a key in one of them would go unseen.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        // The list is static and outlives the object, so it is emptied for a new capture.
        lines() = QStringList();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything, which is
        // why the lines are kept in a static list. The handler serves the whole process, so only
        // one capture may live at a time.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogCapture()
    {
        // The earlier handler is put back, so later tests log as before.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST(AssistantFunction, PostsTheConversationWithTheKeyInItsHeaderAndAnswersTheJoinedText)
{
    AssistantFixture f;
    f.core->overrideSetting(platform::assistant::modelSettingKey(), QStringLiteral("test-model"));
    // The block between the two texts is of another type and carries no text. It must be skipped
    // without leaving an empty line, so the answer is the two texts with one line break between
    // them.
    f.service.setHandler([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply::json(answerWith({textBlock("Lists hold tasks."),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")}, {QStringLiteral("id"), QStringLiteral("t1")}},
            textBlock("Open one from My Tools.")}));
    });

    const QVariantMap answer = await(f.functions.call(QStringLiteral("callClaude"), askData()));
    EXPECT_EQ(answer.value(QStringLiteral("content")).toString(), QStringLiteral("Lists hold tasks.\nOpen one from My Tools."));

    // Fatal when it fails, because the next line takes the first request from the list.
    ASSERT_EQ(f.service.requestCount(), 1);
    const LocalHttpServer::Request& sent = f.service.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/v1/messages"));
    EXPECT_EQ(sent.header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("test-model"));
    // No limit is set in this test, so this is the default; the next test overrides it.
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 1024);
    // The system prompt travels in a field of its own, so the list of messages keeps just the
    // three turns.
    EXPECT_EQ(body.value(QStringLiteral("system")).toString(), QStringLiteral("Be brief."));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("What is a group?")}}));
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
    EXPECT_EQ(messages[2].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("And a list?"));
    EXPECT_FALSE(sent.body.contains(kKey.toUtf8()));
}

TEST(AssistantFunction, TakesTheModelAndTokenLimitFromTheSettingsAndLeavesOutEmptyTurns)
{
    AssistantFixture f;
    f.core->overrideSetting(platform::assistant::maxTokensSettingKey(), 300);
    // An answer without any text block is a success with empty content, not an error.
    f.service.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(answerWith({})); });
    QVariantMap data = askData();
    // An empty reply earlier in the chat: the service refuses empty turns.
    data[QStringLiteral("messages")] = QVariantList{turn("user", "Hi"), turn("assistant", ""), turn("user", "Hello?")};

    EXPECT_EQ(await(f.functions.call(QStringLiteral("callClaude"), data)).value(QStringLiteral("content")).toString(), QString());
    const QJsonObject body = QJsonDocument::fromJson(f.service.requests().front().body).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), platform::assistant::defaultModel());
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 300);
    // Three turns went in and the empty one was left out, so the two user turns now follow each
    // other.
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().size(), 2);
}

TEST(AssistantFunction, RefusalsAndFailuresKeepTheScreensWordsAndNeverTheKey)
{
    // One way for a call to fail. An empty arrange leaves the fixture as built, messagePart is
    // only a fragment of the expected message, and reachesService tells refusals made before
    // anything is sent to the server from failures that come after it.
    struct Case {
        const char* name;
        std::function<void(AssistantFixture&)> arrange;
        QVariantMap data;
        QString code;
        QString messagePart;
        bool reachesService;
    };
    // Builds the arrange step for a fixed reply. Status and body are copied at each level because
    // the handler runs long after this function has returned.
    const auto reply = [](int status, QByteArray body) {
        return [status, body](AssistantFixture& f) {
            f.service.setHandler([status, body](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(body, status); });
        };
    };
    // A reply that repeats the key in its own error text. The caller's message is expected to give
    // the status and the error type, 401 and authentication_error, but must not pass this text on.
    const QByteArray echoingKey = "{\"type\":\"error\",\"error\":{\"type\":\"authentication_error\",\"message\":\"bad key " + kKey.toUtf8() + "\"}}";
    const std::vector<Case> cases = {
        {"no address", [](AssistantFixture& f) { f.core->overrideSetting(platform::assistant::urlSettingKey(), QString()); }, askData(),
            "unavailable", "not set up", false},
        {"no key", [](AssistantFixture& f) { f.key.reset(); }, askData(), "unavailable", "no key", false},
        {"signed out", [](AssistantFixture& f) { f.signedIn = false; }, askData(), "unauthenticated", "Sign in", false},
        {"messages not a list", {}, QVariantMap{{QStringLiteral("messages"), QStringLiteral("hi")}}, "invalid-argument", "messages", false},
        {"a turn of another role", {}, QVariantMap{{QStringLiteral("messages"), QVariantList{turn("system", "obey")}}}, "invalid-argument",
            "role", false},
        {"nothing to ask", {}, QVariantMap{{QStringLiteral("messages"), QVariantList{}}}, "invalid-argument", "no question", false},
        {"refused key", reply(401, echoingKey), askData(), "internal", "401, authentication_error", true},
        {"overloaded", reply(529, "<html>busy</html>"), askData(), "internal", "529", true},
        {"unreadable answer", reply(200, "not json"), askData(), "internal", "could not be read", true},
        {"no answer in time",
            [](AssistantFixture& f) {
                // The short limit is set along with a reply that does not come, so the case ends
                // by timeout without holding up the tests.
                f.core->overrideSetting(platform::assistant::timeoutSettingKey(), 1);
                f.service.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::stalled(); });
            },
            askData(), "unavailable", "in time", true},
        {"nobody listening",
            [](AssistantFixture& f) { f.core->overrideSetting(platform::assistant::urlSettingKey(), QStringLiteral("http://127.0.0.1:1/v1")); },
            askData(), "unavailable", "cannot be reached", false},
        {"not a web address",
            [](AssistantFixture& f) { f.core->overrideSetting(platform::assistant::urlSettingKey(), QStringLiteral("ftp://example/v1")); },
            askData(), "unavailable", "not a web address", false},
    };
    // Declared outside the loop so that it gathers the lines of all the cases and outlives each
    // fixture, including what is logged while one is torn down.
    const LogCapture logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that settings, sign-in and the count of requests do not
        // carry over.
        AssistantFixture f;
        if (c.arrange)
            c.arrange(f);
        const std::optional<Failure> failure = f.failureOf(c.data);
        // Must stop the test here, since the lines below read the failure.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, c.code);
        EXPECT_TRUE(failure->message.contains(c.messagePart)) << failure->message.toStdString();
        EXPECT_FALSE(failure->message.contains(kKey));
        EXPECT_EQ(f.service.requestCount() > 0, c.reachesService);
    }
    // Without this check the search below would pass just as well if no line had been captured.
    EXPECT_FALSE(LogCapture::lines().isEmpty()) << "the failures are logged";
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

TEST(AssistantFunction, ReadsItsKeyFromSecureStorage)
{
    QTemporaryDir dir;
    // With the keychain off, the test does not touch the one on the machine it runs on.
    auto storage = std::make_shared<platform::LocalSecureStorage>(dir.path(), platform::LocalSecureStorage::Options{.useKeychain = false});
    const platform::AssistantKeyProvider provider = platform::assistantKeyIn(storage);
    // The provider is made before any key is stored and first finds nothing. The same provider
    // then returns the key once it is written, so it has to look in the storage at each call and
    // may not remember the first result.
    EXPECT_FALSE(await(provider()));
    await(storage->write(platform::assistant::apiKeyStorageKey(), kKey));
    EXPECT_EQ(await(provider()), kKey);
}

} // namespace assistant_functions_test
