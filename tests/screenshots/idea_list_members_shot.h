#pragma once

// Who shares a trip group's idea list, as Ben sees it: Ada made it (the
// Owner; the pointer is over her row), Cleo is a guest still to sign up, and the list follows the trip
// group; and the same screen under its Create new member dialog. Fed
// without a store.

#include "app/features/ideas/screens/idea_list_members_screen.h"
#include "app/features/ideas/screens/idea_list_members_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/list_members_shot_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>

namespace idea_list_members_shot {

inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline std::unique_ptr<orvello::IdeaListMembersBackend> shotBackend()
{
    using list_members_shot::shotMember;
    return std::make_unique<list_members_shot::FixedMembersBackend>(QStringLiteral("shotBen"),
        std::vector<orvello::User>{shotMember("shotAda", "ada@example.org", "Ada Lovelace", false),
            shotMember("shotBen", "ben@example.org", "Ben Okafor", false),
            shotMember("shotCleo", "cleo@example.org", "Cleo Marsh", true),
            shotMember("shotDan", "dan@example.org", nullptr, false)},
        QStringLiteral("Lisbon in May"));
}

// With `dialog`, the guest dialog open over it with a name and an address
// typed in.
inline std::function<QWidget*(platform::HostContext&)> membersShot(bool dialog)
{
    return [dialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::IdeaList list;
        list.id = QStringLiteral("shotLisbonIdeas");
        list.name = QStringLiteral("Lisbon in May Ideas");
        list.createdBy = QStringLiteral("shotAda");
        list.members = {QStringLiteral("shotAda"), QStringLiteral("shotBen")};
        list.linkedGroupId = QStringLiteral("shotLisbon");
        auto* screen = new orvello::IdeaListMembersScreen(list, shotBackend());
        screen->resize(1280, 800);
        screen->setAutoFillBackground(true);
        screen->show();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000
            && (screen->state().members().size() != 4 || !screen->state().linkedGroupName()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!dialog) {
            // The pointer over the creator's row shows that she too may be
            // taken off the list.
            if (QWidget* ada = screen->listWidget()->findChild<QWidget*>(QStringLiteral("memberRow_shotAda"))) {
                QEvent enter(QEvent::Enter);
                QApplication::sendEvent(ada, &enter);
            }
        } else {
            orvello::runInBackground(screen->state().showCreateMemberDialog(), QString());
            settle(200);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QLatin1String("createMemberDialog"))
                    continue;
                if (auto* name = top->findChild<QLineEdit*>(QStringLiteral("guestName")))
                    name->setText(QStringLiteral("Dan Morgan"));
                if (auto* email = top->findChild<QLineEdit*>(QStringLiteral("guestEmail")))
                    email->setText(QStringLiteral("dan.morgan@example.org"));
            }
        }
        settle(300);
        return screen;
    };
}

} // namespace idea_list_members_shot
