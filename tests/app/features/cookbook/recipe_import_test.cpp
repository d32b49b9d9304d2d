/*
 * Runs the recipe import from pasted text, a web page and a photo, and checks which banners show
 * and which recipe reaches the editor. Most tests drive the import state directly, one goes
 * through the real screen, and the last asks the text recognition itself to read a drawn picture.
 * The fixture signs a user in and replaces the editor and the banner with recorders, so a test
 * acts on the state and then reads what was recorded. Picking and recognition are faked through
 * global handlers that must be set before a pick starts and are taken out again after each test.
 */
#include "app/features/cookbook/screens/recipe_nlp_import_screen.h"
#include "app/features/cookbook/screens/recipe_nlp_import_state.h"
#include "app/features/cookbook/services/recipe_text_recognition.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/spinner.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/app_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace recipe_import_test {

using namespace Qt::StringLiterals;
using namespace orvello;
using testing_support::await;
using testing_support::LocalHttpServer;
using testing_support::TestGate;
using testing_support::waitUntil;

// QBuffer writes into the byte array it is given and does not own it, so the array is declared
// first and outlives the buffer.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each call draws and encodes the same picture, so a test can compare the bytes the import kept
// with those of a second call.
QByteArray smallPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return pngOf(image);
}

// Has a title, ingredients and a method. It serves both as pasted text and as what the fake
// recogniser reads from a photo.
const QString kPancakes = u"Pancakes\n\nIngredients\n2 eggs\n100 g flour\n\nMethod\nWhisk everything.\nFry."_s;

// What the editor was opened with.
struct OpenedEditor {
    Recipe recipe;
    // Empty when the importer was made without a repository, as for the cookbook.
    std::optional<RecipeRepository> repo;
    bool isCocktail = false;
};

// A signed-in cook; the editor is watched instead of pushed, and stays open
// until the gate opens when the test closes one.
class RecipeImportTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Kept because an imported recipe must belong to the user who is signed in.
        me_ = signUp(u"cook@example.com"_s).uid;
    }

    void TearDown() override
    {
        // Both handlers are global and would stay for the next test, and one test's recogniser
        // refers to a local variable that is gone by now. Empty functions take them out.
        setImagePickHandlerForTesting({});
        RecipeTextRecognition::setRecogniserForTesting({});
        AppFixture::TearDown();
    }

    void watch(RecipeNlpImportState& state)
    {
        state.setShowBanner([this](const QString& text) { banners_ << text; });
        // The call is recorded before any waiting, so a test sees the editor as open while the
        // gate still holds it.
        state.setOpenEditor([this](Recipe recipe, std::optional<RecipeRepository> repo, bool isCocktail) -> QCoro::Task<> {
            opened_.push_back({std::move(recipe), std::move(repo), isCocktail});
            // Without the hold the coroutine ends at once, which to the import looks like an
            // editor closed straight away. Most tests therefore find the tabs already emptied
            // after their await.
            if (holdEditor_)
                co_await qCoro(&editorGate_, &TestGate::opened);
        });
        state.setFetcher(RecipePageFetcher(http_));
    }

    // Hands out the state by pointer, so that a test can destroy it in the middle of a fetch, and
    // the callbacks are set before anyone can use it.
    std::unique_ptr<RecipeNlpImportState> importer(std::optional<RecipeRepository> repo = std::nullopt, bool isCocktail = false)
    {
        auto state = std::make_unique<RecipeNlpImportState>(std::move(repo), isCocktail);
        watch(*state);
        return state;
    }

    const RecipeRepository cocktails_ {u"cocktails"_s, u"cocktail_images"_s};
    // Outlives every state, as the app's one client does.
    const std::shared_ptr<platform::HttpClient> http_ = std::make_shared<platform::QtHttpClient>();
    QString me_;
    // Banner texts in the order they were shown. A test that looks at a second banner clears the
    // list first.
    QStringList banners_;
    std::vector<OpenedEditor> opened_;
    // Must be set before the editor opens, as the recorder looks at it only once per opening.
    bool holdEditor_ = false;
    TestGate editorGate_;
};

TEST_F(RecipeImportTest, ABlankPasteParsesNothing)
{
    const auto state = importer();
    // Both an empty paste and one of nothing but white space end silently, with no editor and no
    // banner explaining why.
    for (const QString& text : {QString(), u"   \n\t  \n"_s}) {
        state->setPasteText(text);
        await(state->parseText());
    }
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(RecipeImportTest, TheCookbookTemplateParsesIntoTheEditorWithoutWarnings)
{
    const auto state = importer();
    state->loadTemplate();
    const QStringList lines = state->pasteText().split(u'\n');
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines.first(), u"Recipe Title"_s);
    EXPECT_EQ(lines[16], u"For the sauce:"_s);
    EXPECT_EQ(lines.last(), u"[e.g. Custom creation / Book name / Website]"_s);
    EXPECT_EQ(banners_, QStringList {u"Template loaded \u2014 edit and tap Parse Recipe."_s});

    await(state->parseText());
    ASSERT_EQ(opened_.size(), 1u);
    // The one banner is that of loadTemplate, so the parse itself must have added nothing.
    EXPECT_EQ(banners_.size(), 1) << "no warning after the template";
    const OpenedEditor& editor = opened_[0];
    EXPECT_FALSE(editor.repo);
    EXPECT_FALSE(editor.isCocktail);
    const Recipe& r = editor.recipe;
    // An empty id marks a recipe that has not been stored yet; the owner, in contrast, is already
    // set.
    EXPECT_TRUE(r.id.isEmpty());
    EXPECT_EQ(r.ownerId, me_);
    EXPECT_EQ(r.title, u"Recipe Title"_s);
    // The placeholder "[number]" has no digits, so the servings and prep time lines are not taken
    // as values. They run on into the description, joined by spaces, and the servings stay at 4.
    EXPECT_EQ(r.description,
        u"A short description of the dish. Servings: [number] Prep time: [number] minutes"_s);
    EXPECT_EQ(r.servings, 4);
    EXPECT_EQ(r.cuisineType, u"Asian"_s);
    EXPECT_EQ(r.tags, (QStringList {u"Dinner"_s, u"Lunch"_s, u"Dessert"_s, u"Snack"_s}));
    ASSERT_EQ(r.ingredients.size(), 3u);
    // The bracketed placeholders are no amounts or units either, so the whole line stays the
    // ingredient's name.
    for (const RecipeIngredient& ingredient : r.ingredients)
        EXPECT_EQ(ingredient.ingredientName, u"[quantity] [unit] ingredient"_s);
    EXPECT_FALSE(r.ingredients[1].section);
    // The heading line "For the sauce:" loses its colon and applies to the ingredient after it,
    // not to those before.
    EXPECT_EQ(r.ingredients[2].section, u"For the sauce"_s);
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_EQ(r.steps[0].text, u"Step one of the method."_s);
    EXPECT_EQ(r.steps[2].text, u"Step three of the method."_s);
    EXPECT_EQ(r.notes, u"Any tips, substitutions or serving suggestions."_s);
    EXPECT_EQ(r.source, u"[e.g. Custom creation / Book name / Website]"_s);
}

TEST_F(RecipeImportTest, TheCocktailTemplateParsesIntoTheCocktailEditorOfItsBook)
{
    // The repository given here must come out at the editor again, or the cocktail would be saved
    // among the cookbook's recipes.
    const auto state = importer(cocktails_, true);
    state->loadTemplate();
    EXPECT_TRUE(state->pasteText().startsWith(u"Cocktail Title\n\nA short description of the cocktail.\n"_s));
    EXPECT_FALSE(state->pasteText().endsWith(u'\n'));
    await(state->parseText());
    ASSERT_EQ(opened_.size(), 1u);
    const OpenedEditor& editor = opened_[0];
    ASSERT_TRUE(editor.repo);
    EXPECT_EQ(editor.repo->collection(), u"cocktails"_s);
    EXPECT_TRUE(editor.isCocktail);
    const Recipe& r = editor.recipe;
    EXPECT_EQ(r.servings, 1);
    EXPECT_EQ(r.prepMinutes, 5);
    EXPECT_EQ(r.cuisineType, u"Gin"_s);
    EXPECT_EQ(r.tags, (QStringList {u"Cocktail"_s, u"Long Drink"_s, u"Mocktail"_s, u"Shooter"_s}));
    ASSERT_EQ(r.ingredients.size(), 4u);
    // Amounts and units in the order of the template's lines. Whole numbers are held exactly by a
    // double, so they can be compared for equality.
    const double amounts[] = {25, 25, 15, 1};
    const char* units[] = {"ml", "ml", "ml", "slice"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.ingredients[i].quantity, amounts[i]) << i;
        EXPECT_EQ(r.ingredients[i].unit, QString::fromLatin1(units[i])) << i;
    }
    EXPECT_EQ(r.ingredients[3].section, u"Garnish"_s);
    EXPECT_EQ(r.steps.size(), 3u);
}

TEST_F(RecipeImportTest, WarningsShowInOneBannerAndTheEditorStillOpens)
{
    const auto state = importer();
    // There is no method heading, so one warning is due. Pasted text gets only that one, without
    // the review advice that a web page read as plain text adds.
    state->setPasteText(u"Pasta\n\nIngredients\n200 g pasta\n1 tsp salt"_s);
    await(state->parseText());
    EXPECT_EQ(banners_, QStringList {u"No method steps detected. Check the source format."_s});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].recipe.ingredients.size(), 2u);

    // Only the banners start afresh. The opened editors go on counting, which is why two are
    // expected at the end.
    banners_.clear();
    ParsedRecipe parsed;
    // Holds nothing but warnings, to show that they are joined by a space into one banner and that
    // even an empty recipe opens the editor.
    parsed.warnings = {u"First."_s, u"Second."_s};
    await(state->openReview(parsed));
    EXPECT_EQ(banners_, QStringList {u"First. Second."_s});
    EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(RecipeImportTest, WithNoSignedInUserTheEditorDoesNotOpen)
{
    const auto state = importer();
    // Signing out after the importer was made shows that the user is looked up when the recipe is
    // handed on, not when the import starts.
    signOut();
    state->setPasteText(kPancakes);
    await(state->parseText());
    EXPECT_TRUE(opened_.empty());
    // The tabs are emptied only after an editor has closed. None opened here, so the user's text
    // must still be there.
    EXPECT_EQ(state->pasteText(), kPancakes);
}

// Whatever the editor ends with, every tab is empty again once it closes;
// until then the import keeps what it held.
TEST_F(RecipeImportTest, ClosingTheEditorEmptiesEveryTab)
{
    const auto state = importer();
    holdEditor_ = true;
    setImagePickHandlerForTesting([](ImageSource) { return std::optional(smallPicture()); });
    RecipeTextRecognition::setRecogniserForTesting([](const QByteArray&) { return kPancakes; });
    // An address without a scheme fails at once. That leaves both an address and an error text for
    // the closing editor to clear.
    state->setAddress(u"www.example.com/pancakes"_s);
    await(state->fetchUrl());
    ASSERT_TRUE(state->errorText());
    state->setPasteText(u"a draft"_s);

    // Runs in the background because the pick does not finish before the editor closes; awaiting
    // it here would wait for a gate that is opened further down.
    runInBackground(state->pickImage(ImageSource::gallery), {});
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 1; }));
    EXPECT_EQ(opened_[0].recipe.title, u"Pancakes"_s);
    // While the editor is open, the draft, the picture and the recognised text must all survive,
    // including the draft of a tab that had no part in this import.
    EXPECT_EQ(state->pasteText(), u"a draft"_s);
    EXPECT_TRUE(state->pickedImage());
    EXPECT_EQ(state->recognisedText(), kPancakes);

    editorGate_.open();
    // The paste text going empty is the sign that the editor's end was handled. The other tabs are
    // checked right after it and must be empty by then too.
    ASSERT_TRUE(waitUntil([&] { return state->pasteText().isEmpty(); }));
    EXPECT_TRUE(state->address().isEmpty());
    EXPECT_FALSE(state->errorText());
    EXPECT_FALSE(state->pickedImage());
    EXPECT_FALSE(state->recognisedText());
}

// A photo whose recognition finds nothing or fails keeps the picture and
// opens no editor.
TEST_F(RecipeImportTest, APictureWithoutTextOrAFailedRecognitionEndsInItsBanner)
{
    const struct {
        const char* name;
        RecipeTextRecognition::Recogniser recogniser;
        QString banner;
        // Recognition that ran but found only white space keeps that text as it came, while a
        // failed one leaves no text at all.
        std::optional<QString> recognised;
    } cases[] = {
        {"no text", [](const QByteArray&) { return u"  \n "_s; },
            u"No text recognised in the image. Try a clearer photo."_s, u"  \n "_s},
        {"engine missing", [](const QByteArray&) -> QString { throw TextRecognitionError("the engine is missing"); },
            u"OCR failed: the engine is missing"_s, std::nullopt},
    };
    setImagePickHandlerForTesting([](ImageSource) { return std::optional(smallPicture()); });
    for (const auto& c : cases) {
        banners_.clear();
        RecipeTextRecognition::setRecogniserForTesting(c.recogniser);
        // A new state for each case, so that the picture and text of the case before cannot pass
        // for this one's.
        const auto state = importer();
        await(state->pickImage(ImageSource::gallery));
        EXPECT_EQ(banners_, QStringList {c.banner}) << c.name;
        // The picture stays in view after either ending, compared byte by byte with a second
        // encoding of the same image.
        EXPECT_EQ(state->pickedImage(), smallPicture()) << c.name;
        // The indicator has to go out on the failing path as well as on the one that ends
        // normally.
        EXPECT_FALSE(state->recognising()) << c.name;
        EXPECT_EQ(state->recognisedText(), c.recognised) << c.name;
    }
    EXPECT_TRUE(opened_.empty());
}

TEST_F(RecipeImportTest, ACancelledPickChangesNothing)
{
    bool recognised = false;
    // An empty optional is how a pick reports that the user backed out.
    setImagePickHandlerForTesting([](ImageSource) { return std::optional<QByteArray>(); });
    // The flag shows that no recognition is even started when there is no picture.
    RecipeTextRecognition::setRecogniserForTesting([&recognised](const QByteArray&) {
        recognised = true;
        return kPancakes;
    });
    const auto state = importer();
    await(state->pickImage(ImageSource::camera));
    EXPECT_FALSE(state->pickedImage());
    EXPECT_FALSE(recognised);
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(RecipeImportTest, TheWebTabFetchesOnlyAFullAddressAndKeepsItAfterAFailure)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        reply.contentType = "text/html";
        if (request.path == u"/missing"_s) {
            reply.status = 404;
            return reply;
        }
        // The page has no JSON-LD, so it is read through the plain-text fallback.
        reply.body = "<h1>Scones</h1><h2>Ingredients</h2><ul><li>225 g flour</li><li>1 egg</li></ul>"
                     "<h2>Method</h2><ol><li>Mix.</li><li>Bake.</li></ol>";
        return reply;
    });
    const auto state = importer();
    // A blank address is ignored without an error text, unlike the incomplete address below.
    for (const QString& blank : {QString(), u"   "_s}) {
        state->setAddress(blank);
        await(state->fetchUrl());
        EXPECT_FALSE(state->errorText());
    }
    // Without a scheme the address is refused before anything is sent, which the request count of
    // zero confirms.
    state->setAddress(u"127.0.0.1/scones"_s);
    await(state->fetchUrl());
    EXPECT_EQ(state->errorText(), u"Please enter a full URL starting with https://"_s);
    EXPECT_EQ(server.requestCount(), 0);

    const QString missing = server.address() + u"/missing"_s;
    // The spaces in front are dropped for the request, since the server does answer with its 404.
    // The field itself keeps what was typed.
    state->setAddress(u"  "_s + missing);
    await(state->fetchUrl());
    EXPECT_EQ(state->errorText(), u"Could not fetch page (404)"_s);
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->address(), u"  "_s + missing);
    EXPECT_TRUE(opened_.empty());

    // The state is used again on purpose: the error of the failed try is still set, and this
    // success has to remove it.
    const QString scones = server.address() + u"/scones"_s;
    state->setAddress(scones);
    await(state->fetchUrl());
    EXPECT_FALSE(state->busy());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].recipe.title, u"Scones"_s);
    EXPECT_EQ(opened_[0].recipe.source, scones);
    EXPECT_TRUE(banners_.isEmpty()) << "a plain-text page that parsed whole warns of nothing";
    // The editor closed at once: the error of the failed try went with the rest.
    EXPECT_FALSE(state->errorText());
    EXPECT_TRUE(state->address().isEmpty());
}

TEST_F(RecipeImportTest, AFetchEndingAfterTheScreenClosedChangesNothing)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply;
        reply.contentType = "text/html";
        // Has a method but no ingredients, so a fetch wrongly carried on would open an editor and
        // show a warning banner as well.
        reply.body = "<h1>Late</h1><p>Method</p><p>Wait.</p>";
        return reply;
    });
    server.hold();
    auto state = importer();
    state->setAddress(server.address() + u"/late"_s);
    runInBackground(state->fetchUrl(), {});
    // Waits until the request has arrived, so the fetch is truly under way when the state goes.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_TRUE(state->busy());
    // The state is destroyed while its coroutine waits for the reply, and only then is the reply
    // let go.
    state.reset();
    server.release();
    // No signal can announce that nothing happened, so the event loop runs for 200 ms to let a
    // late reply come in and show any effect.
    QTest::qWait(200);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(banners_.isEmpty());
}

// The screen: each tab keeps what it holds while another is shown, and the
// fetch's and the recognition's indicators run side by side.
TEST_F(RecipeImportTest, TabsKeepTheirContentsAndTheirIndicatorsAreIndependent)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply {404, "gone", "text/html"}; });
    server.hold();
    // Starts at zero, so the recogniser blocks in acquire() until the test releases it.
    // Recognition must therefore run off the main thread. The shared pointer keeps the semaphore
    // alive for as long as the recogniser holds it.
    auto recognition = std::make_shared<QSemaphore>();
    setImagePickHandlerForTesting([](ImageSource) { return std::optional(smallPicture()); });
    RecipeTextRecognition::setRecogniserForTesting([recognition](const QByteArray&) {
        recognition->acquire();
        return QString();
    });

    RecipeNlpImportScreen screen;
    // Comes before any click, so that the screen uses the recorders and the test's HTTP client
    // from its first action on.
    watch(*screen.state());
    screen.resize(1000, 700);
    screen.show();
    EXPECT_EQ(screen.tabBar()->count(), 3);
    EXPECT_EQ(screen.tabBar()->currentIndex(), 0);
    // Whether there is a camera depends on the machine, so the button is compared with the check
    // and not with a fixed value.
    EXPECT_EQ(screen.cameraButton()->isEnabled(), cameraAvailable());

    QTest::keyClicks(screen.pasteField(), u"Soda bread"_s);
    screen.tabBar()->setCurrentIndex(RecipeNlpImportState::web);
    EXPECT_EQ(screen.pages()->currentIndex(), RecipeNlpImportState::web);
    QTest::keyClicks(screen.addressField(), server.address() + u"/bread"_s);
    screen.fetchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    // The spinner takes the place of the button while the fetch runs, so a second click cannot
    // start another.
    EXPECT_TRUE(screen.fetchSpinner()->isVisible());
    EXPECT_FALSE(screen.fetchButton()->isVisible());

    screen.tabBar()->setCurrentIndex(RecipeNlpImportState::photo);
    screen.galleryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.recognisingRow()->isVisible(); }));
    EXPECT_TRUE(screen.pictureView()->isVisible());
    // The server still holds its reply and the recogniser waits on the semaphore, so both jobs are
    // running at this point.
    EXPECT_TRUE(screen.state()->busy());

    screen.tabBar()->setCurrentIndex(RecipeNlpImportState::paste);
    EXPECT_EQ(screen.pasteField()->toPlainText(), u"Soda bread"_s);
    screen.tabBar()->setCurrentIndex(RecipeNlpImportState::web);
    EXPECT_EQ(screen.addressField()->text(), server.address() + u"/bread"_s);
    EXPECT_TRUE(screen.fetchSpinner()->isVisible());

    // Lets only the fetch end. The recognition has to keep its own indicator until its semaphore
    // is released below.
    server.release();
    ASSERT_TRUE(waitUntil([&] { return screen.fetchButton()->isVisible(); }));
    EXPECT_EQ(screen.addressErrorLabel()->text(), u"Could not fetch page (404)"_s);
    EXPECT_TRUE(screen.state()->recognising()) << "the recognition runs on";
    recognition->release();
    ASSERT_TRUE(waitUntil([&] { return !screen.state()->recognising(); }));
    // The recogniser returned an empty text, so its banner is the only one; the failed fetch shows
    // its error under the address instead.
    EXPECT_EQ(banners_, QStringList {u"No text recognised in the image. Try a clearer photo."_s});
}

// The engine itself, through its library opened at first use.
TEST(RecipeTextRecognition, ReadsPrintedTextAndRefusesBytesThatAreNoPicture)
{
    QImage page(900, 260, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded, so all drawing is finished
        // by then.
        QPainter painter(&page);
        painter.setPen(Qt::black);
        QFont font(u"Noto Sans"_s);
        font.setPixelSize(56);
        painter.setFont(font);
        painter.drawText(QRect(30, 20, 860, 100), Qt::AlignLeft | Qt::AlignVCenter, u"Chocolate Cake"_s);
        painter.drawText(QRect(30, 130, 860, 100), Qt::AlignLeft | Qt::AlignVCenter, u"200 g flour"_s);
    }
    const QString text = await(RecipeTextRecognition::recognise(pngOf(page)));
    // Looks for the words within the text, because the recognition may put line breaks or spaces
    // around them. On the second line only "flour" has to be read correctly.
    EXPECT_TRUE(text.contains(u"Chocolate Cake"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"flour"_s)) << text.toStdString();

    try {
        await(RecipeTextRecognition::recognise("not a picture"));
        // Reached only if no exception came, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "bytes that are no picture were read";
    } catch (const TextRecognitionError& e) {
        EXPECT_STREQ(e.what(), "the picture cannot be read");
    }
}

} // namespace recipe_import_test
