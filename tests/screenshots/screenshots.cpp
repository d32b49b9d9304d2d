// Renders the app's screens offscreen to PNG files, so a developer can look
// at them: `make screenshots` writes them to ./screenshots.
//
// Each entry builds one screen on a temporary data folder; add a row for
// every new screen. A whole screen is written once per desktop window size
// (`group_list-1280x800.png`, `group_list-1920x1080.png`), a dialog or a
// single widget once, at its own size. A second argument renders only the
// shots whose file names hold it: `orvello_screenshots /tmp/shots group_`.

#include "app/app.h"
#include "app/features/agenda/screens/agenda_item_form_screen.h"
#include "app/features/groups/ledger/balances_tab.h"
#include "app/features/groups/ledger/settlements_tab.h"
#include "app/features/payments/widgets/payment_editor_sheet.h"
#include "app/features/payments/widgets/settlement_sheet.h"
#include "app/features/payments/widgets/stale_member_repair.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/features/auth/password_reset_dialog.h"
#include "app/features/groups/ledger/expenses_tab.h"
#include "app/features/groups/ledger/expenses_tab_parts.h"
#include "app/features/groups/screens/group_category_defaults_screen.h"
#include "app/features/groups/screens/group_category_edit_screen.h"
#include "app/features/groups/screens/group_split_defaults_screen.h"
#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/group_detail_menu.h"
#include "app/features/groups/reports/pdf_report_picker.h"
#include "app/features/groups/screens/total_balance_screen.h"
#include "app/features/groups/screens/deleted_groups_screen.h"
#include "app/features/groups/screens/add_members_screen.h"
#include "app/features/groups/screens/merge_members_screen.h"
#include "app/features/groups/screens/member_profile_screen.h"
#include "app/features/contacts/screens/contact_detail_screen.h"
#include "app/features/notifications/message_centre_host.h"
#include "app/features/notifications/message_centre_tap_actions.h"
#include "app/features/household/contact_invite_screen.h"
#include "app/features/household/household_screen.h"
#include "app/features/agenda/screens/agenda_screen.h"
#include "app/features/todo/widgets/task_card_delegate.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/screens/todo_home_screen.h"
#include "app/features/todo/widgets/todo_list_card_delegate.h"
#include "app/features/todo/dialogs/todo_list_dialogs.h"
#include "app/features/todo/screens/todo_list_members_screen.h"
#include "app/features/todo/screens/todo_archived_tasks_screen.h"
#include "app/features/todo/screens/todo_calendar_screen.h"
#include "app/features/todo/screens/todo_self_export_import_screen.h"
#include "app/shared/utils/file_share.h"
#include "app/features/profile/user_profile_screen.h"
#include "app/features/profile/user_profile_state.h"
#include "app/shared/widgets/image_crop_dialog.h"
#include "app/features/contacts/sheets/contact_form_sheet.h"
#include "app/features/groups/screens/group_members_screen.h"
#include "app/features/groups/dialogs/member_rates_dialog.h"
#include "app/features/groups/widgets/email_verification_banner.h"
#include "app/shared/widgets/card.h"
#include "app/features/settings/app_settings_screen.h"
#include "app/features/settings/manage_favourites_screen.h"
#include "app/features/settings/widgets/settings_group.h"
#include "app/features/groups/dialogs/group_settings_dialogs.h"
#include "app/features/todo/dialogs/task_dialog_state.h"
#include "app/features/todo/dialogs/todo_import_preview_dialog.h"
#include "app/features/settings/widgets/my_categories_section.h"
#include "app/features/settings/widgets/my_currencies_section.h"
#include "app/features/auth/registration_wizard_screen.h"
#include "app/features/auth/onboarding_screen.h"
#include "app/shared/services/theme_service.h"
#include "app/features/marketing/landing_screen.h"
#include "app/login_screen.h"
#include "app/main.h"
#include "app/shared/help/dashboard_help.h"
#include "app/shared/help/help_sheet.h"
#include "app/shared/services/category_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/location_service.h"
#include "app/shared/utils/clock.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/category_picker.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/group_picker_dialog.h"
#include "app/features/groups/group_list_screen.h"
#include "app/features/groups/screens/group_detail_screen.h"
#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/widgets/pdf_page.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/widget_gallery.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/utils/icons.h"
#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/user_repository.h"
#include "app/features/contacts/screens/contact_directory_screen.h"
#include "app/features/profile/password_change_dialog.h"
#include "app/features/profile/two_factor_setup_screen.h"
#include "app/features/profile/two_factor_setup_state.h"
#include "platform/auth/local/totp.h"
#include "app/features/contacts/screens/find_contact_screen.h"
#include "app/features/contacts/widgets/contact_tiles_list.h"
#include "platform/docstore/field_value.h"
#include "app/features/expenses/screens/add_expense_screen.h"
#include "app/features/expenses/screens/edit_expense_screen.h"
#include "app/features/expenses/screens/expense_detail_screen.h"
#include "app/features/expenses/screens/spending_summary_screen.h"
#include "app/features/expenses/screens/category_expense_list_screen.h"
#include "app/features/notifications/message_centre_screen.h"
#include "platform/connectivity/connectivity.h"
#include "platform/docstore/document_store.h"
#include "host/plugin_registration.h"
#include "host/refused_auth.h"
#include "platform/core/host_context.h"
#include "platform/core/local/local_app_core.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "tests/support/quiet_todo_list_backend.h"
#include "tests/screenshots/shot_support.h"
#include "tests/screenshots/agenda_export_shot.h"
#include "tests/screenshots/agenda_item_detail_shot.h"
#include "tests/screenshots/agenda_item_status_shot.h"
#include "tests/screenshots/agenda_views_shot.h"
#include "tests/screenshots/ideas_home_shot.h"
#include "tests/screenshots/group_kit_list_shot.h"
#include "tests/screenshots/traveller_profile_shot.h"
#include "tests/screenshots/trip_admin_hub_shot.h"
#include "tests/screenshots/trip_medical_shot.h"
#include "tests/screenshots/trip_member_detail_shot.h"
#include "tests/screenshots/trip_bookings_shot.h"
#include "tests/screenshots/book_admin_shot.h"
#include "tests/screenshots/cook_mode_shot.h"
#include "tests/screenshots/recipe_dialogs_shot.h"
#include "tests/screenshots/net_worth_screen_shot.h"
#include "tests/screenshots/vehicles_screen_shot.h"
#include "tests/screenshots/menu_planner_home_shot.h"
#include "tests/screenshots/vehicle_detail_shot.h"
#include "tests/screenshots/net_worth_co_owner_shot.h"
#include "tests/screenshots/recipe_book_home_shot.h"
#include "tests/screenshots/recipe_detail_shot.h"
#include "tests/screenshots/recipe_edit_shot.h"
#include "tests/screenshots/recipe_import_shot.h"
#include "tests/screenshots/recipe_share_shot.h"
#include "tests/screenshots/recipe_tabs_shot.h"
#include "tests/screenshots/seasonal_menu_shot.h"
#include "tests/screenshots/individual_kit_list_shot.h"
#include "tests/screenshots/countdown_shot.h"
#include "tests/screenshots/todo_comments_shot.h"
#include "tests/screenshots/idea_list_members_shot.h"
#include "tests/screenshots/list_members_shot_backend.h"
#include "tests/screenshots/idea_list_detail_shot.h"
#include "tests/screenshots/dashboard_shot.h"
#include "tests/screenshots/household_hub_shot.h"
#include "tests/screenshots/assistant_shot.h"
#include "tests/screenshots/my_games_shot.h"
#include "tests/screenshots/countdown_timer_shot.h"
#include "tests/screenshots/my_tools_shot.h"
#include "tests/screenshots/kitchen_hub_shot.h"
#include "tests/screenshots/finance_hub_shot.h"
#include "tests/screenshots/tile_map_shot.h"
#include "tests/screenshots/location_sharing_sheet_shot.h"
#include "tests/screenshots/location_places_shot.h"
#include "tests/screenshots/group_location_shot.h"
#include "tests/screenshots/shopping_item_dialogs_shot.h"
#include "tests/screenshots/net_worth_asset_details_shot.h"
#include "tests/screenshots/net_worth_item_detail_shot.h"
#include "tests/screenshots/net_worth_loan_sheet_shot.h"
#include "tests/screenshots/net_worth_loan_card_shot.h"
#include "tests/screenshots/shopping_home_shot.h"
#include "tests/screenshots/shopping_import_shot.h"
#include "tests/screenshots/shopping_list_detail_shot.h"
#include "tests/screenshots/shopping_templates_shot.h"
#include "tests/screenshots/shopping_trip_shot.h"
#include "tests/screenshots/add_vehicle_shot.h"
#include "tests/screenshots/menu_planner_detail_shot.h"
#include "tests/screenshots/menu_plan_pdf_shot.h"
#include "tests/screenshots/budget_history_shot.h"
#include "tests/screenshots/budget_trends_shot.h"
#include "tests/screenshots/budget_tracker_shot.h"
#include "tests/screenshots/expense_reports_shot.h"
#include "tests/screenshots/expense_categories_shot.h"
#include "tests/screenshots/expense_claim_pdf_shot.h"
#include "tests/screenshots/expense_report_detail_shot.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QSlider>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using shot_support::auth;
using shot_support::await;
using shot_support::signInSample;
using shot_support::spinUntil;

// A whole screen is drawn in each of the desktop windows it is checked in,
// a common laptop's and a common large monitor's, so that a column
// stretched across the window shows; a dialog, a menu or a single widget
// keeps the size its builder gives it.
enum class Frame {
    desktop,
    natural,
};

constexpr QSize kDesktopSizes[] = {{1280, 800}, {1920, 1080}};

struct Shot {
    const char* file;
    std::function<QWidget*(platform::HostContext&)> build;
    Frame frame = Frame::desktop;
};

// "group_list.png" drawn in a 1280x800 window is "group_list-1280x800.png".
QString shotFileName(const char* file, std::optional<QSize> window)
{
    QString name = QString::fromLatin1(file);
    if (!window)
        return name;
    if (name.endsWith(QLatin1String(".png")))
        name.chop(4);
    return name + QStringLiteral("-%1x%2.png").arg(window->width()).arg(window->height());
}

// The shared widget kit on one page, in the given theme.
std::function<QWidget*(platform::HostContext&)> widgetGallery(orvello::AppThemeMode mode)
{
    return [mode](platform::HostContext&) -> QWidget* {
        orvello::AppThemes::apply(mode);
        auto* gallery = new orvello::WidgetGallery;
        gallery->resize(1100, 640);
        return gallery;
    };
}

// The whole program as the host starts it, in a window of its own, once
// `prepare` has set the scene (a signed-in account, say).
std::function<QWidget*(platform::HostContext&)> startedApp(std::function<void(platform::HostContext&)> prepare = {})
{
    return [prepare](platform::HostContext& ctx) -> QWidget* {
        if (prepare)
            prepare(ctx);
        auto* window = new QWidget;
        window->resize(1280, 720);
        ctx.window = window;
        bool drawn = false;
        ctx.firstFrameDrawn = [&drawn] { drawn = true; };
        orvello_app_main(&ctx);
        spinUntil([&] { return drawn; });
        // The sign-in state arrives after the first frame.
        auto* app = window->findChild<orvello::App*>();
        spinUntil([app] { return app && app->state()->home() != orvello::HomePage::progress; });
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// The help sheet with the dashboard's sections over an empty window.
std::function<QWidget*(platform::HostContext&)> helpSheet()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(900, 760);
        window->setAutoFillBackground(true);
        window->show();
        orvello::showHelpSheet(window, QStringLiteral("Orvello"), orvello::dashboardHelpSections());
        spinUntil([] { return false; }, 400);
        return window;
    };
}

void signedOut(platform::HostContext& ctx)
{
    if (auto a = auth(ctx))
        await(a->signOut());
}

// Signs in the sample account `email` (made on first use, after whoever
// was signed in before signs out); returns its id.
// An account made an hour ago, past the first-run onboarding.
void signedIn(platform::HostContext& ctx)
{
    auto a = auth(ctx);
    if (!a)
        return;
    await([](std::shared_ptr<platform::Auth> a) -> QCoro::Task<> {
        co_await a->createUserWithEmailAndPassword(QStringLiteral("sam@example.org"), QStringLiteral("sample password"));
    }(a));
    orvello::Clock::setFixed(QDateTime::currentDateTimeUtc().addSecs(3600));
}

// The desktop's connectivity as a fixed answer, for the offline badge.
class FixedConnectivity : public platform::Connectivity {
public:
    explicit FixedConnectivity(platform::ConnectionType type)
        : types_{type}
    {
    }
    QCoro::Task<QList<platform::ConnectionType>> checkConnectivity() override { co_return types_; }
    QList<platform::ConnectionType> currentConnectionTypes() const override { return types_; }

private:
    QList<platform::ConnectionType> types_;
};

// The page header in its variants, one under the other, for a signed-in
// account with 100 unread messages and one favourite.
std::function<QWidget*(platform::HostContext&)> pageHeaders()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        if (auto a = auth(ctx)) {
            await([](std::shared_ptr<platform::Auth> a) -> QCoro::Task<> {
                if (!a->currentUser())
                    co_await a->signInWithEmailAndPassword(QStringLiteral("sam@example.org"), QStringLiteral("sample password"));
            }(a));
            if (const auto user = a->currentUser()) {
                await(orvello::UserRepository().updateUserProfile(
                    QStringLiteral("Sam Carter"), std::nullopt, std::nullopt, std::nullopt));
                await(orvello::UserRepository().saveFavourites({orvello::favourites::todo().toItem()}));
                const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
                docstore::WriteBatch batch = store->batch();
                for (int i = 0; i < 100; ++i) {
                    docstore::Map data;
                    data[QStringLiteral("type")] = QStringLiteral("todo_task_added");
                    data[QStringLiteral("title")] = QStringLiteral("Task %1").arg(i);
                    data[QStringLiteral("isRead")] = false;
                    data[QStringLiteral("isArchived")] = false;
                    data[QStringLiteral("isDeleted")] = false;
                    data[QStringLiteral("createdAt")] = docstore::Timestamp::fromMillis(1700000000000LL + i);
                    batch.set(store->doc(QStringLiteral("users/%1/notifications/shot%2").arg(user->uid).arg(i)), data);
                }
                await(batch.commit());
            }
        }

        static orvello::NetworkStatusService online(std::make_shared<FixedConnectivity>(platform::ConnectionType::Wifi));
        static orvello::NetworkStatusService offline(std::make_shared<FixedConnectivity>(platform::ConnectionType::None));
        static orvello::CountdownActivity idle;
        static orvello::CountdownActivity running;
        orvello::CountdownActivitySnapshot activity;
        activity.timerTotalSeconds = 300;
        activity.timerRemainingSeconds = 299;
        activity.stopwatchElapsedMs = 62340;
        activity.stopwatchRunning = true;
        running.publish(activity);

        auto* window = new QWidget;
        window->setAutoFillBackground(true);
        window->resize(720, 700);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto add = [column](orvello::AppHeaderOptions options, orvello::NetworkStatusService& network,
                       orvello::CountdownActivity& countdown) {
            orvello::AppHeader::useSourcesForTesting(&network, &countdown);
            column->addWidget(new orvello::AppHeader(std::move(options)));
        };
        add({}, online, idle);
        orvello::AppHeaderOptions titled;
        titled.title = QStringLiteral("Shopping Lists with a title that is long enough to be cut off before the avatar");
        titled.subtitle = QStringLiteral("3 lists · 12 items left");
        add(titled, online, idle);
        orvello::AppHeaderOptions starred;
        starred.title = QStringLiteral("To Do Lists");
        starred.favourite = orvello::favourites::todo();
        auto* share = new QToolButton;
        share->setIcon(orvello::icon(QStringLiteral("share"), Qt::white));
        share->setAutoRaise(true);
        auto* sort = new QToolButton;
        sort->setIcon(orvello::icon(QStringLiteral("sort"), Qt::white));
        sort->setAutoRaise(true);
        starred.actions = {share, sort};
        add(starred, online, idle);
        orvello::AppHeaderOptions dashboard;
        dashboard.caption = QStringLiteral("Sam Carter");
        dashboard.flag = QStringLiteral("🇬🇧");
        dashboard.helpSections = orvello::dashboardHelpSections();
        add(dashboard, offline, idle);
        orvello::AppHeaderOptions countdown;
        countdown.title = QStringLiteral("Budget Tracker");
        countdown.subtitle = QStringLiteral("not shown while the countdown runs");
        add(countdown, online, running);
        orvello::AppHeader::useSourcesForTesting(nullptr, nullptr);
        column->addStretch(1);
        window->show();
        spinUntil([] { return false; }, 600);
        return window;
    };
}

// The header's menu as it opens, for the account of pageHeaders (its
// favourite and its address), drawn over the page it opens on.
std::function<QWidget*(platform::HostContext&)> pageHeaderMenu()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        QWidget* window = pageHeaders()(ctx);
        window->resize(window->width(), 840);
        // The dashboard's header, which has help.
        orvello::AppHeader* header = nullptr;
        for (auto* h : window->findChildren<orvello::AppHeader*>())
            if (h->captionLabel())
                header = h;
        if (!header)
            return window;
        QMenu* menu = header->buildMenu();
        menu->popup(QPoint(0, 0));
        spinUntil([] { return false; }, 300);
        auto* shown = new QLabel(window);
        shown->setPixmap(menu->grab());
        shown->adjustSize();
        shown->move(window->width() - shown->width() - 8, header->geometry().bottom() - 8);
        shown->show();
        menu->close();
        delete menu;
        spinUntil([] { return false; }, 100);
        return window;
    };
}

// The landing page of a signed-out start, `width` wide, on tab `tab`: the
// narrowest window the app lays out for is 720 px.
std::function<QWidget*(platform::HostContext&)> landingPage(int width, int tab)
{
    return [width, tab](platform::HostContext& ctx) -> QWidget* {
        QWidget* window = startedApp(signedOut)(ctx);
        window->resize(width, 800);
        if (auto* landing = window->findChild<orvello::LandingScreen*>())
            landing->tabBar()->setCurrentIndex(tab);
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// The sign-in screen opened from the landing page, once `then` has acted on
// it (typed, pressed a button); it waits until `ready` holds.
std::function<QWidget*(platform::HostContext&)> signInScreen(std::function<void(orvello::LoginScreen*)> then = {},
                                                             std::function<bool(orvello::LoginScreen*)> ready = {})
{
    return [then, ready](platform::HostContext& ctx) -> QWidget* {
        QWidget* window = startedApp(signedOut)(ctx);
        window->resize(900, 760);
        if (auto* landing = window->findChild<orvello::LandingScreen*>())
            landing->openSignIn();
        orvello::LoginScreen* screen = nullptr;
        spinUntil([&] {
            screen = window->findChild<orvello::LoginScreen*>();
            return screen && screen->isVisible();
        });
        if (screen && then)
            then(screen);
        if (screen && ready)
            spinUntil([&] { return ready(screen); }, 30000);
        spinUntil([] { return false; }, 300);
        return window;
    };
}

void type(orvello::LoginScreen* screen, const char* field, const QString& text)
{
    if (auto* edit = screen->findChild<QLineEdit*>(QString::fromLatin1(field)))
        edit->setText(text);
}

void press(QWidget* parent, const char* button)
{
    if (auto* b = parent->findChild<QPushButton*>(QString::fromLatin1(button)))
        b->click();
}

// The sign-in screen of a program whose "server" setting is refused: the
// long reason wraps above the buttons.
std::function<QWidget*(platform::HostContext&)> signInRefusedServer()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        const QString name = QString::fromLatin1(platform::plugins::kAuth);
        const auto kept = ctx.registry->get<platform::Auth>(name);
        ctx.registry->add<platform::Auth>(name, std::make_shared<host::RefusedAuth>(QStringLiteral(
            "settings.json \"server\": \"url\" ws://192.0.2.7:8787 is unencrypted to another computer, which would "
            "send the password in the clear; use wss://")));
        QWidget* window = signInScreen(
            [](orvello::LoginScreen* s) {
                type(s, "emailField", QStringLiteral("ada@example.org"));
                type(s, "passwordField", QStringLiteral("correct horse battery"));
                press(s, "signInButton");
            },
            [](orvello::LoginScreen* s) { return !s->state()->busy() && s->state()->errorText().has_value(); })(ctx);
        ctx.registry->add<platform::Auth>(name, kept);
        return window;
    };
}

// What a person sees: the window and, over it, the dialog it shows.
QPixmap grabWithDialog(QWidget* window)
{
    QPixmap image = window->grab();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<orvello::AppDialog*>(top);
        if (!dialog || !dialog->isVisible() || dialog->parentWidget() != window)
            continue;
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0, 0, 0, 96));
        const QPixmap shown = dialog->grab();
        p.drawPixmap((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown);
    }
    return image;
}

// A group of three settling up: Ada (signed in, administrator) paid for
// dinner and the hotel, Bea and Ben owe her; one payment made so far, and a
// balance left by a former account.
orvello::GroupLedgerView settleLedger()
{
    using orvello::Expense;
    using orvello::ExpenseSplit;
    orvello::GroupLedgerView v;
    const QString ada = QStringLiteral("shotAda");
    const QString bea = QStringLiteral("shotBea");
    const QString ben = QStringLiteral("shotBen");
    v.settings.groupId = QStringLiteral("shotSettle");
    v.settings.groupName = QStringLiteral("Lisbon trip");
    v.settings.members = {ada, bea, ben};
    v.settings.admins = {ada};
    v.displaySymbol = QStringLiteral("£");
    v.me = ada;
    v.admin = true;
    for (const auto& [id, name] : {std::pair{ada, "Ada Lovelace"}, std::pair{bea, "Bea Lindqvist"},
             std::pair{ben, "Ben Okafor"}}) {
        orvello::User u(id, id.mid(4).toLower() + QStringLiteral("@example.org"), QString());
        u.displayName = QString::fromUtf8(name);
        v.data.profiles.push_back(u);
        v.users.insert(id, u);
        v.names.insert(id, u.displayName.value());
    }
    v.data.expenses = {Expense(QStringLiteral("s1"), v.settings.groupId, QStringLiteral("Hotel"), 240, ada,
                           QDateTime(QDate(2025, 5, 18), QTime(20, 0))),
        Expense(QStringLiteral("s2"), v.settings.groupId, QStringLiteral("Dinner"), 90, bea,
            QDateTime(QDate(2025, 5, 17), QTime(21, 0)))};
    v.data.splits = {ExpenseSplit(QStringLiteral("a1"), QStringLiteral("s1"), ada, 80),
        ExpenseSplit(QStringLiteral("a2"), QStringLiteral("s1"), bea, 80),
        ExpenseSplit(QStringLiteral("a3"), QStringLiteral("s1"), ben, 80),
        ExpenseSplit(QStringLiteral("a4"), QStringLiteral("s2"), ada, 30),
        ExpenseSplit(QStringLiteral("a5"), QStringLiteral("s2"), bea, 30),
        ExpenseSplit(QStringLiteral("a6"), QStringLiteral("s2"), QStringLiteral("shotFormer"), 30)};
    orvello::Payment paid(QStringLiteral("p1"), v.settings.groupId, ben, ada, 40,
        QDateTime(QDate(2025, 5, 19), QTime(9, 5)), {}, QStringLiteral("Bank Transfer"),
        QStringLiteral("receipts/shotSettle/payments/p1/receipt"), QStringLiteral("image/jpeg"));
    v.data.payments = {paid};
    v.balances = orvello::BalanceService::calculateBalances(
        v.data.expenses, v.data.splits, v.data.payments, QStringLiteral("GBP"));
    return v;
}

// Settling up: 0 the settlement sheet, 1 the payment editor, 2 the
// settlements tab, 3 the balances tab, 4 the repair dialog.
std::function<QWidget*(platform::HostContext&)> settleShot(int which)
{
    return [which](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const orvello::GroupLedgerView view = settleLedger();
        auto* window = new QWidget;
        window->setAutoFillBackground(true);
        window->resize(560, which >= 2 && which <= 3 ? 900 : 820);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        window->show();
        if (which == 2) {
            auto* tab = new orvello::SettlementsTab(window);
            column->addWidget(tab);
            tab->setActions({[](const orvello::Settlement&) {}, {}, {}, {}});
            tab->setView(view);
        } else if (which == 3) {
            auto* tab = new orvello::BalancesTab(window);
            column->addWidget(tab);
            tab->setView(view);
        } else if (which == 4) {
            auto* dialog = orvello::makeRepairDialog(QStringLiteral("-£30.00"),
                {{QStringLiteral("shotAda"), QStringLiteral("Ada Lovelace")},
                    {QStringLiteral("shotBea"), QStringLiteral("Bea Lindqvist")}},
                window);
            dialog->show();
        } else {
            const orvello::PaymentLedger ledger = orvello::PaymentLedger::fromView(view);
            QWidget* content = nullptr;
            if (which == 0) {
                auto* sheet = new orvello::SettlementSheet(ledger,
                    orvello::SettlementStart{QStringLiteral("shotAda"), QStringLiteral("shotBea"), 50.0}, window, {});
                sheet->methodBox()->setCurrentText(QStringLiteral("PayPal"));
                content = sheet;
            } else {
                auto* editor = new orvello::PaymentEditorSheet(ledger, view.data.payments[0], window, {});
                editor->amountField()->setText(QStringLiteral("12,50"));
                editor->validate();
                content = editor;
            }
            orvello::BottomSheet::open(content, orvello::BottomSheet::Options{}, window);
        }
        spinUntil([] { return false; }, 500);
        return window;
    };
}

// The defaults per group kind for a user with a list of their own for
// trips.
std::function<QWidget*(platform::HostContext&)> groupDefaultsScreen(int which)
{
    return [which](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        await([](std::shared_ptr<platform::Auth> a) -> QCoro::Task<> {
            const QString email = QStringLiteral("dana@example.org");
            const QString password = QStringLiteral("sample password");
            try {
                co_await a->signInWithEmailAndPassword(email, password);
            } catch (...) {
            }
            if (!a->currentUser())
                co_await a->createUserWithEmailAndPassword(email, password);
            const orvello::UserRepository users;
            QMap<QString, QStringList> lists;
            lists.insert(QStringLiteral("trip"), QStringList{QStringLiteral("TRAVEL_FLIGHTS"),
                QStringLiteral("TRAVEL_HOTELS"), QStringLiteral("FOOD_DINING")});
            co_await users.saveCategoryDefaults(lists);
        }(auth(ctx)));
        QWidget* screen = nullptr;
        if (which == 0) {
            auto* defaults = new orvello::GroupCategoryDefaultsScreen;
            defaults->show();
            spinUntil([defaults] { return defaults->state()->loaded(); });
            defaults->state()->resetRow(orvello::GroupType::meal);
            screen = defaults;
        } else if (which == 1) {
            auto* edit = new orvello::GroupCategoryEditScreen(orvello::GroupType::trip,
                QStringList{QStringLiteral("TRAVEL_FLIGHTS"), QStringLiteral("TRAVEL_HOTELS"), QStringLiteral("FOOD_DINING")});
            screen = edit;
        } else {
            auto* split = new orvello::GroupSplitDefaultsScreen;
            split->show();
            spinUntil([split] { return split->state()->loaded(); });
            split->state()->setMode(orvello::GroupType::trip, QStringLiteral("percentage"));
            screen = split;
        }
        screen->resize(420, 820);
        screen->show();
        spinUntil([] { return false; }, 300);
        return screen;
    };
}

// The currency section (a search typed in, or its add dialog with the
// suggestions for a "b") or the category section of the settings, open, for
// a user with a choice of their own.
std::function<QWidget*(platform::HostContext&)> settingsChoiceSection(bool currencies, bool addDialog = false)
{
    return [currencies, addDialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("rosa@example.org"));
        await([]() -> QCoro::Task<> {
            const orvello::UserRepository users;
            co_await users.saveDefaultCurrency(QStringLiteral("EUR"));
            const QStringList enabled = QStringList{QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("CAD"),
                QStringLiteral("BTC")};
            co_await users.saveEnabledCurrencies(enabled);
            std::vector<orvello::Currency> custom;
            custom.emplace_back(QStringLiteral("BTC"), QStringLiteral("₿"), QStringLiteral("Bitcoin Dollar"));
            co_await users.saveCustomCurrencies(custom);
            QStringList categories;
            for (const orvello::SpendingCategory& row : orvello::CategoryService::all()) {
                if (row.parentId != QStringLiteral("SHOPPING") && row.id != QStringLiteral("FOOD_ALCOHOL")
                    && row.id != QStringLiteral("FOOD_SNACKS"))
                    categories << row.id;
            }
            co_await users.saveEnabledCategories(categories);
        }());
        // In the settings screen's scrolling page, which lets the chips wrap
        // to the column's width instead of asking for one chip a row.
        auto* window = new QWidget;
        window->setAutoFillBackground(true);
        const orvello::ScrollPage page = orvello::makeScrollPage(window, QMargins(16, 12, 16, 24), 12);
        orvello::SettingsSection* section = nullptr;
        if (currencies)
            section = new orvello::MyCurrenciesSection(page.content);
        else
            section = new orvello::MyCategoriesSection(page.content);
        page.column->addWidget(section);
        page.column->addStretch(1);
        window->resize(560, 640);
        section->setExpanded(true);
        window->show();
        spinUntil([section] { return !section->summary().startsWith(QStringLiteral("Loading")); });
        if (currencies && !addDialog) {
            if (auto* search = section->findChild<QLineEdit*>(QStringLiteral("currencySearch")))
                search->setText(QStringLiteral("dollar"));
        }
        spinUntil([] { return false; }, 400);
        if (addDialog) {
            if (auto* add = section->findChild<QPushButton*>(QStringLiteral("addCustomButton")))
                add->click();
            spinUntil([] { return false; }, 300);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* code = top->findChild<QLineEdit*>(QStringLiteral("codeField")))
                    code->setText(QStringLiteral("B"));
            }
        }
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// The shared pickers and viewers, each on a plain window.
std::function<QWidget*(platform::HostContext&)> categoryPicker()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(720, 260);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* picker = new orvello::CategoryPicker(QStringLiteral("FOOD_COFFEE"),
            QStringList{QStringLiteral("FOOD_GROCERIES"), QStringLiteral("FOOD_COFFEE"), QStringLiteral("FOOD_DINING"),
                QStringLiteral("TRANSPORT_FUEL"), QStringLiteral("TRAVEL_HOTELS"), QStringLiteral("OTHER_MISC")},
            window);
        picker->state()->setEnabledIds([] {
            QStringList ids;
            for (const auto& c : orvello::CategoryService::all())
                if (c.id != QLatin1String("FOOD_DINING"))
                    ids << c.id;
            return ids;
        }());
        layout->addWidget(picker);
        layout->addStretch(1);
        window->show();
        spinUntil([] { return false; }, 300);
        return window;
    };
}

std::function<QWidget*(platform::HostContext&)> groupPickerDialog()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("gwen@example.org"));
        const auto signedInAs = auth(ctx) ? auth(ctx)->currentUser() : std::nullopt;
        const QString uid = signedInAs ? signedInAs->uid : QString();
        const char* names[] = {"Flat 3B", "Lisbon trip", "Friday dinners", "Us two"};
        const char* types[] = {"home", "trip", "meal", "couple"};
        for (int i = 0; i < 4; ++i) {
            docstore::Array members{docstore::Value(uid)};
            for (int m = 0; m < i; ++m)
                members.emplace_back(QStringLiteral("member%1").arg(m));
            docstore::Map fields{{QStringLiteral("name"), QString::fromUtf8(names[i])},
                {QStringLiteral("type"), QString::fromLatin1(types[i])}, {QStringLiteral("members"), members},
                {QStringLiteral("sortOrder"), i}};
            await([](docstore::DocumentReference doc, docstore::Map data) -> QCoro::Task<> {
                co_await doc.set(std::move(data));
            }(orvello::defaultStore()->collection(QStringLiteral("groups")).doc(QStringLiteral("shot%1").arg(i)),
                std::move(fields)));
        }
        auto* window = new QWidget;
        window->resize(720, 620);
        window->setAutoFillBackground(true);
        window->show();
        orvello::runInBackground(
            [](QWidget* parent) -> QCoro::Task<> {
                const std::optional<orvello::PickedGroup> ignored = co_await orvello::showGroupPickerDialog(parent);
                Q_UNUSED(ignored);
            }(window),
            QString());
        spinUntil([window] {
            auto* list = window->findChild<orvello::GroupPickerList*>();
            return list && !list->isLoading();
        });
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The create-group dialog (a trip with its dates and two currencies) or the
// edit-group dialog of such a trip with a fixed rate, over a plain window.
std::function<QWidget*(platform::HostContext&)> groupSettingsDialog(bool edit)
{
    return [edit](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("gwen@example.org"));
        auto* window = new QWidget;
        window->resize(900, 1000);
        window->setAutoFillBackground(true);
        window->show();
        if (!edit) {
            orvello::runInBackground(
                [](QWidget* parent) -> QCoro::Task<> {
                    const std::optional<QString> ignored = co_await orvello::showCreateGroupDialog(parent);
                    Q_UNUSED(ignored);
                }(window),
                QString());
            spinUntil([window] { return window->findChild<orvello::CreateGroupDialogState*>() != nullptr; });
            if (auto* state = window->findChild<orvello::CreateGroupDialogState*>()) {
                state->setType(orvello::GroupType::trip);
                state->setStartDate(QDate(2026, 6, 12));
                state->setEndDate(QDate(2026, 6, 19));
                state->toggleCurrency(QStringLiteral("EUR"));
                state->setFeatureShown(QStringLiteral("groupKitList"), false);
            }
            if (auto* name = window->findChild<QLineEdit*>(QStringLiteral("groupNameField")))
                name->setText(QStringLiteral("Lisbon trip"));
        } else {
            orvello::EditGroupArguments group;
            group.groupId = QStringLiteral("shotEdit");
            group.name = QStringLiteral("Lisbon trip");
            group.type = orvello::GroupType::trip;
            group.currencies = {QStringLiteral("GBP"), QStringLiteral("EUR"), QStringLiteral("USD")};
            group.rates = {{QStringLiteral("EUR"), 0.85}};
            group.startDate = QDate(2026, 6, 12);
            group.endDate = QDate(2026, 6, 19);
            group.ownCategories = QStringList{QStringLiteral("TRAVEL_FLIGHTS"), QStringLiteral("TRAVEL_HOTELS"),
                                              QStringLiteral("FOOD_DINING")};
            group.hiddenFeatures = {QStringLiteral("individualKitList")};
            const auto signedInAs = auth(ctx) ? auth(ctx)->currentUser() : std::nullopt;
            group.admins = {signedInAs ? signedInAs->uid : QString()};
            orvello::EditGroupDialogOptions options;
            options.group = group;
            options.defaultCurrency = QStringLiteral("GBP");
            options.parent = window;
            orvello::runInBackground(
                [](orvello::EditGroupDialogOptions o) -> QCoro::Task<> {
                    const bool ignored = co_await orvello::showEditGroupDialog(std::move(o));
                    Q_UNUSED(ignored);
                }(options),
                QString());
            spinUntil([window] { return window->findChild<orvello::EditGroupDialogState*>() != nullptr; });
            // The part below the currencies: rates, categories, balances, features.
            spinUntil([] { return false; }, 200);
            auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("groupSettingsScroll"));
            QLabel* rates = nullptr;
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->text() == QStringLiteral("Fixed exchange rates (optional)"))
                    rates = label;
            if (scroll && rates)
                scroll->verticalScrollBar()->setValue(rates->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
        }
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// Two groups in Recently Deleted, the first opened; with `dialog`, the
// confirmation of its permanent deletion over it.
std::function<QWidget*(platform::HostContext&)> recentlyDeletedGroups(bool dialog)
{
    return [dialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("rene@example.org"));
        const auto user = auth(ctx) ? auth(ctx)->currentUser() : std::nullopt;
        const QString uid = user ? user->uid : QString();
        const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
        orvello::Clock::setFixed(now);
        const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
        struct Sample {
            const char* id;
            const char* name;
            const char* type;
            qint64 deletedAgo;
            int members;
        };
        for (const Sample& s : {Sample{"shotDeletedLisbon", "Lisbon trip", "trip", 2 * 86400, 4},
                 Sample{"shotDeletedFlat", "Flat 4B", "home", 6 * 86400 + 20 * 3600, 3}}) {
            docstore::Map data;
            data[QStringLiteral("name")] = QString::fromUtf8(s.name);
            data[QStringLiteral("type")] = QString::fromLatin1(s.type);
            docstore::Array members{docstore::Value(uid)};
            for (int i = 1; i < s.members; ++i)
                members.push_back(docstore::Value(QStringLiteral("member%1").arg(i)));
            data[QStringLiteral("members")] = members;
            data[QStringLiteral("admins")] = docstore::Array{docstore::Value(uid)};
            data[QStringLiteral("currencies")] = docstore::Array{docstore::Value(QStringLiteral("GBP")), docstore::Value(QStringLiteral("EUR"))};
            data[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(now.addDays(-60));
            data[QStringLiteral("deleted")] = true;
            data[QStringLiteral("deletedAt")] = docstore::Timestamp::fromDateTime(now.addSecs(-s.deletedAgo));
            await([](std::shared_ptr<docstore::DocumentStore> st, QString id, docstore::Map d) -> QCoro::Task<> {
                const docstore::DocumentReference ref = st->doc(QStringLiteral("groups/") + id);
                co_await ref.set(std::move(d));
            }(store, QString::fromLatin1(s.id), std::move(data)));
        }
        auto* window = new orvello::DeletedGroupsScreen;
        window->resize(520, 720);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state().loaded(); });
        spinUntil([] { return false; }, 200);
        if (auto* card = window->findChild<orvello::Card*>(QStringLiteral("deletedGroup_shotDeletedLisbon")))
            emit card->clicked();
        spinUntil([] { return false; }, 200);
        if (dialog) {
            orvello::runInBackground(
                [](QWidget* parent) -> QCoro::Task<> {
                    const bool ignored = co_await orvello::confirmGroupAction(
                        orvello::permanentDeleteTexts(QStringLiteral("Lisbon trip")), parent);
                    Q_UNUSED(ignored);
                }(window),
                QString());
            spinUntil([] { return false; }, 300);
        }
        return window;
    };
}

// Signs in the sample user "Ada" and stores her profile; returns her id.
QString signInAda(platform::HostContext& ctx)
{
    return signInSample(ctx, QStringLiteral("ada@example.org"));
}

void putDocument(platform::HostContext& ctx, const QString& path, docstore::Map data)
{
    const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    await([](std::shared_ptr<docstore::DocumentStore> st, QString at, docstore::Map d) -> QCoro::Task<> {
        const docstore::DocumentReference ref = st->doc(at);
        co_await ref.set(std::move(d));
    }(store, path, std::move(data)));
}

// Adding members to "Flat 4B": three known users, one of them a guest, one
// ticked; with `dialog`, the create dialog with two people after a try
// that refused the first one's address.
std::function<QWidget*(platform::HostContext&)> addMembersScreen(bool dialog)
{
    return [dialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        struct Person {
            const char* id;
            const char* name;
            const char* email;
            bool pending;
        };
        for (const Person& p : {Person{"shotBea", "Bea Lindqvist", "bea@example.org", false},
                 Person{"shotBen", "", "ben.okafor@example.org", false}, Person{"shotCat", "Cat (guest)", "", true}}) {
            docstore::Map profile;
            if (*p.name)
                profile[QStringLiteral("displayName")] = QString::fromUtf8(p.name);
            profile[QStringLiteral("email")] = QString::fromUtf8(p.email);
            profile[QStringLiteral("emailNormalised")] = QString::fromUtf8(p.email);
            profile[QStringLiteral("isPending")] = p.pending;
            putDocument(ctx, QStringLiteral("users/") + QString::fromLatin1(p.id), profile);
            docstore::Map contact;
            contact[QStringLiteral("displayName")] = QString::fromUtf8(*p.name ? p.name : p.email);
            contact[QStringLiteral("linkedUid")] = QString::fromLatin1(p.id);
            putDocument(ctx, QStringLiteral("users/%1/contacts/c_%2").arg(uid, QString::fromLatin1(p.id)), contact);
        }
        auto* window = new orvello::AddMembersScreen(QStringLiteral("shotFlat"), QStringLiteral("Flat 4B"), QStringList{uid});
        window->resize(520, 760);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return !window->state().isLoadingKnown(); });
        window->state().setSelected(QStringLiteral("shotBea"), true);
        spinUntil([] { return false; }, 200);
        if (dialog) {
            orvello::runInBackground(window->showCreateMemberDialog(), QString());
            spinUntil([window] { return window->findChild<orvello::CreateMembersDialog*>() != nullptr
                                     || QApplication::activeModalWidget() != nullptr; },
                2000);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QStringLiteral("createMembersDialog"))
                    continue;
                if (auto* another = top->findChild<QPushButton*>(QStringLiteral("addAnotherPerson")))
                    another->click();
                const QList<QLineEdit*> emails = top->findChildren<QLineEdit*>(QStringLiteral("guestEmail"));
                const QList<QLineEdit*> names = top->findChildren<QLineEdit*>(QStringLiteral("guestName"));
                if (names.size() == 2 && emails.size() == 2) {
                    emails[0]->setText(QStringLiteral("dan@example"));
                    names[1]->setText(QStringLiteral("Eve Moreau"));
                    emails[1]->setText(QStringLiteral("eve.moreau@example.org"));
                }
                if (auto* confirm = top->findChild<QPushButton*>(QStringLiteral("confirmButton")))
                    confirm->click();
            }
            spinUntil([] { return false; }, 300);
        }
        return window;
    };
}

// Merging the guest "Sam" into Sam's registered account; with `othersAccount`,
// into someone else's registered account, whose own name and address stay.
std::function<QWidget*(platform::HostContext&)> mergeMembersScreen(bool othersAccount)
{
    return [othersAccount](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        orvello::User guest(QStringLiteral("shotGuestSam"), QStringLiteral("sam@example.org"), QStringLiteral("sam@example.org"));
        guest.displayName = QStringLiteral("Sam");
        guest.isPending = true;
        orvello::User registered(othersAccount ? QStringLiteral("shotSamuel") : uid,
            othersAccount ? QStringLiteral("samuel.okoro@example.org") : QStringLiteral("ada@example.org"),
            QString());
        registered.displayName = othersAccount ? QStringLiteral("Samuel Okoro") : QStringLiteral("Ada Lovelace");
        auto* window = new orvello::MergeMembersScreen(guest, registered);
        window->resize(560, 860);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The group list's "Delete group" confirmation.
std::function<QWidget*(platform::HostContext&)> groupDeleteDialog()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(720, 420);
        window->setAutoFillBackground(true);
        window->show();
        orvello::runInBackground(
            [](QWidget* parent) -> QCoro::Task<> {
                const bool ignored = co_await orvello::confirmGroupAction(orvello::listDeleteTexts(QStringLiteral("Lisbon trip")), parent);
                Q_UNUSED(ignored);
            }(window),
            QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// "My Groups" with three groups and their summaries; with `expanded`, the
// trip's card opened.
std::function<QWidget*(platform::HostContext&)> groupList(bool expanded)
{
    return [expanded](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("gilda@example.org"));
        const auto user = auth(ctx) ? auth(ctx)->currentUser() : std::nullopt;
        const QString uid = user ? user->uid : QString();
        const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
        struct Sample {
            const char* id;
            const char* name;
            const char* type;
            int members;
            bool archived;
        };
        int position = 0;
        for (const Sample& s : {Sample{"shotListLisbon", "Lisbon 2026", "trip", 4, false},
                 Sample{"shotListFlat", "Flat 4B", "home", 3, false}, Sample{"shotListSki", "Ski weekend 2024", "trip", 5, true}}) {
            docstore::Map data;
            data[QStringLiteral("name")] = QString::fromUtf8(s.name);
            data[QStringLiteral("type")] = QString::fromLatin1(s.type);
            docstore::Array members{docstore::Value(uid)};
            for (int i = 1; i < s.members; ++i)
                members.push_back(docstore::Value(QStringLiteral("member%1").arg(i)));
            data[QStringLiteral("members")] = members;
            data[QStringLiteral("admins")] = docstore::Array{docstore::Value(uid)};
            data[QStringLiteral("currencies")] = docstore::Array{docstore::Value(QStringLiteral("GBP")), docstore::Value(QStringLiteral("EUR"))};
            data[QStringLiteral("sortOrder")] = qint64(position++);
            if (QString::fromLatin1(s.type) == QLatin1String("trip")) {
                data[QStringLiteral("tripStartDate")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 2), QTime(12, 0)));
                data[QStringLiteral("tripEndDate")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 9), QTime(12, 0)));
            }
            if (s.archived)
                data[QStringLiteral("archived")] = true;
            await([](std::shared_ptr<docstore::DocumentStore> st, QString id, docstore::Map d) -> QCoro::Task<> {
                const docstore::DocumentReference ref = st->doc(QStringLiteral("groups/") + id);
                co_await ref.set(std::move(d));
            }(store, QString::fromLatin1(s.id), std::move(data)));
        }
        auto addExpense = [&](const char* group, const char* id, double amount, const QString& paidBy, const char* currency) {
            orvello::Expense e(QString::fromLatin1(id), QString::fromLatin1(group), QStringLiteral("Dinner"), amount, paidBy,
                QDateTime(QDate(2026, 5, 3), QTime(20, 0)), orvello::RoundingPolicy::payer, QString::fromLatin1(currency));
            std::vector<orvello::ExpenseSplit> splits;
            splits.emplace_back(QString(), QString::fromLatin1(id), uid, amount / 2);
            splits.emplace_back(QString(), QString::fromLatin1(id), QStringLiteral("member1"), amount / 2);
            await([](orvello::Expense ex, std::vector<orvello::ExpenseSplit> sp, QString g) -> QCoro::Task<> {
                const orvello::FirestoreExpenseRepository repo;
                static_cast<void>(co_await repo.addExpenseWithSplits(g, ex, sp));
            }(e, splits, QString::fromLatin1(group)));
        };
        if (!expanded) {
            addExpense("shotListLisbon", "shotE1", 120, uid, "GBP");
            addExpense("shotListLisbon", "shotE2", 80, QStringLiteral("member1"), "EUR");
            addExpense("shotListFlat", "shotE3", 45, QStringLiteral("member1"), "GBP");
        }
        auto* window = new orvello::GroupListScreen;
        window->resize(560, expanded ? 900 : 720);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state().listView() == orvello::GroupListScreenState::ListView::list; });
        spinUntil([] { return false; }, 400);
        if (expanded) {
            if (auto* card = window->card(QStringLiteral("shotListLisbon")))
                emit card->findChild<orvello::Card*>()->clicked();
            spinUntil([] { return false; }, 400);
        }
        return window;
    };
}

// A member's profile as another member sees it: a registered member who
// shares WhatsApp and two handles but not the phone, or a guest.
std::function<QWidget*(platform::HostContext&)> memberProfile(bool guest)
{
    return [guest](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("rene@example.org"));
        orvello::User member(QStringLiteral("shotMemberPriya"), QStringLiteral("priya.shah@example.org"),
            QStringLiteral("priya.shah@example.org"));
        member.displayName = QStringLiteral("Priya Shah");
        member.isPending = guest;
        if (!guest) {
            member.phoneNumber = QStringLiteral("+44 7700 900123");
            member.whatsappNumber = QStringLiteral("+44 7700-900 456");
            member.socialHandles = {orvello::SocialHandle(orvello::SocialPlatform::instagram, QStringLiteral("@priya.cooks")),
                orvello::SocialHandle(orvello::SocialPlatform::linkedin, QStringLiteral("priya-shah"))};
            member.visibility.whatsappNumber = true;
            member.visibility.socialHandles = true;
            const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
            await([](std::shared_ptr<docstore::DocumentStore> st, docstore::Map d) -> QCoro::Task<> {
                const docstore::DocumentReference ref = st->doc(QStringLiteral("users/shotMemberPriya"));
                co_await ref.set(std::move(d));
            }(store, member.toJson()));
        }
        auto* screen = new orvello::MemberProfileScreen(member);
        screen->resize(480, 720);
        screen->setAutoFillBackground(true);
        screen->show();
        spinUntil([] { return false; }, 300);
        return screen;
    };
}

// The group list's verification strip above a stand-in for the list, for
// an account whose address is not verified yet.
std::function<QWidget*(platform::HostContext&)> emailVerificationBanner()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(480, 260);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new orvello::EmailVerificationBanner(auth(ctx), window));
        auto* rest = new QLabel(QStringLiteral("(the filter bar and the groups)"), window);
        rest->setAlignment(Qt::AlignCenter);
        layout->addWidget(rest, 1);
        window->show();
        spinUntil([] { return false; }, 200);
        return window;
    };
}

std::function<QWidget*(platform::HostContext&)> receiptPicture()
{
    return [](platform::HostContext&) -> QWidget* {
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        QImage receipt(360, 520, QImage::Format_RGB32);
        receipt.fill(QColor(250, 248, 240));
        {
            QPainter p(&receipt);
            QFont f = p.font();
            f.setPixelSize(18);
            p.setFont(f);
            p.drawText(QRect(0, 30, 360, 30), Qt::AlignCenter, QStringLiteral("CORNER CAFÉ"));
            f.setPixelSize(14);
            p.setFont(f);
            const char* lines[] = {"Flat white        3.20", "Croissant         2.60", "Orange juice      2.90", "",
                "TOTAL             8.70"};
            int y = 110;
            for (const char* line : lines) {
                p.drawText(40, y, QString::fromUtf8(line));
                y += 28;
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        receipt.save(&buffer, "PNG");
        auto* dialog = new orvello::ReceiptPictureDialog(bytes);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->resize(900, 640);
        dialog->show();
        spinUntil([] { return false; }, 300);
        return dialog;
    };
}

std::function<QWidget*(platform::HostContext&)> receiptPdf()
{
    return [](platform::HostContext&) -> QWidget* {
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A5));
            QPainter p(&writer);
            QFont f = p.font();
            f.setPointSize(16);
            p.setFont(f);
            p.drawText(QRect(0, 300, writer.width(), 400), Qt::AlignHCenter, QStringLiteral("Hotel Miramar — Invoice 2291"));
            f.setPointSize(11);
            p.setFont(f);
            p.drawText(QRect(400, 1000, writer.width() - 800, 1200), Qt::AlignLeft,
                QStringLiteral("2 nights, double room      €236.00\nCity tax                            €8.00\n\nTotal                              €244.00"));
        }
        auto* page = new orvello::PdfPage(orvello::kReceiptPdfTitle, bytes);
        page->resize(800, 640);
        page->show();
        spinUntil([page] { return page->document()->status() == QPdfDocument::Status::Ready; });
        spinUntil([] { return false; }, 400);
        return page;
    };
}

std::function<QWidget*(platform::HostContext&)> emptyStateGuide()
{
    return [](platform::HostContext&) -> QWidget* {
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::EmptyStateGuideOptions options;
        options.icon = QStringLiteral("checklist");
        options.title = QStringLiteral("Welcome to To-Do Lists");
        options.description = QStringLiteral("Keep track of what needs doing, on your own or with the people you live with.");
        options.points = {
            {QStringLiteral("group"), QStringLiteral("Share"), QStringLiteral("a list with your household or a group.")},
            {QStringLiteral("notifications"), QStringLiteral("Reminders"), QStringLiteral("tell you when a task is due.")},
            {QStringLiteral("repeat"), QStringLiteral("Repeat"), QStringLiteral("tasks every day, week or month.")},
        };
        options.hint = QStringLiteral("Tap + to create your first list");
        options.onContinue = [] {};
        auto* guide = new orvello::EmptyStateGuide(options);
        guide->resize(720, 680);
        guide->show();
        spinUntil([] { return false; }, 200);
        return guide;
    };
}

// The expenses tab of a trip with a bit of everything on its tiles: a
// private expense, foreign currencies, a recurring one, receipts, an
// unallocated remainder and my share paid in full and in part. Selecting:
// three expenses chosen while the food expenses are listed.
std::function<QWidget*(platform::HostContext&)> expensesTab(bool selecting)
{
    return [selecting](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        using orvello::Expense;
        using orvello::ExpenseSplit;
        const QString me = QStringLiteral("shotAda");
        const QString bea = QStringLiteral("shotBea");
        const QString ben = QStringLiteral("shotBen");
        orvello::GroupLedgerSettings settings;
        settings.groupId = QStringLiteral("shotTabLisbon");
        settings.groupName = QStringLiteral("Lisbon trip");
        settings.members = {me, bea, ben};
        settings.admins = {me};
        settings.exchangeRates = {{QStringLiteral("EUR"), 0.86}};
        orvello::GroupLedgerData data;
        for (const auto& [id, name] : {std::pair{me, "Ada Lovelace"}, std::pair{bea, "Bea Lindqvist"},
                 std::pair{ben, "Ben Okafor"}}) {
            orvello::User u(id, id.mid(4).toLower() + QStringLiteral("@example.org"), QString());
            u.displayName = QString::fromUtf8(name);
            data.profiles.push_back(u);
        }
        const auto add = [&](const char* id, const char* title, double total, const QString& payer, int day,
                             const char* category, const char* currency = "GBP") -> Expense& {
            Expense e;
            e.id = QString::fromLatin1(id);
            e.houseId = settings.groupId;
            e.title = QString::fromUtf8(title);
            e.totalAmount = total;
            e.paidBy = payer;
            e.expenseDate = QDateTime(QDate(2025, 5, day), QTime(12, 0));
            e.category = QString::fromLatin1(category);
            e.currencyCode = QString::fromLatin1(currency);
            data.expenses.push_back(e);
            return data.expenses.back();
        };
        const auto share = [&](const char* id, std::initializer_list<std::pair<QString, double>> shares) {
            for (const auto& [user, amount] : shares)
                data.splits.emplace_back(QString::fromLatin1(id) + user, QString::fromLatin1(id), user, amount);
        };
        add("x10", "Flights home", 312.40, me, 18, "TRAVEL_FLIGHTS");
        share("x10", {{me, 104.14}, {bea, 104.13}, {ben, 104.13}});
        add("x9", "Dinner at Ramiro", 84.60, bea, 17, "FOOD_DINING", "EUR").exchangeRate = 0.8571;
        share("x9", {{me, 28.20}, {bea, 28.20}, {ben, 28.20}});
        Expense& spa = add("x8", "Spa afternoon", 65.00, me, 16, "HEALTH_DOCTOR");
        spa.isPrivate = true;
        share("x8", {{me, 65.00}});
        Expense& flat = add("x7", "Apartment", 540.00, ben, 15, "TRAVEL_HOTELS", "EUR");
        flat.receiptStoragePath = QStringLiteral("receipts/shotTabLisbon/x7/receipt");
        flat.receiptContentType = QStringLiteral("application/pdf");
        share("x7", {{me, 180.00}, {bea, 180.00}, {ben, 180.00}});
        Expense& sim = add("x6", "Travel SIM", 12.00, me, 14, "UTIL_MOBILE");
        sim.recurrence = orvello::RecurrenceRule::weekly;
        share("x6", {{me, 6.00}, {bea, 6.00}});
        add("x5", "Tram 28 tickets", 18.00, ben, 13, "TRANSPORT_PUBLIC");
        share("x5", {{me, 6.00}, {bea, 6.00}});
        Expense& market = add("x4", "Time Out Market", 46.30, bea, 12, "FOOD_GROCERIES");
        market.receiptStoragePath = QStringLiteral("receipts/shotTabLisbon/x4/receipt");
        market.receiptContentType = QStringLiteral("image/jpeg");
        share("x4", {{me, 15.44}, {bea, 15.43}, {ben, 15.43}});
        add("x3", "Museum passes", 36.00, bea, 11, "ENT_EVENTS");
        share("x3", {{me, 12.00}, {bea, 12.00}, {ben, 12.00}});
        add("x2", "Taxi from airport", 28.00, ben, 10, "TRANSPORT_TAXI");
        share("x2", {{me, 14.00}, {ben, 14.00}});
        add("x1", "Pastéis de Belém", 9.60, me, 10, "FOOD_COFFEE");
        share("x1", {{me, 3.20}, {bea, 3.20}, {ben, 3.20}});
        // My payments: Bea's museum share in full, Ben's taxi in part.
        data.payments.emplace_back(QStringLiteral("pay1"), settings.groupId, me, bea, 12.00,
            QDateTime(QDate(2025, 5, 19), QTime(9, 0)), std::map<QString, double>{{QStringLiteral("x3"), 12.00}});
        data.payments.emplace_back(QStringLiteral("pay2"), settings.groupId, me, ben, 10.00,
            QDateTime(QDate(2025, 5, 19), QTime(9, 5)), std::map<QString, double>{{QStringLiteral("x2"), 10.00}});

        auto* window = new QWidget;
        window->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* tab = new orvello::ExpensesTab(window);
        column->addWidget(tab->selectionBar());
        column->addWidget(tab);
        tab->setView(orvello::buildGroupLedgerView(settings, data, me));
        tab->categorySection()->setExpanded(true);
        tab->viewSection()->setExpanded(true);
        if (selecting) {
            tab->toggleCategory(QStringLiteral("FOOD"));
            tab->enterSelectionMode(QStringLiteral("x9"));
            tab->toggleExpenseSelection(QStringLiteral("x5"));
            tab->toggleExpenseSelection(QStringLiteral("x3"));
        }
        window->resize(560, selecting ? 1100 : 1900);
        window->show();
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// Adding a dinner in "Lisbon trip" split between three, equally or (with
// `percentages`) in thirds that fall short of 100%.
std::function<QWidget*(platform::HostContext&)> addExpenseScreen(bool percentages)
{
    return [percentages](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        docstore::Map ada;
        ada[QStringLiteral("displayName")] = QStringLiteral("Ada Lovelace");
        ada[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        putDocument(ctx, QStringLiteral("users/") + uid, ada);
        for (const auto& [id, name] : {std::pair{"shotBea", "Bea Lindqvist"}, std::pair{"shotBen", "Ben Okafor"}}) {
            docstore::Map profile;
            profile[QStringLiteral("displayName")] = QString::fromUtf8(name);
            profile[QStringLiteral("email")] = QString::fromLatin1(id).mid(4).toLower() + QStringLiteral("@example.org");
            putDocument(ctx, QStringLiteral("users/") + QString::fromLatin1(id), profile);
        }
        docstore::Map group;
        group[QStringLiteral("name")] = QStringLiteral("Lisbon trip");
        group[QStringLiteral("members")] = docstore::Array{docstore::Value(uid), docstore::Value(QStringLiteral("shotBea")),
            docstore::Value(QStringLiteral("shotBen"))};
        putDocument(ctx, QStringLiteral("groups/shotAddLisbon"), group);
        orvello::AddExpenseArgs args;
        args.groupId = QStringLiteral("shotAddLisbon");
        args.type = orvello::GroupType::trip;
        args.groupName = QStringLiteral("Lisbon trip");
        args.currencies = QStringList{QStringLiteral("GBP"), QStringLiteral("EUR")};
        args.baseCurrency = QStringLiteral("GBP");
        args.initialTitle = QStringLiteral("Dinner at Ramiro");
        args.initialAmount = 84.6;
        auto* window = new orvello::AddExpenseScreen(args);
        window->resize(560, 1560);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state().isLoaded(); });
        if (percentages) {
            window->state().split()->setMode(orvello::SplitMode::percentage);
            for (const QString& id : window->state().split()->involvedUserIds())
                window->state().split()->setPercentText(id, QStringLiteral("33.33"));
        }
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The itinerary's add form opened on a day of a trip, partly filled in, with
// the members to share the cost among.
std::function<QWidget*(platform::HostContext&)> agendaItemForm()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        QStringList ids {uid};
        for (const auto& [id, name] : {std::pair{uid, "Ada Lovelace"}, std::pair{QStringLiteral("shotBea"), "Bea Lindqvist"},
                 std::pair{QStringLiteral("shotBen"), "Ben Okafor"}}) {
            docstore::Map profile;
            profile[QStringLiteral("displayName")] = QString::fromUtf8(name);
            profile[QStringLiteral("email")] = QString::fromUtf8(name).section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@example.org");
            putDocument(ctx, QStringLiteral("users/") + id, profile);
            if (id != uid)
                ids << id;
        }
        orvello::AgendaItemFormArgs args;
        args.groupId = QStringLiteral("shotRome");
        args.currencies = QStringList {QStringLiteral("EUR"), QStringLiteral("GBP")};
        args.memberIds = ids;
        args.preselectedDate = QDate(2026, 6, 13);
        auto* window = new orvello::AddEditAgendaItemScreen(args);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return !window->state()->isLoadingMembers(); });
        window->titleField()->setText(QStringLiteral("Vatican Museums"));
        window->locationField()->setText(QStringLiteral("Viale Vaticano"));
        window->costField()->setText(QStringLiteral("20.00"));
        window->state()->setStartTime(QTime(9, 30));
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// A stored euro expense as its detail page and its edit page show it: the
// shares written to the sample store, the receipt a PDF.
std::function<QWidget*(platform::HostContext&)> storedExpenseScreen(bool edit)
{
    return [edit](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        std::vector<orvello::User> members;
        QHash<QString, QString> names;
        for (const auto& [id, name] : {std::pair{uid, QStringLiteral("Ada Lovelace")},
                 std::pair{QStringLiteral("shotBea"), QStringLiteral("Bea Lindqvist")},
                 std::pair{QStringLiteral("shotBen"), QStringLiteral("Ben Okafor")}}) {
            const QString email = name.section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@example.org");
            orvello::User user(id, email, email);
            user.displayName = name;
            members.push_back(user);
            names.insert(id, name);
        }
        orvello::Expense expense(QStringLiteral("shotDinner"), QStringLiteral("shotEdit"), QStringLiteral("Dinner at Ramiro"), 84.6,
            uid, QDateTime(QDate(2026, 3, 5), QTime(20, 30)));
        expense.currencyCode = QStringLiteral("EUR");
        expense.exchangeRate = 0.8566;
        expense.category = QStringLiteral("FOOD_DINING");
        expense.notes = QStringLiteral("Seafood platter, wine and the tip.");
        expense.receiptStoragePath = QStringLiteral("receipts/shotEdit/shotDinner/receipt");
        expense.receiptContentType = QStringLiteral("application/pdf");
        std::vector<orvello::ExpenseSplit> splits = {orvello::ExpenseSplit(QStringLiteral("s1"), expense.id, uid, 28.2),
            orvello::ExpenseSplit(QStringLiteral("s2"), expense.id, QStringLiteral("shotBea"), 28.2),
            orvello::ExpenseSplit(QStringLiteral("s3"), expense.id, QStringLiteral("shotBen"), 28.2)};
        for (const orvello::ExpenseSplit& split : splits)
            putDocument(ctx, QStringLiteral("groups/shotEdit/expenses/shotDinner/splits/") + split.id, split.toFirestore());
        QWidget* window = nullptr;
        if (edit) {
            window = new orvello::EditExpenseScreen(QStringLiteral("shotEdit"), expense, members, QStringLiteral("GBP"), splits, {},
                QStringLiteral("ukUs"));
            window->resize(560, 1500);
        } else {
            window = new orvello::ExpenseDetailScreen(QStringLiteral("shotEdit"), expense, names, members, QStringLiteral("GBP"), {},
                splits, {});
            window->resize(480, 640);
        }
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([] { return false; }, 400);
        return window;
    };
}

// A trip's spending summary on one of its tabs (the People tab with the
// first member card open), or the list a tapped category opens, selecting.
orvello::SpendingSummaryInputs summarySample()
{
    orvello::SpendingSummaryInputs in;
    in.groupName = QStringLiteral("Lisbon trip");
    in.memberNames = {{QStringLiteral("ada"), QStringLiteral("Ada Lovelace")}, {QStringLiteral("bea"), QStringLiteral("Bea Lindqvist")},
        {QStringLiteral("ben"), QStringLiteral("Ben Okafor")}};
    in.currencySymbol = QStringLiteral("£");
    in.displayCurrency = QStringLiteral("GBP");
    in.exchangeRates = {{QStringLiteral("EUR"), 0.85}};
    in.userId = QStringLiteral("bea");
    struct Row {
        const char* id;
        const char* title;
        double amount;
        const char* payer;
        int day;
        const char* category;
        bool euro;
    };
    const Row rows[] = {{"x1", "Flights", 420, "ada", 1, "TRAVEL_FLIGHTS", false}, {"x2", "Hotel Baixa", 610, "bea", 3, "TRAVEL_HOTELS", true},
        {"x3", "Dinner at Ramiro", 84.6, "ada", 4, "FOOD_DINING", true}, {"x4", "Tram passes", 36, "ben", 4, "TRANSPORT_PUBLIC", true},
        {"x5", "Pastéis de nata", 12.4, "bea", 5, "FOOD_COFFEE", true}, {"x6", "Fado night", 90, "ben", 6, "ENT_EVENTS", true},
        {"x7", "Taxi to airport", 28, "ada", 8, "TRANSPORT_TAXI", true}};
    for (const Row& r : rows) {
        orvello::Expense e(QString::fromLatin1(r.id), QStringLiteral("shotSummary"), QString::fromUtf8(r.title), r.amount,
            QString::fromLatin1(r.payer), QDateTime(QDate(2026, 3, r.day), QTime(13, 0)));
        e.category = QString::fromLatin1(r.category);
        if (r.euro)
            e.currencyCode = QStringLiteral("EUR");
        if (r.day == 3) {
            e.receiptStoragePath = QStringLiteral("receipts/shotSummary/x2/receipt");
            e.receiptContentType = QStringLiteral("application/pdf");
        }
        in.expenses.push_back(e);
        for (const char* who : {"ada", "bea", "ben"})
            in.splits.emplace_back(QString::fromLatin1(r.id) + QString::fromLatin1(who), e.id, QString::fromLatin1(who), r.amount / 3);
    }
    in.payments = {orvello::Payment(QStringLiteral("p1"), QStringLiteral("shotSummary"), QStringLiteral("bea"), QStringLiteral("ada"), 60,
        QDateTime(QDate(2026, 3, 9), QTime(9, 0)), {{QStringLiteral("x3"), 23.97}})};
    return in;
}

std::function<QWidget*(platform::HostContext&)> spendingSummary(int tab)
{
    return [tab](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        if (tab == 3) {
            const orvello::SpendingSummaryInputs in = summarySample();
            orvello::CategoryExpenseListInputs list;
            const auto food = orvello::spending_summary::selectCategory(in, orvello::spending_summary::categoryData(in)[1]);
            list.title = food.title;
            list.accent = food.accent;
            list.expenses = food.expenses;
            list.splits = food.splits;
            list.payments = in.payments;
            list.currencySymbol = in.currencySymbol;
            list.displayCurrency = in.displayCurrency;
            list.exchangeRates = in.exchangeRates;
            list.memberNames = in.namesHash();
            list.userId = in.userId;
            auto* screen = new orvello::CategoryExpenseListScreen(list);
            screen->resize(480, 760);
            screen->setAutoFillBackground(true);
            screen->show();
            screen->state().setSelectionMode(true);
            screen->state().toggle(food.expenses.front().id);
            spinUntil([] { return false; }, 300);
            return screen;
        }
        auto* screen = new orvello::SpendingSummaryScreen(summarySample());
        screen->resize(480, 900);
        screen->setAutoFillBackground(true);
        screen->show();
        screen->tabBar()->setCurrentIndex(tab);
        if (tab == 2) {
            if (auto* head = screen->findChild<QPushButton*>(QStringLiteral("memberCardHeader")))
                head->setChecked(true);
        }
        // Past the bars' growing animation.
        spinUntil([] { return false; }, 900);
        return screen;
    };
}

} // namespace

// One step of the registration wizard, reached through the wizard's own
// actions after `prepare`, in the given theme.
std::function<QWidget*(platform::HostContext&)> registrationWizard(
    orvello::AppThemeMode mode, orvello::RegistrationStep step,
    std::function<void(orvello::RegistrationWizardScreenState*)> prepare = {})
{
    return [=](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(mode);
        static orvello::ThemeService theme;
        await(theme.setMode(mode));
        orvello::RegistrationWizardServices services;
        services.auth = auth(ctx);
        services.theme = &theme;
        services.createHousehold = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("shot-household"); };
        services.createGroup = [](QString, orvello::GroupType, QString) -> QCoro::Task<QString> {
            throw std::runtime_error("the store cannot be reached");
            co_return QString();
        };
        auto* window = new QWidget;
        window->resize(480, 820);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new orvello::RegistrationWizardScreen(services, window);
        layout->addWidget(screen);
        orvello::RegistrationWizardScreenState* state = screen->state();
        if (prepare)
            prepare(state);
        while (state->currentStep() != step && state->stepIndex() + 1 < int(state->activeSteps().size()))
            state->next();
        window->show();
        // Past the cross-fade.
        spinUntil([] { return false; }, 400);
        return window;
    };
}

// One step of the first-run onboarding for a signed-in account that belongs
// to `groups`, reached through the onboarding's own actions after `prepare`.
std::function<QWidget*(platform::HostContext&)> onboarding(
    orvello::AppThemeMode mode, orvello::OnboardingStep step, QStringList groups = {},
    std::function<void(orvello::OnboardingScreenState*)> prepare = {})
{
    return [=](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(mode);
        static orvello::ThemeService theme;
        await(theme.setMode(mode));
        await([](std::shared_ptr<platform::Auth> a) -> QCoro::Task<> {
            const QString email = QStringLiteral("newcomer@example.org");
            const QString password = QStringLiteral("sample password");
            bool known = true;
            try {
                co_await a->signInWithEmailAndPassword(email, password);
            } catch (const std::exception&) {
                known = false;
            }
            if (!known)
                co_await a->createUserWithEmailAndPassword(email, password);
        }(auth(ctx)));
        const QString uid = auth(ctx)->currentUser()->uid;
        const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
        for (const QString& name : groups) {
            docstore::Map group;
            group[QStringLiteral("name")] = name;
            group[QStringLiteral("members")] = docstore::Array{docstore::Value(uid)};
            await(store->doc(QStringLiteral("groups/shot-") + QString::number(qHash(name))).set(group));
        }
        orvello::OnboardingServices services;
        services.auth = auth(ctx);
        services.theme = &theme;
        services.createHousehold = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("shot-household"); };
        services.createGroup = [](QString, orvello::GroupType, QString) -> QCoro::Task<QString> {
            throw std::runtime_error("the store cannot be reached");
            co_return QString();
        };
        auto* window = new QWidget;
        window->resize(480, 820);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new orvello::OnboardingScreen(services, window);
        layout->addWidget(screen);
        window->show();
        orvello::OnboardingScreenState* state = screen->state();
        spinUntil([state] { return state->prefillFinished(); });
        if (prepare)
            prepare(state);
        while (state->currentStep() != step && state->stepIndex() + 1 < int(state->activeSteps().size()))
            state->next();
        // Past the cross-fade.
        spinUntil([] { return false; }, 400);
        return window;
    };
}

// The report picker over a page, opened from the Expenses tab with the
// receipts switch turned on.
std::function<QWidget*(platform::HostContext&)> pdfReportPicker()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(480, 720);
        window->setAutoFillBackground(true);
        window->show();
        orvello::runInBackground(
            [](QWidget* host) -> QCoro::Task<> {
                const auto ignored = co_await orvello::showPdfReportPicker(orvello::PdfExportMode::expenses, host);
                Q_UNUSED(ignored);
            }(window),
            QString());
        spinUntil([] { return false; }, 500);
        if (auto* picker = window->findChild<orvello::PdfReportPicker*>())
            picker->receiptsSwitch()->setChecked(true);
        spinUntil([] { return false; }, 100);
        return window;
    };
}

// The total balance across three groups of the sample user: owed overall,
// two suggested payments (one between two people who share no group) and
// everyone's net position.
std::function<QWidget*(platform::HostContext&)> totalBalanceScreen()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString me = signInSample(ctx, QStringLiteral("tess@example.org"));
        const auto profile = [&ctx](const QString& uid, const QString& name) {
            docstore::Map data;
            data[QStringLiteral("displayName")] = name;
            data[QStringLiteral("email")] = uid + QStringLiteral("@example.org");
            putDocument(ctx, QStringLiteral("users/") + uid, std::move(data));
        };
        profile(me, QStringLiteral("Tess"));
        profile(QStringLiteral("shotTbMo"), QStringLiteral("Mo"));
        profile(QStringLiteral("shotTbLina"), QStringLiteral("Lina"));
        profile(QStringLiteral("shotTbRaj"), QStringLiteral("Raj"));
        const auto group = [&ctx](const QString& id, const QStringList& members) {
            docstore::Map data;
            data[QStringLiteral("name")] = id;
            docstore::Array list;
            for (const QString& m : members)
                list.push_back(docstore::Value(m));
            data[QStringLiteral("members")] = list;
            data[QStringLiteral("currencies")] = docstore::Array{docstore::Value(QStringLiteral("GBP"))};
            putDocument(ctx, QStringLiteral("groups/") + id, std::move(data));
        };
        const auto expense = [&ctx](const QString& groupId, const QString& id, const QString& payer, double amount, const QStringList& sharers) {
            const orvello::Expense e(id, groupId, id, amount, payer, QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
            putDocument(ctx, QStringLiteral("groups/%1/expenses/%2").arg(groupId, id), e.toFirestore());
            for (const QString& s : sharers) {
                const orvello::ExpenseSplit split(id + s, id, s, amount / sharers.size());
                putDocument(ctx, QStringLiteral("groups/%1/expenses/%2/splits/%3").arg(groupId, id, split.id), split.toFirestore());
            }
        };
        group(QStringLiteral("shotTbFlat"), {me, QStringLiteral("shotTbMo")});
        group(QStringLiteral("shotTbTrip"), {me, QStringLiteral("shotTbLina"), QStringLiteral("shotTbRaj")});
        expense(QStringLiteral("shotTbFlat"), QStringLiteral("shotTbRent"), me, 180, {me, QStringLiteral("shotTbMo")});
        expense(QStringLiteral("shotTbTrip"), QStringLiteral("shotTbCabin"), QStringLiteral("shotTbLina"), 150,
            {me, QStringLiteral("shotTbLina"), QStringLiteral("shotTbRaj")});
        auto* screen = new orvello::TotalBalanceScreen;
        screen->resize(480, 820);
        screen->setAutoFillBackground(true);
        screen->show();
        spinUntil([screen] { return screen->state().status() != orvello::TotalBalanceState::Status::waiting; });
        spinUntil([] { return false; }, 200);
        return screen;
    };
}

// The group detail screen's menu for an administrator of an active group;
// with `deleting`, the confirmation its delete entry opens.
std::function<QWidget*(platform::HostContext&)> groupDetailMenu(bool deleting)
{
    return [deleting](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(deleting ? 720 : 420, deleting ? 420 : 300);
        window->setAutoFillBackground(true);
        window->show();
        if (deleting) {
            orvello::runInBackground(
                [](QWidget* parent) -> QCoro::Task<> {
                    const bool ignored = co_await orvello::confirmGroupAction(orvello::detailDeleteTexts(), parent);
                    Q_UNUSED(ignored);
                }(window),
                QString());
            spinUntil([] { return false; }, 300);
            return window;
        }
        orvello::GroupDetailMenuContext context;
        context.groupName = QStringLiteral("Lisbon trip");
        context.type = orvello::GroupType::trip;
        context.isAdmin = true;
        auto* menu = new orvello::GroupDetailMenu(context, orvello::GroupRepository(), window);
        QMenu* popup = menu->buildMenu(window);
        popup->popup(QPoint(0, 0));
        spinUntil([] { return false; }, 300);
        auto* shown = new QLabel(window);
        shown->setPixmap(popup->grab());
        shown->adjustSize();
        shown->move(window->width() - shown->width() - 8, 8);
        shown->show();
        popup->close();
        delete popup;
        spinUntil([] { return false; }, 100);
        return window;
    };
}

// The members of "Flat 4B": Ada (the admin), Ben at half a share, Chloe a
// guest invited by e-mail, and Dan archived; with `ratesDialog`, Ben's rate
// dialog refusing 150 %.
std::function<QWidget*(platform::HostContext&)> groupMembersScreen(bool ratesDialog)
{
    return [ratesDialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        const QString group = QStringLiteral("shotMembersFlat");
        const auto person = [&](const QString& id, const char* name, const char* email, bool pending) {
            docstore::Map m;
            m[QStringLiteral("displayName")] = QString::fromUtf8(name);
            if (*email) {
                m[QStringLiteral("email")] = QString::fromUtf8(email);
                m[QStringLiteral("emailNormalised")] = QString::fromUtf8(email);
            }
            if (pending) {
                m[QStringLiteral("isPending")] = true;
                m[QStringLiteral("inviteSentAt")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
            }
            putDocument(ctx, QStringLiteral("users/") + id, std::move(m));
        };
        person(uid, "Ada Lovelace", "ada@example.org", false);
        person(QStringLiteral("shotMemberBen"), "Ben Carter", "ben@example.org", false);
        person(QStringLiteral("shotMemberChloe"), "Chloe", "chloe@example.org", true);
        person(QStringLiteral("shotMemberDan"), "Dan Okafor", "dan@example.org", false);
        docstore::Map g;
        g[QStringLiteral("name")] = QStringLiteral("Flat 4B");
        g[QStringLiteral("type")] = QStringLiteral("home");
        g[QStringLiteral("createdBy")] = uid;
        g[QStringLiteral("members")] = docstore::Array{docstore::Value(uid), docstore::Value(QStringLiteral("shotMemberBen")),
            docstore::Value(QStringLiteral("shotMemberChloe"))};
        g[QStringLiteral("archivedMembers")] = docstore::Array{docstore::Value(QStringLiteral("shotMemberDan"))};
        g[QStringLiteral("admins")] = docstore::Array{docstore::Value(uid)};
        docstore::Map half;
        half[QStringLiteral("type")] = QStringLiteral("percentageOfShare");
        half[QStringLiteral("value")] = 50.0;
        docstore::Map rates;
        rates[QStringLiteral("shotMemberBen")] = half;
        g[QStringLiteral("memberRates")] = rates;
        putDocument(ctx, QStringLiteral("groups/") + group, std::move(g));
        await([](QString groupId, QString ada) -> QCoro::Task<> {
            orvello::Expense e(QString(), groupId, QStringLiteral("Groceries"), 90, ada, QDateTime(QDate(2026, 3, 1), QTime(18, 0)));
            std::vector<orvello::ExpenseSplit> splits;
            splits.emplace_back(QString(), QString(), ada, 36);
            splits.emplace_back(QString(), QString(), QStringLiteral("shotMemberBen"), 18);
            splits.emplace_back(QString(), QString(), QStringLiteral("shotMemberChloe"), 36);
            const orvello::FirestoreExpenseRepository expenses;
            static_cast<void>(co_await expenses.addExpenseWithSplits(groupId, e, splits));
        }(group, uid));

        auto* window = new orvello::GroupMembersScreen(group, QStringLiteral("Flat 4B"));
        window->resize(560, 760);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state().data() && window->state().data()->users.size() == 4; });
        spinUntil([] { return false; }, 300);
        if (ratesDialog) {
            for (const orvello::User& u : window->state().data()->users) {
                if (u.id == QStringLiteral("shotMemberBen"))
                    orvello::runInBackground(window->state().showMemberRateDialog(u), QString());
            }
            spinUntil([window] { return window->findChild<orvello::MemberRatesDialog*>() != nullptr; });
            if (auto* d = window->findChild<orvello::MemberRatesDialog*>()) {
                d->valueField()->setText(QStringLiteral("150"));
                d->save();
            }
            spinUntil([] { return false; }, 300);
        }
        return window;
    };
}

// Ada's contact book: a contact request and a relationship request at the
// top, family and other contacts with their badges and balances, a group
// member who is not a contact yet, and the archive row.
std::function<QWidget*(platform::HostContext&)> contactDirectory()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        me[QStringLiteral("displayName")] = QStringLiteral("Ada");
        me[QStringLiteral("welcomeSeen_contacts")] = true;
        putDocument(ctx, QStringLiteral("users/") + uid, me);
        const auto person = [&](const QString& id, const QString& name, const QString& email) {
            docstore::Map p;
            p[QStringLiteral("displayName")] = name;
            p[QStringLiteral("email")] = email;
            p[QStringLiteral("emailNormalised")] = email;
            putDocument(ctx, QStringLiteral("users/") + id, p);
        };
        person(QStringLiteral("shotBea"), QStringLiteral("Bea Lindqvist"), QStringLiteral("bea@example.org"));
        person(QStringLiteral("shotBen"), QStringLiteral("Ben Okafor"), QStringLiteral("ben.okafor@example.org"));
        person(QStringLiteral("shotSam"), QStringLiteral("Sam Rivera"), QStringLiteral("sam@example.org"));
        person(QStringLiteral("shotTom"), QStringLiteral("Tom Nguyen"), QStringLiteral("tom@example.org"));
        person(QStringLiteral("shotZoe"), QStringLiteral("Zoe Park"), QStringLiteral("zoe@example.org"));

        docstore::Map request;
        request[QStringLiteral("requesterId")] = QStringLiteral("shotBea");
        request[QStringLiteral("requesterName")] = QStringLiteral("Bea Lindqvist");
        request[QStringLiteral("requesterEmail")] = QStringLiteral("bea@example.org");
        request[QStringLiteral("requesterContactId")] = QStringLiteral("beasContact");
        request[QStringLiteral("status")] = QStringLiteral("pending");
        request[QStringLiteral("requestedAt")] = docstore::FieldValue::serverTimestamp();
        putDocument(ctx, QStringLiteral("users/%1/contactRequests/r1").arg(uid), request);
        docstore::Map relation;
        relation[QStringLiteral("requesterId")] = QStringLiteral("shotBen");
        relation[QStringLiteral("requesterName")] = QStringLiteral("Ben Okafor");
        relation[QStringLiteral("requesterContactId")] = QStringLiteral("bensContact");
        relation[QStringLiteral("relationship")] = QStringLiteral("sibling");
        relation[QStringLiteral("status")] = QStringLiteral("pending");
        relation[QStringLiteral("requestedAt")] = docstore::FieldValue::serverTimestamp();
        putDocument(ctx, QStringLiteral("users/%1/relationshipRequests/q1").arg(uid), relation);

        const auto contact = [&](const QString& id, orvello::Contact c) {
            c.id = id;
            putDocument(ctx, QStringLiteral("users/%1/contacts/%2").arg(uid, id), c.toJson());
        };
        orvello::Contact sam(QStringLiteral("Sam Rivera"), QStringLiteral("shotSam"), QStringLiteral("sam@example.org"));
        sam.relationship = orvello::Relationship::spouse;
        contact(QStringLiteral("cSam"), sam);
        orvello::Contact ben(QStringLiteral("Ben Okafor"), QStringLiteral("shotBen"), QStringLiteral("ben.okafor@example.org"));
        ben.relationship = orvello::Relationship::friend_;
        ben.company = QStringLiteral("Okafor & Daughters");
        ben.relationshipRequestStatus = QStringLiteral("pending");
        contact(QStringLiteral("cBen"), ben);
        orvello::Contact tom(QStringLiteral("Tom Nguyen"), QStringLiteral("shotTom"), QStringLiteral("tom@example.org"));
        tom.contactStatus = orvello::ContactRequestStatus::pending;
        tom.invitedAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
        contact(QStringLiteral("cTom"), tom);
        orvello::Contact gran(QStringLiteral("Gran Lovelace"), QStringLiteral("shotGuestGran"));
        gran.phoneNumber = QStringLiteral("+44 20 7946 0000");
        gran.doNotContact.phone = true;
        contact(QStringLiteral("cGran"), gran);
        orvello::Contact old(QStringLiteral("Old Neighbour"), QStringLiteral("shotOld"));
        old.archived = true;
        contact(QStringLiteral("cOld"), old);

        // Sam owes Ada for dinner; Zoe shares the flat but is not a contact.
        docstore::Map flat;
        flat[QStringLiteral("name")] = QStringLiteral("Flat 4B");
        flat[QStringLiteral("members")] = docstore::Array{docstore::Value(uid), docstore::Value(QStringLiteral("shotSam")),
            docstore::Value(QStringLiteral("shotZoe"))};
        putDocument(ctx, QStringLiteral("groups/shotFlat"), flat);
        orvello::Expense dinner(QString(), QStringLiteral("shotFlat"), QStringLiteral("Dinner"), 25, uid,
            QDateTime(QDate(2026, 2, 1), QTime(19, 0)));
        putDocument(ctx, QStringLiteral("groups/shotFlat/expenses/e1"), dinner.toFirestore());
        putDocument(ctx, QStringLiteral("groups/shotFlat/expenses/e1/splits/s1"),
            orvello::ExpenseSplit(QString(), QStringLiteral("e1"), QStringLiteral("shotSam"), 12.5).toFirestore());
        putDocument(ctx, QStringLiteral("groups/shotFlat/expenses/e1/splits/s2"),
            orvello::ExpenseSplit(QString(), QStringLiteral("e1"), uid, 12.5).toFirestore());

        auto* window = new orvello::ManageContactsScreen();
        window->resize(520, 980);
        window->setAutoFillBackground(true);
        window->show();
        orvello::ManageContactsScreenState& state = window->state();
        spinUntil([&state] {
            return !state.loading() && state.balancesLoaded() && state.contactRequests().size() == 1
                && state.relationshipRequests().size() == 1;
        });
        spinUntil([] { return false; }, 300);
        window->list()->buildVisibleRows();
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// Finding "be": Ben is already in the book; Bea is a colleague at the same
// domain (the guest at that domain is not offered).
std::function<QWidget*(platform::HostContext&)> findContact(const char* typed)
{
    return [typed](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        putDocument(ctx, QStringLiteral("users/") + uid, me);
        for (const auto& [id, name, email, guest] : {std::tuple{"shotBea", "Bea Lindqvist", "bea@example.org", false},
                 std::tuple{"shotBeaGuest", "Bea (guest)", "bea.guest@example.org", true},
                 std::tuple{"shotBeth", "Beth Elsewhere", "beth@elsewhere.test", false}}) {
            docstore::Map p;
            p[QStringLiteral("full_name")] = QString::fromUtf8(name);
            p[QStringLiteral("displayName")] = QString::fromUtf8(name);
            p[QStringLiteral("email")] = QString::fromUtf8(email);
            p[QStringLiteral("emailNormalised")] = QString::fromUtf8(email);
            p[QStringLiteral("isPending")] = guest;
            putDocument(ctx, QStringLiteral("users/") + QString::fromLatin1(id), p);
        }
        orvello::Contact ben(QStringLiteral("Ben Okafor"), QStringLiteral("shotBen"), QStringLiteral("ben.okafor@example.org"));
        ben.contactStatus = orvello::ContactRequestStatus::pending;
        auto* window = new orvello::FindContactScreen({ben}, orvello::ContactRepository());
        window->resize(520, 640);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state().ownDomain().has_value(); });
        window->field()->setText(QString::fromUtf8(typed));
        spinUntil([window] { return window->state().searchesRun() > 0 && !window->state().searching(); });
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// The contact form over the page: a contact kept by hand, or
// (with `linked`) one linked to another account that shares its profile.
std::function<QWidget*(platform::HostContext&)> contactFormSheet(bool linked)
{
    return [linked](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInSample(ctx, QStringLiteral("rene@example.org"));
        orvello::Contact contact(QStringLiteral("Marta Silva"), std::nullopt, QStringLiteral("marta.silva@example.org"));
        contact.id = QStringLiteral("shotMarta");
        contact.phoneNumber = QStringLiteral("+44 7700 900321");
        contact.relationship = orvello::Relationship::friend_;
        contact.tags = {QStringLiteral("Book club"), QStringLiteral("Neighbour")};
        contact.notes = QStringLiteral("Lends the ladder");
        if (linked) {
            orvello::User other(QStringLiteral("shotOmar"), QStringLiteral("omar.haddad@example.org"),
                QStringLiteral("omar.haddad@example.org"));
            other.displayName = QStringLiteral("Omar Haddad");
            other.phoneNumber = QStringLiteral("+44 7700 900654");
            other.whatsappNumber = QStringLiteral("+44 7700 900987");
            other.socialHandles = {orvello::SocialHandle(orvello::SocialPlatform::instagram, QStringLiteral("@omar.runs"))};
            other.visibility.phoneNumber = true;
            other.visibility.whatsappNumber = true;
            other.visibility.socialHandles = true;
            putDocument(ctx, QStringLiteral("users/shotOmar"), other.toJson());
            contact = orvello::Contact(QStringLiteral("Omar"), QStringLiteral("shotOmar"), other.email);
            contact.id = QStringLiteral("shotOmarContact");
            contact.relationship = orvello::Relationship::sibling;
            contact.tags = {QStringLiteral("Family")};
        }
        putDocument(ctx, QStringLiteral("users/%1/contacts/%2").arg(uid, contact.id), contact.toJson());
        auto* window = new QWidget;
        window->resize(520, 900);
        window->setAutoFillBackground(true);
        window->show();
        orvello::runInBackground(orvello::showContactFormSheet(orvello::ContactRepository(), contact, window), QString());
        spinUntil([] { return false; }, 400);
        // The sections a person opens next: the birthday and the tags.
        for (QToolButton* header : window->findChildren<QToolButton*>(QStringLiteral("sectionHeader"))) {
            const QString title = header->parentWidget()->property("sectionTitle").toString();
            if (title == QStringLiteral("Personal") || title == QStringLiteral("Notes & Tags"))
                header->setChecked(true);
        }
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// One linked contact in full: the live profile, notices, cards and the
// public travel list, opened.
std::function<QWidget*(platform::HostContext&)> contactDetail()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("rene@example.org"));
        orvello::User other(QStringLiteral("shotNadia"), QStringLiteral("nadia.k@example.org"), QStringLiteral("nadia.k@example.org"));
        other.displayName = QStringLiteral("Nadia Kowalski");
        other.phoneNumber = QStringLiteral("+44 7700 900111");
        other.socialHandles = {orvello::SocialHandle(orvello::SocialPlatform::linkedin, QStringLiteral("nadia-k")),
            orvello::SocialHandle(orvello::SocialPlatform::snapchat, QStringLiteral("@nadiak"))};
        other.visibility.phoneNumber = true;
        other.visibility.socialHandles = true;
        putDocument(ctx, QStringLiteral("users/shotNadia"), other.toJson());
        docstore::Map travel;
        travel[QStringLiteral("isPublic")] = true;
        putDocument(ctx, QStringLiteral("travelProfiles/shotNadia"), travel);
        const std::pair<const char*, const char*> countries[] = {{"PL", "Poland"}, {"JP", "Japan"}, {"PT", "Portugal"}};
        for (const auto& [code, name] : countries) {
            docstore::Map entry;
            entry[QStringLiteral("countryName")] = QString::fromLatin1(name);
            docstore::Array statuses;
            statuses.emplace_back(QString::fromLatin1(qstrcmp(code, "JP") == 0 ? "bucketList" : "visited"));
            entry[QStringLiteral("statuses")] = statuses;
            if (qstrcmp(code, "PT") == 0)
                entry[QStringLiteral("visitedYear")] = qint64(2019);
            putDocument(ctx, QStringLiteral("travelProfiles/shotNadia/countries/") + QString::fromLatin1(code), entry);
        }
        orvello::Contact contact(QStringLiteral("Nadia"), QStringLiteral("shotNadia"), other.email);
        contact.id = QStringLiteral("shotNadiaContact");
        contact.relationship = orvello::Relationship::sibling;
        contact.jobTitle = QStringLiteral("Architect");
        contact.company = QStringLiteral("Lumen Studio");
        contact.website = QStringLiteral("https://lumen.example.org");
        contact.birthdayDay = 14;
        contact.birthdayMonth = 2;
        contact.timeZone = QStringLiteral("Europe/Warsaw");
        contact.homeAddress = orvello::PostalAddress(QStringLiteral("12 Rose Lane"), std::nullopt, QStringLiteral("Bristol"),
            std::nullopt, QStringLiteral("BS1 4DJ"), QStringLiteral("UK"));
        contact.tags = {QStringLiteral("Family"), QStringLiteral("Ski trip")};
        contact.notes = QStringLiteral("Allergic to peanuts.");
        contact.messagingHandles = {orvello::MessagingHandle(orvello::MessagingPlatform::signal, QStringLiteral("+44 7700 900111"))};
        contact.doNotContact.phone = true;
        auto* screen = new orvello::ContactDetailScreen(contact, orvello::ContactRepository());
        screen->resize(480, 1960);
        screen->setAutoFillBackground(true);
        screen->show();
        spinUntil([screen] { return screen->state().travelLoaded() && screen->state().liveFlag().has_value(); }, 3000);
        spinUntil([] { return false; }, 200);
        if (auto* header = screen->findChild<QToolButton*>(QStringLiteral("travelHeader")))
            header->setChecked(true);
        spinUntil([] { return false; }, 200);
        return screen;
    };
}

// The ledger of "Ski Trip" for Ada (its administrator) with Ben and Chloe:
// expenses, a payment and their audit entries, on the given tab; with
// `archived`, the same group archived.
std::function<QWidget*(platform::HostContext&)> groupDetailShot(bool archived, int tab)
{
    return [archived, tab](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        // One group per shot: the shots share one store.
        const QString group = QStringLiteral("shotLedger%1_%2").arg(int(archived)).arg(tab);
        const auto person = [&](const QString& id, const char* name, const char* email) {
            docstore::Map m;
            m[QStringLiteral("displayName")] = QString::fromUtf8(name);
            m[QStringLiteral("email")] = QString::fromUtf8(email);
            putDocument(ctx, QStringLiteral("users/") + id, std::move(m));
        };
        person(uid, "Ada Lovelace", "ada@example.org");
        person(QStringLiteral("shotLedgerBen"), "Ben Carter", "ben@example.org");
        person(QStringLiteral("shotLedgerChloe"), "Chloe Park", "chloe@example.org");
        docstore::Map g;
        g[QStringLiteral("name")] = QStringLiteral("Ski Trip");
        g[QStringLiteral("type")] = QStringLiteral("trip");
        g[QStringLiteral("createdBy")] = uid;
        g[QStringLiteral("members")] = docstore::Array{docstore::Value(uid),
            docstore::Value(QStringLiteral("shotLedgerBen")), docstore::Value(QStringLiteral("shotLedgerChloe"))};
        g[QStringLiteral("admins")] = docstore::Array{docstore::Value(uid)};
        if (archived)
            g[QStringLiteral("archived")] = true;
        putDocument(ctx, QStringLiteral("groups/") + group, std::move(g));
        struct Seed {
            orvello::Expense expense;
            std::vector<orvello::ExpenseSplit> splits;
        };
        const QString ben = QStringLiteral("shotLedgerBen");
        const QString chloe = QStringLiteral("shotLedgerChloe");
        std::vector<Seed> seeds;
        const std::tuple<const char*, double, QString, int> rows[] = {
            {"Chalet", 900, uid, 2}, {"Lift passes", 360, ben, 3}, {"Groceries", 84.6, chloe, 4}};
        for (const auto& [title, amount, paidBy, day] : rows) {
            Seed seed{orvello::Expense(QString(), group, QString::fromUtf8(title), amount, paidBy,
                          QDateTime(QDate(2026, 2, day), QTime(18, 0))),
                {}};
            for (const QString& who : {uid, ben, chloe})
                seed.splits.emplace_back(QString(), QString(), who, amount / 3);
            seeds.push_back(std::move(seed));
        }
        orvello::Payment paid(QString(), group, chloe, uid, 150, QDateTime(QDate(2026, 2, 6), QTime(9, 0)));
        paid.paymentMethod = QStringLiteral("Bank Transfer");
        paid.currency = QStringLiteral("GBP");
        await([](QString groupId, std::vector<Seed> all, orvello::Payment payment) -> QCoro::Task<> {
            const orvello::FirestoreExpenseRepository expenses;
            const orvello::ActivityRepository activity(groupId);
            for (const Seed& seed : all) {
                const QString id = co_await expenses.addExpenseWithSplits(groupId, seed.expense, seed.splits);
                const QString text = QStringLiteral("\"%1\" · £%2").arg(seed.expense.title).arg(seed.expense.totalAmount, 0, 'f', 2);
                const orvello::GroupActivity entry(
                    QString(), orvello::ActivityType::expenseAdded, seed.expense.paidBy, text, QDateTime(), id);
                static_cast<void>(co_await activity.addActivity(entry));
            }
            const orvello::FirestorePaymentRepository payments;
            static_cast<void>(co_await payments.addPayment(groupId, payment));
            const QString paidText = QStringLiteral("Chloe Park paid Ada Lovelace £150.00 via Bank Transfer");
            const orvello::GroupActivity settled(
                QString(), orvello::ActivityType::paymentAdded, payment.fromUserId, paidText, QDateTime());
            static_cast<void>(co_await activity.addActivity(settled));
        }(group, std::move(seeds), paid));

        auto* window = new orvello::GroupDetailScreen(
            orvello::GroupDetailArgs{group, QStringLiteral("Ski Trip"), orvello::GroupType::trip, archived, tab});
        window->resize(560, 820);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state()->status() == orvello::GroupDetailScreenState::Status::ready; });
        spinUntil([] { return false; }, 400);
        return window;
    };
}

// The settings page for a user paying in euros:
// "My Settings" open with its default currency (0), or the "App Settings"
// group open with its appearance choices (1).
std::function<QWidget*(platform::HostContext&)> appSettingsShot(int which)
{
    return [which](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("rosa@example.org"));
        await([]() -> QCoro::Task<> {
            const orvello::UserRepository users;
            co_await users.saveDefaultCurrency(QStringLiteral("EUR"));
        }());
        auto* screen = new orvello::AppSettingsScreen;
        screen->resize(440, 960);
        screen->show();
        spinUntil([screen] { return screen->state()->currencyLoaded() && screen->state()->numberFormatLoaded(); });
        const QString group = which == 0 ? QStringLiteral("My Settings") : QStringLiteral("App Settings");
        const QString section = which == 0 ? QStringLiteral("Default Currency") : QStringLiteral("Appearance");
        screen->group(group)->setExpanded(true);
        screen->section(section)->setExpanded(true);
        spinUntil([] { return false; }, 400);
        return screen;
    };
}

// Three favourites, as the page header's star saves them.
std::function<QWidget*(platform::HostContext&)> manageFavouritesShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, QStringLiteral("rosa@example.org"));
        await([]() -> QCoro::Task<> {
            const orvello::UserRepository users;
            std::vector<orvello::FavouriteItem> items;
            items.push_back(orvello::favourites::groupList().toItem());
            items.push_back(orvello::favourites::budget().toItem());
            items.push_back(orvello::favourites::shopping().toItem());
            co_await users.saveFavourites(items);
        }());
        auto* screen = new orvello::ManageFavouritesScreen;
        screen->resize(440, 520);
        screen->show();
        spinUntil([screen] { return !screen->state()->loading(); });
        spinUntil([] { return false; }, 200);
        return screen;
    };
}

// A made-up portrait for the profile photo shots: a face on a sky-blue
// ground, wider than tall so that a crop has something to choose.
QImage samplePortrait()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0x8E, 0xC5, 0xFC));
    sky.setColorAt(1, QColor(0xE0, 0xC3, 0xFC));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3F, 0x51, 0xB5));
    p.drawEllipse(QRectF(200, 330, 240, 260));
    p.setBrush(QColor(0xF1, 0xC2, 0x7D));
    p.drawEllipse(QRectF(250, 130, 140, 170));
    p.setBrush(QColor(0x5D, 0x40, 0x37));
    p.drawChord(QRectF(245, 115, 150, 120), 0, 180 * 16);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(QRectF(290, 200, 12, 12));
    p.drawEllipse(QRectF(338, 200, 12, 12));
    p.setPen(QPen(QColor(0xB7, 0x4B, 0x4B), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(295, 225, 50, 35), 200 * 16, 140 * 16);
    return image;
}

// The signed-in user's own profile with an uploaded photo, its sections
// open, as "My Profile" shows it.
std::function<QWidget*(platform::HostContext&)> userProfileShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInSample(ctx, QStringLiteral("maya@example.org"));
        docstore::Map visibility = orvello::ContactFieldVisibility().toJson();
        visibility[QStringLiteral("phoneNumber")] = true;
        docstore::Map profile;
        profile[QStringLiteral("email")] = QStringLiteral("maya@example.org");
        profile[QStringLiteral("displayName")] = QStringLiteral("Maya Ortiz");
        profile[QStringLiteral("phoneNumber")] = QStringLiteral("+44 7700 900321");
        profile[QStringLiteral("whatsappNumber")] = QStringLiteral("+447700900321");
        profile[QStringLiteral("paypalEmail")] = QStringLiteral("maya.pays@example.org");
        profile[QStringLiteral("defaultCurrency")] = QStringLiteral("EUR");
        profile[QStringLiteral("visibility")] = visibility;
        profile[QStringLiteral("socialHandles")] = docstore::Array {
            orvello::SocialHandle(orvello::SocialPlatform::instagram, QStringLiteral("@maya.draws")).toJson(),
            orvello::SocialHandle(orvello::SocialPlatform::linkedin, QStringLiteral("maya-ortiz")).toJson()};
        putDocument(ctx, QStringLiteral("users/") + uid, profile);
        QByteArray jpeg = orvello::croppedJpeg(samplePortrait(), QRect(160, 80, 320, 320), 90, 1024);
        await([](QByteArray bytes) -> QCoro::Task<> {
            const orvello::UserRepository repository;
            const QString ignored = co_await repository.uploadProfilePhoto(bytes);
            Q_UNUSED(ignored);
        }(jpeg));
        auto* screen = new orvello::UserProfileScreen;
        screen->resize(480, 2080);
        screen->setAutoFillBackground(true);
        screen->show();
        spinUntil([screen] { return screen->state()->loaded(); }, 3000);
        spinUntil([screen] {
            auto* avatar = screen->findChild<orvello::ProfileAvatar*>(QStringLiteral("profileAvatar"));
            return avatar && avatar->shows() == QStringLiteral("photo");
        }, 3000);
        for (QToolButton* header : screen->findChildren<QToolButton*>(QStringLiteral("sectionHeader")))
            header->setChecked(true);
        spinUntil([] { return false; }, 300);
        return screen;
    };
}

// The photo's crop: the picture under the circular frame, zoomed in a little.
std::function<QWidget*(platform::HostContext&)> imageCropShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(720, 720);
        window->setAutoFillBackground(true);
        window->show();
        orvello::ImageCropOptions options;
        options.parent = window;
        orvello::runInBackground(
            [](orvello::ImageCropOptions o) -> QCoro::Task<> {
                QCoro::Task<std::optional<QByteArray>> crop = orvello::cropImage(samplePortrait(), o);
                const std::optional<QByteArray> ignored = co_await std::move(crop);
                Q_UNUSED(ignored);
            }(options),
            QString());
        spinUntil([window] { return window->findChild<QSlider*>(QStringLiteral("cropZoomSlider")) != nullptr; }, 2000);
        if (auto* slider = window->findChild<QSlider*>(QStringLiteral("cropZoomSlider")))
            slider->setValue(130);
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The message centre on `tab` for Ada with a few notices of several kinds;
// with `selecting`, two inbox rows picked for a bulk action.
std::function<QWidget*(platform::HostContext&)> messageCentre(int tab, bool selecting)
{
    return [tab, selecting](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        const QDateTime now = orvello::Clock::now();
        struct Sample {
            const char* id;
            const char* type;
            const char* title;
            const char* body;
            qint64 minutesAgo;
            bool read;
            bool archived;
            bool deleted;
        };
        const Sample samples[] = {
            {"m1", "household_invite", "Household invitation", "Bea invited you to join Flat 4B", 3, false, false, false},
            {"m2", "connect4_turn", "Your turn", "Ben played his move in Connect Four", 42, false, false, false},
            {"m3", "contact_accepted", "Contact request accepted", "Sam Rivera accepted your request", 5 * 60, true, false, false},
            {"m4", "net_worth_update_proposal", "Update proposed", "Tom proposed a new value for the flat", 2 * 24 * 60, true, false, false},
            {"m5", "todo_task_added", "New task", "Zoe added \u201cBook the ferry\u201d to Lisbon trip", 9 * 24 * 60, true, false, false},
            {"m6", "relationship_request", "Relationship request", "Ben Okafor says you are siblings", 3 * 24 * 60, true, true, false},
            {"m7", "battleships_invite", "Battleships challenge", "Bea challenged you to a game", 6 * 24 * 60, true, true, false},
            {"m8", "contact_rejected", "Contact request declined", "Someone declined your request", 26 * 60, true, false, true},
        };
        for (const Sample& s : samples) {
            docstore::Map m;
            m[QStringLiteral("type")] = QString::fromLatin1(s.type);
            m[QStringLiteral("title")] = QString::fromUtf8(s.title);
            m[QStringLiteral("body")] = QString::fromUtf8(s.body);
            m[QStringLiteral("isRead")] = s.read;
            m[QStringLiteral("isArchived")] = s.archived;
            m[QStringLiteral("isDeleted")] = s.deleted;
            m[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(now.addSecs(-60 * s.minutesAgo));
            if (s.archived)
                m[QStringLiteral("archivedAt")] = docstore::Timestamp::fromDateTime(now.addSecs(-3600));
            if (s.deleted)
                m[QStringLiteral("deletedAt")] = docstore::Timestamp::fromDateTime(now.addSecs(-3600));
            putDocument(ctx, QStringLiteral("users/%1/notifications/%2").arg(uid, QString::fromLatin1(s.id)), m);
        }
        auto* screen = new orvello::MessageCentreScreen;
        screen->resize(460, 760);
        screen->show();
        spinUntil([screen] { return !screen->state()->loading(); });
        screen->tabBar()->setCurrentIndex(tab);
        spinUntil([screen, tab] {
            return tab == 0 || screen->state()->isLoaded(static_cast<orvello::MessageCentreState::Tab>(tab));
        });
        if (selecting) {
            screen->state()->enterSelectMode(QStringLiteral("m2"));
            screen->state()->toggleSelection(QStringLiteral("m3"));
        }
        spinUntil([] { return false; }, 200);
        return screen;
    };
}

// The to-do home with four lists: a family's chores linked to a group, a
// work list with a description, a household's groceries and a nearly done
// trip list, each with its live counts.
std::function<QWidget*(platform::HostContext&)> todoHomeShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::ToDoHomeScreen;
        window->setStartsOnShow(false);
        orvello::TodoHomePrompts prompts;
        prompts.streamTasks = [](QString listId, orvello::TodoRepository::TasksHandler onTasks) {
            const int seed = static_cast<int>(qHash(listId) % 5);
            QList<orvello::TodoTask> tasks;
            for (int i = 0; i < 3 + seed * 2; ++i) {
                orvello::TodoTask t;
                t.id = QString::number(i);
                t.status = static_cast<orvello::TodoStatus>((i + seed) % 3);
                tasks << t;
            }
            onTasks(tasks);
            return docstore::ListenerRegistration();
        };
        window->state()->setPrompts(std::move(prompts));
        window->resize(480, 820);
        window->setAutoFillBackground(true);
        window->show();
        orvello::TodoHomeGroups groups;
        groups.names.insert(QStringLiteral("shotFlatmates"), QStringLiteral("Flatmates"));
        groups.activeIds.insert(QStringLiteral("shotFlatmates"));
        window->state()->applyGroups(groups);
        const auto make = [](const char* id, const char* name, qint64 colour, int order, int members) {
            orvello::TodoList list;
            list.id = QString::fromLatin1(id);
            list.name = QString::fromUtf8(name);
            list.createdBy = QStringLiteral("shotAda");
            list.colorValue = colour;
            list.sortOrder = order;
            for (int i = 0; i < members; ++i)
                list.members << QStringLiteral("m%1").arg(i);
            return list;
        };
        orvello::TodoList chores = make("shotChores", "House Chores", 0xFF4CAF50, 0, 3);
        chores.linkedGroupId = QStringLiteral("shotFlatmates");
        orvello::TodoList work = make("shotWork", "Work", 0xFF2196F3, 1, 1);
        work.description = QStringLiteral("Quarterly report, hiring and the office move");
        orvello::TodoList groceries = make("shotGroceries", "Groceries", 0xFFFF9800, 2, 2);
        groceries.householdId = QStringLiteral("shotHousehold");
        orvello::TodoList trip = make("shotTrip", "Lisbon trip", 0xFF9C27B0, 3, 4);
        window->state()->applyOwnLists({chores, work, groceries, trip});
        spinUntil([window] { return window->model()->rowCount() == 4; });
        spinUntil([] { return false; }, 500);
        return window;
    };
}

// The New list dialog with a name typed, the green colour picked and the
// template switch on.
std::function<QWidget*(platform::HostContext&)> todoListDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(560, 640);
        window->setAutoFillBackground(true);
        window->show();
        orvello::TodoListDialogContext context;
        context.parent = window;
        orvello::AppDialog* dialog = orvello::buildTodoListDialog(context, std::nullopt);
        auto* form = dialog->findChild<orvello::TodoListDialogForm*>();
        form->nameField()->setText(QStringLiteral("Weekend jobs"));
        form->colorPicker()->circles()[1]->click();
        form->templateSwitch()->setChecked(true);
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
            QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// A family's chores list with its filter bar: open, started and finished
// tasks with priorities, dates, subtasks and a running timer; with
// `mutePicker`, the sheet that mutes a task's reminders over it.
// A trip group's itinerary over three days: items on two of them, one
// undated, votes, a cost, a web address and a day's location.
std::function<QWidget*(platform::HostContext&)> agendaShot(
    orvello::AgendaScreenState::Mode mode, orvello::AppThemeMode theme = orvello::AppThemeMode::light)
{
    return [mode, theme](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(theme);
        const QString uid = signInSample(ctx, QStringLiteral("gwen@example.org"));
        const QString groupId = QStringLiteral("shotTrip");
        docstore::Map group{{QStringLiteral("name"), QStringLiteral("Lisbon trip")},
            {QStringLiteral("type"), QStringLiteral("trip")}, {QStringLiteral("createdBy"), uid},
            {QStringLiteral("members"), docstore::Array{docstore::Value(uid), docstore::Value(QStringLiteral("m1"))}},
            {QStringLiteral("admins"), docstore::Array{docstore::Value(uid)}}};
        await([](docstore::DocumentReference doc, docstore::Map data) -> QCoro::Task<> {
            co_await doc.set(std::move(data));
        }(orvello::defaultStore()->collection(QStringLiteral("groups")).doc(groupId), std::move(group)));
        const orvello::AgendaRepository repo(groupId);
        const QDate start(2025, 5, 12);
        const auto add = [&](const char* title, std::optional<QDate> day, const char* from, const char* to,
                             orvello::AgendaCategory category, orvello::AgendaStatus status) {
            orvello::AgendaItem item;
            item.title = QString::fromUtf8(title);
            if (day)
                item.scheduledDate = QDateTime(*day, QTime(0, 0));
            if (from)
                item.startTime = QString::fromLatin1(from);
            if (to)
                item.endTime = QString::fromLatin1(to);
            item.category = category;
            item.status = status;
            return item;
        };
        orvello::AgendaItem tram = add("Tram 28 through Alfama", start, "09:30", "11:00",
            orvello::AgendaCategory::transport, orvello::AgendaStatus::confirmed);
        tram.locationName = QStringLiteral("https://www.carris.pt/en/tram-28");
        tram.votes = {{uid, orvello::AgendaVoteValue::mustDo}, {QStringLiteral("m1"), orvello::AgendaVoteValue::interested}};
        tram.estimatedCost = 3;
        tram.costCurrency = QStringLiteral("EUR");
        orvello::AgendaItem lunch = add("Lunch at Time Out Market", start, "13:00", nullptr,
            orvello::AgendaCategory::meal, orvello::AgendaStatus::agreedPendingBooking);
        lunch.locationName = QStringLiteral("Mercado da Ribeira");
        lunch.estimatedCost = 25;
        lunch.costCurrency = QStringLiteral("EUR");
        lunch.commentCount = 3;
        orvello::AgendaItem sintra = add("Day out in Sintra", start.addDays(1), "08:45", "18:00",
            orvello::AgendaCategory::activity, orvello::AgendaStatus::proposed);
        sintra.votes = {{QStringLiteral("m1"), orvello::AgendaVoteValue::declined}};
        orvello::AgendaItem fado = add("Fado evening", std::nullopt, nullptr, nullptr,
            orvello::AgendaCategory::freeTime, orvello::AgendaStatus::proposed);
        // Fixed ids, so each shot of the same store finds the same four.
        int n = 0;
        for (orvello::AgendaItem* item : {&tram, &lunch, &sintra, &fado}) {
            item->proposedBy = uid;
            docstore::Map data = item->toFirestore();
            await([](docstore::DocumentReference doc, docstore::Map d) -> QCoro::Task<> {
                co_await doc.set(std::move(d));
            }(orvello::defaultStore()->doc(QStringLiteral("groups/%1/agenda/shot%2").arg(groupId).arg(n++)),
                std::move(data)));
        }
        await(repo.setDayLocation(start, QStringLiteral("Lisbon, Alfama")));
        orvello::AgendaScreenArgs args{groupId, QStringLiteral("Lisbon trip"), start, start.addDays(2), true,
            {uid, QStringLiteral("m1")}, {QStringLiteral("EUR")}};
        auto* window = new orvello::AgendaScreen(std::move(args), start);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state()->delivered() && window->state()->items().size() == 4; });
        window->state()->setMode(mode);
        spinUntil([] { return false; }, 200);
        return window;
    };
}

std::function<QWidget*(platform::HostContext&)> todoListShot(bool mutePicker)
{
    return [mutePicker](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::TodoListDetailScreen(QStringLiteral("shotChores"), QStringLiteral("House Chores"),
            0xFF4CAF50, std::make_unique<testing_support::QuietTodoListBackend>());
        window->resize(480, 900);
        window->setAutoFillBackground(true);
        window->show();
        const QDateTime now = orvello::Clock::now();
        const auto make = [&](const char* id, const char* title, orvello::TodoStatus status, int order) {
            orvello::TodoTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromUtf8(title);
            t.status = status;
            t.sortOrder = order;
            t.createdAt = now.addDays(-3);
            return t;
        };
        orvello::TodoTask bins = make("shotBins", "Put the bins out", orvello::TodoStatus::notStarted, 0);
        bins.priority = orvello::TodoPriority::asap;
        bins.completeByDate = now.addDays(1);
        bins.recurrence = orvello::TodoRecurrence{orvello::RecurrenceType::weekly, 1, {4}};
        orvello::TodoTask garden = make("shotGarden", "Tidy the garden", orvello::TodoStatus::inProgress, 1);
        garden.priority = orvello::TodoPriority::whenICan;
        garden.description = QStringLiteral("Before the visitors arrive on Saturday");
        garden.startByDate = now.addDays(-1);
        garden.estimatedMinutes = 90;
        garden.trackedSeconds = 1500;
        garden.timerStartedAt = now.addSecs(-300);
        garden.subtasks = {orvello::TodoSubtask{QStringLiteral("s0"), QStringLiteral("Mow the lawn"), true, 0, {}},
            orvello::TodoSubtask{QStringLiteral("s1"), QStringLiteral("Weed the beds"), false, 1, {}}};
        orvello::TodoTask boiler = make("shotBoiler", "Book the boiler service", orvello::TodoStatus::notStarted, 2);
        boiler.priority = orvello::TodoPriority::yesterday;
        boiler.completeByDate = now.addDays(-2);
        orvello::TodoTask shelves = make("shotShelves", "Fix the wobbly shelf", orvello::TodoStatus::completed, 3);
        shelves.completedAt = now.addDays(-1);
        window->state()->applySnapshot({bins, garden, boiler, shelves});
        spinUntil([window] { return window->model()->rowCount() == 4; });
        if (mutePicker)
            orvello::BottomSheet::open(new orvello::MutePickerSheet, orvello::BottomSheet::Options{}, window);
        spinUntil([] { return false; }, 500);
        return window;
    };
}

// The open tasks of three lists on the calendar: two overdue, one today,
// four on one day later this week (three dots and a "+"), a started one, a
// far one that shows only as a dot and an undated one.
class CalendarShotBackend : public orvello::TodoCalendarBackend {
public:
    QCoro::Task<QList<orvello::TodoListSummary>> myLists() override
    {
        QList<orvello::TodoListSummary> lists;
        lists << orvello::TodoListSummary{0xFF4CAF50, QStringLiteral("shotHome"), QStringLiteral("House Chores")}
              << orvello::TodoListSummary{0xFF2196F3, QStringLiteral("shotWork"), QStringLiteral("Work")}
              << orvello::TodoListSummary{0xFF9C27B0, QStringLiteral("shotTrip"), QStringLiteral("Lisbon trip")};
        co_return lists;
    }
    QCoro::Task<QList<orvello::TodoTask>> tasksForList(QString listId) override
    {
        const QDateTime now = orvello::Clock::now();
        const auto make = [&](const char* id, const char* title, std::optional<int> dueIn,
                              std::optional<orvello::TodoPriority> priority = std::nullopt) {
            orvello::TodoTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromUtf8(title);
            t.priority = priority;
            if (dueIn)
                t.completeByDate = QDateTime(now.date().addDays(*dueIn), QTime(9, 0));
            return t;
        };
        QList<orvello::TodoTask> tasks;
        if (listId == QStringLiteral("shotHome")) {
            tasks << make("h1", "Book the boiler service", -2, orvello::TodoPriority::yesterday)
                  << make("h2", "Put the bins out", 0, orvello::TodoPriority::asap)
                  << make("h3", "Water the plants", 3) << make("h4", "Descale the kettle", 3)
                  << make("h5", "Replace the hallway bulb", std::nullopt);
            orvello::TodoTask garden = make("h6", "Tidy the garden", std::nullopt, orvello::TodoPriority::whenICan);
            garden.status = orvello::TodoStatus::inProgress;
            garden.startByDate = QDateTime(now.date().addDays(1), QTime(9, 0));
            tasks << garden;
        } else if (listId == QStringLiteral("shotWork")) {
            tasks << make("w1", "Send the quarterly report to finance and the two regional leads", -1,
                         orvello::TodoPriority::makeItQuick)
                  << make("w2", "Review the draft contract", 3, orvello::TodoPriority::ifICanBeBothered)
                  << make("w3", "Plan the team day", 3);
        } else {
            tasks << make("t1", "Renew passports", 40, orvello::TodoPriority::yesterday)
                  << make("t2", "Book the airport transfer", 9);
        }
        co_return tasks;
    }
};

std::function<QWidget*(platform::HostContext&)> todoCalendarShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::TodoCalendarScreen(std::make_unique<CalendarShotBackend>());
        window->resize(480, 1000);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return !window->state()->isLoading(); });
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// A list's recycle bin: a task deleted today, one deleted almost 13 days
// ago that is about to go, and an older one without a deletion time.
class ArchiveShotBackend : public orvello::TodoArchiveBackend {
public:
    docstore::ListenerRegistration streamArchivedTasks(QString, orvello::TodoRepository::TasksHandler) override
    {
        return {};
    }
    docstore::ListenerRegistration streamDeletedTasks(QString, orvello::TodoRepository::TasksHandler onTasks) override
    {
        onDeleted = std::move(onTasks);
        return {};
    }
    QCoro::Task<> unarchiveTask(QString, QString) override { co_return; }
    QCoro::Task<> deleteTask(QString, QString) override { co_return; }
    QCoro::Task<> restoreDeletedTask(QString, QString) override { co_return; }
    QCoro::Task<> permanentlyDeleteTask(QString, QString) override { co_return; }
    QCoro::Task<> scheduleForTask(orvello::TodoTask) override { co_return; }
    QCoro::Task<> cancelForTask(QString) override { co_return; }
    QCoro::Task<> unmuteTask(QString) override { co_return; }
    orvello::TodoRepository::TasksHandler onDeleted;
};

std::function<QWidget*(platform::HostContext&)> todoArchiveShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto backend = std::make_unique<ArchiveShotBackend>();
        ArchiveShotBackend* fake = backend.get();
        auto* window = new orvello::TodoArchivedTasksScreen(
            QStringLiteral("shotChores"), QStringLiteral("House Chores"), std::move(backend));
        window->resize(480, 720);
        window->setAutoFillBackground(true);
        window->show();
        window->tabBar()->setCurrentIndex(1);
        const QDateTime now = orvello::Clock::now();
        const auto make = [&](const char* id, const char* title, orvello::TodoStatus status) {
            orvello::TodoTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromUtf8(title);
            t.status = status;
            t.deleted = true;
            t.createdAt = now.addDays(-20);
            return t;
        };
        orvello::TodoTask shelf = make("d1", "Fix the wobbly shelf", orvello::TodoStatus::inProgress);
        shelf.description = QStringLiteral("The one in the spare room");
        shelf.deletedAt = now.addSecs(-3600);
        shelf.startByDate = now.addDays(-2);
        shelf.completeByDate = now.addDays(4);
        orvello::TodoTask gutters = make("d2", "Clean the gutters", orvello::TodoStatus::notStarted);
        gutters.deletedAt = now.addSecs(-(12 * 86400 + 20 * 3600));
        gutters.completeByDate = now.addDays(-5);
        orvello::TodoTask paint = make("d3", "Paint the fence", orvello::TodoStatus::completed);
        if (fake->onDeleted)
            fake->onDeleted({paint, gutters, shelf});
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The JSON import tab with a picked file's preview: three lists, one
// without a name.
class JsonShotBackend : public orvello::TodoSelfExportBackend {
public:
    QString currentUserId() const override { return QStringLiteral("shotAda"); }
    QCoro::Task<std::vector<orvello::TodoExportSource>> ownListsWithTasks(QString) override { co_return {}; }
    QCoro::Task<qint64> countOwnLists(QString) override { co_return 0; }
    QCoro::Task<> writeList(docstore::Map, std::vector<docstore::Map>) override { co_return; }
};

std::function<QWidget*(platform::HostContext&)> todoJsonShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::TodoSelfExportImportScreen(
            new orvello::TodoSelfExportImportState(std::make_unique<JsonShotBackend>()));
        window->resize(480, 720);
        window->setAutoFillBackground(true);
        window->show();
        window->tabBar()->setCurrentIndex(1);
        const QByteArray file = R"({"version": 1, "exportedAt": "2025-03-06T09:15:02.123Z", "todoLists": [
            {"name": "House Chores", "tasks": [{"title": "Put the bins out"}, {"title": "Tidy the garden"},
                {"title": "Book the boiler service"}, {"title": "Fix the wobbly shelf"}]},
            {"name": "Lisbon trip", "tasks": [{"title": "Renew passports"}]},
            {"tasks": []}]})";
        const orvello::PickHandler previous = orvello::setPickHandler([file](const QStringList&) {
            return std::optional<orvello::PickedFile>(orvello::PickedFile{QStringLiteral("todo_export_2025-03-06_09-15-02.json"), QString(), file});
        });
        await(window->state().pickFile());
        orvello::setPickHandler(previous);
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// Who shares a flat's chores list, as Ben sees it: Ada created it (no one
// may remove her), Cleo is a guest still to sign up, and the list follows
// the flatmates' group.
std::unique_ptr<orvello::TodoListMembersBackend> membersShotBackend()
{
    using list_members_shot::shotMember;
    return std::make_unique<list_members_shot::FixedMembersBackend>(QStringLiteral("shotBen"),
        std::vector<orvello::User>{shotMember("shotAda", "ada@example.org", "Ada Lovelace", false),
            shotMember("shotBen", "ben@example.org", "Ben Okafor", false), shotMember("shotCleo", "cleo@example.org", "Cleo", true),
            shotMember("shotDan", "dan@example.org", nullptr, false)},
        QStringLiteral("Flatmates"));
}

std::function<QWidget*(platform::HostContext&)> todoListMembersShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::TodoList list;
        list.id = QStringLiteral("shotFlat");
        list.name = QStringLiteral("Flat chores");
        list.createdBy = QStringLiteral("shotAda");
        list.members = {QStringLiteral("shotAda"), QStringLiteral("shotBen")};
        list.linkedGroupId = QStringLiteral("shotFlatmates");
        auto* window = new orvello::TodoListMembersScreen(list, membersShotBackend());
        window->resize(480, 720);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return window->state().members().size() == 4 && window->state().linkedGroupName(); });
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// A column of task cards: an urgent weekly chore due tomorrow, a started
// one with its timer running and two subtasks, an overdue one assigned to
// a member and a finished one; under it the same list picking, one card
// selected.
std::function<QWidget*(platform::HostContext&)> taskCardsShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QDateTime now = orvello::Clock::now();
        const auto make = [&](const char* id, const char* title, orvello::TodoStatus status) {
            orvello::TodoTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromUtf8(title);
            t.status = status;
            t.createdAt = now.addDays(-3);
            return t;
        };
        orvello::TodoTask bins = make("c1", "Put the bins out", orvello::TodoStatus::notStarted);
        bins.priority = orvello::TodoPriority::asap;
        bins.completeByDate = now.addDays(1);
        bins.recurrence = orvello::TodoRecurrence{orvello::RecurrenceType::weekly, 1, {4}};
        bins.commentCount = 3;
        orvello::TodoTask garden = make("c2", "Tidy the garden", orvello::TodoStatus::inProgress);
        garden.priority = orvello::TodoPriority::whenICan;
        garden.description = QStringLiteral("Before the visitors arrive on Saturday");
        garden.startByDate = now.addDays(-1);
        garden.completeByDate = now.addDays(4);
        garden.estimatedMinutes = 90;
        garden.trackedSeconds = 1500;
        garden.timerStartedAt = now.addSecs(-305);
        garden.subtasks = {orvello::TodoSubtask{QStringLiteral("s0"), QStringLiteral("Mow the lawn"), true, 0, {}},
            orvello::TodoSubtask{QStringLiteral("s1"), QStringLiteral("Weed the beds"), false, 1, QStringLiteral("bea")}};
        orvello::TodoTask boiler = make("c3", "Book the boiler service", orvello::TodoStatus::notStarted);
        boiler.priority = orvello::TodoPriority::yesterday;
        boiler.completeByDate = now.addDays(-2);
        boiler.assignedTo = QStringLiteral("bea");
        orvello::TodoTask shelf = make("c4", "Fix the wobbly shelf", orvello::TodoStatus::completed);
        shelf.description = QStringLiteral("Two screws and a wall plug");
        shelf.completeByDate = now.addDays(-2);
        shelf.trackedSeconds = 2460;

        auto* window = new QWidget;
        window->resize(480, 1110);
        window->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 8, 0, 0);
        const auto cards = [&](const QList<orvello::TodoTask>& tasks, bool picking, int height) {
            auto* model = new QStandardItemModel(window);
            for (const orvello::TodoTask& task : tasks) {
                auto* item = new QStandardItem(task.title);
                item->setData(QVariant::fromValue(task), orvello::TaskRoles::Task);
                item->setData(picking, orvello::TaskRoles::SelectionMode);
                item->setData(picking && task.id == QStringLiteral("c3"), orvello::TaskRoles::Selected);
                item->setData(orvello::TaskMove::moveDown, orvello::TaskRoles::Moves);
                model->appendRow(item);
            }
            auto* view = new QListView(window);
            auto* delegate = new orvello::TaskCardDelegate(view);
            delegate->setList(QStringLiteral("l1"), QStringLiteral("House Chores"), 0xFF4CAF50);
            delegate->setMemberLabels({{QStringLiteral("ada"), QStringLiteral("Ada (You)")},
                {QStringLiteral("bea"), QStringLiteral("Bea")}});
            view->setItemDelegate(delegate);
            view->setModel(model);
            view->setFrameShape(QFrame::NoFrame);
            view->setSelectionMode(QAbstractItemView::NoSelection);
            view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setResizeMode(QListView::Adjust);
            view->setFixedHeight(height);
            column->addWidget(view);
        };
        cards({bins, garden, boiler, shelf}, false, 770);
        cards({bins, boiler}, true, 330);
        column->addStretch(1);
        window->show();
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// Ada's household screen: with `owner`, the household she runs with two
// members, a pending user and an address; otherwise no household yet and
// Bea's invitation to hers.
std::function<QWidget*(platform::HostContext&)> householdScreen(bool owner)
{
    return [owner](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString uid = signInAda(ctx);
        const auto person = [&](const QString& id, const QString& name, const QString& email) {
            docstore::Map p;
            p[QStringLiteral("displayName")] = name;
            p[QStringLiteral("email")] = email;
            p[QStringLiteral("emailNormalised")] = email;
            putDocument(ctx, QStringLiteral("users/") + id, p);
        };
        person(QStringLiteral("shotBea"), QStringLiteral("Bea Lindqvist"), QStringLiteral("bea@example.org"));
        person(QStringLiteral("shotBen"), QStringLiteral("Ben Okafor"), QStringLiteral("ben.okafor@example.org"));
        person(QStringLiteral("shotTom"), QStringLiteral("Tom Nguyen"), QStringLiteral("tom@example.org"));
        const auto ids = [](const QStringList& list) {
            docstore::Array out;
            for (const QString& s : list)
                out.push_back(docstore::Value(s));
            return out;
        };
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("ada@example.org");
        me[QStringLiteral("displayName")] = QStringLiteral("Ada Lovelace");
        docstore::Map house;
        if (owner) {
            me[QStringLiteral("householdId")] = QStringLiteral("shotHouse");
            house[QStringLiteral("name")] = QStringLiteral("Lovelace Household");
            house[QStringLiteral("createdBy")] = uid;
            house[QStringLiteral("members")] = ids({uid, QStringLiteral("shotBea"), QStringLiteral("shotBen")});
            house[QStringLiteral("pendingMemberUids")] = ids({QStringLiteral("shotTom")});
            house[QStringLiteral("invitedEmails")] = ids({QStringLiteral("gran@example.org")});
            putDocument(ctx, QStringLiteral("households/shotHouse"), house);
        } else {
            me[QStringLiteral("pendingHouseholdInviteId")] = QStringLiteral("shotElms");
            house[QStringLiteral("name")] = QStringLiteral("The Elms");
            house[QStringLiteral("createdBy")] = QStringLiteral("shotBea");
            house[QStringLiteral("members")] = ids({QStringLiteral("shotBea")});
            house[QStringLiteral("pendingMemberUids")] = ids({uid});
            putDocument(ctx, QStringLiteral("households/shotElms"), house);
        }
        putDocument(ctx, QStringLiteral("users/") + uid, me);
        auto* window = new orvello::HouseholdScreen();
        window->resize(520, owner ? 980 : 720);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return !window->state().loading(); });
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// Inviting from Ines's contacts: her spouse and a friend who can be invited,
// a member already in the household, and two people kept by hand.
std::function<QWidget*(platform::HostContext&)> contactInviteScreen()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        // A book of her own: the other shots fill Ada's.
        const QString uid = signInSample(ctx, QStringLiteral("ines@example.org"));
        const auto contact = [&](const QString& id, orvello::Contact c) {
            c.id = id;
            putDocument(ctx, QStringLiteral("users/%1/contacts/%2").arg(uid, id), c.toJson());
        };
        orvello::Contact sam(QStringLiteral("Sam Rivera"), QStringLiteral("shotSam"), QStringLiteral("sam@example.org"));
        sam.relationship = orvello::Relationship::spouse;
        contact(QStringLiteral("ciSam"), sam);
        orvello::Contact ben(QStringLiteral("Ben Okafor"), QStringLiteral("shotBen"), QStringLiteral("ben.okafor@example.org"));
        ben.relationship = orvello::Relationship::friend_;
        contact(QStringLiteral("ciBen"), ben);
        orvello::Contact bea(QStringLiteral("Bea Lindqvist"), QStringLiteral("shotBea"), QStringLiteral("bea@example.org"));
        bea.relationship = orvello::Relationship::friend_;
        contact(QStringLiteral("ciBea"), bea);
        contact(QStringLiteral("ciAva"), orvello::Contact(QStringLiteral("Ava Stone"), std::nullopt, QStringLiteral("ava@example.org")));
        contact(QStringLiteral("ciGran"), orvello::Contact(QStringLiteral("Gran Lovelace")));
        auto* window = new orvello::ContactInviteScreen(
            QStringLiteral("shotHouse"), {uid, QStringLiteral("shotBea")}, orvello::HouseholdRepository());
        window->resize(520, 720);
        window->setAutoFillBackground(true);
        window->show();
        spinUntil([window] { return !window->state().loading(); });
        spinUntil([] { return false; }, 200);
        return window;
    };
}

// The message centre behind a tapped notice: its dialogs open over `window`.
class ShotMessageCentre : public orvello::MessageCentreHost {
public:
    explicit ShotMessageCentre(QWidget* window)
        : MessageCentreHost(window)
        , window_(window)
    {
    }
    QWidget* view() const override { return window_; }
    QCoro::Task<> archiveItem(QString) override { co_return; }
    void showAsRead(const QString&) override { }

private:
    QWidget* window_;
};

// A tapped invitation's dialog: with `household`, to join a household,
// else to co-own a net-worth item.
std::function<QWidget*(platform::HostContext&)> tapInvitationDialog(bool household)
{
    return [household](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString me = signInSample(ctx, QStringLiteral("ivy@example.org"));
        orvello::AppNotification notice;
        notice.id = QStringLiteral("shotInvite");
        if (household) {
            docstore::Map home;
            home[QStringLiteral("name")] = QStringLiteral("The Fenwrights");
            home[QStringLiteral("createdBy")] = QStringLiteral("shotOlive");
            home[QStringLiteral("members")] = docstore::Array{docstore::Value(QStringLiteral("shotOlive"))};
            home[QStringLiteral("pendingMemberUids")] = docstore::Array{docstore::Value(me)};
            putDocument(ctx, QStringLiteral("households/shotFenwrights"), home);
            notice.type = QStringLiteral("household_invite");
            notice.data[QStringLiteral("householdId")] = QStringLiteral("shotFenwrights");
            notice.data[QStringLiteral("ownerName")] = QStringLiteral("Olive Fenwright");
        } else {
            notice.type = QStringLiteral("net_worth_coowner_invite");
            notice.data[QStringLiteral("itemId")] = QStringLiteral("shotCottage");
            notice.data[QStringLiteral("itemName")] = QStringLiteral("Seaside cottage");
            notice.data[QStringLiteral("currentValue")] = 286500.0;
            notice.data[QStringLiteral("coOwnerShare")] = qint64(25);
            notice.data[QStringLiteral("ownerName")] = QStringLiteral("Olive Fenwright");
            notice.data[QStringLiteral("notes")] = QStringLiteral("Deeds are with the solicitor; the mortgage is in Olive's name.");
        }
        auto* window = new QWidget;
        window->resize(720, 480);
        window->setAutoFillBackground(true);
        window->show();
        auto* centre = new ShotMessageCentre(window);
        orvello::runInBackground(
            orvello::MessageCentreTapActions(QPointer<orvello::MessageCentreHost>(centre)).onTap(notice), QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The two-factor screen of a fresh sign-in: with `enrolled`, after an
// authenticator app was set up; otherwise during the set-up, its QR code
// and key on screen.
std::function<QWidget*(platform::HostContext&)> twoFactorShot(bool enrolled)
{
    return [enrolled](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signInSample(ctx, enrolled ? QStringLiteral("tara@example.org") : QStringLiteral("olly@example.org"));
        auto* screen = new orvello::TwoFactorSetupScreen(auth(ctx));
        screen->resize(480, enrolled ? 640 : 980);
        screen->setAutoFillBackground(true);
        screen->show();
        orvello::TwoFactorSetupState* state = screen->state();
        spinUntil([state] { return !state->busy(); }, 3000);
        await(state->startEnrolment());
        if (enrolled) {
            const QByteArray secret = platform::totp::base32Decode(state->secretKeyForTesting()).value_or(QByteArray());
            await(state->confirmCode(platform::totp::code(secret, QDateTime::currentSecsSinceEpoch())));
        }
        spinUntil([] { return false; }, 300);
        return screen;
    };
}

// The new-task dialog with "Wa" typed and three earlier tasks proposed (a
// template one first, pinned), or the edit dialog of a weekly task with
// its dates, estimate, assignee and subtasks. The dialogs' outside calls
// answer from memory, so nothing is written.
std::function<QWidget*(platform::HostContext&)> taskDialogShot(bool edit)
{
    return [edit](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(760, 1040);
        window->setAutoFillBackground(true);
        window->show();

        const auto day = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
        orvello::TodoRecurrence weekly;
        weekly.type = orvello::RecurrenceType::weekly;
        weekly.weekdays = {1, 4};
        const auto task = [](const char* id, const char* title, const char* listId) {
            orvello::TodoTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromUtf8(title);
            t.listId = QString::fromLatin1(listId);
            return t;
        };
        QList<orvello::TodoTask> history;
        history.append(task("h1", "Water the plants", "tpl"));
        history.last().recurrence = weekly;
        history.append(task("h2", "Wash the car", "home"));
        history.last().priority = orvello::TodoPriority::whenICan;
        history.append(task("h3", "Walk Biscuit", "home"));
        orvello::TodoList templates;
        templates.id = QStringLiteral("tpl");
        templates.name = QStringLiteral("Weekly routine");
        templates.isTemplate = true;

        orvello::TaskDialogServices services;
        services.fetchHistory = [history]() -> QCoro::Task<QList<orvello::TodoTask>> { co_return history; };
        services.templateLists = [templates]() -> QCoro::Task<QList<orvello::TodoList>> {
            co_return QList<orvello::TodoList>{templates};
        };
        orvello::TaskDialogContext context;
        context.parent = window;
        context.listId = QStringLiteral("home");
        context.listName = QStringLiteral("Home jobs");
        context.memberLabels = {{QStringLiteral("u1"), QStringLiteral("Gwen Price (You)")},
            {QStringLiteral("u2"), QStringLiteral("Owen Price")}};

        if (!edit) {
            orvello::runInBackground(
                [](orvello::TaskDialogContext c, orvello::TaskDialogServices s) -> QCoro::Task<> {
                    const std::optional<QString> ignored = co_await orvello::runAddTaskDialog(std::move(c), std::move(s));
                    Q_UNUSED(ignored);
                }(context, services),
                QString());
            spinUntil([window] { return window->findChild<QLineEdit*>(QStringLiteral("taskTitleField")) != nullptr; });
            if (auto* title = window->findChild<QLineEdit*>(QStringLiteral("taskTitleField")))
                title->setText(QStringLiteral("Wa"));
        } else {
            orvello::TodoTask shown = task("t1", "Clean the gutters", "home");
            shown.description = QStringLiteral("Front and back, before the autumn rain");
            shown.status = orvello::TodoStatus::inProgress;
            shown.priority = orvello::TodoPriority::asap;
            shown.startByDate = day(2026, 9, 5);
            shown.completeByDate = day(2026, 9, 12);
            shown.estimatedMinutes = 150;
            shown.recurrence = weekly;
            shown.assignedTo = QStringLiteral("u2");
            const auto step = [](const char* id, const char* title, qint64 order, std::optional<QString> who) {
                orvello::TodoSubtask s;
                s.id = QString::fromLatin1(id);
                s.title = QString::fromUtf8(title);
                s.sortOrder = order;
                s.assignedTo = std::move(who);
                return s;
            };
            shown.subtasks = {step("s1", "Fetch the ladder", 0, QStringLiteral("u2")),
                step("s2", "Clear the leaves", 1, std::nullopt), step("s3", "Rinse the downpipes", 2, std::nullopt)};
            orvello::runInBackground(
                [](orvello::TaskDialogContext c, orvello::TodoTask t, orvello::TaskDialogServices s) -> QCoro::Task<> {
                    const bool ignored = co_await orvello::runEditTaskDialog(std::move(c), std::move(t), std::move(s));
                    Q_UNUSED(ignored);
                }(context, shown, services),
                QString());
            spinUntil([window] { return window->findChild<QLineEdit*>(QStringLiteral("taskTitleField")) != nullptr; });
        }
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The import preview of a spreadsheet of twelve garden jobs: the count and
// file chips, the first eight titles and "+ 4 more…".
std::function<QWidget*(platform::HostContext&)> todoImportPreviewShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(560, 640);
        window->setAutoFillBackground(true);
        window->show();
        orvello::TodoImportResult result;
        result.fileName = QStringLiteral("garden_jobs_spring.csv");
        for (const char* title : {"Mow the lawn", "Weed the vegetable beds", "Prune the apple tree", "Clean the greenhouse",
                 "Sow the sweet peas", "Repair the fence, by the gate", "Order compost", "Oil the bench", "Plant the bulbs",
                 "Empty the water butt", "Sharpen the shears", "Paint the shed"}) {
            orvello::TodoImportTask task;
            task.title = QString::fromUtf8(title);
            result.tasks << task;
        }
        orvello::runInBackground(
            [](QWidget* parent, orvello::TodoImportResult r) -> QCoro::Task<> {
                const bool ignored = co_await orvello::showTodoImportPreview(parent, QStringLiteral("Garden"), std::move(r));
                Q_UNUSED(ignored);
            }(window, result),
            QString());
        spinUntil([] { return false; }, 300);
        return window;
    };
}

// The change-password dialog after "Change" with a confirmation that
// differs, its second field shown.
std::function<QWidget*(platform::HostContext&)> passwordChangeShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(720, 620);
        window->setAutoFillBackground(true);
        window->show();
        auto* dialog = new orvello::PasswordChangeDialog(window);
        using Field = orvello::PasswordChangeDialog::Field;
        dialog->field(Field::current)->setText(QStringLiteral("old secret"));
        dialog->field(Field::newPassword)->setText(QStringLiteral("Sunny-days-2031"));
        dialog->field(Field::confirmation)->setText(QStringLiteral("Sunny-days-2013"));
        dialog->toggleShown(Field::newPassword);
        dialog->submit();
        dialog->show();
        spinUntil([] { return false; }, 300);
        return window;
    };
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("ORVELLO_DATA_DIR", data.path().toUtf8());
    QApplication app(argc, argv);
    // Away from the windows, so that no button is drawn hovered.
    QCursor::setPos(QPoint(-1000, -1000));
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);

    platform::PluginRegistry registry;
    auto core = std::make_shared<platform::LocalAppCore>(data.path(), QCoreApplication::applicationDirPath() + "/data",
                                                         QStringLiteral(ORVELLO_PRODUCT_VERSION));
    // Nothing here reaches the internet.
    core->overrideSetting(orvello::LocationService::urlSettingKey(), QStringLiteral("http://127.0.0.1:9"));
    core->overrideSetting(orvello::MapTileSource::urlSettingKey(), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    host::registerPlugins(registry, core);

    const Shot shots[] = {
        {"root_signed_out.png", startedApp(signedOut)},
        {"root_signed_in.png", startedApp(signedIn)},
        {"countdown_timer_tab.png", countdown_timer_shot::timerTabShot()},
        {"countdown_stopwatch_tab.png", countdown_timer_shot::stopwatchTabShot()},
        {"timer_alarm.png", countdown_timer_shot::alarmShot(startedApp, signInAda)},
        {"landing_home.png", landingPage(1280, 0)},
        {"landing_home_narrow.png", landingPage(720, 0), Frame::natural},
        {"landing_features.png", landingPage(1280, 1)},
        {"landing_about.png", landingPage(1280, 2)},
        {"login_empty.png", signInScreen()},
        {"login_refused_server.png", signInRefusedServer()},
        {"login_error.png", signInScreen(
                                [](orvello::LoginScreen* s) {
                                    type(s, "emailField", QStringLiteral("sam@example.org"));
                                    type(s, "passwordField", QStringLiteral("not the password"));
                                    press(s, "signInButton");
                                },
                                [](orvello::LoginScreen* s) {
                                    return !s->state()->busy() && s->state()->errorText().has_value();
                                })},
        {"login_second_factor.png", signInScreen([](orvello::LoginScreen* s) {
             orvello::runInBackground(
                 [](QWidget* parent) -> QCoro::Task<> {
                     const std::optional<QString> ignored = co_await orvello::showTwoFactorDialog(parent);
                     Q_UNUSED(ignored);
                 }(s),
                 QString());
         }), Frame::natural},
        {"login_reset_request.png", signInScreen([](orvello::LoginScreen* s) {
             type(s, "emailField", QStringLiteral("sam@example.org"));
             press(s, "forgotPasswordButton");
         }), Frame::natural},
        {"login_reset_complete.png", signInScreen([](orvello::LoginScreen* s) {
             orvello::runInBackground(
                 [](QWidget* parent) -> QCoro::Task<> {
                     QCoro::Task<bool> reset = orvello::completePasswordReset(nullptr, QStringLiteral("a1b2c3"), parent);
                     const bool ignored = co_await std::move(reset);
                     Q_UNUSED(ignored);
                 }(s),
                 QString());
         }), Frame::natural},
        {"help_sheet.png", helpSheet()},
        {"task_cards.png", taskCardsShot(), Frame::natural},
        {"widgets_light.png", widgetGallery(orvello::AppThemeMode::light), Frame::natural},
        {"widgets_dark.png", widgetGallery(orvello::AppThemeMode::dark), Frame::natural},
        {"widgets_classic.png", widgetGallery(orvello::AppThemeMode::classic), Frame::natural},
        {"widgets_highContrast.png", widgetGallery(orvello::AppThemeMode::highContrast), Frame::natural},
        {"page_headers.png", pageHeaders(), Frame::natural},
        {"page_header_menu.png", pageHeaderMenu(), Frame::natural},
        {"wizard_welcome.png", registrationWizard(orvello::AppThemeMode::light, orvello::RegistrationStep::welcome)},
        {"wizard_features.png", registrationWizard(orvello::AppThemeMode::light, orvello::RegistrationStep::features,
                                                   [](orvello::RegistrationWizardScreenState* s) {
                                                       s->toggleBundle(QStringLiteral("household"));
                                                       s->toggleBundle(QStringLiteral("trips_finance"));
                                                   })},
        {"wizard_theme_dark.png", registrationWizard(orvello::AppThemeMode::dark, orvello::RegistrationStep::theme)},
        {"wizard_details_error.png",
         registrationWizard(orvello::AppThemeMode::light, orvello::RegistrationStep::details,
                            [](orvello::RegistrationWizardScreenState* s) {
                                s->setFullName(QStringLiteral("Ada Lovelace"));
                                s->setEmail(QStringLiteral("ada@example.org"));
                                s->setPassword(QStringLiteral("Analytical-1843"));
                                s->setConfirmPassword(QStringLiteral("Analytical-1842"));
                                orvello::runInBackground(s->createAccount(), QString());
                            })},
        {"wizard_currency.png", registrationWizard(orvello::AppThemeMode::light, orvello::RegistrationStep::currency,
                                                   [](orvello::RegistrationWizardScreenState* s) {
                                                       s->changeCurrency(QStringLiteral("EUR"));
                                                   })},
        {"wizard_other_currencies_dark.png",
         registrationWizard(orvello::AppThemeMode::dark, orvello::RegistrationStep::otherCurrencies,
                            [](orvello::RegistrationWizardScreenState* s) {
                                s->toggleCurrency(QStringLiteral("JPY"));
                                s->toggleCurrency(QStringLiteral("CHF"));
                            })},
        {"wizard_group.png", registrationWizard(orvello::AppThemeMode::light, orvello::RegistrationStep::group,
                                                [](orvello::RegistrationWizardScreenState* s) {
                                                    s->toggleBundle(QStringLiteral("trips_finance"));
                                                })},
        {"wizard_all_set.png", registrationWizard(orvello::AppThemeMode::light, orvello::RegistrationStep::allSet,
                                                  [](orvello::RegistrationWizardScreenState* s) {
                                                      s->setFullName(QStringLiteral("Ada Lovelace"));
                                                      s->setEmail(QStringLiteral("ada@example.org"));
                                                      s->toggleBundle(QStringLiteral("household"));
                                                      s->toggleBundle(QStringLiteral("trips_finance"));
                                                      s->toggleBundle(QStringLiteral("net_worth"));
                                                      while (s->currentStep() != orvello::RegistrationStep::household)
                                                          s->next();
                                                      s->onCreateHousehold(QStringLiteral("The Lovelace Household"));
                                                      s->onCreateGroup(QStringLiteral("Thailand 2025"), orvello::GroupType::trip);
                                                  })},
        {"onboarding_welcome.png", onboarding(orvello::AppThemeMode::light, orvello::OnboardingStep::welcome)},
        {"onboarding_details.png", onboarding(orvello::AppThemeMode::light, orvello::OnboardingStep::details, {},
                                              [](orvello::OnboardingScreenState* s) {
                                                  s->setFullName(QStringLiteral("Ada Newcomer"));
                                              })},
        {"onboarding_group_list.png",
         onboarding(orvello::AppThemeMode::light, orvello::OnboardingStep::group,
                    {QStringLiteral("Flat 4B"), QStringLiteral("Ski trip 2026")},
                    [](orvello::OnboardingScreenState* s) { s->toggleBundle(QStringLiteral("trips_finance")); })},
        {"onboarding_all_set_failed_dark.png",
         onboarding(orvello::AppThemeMode::dark, orvello::OnboardingStep::allSet, {},
                    [](orvello::OnboardingScreenState* s) {
                        s->setFullName(QStringLiteral("Ada Newcomer"));
                        s->toggleBundle(QStringLiteral("household"));
                        s->toggleBundle(QStringLiteral("trips_finance"));
                        while (s->currentStep() != orvello::OnboardingStep::household)
                            s->next();
                        s->createHousehold(QStringLiteral("The Newcomers"));
                        s->createGroup(QStringLiteral("Lisbon"), orvello::GroupType::trip);
                    })},
        {"category_picker.png", categoryPicker(), Frame::natural},
        {"group_picker_dialog.png", groupPickerDialog(), Frame::natural},
        {"group_category_defaults.png", groupDefaultsScreen(0)},
        {"group_category_edit.png", groupDefaultsScreen(1)},
        {"group_split_defaults.png", groupDefaultsScreen(2)},
        {"create_group_dialog.png", groupSettingsDialog(false), Frame::natural},
        {"edit_group_dialog.png", groupSettingsDialog(true), Frame::natural},
        {"task_add_dialog.png", taskDialogShot(false), Frame::natural},
        {"task_edit_dialog.png", taskDialogShot(true), Frame::natural},
        {"todo_import_preview.png", todoImportPreviewShot(), Frame::natural},
        {"recently_deleted_groups.png", recentlyDeletedGroups(false)},
        {"recently_deleted_permanent_dialog.png", recentlyDeletedGroups(true), Frame::natural},
        {"add_members.png", addMembersScreen(false)},
        {"add_members_create_dialog.png", addMembersScreen(true), Frame::natural},
        {"merge_members.png", mergeMembersScreen(false)},
        {"merge_members_registered.png", mergeMembersScreen(true)},
        {"group_delete_dialog.png", groupDeleteDialog(), Frame::natural},
        {"group_detail_menu.png", groupDetailMenu(false), Frame::natural},
        {"pdf_report_picker.png", pdfReportPicker(), Frame::natural},
        {"total_balance.png", totalBalanceScreen()},
        {"group_detail_delete_dialog.png", groupDetailMenu(true), Frame::natural},
        {"group_list.png", groupList(false)},
        {"group_list_expanded.png", groupList(true)},
        {"member_profile.png", memberProfile(false)},
        {"member_profile_guest.png", memberProfile(true)},
        {"email_verification_banner.png", emailVerificationBanner(), Frame::natural},
        {"receipt_picture.png", receiptPicture(), Frame::natural},
        {"receipt_pdf.png", receiptPdf()},
        {"empty_state_guide.png", emptyStateGuide(), Frame::natural},
        {"group_members.png", groupMembersScreen(false)},
        {"group_detail_expenses.png", groupDetailShot(false, 0)},
        {"group_detail_audit.png", groupDetailShot(false, 3)},
        {"group_detail_archived_balances.png", groupDetailShot(true, 1)},
        {"member_rates_dialog.png", groupMembersScreen(true), Frame::natural},
        {"settlement_sheet.png", settleShot(0)},
        {"payment_editor.png", settleShot(1)},
        {"settlements_tab.png", settleShot(2)},
        {"balances_tab.png", settleShot(3)},
        {"repair_dialog.png", settleShot(4), Frame::natural},
        {"expenses_tab.png", expensesTab(false)},
        {"expenses_tab_selecting.png", expensesTab(true)},
        {"add_expense_equal.png", addExpenseScreen(false)},
        {"add_expense_percentage_error.png", addExpenseScreen(true)},
        {"expense_detail.png", storedExpenseScreen(false)},
        {"edit_expense.png", storedExpenseScreen(true)},
        {"agenda_item_form.png", agendaItemForm()},
        {"spending_summary_trend.png", spendingSummary(0)},
        {"spending_summary_category.png", spendingSummary(1)},
        {"spending_summary_people.png", spendingSummary(2)},
        {"category_expense_list.png", spendingSummary(3)},
        {"contact_directory.png", contactDirectory()},
        {"find_contact.png", findContact("be")},
        {"find_contact_not_found.png", findContact("xy")},
        {"contact_form_manual.png", contactFormSheet(false)},
        {"contact_form_linked.png", contactFormSheet(true)},
        {"contact_detail.png", contactDetail()},
        {"two_factor_setup.png", twoFactorShot(false)},
        {"two_factor_enrolled.png", twoFactorShot(true)},
        {"password_change_dialog.png", passwordChangeShot(), Frame::natural},
        {"settings_my_currencies.png", settingsChoiceSection(true)},
        {"settings_my_categories.png", settingsChoiceSection(false)},
        {"settings_add_currency_dialog.png", settingsChoiceSection(true, true), Frame::natural},
        {"household_invite_dialog.png", tapInvitationDialog(true), Frame::natural},
        {"coownership_invite_dialog.png", tapInvitationDialog(false), Frame::natural},
        {"household_invitation.png", householdScreen(false)},
        {"household_owner.png", householdScreen(true)},
        {"household_hub.png", household_hub_shot::hubShot(false, signInAda, putDocument)},
        {"household_hub_editing.png", household_hub_shot::hubShot(true, signInAda, putDocument)},
        {"location_map.png", tile_map_shot::mapShot(), Frame::natural},
        {"my_games.png", my_games_shot::hubShot()},
        {"dashboard.png", dashboard_shot::dashboardShot(false, signInAda, putDocument)},
        {"dashboard_editing.png", dashboard_shot::dashboardShot(true, signInAda, putDocument)},
        {"my_tools.png", my_tools_shot::hubShot(false, signInAda, putDocument)},
        {"my_tools_edit.png", my_tools_shot::hubShot(true, signInAda, putDocument)},
        {"kitchen_hub.png", kitchen_hub_shot::hubShot(signInAda, putDocument)},
        {"assistant.png", assistant_shot::chatShot(signInAda)},
        {"finance_hub.png", finance_hub_shot::hubShot(signInAda, putDocument)},
        {"location_sharing_sheet.png", location_sharing_sheet_shot::sheetShot(false)},
        {"location_consent_dialog.png", location_sharing_sheet_shot::sheetShot(true), Frame::natural},
        {"location_places_sheet.png", location_places_shot::placesShot(location_places_shot::Shot::sheet)},
        {"location_place_dialog.png", location_places_shot::placesShot(location_places_shot::Shot::dialog), Frame::natural},
        {"location_map_picker.png", location_places_shot::placesShot(location_places_shot::Shot::picker)},
        {"location_screen.png", group_location_shot::screenShot(false, signInAda, putDocument)},
        {"location_screen_empty.png", group_location_shot::screenShot(true, signInAda, putDocument)},
        {"contact_invite.png", contactInviteScreen()},
        {"message_centre_inbox.png", messageCentre(0, false)},
        {"message_centre_archived.png", messageCentre(1, false)},
        {"message_centre_deleted.png", messageCentre(2, false)},
        {"message_centre_selecting.png", messageCentre(0, true)},
        {"app_settings_currency.png", appSettingsShot(0)},
        {"app_settings_appearance.png", appSettingsShot(1)},
        {"manage_favourites.png", manageFavouritesShot()},
        {"user_profile.png", userProfileShot()},
        {"image_crop_dialog.png", imageCropShot(), Frame::natural},
        {"agenda_list.png", agendaShot(orvello::AgendaScreenState::Mode::list)},
        {"agenda_days.png", agendaShot(orvello::AgendaScreenState::Mode::days)},
        {"agenda_list_dark.png", agendaShot(orvello::AgendaScreenState::Mode::list, orvello::AppThemeMode::dark)},
        {"todo_list_detail.png", todoListShot(false)},
        {"todo_home.png", todoHomeShot()},
        {"todo_list_dialog.png", todoListDialogShot(), Frame::natural},
        {"todo_mute_picker.png", todoListShot(true)},
        {"todo_list_members.png", todoListMembersShot()},
        {"todo_calendar.png", todoCalendarShot()},
        {"todo_archive.png", todoArchiveShot()},
        {"todo_json.png", todoJsonShot()},
        {"todo_comments.png", comments_shot::todoCommentsShot()},
        {"idea_list_members.png", idea_list_members_shot::membersShot(false)},
        {"idea_list_members_guest_dialog.png", idea_list_members_shot::membersShot(true)},
        {"shopping_item_add_dialog.png", shopping_item_dialogs_shot::itemDialogShot(false), Frame::natural},
        {"shopping_item_edit_dialog.png", shopping_item_dialogs_shot::itemDialogShot(true), Frame::natural},
        {"shopping_home_active.png", shopping_home_shot::homeShot(0)},
        {"shopping_home_templates.png", shopping_home_shot::homeShot(1)},
        {"shopping_home_archived.png", shopping_home_shot::homeShot(2)},
        {"shopping_create_list_dialog.png", shopping_home_shot::createListDialogShot(), Frame::natural},
        {"shopping_list_grouped.png", shopping_list_detail_shot::listShot(false)},
        {"shopping_list_reorder.png", shopping_list_detail_shot::listShot(true)},
        {"shopping_csv_preview_dialog.png", shopping_import_shot::importShot(shopping_import_shot::Shot::csvPreview), Frame::natural},
        {"shopping_paste_dialog.png", shopping_import_shot::importShot(shopping_import_shot::Shot::paste), Frame::natural},
        {"shopping_combine_dialog.png", shopping_import_shot::importShot(shopping_import_shot::Shot::combine), Frame::natural},
        {"shopping_template.png", shopping_templates_shot::templateShot()},
        {"shopping_product_groups.png", shopping_templates_shot::productGroupsShot()},
        {"shopping_complete_dialog.png", shopping_trip_shot::completionShot(), Frame::natural},
        {"shopping_bulk_quantity_dialog.png", shopping_trip_shot::bulkQuantityShot(), Frame::natural},
        {"shopping_bulk_category_dialog.png", shopping_trip_shot::bulkCategoryShot(), Frame::natural},
        {"agenda_timeline.png", agenda_views_shot::agendaViewShot(orvello::AgendaScreenState::Mode::timeline)},
        {"agenda_item_status_menu.png", agenda_item_status_shot::itemShot(agenda_item_status_shot::Shot::statusMenu)},
        {"agenda_item_agree_dialog.png", agenda_item_status_shot::itemShot(agenda_item_status_shot::Shot::agreeDialog)},
        {"agenda_item_booking_picker.png",
            agenda_item_status_shot::itemShot(agenda_item_status_shot::Shot::bookingPicker)},
        {"agenda_calendar.png", agenda_views_shot::agendaViewShot(orvello::AgendaScreenState::Mode::calendar)},
        {"agenda_calendar_day.png",
            agenda_views_shot::agendaViewShot(orvello::AgendaScreenState::Mode::calendar, QDate(2025, 3, 5))},
        {"agenda_export_dialog.png", agenda_export_shot::exportDialogShot()},
        {"agenda_export_pdf.png", agenda_export_shot::exportPdfShot()},
        {"agenda_item_detail.png", agenda_item_detail_shot::detailShot(true)},
        {"agenda_item_detail_member.png", agenda_item_detail_shot::detailShot(false)},
        {"agenda_item_detail_dark.png", agenda_item_detail_shot::detailShot(true, orvello::AppThemeMode::dark)},
        {"agenda_item_detail_comments.png",
            agenda_item_detail_shot::detailShot(false, orvello::AppThemeMode::light, true)},
        {"net_worth_item_detail.png", net_worth_item_detail_shot::detailShot(signInAda, putDocument)},
        {"net_worth_value_dialog.png", net_worth_item_detail_shot::dialogShot(false), Frame::natural},
        {"net_worth_edit_dialog.png", net_worth_item_detail_shot::dialogShot(true), Frame::natural},
        {"net_worth_asset_details.png", net_worth_asset_details_shot::cardShot(signInAda, putDocument)},
        {"net_worth_asset_details_sheet.png", net_worth_asset_details_shot::sheetShot(), Frame::natural},
        {"ideas_home.png", ideas_home_shot::homeShot()},
        {"ideas_new_list_dialog.png", ideas_home_shot::createDialogShot()},
        {"countdown_events.png", countdown_shot::screenShot(countdown_shot::Shot::events, signInAda, putDocument)},
        {"countdown_events_dark.png", countdown_shot::screenShot(countdown_shot::Shot::events, signInAda, putDocument,
                                          orvello::AppThemeMode::dark)},
        {"countdown_events_empty.png", countdown_shot::screenShot(countdown_shot::Shot::empty, signInAda, putDocument)},
        {"countdown_event_dialog.png", countdown_shot::screenShot(countdown_shot::Shot::dialog, signInAda, putDocument)},
        {"countdown_timer.png", countdown_shot::screenShot(countdown_shot::Shot::timer, signInAda, putDocument)},
        {"countdown_stopwatch.png", countdown_shot::screenShot(countdown_shot::Shot::stopwatch, signInAda, putDocument)},
        {"idea_list_detail.png", idea_list_detail_shot::ideaListShot(false)},
        {"idea_list_detail_capture.png", idea_list_detail_shot::ideaListShot(true)},
        {"idea_list_detail_dark.png", idea_list_detail_shot::ideaListShot(false, orvello::AppThemeMode::dark)},
        {"traveller_profile_locked.png", traveller_profile_shot::screenShot(orvello::TravellerProfileScreen::identity, false)},
        {"traveller_profile_locked_medical.png",
            traveller_profile_shot::screenShot(orvello::TravellerProfileScreen::medical, false)},
        {"traveller_profile_identity.png", traveller_profile_shot::screenShot(orvello::TravellerProfileScreen::identity, true)},
        {"traveller_profile_contacts.png", traveller_profile_shot::screenShot(orvello::TravellerProfileScreen::contacts, true)},
        {"traveller_profile_insurance.png", traveller_profile_shot::screenShot(orvello::TravellerProfileScreen::insurance, true)},
        {"traveller_profile_medical.png", traveller_profile_shot::screenShot(orvello::TravellerProfileScreen::medical, true)},
        {"trip_admin_hub.png", trip_admin_hub_shot::hubShot(true)},
        {"trip_admin_hub_member.png", trip_admin_hub_shot::hubShot(false)},
        {"trip_member_record.png", trip_member_detail_shot::recordShot(false)},
        {"trip_member_record_admin.png", trip_member_detail_shot::recordShot(true)},
        {"trip_member_passport_editor.png", trip_member_detail_shot::editorShot(false)},
        {"trip_member_contact_on_behalf.png", trip_member_detail_shot::editorShot(true)},
        {"trip_group_info.png", trip_admin_hub_shot::infoShot(true)},
        {"trip_group_info_points.png", trip_admin_hub_shot::infoShot(true, true)},
        {"trip_group_info_member.png", trip_admin_hub_shot::infoShot(false)},
        {"trip_record_share_consent.png", trip_medical_shot::consentShot()},
        {"trip_record_emergency_confirmation.png", trip_medical_shot::emergencyShot()},
        {"trip_record_medical_editor.png", trip_medical_shot::editorShot()},
        {"trip_bookings.png", trip_bookings_shot::screenShot(true)},
        {"trip_bookings_member.png", trip_bookings_shot::screenShot(false)},
        {"trip_booking_dialog.png", trip_bookings_shot::dialogShot()},
        {"cookbook_admin.png", book_admin_shot::screenShot(false)},
        {"cocktailbook_admin.png", book_admin_shot::screenShot(true)},
        {"recipe_conversion_dialog.png", recipe_dialogs_shot::conversionShot(), Frame::natural},
        {"recipe_paste_dialog.png", recipe_dialogs_shot::pasteShot(), Frame::natural},
        {"net_worth.png", net_worth_screen_shot::screenShot(false)},
        {"net_worth_household.png", net_worth_screen_shot::screenShot(true)},
        {"net_worth_lists.png", net_worth_screen_shot::screenShot(false, true)},
        {"net_worth_co_owner_dialog.png", net_worth_co_owner_shot::dialogShot(false), Frame::natural},
        {"net_worth_co_owner_dialog_edit.png", net_worth_co_owner_shot::dialogShot(true), Frame::natural},
        {"vehicles.png", vehicles_screen_shot::screenShot()},
        {"cookbook_home.png", recipe_book_home_shot::homeShot(recipe_book_home_shot::Shot::cookbook)},
        {"cookbook_home_filters.png", recipe_book_home_shot::homeShot(recipe_book_home_shot::Shot::filters)},
        {"cookbook_home_empty_global.png", recipe_book_home_shot::homeShot(recipe_book_home_shot::Shot::emptyGlobal)},
        {"cocktailbook_home.png", recipe_book_home_shot::homeShot(recipe_book_home_shot::Shot::cocktails)},
        {"cocktailbook_inspiration.png", recipe_book_home_shot::homeShot(recipe_book_home_shot::Shot::inspiration)},
        {"recipe_edit_overview.png", recipe_edit_shot::screenShot(false, 0)},
        {"recipe_edit_ingredients.png", recipe_edit_shot::screenShot(false, 1)},
        {"recipe_edit_method.png", recipe_edit_shot::screenShot(false, 2)},
        {"recipe_edit_settings.png", recipe_edit_shot::screenShot(false, 3)},
        {"cocktail_edit_overview.png", recipe_edit_shot::screenShot(true, 0)},
        {"recipe_detail.png", recipe_detail_shot::screenShot(false)},
        {"recipe_detail_nutrition.png", recipe_detail_shot::screenShot(false, true)},
        {"cocktail_detail.png", recipe_detail_shot::screenShot(true)},
        {"recipe_import_paste.png", recipe_import_shot::screenShot(0)},
        {"recipe_import_web.png", recipe_import_shot::screenShot(1)},
        {"recipe_import_photo.png", recipe_import_shot::screenShot(2)},
        {"recipe_ingredients_tab.png", recipe_tabs_shot::ingredientsShot()},
        {"recipe_steps_tab.png", recipe_tabs_shot::stepsShot()},
        {"recipe_cook_mode.png", cook_mode_shot::screenShot(cook_mode_shot::Shot::timers)},
        {"recipe_cook_mode_done.png", cook_mode_shot::screenShot(cook_mode_shot::Shot::finished)},
        {"recipe_share_dialog.png", recipe_share_shot::dialogShot()},
        {"seasonal_menu.png", seasonal_menu_shot::menuShot()},
        {"seasonal_menu_link_dialog.png", seasonal_menu_shot::linkDialogShot()},
        {"cocktail_inspiration.png", seasonal_menu_shot::inspirationShot()},
        {"group_kit_list.png", group_kit_list_shot::listShot(true)},
        {"group_kit_list_member.png", group_kit_list_shot::listShot(false)},
        {"group_kit_item_dialog.png", group_kit_list_shot::itemDialogShot()},
        {"kit_list_my_kit.png", individual_kit_list_shot::screenShot(individual_kit_list_shot::Shot::myKit)},
        {"kit_list_my_kit_empty.png", individual_kit_list_shot::screenShot(individual_kit_list_shot::Shot::empty)},
        {"kit_list_suggested.png", individual_kit_list_shot::screenShot(individual_kit_list_shot::Shot::suggested)},
        {"kit_list_paste_dialog.png", individual_kit_list_shot::screenShot(individual_kit_list_shot::Shot::paste)},
        {"kit_list_item_dialog.png", individual_kit_list_shot::screenShot(individual_kit_list_shot::Shot::itemDialog)},
        {"add_vehicle.png", add_vehicle_shot::screenShot()},
        {"menu_planner_detail.png", menu_planner_detail_shot::screenShot(menu_planner_detail_shot::Shot::week)},
        {"menu_planner_outside.png", menu_planner_detail_shot::screenShot(menu_planner_detail_shot::Shot::outside)},
        {"menu_planner_slot_menu.png", menu_planner_detail_shot::screenShot(menu_planner_detail_shot::Shot::slotMenu)},
        {"menu_planner_recipe_picker.png", menu_planner_detail_shot::screenShot(menu_planner_detail_shot::Shot::recipePicker)},
        {"menu_planner_shopping.png", menu_planner_detail_shot::screenShot(menu_planner_detail_shot::Shot::shopping)},
        {"menu_plan_pdf.png", menu_plan_pdf_shot::pdfPageShot()},
        {"menu_planner_home.png", menu_planner_home_shot::screenShot(false)},
        {"menu_planner_new_plan.png", menu_planner_home_shot::screenShot(true)},
        {"vehicle_detail.png", vehicle_detail_shot::screenShot()},
        {"vehicle_detail_insurance.png", vehicle_detail_shot::editorShot(), Frame::natural},
        {"net_worth_loan_sheet.png", net_worth_loan_sheet_shot::sheetShot()},
        {"net_worth_loan_card.png", net_worth_loan_card_shot::cardShot(signInAda, putDocument)},
        {"net_worth_overpayment_dialog.png", net_worth_loan_card_shot::overpaymentDialogShot(), Frame::natural},
        {"budget_history.png", budget_history_shot::screenShot()},
        {"budget_trends.png", budget_trends_shot::screenShot()},
        {"budget_tracker.png", budget_tracker_shot::screenShot(budget_tracker_shot::Shot::tracker)},
        {"budget_tracker_recurring.png", budget_tracker_shot::screenShot(budget_tracker_shot::Shot::recurring)},
        {"budget_tracker_edit_dialog.png", budget_tracker_shot::screenShot(budget_tracker_shot::Shot::editDialog)},
        {"budget_tracker_settings.png", budget_tracker_shot::screenShot(budget_tracker_shot::Shot::settings)},
        {"expense_reports_guide.png", expense_reports_shot::reportsShot(false)},
        {"expense_reports.png", expense_reports_shot::reportsShot(true)},
        {"expense_report_new.png", expense_reports_shot::reportsShot(true, true)},
        {"expense_report_view.png", expense_reports_shot::viewShot(false)},
        {"expense_report_view_receipts.png", expense_reports_shot::viewShot(true)},
        {"expense_categories.png", expense_categories_shot::screenShot(false)},
        {"expense_categories_add.png", expense_categories_shot::screenShot(true)},
        {"expense_claim_pdf.png", expense_claim_pdf_shot::pdfPageShot()},
        {"expense_report_detail_draft.png", expense_report_detail_shot::screenShot(orvello::ExpenseReportStatus::draft)},
        {"expense_report_detail_submitted.png",
            expense_report_detail_shot::screenShot(orvello::ExpenseReportStatus::submitted)},
        {"expense_item_dialog_new.png", expense_report_detail_shot::dialogShot(false), Frame::natural},
        {"expense_item_dialog_mileage.png", expense_report_detail_shot::dialogShot(true), Frame::natural},
    };

    int failures = 0;
    // A second argument renders only the shots whose file names hold it.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Shot& shot : shots) {
        if (!only.isEmpty() && !QString::fromLatin1(shot.file).contains(only))
            continue;
        platform::HostContext ctx;
        ctx.registry = &registry;
        QWidget* w = shot.build(ctx);
        w->show();
        QCoreApplication::processEvents();
        std::vector<std::optional<QSize>> windows;
        if (shot.frame == Frame::desktop)
            windows.assign(std::begin(kDesktopSizes), std::end(kDesktopSizes));
        else
            windows.push_back(std::nullopt);
        for (const std::optional<QSize>& window : windows) {
            if (window) {
                w->resize(*window);
                // Layouts that follow the width (wrapping chips, grids,
                // sheets over the page) settle over a few passes.
                spinUntil([] { return false; }, 150);
            }
            const QString path = outDir + "/" + shotFileName(shot.file, window);
            if (!grabWithDialog(w).save(path)) {
                std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
        }
        delete w;
    }
    return failures ? 1 : 0;
}
