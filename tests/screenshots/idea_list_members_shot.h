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

class ShotBackend : public orvello::IdeaListMembersBackend {
public:
    QString currentUserId() const override { return QStringLiteral("shotBen"); }
    QCoro::Task<std::optional<QStringList>> storedMembers(QString) override
    {
        std::optional<QStringList> ids = QStringList {
            QStringLiteral("shotAda"), QStringLiteral("shotBen"), QStringLiteral("shotCleo"), QStringLiteral("shotDan")};
        co_return ids;
    }
    QCoro::Task<std::vector<orvello::User>> usersByIds(QStringList) override
    {
        const auto user = [](const char* id, const char* email, const char* name, bool guest) {
            orvello::User u(QString::fromLatin1(id), QString::fromLatin1(email), QString::fromLatin1(email));
            if (name)
                u.displayName = QString::fromLatin1(name);
            u.isPending = guest;
            return u;
        };
        std::vector<orvello::User> users;
        users.push_back(user("shotAda", "ada@example.org", "Ada Lovelace", false));
        users.push_back(user("shotBen", "ben@example.org", "Ben Okafor", false));
        users.push_back(user("shotCleo", "cleo@example.org", "Cleo Marsh", true));
        users.push_back(user("shotDan", "dan@example.org", nullptr, false));
        co_return users;
    }
    QCoro::Task<std::optional<orvello::IdeaLinkedGroup>> linkedGroup(QString) override
    {
        std::optional<orvello::IdeaLinkedGroup> group = orvello::IdeaLinkedGroup {QStringLiteral("Lisbon in May"), {}};
        co_return group;
    }
    QCoro::Task<std::vector<orvello::User>> searchUsers(QString) override { co_return std::vector<orvello::User> {}; }
    QCoro::Task<> addMember(QString, QString) override { co_return; }
    QCoro::Task<> removeMember(QString, QString) override { co_return; }
    QCoro::Task<> syncMembersFromGroup(QString, QStringList) override { co_return; }
    QCoro::Task<std::optional<orvello::User>> currentUser() override { co_return std::nullopt; }
    QCoro::Task<QString> createGuestUser(std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return QString();
    }
    QCoro::Task<> sendInvitation(QString, QString, QString) override { co_return; }
};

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
        auto* screen = new orvello::IdeaListMembersScreen(list, std::make_unique<ShotBackend>());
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
