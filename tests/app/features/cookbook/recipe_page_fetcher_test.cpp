/*
 * Fetches recipe pages from a local server and checks that each fetch ends either in a parsed
 * recipe or in the text shown to the user. The helper fetch() waits for the coroutine and turns
 * its exception into a plain result, so that success and failure can be compared alike. The
 * address check and the decoding of the body are static and are tested on their own with tables of
 * cases. The last test joins the parts, from Latin-1 bytes on the wire to the parsed title.
 */
#include "app/features/cookbook/services/recipe_page_fetcher.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace recipe_page_fetcher_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using orvello::ParsedRecipe;
using orvello::RecipeFetchError;
using orvello::RecipePageFetcher;
using testing_support::await;
using testing_support::LocalHttpServer;

// What a fetch ended in: the parsed page, or the text the web tab shows.
struct FetchOutcome {
    // Exactly one of the two says something: the error is empty after a success, and the recipe is
    // missing after a failure.
    std::optional<ParsedRecipe> recipe;
    QString error;
};

FetchOutcome fetch(const QString& address, std::chrono::milliseconds timeout = RecipePageFetcher::kTimeout)
{
    // Each call has a client of its own, so no kept-alive connection carries over from one fetch
    // to the next.
    const RecipePageFetcher fetcher(std::make_shared<platform::QtHttpClient>(), timeout);
    try {
        return {await(fetcher.fetchRecipe(address)), {}};
    } catch (const RecipeFetchError& e) {
        // Only this exception type is turned into a result. Any other passes through and fails the
        // test that called.
        return {std::nullopt, e.text()};
    }
}

// The title goes in as raw bytes, so a test can pass Latin-1, but it must not hold quotes or
// backslashes, which would break the JSON. The heading "ignored" would become the title if the
// structured data were missed.
QByteArray recipePage(const QByteArray& title)
{
    return "<html><head><script type=\"application/ld+json\">{\"@context\":\"https://schema.org\",\"@type\":\"Recipe\","
           "\"name\":\""
        + title
        + "\",\"recipeYield\":\"6 servings\",\"recipeIngredient\":[\"200 g flour\"],"
          "\"recipeInstructions\":[{\"@type\":\"HowToStep\",\"text\":\"Bake.\"}]}</script></head>"
          "<body><h1>ignored</h1></body></html>";
}

LocalHttpServer::Reply page(QByteArray body, QByteArray contentType = "text/html; charset=utf-8")
{
    LocalHttpServer::Reply reply;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// The parsed structured data of a page served with both request headers the
// sites expect (some refuse a request without a browser-like agent).
TEST(RecipePageFetcher, FetchesThePageWithItsHeadersAndParsesItsStructuredData)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request&) { return page(recipePage("Lemon Drizzle")); });
    const QString address = server.address() + u"/recipes/lemon"_s;
    // fetch() waits for the answer while the local server replies, so the requests can be looked
    // at as soon as it returns.
    const FetchOutcome outcome = fetch(address);
    ASSERT_TRUE(outcome.recipe) << outcome.error.toStdString();
    EXPECT_EQ(outcome.recipe->title, u"Lemon Drizzle"_s);
    // Six differs from the parser's default of 4, so the yield was really read from the page.
    EXPECT_EQ(outcome.recipe->servings, 6);
    EXPECT_EQ(outcome.recipe->source, address);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Mozilla/5.0 (compatible; RecipeImporter/1.0)");
    EXPECT_EQ(server.requests()[0].header("Accept"), "text/html,application/xhtml+xml");
}

// Each kind of failure ends in its own text; none throws anything else.
TEST(RecipePageFetcher, EachFailureEndsInTheTextForItsKind)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request& request) {
        if (request.path == u"/forbidden"_s) {
            LocalHttpServer::Reply r = page("<html>no robots</html>", "text/html");
            r.status = 403;
            return r;
        }
        // This answer never completes. Its case gives a time-out of 300 ms so that the test need
        // not wait for the full default.
        if (request.path == u"/silent"_s)
            return LocalHttpServer::Reply::stalled();
        // One byte over the limit, the smallest body that has to be refused.
        if (request.path == u"/huge"_s)
            return page(QByteArray(RecipePageFetcher::kMaxBodyBytes + 1, 'x'), "text/html");
        if (request.path.startsWith(u"/hop"_s)) {
            // /hop1 → /hop2 → … never arriving.
            LocalHttpServer::Reply r = page("", "text/html");
            r.status = 302;
            // mid(4) cuts "/hop" off, so "/hop1" gives 1 and is sent on to "/hop2". Every target
            // is new, so spotting a repeated address would not end the chain; only a limit on the
            // count does.
            r.headers = {{"Location", "/hop" + QByteArray::number(request.path.mid(4).toInt() + 1)}};
            return r;
        }
        return page(recipePage("Fine"));
    });
    // Listening for a moment has the system pick a free port. The number is read before closing,
    // after which nothing answers there and a connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString refused = u"http://127.0.0.1:%1/recipe"_s.arg(closed.serverPort());
    closed.close();

    const QString blocked = u"Could not fetch this page \u2014 the website may be blocking the request. Try copying "
                            u"the recipe text and using the \"Paste text\" tab instead."_s;
    const struct {
        const char* name;
        QString address;
        // A time-out or a bad address may have more text after this, so those two cases compare
        // only the start.
        QString textStart;
        // The whole text when true, else only its start.
        bool exact;
        std::chrono::milliseconds timeout = RecipePageFetcher::kTimeout;
    } cases[] = {
        {"403", server.address() + u"/forbidden"_s, u"Could not fetch page (403)"_s, true},
        {"refused port", refused, u"No internet connection"_s, true},
        {"redirect loop", server.address() + u"/hop1"_s, blocked, true},
        {"time-out", server.address() + u"/silent"_s, u"Error fetching URL: no complete answer in time"_s, false, 300ms},
        {"larger than 5 MB", server.address() + u"/huge"_s, u"Error fetching URL: the page is larger than 5 MB"_s, true},
        {"unparsable address", u"http://exa mple.com/%%"_s, u"Error fetching URL: "_s, false},
    };
    for (const auto& c : cases) {
        const FetchOutcome outcome = fetch(c.address, c.timeout);
        EXPECT_FALSE(outcome.recipe) << c.name;
        if (c.exact)
            EXPECT_EQ(outcome.error, c.textStart) << c.name;
        else
            EXPECT_TRUE(outcome.error.startsWith(c.textStart)) << c.name << ": " << outcome.error.toStdString();
    }
    // The loop was given up after five redirects, not the network library's
    // fifty. The library sends a GET again when a kept-alive connection
    // closes under it, which a loaded machine sees now and then, so one
    // request more than the five hops and the first is no fault.
    const int hops = server.requestCount(u"/hop"_s);
    // Five redirects followed make six requests with the first one, so the count must be 6, or 7
    // if the library repeated one.
    EXPECT_GE(hops, RecipePageFetcher::kMaxRedirects + 1);
    EXPECT_LE(hops, RecipePageFetcher::kMaxRedirects + 2);
}

TEST(RecipePageFetcher, OnlyLowerCaseHttpAndHttpsAddressesAreTaken)
{
    const QString refused = u"Please enter a full URL starting with https://"_s;
    // The beginning is compared exactly: a missing or other scheme, capital letters and a single
    // slash all get the same refusal. Only the text of the address is looked at, so no server is
    // needed.
    const struct {
        QString address;
        bool taken;
    } cases[] = {
        {u"https://www.example.com/recipes/pie"_s, true},
        {u"http://www.example.com/recipes/pie"_s, true},
        {u"www.example.com/recipes/pie"_s, false},
        {u"HTTPS://www.example.com/recipes/pie"_s, false},
        {u"Http://www.example.com/recipes/pie"_s, false},
        {u"ftp://www.example.com/pie"_s, false},
        {u"https:/www.example.com"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecipePageFetcher::addressError(c.address), c.taken ? std::nullopt : std::optional(refused))
            << c.address.toStdString();
}

// Accented letters survive whichever way the page names its character set.
TEST(RecipePageFetcher, DecodesTheBodyInTheCharacterSetThePageDeclares)
{
    // Latin-1 has one byte for each accented letter. The literal is split before the last "e"
    // because that letter is a hex digit and would be read as part of the \xE9 escape.
    const QByteArray latin1Words = "Cr\xE8me br\xFBl\xE9" "e";
    const QString words = u"Crème brûlée"_s;
    // Together the cases fix the order: a byte order mark wins over the header, the header over a
    // meta tag, and UTF-8 is used when nothing usable is declared. In windows-1252 the byte 0x80
    // is the euro sign and 0x93 an opening quote. The mark itself does not appear in the decoded
    // text.
    const struct {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        QString expected;
    } cases[] = {
        {"charset in the header", "<p>" + latin1Words + "</p>", "text/html; charset=ISO-8859-1",
            u"<p>"_s + words + u"</p>"_s},
        {"quoted header charset", latin1Words, "text/html; charset=\"latin1\"", words},
        {"meta charset", "<html><head><meta charset=\"iso-8859-1\"></head>" + latin1Words,
            "text/html", u"<html><head><meta charset=\"iso-8859-1\"></head>"_s + words},
        {"meta http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">" + latin1Words,
            "text/html", u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"_s + words},
        {"header outranks meta", "<meta charset=\"utf-8\">" + latin1Words, "text/html; charset=iso-8859-1",
            u"<meta charset=\"utf-8\">"_s + words},
        {"windows-1252 quotes and euro", "\x93" "5 \x80" "\x94", "text/html; charset=windows-1252",
            u"\u201C5 \u20AC\u201D"_s},
        {"none declared is UTF-8", words.toUtf8(), "text/html", words},
        {"unknown charset is UTF-8", words.toUtf8(), "text/html; charset=x-no-such-set", words},
        {"malformed UTF-8 is replaced", "a\xFF" "b", "text/html; charset=utf-8", u"a\uFFFDb"_s},
        {"byte order mark outranks the header", "\xEF\xBB\xBF" + words.toUtf8(), "text/html; charset=iso-8859-1",
            words},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecipePageFetcher::decodeBody(c.body, c.contentType), c.expected) << c.name;
}

// The whole path of a Latin-1 page: its title arrives with its accents.
TEST(RecipePageFetcher, ALatin1PageKeepsItsAccentsThroughTheParse)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request&) {
        // Only the header names the character set. Had the bytes been read as UTF-8, the accented
        // letters would have turned into replacement characters before the JSON was parsed.
        return page(recipePage("Cr\xE8me br\xFBl\xE9" "e"), "text/html; charset=ISO-8859-1");
    });
    const FetchOutcome outcome = fetch(server.address() + u"/creme"_s);
    ASSERT_TRUE(outcome.recipe) << outcome.error.toStdString();
    EXPECT_EQ(outcome.recipe->title, u"Crème brûlée"_s);
}

} // namespace recipe_page_fetcher_test
