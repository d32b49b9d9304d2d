/*
 * Operates AiAssistantScreen with key presses and mouse clicks on child widgets found by object
 * name, then reads back the pages, labels and fields. The screen talks to GatedEcho, which returns
 * the newest question with "Echo: " in front, at once or, when hold is set, after its gate opens.
 * Tests that type or send first call showAndLoad(), because input stays disabled until the context
 * is loaded. Replies arrive through the event loop, so they are awaited with waitUntil() before
 * anything is compared.
 */
#include "app/features/assistant/ai_assistant_screen.h"

#include "app/features/assistant/ai_assistant_screen_state.h"
#include "app/features/assistant/assistant_feature.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace ai_assistant_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// Answers every question with "Echo: " and the question, once the gate opens.
struct GatedEcho {
    testing_support::TestGate gate;
    // Off by default, which makes the gate irrelevant. It is read when a request comes in, so it
    // has to be set before the question is sent.
    bool hold = false;

    AssistantCallable callable()
    {
        return [this](QVariantMap request) { return answer(this, std::move(request)); };
    }
    static QCoro::Task<QVariant> answer(GatedEcho* self, QVariantMap request)
    {
        if (self->hold)
            co_await qCoro(&self->gate, &testing_support::TestGate::opened);
        // A request carries the whole conversation, so the question is its last message. The list
        // must not be empty.
        const QString question = request.value(u"messages"_s).toList().last().toMap().value(u"content"_s).toString();
        co_return QVariant(QVariantMap{{u"content"_s, u"Echo: "_s + question}});
    }
};

// Selects by object name and not by visibility, so labels on hidden pages are included. A null
// name matches every label under the root.
QStringList visibleTexts(const QWidget* root, const QString& name)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

class AiAssistantScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 7), QTime(9, 4)));
        // Comes before the screen, so that loading the context finds a signed-in user.
        signUp(u"ada@example.com"_s);
        screen_ = std::make_unique<AiAssistantScreen>(echo_.callable());
        screen_->resize(480, 720);
    }
    void TearDown() override
    {
        // The screen goes first, while the services and the fixed clock it uses are still in
        // place.
        screen_.reset();
        Clock::reset();
        AppFixture::TearDown();
    }

    QPlainTextEdit* field() const { return screen_->findChild<QPlainTextEdit*>(u"assistantField"_s); }
    QToolButton* button(const char* name) const { return screen_->findChild<QToolButton*>(QString::fromLatin1(name)); }
    QWidget* currentPage() const { return screen_->findChild<QStackedWidget*>()->currentWidget(); }
    // True only if all three controls are enabled; false already when one of them is disabled.
    bool inputEnabled() const { return field()->isEnabled() && button("pasteButton")->isEnabled() && button("sendButton")->isEnabled(); }
    // Input can be used once this returns. It is a void function because ASSERT_TRUE needs one.
    void showAndLoad()
    {
        screen_->show();
        ASSERT_TRUE(waitUntil([this] { return !screen_->state()->loadingContext(); }));
    }

    // Declared before screen_ and so destroyed after it, since the screen's callable points at
    // this object.
    GatedEcho echo_;
    std::unique_ptr<AiAssistantScreen> screen_;
};

} // namespace

TEST_F(AiAssistantScreenTest, OpensWithTheHeaderTheHintAndTheEmptyViewOnceTheContextIsLoaded)
{
    // Checked before the screen is shown: the texts and the loading page are there from
    // construction.
    EXPECT_EQ(field()->placeholderText(), u"Ask a question\u2026"_s);
    EXPECT_EQ(button("pasteButton")->toolTip(), u"Paste"_s);
    // Loading: a spinner, and nothing can be typed or sent yet.
    EXPECT_EQ(currentPage()->objectName(), u"assistantLoadingView"_s);
    EXPECT_FALSE(inputEnabled());

    showAndLoad();
    EXPECT_EQ(currentPage()->objectName(), u"assistantEmptyView"_s);
    EXPECT_EQ(visibleTexts(screen_.get(), u"assistantEmptyText"_s),
        QStringList{u"Ask me anything about your data\nor how to use the app."_s});
    EXPECT_TRUE(inputEnabled());
    EXPECT_TRUE(visibleTexts(screen_.get(), {}).contains(u"AI Assistant"_s));
    // Means something only now: isVisible() is false for any child of a window that is not shown.
    EXPECT_FALSE(screen_->findChild<QProgressBar*>(u"assistantSendingProgress"_s)->isVisible());
}

TEST_F(AiAssistantScreenTest, SendingShowsTheQuestionDisablesTheBarAndThenShowsTheReply)
{
    showAndLoad();
    // Holds the reply back, so that the state between question and answer can be examined.
    echo_.hold = true;
    QTest::keyClicks(field(), u"How do I add a list?"_s);
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);

    // The field empties on sending, without waiting for the reply.
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    EXPECT_FALSE(inputEnabled());
    EXPECT_TRUE(screen_->findChild<QProgressBar*>(u"assistantSendingProgress"_s)->isVisible());
    EXPECT_EQ(currentPage()->objectName(), u"assistantMessages"_s);
    EXPECT_EQ(visibleTexts(screen_.get(), u"bubbleText"_s), QStringList{u"How do I add a list?"_s});

    echo_.gate.open();
    ASSERT_TRUE(waitUntil([this] { return !screen_->state()->sending(); }));
    EXPECT_TRUE(inputEnabled());
    EXPECT_FALSE(screen_->findChild<QProgressBar*>(u"assistantSendingProgress"_s)->isVisible());
    EXPECT_EQ(visibleTexts(screen_.get(), u"bubbleText"_s), (QStringList{u"How do I add a list?"_s, u"Echo: How do I add a list?"_s}));
    // Question and reply bear the same fixed time; the hour 9 is padded to two digits.
    EXPECT_EQ(visibleTexts(screen_.get(), u"messageTime"_s), (QStringList{u"09:04"_s, u"09:04"_s}));
    EXPECT_EQ(screen_->findChildren<QWidget*>(u"userMessageRow"_s).size(), 1);
    EXPECT_EQ(screen_->findChildren<QWidget*>(u"assistantMessageRow"_s).size(), 1);
}

// The chat and the bar under it share a list's centred column on a wide
// window; the messages still scroll at the window's edge.
TEST_F(AiAssistantScreenTest, TheChatAndItsBarKeepACentredColumnOnAWideWindow)
{
    screen_->resize(1920, 1080);
    showAndLoad();
    QTest::keyClicks(field(), u"How do I add a list?"_s);
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !screen_->state()->sending(); }));
    auto* bar = screen_->findChild<QWidget*>(u"assistantInputBar"_s);
    // The same screen is resized with its messages in place, so the column has to follow a change
    // of width and not just the first layout.
    for (const int width : {1920, 1280}) {
        screen_->resize(width, 900);
        testing_support::expectBoundedPage(screen_.get(), PageWidth::List, "messages");
        // The limit holds for the bar's content, so its left and right margins are taken off
        // first.
        EXPECT_LE(bar->width() - bar->layout()->contentsMargins().left() - bar->layout()->contentsMargins().right(),
            kListPageWidth);
        const int left = bar->mapTo(screen_.get(), QPoint(0, 0)).x();
        // Compares the gap on the left with the one on the right. One pixel is allowed for
        // rounding: a bar 761 wide in 1920 leaves 1159, split into 579 and 580.
        EXPECT_LE(std::abs(left - (width - left - bar->width())), 1) << width;
    }
}

TEST_F(AiAssistantScreenTest, EnterStartsANewLineAndDoesNotSend)
{
    showAndLoad();
    QTest::keyClicks(field(), u"one"_s);
    // Return goes to the text field as a line break; sending is left to the button.
    QTest::keyClick(field(), Qt::Key_Return);
    QTest::keyClicks(field(), u"two"_s);
    EXPECT_EQ(field()->toPlainText(), u"one\ntwo"_s);
    EXPECT_TRUE(screen_->state()->messages().isEmpty());
}

TEST_F(AiAssistantScreenTest, PasteAndCopyGoThroughTheClipboard)
{
    showAndLoad();
    QTest::keyClicks(field(), u"typed"_s);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(button("pasteButton"), Qt::LeftButton);
    // An empty clipboard leaves the typed text as it is.
    EXPECT_EQ(field()->toPlainText(), u"typed"_s);
    QGuiApplication::clipboard()->setText(u"What do I owe?"_s);
    QTest::mouseClick(button("pasteButton"), Qt::LeftButton);
    EXPECT_EQ(field()->toPlainText(), u"What do I owe?"_s);
    // The cursor lands behind the pasted text, so typing carries on from its end.
    EXPECT_EQ(field()->textCursor().position(), field()->toPlainText().size());

    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    // Two messages mean that the reply has arrived, and its row can be looked up.
    ASSERT_TRUE(waitUntil([this] { return screen_->state()->messages().size() == 2; }));
    // Emptied so that the text found after the click can only come from the copy button.
    QGuiApplication::clipboard()->clear();
    QWidget* reply = screen_->findChild<QWidget*>(u"assistantMessageRow"_s);
    ASSERT_TRUE(reply);
    auto* copy = reply->findChild<QToolButton*>(u"copyMessageButton"_s);
    EXPECT_EQ(copy->toolTip(), u"Copy"_s);
    BannerQueue::instance().attach(screen_.get());
    QString bannerText;
    // The screen is the context object, so the connection ends with it although the queue lives
    // on.
    QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, screen_.get(), [&bannerText](const QString& t) { bannerText = t; });
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Echo: What do I owe?"_s);
    EXPECT_TRUE(waitUntil([&bannerText] { return !bannerText.isEmpty(); }, 1000));
    EXPECT_EQ(bannerText, u"Copied to clipboard"_s);
    // The queue is a single instance shared by the whole process. It is emptied and detached here,
    // before TearDown destroys the screen it was attached to.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(nullptr);
}

TEST_F(AiAssistantScreenTest, TheRegistryOpensTheChatForItsName)
{
    registerAssistantFeature();
    // The built widget has no parent, so the test owns and deletes it.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kAiAssistant));
    // The cast gives null for another class as well as for a null widget, so one check covers
    // both.
    EXPECT_TRUE(qobject_cast<AiAssistantScreen*>(built.get()));
}

} // namespace ai_assistant_screen_test
