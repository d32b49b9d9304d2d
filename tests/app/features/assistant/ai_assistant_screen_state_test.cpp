/*
 * Drives AiAssistantScreenState without its screen: the system prompt is built from stored
 * documents, questions go out through a callable, and the tests compare the conversation that
 * results. The usual path is to sign a user up, queue answers in StandInAssistant, await
 * loadContext() and call ask(), which sets the input text and awaits send(). Queued answers are
 * used front to back, and a request is recorded before it is answered, so both directions can be
 * checked. Two tests pass an empty callable, which sends the question through the registered
 * platform functions instead. SetUp fixes the clock, so message times compare exactly.
 */
#include "app/features/assistant/ai_assistant_screen_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "platform/core/local/local_app_core.h"
#include "platform/functions/assistant_functions.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/app_fixture.h"
#include "tests/support/local_http_server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ai_assistant_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Compared character by character with the start of the prompt, so a change of wording there must
// be made here too. The closing blank line sets the "User:" line apart.
const QString kIntro = u"You are a helpful assistant for the Orvello app.\n"
                       u"Answer questions about how to use the app and the user's own data.\n"
                       u"Be concise and friendly.\n"
                       u"\n"_s;
// Opens with a newline: put after a line that already ends in one, it leaves a single blank line
// before "App features".
const QString kFeatures = u"\n"
                          u"App features: bill splitting (groups), to do lists, ideas lists, shopping lists, recipes, budgets, "
                          u"net worth, expense claims, travel tracker, contacts, exchange rates."_s;

// Stands in for the server function: records each request and answers with
// what the test queued, or throws it.
struct StandInAssistant {
    // In order of arrival, including requests still waiting at the gate.
    std::vector<QVariantMap> requests;
    // Used up from the front, one per request. Once empty, further requests get the content "ok".
    std::vector<std::function<QVariant()>> answers;
    // Not owned. Null means that requests are answered without waiting; otherwise the gate has to
    // live until they have been let through.
    testing_support::TestGate* gate = nullptr;

    // The lambda keeps a bare pointer to this object, so the object must not move or die while a
    // state can still call it. The coroutine is a static function taking the pointer and the
    // request by value: its frame then owns what it needs and does not depend on the lambda still
    // existing when it resumes.
    AssistantCallable callable()
    {
        return [this](QVariantMap request) { return answer(this, std::move(request)); };
    }

    static QCoro::Task<QVariant> answer(StandInAssistant* self, QVariantMap request)
    {
        // Recorded before the wait, so that a test can count requests while the gate is still
        // closed.
        self->requests.push_back(request);
        if (self->gate)
            co_await qCoro(self->gate, &testing_support::TestGate::opened);
        // Copied out before the erase below, which destroys the stored function. The check for
        // empty comes first because front() on an empty vector is undefined.
        const std::function<QVariant()> next = self->answers.empty() ? std::function<QVariant()>() : self->answers.front();
        if (!self->answers.empty())
            self->answers.erase(self->answers.begin());
        // An exception thrown by next() is kept in the task and rethrown where the caller awaits
        // it, which is how failWith() reaches the state as a failed call.
        co_return next ? next() : QVariant(QVariantMap{{u"content"_s, u"ok"_s}});
    }
};

// Captures the text by copy, since the answer is called long after the argument is gone.
std::function<QVariant()> replyWith(const QString& text)
{
    return [text] { return QVariant(QVariantMap{{u"content"_s, text}}); };
}

// Throws only when the answer is called, not while the test queues it. The return type is spelled
// out because a lambda that only throws would be deduced as void and would not fit
// std::function<QVariant()>.
std::function<QVariant()> failWith(const QString& code, const QString& message)
{
    return [code, message]() -> QVariant { throw platform::FunctionsError(code, message); };
}

// The (role, content) pairs of a request's messages.
std::vector<std::pair<QString, QString>> turnsOf(const QVariantMap& request)
{
    std::vector<std::pair<QString, QString>> turns;
    // A missing role or content turns into an empty string, so a malformed message shows up as a
    // mismatch in the comparison.
    for (const QVariant& m : request.value(u"messages"_s).toList())
        turns.emplace_back(m.toMap().value(u"role"_s).toString(), m.toMap().value(u"content"_s).toString());
    return turns;
}

class AiAssistantStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 7), QTime(14, 5)));
    }
    void TearDown() override
    {
        // The fixed time is shared by the whole process and would carry over into later tests if
        // it were not reset.
        Clock::reset();
        AppFixture::TearDown();
    }

    // Signs up and then writes the profile document under the same uid. The display name that the
    // prompt tests expect comes from that document.
    QString signUpAda()
    {
        const QString uid = signUp(u"ada@example.com"_s).uid;
        put(u"users/"_s + uid, {{u"displayName"_s, u"Ada Lovelace"_s}, {u"email"_s, u"ada@example.com"_s}});
        return uid;
    }

    // A state whose prompt is loaded.
    std::unique_ptr<AiAssistantScreenState> loadedState(AssistantCallable callable)
    {
        // Held by pointer so that a test can destroy the state at a moment of its choosing, even
        // with a question still out.
        auto state = std::make_unique<AiAssistantScreenState>(std::move(callable));
        await(state->loadContext());
        return state;
    }

    // Returns only when send() has finished. With the gate closed, a question that is accepted
    // would therefore not return from here; tests that hold the gate start send() in the
    // background.
    void ask(AiAssistantScreenState& state, const QString& text)
    {
        state.setInputText(text);
        await(state.send());
    }

    // Belongs to the fixture and so outlives the states that the test bodies create, as callable()
    // requires.
    StandInAssistant assistant_;
};

} // namespace

TEST_F(AiAssistantStateTest, ThePromptNamesTheUserTheirOwnListsAndTheirLiveGroups)
{
    const QString ada = signUpAda();
    const QString bo = signUp(u"bo@example.com"_s).uid;
    // Signing Bo up left Bo as the current user, and the prompt is built for whoever is signed in.
    signIn(u"ada@example.com"_s);
    // Stored in the opposite order to sortOrder, so "Work, Chores" cannot come from the order of
    // writing. Bo's list has the lowest sortOrder, 0, and would lead the line if lists were not
    // limited to those Ada created.
    put(u"todoLists/l2"_s, {{u"name"_s, u"Chores"_s}, {u"createdBy"_s, ada}, {u"sortOrder"_s, 2}});
    put(u"todoLists/l1"_s, {{u"name"_s, u"Work"_s}, {u"createdBy"_s, ada}, {u"sortOrder"_s, 1}});
    put(u"todoLists/l3"_s, {{u"name"_s, u"Bo's list"_s}, {u"createdBy"_s, bo}, {u"sortOrder"_s, 0}});
    const docstore::Value both = testing_support::textList({ada, bo});
    // Only g1 and g2 count: g1 has no flags at all, and g2 has archived set to false and no name,
    // which makes it "Unnamed". The other three each fail for one reason: archived, deleted, or
    // Ada not being a member.
    put(u"groups/g1"_s, {{u"name"_s, u"Flat 4B"_s}, {u"members"_s, both}});
    put(u"groups/g2"_s, {{u"members"_s, both}, {u"archived"_s, false}});
    put(u"groups/g3"_s, {{u"name"_s, u"Old trip"_s}, {u"members"_s, both}, {u"archived"_s, true}});
    put(u"groups/g4"_s, {{u"name"_s, u"Binned"_s}, {u"members"_s, both}, {u"deleted"_s, true}});
    put(u"groups/g5"_s, {{u"name"_s, u"Not mine"_s}, {u"members"_s, testing_support::textList({bo})}});

    AiAssistantScreenState state(assistant_.callable());
    // The state starts out as loading, with input disabled, before loadContext() has been called.
    EXPECT_TRUE(state.loadingContext());
    EXPECT_FALSE(state.inputEnabled());
    await(state.loadContext());

    EXPECT_FALSE(state.loadingContext());
    EXPECT_TRUE(state.inputEnabled());
    ASSERT_TRUE(state.systemPrompt());
    const QString prompt = *state.systemPrompt();
    // The two ends are matched exactly and the group names between them separately, because their
    // order is not fixed.
    EXPECT_TRUE(prompt.startsWith(kIntro + u"User: Ada Lovelace (ada@example.com)\nTo Do lists: Work, Chores\nGroups/bill-split groups: "_s))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(u"\n"_s + kFeatures)) << prompt.toStdString();
    // The query answers in no particular order.
    const QString groups = prompt.section(u"Groups/bill-split groups: "_s, 1).section(u'\n', 0, 0);
    // Sorting makes the comparison independent of the order: "Unnamed, Flat 4B" and "Flat 4B,
    // Unnamed" both give the same list.
    QStringList names = groups.split(u", "_s);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Flat 4B"_s, u"Unnamed"_s}));
}

TEST_F(AiAssistantStateTest, AUserWithoutListsOrGroupsKeepsBothEmptyLines)
{
    signUpAda();
    const auto state = loadedState(assistant_.callable());
    // Without lists and groups neither of their headings is written; the text goes from the user
    // line straight to the features, with one blank line between them.
    EXPECT_EQ(state->systemPrompt(), kIntro + u"User: Ada Lovelace (ada@example.com)\n"_s + kFeatures);
}

TEST_F(AiAssistantStateTest, AFailedReadGivesTheShortPromptAndSignedOutGivesNoneSoNothingIsSent)
{
    signUpAda();
    // A failed read does not fail loadContext(): the state falls back to the fixed prompt, and
    // loading still ends.
    setReadsFail(true);
    const auto failed = loadedState(assistant_.callable());
    EXPECT_EQ(failed->systemPrompt(), AiAssistantScreenState::kFallbackPrompt);
    EXPECT_FALSE(failed->loadingContext());

    // Reads work again from here on, so the missing prompt below can only come from being signed
    // out.
    setReadsFail(false);
    signOut();
    const auto signedOut = loadedState(assistant_.callable());
    EXPECT_FALSE(signedOut->systemPrompt());
    EXPECT_FALSE(signedOut->loadingContext());
    // Without a prompt send() returns early, and the question is not even added to the
    // conversation.
    ask(*signedOut, u"Anyone there?"_s);
    EXPECT_TRUE(signedOut->messages().isEmpty());
    EXPECT_TRUE(assistant_.requests.empty());
}

TEST_F(AiAssistantStateTest, EachQuestionSendsTheWholeConversationWithItsRepliesAndNotices)
{
    signUpAda();
    // The middle question is refused, so the third request shows what a failure leaves behind in
    // the conversation.
    assistant_.answers = {replyWith(u"A group splits bills."_s), failWith(u"permission-denied"_s, u"Refused."_s),
        replyWith(u"Use the + button."_s)};
    const auto state = loadedState(assistant_.callable());
    std::vector<QString> cleared;
    QObject::connect(state.get(), &AiAssistantScreenState::inputTextReplaced, [&cleared](const QString& t) { cleared.push_back(t); });

    ask(*state, u"  What is a group?\n"_s);
    ask(*state, u"How do I archive one?"_s);
    ask(*state, u"And add an expense?"_s);

    ASSERT_EQ(assistant_.requests.size(), 3u);
    EXPECT_EQ(assistant_.requests[0].value(u"systemPrompt"_s).toString(), *state->systemPrompt());
    using Turns = std::vector<std::pair<QString, QString>>;
    // The spaces and the newline around the typed question are gone from the request.
    EXPECT_EQ(turnsOf(assistant_.requests[0]), (Turns{{u"user"_s, u"What is a group?"_s}}));
    EXPECT_EQ(turnsOf(assistant_.requests[1]),
        (Turns{{u"user"_s, u"What is a group?"_s}, {u"assistant"_s, u"A group splits bills."_s}, {u"user"_s, u"How do I archive one?"_s}}));
    // The failure notice travels as an ordinary assistant turn, so user and assistant still
    // alternate: five turns, the last being the new question.
    EXPECT_EQ(turnsOf(assistant_.requests[2]),
        (Turns{{u"user"_s, u"What is a group?"_s}, {u"assistant"_s, u"A group splits bills."_s}, {u"user"_s, u"How do I archive one?"_s},
            {u"assistant"_s, AiAssistantScreenState::kFailureNotice}, {u"user"_s, u"And add an expense?"_s}}));

    // Three questions and three replies, the notice counting as a reply.
    ASSERT_EQ(state->messages().size(), 6);
    EXPECT_EQ(state->messages().last().content, u"Use the + button."_s);
    EXPECT_EQ(state->messages().last().createdAt, Clock::now());
    EXPECT_FALSE(state->sending());
    // One signal with an empty text per question sent. The three setInputText() calls in ask() add
    // none, otherwise there would be more than three.
    EXPECT_EQ(cleared, (std::vector<QString>(3, QString())));
    EXPECT_TRUE(state->inputText().isEmpty());
}

TEST_F(AiAssistantStateTest, AFailureBecomesTheOfflineOrTheGeneralNotice)
{
    signUpAda();
    struct Case {
        const char* name;
        std::function<QVariant()> answer;
        QString shown;
    };
    const QString offline = AiAssistantScreenState::kOfflineNotice;
    const QString sorry = AiAssistantScreenState::kFailureNotice;
    // Covers three outcomes. Connection trouble gives the offline notice, whether it comes as a
    // FunctionsError or as a plain std::exception. A refusal, or an answer that is not a map,
    // gives the general notice. A map is accepted as a reply: without content the message is
    // empty, and the number 42 becomes the text "42".
    const std::vector<Case> cases = {
        {"unavailable", failWith(u"unavailable"_s, u"This service is not set up."_s), offline},
        {"internal", failWith(u"internal"_s, u"The assistant answered with status 500."_s), offline},
        {"network in the text", failWith(u"deadline-exceeded"_s, u"no network"_s), offline},
        {"a socket failure", [] () -> QVariant { throw std::runtime_error("SocketException: reset"); }, offline},
        {"a refusal", failWith(u"permission-denied"_s, u"Not yours."_s), sorry},
        {"an answer that is not a map", [] { return QVariant(u"plain text"_s); }, sorry},
        {"a list for an answer", [] { return QVariant(QVariantList{1, 2}); }, sorry},
        {"no content", [] { return QVariant(QVariantMap{{u"other"_s, 1}}); }, QString()},
        {"a number for content", [] { return QVariant(QVariantMap{{u"content"_s, 42}}); }, u"42"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        assistant_.answers = {c.answer};
        // A new state for each case, so that the conversation holds just this question and its
        // reply.
        const auto state = loadedState(assistant_.callable());
        ask(*state, u"Hello?"_s);
        ASSERT_EQ(state->messages().size(), 2);
        EXPECT_EQ(state->messages()[1].role, AiMessage::kAssistant);
        EXPECT_EQ(state->messages()[1].content, c.shown);
        EXPECT_FALSE(state->sending());
    }
}

TEST_F(AiAssistantStateTest, WithoutAnAssistantAddressTheAppsOwnFunctionGivesTheOfflineNotice)
{
    signUpAda();
    // The app's functions with its assistant, on settings that name no address.
    auto core = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), u"1"_s);
    // Registered on the fixture's own functions, which the state uses when it is given an empty
    // callable.
    platform::registerAssistantFunction(*functions_, core, std::make_shared<platform::QtHttpClient>(), platform::fixedAssistantKey(u"k"_s));
    const auto state = loadedState({});
    ask(*state, u"Hello?"_s);
    ASSERT_EQ(state->messages().size(), 2);
    EXPECT_EQ(state->messages()[1].content, AiAssistantScreenState::kOfflineNotice);
}

TEST_F(AiAssistantStateTest, TheConversationReachesTheAssistantServiceInOrder)
{
    signUpAda();
    testing_support::LocalHttpServer service;
    service.setHandler([&service](const testing_support::LocalHttpServer::Request&) {
        // The count already includes the request being handled, so it is 1 during the first call.
        const QByteArray text = service.requestCount() == 1 ? "First answer" : "Second answer";
        return testing_support::LocalHttpServer::Reply::json("{\"content\":[{\"type\":\"text\",\"text\":\"" + text + "\"}]}");
    });
    auto core = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), u"1"_s);
    // Points the assistant at the local server, so the request is really encoded, sent over HTTP
    // and decoded.
    core->overrideSetting(platform::assistant::urlSettingKey(), service.address() + u"/v1/messages"_s);
    auto functions = std::make_shared<platform::LocalFunctions>(core, [] { return platform::CallContext{u"u1"_s, {}, true}; });
    platform::registerAssistantFunction(*functions, core, std::make_shared<platform::QtHttpClient>(), platform::fixedAssistantKey(u"k"_s));
    // Put in the registry before the state is used, so that its empty callable leads to these
    // functions.
    registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), functions);

    const auto state = loadedState({});
    ask(*state, u"One"_s);
    ask(*state, u"Two"_s);

    ASSERT_EQ(state->messages().size(), 4);
    EXPECT_EQ(state->messages()[1].content, u"First answer"_s);
    EXPECT_EQ(state->messages()[3].content, u"Second answer"_s);
    ASSERT_EQ(service.requestCount(), 2);
    // The second request holds the whole exchange so far. The prompt has a field of its own,
    // "system", and does not appear among the messages.
    const QJsonObject second = QJsonDocument::fromJson(service.requests()[1].body).object();
    EXPECT_EQ(second.value(u"system"_s).toString(), *state->systemPrompt());
    QStringList contents;
    for (const QJsonValue& m : second.value(u"messages"_s).toArray())
        contents << m.toObject().value(u"role"_s).toString() + u": "_s + m.toObject().value(u"content"_s).toString();
    EXPECT_EQ(contents, (QStringList{u"user: One"_s, u"assistant: First answer"_s, u"user: Two"_s}));
}

TEST_F(AiAssistantStateTest, BlankQuestionsAndQuestionsWhileOneIsInFlightAreNotSent)
{
    signUpAda();
    // Declared before the state, so it is destroyed after it.
    testing_support::TestGate gate;
    assistant_.gate = &gate;
    const auto state = loadedState(assistant_.callable());

    // The non-breaking space counts as blank too.
    ask(*state, u"  \t\n \u00a0"_s);
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_TRUE(assistant_.requests.empty());
    EXPECT_EQ(state->inputText(), u"  \t\n \u00a0"_s) << "what was typed stays";

    state->setInputText(u"First"_s);
    // Started without waiting, because the closed gate would keep an awaited send() from
    // returning. It runs up to the gate before control comes back, so sending() can be checked at
    // once.
    runInBackground(state->send(), u"test"_s);
    EXPECT_TRUE(state->sending());
    EXPECT_FALSE(state->inputEnabled());
    // Returns despite the closed gate, since send() gives up while another question is out.
    ask(*state, u"Second"_s);
    EXPECT_EQ(assistant_.requests.size(), 1u);
    EXPECT_EQ(state->messages().size(), 1);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !state->sending(); }));
    EXPECT_EQ(state->messages().size(), 2);
    EXPECT_TRUE(state->inputEnabled());
}

TEST_F(AiAssistantStateTest, AReplyArrivingAfterTheScreenClosedChangesNothing)
{
    signUpAda();
    testing_support::TestGate gate;
    assistant_.gate = &gate;
    auto state = loadedState(assistant_.callable());
    state->setInputText(u"Still there?"_s);
    runInBackground(state->send(), u"test"_s);
    // Closed while the question is out: the reply must not reach the
    // freed state (the sanitized run reports it if it does).
    state.reset();
    gate.open();
    // The condition is never met, so this just keeps the event loop running for the full limit and
    // gives the late reply time to arrive.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(assistant_.requests.size(), 1u);
}

TEST_F(AiAssistantStateTest, PasteReplacesTheTypedTextOnlyWhenTheClipboardHoldsText)
{
    signUpAda();
    const auto state = loadedState(assistant_.callable());
    QStringList replaced;
    QObject::connect(state.get(), &AiAssistantScreenState::inputTextReplaced, [&replaced](const QString& t) { replaced << t; });
    QClipboard* clipboard = QGuiApplication::clipboard();

    state->setInputText(u"typed"_s);
    // The clipboard takes ownership in setMimeData(), so the test must not delete it.
    auto* image = new QMimeData;
    image->setData(u"image/png"_s, QByteArray("\x89PNG", 4));
    clipboard->setMimeData(image);
    state->paste();
    EXPECT_EQ(state->inputText(), u"typed"_s);
    clipboard->clear();
    state->paste();
    EXPECT_EQ(state->inputText(), u"typed"_s);
    // A paste that finds no text emits no signal either, so a listening field is left untouched.
    EXPECT_TRUE(replaced.isEmpty());

    clipboard->setText(u"How do I split a bill?"_s);
    state->paste();
    // The pasted text replaces "typed" as a whole; it is not inserted or appended.
    EXPECT_EQ(state->inputText(), u"How do I split a bill?"_s);
    EXPECT_EQ(replaced, QStringList{u"How do I split a bill?"_s});
}

} // namespace ai_assistant_state_test
