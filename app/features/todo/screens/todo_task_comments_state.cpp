/*
 * Holds the comments of one task and runs what the user can do with them: sending text, dictating,
 * recording, playing and deleting. start() opens the comment stream, and each delivery replaces
 * the whole list, so sending and deleting do not edit it themselves. The work is done in
 * coroutines that share a few flags for recording, uploading, listening and playing, and announce
 * each change by a signal. The owner may destroy the object while one is waiting, so they hold
 * copies of the services they use and check a guarded pointer before touching members again.
 * Dialogs and banners are reached through functions the owner supplies.
 */
#include "app/features/todo/screens/todo_task_comments_state.h"

#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/object_storage.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace orvello {

namespace {

// Works only inside a catch block, where there is a current exception to describe.
QString failureText() { return log::describe(std::current_exception()); }

// Connects the state to the app's repositories and storage. It mostly passes calls on; uploading a
// voice note is the one that combines steps.
class AppTodoCommentsBackend final : public TodoCommentsBackend {
public:
    QString currentUserId() const override { return signedInUserId(); }

    docstore::ListenerRegistration streamComments(QString listId, QString taskId, CommentsHandler onComments) override
    {
        // A failed query keeps the last comments on screen; the log says why.
        return repository_.streamComments(std::move(listId), std::move(taskId), std::move(onComments),
            [](const docstore::StoreError& error) {
                log::logFailure(log::ui(), u"TodoTaskCommentsState.streamComments", error);
            });
    }
    QCoro::Task<QString> addTextComment(QString listId, QString taskId, QString text) override
    {
        return repository_.addTextComment(std::move(listId), std::move(taskId), std::move(text));
    }
    QCoro::Task<QString> addVoiceNoteComment(QString audioUrl, QString listId, QString taskId) override
    {
        return repository_.addVoiceNoteComment(std::move(audioUrl), std::move(listId), std::move(taskId));
    }
    QCoro::Task<> deleteComment(QString commentId, QString listId, QString taskId) override
    {
        return repository_.deleteComment(std::move(commentId), std::move(listId), std::move(taskId));
    }
    QCoro::Task<QString> uploadVoiceNote(QString localFile, QString objectPath) override
    {
        // The shared pointer lives in the coroutine's frame, so the storage stays alive across
        // both awaits.
        const std::shared_ptr<platform::ObjectStorage> storage
            = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
        // Thrown like a failed upload, so stopAndSendRecording() reports both through the same
        // banner.
        if (!storage)
            throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
        static_cast<void>(co_await storage->putFile(objectPath, localFile));
        // The address can be asked for only once the file is stored under that path.
        const QString url = co_await storage->downloadUrl(objectPath);
        co_return url;
    }
    QCoro::Task<> sendNotice(QStringList memberIds, AppNotification notice) override
    {
        // Awaited here and not just returned, so this local object lives until the sending has
        // finished.
        const AppNotificationRepository notices;
        co_await notices.sendToAll(std::move(memberIds), std::move(notice));
    }

private:
    TodoRepository repository_;
};

} // namespace

std::unique_ptr<TodoCommentsBackend> makeTodoCommentsBackend() { return std::make_unique<AppTodoCommentsBackend>(); }

TodoCommentsMedia makeTodoCommentsMedia() { return {makeVoiceRecorder(), makeAudioPlayer(), makeSpeechRecogniser()}; }

// Takes over the services and prepares the timer, but does not listen to any of them before
// start(). Each of the three media devices may be null, and the methods check for that before use.
TodoTaskCommentsState::TodoTaskCommentsState(
    TodoCommentsArgs args, std::unique_ptr<TodoCommentsBackend> backend, TodoCommentsMedia media, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , backend_(std::move(backend))
    , recorder_(std::move(media.recorder))
    , player_(std::move(media.player))
    , recogniser_(std::move(media.recogniser))
{
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &TodoTaskCommentsState::tickRecording);
}

TodoTaskCommentsState::~TodoTaskCommentsState()
{
    // Ends the stream first, so no more comments are delivered to an object being taken apart.
    listener_.remove();
    ticker_.stop();
    // A waiting coroutine may still hold the player and keep it alive beyond this object, so the
    // handler is taken off explicitly.
    if (player_)
        player_->setStateHandler({});
    if (recogniser_ && listening_)
        runInBackground(recogniser_->stop(), u"TodoTaskCommentsState.stopListening"_s);
    // Releasing the recorder ends a recording in progress; nothing of it is
    // uploaded and its file goes with it.
    const bool wasRecording = recording_;
    recorder_.reset();
    if (wasRecording)
        removeRecordingFile();
}

// Safe to call on every show: after the first call the flag makes it return at once, so there is
// one stream and one set of handlers.
void TodoTaskCommentsState::start()
{
    if (started_)
        return;
    started_ = true;
    QPointer<TodoTaskCommentsState> self(this);

    if (recogniser_) {
        // The recogniser can stop by itself, through an error or the end of speech. Both handlers
        // then clear the flag, and they do nothing if dictation was already off, which avoids
        // needless updates.
        const auto onError = [self](const QString&) {
            if (self && self->listening_) {
                self->listening_ = false;
                emit self->barChanged();
            }
        };
        const auto onStatus = [self](const QString& status) {
            if (self && self->listening_ && (status == QLatin1String("done") || status == QLatin1String("notListening"))) {
                self->listening_ = false;
                emit self->barChanged();
            }
        };
        // This coroutine gets everything as parameters and captures nothing. The lambda object is
        // gone at the end of this statement, and captures would go with it, while parameters are
        // kept in the coroutine's own frame.
        runInBackground(
            [](QPointer<TodoTaskCommentsState> me, std::shared_ptr<SpeechRecogniser> recogniser,
                SpeechRecogniser::TextHandler err, SpeechRecogniser::TextHandler status) -> QCoro::Task<> {
                const bool available = co_await recogniser->initialise(std::move(err), std::move(status));
                if (!me)
                    co_return;
                me->speechAvailable_ = available;
                emit me->barChanged();
            }(self, recogniser_, onError, onStatus),
            u"TodoTaskCommentsState.initSpeech"_s);
    }

    // Each call brings the full list, which replaces the old one. This is how the user's own new
    // and deleted comments reach the screen.
    listener_ = backend_->streamComments(args_.listId, args_.taskId, [self](const QList<TodoComment>& comments) {
        if (!self)
            return;
        self->comments_ = comments;
        emit self->commentsChanged();
    });

    if (player_) {
        player_->setStateHandler([self](AudioPlayerState state) {
            if (!self)
                return;
            // A paused note keeps its id as the loaded one, so the next tap resumes it. A finished
            // or stopped note loses it, so the next tap plays from the beginning.
            self->playing_ = state == AudioPlayerState::playing;
            if (state == AudioPlayerState::completed || state == AudioPlayerState::stopped)
                self->loadedNoteId_.reset();
            emit self->playbackChanged();
        });
    }
}

QString TodoTaskCommentsState::fieldHint() const
{
    return listening_ ? QStringLiteral("Listening\u2026") : QStringLiteral("Add a comment\u2026");
}

QString TodoTaskCommentsState::microphoneHint() const
{
    // Only a missing microphone gives a hint. Denied access is reported when the user tries to
    // record.
    if (recorder_ && recorder_->microphoneAccess() == MicrophoneAccess::noMicrophone)
        return QStringLiteral("No microphone found");
    return {};
}

// Without a banner function the message is dropped silently.
void TodoTaskCommentsState::banner(const QString& text, std::chrono::milliseconds duration)
{
    if (prompts_.showBanner)
        prompts_.showBanner(BannerRequest{text, duration, std::nullopt});
}

// Used whenever the text changes from this side, by dictation or sending. The stored text is set
// before the signal, so it is already current when the view reacts.
void TodoTaskCommentsState::replaceField(const QString& text)
{
    fieldText_ = text;
    emit fieldTextReplaced(text);
}

// A missing text marks a voice note. For a task called Milk, a text comment gives the title New
// comment on "Milk" with the text as body. The ids in the data say which task the notice is about.
AppNotification TodoTaskCommentsState::commentNotice(const TodoCommentsArgs& args, const std::optional<QString>& text)
{
    AppNotification notice;
    notice.type = QStringLiteral("todo_comment_added");
    const QString quotedTitle = u'"' + args.taskTitle + u'"';
    notice.title = (text ? QStringLiteral("New comment on ") : QStringLiteral("New voice note on ")) + quotedTitle;
    notice.body = text ? *text : QStringLiteral("Voice note added");
    notice.data[QStringLiteral("listId")] = args.listId;
    notice.data[QStringLiteral("listName")] = args.listName;
    notice.data[QStringLiteral("taskId")] = args.taskId;
    return notice;
}

void TodoTaskCommentsState::sendNoticeInBackground(const std::optional<QString>& text)
{
    // Alone on the list there is nobody to tell.
    if (args_.memberIds.size() <= 1)
        return;
    runInBackground(backend_->sendNotice(args_.memberIds, commentNotice(args_, text)), u"TodoTaskCommentsState.notify"_s);
}

// Sends the trimmed text, and does nothing for one of only spaces. Dictation is stopped first, so
// that later words do not land in the emptied field.
QCoro::Task<> TodoTaskCommentsState::sendTextComment()
{
    QPointer<TodoTaskCommentsState> self(this);
    const QString text = fieldText_.trimmed();
    if (text.isEmpty())
        co_return;
    // A copy of the shared pointer keeps the backend alive until the send has finished, even if
    // this object is destroyed meanwhile.
    const std::shared_ptr<TodoCommentsBackend> backend = backend_;
    if (listening_) {
        const std::shared_ptr<SpeechRecogniser> recogniser = recogniser_;
        co_await recogniser->stop();
        if (!self)
            co_return;
        listening_ = false;
        emit barChanged();
    }
    // The untrimmed text is kept so that a failed send can put back the field as it was. The field
    // is emptied before the wait, which leaves it free for the next comment.
    const QString typed = fieldText_;
    replaceField(QString());
    try {
        // The returned value is not needed, as the stream brings the new comment with its id.
        static_cast<void>(co_await backend->addTextComment(args_.listId, args_.taskId, text));
    } catch (...) {
        const QString failure = failureText();
        if (!self)
            co_return;
        // What was typed is not lost: it goes back for another try, unless
        // the user has started a new one meanwhile.
        if (fieldText_.isEmpty())
            replaceField(typed);
        banner(QStringLiteral("Could not send: ") + failure);
        co_return;
    }
    if (!self)
        co_return;
    // Reached only after the comment was stored, so members are not told of one that failed.
    sendNoticeInBackground(text);
}

// One button both starts and stops. The stopping branch comes first and does not look at
// speechAvailable_.
QCoro::Task<> TodoTaskCommentsState::toggleSpeechToText()
{
    QPointer<TodoTaskCommentsState> self(this);
    const std::shared_ptr<SpeechRecogniser> recogniser = recogniser_;
    if (!recogniser)
        co_return;
    if (listening_) {
        co_await recogniser->stop();
        if (!self)
            co_return;
        listening_ = false;
        emit barChanged();
        co_return;
    }
    if (!speechAvailable_)
        co_return;
    // Set before listening begins, because the error and status handlers ignore anything that
    // arrives while the flag is off.
    listening_ = true;
    emit barChanged();
    SpeechListenOptions options;
    // Debian ships no British English model; the recogniser hears US English.
    options.locale = QStringLiteral("en_GB");
    options.listenForSeconds = 60;
    options.pauseForSeconds = 5;
    options.partialResults = true;
    // Each result replaces the whole field instead of being added to it, so a fuller partial
    // result takes the place of the one before.
    const SpeechRecogniser::TextHandler onResult = [self](const QString& words) {
        if (self)
            self->replaceField(words);
    };
    co_await recogniser->listen(options, onResult);
}

// Checks what can be known beforehand, then starts the recorder. The members are changed only
// after that has succeeded, so a failure leaves no half-started recording to undo.
QCoro::Task<> TodoTaskCommentsState::startRecording()
{
    QPointer<TodoTaskCommentsState> self(this);
    const std::shared_ptr<VoiceRecorder> recorder = recorder_;
    if (!recorder || recording_)
        co_return;
    const MicrophoneAccess access = recorder->microphoneAccess();
    if (access == MicrophoneAccess::noMicrophone) {
        banner(QStringLiteral("No microphone found"));
        co_return;
    }
    if (access == MicrophoneAccess::denied) {
        banner(QStringLiteral("Microphone permission required"));
        co_return;
    }
    // The time in milliseconds keeps the names of successive recordings apart, as in
    // voice_note_1700000000000.m4a.
    const QString path = QDir::tempPath() + QStringLiteral("/voice_note_")
        + QString::number(Clock::now().toMSecsSinceEpoch()) + QStringLiteral(".m4a");
    QString failure;
    bool denied = false;
    try {
        co_await recorder->start(path, VoiceRecordingSettings{});
    } catch (const platform::ServiceError& e) {
        // Permission may also be refused at the start itself, after the check above let it
        // through; it then gets the same message.
        denied = e.code() == QLatin1String("permission-denied");
        failure = e.message();
    } catch (...) {
        failure = failureText();
    }
    // The flag is tested as well because a refusal may come with an empty message, which would
    // otherwise pass for success.
    if (!failure.isEmpty() || denied) {
        // Removes whatever the recorder may have begun to write.
        QFile::remove(path);
        if (self)
            banner(denied ? QStringLiteral("Microphone permission required") : QStringLiteral("Could not record: ") + failure);
        co_return;
    }
    if (!self)
        co_return;
    recordingPath_ = path;
    recording_ = true;
    recordedSeconds_ = 0;
    ticker_.start();
    emit barChanged();
}

// Counts timer ticks and does not measure the clock. The check catches a tick that arrives when no
// recording is running.
void TodoTaskCommentsState::tickRecording()
{
    if (!recording_)
        return;
    ++recordedSeconds_;
    emit barChanged();
}

// Clearing the path makes a second call do nothing.
void TodoTaskCommentsState::removeRecordingFile()
{
    if (!recordingPath_.isEmpty())
        QFile::remove(recordingPath_);
    recordingPath_.clear();
}

QCoro::Task<> TodoTaskCommentsState::cancelRecording()
{
    QPointer<TodoTaskCommentsState> self(this);
    const std::shared_ptr<VoiceRecorder> recorder = recorder_;
    ticker_.stop();
    // Copied before the wait, since the member cannot be read afterwards if this object is gone.
    const QString started = recordingPath_;
    const std::optional<QString> written = co_await recorder->stop();
    // Nothing of a cancelled recording is kept.
    if (written)
        QFile::remove(*written);
    // The recorder may report no file, or a path other than the requested one, so both are
    // removed.
    if (!started.isEmpty())
        QFile::remove(started);
    if (!self)
        co_return;
    recordingPath_.clear();
    // Cleared only after the recorder has stopped, so no new recording can begin while the old one
    // is closing.
    recording_ = false;
    recordedSeconds_ = 0;
    emit barChanged();
}

// Stops the recorder, uploads the file and adds the comment. If the owner goes away before the
// recorder has stopped, the recording is dropped; once the upload is under way, it is carried
// through.
QCoro::Task<> TodoTaskCommentsState::stopAndSendRecording()
{
    QPointer<TodoTaskCommentsState> self(this);
    const std::shared_ptr<VoiceRecorder> recorder = recorder_;
    const std::shared_ptr<TodoCommentsBackend> backend = backend_;
    // The upload can outlast this object, so it works from copies of the ids and not from the
    // members.
    const TodoCommentsArgs args = args_;
    ticker_.stop();
    const QString started = recordingPath_;
    const std::optional<QString> written = co_await recorder->stop();
    if (!self) {
        if (written)
            QFile::remove(*written);
        co_return;
    }
    recordingPath_.clear();
    // Both flags change before the signal, so the view goes from recording to uploading in one
    // step.
    recording_ = false;
    uploading_ = true;
    emit barChanged();
    // The recorder produced nothing to send, so the uploading flag is taken back and no banner is
    // shown.
    if (!written) {
        if (!started.isEmpty())
            QFile::remove(started);
        uploading_ = false;
        emit barChanged();
        co_return;
    }
    QString failure;
    try {
        const QString uid = backend->currentUserId();
        if (uid.isEmpty())
            throw NoUserLoggedInError(u"No user signed in"_s);
        const QString objectPath = QStringLiteral("todo_voice_notes/%1/%2/%3/%4.m4a")
                                       .arg(uid, args.listId, args.taskId)
                                       .arg(Clock::now().toMSecsSinceEpoch());
        // Uploaded first, so that no comment is added for a recording that failed to arrive.
        const QString url = co_await backend->uploadVoiceNote(*written, objectPath);
        static_cast<void>(co_await backend->addVoiceNoteComment(url, args.listId, args.taskId));
    } catch (...) {
        failure = failureText();
    }
    // Uploaded or not, the recording is not kept on this machine.
    QFile::remove(*written);
    if (!self)
        co_return;
    // Passing no text makes the notice one for a voice note.
    if (failure.isEmpty())
        sendNoticeInBackground(std::nullopt);
    else
        banner(QStringLiteral("Upload failed: ") + failure);
    uploading_ = false;
    emit barChanged();
}

// Tapping the loaded note pauses or resumes it; tapping another stops the current one and loads
// the new.
QCoro::Task<> TodoTaskCommentsState::togglePlayback(TodoComment comment)
{
    QPointer<TodoTaskCommentsState> self(this);
    const std::shared_ptr<AudioPlayer> player = player_;
    if (!player)
        co_return;
    if (loadedNoteId_ == comment.id) {
        if (playing_)
            player->pause();
        else
            player->resume();
        co_return;
    }
    const QString address = comment.audioUrl.value_or(QString());
    // Stopping may report the stopped state, which clears loadedNoteId_. That is why the new id is
    // set only after this wait.
    co_await player->stop();
    if (!self)
        co_return;
    if (address.isEmpty()) {
        // Nothing to play: a voice note whose recording never arrived.
        banner(QStringLiteral("This voice note has no recording"));
        co_return;
    }
    // Set before playing starts, so a second tap during loading goes to the pause or resume branch
    // and does not load the note again.
    loadedNoteId_ = comment.id;
    emit playbackChanged();
    try {
        co_await player->play(address);
    } catch (...) {
        const QString failure = failureText();
        if (!self)
            co_return;
        // Forgetting the id makes the next tap a fresh attempt instead of a resume.
        loadedNoteId_.reset();
        emit playbackChanged();
        banner(QStringLiteral("Could not play: ") + failure);
    }
}

// Checks ownership itself and does not rely on the view having done so. Without a way to ask,
// nothing is deleted.
QCoro::Task<> TodoTaskCommentsState::deleteComment(TodoComment comment)
{
    QPointer<TodoTaskCommentsState> self(this);
    const std::shared_ptr<TodoCommentsBackend> backend = backend_;
    if (!isOwn(comment) || !prompts_.confirmDelete)
        co_return;
    // The copy keeps the function and what it captured alive while the dialog is open, even if
    // this object and its prompts are gone by then.
    const auto confirm = prompts_.confirmDelete;
    const std::optional<bool> answer = co_await confirm();
    // No answer counts as a no. The object is checked too, since the ids used below are its
    // members.
    if (!answer || !*answer || !self)
        co_return;
    try {
        co_await backend->deleteComment(comment.id, args_.listId, args_.taskId);
    } catch (...) {
        const QString failure = failureText();
        if (self)
            banner(QStringLiteral("Could not delete: ") + failure);
    }
}

// 75 seconds give 01:15 and a negative count gives 00:00. Minutes run on past an hour, so 3700
// seconds give 61:40.
QString TodoTaskCommentsState::recordingLabel(int seconds)
{
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The locale is fixed, so the month names do not follow the system's language: an afternoon in
// March reads like 5 Mar, 14:07 in local time.
QString TodoTaskCommentsState::timeText(const QDateTime& at)
{
    static const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    return english.toString(at.toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

QList<int> TodoTaskCommentsState::waveformBars()
{
    QList<int> bars;
    // The test for multiples of three comes first, so index 3 gives 18 although it is odd. The
    // heights run 18, 8, 12, 18, 12, 8 and then repeat. They are decoration and are not taken from
    // the recording.
    for (int i = 0; i < 20; ++i)
        bars << (i % 3 == 0 ? 18 : (i % 2 == 1 ? 8 : 12));
    return bars;
}

// Depends on no comment or device, so the screen can hand it to its header while it is still being
// built.
std::vector<HelpSection> TodoTaskCommentsState::helpSections()
{
    return {
        {u"chat"_s, u"Text Comments"_s,
            u"Type a comment in the text field at the bottom and tap Send. Comments are shown in "
            u"conversation-bubble style, newest at the bottom."_s},
        {u"mic"_s, u"Voice to Text"_s,
            u"Tap the microphone icon to start speech recognition. Speak your comment and the text is inserted "
            u"into the input field ready to edit and send."_s},
        {u"graphic_eq"_s, u"Voice Notes"_s,
            u"Tap the audio-wave icon to record a voice note. A timer shows the recording duration. Tap stop when "
            u"done \u2014 the note is uploaded and appears as a playable audio bubble in the conversation."_s},
        {u"play_circle"_s, u"Playing Back Voice Notes"_s,
            u"Tap the play button on a voice note bubble to listen to it. Tap again to pause. The waveform bar "
            u"indicates it is a recorded audio comment."_s},
        {u"delete"_s, u"Deleting Comments"_s,
            u"Long-press a comment bubble to delete it. Text and voice note comments can both be deleted this "
            u"way."_s},
    };
}

} // namespace orvello
