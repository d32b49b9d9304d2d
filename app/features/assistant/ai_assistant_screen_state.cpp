/*
 * Holds the conversation, the unsent input text and the system prompt, and tells the screen of
 * changes by signals. start() loads the user, list names and group names once and builds the
 * prompt from them; send() refuses to run until a prompt is there. A send appends the question,
 * awaits the service and appends either the answer or a notice. Both coroutines may outlive this
 * object, so they keep what they need in locals and test a guarded pointer after awaiting, before
 * touching members again.
 */
#include "app/features/assistant/ai_assistant_screen_state.h"

#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <exception>

namespace orvello {

namespace {

// The groups the prompt names: those the user is a member of, without the
// archived and the soft-deleted ones, as the group list shows them. A
// group created without the `archived` field counts as not archived.
QCoro::Task<QStringList> assistantGroupNames(QString uid)
{
    // uid is taken by value so that it lives in the coroutine's frame while the query is awaited.
    const docstore::Query query = ledger::myGroupsQuery(uid);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    QStringList names;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        if (fields::boolean(data, "archived") || fields::boolean(data, "deleted"))
            continue;
        // A group without a readable name is still listed, as "Unnamed".
        names << fields::optString(data, "name").value_or(QStringLiteral("Unnamed"));
    }
    co_return names;
}

QCoro::Task<QStringList> assistantListNames()
{
    // The repository is a local of the coroutine, so it stays alive until the awaited call has
    // finished.
    const TodoRepository repository;
    const QList<TodoListSummary> lists = co_await repository.getLists();
    QStringList names;
    for (const TodoListSummary& list : lists)
        names << list.name;
    co_return names;
}

QCoro::Task<std::optional<User>> assistantCurrentUser()
{
    const UserRepository repository;
    co_return co_await repository.getCurrentUser();
}

} // namespace

AiAssistantScreenState::AiAssistantScreenState(AssistantCallable callable, QObject* parent)
    : QObject(parent)
    , callable_(std::move(callable))
{
}

void AiAssistantScreenState::start()
{
    if (started_)
        return;
    // Set before the load begins, so a second call during the load does not start another one.
    started_ = true;
    runInBackground(loadContext(), QStringLiteral("AiAssistantScreenState.loadContext"));
}

// Empty parts leave out their whole line. The lists "Home" and "Work" give "To Do lists: Home,
// Work"; no lists give no such line, and no user gives no "User:" line.
QString AiAssistantScreenState::composeSystemPrompt(
    const std::optional<User>& user, const QStringList& listNames, const QStringList& groupNames)
{
    const QString lists = listNames.join(QStringLiteral(", "));
    const QString groups = groupNames.join(QStringLiteral(", "));
    QString prompt = QStringLiteral(
        "You are a helpful assistant for the Orvello app.\n"
        "Answer questions about how to use the app and the user's own data.\n"
        "Be concise and friendly.\n"
        "\n");
    if (user)
        prompt += QStringLiteral("User: %1 (%2)\n").arg(user->displayLabel(), user->email);
    if (!lists.isEmpty())
        prompt += QStringLiteral("To Do lists: ") + lists + u'\n';
    if (!groups.isEmpty())
        prompt += QStringLiteral("Groups/bill-split groups: ") + groups + u'\n';
    prompt += QStringLiteral(
        "\n"
        "App features: bill splitting (groups), to do lists, ideas lists, shopping lists, recipes, budgets, net worth, "
        "expense claims, travel tracker, contacts, exchange rates.");
    return prompt;
}

// Ends in one of three ways: signed out leaves the prompt unset, a failed read gives the fallback
// prompt, and success gives the composed one. Each clears loadingContext_ and signals, provided
// the object still exists.
QCoro::Task<> AiAssistantScreenState::loadContext()
{
    QPointer<AiAssistantScreenState> self(this);
    const QString uid = signedInUserId();
    if (uid.isEmpty()) {
        // No prompt: sends are refused until the screen is opened signed in.
        loadingContext_ = false;
        emit busyChanged();
        co_return;
    }
    QString prompt;
    try {
        std::optional<User> user;
        QStringList listNames;
        QStringList groupNames;
        std::exception_ptr failure;
        // Started together; each is awaited even after another failed, so
        // none is left running on a frame that is gone.
        QCoro::Task<> userRead = collect(assistantCurrentUser(), user, failure);
        QCoro::Task<> listsRead = collect(assistantListNames(), listNames, failure);
        QCoro::Task<> groupsRead = collect(assistantGroupNames(uid), groupNames, failure);
        co_await std::move(userRead);
        co_await std::move(listsRead);
        co_await std::move(groupsRead);
        // The three reads share one failure slot, checked only after the last has ended. One
        // failed read therefore drops the results of the others too, and the fallback prompt is
        // used.
        if (failure)
            std::rethrow_exception(failure);
        prompt = composeSystemPrompt(user, listNames, groupNames);
    } catch (...) {
        log::logFailure(log::ui(), u"AiAssistantScreenState.loadContext", std::current_exception());
        prompt = kFallbackPrompt;
    }
    if (!self)
        co_return;
    // Both members are set before the signal, because its handlers read the state straight away.
    systemPrompt_ = prompt;
    loadingContext_ = false;
    emit busyChanged();
}

// The match is case-sensitive and takes a word anywhere in the text: "service unavailable" gives
// the offline notice, "permission denied" the general one.
QString AiAssistantScreenState::failureNotice(const QString& errorText)
{
    for (const char* word : {"unavailable", "network", "SocketException", "internal"}) {
        if (errorText.contains(QLatin1String(word)))
            return kOfflineNotice;
    }
    return kFailureNotice;
}

void AiAssistantScreenState::append(QString role, QString content)
{
    messages_.append(AiMessage{std::move(role), std::move(content), Clock::now()});
    emit messagesChanged();
}

QCoro::Task<> AiAssistantScreenState::send()
{
    // Blank input, a question still out or a missing prompt ends the call before anything changes,
    // so the typed text stays.
    const QString text = trimBlanks(inputText_);
    if (text.isEmpty() || sending_ || !systemPrompt_)
        co_return;
    // Cleared here as well as in the field, since the screen does not report back a text it was
    // told to show.
    inputText_.clear();
    emit inputTextReplaced(QString());
    append(AiMessage::kUser, text);
    sending_ = true;
    emit busyChanged();
    emit scrollToBottomRequested();

    QPointer<AiAssistantScreenState> self(this);
    // Made anew for every send, as the function it reaches may have been
    // set up or replaced since the last one.
    const AiAssistantService service(callable_);
    // Copied after the append above, so the new question is included. Being locals, the copies
    // stay valid through the await even if this object goes away.
    const QList<AiMessage> conversation = messages_;
    const QString prompt = *systemPrompt_;
    std::optional<QString> reply;
    QString error;
    try {
        reply = co_await service.send(conversation, prompt);
    } catch (...) {
        error = log::describe(std::current_exception());
    }
    // Logged before the check on self, so a failure is recorded even when the screen has been
    // closed.
    if (!reply)
        qCDebug(log::ui()).noquote() << "[AI] send error:" << error;
    if (!self)
        co_return;
    // A failure notice is stored as an assistant message, so it is also part of the conversation
    // passed to the service by the next send.
    append(AiMessage::kAssistant, reply ? *reply : failureNotice(error));
    sending_ = false;
    emit busyChanged();
    emit scrollToBottomRequested();
}

void AiAssistantScreenState::paste()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        return;
    // The pasted text replaces the whole input rather than being inserted at the cursor; a
    // clipboard without text leaves the input as it was.
    inputText_ = data->text();
    emit inputTextReplaced(inputText_);
}

} // namespace orvello
