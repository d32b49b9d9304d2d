// The seasonal links on a real server on 127.0.0.1 with its own rules: the
// operators make Bob the cocktail book's admin and he makes Ada its editor;
// both link and unlink drinks. Cat, who holds no role, reads the links but
// is refused every change, and a computer nobody is signed in to reads
// nothing.
#include "app/features/cookbook/services/cocktailbook_admin_service.h"
#include "app/features/cookbook/services/seasonal_links_service.h"
#include "server/book_admin_grant.h"
#include "server/server_options.h"
#include "tests/support/two_people_on_a_server.h"

#include <QTest>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace seasonal_links_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

const QString kSeasonDenied = u"permission-denied"_s;

class SeasonalLinksServerTest : public TwoPeopleOnAServer {
protected:
    void grantCocktailAdmin(const QString& email)
    {
        server::ServerOptions options;
        options.dataDirectory = serverDataDirectory();
        docstore::DocumentStore operatorStore(server::openEngine(options));
        await(server::grantBookAdmin(operatorStore, u"cocktailbook"_s, email));
    }

    // The links as the signed-in user of the installed computer reads them
    // live, once they equal `expected`.
    static bool readsLinks(const SeasonalLinks& expected)
    {
        SeasonalLinks seen;
        bool delivered = false;
        const docstore::ListenerRegistration listening = SeasonalLinksService::streamLinks([&](const SeasonalLinks& links) {
            seen = links;
            delivered = true;
        });
        return waitUntil([&] { return delivered && seen == expected; });
    }
};

} // namespace

TEST_F(SeasonalLinksServerTest, ThePublishersLinkAndUnlinkEveryoneSignedInReadsAndNobodyElseWrites)
{
    const QString pear = u"Pear & Ginger Collins"_s;
    const QString pina = u"Piña Colada"_s;
    grantCocktailAdmin(u"bob@example.com"_s);
    ASSERT_TRUE(waitUntil([&] { return await(CocktailbookAdminService::canPublish(bob())); }));

    // Cat, with no role, cannot be the first to write the document either.
    std::unique_ptr<Computer> cat = anotherComputer(u"cat@example.com"_s);
    on(*cat, [&] { EXPECT_EQ(errorCodeOf(SeasonalLinksService::linkDrink(u"spring"_s, u"Garden Collins"_s, u"x"_s)), kSeasonDenied); });

    // The admin links two drinks and unlinks one.
    await(SeasonalLinksService::linkDrink(u"autumn"_s, pear, u"r1"_s));
    await(SeasonalLinksService::linkDrink(u"autumn"_s, u"Autumn Punch"_s, u"r2"_s));
    await(SeasonalLinksService::unlinkDrink(u"autumn"_s, u"Autumn Punch"_s));
    EXPECT_TRUE(readsLinks({{u"autumn"_s, {{pear, u"r1"_s}}}}));

    // An editor the admin names does the same.
    await(CocktailbookAdminService::addEditor(bob(), ada()));
    onAdasComputer([&] {
        ASSERT_TRUE(waitUntil([&] { return await(CocktailbookAdminService::canPublish(ada())); }));
        await(SeasonalLinksService::linkDrink(u"summer"_s, pina, u"r3"_s));
        await(SeasonalLinksService::linkDrink(u"summer"_s, u"Mojito"_s, u"r4"_s));
        await(SeasonalLinksService::unlinkDrink(u"autumn"_s, pear));
        EXPECT_TRUE(readsLinks({{u"autumn"_s, {}}, {u"summer"_s, {{pina, u"r3"_s}, {u"Mojito"_s, u"r4"_s}}}}));
    });

    // Cat reads them and is refused linking and unlinking.
    on(*cat, [&] {
        EXPECT_TRUE(readsLinks({{u"autumn"_s, {}}, {u"summer"_s, {{pina, u"r3"_s}, {u"Mojito"_s, u"r4"_s}}}}));
        EXPECT_EQ(errorCodeOf(SeasonalLinksService::linkDrink(u"summer"_s, u"Paloma"_s, u"mine"_s)), kSeasonDenied);
        EXPECT_EQ(errorCodeOf(SeasonalLinksService::linkDrink(u"summer"_s, pina, u"mine"_s)), kSeasonDenied);
        EXPECT_EQ(errorCodeOf(SeasonalLinksService::unlinkDrink(u"summer"_s, pina)), kSeasonDenied);
    });
    const docstore::DocumentSnapshot stored = await(bobStore().doc(SeasonalLinksService::documentPath()).get(docstore::Source::Server));
    EXPECT_EQ(SeasonalLinksService::linksOf(stored.data()).value(u"summer"_s),
        (SeasonLinks {{pina, u"r3"_s}, {u"Mojito"_s, u"r4"_s}}));

    // The publishers touch nothing but the season maps.
    docstore::Map other;
    other[u"note"_s] = docstore::Value(u"mine"_s);
    const docstore::DocumentReference doc = bobStore().doc(SeasonalLinksService::documentPath());
    EXPECT_EQ(errorCodeOf(doc.set(other, docstore::SetOptions::merge())), kSeasonDenied);

    // Once Ada is no editor, she is refused too.
    await(CocktailbookAdminService::removeEditor(bob(), ada()));
    onAdasComputer([&] {
        ASSERT_TRUE(waitUntil([&] { return !await(CocktailbookAdminService::canPublish(ada())); }));
        EXPECT_EQ(errorCodeOf(SeasonalLinksService::unlinkDrink(u"summer"_s, u"Mojito"_s)), kSeasonDenied);
    });

    // Signed out: the server answers no read, and the live links give
    // nothing.
    std::unique_ptr<Computer> away = anotherComputer(u"dan@example.com"_s);
    await(away->auth->signOut());
    on(*away, [&] {
        EXPECT_FALSE(errorCodeOf(away->store->doc(SeasonalLinksService::documentPath()).get(docstore::Source::Server)).isEmpty());
        SeasonalLinks seen;
        const docstore::ListenerRegistration listening
            = SeasonalLinksService::streamLinks([&](const SeasonalLinks& links) { seen = links; });
        QTest::qWait(200);
        EXPECT_TRUE(seen.isEmpty());
    });
}

} // namespace seasonal_links_server_test
