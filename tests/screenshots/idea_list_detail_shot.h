/*
 * Builds the idea list detail screen over a backend of canned answers and hands it back ready to
 * be captured. The screen subscribes through streamIdeas, the backend keeps the handler, and the
 * factory then calls that handler itself with the dozen ideas, as a store would on its first
 * snapshot. Between the steps the event loop is run by hand, because the backend's coroutines and
 * Qt's queued events need it turning before the widgets show their data. The order is therefore
 * fixed: show, settle, feed, fill the form, settle again.
 */
#pragma once

// A household's idea list with a dozen ideas (reactions, tags, one turned
// into a task), and the same list with the capture form open and typed in,
// drawn on a stand-in store.

#include "app/features/ideas/screens/idea_list_detail_screen.h"
#include "app/features/ideas/screens/idea_list_detail_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace idea_list_detail_shot {

class IdeaShotBackend final : public orvello::IdeaListDetailBackend {
public:
    // Public so that the factory can play the store: calling it delivers a set of ideas to whoever
    // subscribed. It is empty until streamIdeas has been called.
    IdeasHandler onIdeas;

    QString currentUserId() const override { return QStringLiteral("ada"); }
    QCoro::Task<std::optional<orvello::User>> currentUser() override { co_return std::nullopt; }
    QCoro::Task<std::optional<orvello::IdeaList>> getList(QString) override { co_return std::nullopt; }
    // Keeps the handler without calling it, so the list stays unfilled until ideaListShot pushes
    // the ideas. A second subscription would replace the first one. The error handler is dropped,
    // so this backend cannot report a failed stream.
    docstore::ListenerRegistration streamIdeas(QString, IdeasHandler handler, ErrorHandler) override
    {
        onIdeas = std::move(handler);
        return {};
    }
    // The four tags are the ones the rows of dozenIdeas use, and "weekend" is also what the open
    // form has typed in. Keep the two places in step when a tag is added or renamed.
    QCoro::Task<QStringList> getTagsForList(QString) override
    {
        co_return QStringList{QStringLiteral("day trips"), QStringLiteral("food"), QStringLiteral("garden"),
            QStringLiteral("weekend")};
    }
    // The writes from here on finish at once and change nothing: no new idea is pushed to onIdeas,
    // and the id that comes back is an empty string.
    QCoro::Task<QString> addIdea(QString, QString, std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return QString();
    }
    QCoro::Task<> updateIdea(QString, QString, QString, std::optional<QString>, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<> deleteIdea(QString, QString) override { co_return; }
    QCoro::Task<> toggleReaction(QString, QString, bool) override { co_return; }
    QCoro::Task<> markConverted(QString, QString, QString, QString) override { co_return; }
    QCoro::Task<QList<orvello::TodoListSummary>> getTodoLists() override { co_return {}; }
    QCoro::Task<QString> createTask(QString, QString, std::optional<QString>) override { co_return QString(); }
};

// Runs the event loop for at least this many milliseconds. Each pass may spend up to 20 ms on
// pending events and returns early when there are none, so the loop polls until the time is up; a
// slow event handler can make it overrun.
inline void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline std::vector<orvello::Idea> dozenIdeas()
{
    // One idea as plain literals. A null context or tag means that the idea has none, and the
    // matching optional field is then left unset instead of being given an empty string.
    struct Row {
        const char* text;
        const char* context;
        const char* tag;
        const char* by;
        int daysAgo;
        // The people who voted, by user id and not by name; the ids are those in the list's
        // members.
        QStringList up, down;
        bool converted;
    };
    const QStringList ab{QStringLiteral("ada"), QStringLiteral("ben")};
    const QStringList b{QStringLiteral("ben")};
    const QStringList c{QStringLiteral("cat")};
    const QStringList abc{QStringLiteral("ada"), QStringLiteral("ben"), QStringLiteral("cat")};
    const Row rows[] = {
        {"Pizza night with homemade dough", "Buy 00 flour and a pizza stone first", "food", "Ada Lovelace", 0, abc, {}, false},
        {"Repaint the garden fence", nullptr, "garden", "Ben Okafor", 1, b, c, true},
        {"Day trip to the coast when the weather turns", "Check the train times; the 8:10 is the cheapest", "day trips",
            "Cat Jones", 2, ab, {}, false},
        {"Board game evening", nullptr, nullptr, "Ada Lovelace", 3, {}, {}, false},
        {"Plant tomatoes along the south wall", "Seedlings from the market on Saturday", "garden", "Ben Okafor", 5, c,
            {}, false},
        {"Try the new Thai place on Mill Road", nullptr, "food", "Cat Jones", 6, ab, b, false},
        {"Weekend away in the Lakes", "Ask Ben about his cousin's cottage", "weekend", "Ada Lovelace", 8, abc, {},
            false},
        {"Sort out the spare room", nullptr, nullptr, "Ben Okafor", 10, {}, ab, false},
        {"Bake bread on Sunday mornings", nullptr, "food", "Cat Jones", 12, b, {}, false},
        {"Cycle the canal path to the next village", "Bikes need new inner tubes", "day trips", "Ada Lovelace", 14, c,
            {}, false},
        {"Build a bird box with the kids", nullptr, "garden", "Ben Okafor", 17, ab, {}, false},
        {"Picnic at the castle ruins", nullptr, "weekend", "Cat Jones", 20, {}, {}, false},
    };
    std::vector<orvello::Idea> ideas;
    // A fixed clock in place of the current time, so the stored dates are the same on each run. An
    // idea 5 days old, for instance, is stamped 15 May 2025 at 18:30.
    const QDateTime now(QDate(2025, 5, 20), QTime(18, 30));
    int n = 0;
    for (const Row& r : rows) {
        orvello::Idea idea;
        // Ids run from shotIdea0 to shotIdea11 in row order. The rows go from the newest to the
        // oldest, so the ideas are delivered in that order too.
        idea.id = QStringLiteral("shotIdea%1").arg(n++);
        idea.idea = QString::fromUtf8(r.text);
        if (r.context)
            idea.context = QString::fromUtf8(r.context);
        if (r.tag)
            idea.tag = QString::fromUtf8(r.tag);
        idea.addedByName = QString::fromUtf8(r.by);
        idea.createdAt = now.addDays(-r.daysAgo);
        idea.thumbsUp = r.up;
        idea.thumbsDown = r.down;
        // Having a task list id is what marks an idea as converted here; of the twelve rows just
        // the fence has one.
        if (r.converted)
            idea.convertedToTaskListId = QStringLiteral("shotChores");
        ideas.push_back(std::move(idea));
    }
    return ideas;
}

// `formOpen`: the capture form expanded, with an idea, its context and a
// tag typed in.
inline std::function<QWidget*(platform::HostContext&)> ideaListShot(
    bool formOpen, orvello::AppThemeMode mode = orvello::AppThemeMode::light)
{
    // Both options are captured by value, since the returned function is called after ideaListShot
    // has ended.
    return [formOpen, mode](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(mode);
        auto backend = std::make_unique<IdeaShotBackend>();
        // Taken before the unique_ptr is moved into the screen. From then on the screen's side
        // owns the backend, so this pointer is good only as long as the screen keeps it.
        IdeaShotBackend* fake = backend.get();
        orvello::IdeaList list;
        list.id = QStringLiteral("shotIdeas");
        list.name = QStringLiteral("Family Ideas");
        list.createdBy = QStringLiteral("ada");
        list.members = {QStringLiteral("ada"), QStringLiteral("ben"), QStringLiteral("cat")};
        auto* screen = new orvello::IdeaListDetailScreen(std::move(list), true, std::move(backend));
        screen->resize(1280, 800);
        screen->setAutoFillBackground(true);
        screen->show();
        settle(50);
        // The pause above gives the screen time to subscribe. If it has not, the feed is skipped,
        // since calling an empty std::function would throw.
        if (fake->onIdeas)
            fake->onIdeas(dozenIdeas());
        if (formOpen) {
            screen->ideaField()->setPlainText(QStringLiteral("Camping trip in the back garden"));
            screen->state()->expand();
            screen->contextField()->setPlainText(QStringLiteral("Borrow the big tent from Cat"));
            screen->tagField()->setText(QStringLiteral("weekend"));
        }
        // Lets the fed ideas and the typed text be laid out and painted. The screen has no parent
        // and is not deleted here, so that is left to the caller.
        settle(100);
        return screen;
    };
}

} // namespace idea_list_detail_shot
