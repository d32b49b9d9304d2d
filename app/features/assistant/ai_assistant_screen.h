#pragma once

#include "app/features/assistant/ai_assistant_service.h"

#include <QList>
#include <QWidget>

class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AiAssistantScreenState;

// The chat with the assistant about the app and the user's own data.
class AiAssistantScreen : public QWidget {
    Q_OBJECT
public:
    // Without a callable, questions go to the app's server function.
    explicit AiAssistantScreen(AssistantCallable callable = {}, QWidget* parent = nullptr);
    ~AiAssistantScreen() override;

    AiAssistantScreenState* state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showBody();
    void addNewBubbles();
    void updateInput();
    void fitField();
    void scrollToBottom();
    int bubbleLimit() const;

    AiAssistantScreenState* state_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* bubbleLayout_ = nullptr;
    QList<QWidget*> rows_;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    QToolButton* pasteButton_ = nullptr;
    QToolButton* sendButton_ = nullptr;
    bool replacingField_ = false;
};

} // namespace orvello
