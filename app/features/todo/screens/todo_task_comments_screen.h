#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

// What the task card hands the comments screen.
struct TodoCommentsArgs {
    QString listId;
    QString listName;
    QStringList memberIds; // may include the signed-in user
    QString taskId;
    QString taskTitle;
    qint64 listColor = 0xFF2196F3;
};

class TodoCommentsBackend;
class TodoTaskCommentsState;
struct TodoCommentsMedia;

// The conversation about one task: text comments and voice notes.
class TodoTaskCommentsScreen : public QWidget {
    Q_OBJECT
public:
    // On the app's repositories, storage and audio devices.
    explicit TodoTaskCommentsScreen(TodoCommentsArgs args, QWidget* parent = nullptr);
    TodoTaskCommentsScreen(TodoCommentsArgs args, std::unique_ptr<TodoCommentsBackend> backend, TodoCommentsMedia media,
        QWidget* parent = nullptr);
    ~TodoTaskCommentsScreen() override;

    TodoTaskCommentsState* state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showComments();
    void updateBar();
    void fitField();
    void updatePlayback();
    void scrollToBottom();

    TodoTaskCommentsState* state_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* bubbles_ = nullptr;
    QVBoxLayout* bubbleLayout_ = nullptr;
    // The bubbles shown now, in order (old ones may await deletion).
    QList<QWidget*> bubbleList_;
    QProgressBar* progress_ = nullptr;
    QWidget* inputBar_ = nullptr;
    QWidget* recordingBar_ = nullptr;
    QLabel* recordingLabel_ = nullptr;
    QToolButton* recordButton_ = nullptr;
    QToolButton* dictateButton_ = nullptr;
    QToolButton* sendButton_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    bool replacingField_ = false;
};

} // namespace orvello
