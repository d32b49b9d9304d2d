/*
 * Builds a member's kit list screen in one of five views and fills it by hand. The state object is
 * made first and given to the screen, then both lists, the packed order and the tab are applied to
 * it before the window is shown. The dialog views open their dialog on top without waiting for an
 * answer, and a short pause lets everything paint.
 */
#pragma once

// A member's kit list for a trip: My Kit part packed with packed items at
// the bottom, the suggested list as its admin sees it, and the paste and
// item dialogs over it. The lists are handed to the screen; nothing is
// read or written.

#include "app/features/trip_admin/screens/individual_kit_list_screen.h"
#include "app/features/trip_admin/screens/kit_item_dialogs.h"
#include "app/features/trip_admin/screens/kit_paste_dialog.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

namespace individual_kit_list_shot {

// The last three are all on the suggested tab; paste and itemDialog add a dialog over it. With
// empty just the personal list is bare, as the suggested one is still filled.
enum class Shot { myKit, empty, suggested, paste, itemDialog };

// Runs events until the condition holds or the time is up. The condition is tested first, so one
// that is already true returns without handling any event.
inline void settle(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A null category or notes leaves that field unset, which is not the same as an empty string. The
// id is read as Latin-1 and the texts as UTF-8, so keep ids to plain ASCII.
inline orvello::PersonalKitItem mine(const char* id, const char* title, const char* category, bool packed,
    const char* notes = nullptr, bool fromSuggested = false)
{
    orvello::PersonalKitItem item;
    item.id = QString::fromLatin1(id);
    item.title = QString::fromUtf8(title);
    if (category)
        item.category = QString::fromUtf8(category);
    if (notes)
        item.notes = QString::fromUtf8(notes);
    item.isChecked = packed;
    item.source = fromSuggested ? orvello::PersonalKitItem::kSourceSuggested : orvello::PersonalKitItem::kSourcePersonal;
    return item;
}

inline orvello::SuggestedKitItem theirs(const char* id, const char* title, const char* category, const char* notes = nullptr)
{
    orvello::SuggestedKitItem item;
    item.id = QString::fromLatin1(id);
    item.title = QString::fromUtf8(title);
    if (category)
        item.category = QString::fromUtf8(category);
    if (notes)
        item.notes = QString::fromUtf8(notes);
    return item;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        // The flag is false for myKit and empty and true for the three suggested views. The user
        // id comes from a function, so no sign-in is needed.
        auto* state = new IndividualKitListState(QStringLiteral("shotAlps"), QStringLiteral("Alps traverse"),
            shot != Shot::myKit && shot != Shot::empty, [] { return QStringLiteral("shotAda"); });
        auto* screen = new IndividualKitListScreen(state);
        // Has to be set before show(), since the lists are handed over below instead of being
        // loaded.
        screen->setStartsOnShow(false);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        // Seven items, of which Passport, Waterproof jacket and Gloves are packed. They are given
        // mixed in with the others, so the picture shows whether packed items really move to the
        // bottom.
        state->applyPersonal({mine("p1", "Passport", "Documents", true, nullptr, true),
            mine("p2", "Waterproof jacket", "Clothing", true, nullptr, true),
            mine("p3", "Thermal base layers", "Clothing", false, "Two sets"),
            mine("p4", "Head torch", "Essential", false, "Spare AAA batteries", true),
            mine("p5", "Hut slippers", nullptr, false), mine("p6", "Gloves", "Clothing", true),
            mine("p7", "Blister plasters", "First Aid", false)});
        // The first three titles are also in the personal list, where they are marked as coming
        // from the suggestions; the other four are not there.
        state->applySuggested({theirs("s1", "Passport", "Documents"), theirs("s2", "Waterproof jacket", "Clothing"),
            theirs("s3", "Head torch", "Essential", "Spare AAA batteries"),
            theirs("s4", "Sleeping bag liner", "Camping", "Silk or cotton; huts insist"),
            theirs("s5", "Alpine Club card", "Documents"), theirs("s6", "Ear plugs", nullptr),
            theirs("s7", "Sun hat", "Clothing")});
        state->applyPackedToBottom(true);
        // Replaces the seven items applied above with none.
        if (shot == Shot::empty)
            state->applyPersonal({});
        if (shot != Shot::myKit && shot != Shot::empty)
            state->setTab(IndividualKitListState::Tab::suggested);
        screen->show();
        if (shot == Shot::paste) {
            AppDialog* dialog = buildKitPasteDialog(KitPasteTarget::suggested, screen);
            // One heading line and four items, with the category written in full, shortened or in
            // lower case, and notes on two of them, to show how mixed input is previewed.
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("kitPasteField"))
                ->setPlainText(QStringLiteral("# From last year's list\nCrampons | camp | 12-point, fitted\n"
                                              "Ice axe | Camping\nGlacier glasses | e | Category 4\nTrail snacks | food"));
            runInBackground([](AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
                QString());
        } else if (shot == Shot::itemDialog) {
            // Held by a shared_ptr because the dialog stays open after this block ends. The result
            // itself is not read here.
            auto result = std::make_shared<std::optional<SuggestedKitItem>>();
            AppDialog* dialog = buildSuggestedKitItemDialog(
                screen, theirs("s4", "Sleeping bag liner", "Camping", "Silk or cotton; huts insist"), result);
            runInBackground([](AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
                QString());
        }
        // The condition is never true, so this is a full 300 ms pause for the screen and dialog to
        // paint.
        settle([] { return false; }, 300);
        return screen;
    };
}

} // namespace individual_kit_list_shot
