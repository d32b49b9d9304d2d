// One person's computer in the sharing tests: the app's own services, as the
// host registers them for a settings.json with a "server" entry, and the
// app's repositories over them. Nothing here talks to the server except
// through what the app itself uses.
//
//   sharing_client --url ws://127.0.0.1:PORT --folder DIR --email E --password P [--create]
//
// Writes DIR/settings.json naming the server, signs in (or signs up, with
// the profile the registration stores), prints "ready <uid>", then takes
// the commands of remote_client's protocol ("<id> <command> <args…>",
// answered "<id> ok [value]" or "<id> error <code> <message>"):
//
//   create-group <name>                  ok <group id>
//   add-member <group> <email>           finds the account by e-mail, adds it; ok <uid>
//   listen-groups                        the account's groups as snapshots "groups"
//   add-expense <group> <title> <amount> <uid:share,…>
//                                        paid by this account; ok <expense id>
//   add-private-expense <group> <title> <amount> <uid:share,…>
//                                        the same, private, with its private activity entry
//                                        as the add-expense screen saves them; ok <expense id>
//   attach-receipt <group> <expense> <content type> <base64>
//                                        uploads and names it on the expense; ok <path>
//   expenses <group>                     ok [{id, title, totalAmount, paidBy, receipt, withheld}] JSON
//   ledger <group>                       the group screen's view of its ledger:
//                                        ok {shown: [titles], activity: [descriptions], balances: {uid: amount}} JSON
//   download <path>                      ok <base64 of the receipt>
//   balances <group>                     ok {uid: amount} JSON
//   get <path>                           ok <document JSON> (the store's own read)
//   list <collection>                    ok <number of documents>
//   watch-notifications                  the app's push set-up; what it shows on the
//                                        desktop comes as snapshots "notifications"
//   push <token> <title> <body…>         to a device token (only its owner reads
//                                        it off their profile)
//   household <operation> <a> <b>        HouseholdRepository: create <name>, invite-email <household>
//                                        <email>, invite-uid <household> <uid> (ok <InviteResult>),
//                                        accept, reject, leave, delete <household>, remove <household> <uid>,
//                                        link-location <household> <group>
//
// Stops at "quit" or when stdin closes.

#include "host/plugin_registration.h"

#include "app/shared/models/user.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/notification_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "platform/auth/auth.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/core/service_error.h"
#include "platform/docstore/document_store.h"
#include "platform/messaging/push_messaging.h"
#include "platform/notifications/local_notifications.h"
#include "platform/wire/wire_codec.h"
#include "tests/platform/remote/helpers/command_loop.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

namespace plugins = platform::plugins;

using test_client::printLine;

QByteArray compact(const QJsonDocument& doc) { return doc.toJson(QJsonDocument::Compact); }

// In the snapshot form remote_client prints, so that the tests read both
// programs alike.
void printSnapshot(const QByteArray& tag, const QJsonObject& docs) { printLine("snapshot " + tag + " 0 0 " + compact(QJsonDocument(docs))); }

[[noreturn]] void refuse(const QString& message) { throw platform::ServiceError(QStringLiteral("invalid-argument"), message); }

// The desktop's notifications, printed rather than shown: the same path of
// the app up to the desktop itself.
class PrintedNotifications final : public platform::LocalNotifications {
public:
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> show(platform::LocalNotification notification) override
    {
        QJsonObject n;
        n.insert(QStringLiteral("title"), notification.title);
        n.insert(QStringLiteral("body"), notification.body);
        n.insert(QStringLiteral("channel"), notification.channelName);
        n.insert(QStringLiteral("payload"), notification.payload.value_or(QString()));
        shown_.insert(QString::number(shown_.size()), n);
        printSnapshot("notifications", shown_);
        co_return;
    }
    QCoro::Task<void> schedule(platform::LocalNotification, QDateTime, platform::NotificationRepeat) override { co_return; }
    QCoro::Task<void> cancel(int) override { co_return; }
    QCoro::Task<void> cancelAll() override { co_return; }
    QList<platform::ScheduledNotification> pendingNotifications() const override { return {}; }

private:
    QJsonObject shown_;
};

// "uid:share,uid:share" as the expense's splits.
std::vector<orvello::ExpenseSplit> splitsFrom(const QByteArray& text)
{
    std::vector<orvello::ExpenseSplit> splits;
    for (const QByteArray& part : text.split(',')) {
        const QList<QByteArray> pair = part.split(':');
        bool numeric = false;
        const double share = pair.value(1).toDouble(&numeric);
        if (pair.size() != 2 || !numeric)
            refuse(QStringLiteral("not a split: ") + QString::fromUtf8(part));
        splits.emplace_back(QString(), QString(), QString::fromUtf8(pair[0]), share);
    }
    return splits;
}

class Client : public QObject {
public:
    explicit Client(platform::PluginRegistry& registry)
        : registry_(registry)
        , loop_([this](QList<QByteArray> words) { return run(std::move(words)); })
    {
    }

private:
    QCoro::Task<QByteArray> run(QList<QByteArray> words)
    {
        const QByteArray command = words.value(1);
        const QString a = QString::fromUtf8(words.value(2));
        const QString b = QString::fromUtf8(words.value(3));
        if (command == "quit") {
            QCoreApplication::quit();
        } else if (command == "create-group") {
            orvello::GroupRepository groups;
            co_return (co_await groups.createGroup(a, orvello::GroupType::home)).toUtf8();
        } else if (command == "add-member") {
            co_return co_await addMemberByEmail(a, b);
        } else if (command == "listen-groups") {
            listenToGroups();
        } else if (command == "add-expense") {
            orvello::Expense expense(QString(), a, b, words.value(4).toDouble(), orvello::signedInUserId(), QDateTime::currentDateTime());
            const orvello::FirestoreExpenseRepository expenses;
            co_return (co_await expenses.addExpenseWithSplits(a, expense, splitsFrom(words.value(5)))).toUtf8();
        } else if (command == "add-private-expense") {
            orvello::Expense expense(QString(), a, b, words.value(4).toDouble(), orvello::signedInUserId(), QDateTime::currentDateTime());
            expense.isPrivate = true;
            const QString id = orvello::FirestoreExpenseRepository::newExpenseId(a);
            const orvello::GroupActivity activity(QString(), orvello::ActivityType::expenseAdded, orvello::signedInUserId(),
                u'"' + b + u'"', QDateTime::currentDateTime(), id, std::nullopt, true);
            co_await orvello::FirestoreExpenseRepository().addExpenseWithSplitsAndActivity(a, id, expense, splitsFrom(words.value(5)), activity);
            co_return id.toUtf8();
        } else if (command == "ledger") {
            co_return co_await ledger(a);
        } else if (command == "attach-receipt") {
            const QString contentType = QString::fromUtf8(words.value(4));
            const QByteArray bytes = QByteArray::fromBase64(words.value(5));
            const QString path = co_await orvello::ReceiptRepository().upload(bytes, contentType, QStringLiteral("expenses/") + b, a);
            co_await orvello::FirestoreExpenseRepository().patchReceipt(a, b, path, contentType);
            co_return path.toUtf8();
        } else if (command == "expenses") {
            co_return co_await listExpenses(a);
        } else if (command == "download") {
            co_return (co_await orvello::ReceiptRepository().downloadBytes(a)).toBase64();
        } else if (command == "balances") {
            co_return co_await balances(a);
        } else if (command == "get") {
            const docstore::DocumentSnapshot doc = co_await orvello::defaultStore()->doc(a).get();
            co_return compact(QJsonDocument(wire::toCbor(doc.data()).toJsonObject()));
        } else if (command == "list") {
            const docstore::QuerySnapshot docs = co_await orvello::defaultStore()->collection(a).get();
            co_return QByteArray::number(docs.size());
        } else if (command == "watch-notifications") {
            // The app's own start of push messaging: the token goes on the
            // user's document, and arriving messages go to the desktop.
            if (!notifications_)
                notifications_ = std::make_unique<orvello::NotificationService>();
            co_await notifications_->init();
        } else if (command == "push") {
            co_await pushTo(a, b, QString::fromUtf8(words.mid(4).join(' ')));
        } else if (command == "household") {
            co_return co_await household(words.value(2), QString::fromUtf8(words.value(3)), QString::fromUtf8(words.value(4)));
        } else {
            refuse(QStringLiteral("unknown command ") + QString::fromUtf8(command));
        }
        co_return QByteArray();
    }

    // As the add-members screen does: the e-mail search, then the hit whose
    // address is the one typed.
    static QCoro::Task<QByteArray> addMemberByEmail(QString groupId, QString email)
    {
        const std::vector<orvello::User> found = co_await orvello::UserRepository().searchUsers(email);
        for (const orvello::User& user : found) {
            if (user.emailNormalised == orvello::normaliseEmail(email)) {
                co_await orvello::GroupRepository().addMember(groupId, user.id);
                co_return user.id.toUtf8();
            }
        }
        throw platform::ServiceError(QStringLiteral("not-found"), QStringLiteral("nobody with the address ") + email);
    }

    void listenToGroups()
    {
        groups_ = orvello::GroupRepository().streamMyGroups(
            [](const docstore::QuerySnapshot& snapshot) {
                QJsonObject docs;
                for (const auto& d : snapshot.docs())
                    docs.insert(d.id(), wire::toCbor(d.data()).toJsonObject());
                printSnapshot("groups", docs);
            },
            [](const docstore::StoreError& e) { printLine("listen-error groups " + e.code().toUtf8()); });
    }

    static QCoro::Task<QByteArray> listExpenses(QString groupId)
    {
        QJsonArray out;
        for (const orvello::Expense& e : co_await orvello::FirestoreExpenseRepository().getExpenses(groupId)) {
            QJsonObject o;
            o.insert(QStringLiteral("id"), e.id);
            o.insert(QStringLiteral("title"), e.title);
            o.insert(QStringLiteral("totalAmount"), e.totalAmount);
            o.insert(QStringLiteral("paidBy"), e.paidBy);
            o.insert(QStringLiteral("receipt"), e.receiptStoragePath.value_or(QString()));
            o.insert(QStringLiteral("withheld"), e.detailsWithheld);
            out.append(o);
        }
        co_return compact(QJsonDocument(out));
    }

    static QCoro::Task<QByteArray> household(QByteArray operation, QString a, QString b)
    {
        const orvello::HouseholdRepository households;
        std::optional<orvello::InviteResult> result;
        if (operation == "create")
            co_return (co_await households.createHousehold(a)).toUtf8();
        if (operation == "invite-email")
            result = co_await households.inviteByEmail(b, a);
        else if (operation == "invite-uid")
            result = co_await households.inviteContactByUid(a, b);
        else if (operation == "accept")
            co_await households.acceptHouseholdInvite(a);
        else if (operation == "reject")
            co_await households.rejectHouseholdInvite(a);
        else if (operation == "leave")
            co_await households.leaveHousehold(a);
        else if (operation == "delete")
            co_await households.deleteHousehold(a);
        else if (operation == "remove")
            co_await households.removeMember(a, b);
        else if (operation == "link-location")
            co_await households.setLocationGroup(a, b);
        else
            refuse(QStringLiteral("unknown household operation ") + QString::fromUtf8(operation));
        if (!result)
            co_return QByteArray();
        static const char* const names[] = {"added", "pending", "pendingEmailSent", "alreadyMember", "inAnotherHousehold"};
        co_return QByteArray(names[int(*result)]);
    }

    // The balance screen's inputs, read as this account.
    static QCoro::Task<QByteArray> balances(QString groupId)
    {
        const std::vector<orvello::Expense> expenses = co_await orvello::FirestoreExpenseRepository().getExpenses(groupId);
        const std::vector<orvello::ExpenseSplit> splits = co_await orvello::FirestoreExpenseSplitRepository().getSplitsForGroup(groupId);
        const std::vector<orvello::Payment> payments = co_await orvello::FirestorePaymentRepository().getPayments(groupId);
        QJsonObject out;
        for (const orvello::Balance& balance : orvello::BalanceService::calculateBalances(expenses, splits, payments))
            out.insert(balance.userId, balance.amount);
        co_return compact(QJsonDocument(out));
    }

    static QCoro::Task<QByteArray> ledger(QString groupId)
    {
        const docstore::DocumentSnapshot group = co_await orvello::ledger::group(groupId).get();
        orvello::GroupLedgerSettings settings;
        settings.groupId = groupId;
        // data() hands out a copy: the look-up needs one that stays.
        const docstore::Map groupData = group.data();
        const auto admins = groupData.find(QStringLiteral("admins"));
        if (admins != groupData.end())
            for (const docstore::Value& v : admins->second.toArray())
                settings.admins << v.toString();
        orvello::GroupLedgerData data;
        data.expenses = co_await orvello::FirestoreExpenseRepository().getExpenses(groupId);
        data.splits = co_await orvello::FirestoreExpenseSplitRepository().getSplitsForGroup(groupId);
        data.payments = co_await orvello::FirestorePaymentRepository().getPayments(groupId);
        const docstore::QuerySnapshot entries = co_await orvello::ledger::activity(groupId).get();
        for (const docstore::DocumentSnapshot& d : entries.docs())
            data.activities.push_back(orvello::GroupActivity::fromFirestore(d.id(), d.data()));
        const orvello::GroupLedgerView view = orvello::buildGroupLedgerView(settings, std::move(data), orvello::signedInUserId());
        QJsonArray shown;
        for (const orvello::Expense& e : view.visibleExpenses)
            shown.append(e.title);
        QJsonArray activity;
        for (const orvello::GroupActivity& a : view.visibleActivities)
            activity.append(a.description);
        QJsonObject balances;
        for (const orvello::Balance& balance : view.balances)
            balances.insert(balance.userId, balance.amount);
        co_return compact(QJsonDocument(QJsonObject {
            {QStringLiteral("shown"), shown}, {QStringLiteral("activity"), activity}, {QStringLiteral("balances"), balances}}));
    }

    QCoro::Task<> pushTo(QString token, QString title, QString body)
    {
        if (token.isEmpty())
            throw platform::ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("no device token given"));
        const auto push = registry_.get<platform::PushMessaging>(QString::fromLatin1(plugins::kPushMessaging));
        if (!push)
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no push messaging"));
        platform::PushMessage message;
        message.notification = platform::PushNotificationPart {title, body};
        message.data.insert(QStringLiteral("type"), QStringLiteral("group_message"));
        co_await push->send(token, message);
    }

    platform::PluginRegistry& registry_;
    test_client::CommandLoop loop_;
    docstore::ListenerRegistration groups_;
    std::unique_ptr<orvello::NotificationService> notifications_;
};

struct Arguments {
    QUrl url;
    QString folder;
    QString email;
    QString password;
    bool create = false;
};

bool writeSettings(const Arguments& args)
{
    QJsonObject server;
    server.insert(QStringLiteral("url"), args.url.toString());
    QJsonObject settings;
    settings.insert(QStringLiteral("server"), server);
    QSaveFile file(QDir(args.folder).filePath(QStringLiteral("settings.json")));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(settings).toJson()) >= 0 && file.commit();
}

// Catches inside: QCoro::waitFor never returns from a task that throws after
// it has suspended. The sign-up stores the profile as the registration does.
QCoro::Task<QString> signIn(std::shared_ptr<platform::Auth> auth, Arguments args)
{
    try {
        if (auth->currentUser())
            co_return auth->currentUser()->uid;
        if (args.create) {
            co_await auth->createUserWithEmailAndPassword(args.email, args.password);
            const orvello::UserRepository users;
            co_await users.initUserProfile(args.email);
            co_await users.updateUserProfile(args.email.section(QLatin1Char('@'), 0, 0), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        } else {
            co_await auth->signInWithEmailAndPassword(args.email, args.password);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sharing_client: cannot sign in: %s\n", e.what());
        co_return QString();
    }
    co_return auth->currentUser() ? auth->currentUser()->uid : QString();
}

} // namespace

int main(int argc, char** argv)
{
    // Each computer keeps its session in its own folder: a desktop keyring
    // would be shared by every client of the test.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("URL"));
    const QCommandLineOption folder(QStringLiteral("folder"), {}, QStringLiteral("DIR"));
    const QCommandLineOption email(QStringLiteral("email"), {}, QStringLiteral("EMAIL"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("PASSWORD"));
    const QCommandLineOption create(QStringLiteral("create"));
    parser.addOptions({url, folder, email, password, create});
    parser.process(application);
    const Arguments args {QUrl(parser.value(url)), parser.value(folder), parser.value(email), parser.value(password), parser.isSet(create)};
    if (!args.url.isValid() || args.folder.isEmpty() || args.email.isEmpty()) {
        std::fprintf(stderr, "usage: sharing_client --url URL --folder DIR --email EMAIL --password PASSWORD [--create]\n");
        return 2;
    }
    if (!QDir().mkpath(args.folder) || !writeSettings(args)) {
        std::fprintf(stderr, "sharing_client: cannot write the settings in %s\n", qPrintable(args.folder));
        return 1;
    }

    int rc = 0;
    {
        platform::PluginRegistry registry;
        auto core = std::make_shared<platform::LocalAppCore>(args.folder, args.folder, QStringLiteral("test"));
        host::registerPlugins(registry, core);
        registry.add<platform::LocalNotifications>(
            QString::fromLatin1(plugins::kLocalNotifications), std::make_shared<PrintedNotifications>());
        orvello::PlatformServices::install(&registry);

        // The kept session is looked at first, as at the program's start.
        bool started = false;
        host::whenStartupWorkDone([&started] { started = true; });
        while (!started)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto auth = registry.get<platform::Auth>(QString::fromLatin1(plugins::kAuth));
        const QString uid = auth ? QCoro::waitFor(signIn(auth, args)) : QString();
        if (!uid.isEmpty()) {
            Client client(registry);
            printLine("ready " + uid.toUtf8());
            rc = QCoreApplication::exec();
        } else {
            rc = 1;
        }
        host::stopServices();
        host::drainServices(std::chrono::seconds(2));
        orvello::PlatformServices::install(nullptr);
        registry.clear();
    }
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return rc;
}
