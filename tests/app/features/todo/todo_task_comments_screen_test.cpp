// What a person sees on the comments screen: the empty view giving way to
// bubbles, own ones on the right, the bars that swap while recording, and
// dictation offered only where it can work.
#include "app/features/todo/screens/todo_task_comments_screen.h"
#include "app/features/todo/screens/todo_task_comments_state.h"

#include "tests/support/fake_media.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>

using namespace orvello;
using testing_support::await;

namespace {

class CommentsScreenBackend : public TodoCommentsBackend {
public:
    // Set once the screen subscribes; a test calls it with a list of comments in place of the
    // store's stream.
    CommentsHandler onComments;
    QStringList sent;

    // Makes "ada" the signed-in user, so a comment created by "ada" counts as own and one by "bea"
    // does not.
    QString currentUserId() const override { return QStringLiteral("ada"); }
    docstore::ListenerRegistration streamComments(QString, QString, CommentsHandler handler) override
    {
        onComments = std::move(handler);
        return {};
    }
    QCoro::Task<QString> addTextComment(QString, QString, QString text) override
    {
        sent << text;
        co_return QStringLiteral("new");
    }
    QCoro::Task<QString> addVoiceNoteComment(QString, QString, QString) override { co_return QString(); }
    QCoro::Task<> deleteComment(QString, QString, QString) override { co_return; }
    QCoro::Task<QString> uploadVoiceNote(QString, QString) override { co_return QString(); }
    QCoro::Task<> sendNotice(QStringList, AppNotification) override { co_return; }
};

// Builds a comment with either a recording or a text, never both. The text follows from the id, so
// "a" reads "Text of a".
TodoComment commentsScreenComment(const char* id, const char* by, bool voice)
{
    TodoComment c;
    c.id = QString::fromLatin1(id);
    c.createdBy = QString::fromLatin1(by);
    c.createdAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    c.isVoiceNote = voice;
    if (voice)
        c.audioUrl = QStringLiteral("https://files.example/n.m4a");
    else
        c.text = QStringLiteral("Text of ") + c.id;
    return c;
}

struct CommentsScreenRig {
    testing_support::FakeMedia media;
    // Owned by the screen, so it is valid only as long as the screen lives.
    CommentsScreenBackend* backend = nullptr;
    // Declared last, so it is destroyed first, while the media it was built on still exist.
    std::unique_ptr<TodoTaskCommentsScreen> screen;

    explicit CommentsScreenRig(bool speech)
    {
        // Set before the screen is built, so the recogniser already has this answer whenever the
        // screen asks.
        media.log->speechAvailable = speech;
        auto owned = std::make_unique<CommentsScreenBackend>();
        // Taken before the move below, which leaves the local pointer empty.
        backend = owned.get();
        TodoCommentsArgs args{QStringLiteral("l"), QStringLiteral("Chores"), {QStringLiteral("ada")}, QStringLiteral("t"),
            QStringLiteral("Put the bins out")};
        screen = std::make_unique<TodoTaskCommentsScreen>(
            args, std::move(owned), TodoCommentsMedia{media.recorder(), media.player(), media.recogniser()});
        screen->resize(480, 700);
        screen->show();
        // Availability may arrive after the screen is shown, so the rig gives it up to a second.
        // The result is not checked here; a test that needs dictation fails at its own
        // expectation.
        testing_support::waitUntil([&] { return screen->state()->speechAvailable() == speech; }, 1000);
        QApplication::processEvents();
    }
    template <typename T>
    T* find(const char* name) const
    {
        // Gives null when no child has both this name and type T, so the object names set in the
        // screen must match the ones used here.
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST(TodoCommentsScreenTest, TheEmptyViewGivesWayToBubblesOwnOnesOnTheRight)
{
    CommentsScreenRig rig(true);
    auto* body = rig.find<QWidget>("noCommentsView")->parentWidget();
    // A stacked widget is the parent of its pages. The cast gives null if the empty view is moved
    // out of one, and the assertion then stops the test before the pointer is used.
    auto* stack = qobject_cast<QStackedWidget*>(body);
    ASSERT_NE(stack, nullptr);
    // Page 0 is the empty view and page 1 the list of bubbles.
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(rig.find<QLabel>("noCommentsText")->text(), "No comments yet");
    // Typing goes to the comment field, never to a button a space would press.
    EXPECT_EQ(rig.screen->focusWidget(), rig.find<QWidget>("commentField"));

    // One comment by the signed-in "ada" and two by "bea", one of them a voice note, which gives
    // the one own bubble and two others expected below.
    rig.backend->onComments({commentsScreenComment("a", "bea", false), commentsScreenComment("b", "ada", false),
        commentsScreenComment("v", "bea", true)});
    QApplication::processEvents();
    EXPECT_EQ(stack->currentIndex(), 1);
    const QList<QFrame*> own = rig.screen->findChildren<QFrame*>(QStringLiteral("ownCommentBubble"));
    const QList<QFrame*> other = rig.screen->findChildren<QFrame*>(QStringLiteral("otherCommentBubble"));
    ASSERT_EQ(own.size(), 1);
    ASSERT_EQ(other.size(), 2);
    EXPECT_GT(own.first()->geometry().left(), other.first()->geometry().left());
    // A bubble takes at most 78 percent of the screen's width: at 480 pixels that is 374.4, cut to
    // 374.
    EXPECT_LE(own.first()->width(), static_cast<int>(rig.screen->width() * 0.78));
    EXPECT_EQ(own.first()->findChild<QLabel*>(QStringLiteral("commentTime"))->text(), "5 Mar, 14:07");

    // The voice note's button plays it and then shows pause.
    auto* play = rig.screen->findChild<QToolButton*>(QStringLiteral("voiceNotePlayButton"));
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->property("playing").toBool());
    play->click();
    // The button is looked up again on each poll, so the check still holds if the bubbles are
    // rebuilt when playback changes.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        auto* b = rig.screen->findChild<QToolButton*>(QStringLiteral("voiceNotePlayButton"));
        return b && b->property("playing").toBool();
    }));
    EXPECT_EQ(rig.media.log->playing, "https://files.example/n.m4a");
}

TEST(TodoCommentsScreenTest, TheBarsSwapWhileRecordingAndDictationShowsOnlyWhereItWorks)
{
    CommentsScreenRig rig(true);
    auto* field = rig.find<QPlainTextEdit>("commentField");
    EXPECT_EQ(field->placeholderText(), "Add a comment\u2026");
    auto* dictate = rig.find<QToolButton>("dictateButton");
    EXPECT_TRUE(dictate->isVisible());
    EXPECT_EQ(dictate->toolTip(), "Dictate comment");
    // The click only starts the work, so the test waits for the state to report listening before
    // it reads the tooltip and hint.
    dictate->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return rig.screen->state()->listening(); }));
    EXPECT_EQ(dictate->toolTip(), "Stop listening");
    EXPECT_EQ(field->placeholderText(), "Listening\u2026");
    // The result reaches the field within this call, so no wait is needed.
    rig.media.log->onResult(QStringLiteral("bins out"));
    EXPECT_EQ(field->toPlainText(), "bins out");
    // Sent while still listening, so the dictated words go out without a second click on the
    // dictate button.
    rig.find<QToolButton>("sendButton")->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return rig.backend->sent == QStringList{"bins out"}; }));
    EXPECT_TRUE(field->toPlainText().isEmpty());

    EXPECT_FALSE(rig.find<QWidget>("recordingBar")->isVisible());
    EXPECT_FALSE(rig.find<QProgressBar>("uploadProgress")->isVisible());
    rig.find<QToolButton>("recordButton")->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return rig.screen->state()->recording(); }));
    EXPECT_TRUE(rig.find<QWidget>("recordingBar")->isVisible());
    EXPECT_FALSE(rig.find<QWidget>("commentInputBar")->isVisible());
    EXPECT_EQ(rig.find<QLabel>("recordingLabel")->text(), "Recording 00:00");
    // Moves the count on by one second without waiting for a real one, so 00:00 becomes 00:01.
    rig.screen->state()->tickRecording();
    EXPECT_EQ(rig.find<QLabel>("recordingLabel")->text(), "Recording 00:01");
    // Calls the click slot by name, so the test needs no knowledge of which button class this is.
    rig.find<QWidget>("cancelRecordingButton")->metaObject()->invokeMethod(rig.find<QWidget>("cancelRecordingButton"), "click");
    ASSERT_TRUE(testing_support::waitUntil([&] { return !rig.screen->state()->recording(); }));
    EXPECT_TRUE(rig.find<QWidget>("commentInputBar")->isVisible());

    // A second, separate screen whose recogniser reports that speech is unavailable; its dictate
    // button must be hidden.
    CommentsScreenRig without(false);
    EXPECT_FALSE(without.find<QToolButton>("dictateButton")->isVisible());
}

// Recording and dictating are told apart at a glance: only dictation wears
// the microphone, the recorder its audio wave.
TEST(TodoCommentsScreenTest, RecordingAndDictationHaveDifferentIcons)
{
    CommentsScreenRig rig(true);
    auto* record = rig.find<QToolButton>("recordButton");
    auto* dictate = rig.find<QToolButton>("dictateButton");
    ASSERT_TRUE(record->isVisible());
    ASSERT_TRUE(dictate->isVisible());
    // Both icons are drawn at the same size, so the images can be compared pixel by pixel.
    const QImage recordIcon = record->icon().pixmap(QSize(24, 24)).toImage();
    const QImage dictateIcon = dictate->icon().pixmap(QSize(24, 24)).toImage();
    // A null image would differ from a real one and let the comparison below pass with the
    // recorder's icon missing.
    ASSERT_FALSE(recordIcon.isNull());
    EXPECT_NE(recordIcon, dictateIcon);
}

} // namespace
