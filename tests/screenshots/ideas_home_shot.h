/*
 * Signs Ada in, writes her sample lists through the real repositories into the document store, and
 * opens the ideas home on them. Both shots go through openHome, which installs the services, seeds
 * the store and waits for the cards; the dialog shot then builds the list dialog over that window
 * and fills it in. The store is shared between the shots, so seeding has to cope with data that is
 * already there. The services must be installed and the user signed in before the repositories are
 * used.
 */
#pragma once

// The ideas home with three lists (one linked to a climbing group, with
// open and converted ideas), and its "New ideas list" dialog over it.

#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/ideas_home_dialogs.h"
#include "app/features/ideas/screens/ideas_home_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/auth/auth.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/shot_support.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <functional>

namespace ideas_home_shot {

using shot_support::await;
using shot_support::spinUntil;

// Ada, signed in, with her three lists; the welcome is behind her.
inline void sampleLists(platform::HostContext& ctx)
{
    const auto store
        = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    // Signing in comes first because the uid it returns is written into the group's members and
    // the climbing list below.
    const QString me = shot_support::signInSample(ctx, QStringLiteral("ada@example.org"));
    // The store and the uid are passed as parameters, which are copied into the coroutine's frame
    // and so outlast each suspension. Captures would stay in the lambda object instead.
    await([](std::shared_ptr<docstore::DocumentStore> st, QString uid) -> QCoro::Task<> {
        const orvello::UserRepository users;
        // Saved before the early return below, so it is done for each shot and not just for the
        // one that makes the lists.
        co_await users.saveWelcomeSeen(QStringLiteral("ideas"));
        // Made once: the shots share one store.
        const docstore::QuerySnapshot existing = co_await st->collection(QStringLiteral("ideaLists")).get();
        // The test is for any document in the collection, not for these three lists by name.
        // Seeding therefore happens only while ideaLists is empty, and a second run does not add
        // three more cards.
        if (!existing.empty())
            co_return;
        docstore::Map group;
        group[QStringLiteral("name")] = docstore::Value(QStringLiteral("Climbing club"));
        docstore::Array members;
        members.push_back(docstore::Value(uid));
        members.push_back(docstore::Value(QStringLiteral("shotBea")));
        members.push_back(docstore::Value(QStringLiteral("shotBen")));
        group[QStringLiteral("members")] = docstore::Value(members);
        // The id has to stay shotClimbing: the climbing list is linked to the group by it, and the
        // dialog shot picks the same group.
        const docstore::DocumentReference groupDoc = st->doc(QStringLiteral("groups/shotClimbing"));
        co_await groupDoc.set(std::move(group));

        const orvello::IdeaRepository ideas;
        const QString trips = co_await ideas.createList(QStringLiteral("Holiday plans"), 0xFF2196F3, std::nullopt,
            std::nullopt, QStringLiteral("Places to go next summer, with budgets and who wants to come along"));
        QStringList climbers;
        // The same three people as in the group document above, so that the linked list and its
        // group agree.
        climbers << uid << QStringLiteral("shotBea") << QStringLiteral("shotBen");
        const QString climbing = co_await ideas.createList(QStringLiteral("Climbing trips"), 0xFF4CAF50, climbers,
            QStringLiteral("shotClimbing"), QStringLiteral("Crags and weekends away"));
        const QString home = co_await ideas.createList(QStringLiteral("Home improvements"), 0xFFFF9800);
        QStringList tripIdeas;
        tripIdeas << QStringLiteral("Lisbon in May") << QStringLiteral("Train across the Alps")
                  << QStringLiteral("Iceland road trip");
        // Holiday plans ends up with three open ideas. The new ids are not needed, hence the
        // casts.
        for (const QString& idea : tripIdeas)
            static_cast<void>(co_await ideas.addIdea(trips, idea, std::nullopt, std::nullopt, QStringLiteral("Ada")));
        QStringList crags;
        crags << QStringLiteral("Peak District") << QStringLiteral("Fontainebleau");
        for (const QString& idea : crags)
            static_cast<void>(co_await ideas.addIdea(climbing, idea, std::nullopt, std::nullopt, QStringLiteral("Ada")));
        // This id is kept because markConverted needs it. Climbing trips then has two open ideas
        // and one converted.
        const QString booked = co_await ideas.addIdea(
            climbing, QStringLiteral("Kalymnos"), std::nullopt, std::nullopt, QStringLiteral("Ada"));
        co_await ideas.markConverted(climbing, booked, QStringLiteral("shotTasks"), QStringLiteral("shotTask"));
        const QString painted = co_await ideas.addIdea(
            home, QStringLiteral("Paint the hall"), std::nullopt, std::nullopt, QStringLiteral("Ada"));
        // Home improvements has a single idea, and it is converted, so this list has none open.
        // The task id differs from the one used for Kalymnos, while the task list is the same.
        co_await ideas.markConverted(home, painted, QStringLiteral("shotTasks"), QStringLiteral("shotTask2"));
    }(store, me));
}

// Seeds before it creates the window, so the three lists are already stored when the screen first
// looks for them.
inline orvello::IdeasHomeScreen* openHome(platform::HostContext& ctx)
{
    orvello::PlatformServices::install(ctx.registry);
    orvello::AppThemes::apply(orvello::AppThemeMode::light);
    sampleLists(ctx);
    auto* window = new orvello::IdeasHomeScreen;
    window->setAutoFillBackground(true);
    window->resize(1280, 800);
    window->show();
    // Goes on as soon as the three cards are there. The outcome is not checked, so if they do not
    // come in time the window is returned as it stands. A list added to sampleLists means a new
    // count here.
    spinUntil([window] { return window->cards().size() == 3; }, 10000);
    // A condition that is never true turns the wait into a plain pause, for painting to finish.
    spinUntil([] { return false; }, 300);
    return window;
}

inline std::function<QWidget*(platform::HostContext&)> homeShot()
{
    return [](platform::HostContext& ctx) -> QWidget* { return openHome(ctx); };
}

// A name typed, teal picked and the climbing group chosen.
inline std::function<QWidget*(platform::HostContext&)> createDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::IdeasHomeScreen* window = openHome(ctx);
        orvello::IdeaListDialogContext context;
        context.parent = window;
        orvello::AppDialog* dialog = orvello::buildIdeaListDialog(context, std::nullopt);
        auto* form = dialog->findChild<orvello::IdeaListDialogForm*>();
        form->nameField()->setText(QStringLiteral("Gift ideas"));
        form->descriptionField()->setText(QStringLiteral("Birthdays and the holidays"));
        // Indexes count from zero, so this is the sixth swatch; a change in the palette's order
        // changes the colour in the picture.
        form->colorPicker()->swatches()[5]->click();
        // The id and the name match the group that sampleLists stores. The two members given are
        // the others in it, without Ada herself.
        form->state()->pickGroup(orvello::PickedGroup {QStringLiteral("shotClimbing"),
            {QStringLiteral("shotBea"), QStringLiteral("shotBen")}, QStringLiteral("Climbing club")});
        // The wait for the dialog's answer is run in the background, because nobody answers it:
        // awaiting it here would keep the factory from returning the window.
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
            QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace ideas_home_shot
