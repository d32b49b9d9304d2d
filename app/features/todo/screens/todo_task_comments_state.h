#pragma once

#include "app/features/todo/models/todo_task.h"
#include "app/shared/help/help_section.h"
#include "app/features/todo/screens/todo_task_comments_screen.h"
#include "app/shared/media/audio_player.h"
#include "app/shared/media/speech_recogniser.h"
#include "app/shared/media/voice_recorder.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvello {

// What the comments screen asks of the world outside it. The app's one
// forwards to the repositories and the object storage; tests record.
class TodoCommentsBackend {
public:
    using CommentsHandler = std::function<void(const QList<TodoComment>&)>;

    virtual ~TodoCommentsBackend() = default;

    // Empty when nobody is signed in.
    virtual QString currentUserId() const = 0;
    virtual docstore::ListenerRegistration streamComments(QString listId, QString taskId, CommentsHandler onComments) = 0;
    virtual QCoro::Task<QString> addTextComment(QString listId, QString taskId, QString text) = 0;
    virtual QCoro::Task<QString> addVoiceNoteComment(QString audioUrl, QString listId, QString taskId) = 0;
    virtual QCoro::Task<> deleteComment(QString commentId, QString listId, QString taskId) = 0;
    // Uploads the file unchanged, without a content type; its download address.
    virtual QCoro::Task<QString> uploadVoiceNote(QString localFile, QString objectPath) = 0;
    // To every listed member but the sender.
    virtual QCoro::Task<> sendNotice(QStringList memberIds, AppNotification notice) = 0;
};

std::unique_ptr<TodoCommentsBackend> makeTodoCommentsBackend();

// The devices the screen records, plays and dictates with.
struct TodoCommentsMedia {
    std::unique_ptr<VoiceRecorder> recorder;
    std::unique_ptr<AudioPlayer> player;
    std::unique_ptr<SpeechRecogniser> recogniser;
};

TodoCommentsMedia makeTodoCommentsMedia();

struct TodoCommentsPrompts {
    std::function<QCoro::Task<std::optional<bool>>()> confirmDelete;
    std::function<void(BannerRequest request)> showBanner;
};

// The comments screen's data and what it does, without widgets.
class TodoTaskCommentsState : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    TodoTaskCommentsState(TodoCommentsArgs args, std::unique_ptr<TodoCommentsBackend> backend, TodoCommentsMedia media,
        QObject* parent = nullptr);
    // Ends a recording in progress without uploading it and removes its file.
    ~TodoTaskCommentsState() override;

    void setPrompts(TodoCommentsPrompts prompts) { prompts_ = std::move(prompts); }
    // Initialises dictation, follows the comments and the player.
    void start();

    const TodoCommentsArgs& args() const { return args_; }
    const QList<TodoComment>& comments() const { return comments_; }
    QString currentUserId() const { return backend_->currentUserId(); }
    bool isOwn(const TodoComment& comment) const { return comment.createdBy == currentUserId(); }

    const QString& fieldText() const { return fieldText_; }
    // What the user typed; the state never echoes it back.
    void setFieldText(QString text) { fieldText_ = std::move(text); }
    QString fieldHint() const;

    bool speechAvailable() const { return speechAvailable_; }
    bool listening() const { return listening_; }
    bool recording() const { return recording_; }
    int recordedSeconds() const { return recordedSeconds_; }
    bool uploading() const { return uploading_; }
    const std::optional<QString>& loadedNoteId() const { return loadedNoteId_; }
    bool isPlaying(const TodoComment& comment) const { return playing_ && loadedNoteId_ == comment.id; }
    // The one microphone hint for the record button: empty when it may be
    // tried, else "No microphone found".
    QString microphoneHint() const;

    QCoro::Task<> sendTextComment();
    QCoro::Task<> toggleSpeechToText();
    QCoro::Task<> startRecording();
    QCoro::Task<> cancelRecording();
    QCoro::Task<> stopAndSendRecording();
    QCoro::Task<> togglePlayback(TodoComment comment);
    QCoro::Task<> deleteComment(TodoComment comment);

    // One tick of the recording ticker (the timer calls it every second).
    void tickRecording();

    // 7 s: "00:07", 65 s: "01:05", 6,000 s: "100:00".
    static QString recordingLabel(int seconds);
    // "d MMM, HH:mm" in English: "5 Mar, 14:07".
    static QString timeText(const QDateTime& at);
    static std::vector<HelpSection> helpSections();
    // The notice for a new comment; `text` is none for a voice note.
    static AppNotification commentNotice(const TodoCommentsArgs& args, const std::optional<QString>& text);
    // The bar heights of the voice-note player.
    static QList<int> waveformBars();

signals:
    void commentsChanged();
    // Listening, recording, seconds, uploading or speech availability.
    void barChanged();
    void playbackChanged();
    // The state put this text in the field (cleared, dictated, given back).
    void fieldTextReplaced(const QString& text);

private:
    void banner(const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
    void replaceField(const QString& text);
    void sendNoticeInBackground(const std::optional<QString>& text);
    void removeRecordingFile();

    TodoCommentsArgs args_;
    std::shared_ptr<TodoCommentsBackend> backend_;
    std::shared_ptr<VoiceRecorder> recorder_;
    std::shared_ptr<AudioPlayer> player_;
    std::shared_ptr<SpeechRecogniser> recogniser_;
    TodoCommentsPrompts prompts_;
    docstore::ListenerRegistration listener_;
    QList<TodoComment> comments_;
    QString fieldText_;
    bool started_ = false;
    bool speechAvailable_ = false;
    bool listening_ = false;
    bool recording_ = false;
    int recordedSeconds_ = 0;
    QTimer ticker_;
    QString recordingPath_;
    bool uploading_ = false;
    std::optional<QString> loadedNoteId_;
    bool playing_ = false;
};

} // namespace orvello
