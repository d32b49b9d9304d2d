// The comments screen's state on recorded services and stand-in audio
// devices: sending, dictation, recording and its files, playback, deletion.
#include "app/features/todo/screens/todo_task_comments_state.h"
#include "app/shared/utils/clock.h"

#include "tests/support/fake_media.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace orvello;
using testing_support::await;
using testing_support::FakeMedia;

namespace {

// Drives the state behind the comments screen without any widgets. Its backend writes what it is
// asked into a shared log, and the media log both records device calls and lets a test play the
// device by calling its callbacks. The fixture's make builds log, media and state, sets the
// prompts and only then starts the state, which subscribes at once. The call list therefore
// already holds one "stream" entry when a test begins, and a size of one later means that no other
// service call was logged. Tests await a method of the state and then read the logs, the banners
// and the state itself.
struct CommentsLog {
    // One line for each call that got through, in order. A failed text or upload leaves no line,
    // and notices go into the two lists below instead.
    QStringList calls;
    QList<AppNotification> notices;
    // Runs in step with notices: the entry at an index holds the recipients of the notice at that
    // index.
    QList<QStringList> noticeMembers;
    TodoCommentsBackend::CommentsHandler onComments;
    // Read again on each request, so clearing it mid-test stands for nobody being signed in.
    QString me = QStringLiteral("ada");
    bool addFails = false;
    bool uploadFails = false;
    QString uploadedFile;
    QByteArray uploadedBytes;
};

// Keeps only a shared pointer to the log, so the test can still read it after the backend has been
// handed to the state and destroyed with it.
class CommentsRecordingBackend : public TodoCommentsBackend {
public:
    explicit CommentsRecordingBackend(std::shared_ptr<CommentsLog> log)
        : log_(std::move(log))
    {
    }
    QString currentUserId() const override { return log_->me; }
    docstore::ListenerRegistration streamComments(QString listId, QString taskId, CommentsHandler onComments) override
    {
        log_->calls << QStringLiteral("stream ") + listId + u'/' + taskId;
        log_->onComments = std::move(onComments);
        return {};
    }
    QCoro::Task<QString> addTextComment(QString, QString, QString text) override
    {
        // Thrown inside a coroutine, so the error surfaces where the state awaits the call. It
        // comes before the log line, so a failed send leaves no trace in the calls.
        if (log_->addFails)
            throw std::runtime_error("unavailable: the store cannot be reached");
        log_->calls << QStringLiteral("text ") + text;
        co_return QStringLiteral("c-new");
    }
    QCoro::Task<QString> addVoiceNoteComment(QString audioUrl, QString, QString) override
    {
        log_->calls << QStringLiteral("voice ") + audioUrl;
        co_return QStringLiteral("v-new");
    }
    QCoro::Task<> deleteComment(QString commentId, QString, QString) override
    {
        log_->calls << QStringLiteral("delete ") + commentId;
        co_return;
    }
    QCoro::Task<QString> uploadVoiceNote(QString localFile, QString objectPath) override
    {
        // Noted before the failure check, so the file name and bytes are known even for an upload
        // that fails.
        log_->uploadedFile = localFile;
        QFile file(localFile);
        // The bytes are read during the upload because the state removes the temporary file
        // afterwards, and a test could not read it then.
        if (file.open(QIODevice::ReadOnly))
            log_->uploadedBytes = file.readAll();
        if (log_->uploadFails)
            throw std::runtime_error("io-error: the disk is full");
        log_->calls << QStringLiteral("upload ") + objectPath;
        // The address is made from the object path, so the later "voice" line shows whether the
        // state passed on what the upload returned.
        co_return QStringLiteral("https://files.example/") + objectPath;
    }
    QCoro::Task<> sendNotice(QStringList memberIds, AppNotification notice) override
    {
        log_->noticeMembers << memberIds;
        log_->notices << notice;
        co_return;
    }

private:
    std::shared_ptr<CommentsLog> log_;
};

// A voice note's address ends in its id, so "v1" plays v1.m4a and the player's log tells two notes
// apart.
TodoComment commentsStateComment(const char* id, const char* by, bool voice = false)
{
    TodoComment c;
    c.id = QString::fromLatin1(id);
    c.createdBy = QString::fromLatin1(by);
    c.createdAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    c.isVoiceNote = voice;
    if (voice)
        c.audioUrl = QStringLiteral("https://files.example/") + c.id + QStringLiteral(".m4a");
    else
        c.text = QStringLiteral("Hello");
    return c;
}

// Holds a started state for the members ada, bea and cy. Ada is signed in and deletions are
// confirmed unless a test changes that.
class CommentsStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed before the state exists because recording and object names are made from the
        // clock, and the tests expect exact names.
        Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1741183620000));
        make({QStringLiteral("ada"), QStringLiteral("bea"), QStringLiteral("cy")});
    }
    void TearDown() override
    {
        // The state goes first, so its clean-up still runs under the fixed clock.
        state.reset();
        Clock::reset();
    }

    // May be called again within a test for other members. Log and media start afresh, but banners
    // and confirmations carry over.
    void make(QStringList members)
    {
        // Destroys the old state before the log and media it was built on are replaced.
        state.reset();
        log = std::make_shared<CommentsLog>();
        media = FakeMedia();
        TodoCommentsArgs args{QStringLiteral("list1"), QStringLiteral("Chores"), std::move(members),
            QStringLiteral("task1"), QStringLiteral("Bins"), 0xFF4CAF50};
        state = std::make_unique<TodoTaskCommentsState>(std::move(args),
            std::make_unique<CommentsRecordingBackend>(log),
            TodoCommentsMedia{media.recorder(), media.player(), media.recogniser()});
        TodoCommentsPrompts prompts;
        // Counts each question and answers with confirmAnswer as it stands at that moment.
        prompts.confirmDelete = [this]() -> QCoro::Task<std::optional<bool>> {
            ++confirmations;
            std::optional<bool> answer = confirmAnswer;
            co_return answer;
        };
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        // The prompts are in place before start, so nothing the state does from then on finds them
        // missing.
        state->setPrompts(std::move(prompts));
        state->start();
        // Waits up to a second for the recogniser's answer without checking that it came; a test
        // that depends on it asserts it.
        testing_support::waitUntil([&] { return state->speechAvailable() == media.log->speechAvailable; }, 1000);
    }

    // Settles the notices sent without waiting.
    void settle() { QCoreApplication::processEvents(); }

    std::shared_ptr<CommentsLog> log;
    FakeMedia media;
    std::unique_ptr<TodoTaskCommentsState> state;
    QStringList banners;
    // True confirms, false declines, and no value means the dialog was dismissed.
    std::optional<bool> confirmAnswer = true;
    int confirmations = 0;
};

// ---- Text comments ----

TEST_F(CommentsStateTest, FollowsTheTasksCommentsAndTellsOwnFromOthers)
{
    EXPECT_EQ(log->calls, QStringList{"stream list1/task1"});
    EXPECT_TRUE(state->comments().isEmpty());
    // Counts signals, not comments: a delivery of two comments must give one change.
    int changes = 0;
    QObject::connect(state.get(), &TodoTaskCommentsState::commentsChanged, [&] { ++changes; });
    log->onComments({commentsStateComment("a", "ada"), commentsStateComment("b", "bea")});
    ASSERT_EQ(state->comments().size(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(state->isOwn(state->comments()[0]));
    EXPECT_FALSE(state->isOwn(state->comments()[1]));
    EXPECT_EQ(TodoTaskCommentsState::timeText(state->comments()[0].createdAt), "5 Mar, 14:07");
}

TEST_F(CommentsStateTest, SendsTheTrimmedTextAndTellsTheOtherMembers)
{
    // Spaces and a line break only, which trim to nothing.
    state->setFieldText(QStringLiteral("   \n "));
    await(state->sendTextComment());
    EXPECT_EQ(log->calls.size(), 1) << "blank text is not sent";
    EXPECT_EQ(state->fieldText(), "   \n ") << "and stays in the field";

    QStringList replaced;
    // Connected before the next text is set. The single empty string expected below therefore
    // shows that the state reports the field being cleared on sending but does not echo text set
    // through setFieldText.
    QObject::connect(state.get(), &TodoTaskCommentsState::fieldTextReplaced, [&](const QString& t) { replaced << t; });
    state->setFieldText(QStringLiteral("  Done by Friday  "));
    await(state->sendTextComment());
    // The send does not wait for its notice, so the event loop must run once before the notices
    // are read.
    settle();
    EXPECT_EQ(log->calls.last(), "text Done by Friday");
    EXPECT_EQ(replaced, QStringList{QString()});
    ASSERT_EQ(log->notices.size(), 1);
    const AppNotification& notice = log->notices.first();
    EXPECT_EQ(notice.type, "todo_comment_added");
    EXPECT_EQ(notice.title, "New comment on \"Bins\"");
    EXPECT_EQ(notice.body, "Done by Friday");
    EXPECT_EQ(notice.data.at(QStringLiteral("listId")).toString(), "list1");
    EXPECT_EQ(notice.data.at(QStringLiteral("listName")).toString(), "Chores");
    EXPECT_EQ(notice.data.at(QStringLiteral("taskId")).toString(), "task1");
    // The state hands over the full member list, author included. Leaving the author out happens
    // further on, which the store tests check.
    EXPECT_EQ(log->noticeMembers.first(), (QStringList{"ada", "bea", "cy"}));
}

TEST_F(CommentsStateTest, NoNoticeWhenTheAuthorIsTheOnlyMember)
{
    // No members and only the author both mean there is nobody to tell. Each round rebuilds the
    // fixture, so the second starts with an empty notice list.
    for (const QStringList& members : {QStringList{}, QStringList{QStringLiteral("ada")}}) {
        make(members);
        state->setFieldText(QStringLiteral("Note to self"));
        await(state->sendTextComment());
        settle();
        EXPECT_EQ(log->calls.last(), "text Note to self");
        EXPECT_TRUE(log->notices.isEmpty()) << members.size();
    }
}

TEST_F(CommentsStateTest, AFailedSendGivesTheTextBackWithTheReason)
{
    log->addFails = true;
    state->setFieldText(QStringLiteral("Bins are out"));
    // Returns normally although the backend throws: the state catches the error and turns it into
    // a banner.
    await(state->sendTextComment());
    settle();
    EXPECT_EQ(state->fieldText(), "Bins are out");
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners.first().startsWith("Could not send: ")) << banners.first().toStdString();
    EXPECT_TRUE(banners.first().contains("the store cannot be reached"));
    EXPECT_TRUE(log->notices.isEmpty());
}

// ---- Dictation ----

TEST_F(CommentsStateTest, DictationReplacesTheFieldAndEndsOnItsStatusOrAnError)
{
    // Toggling does nothing when speech is unavailable, so the rest of the test would have no
    // meaning.
    ASSERT_TRUE(state->speechAvailable());
    state->setFieldText(QStringLiteral("typed before"));
    await(state->toggleSpeechToText());
    EXPECT_TRUE(state->listening());
    EXPECT_EQ(state->fieldHint(), "Listening\u2026");
    // The options handed to the recogniser: British English, at most 60 seconds in all, ending
    // after a pause of 5, with partial results so that words appear while they are spoken.
    EXPECT_EQ(media.log->listenOptions.locale, "en_GB");
    EXPECT_EQ(media.log->listenOptions.listenForSeconds, 60);
    EXPECT_EQ(media.log->listenOptions.pauseForSeconds, 5);
    EXPECT_TRUE(media.log->listenOptions.partialResults);

    // Each result holds the whole phrase so far and replaces the field. "typed before" becomes
    // "put the" and then "put the bins out", with nothing appended.
    media.log->onResult(QStringLiteral("put the"));
    media.log->onResult(QStringLiteral("put the bins out"));
    EXPECT_EQ(state->fieldText(), "put the bins out");

    // Statuses also arrive while dictation is running, so only an ending one such as "done" may
    // switch it off.
    media.log->onStatus(QStringLiteral("listening"));
    EXPECT_TRUE(state->listening());
    media.log->onStatus(QStringLiteral("done"));
    EXPECT_FALSE(state->listening());
    EXPECT_EQ(state->fieldHint(), "Add a comment\u2026");

    await(state->toggleSpeechToText());
    // An error must end listening as well, or the button would stay in its stop mode with nothing
    // running.
    media.log->onError(QStringLiteral("error_no_match"));
    EXPECT_FALSE(state->listening());

    // The button toggles it off again.
    await(state->toggleSpeechToText());
    await(state->toggleSpeechToText());
    EXPECT_FALSE(state->listening());
    EXPECT_EQ(media.log->calls.last(), "stopListening");
}

TEST_F(CommentsStateTest, SendingWhileDictatingStopsTheRecogniserFirst)
{
    await(state->toggleSpeechToText());
    media.log->onResult(QStringLiteral("call the plumber"));
    await(state->sendTextComment());
    EXPECT_FALSE(state->listening());
    // The exact list shows that sending stops the recogniser once, so no late result can refill
    // the emptied field.
    EXPECT_EQ(media.log->calls, (QStringList{"listen", "stopListening"}));
    EXPECT_EQ(log->calls.last(), "text call the plumber");
}

TEST_F(CommentsStateTest, WithoutAModelOrMicrophoneThereIsNoDictation)
{
    // The state is built by hand below because make would replace the media and lose this setting.
    media.log->speechAvailable = false;
    state.reset();
    auto freshLog = std::make_shared<CommentsLog>();
    TodoCommentsArgs args{QStringLiteral("l"), QStringLiteral("L"), {}, QStringLiteral("t"), QStringLiteral("T")};
    TodoTaskCommentsState quiet(
        args, std::make_unique<CommentsRecordingBackend>(freshLog), {media.recorder(), media.player(), media.recogniser()});
    quiet.start();
    // Gives an availability answer the chance to arrive, so the check does not merely see the
    // starting value.
    QCoreApplication::processEvents();
    EXPECT_FALSE(quiet.speechAvailable());
    // Called although the screen hides the button: the state itself must refuse to listen.
    await(quiet.toggleSpeechToText());
    EXPECT_FALSE(quiet.listening());
    EXPECT_FALSE(media.log->calls.contains("listen"));
}

// ---- Recording ----

TEST_F(CommentsStateTest, RecordingLabelIsMinutesAndSecondsUncapped)
{
    // 65 seconds are one minute and five, "01:05". 6000 seconds are 100 minutes, shown as "100:00"
    // because minutes do not roll over into hours.
    const std::pair<int, const char*> cases[] = {{0, "00:00"}, {7, "00:07"}, {65, "01:05"}, {6000, "100:00"}};
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(TodoTaskCommentsState::recordingLabel(seconds), label) << seconds;
}

TEST_F(CommentsStateTest, MicrophoneProblemsSayWhyAndStayInInputMode)
{
    // Access, whether starting fails, and the expected banner. The last row passes the first check
    // and fails only on starting, yet must read like a plain refusal.
    const std::tuple<MicrophoneAccess, bool, const char*> cases[] = {
        {MicrophoneAccess::denied, false, "Microphone permission required"},
        {MicrophoneAccess::noMicrophone, false, "No microphone found"},
        {MicrophoneAccess::granted, true, "Microphone permission required"}, // refused once asked
    };
    // The same state goes through all rows, so a failed attempt must leave it ready for the next
    // one.
    for (const auto& [access, startFails, text] : cases) {
        banners.clear();
        media.log->access = access;
        media.log->startFails = startFails;
        await(state->startRecording());
        EXPECT_FALSE(state->recording());
        EXPECT_EQ(banners, QStringList{QString::fromUtf8(text)});
    }
    // The loop ended with access granted, so the hint must follow the access as it is now and not
    // the last failure.
    media.log->access = MicrophoneAccess::noMicrophone;
    EXPECT_EQ(state->microphoneHint(), "No microphone found");
}

TEST_F(CommentsStateTest, RecordsWithTheVoiceNoteSettingsAndCountsSeconds)
{
    await(state->startRecording());
    ASSERT_TRUE(state->recording());
    // The temporary name carries the clock's milliseconds at the start of the recording.
    EXPECT_EQ(media.log->recordingPath, QDir::tempPath() + "/voice_note_1741183620000.m4a");
    EXPECT_EQ(media.log->settings.bitRate, 128000);
    EXPECT_EQ(media.log->settings.sampleRate, 44100);
    EXPECT_EQ(media.log->settings.channels, 2);
    EXPECT_EQ(TodoTaskCommentsState::recordingLabel(state->recordedSeconds()), "00:00");
    // Ticks by hand in place of 65 real seconds.
    for (int i = 0; i < 65; ++i)
        state->tickRecording();
    EXPECT_EQ(TodoTaskCommentsState::recordingLabel(state->recordedSeconds()), "01:05");
    // Ends the recording so that its file does not stay behind in the temporary folder.
    await(state->cancelRecording());
}

TEST_F(CommentsStateTest, CancellingUploadsNothingAndRemovesTheFile)
{
    await(state->startRecording());
    const QString path = media.log->recordingPath;
    ASSERT_TRUE(QFile::exists(path));
    // Brings the count to 1, so the zero expected after cancelling shows a real reset.
    state->tickRecording();
    await(state->cancelRecording());
    EXPECT_FALSE(state->recording());
    EXPECT_EQ(state->recordedSeconds(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(log->calls.size(), 1) << log->calls.join(", ").toStdString();
}

TEST_F(CommentsStateTest, SavingUploadsToTheNotesPathCommentsAndTellsTheOthers)
{
    await(state->startRecording());
    const QString path = media.log->recordingPath;
    // Moves the clock on 60 seconds between start and save. The local file keeps the first time in
    // its name while the object below carries the second, so the object is named by the moment of
    // saving.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1741183680000));
    await(state->stopAndSendRecording());
    settle();
    EXPECT_FALSE(state->recording());
    EXPECT_FALSE(state->uploading());
    EXPECT_EQ(log->uploadedFile, path);
    EXPECT_EQ(log->uploadedBytes, "fake m4a bytes") << "uploaded unchanged";
    // The object path is built from author, list, task and the time of saving, in that order.
    const QString object = QStringLiteral("todo_voice_notes/ada/list1/task1/1741183680000.m4a");
    // Skips the "stream" entry. The upload must come first because the comment stores the address
    // it returns.
    EXPECT_EQ(log->calls.mid(1), (QStringList{"upload " + object, "voice https://files.example/" + object}));
    ASSERT_EQ(log->notices.size(), 1);
    EXPECT_EQ(log->notices.first().title, "New voice note on \"Bins\"");
    EXPECT_EQ(log->notices.first().body, "Voice note added");
    EXPECT_FALSE(QFile::exists(path)) << "the temporary recording goes after the upload";
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(CommentsStateTest, AFailedUploadSaysSoAndKeepsNoFile)
{
    log->uploadFails = true;
    await(state->startRecording());
    const QString path = media.log->recordingPath;
    // Completes without throwing; the failure is reported only through the banner.
    await(state->stopAndSendRecording());
    settle();
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners.first().startsWith("Upload failed: "));
    EXPECT_TRUE(banners.first().contains("the disk is full"));
    EXPECT_FALSE(state->uploading());
    // The temporary file goes after a failed upload too, so the recording cannot be sent again.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(log->notices.isEmpty());

    // Nobody signed in: the same banner, nothing uploaded.
    banners.clear();
    log->uploadFails = false;
    // The object path needs a user id, so saving has to fail before the backend is asked to
    // upload.
    log->me.clear();
    await(state->startRecording());
    await(state->stopAndSendRecording());
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners.first().startsWith("Upload failed: "));
    // Covers both halves of the test, since the failed upload above left no line in the log
    // either.
    EXPECT_FALSE(log->calls.join(" ").contains("upload"));
}

TEST_F(CommentsStateTest, ARecorderThatWroteNothingEndsTheSaveQuietly)
{
    // The recorder starts and stops normally but leaves no recording, so there is nothing to
    // upload and nothing to report.
    media.log->writesNothing = true;
    await(state->startRecording());
    await(state->stopAndSendRecording());
    EXPECT_FALSE(state->uploading());
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_EQ(log->calls.size(), 1);
}

TEST_F(CommentsStateTest, ClosingWhileRecordingReleasesTheRecorderAndItsFile)
{
    await(state->startRecording());
    const QString path = media.log->recordingPath;
    ASSERT_TRUE(QFile::exists(path));
    // Destroys the state in the middle of a recording, as closing the screen would. No event loop
    // runs before the checks, so the destructor itself must release the recorder and remove the
    // file.
    state.reset();
    EXPECT_TRUE(media.log->recorderDestroyed);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(log->calls.size(), 1) << "nothing uploaded";
}

// ---- Playback ----

TEST_F(CommentsStateTest, OneNotePlaysAtATimeAndPausesInPlace)
{
    const TodoComment first = commentsStateComment("v1", "bea", true);
    const TodoComment second = commentsStateComment("v2", "ada", true);
    await(state->togglePlayback(first));
    EXPECT_TRUE(state->isPlaying(first));
    await(state->togglePlayback(first));
    EXPECT_FALSE(state->isPlaying(first));
    // A paused note stays loaded, which is how the next toggle knows to resume it and not start it
    // again.
    EXPECT_EQ(state->loadedNoteId(), std::optional<QString>("v1"));
    await(state->togglePlayback(first));
    EXPECT_TRUE(state->isPlaying(first));
    // Three toggles of one note. The first stops whatever the player held before playing, the
    // second pauses and the third resumes.
    EXPECT_EQ(media.log->calls, (QStringList{"stopPlayer", "play https://files.example/v1.m4a", "pause", "resume"}));

    media.log->calls.clear();
    // Switching notes stops the player before playing the new one, so the first note is neither
    // paused nor kept loaded.
    await(state->togglePlayback(second));
    EXPECT_FALSE(state->isPlaying(first));
    EXPECT_TRUE(state->isPlaying(second));
    EXPECT_EQ(media.log->calls, (QStringList{"stopPlayer", "play https://files.example/v2.m4a"}));

    // Played to its end: the play symbol again, and from the start next time.
    media.log->setPlayerState(AudioPlayerState::completed);
    EXPECT_FALSE(state->isPlaying(second));
    // At the end the note is unloaded, unlike after a pause, so the next toggle plays it anew
    // instead of resuming.
    EXPECT_FALSE(state->loadedNoteId().has_value());
    media.log->calls.clear();
    await(state->togglePlayback(second));
    EXPECT_EQ(media.log->calls, (QStringList{"stopPlayer", "play https://files.example/v2.m4a"}));
}

TEST_F(CommentsStateTest, ANoteWithoutARecordingSaysSo)
{
    TodoComment broken = commentsStateComment("v3", "bea", true);
    // Still marked as a voice note but without an address to play.
    broken.audioUrl.reset();
    await(state->togglePlayback(broken));
    EXPECT_FALSE(state->loadedNoteId().has_value());
    EXPECT_EQ(banners, QStringList{"This voice note has no recording"});
}

// ---- Deleting ----

TEST_F(CommentsStateTest, OnlyOwnCommentsAreOfferedForDeletion)
{
    // Refused before the question is asked: the confirmation count stays at zero.
    await(state->deleteComment(commentsStateComment("theirs", "bea")));
    EXPECT_EQ(confirmations, 0);

    confirmAnswer = false;
    await(state->deleteComment(commentsStateComment("mine", "ada")));
    confirmAnswer.reset(); // dismissed
    await(state->deleteComment(commentsStateComment("mine", "ada")));
    EXPECT_EQ(confirmations, 2);
    // Declining and dismissing were both asked, yet neither deletes; the log still holds only the
    // subscription.
    EXPECT_EQ(log->calls.size(), 1);

    confirmAnswer = true;
    // An own voice note goes the same way as a text comment.
    await(state->deleteComment(commentsStateComment("mine", "ada", true)));
    EXPECT_EQ(log->calls.last(), "delete mine");
}

} // namespace
