#pragma once

#include "app/features/assistant/ai_assistant_service.h"
#include "app/features/assistant/ai_message.h"
#include "app/shared/models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// The assistant chat without widgets: the conversation, the prompt built
// from the user's data when the screen opens, and sending. Nothing of it
// is stored; it goes with the screen.
class AiAssistantScreenState : public QObject {
    Q_OBJECT
public:
    static inline const QString kFallbackPrompt = QStringLiteral(
        "You are a helpful assistant for the Orvello app. Answer questions about how to use the app. Be concise and friendly.");
    static inline const QString kOfflineNotice = QStringLiteral(
        "The AI assistant is not available offline. Please check your internet connection and try again.");
    static inline const QString kFailureNotice = QStringLiteral("Sorry, something went wrong. Please try again.");

    // Without a callable, sends go to the app's server function.
    explicit AiAssistantScreenState(AssistantCallable callable = {}, QObject* parent = nullptr);

    // Builds the prompt, once.
    void start();
    QCoro::Task<> loadContext();
    // Sends the typed question with the whole conversation so far.
    QCoro::Task<> send();
    // The clipboard's text, when it holds any, replaces what was typed.
    void paste();

    const QList<AiMessage>& messages() const { return messages_; }
    bool sending() const { return sending_; }
    bool loadingContext() const { return loadingContext_; }
    const std::optional<QString>& systemPrompt() const { return systemPrompt_; }
    // The field and its buttons.
    bool inputEnabled() const { return !sending_ && !loadingContext_; }

    const QString& inputText() const { return inputText_; }
    // What the user typed; the state never echoes it back.
    void setInputText(QString text) { inputText_ = std::move(text); }

    static QString composeSystemPrompt(const std::optional<User>& user, const QStringList& listNames, const QStringList& groupNames);
    // The notice shown in place of a reply for a failure with this text.
    static QString failureNotice(const QString& errorText);

signals:
    void messagesChanged();
    // Sending or loading the context began or ended.
    void busyChanged();
    // The state put this text in the field (cleared or pasted).
    void inputTextReplaced(const QString& text);
    void scrollToBottomRequested();

private:
    void append(QString role, QString content);

    AssistantCallable callable_;
    QList<AiMessage> messages_;
    bool sending_ = false;
    bool loadingContext_ = true;
    bool started_ = false;
    std::optional<QString> systemPrompt_;
    QString inputText_;
};

} // namespace orvello
