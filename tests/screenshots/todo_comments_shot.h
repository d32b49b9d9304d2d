/*
 * Builds a comment thread for one task and returns its screen with a voice note set to play. The
 * backend keeps the handler that the screen subscribes with, and the builder calls that handler
 * itself to deliver four comments. Playback is toggled only after the comments have been delivered
 * and the event loop has run. Recorder, player and recogniser come from the fake media helper.
 */
#pragma once

// The comments on a chore: Ben's and the viewer's bubbles, one voice note
// playing, drawn on stand-in services and audio devices.

#include "app/features/todo/screens/todo_task_comments_screen.h"
#include "app/features/todo/screens/todo_task_comments_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"

#include "tests/support/fake_media.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace comments_shot {

class CommentsShotBackend : public orvello::TodoCommentsBackend {
public:
    // Public so that the builder can deliver comments through it. It stays empty until
    // streamComments has been called.
    CommentsHandler onComments;

    // Matches the author id of comments c2 and c4, which makes those two the viewer's own.
    QString currentUserId() const override { return QStringLiteral("ada"); }
    docstore::ListenerRegistration streamComments(QString, QString, CommentsHandler handler) override
    {
        onComments = std::move(handler);
        return {};
    }
    QCoro::Task<QString> addTextComment(QString, QString, QString) override { co_return QString(); }
    QCoro::Task<QString> addVoiceNoteComment(QString, QString, QString) override { co_return QString(); }
    QCoro::Task<> deleteComment(QString, QString, QString) override { co_return; }
    QCoro::Task<QString> uploadVoiceNote(QString, QString) override { co_return QString(); }
    QCoro::Task<> sendNotice(QStringList, orvello::AppNotification) override { co_return; }
};

// Runs the event loop for the whole of ms, since there is no condition that could end it sooner.
inline void settleFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline std::function<QWidget*(platform::HostContext&)> todoCommentsShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto backend = std::make_unique<CommentsShotBackend>();
        // Taken before the unique_ptr is moved into the screen, because backend is null
        // afterwards. This pointer does not own the object and is good only while the screen keeps
        // the backend alive.
        CommentsShotBackend* fake = backend.get();
        const testing_support::FakeMedia media;
        orvello::TodoCommentsArgs args{QStringLiteral("shotChores"), QStringLiteral("House Chores"),
            {QStringLiteral("ada"), QStringLiteral("ben")}, QStringLiteral("shotBins"), QStringLiteral("Put the bins out"),
            0xFF4CAF50};
        auto* window = new orvello::TodoTaskCommentsScreen(std::move(args), std::move(backend),
            orvello::TodoCommentsMedia{media.recorder(), media.player(), media.recogniser()});
        window->resize(480, 720);
        window->setAutoFillBackground(true);
        window->show();
        // Read once, so the ages of all four comments are measured from the same instant.
        const QDateTime now = orvello::Clock::now();
        const auto make = [&](const char* id, const char* by, const char* text, int minutesAgo) {
            orvello::TodoComment c;
            c.id = QString::fromLatin1(id);
            c.createdBy = QString::fromLatin1(by);
            // Minutes become negative seconds: 180 gives -10800, three hours before now.
            c.createdAt = now.addSecs(-60 * minutesAgo);
            // A null text leaves the field unset, as the voice note needs. It also keeps a null
            // pointer away from fromUtf8.
            if (text)
                c.text = QString::fromUtf8(text);
            return c;
        };
        // Kept in a variable because the same comment is needed twice, once in the delivered list
        // and again for togglePlayback.
        orvello::TodoComment note = make("c3", "ben", nullptr, 20);
        note.isVoiceNote = true;
        note.audioUrl = QStringLiteral("https://files.example/note.m4a");
        // Without a subscription there is no handler to call, and the shot goes on with no
        // comments delivered. The list runs from oldest to newest: 180, 150, 20 and 5 minutes ago.
        if (fake->onComments)
            fake->onComments({make("c1", "ben", "The green bin goes out this week, not the black one.", 180),
                make("c2", "ada", "Thanks! I'll take it down after dinner.", 150), note,
                make("c4", "ada", "Got it \u2014 done \u2705", 5)});
        // Gives the screen time to take in the comments before playback of one of them starts.
        settleFor(100);
        // Started in the background so that the builder can carry on while the task runs. The wait
        // further down gives it time to progress.
        orvello::runInBackground(window->state()->togglePlayback(note), QString());
        window->state()->setFieldText(QString());
        settleFor(400);
        return window;
    };
}

} // namespace comments_shot
