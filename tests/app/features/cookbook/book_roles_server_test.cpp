// A recipe book's roles on a real server on 127.0.0.1 with its own rules.
// Nobody holds a role until the operators make Bob the cookbook's admin
// with the server's grant; he then makes Ada an editor by her address from
// the administration's state, as his screen does. The server holds the
// rules even against a client that skips the app's own check.
#include "app/features/cookbook/screens/book_admin_state.h"
#include "app/features/cookbook/screens/cocktailbook_admin_screen.h"
#include "app/features/cookbook/services/cocktailbook_admin_service.h"
#include "app/features/cookbook/services/cookbook_admin_service.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/docstore/field_value.h"
#include "server/book_admin_grant.h"
#include "server/server_options.h"
#include "tests/support/two_people_on_a_server.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace book_roles_server_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kDenied = QStringLiteral("permission-denied");
const QString kCookbookRoles = QStringLiteral("app_config/cookbook_roles");
const QString kCocktailRoles = QStringLiteral("app_config/cocktailbook_roles");

// A client's own write of one role, past the service's check.
QCoro::Task<> writeRole(docstore::DocumentStore& store, QString path, QString list, QString uid)
{
    Map fields;
    fields[list] = docstore::FieldValue::arrayUnion(Array {Value(uid)});
    const docstore::DocumentReference doc = store.doc(path);
    const docstore::SetOptions merge = docstore::SetOptions::merge();
    co_await doc.set(std::move(fields), merge);
}

class BookRolesServerTest : public TwoPeopleOnAServer {
protected:
    // What the operators run beside the server: the grant on its data
    // folder, through a store of its own.
    void grantAsOperator(const char* book, const QString& email)
    {
        server::ServerOptions options;
        options.dataDirectory = serverDataDirectory();
        docstore::DocumentStore operatorStore(server::openEngine(options));
        await(server::grantBookAdmin(operatorStore, s(book), email));
    }
};

TEST_F(BookRolesServerTest, TheOperatorsFirstAdminGrantsAndRevokesAndTheServerHoldsTheRules)
{
    // Before the grant nobody may make themselves admin, by the app or
    // around it.
    EXPECT_EQ(errorCodeOf(CookbookAdminService::addAdmin(bob(), bob())), s("failed-precondition"));
    EXPECT_EQ(errorCodeOf(writeRole(bobStore(), kCookbookRoles, s("admins"), bob())), kDenied);

    grantAsOperator("cookbook", s("Bob@Example.com"));
    ASSERT_TRUE(waitUntil([&] { return await(CookbookAdminService::isAdmin(bob())); }));
    EXPECT_FALSE(await(CocktailbookAdminService::canPublish(bob())));

    // Bob adds Ada by her address, typed loosely, as his screen does.
    BookAdminState state(cookbookAdminBackend());
    std::vector<QString> banners;
    BookAdminPrompts prompts;
    prompts.showBanner = [&](QString text) { banners.push_back(std::move(text)); };
    state.setPrompts(std::move(prompts));
    await(state.load());
    EXPECT_EQ(state.admins(), QStringList {bob()});
    await(state.add(BookAdminState::Role::editor, s("  ADA@example.com ")));
    EXPECT_TRUE(banners.empty()) << banners.front().toStdString();
    EXPECT_EQ(state.editors(), QStringList {ada()});
    EXPECT_EQ(state.nameOf(ada()), s("ada"));

    onAdasComputer([&] {
        EXPECT_TRUE(await(CookbookAdminService::canPublish(ada())));
        EXPECT_FALSE(await(CocktailbookAdminService::canPublish(ada())));
        // An editor publishes but manages nothing, past the app's check too.
        EXPECT_EQ(errorCodeOf(CookbookAdminService::addAdmin(ada(), ada())), s("failed-precondition"));
        EXPECT_EQ(errorCodeOf(writeRole(adaStore(), kCookbookRoles, s("admins"), ada())), kDenied);
        EXPECT_EQ(errorCodeOf(writeRole(adaStore(), kCookbookRoles, s("editors"), s("someone"))), kDenied);
        // Everyone reads who may publish.
        EXPECT_EQ(await(CookbookAdminService::loadRoles()).admins, QStringList {bob()});
    });

    // The cookbook's admin has no say over the cocktail book, nor over
    // anything but the two lists.
    EXPECT_EQ(errorCodeOf(writeRole(bobStore(), kCocktailRoles, s("editors"), ada())), kDenied);
    EXPECT_EQ(errorCodeOf(writeRole(bobStore(), kCookbookRoles, s("note"), ada())), kDenied);
    EXPECT_EQ(errorCodeOf(writeRole(bobStore(), s("app_config/other"), s("admins"), bob())), kDenied);

    await(state.remove(BookAdminState::Role::admin, bob()));
    EXPECT_EQ(banners, std::vector<QString> {BookAdminState::selfRemovalMessage()});
    await(state.remove(BookAdminState::Role::editor, ada()));
    EXPECT_TRUE(state.editors().isEmpty());
    onAdasComputer([&] { EXPECT_FALSE(await(CookbookAdminService::canPublish(ada()))); });
}

// The cocktail book's screen on Bob's computer, once the operators made
// him its admin: Ada is added as an editor by her address and removed
// again, each change read back from the server.
TEST_F(BookRolesServerTest, TheCocktailBooksScreenAddsAndRemovesAnEditorByAddress)
{
    grantAsOperator("cocktailbook", s("bob@example.com"));
    ASSERT_TRUE(waitUntil([&] { return await(CocktailbookAdminService::canPublish(bob())); }));
    CocktailbookAdminScreen screen;
    screen.resize(900, 900);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>(s("adminRow_") + bob()) != nullptr; }));

    screen.editorEmailField()->setText(s("Ada@Example.com"));
    screen.findChild<QPushButton*>(s("addEditorButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>(s("editorRow_") + ada()) != nullptr && !screen.state().isBusy(); }));
    EXPECT_TRUE(screen.editorEmailField()->text().isEmpty());
    onAdasComputer([&] { EXPECT_TRUE(await(CocktailbookAdminService::canPublish(ada()))); });

    QWidget* row = screen.findChild<QWidget*>(s("editorRow_") + ada());
    row->findChild<QToolButton*>(s("removeRoleButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>(s("editorRow_") + ada()) == nullptr && !screen.state().isBusy(); }));
    EXPECT_TRUE(screen.state().editors().isEmpty());
    onAdasComputer([&] { EXPECT_FALSE(await(CocktailbookAdminService::canPublish(ada()))); });

    // The samples become ten private cocktails of Bob's.
    setAppDialogResponder([](AppDialog& d) { d.findChild<QPushButton*>(s("confirmButton"))->click(); });
    screen.findChild<QPushButton*>(s("importSamplesButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen.state().isBusy(); }));
    ASSERT_TRUE(waitUntil([&] { return !screen.state().isBusy(); }, 15000));
    setAppDialogResponder({});
    const docstore::Query mine = bobStore().collection(s("cocktails")).where(
        docstore::FieldPath(s("ownerId")), docstore::Op::Equal, Value(bob()));
    const docstore::QuerySnapshot cocktails = await(mine.get());
    ASSERT_EQ(cocktails.size(), 10);
    for (const docstore::DocumentSnapshot& c : cocktails.docs())
        EXPECT_EQ(c.get("access.level").toString(), s("private")) << c.id().toStdString();
}

// An open screen follows what another admin changes on their own computer.
TEST_F(BookRolesServerTest, AnOpenScreenFollowsAnotherAdminsChange)
{
    grantAsOperator("cocktailbook", s("bob@example.com"));
    grantAsOperator("cocktailbook", s("ada@example.com"));
    ASSERT_TRUE(waitUntil([&] { return await(CocktailbookAdminService::canPublish(bob())); }));
    CocktailbookAdminScreen screen;
    screen.resize(900, 900);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>(s("adminRow_") + ada()) != nullptr; }));
    EXPECT_TRUE(screen.state().editors().isEmpty());

    await(writeRole(adaStore(), kCocktailRoles, s("editors"), ada()));
    EXPECT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>(s("editorRow_") + ada()) != nullptr; }, 10000));
}

// With the server away, roles this computer has never read are unknown, not
// none: the load fails (the screen offers "Could not load roles" and a
// retry) and nobody has rights until the server answers again.
TEST_F(BookRolesServerTest, RolesNeverReadHereAreUnknownWhileTheServerIsAway)
{
    grantAsOperator("cookbook", s("bob@example.com"));
    stopServer();
    QString code;
    try {
        (void)await(CookbookAdminService::loadRoles());
    } catch (const docstore::StoreError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, s("unavailable"));
    EXPECT_FALSE(await(CookbookAdminService::isAdmin(bob())));

    startServerAgain();
    EXPECT_TRUE(waitUntil([&] { return await(CookbookAdminService::isAdmin(bob())); }, 10000));
}

} // namespace

} // namespace book_roles_server_test
