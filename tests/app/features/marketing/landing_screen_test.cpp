/*
 * Tests the landing page inside a real, shown window, with a core whose support and web addresses
 * are overridden. The fixture puts the page at the root of a stacked widget that the shared
 * Navigator is attached to, so what a button opens can be read from the navigator's pushed count
 * and top widget. The layout tests resize the window or change the tab, let the event loop run,
 * and then measure widgets found by object name. Navigator, PlatformServices and RouteTable are
 * reached through static calls and outlive a single test, so a pushed page has to be popped again
 * before the next check or test starts.
 */
#include "app/features/auth/auth_feature.h"
#include "app/features/marketing/landing_screen.h"
#include "app/login_screen.h"
#include "app/routes.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/scroll_page.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

using namespace orvello;
using testing_support::waitUntil;

namespace {

// The landing page as the root page of a window, with the app's settings.
class LandingScreenTest : public ::testing::Test {
protected:
    // Builds from the services up: the core goes into the registry, the registry is installed, and
    // after that the page is created, so that whatever it reads while being built is already in
    // place. The window is shown and the events are run at the end because the tests measure
    // geometry and check isVisible(), and both need a window that is shown and laid out.
    void SetUp() override
    {
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), QStringLiteral("1.0.0"));
        // The About tab test expects these two values back, unchanged, in the contact labels.
        core_->overrideSetting(QString::fromLatin1(EmailSettings::kSupportAddressKey), QStringLiteral("help@tarnwick.test"));
        core_->overrideSetting(QString::fromLatin1(EmailSettings::kWebAddressKey), QStringLiteral("https://tarnwick.test"));
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        PlatformServices::install(&registry_);
        // The sign-in buttons open the "/login" route.
        registerAuthFeature();
        auto* layout = new QVBoxLayout(&window_);
        // Without margins the page is exactly as wide as the window. resizeTo() asserts this, and
        // the 699 and 700 pixel cases depend on it.
        layout->setContentsMargins(0, 0, 0, 0);
        stack_ = new QStackedWidget(&window_);
        layout->addWidget(stack_);
        screen_ = new LandingScreen;
        // Adding the page makes the stack its parent and owner; the fixture keeps just a QPointer
        // to it.
        stack_->addWidget(screen_);
        Navigator::instance().attach(stack_);
        window_.resize(1000, 800);
        window_.show();
        QCoreApplication::processEvents();
    }
    // Runs while the members still exist: pushed pages are popped while the stack is alive, and
    // PlatformServices lets go of registry_ before registry_ is destroyed.
    void TearDown() override
    {
        Navigator::instance().popUntilRoot();
        PlatformServices::install(nullptr);
    }

    // Runs the event loop after the resize so that the new width has reached the page before a
    // test measures it. The assert catches a window that did not take the width. Inside a helper
    // an ASSERT ends just the helper, so the calling test records the failure and carries on.
    void resizeTo(int width)
    {
        window_.resize(width, 900);
        QCoreApplication::processEvents();
        ASSERT_EQ(screen_->width(), width);
    }

    // The top-left corner of `w` in the screen's coordinates.
    QPoint at(const char* name) const
    {
        // mapTo() adds up the offsets of all parents in between, so widgets from different
        // containers can be compared. A name that finds nothing gives (-1, -1) instead of a null
        // access.
        auto* w = screen_->findChild<QWidget*>(QString::fromLatin1(name));
        return w ? w->mapTo(screen_, QPoint(0, 0)) : QPoint(-1, -1);
    }

    // Members are destroyed in reverse order, so the window goes first, then the registry and the
    // fixture's hold on the core, and the directory is removed last.
    QTemporaryDir dir_;
    std::shared_ptr<platform::LocalAppCore> core_;
    platform::PluginRegistry registry_;
    QWidget window_;
    // Deleted by window_, its parent.
    QStackedWidget* stack_ = nullptr;
    QPointer<LandingScreen> screen_;
};

} // namespace

TEST_F(LandingScreenTest, SwitchesToTheWideFormAt700Pixels)
{
    struct Case {
        int width;
        bool wide;
        size_t columns;
    };
    // The third case returns to 699 on the same page, so the switch has to work in both directions
    // and leave nothing of the wide form behind.
    for (const Case& c : {Case{699, false, 2}, Case{700, true, 4}, Case{699, false, 2}}) {
        SCOPED_TRACE(c.width);
        resizeTo(c.width);
        EXPECT_EQ(screen_->isWideLayout(), c.wide);

        const QPoint logo = at("heroLogo");
        const QPoint text = at("heroText");
        if (c.wide)
            EXPECT_LT(text.x(), logo.x()) << "the text beside the logo";
        else
            EXPECT_LT(logo.y(), text.y()) << "the logo above the text";

        // Sets keep distinct positions, so their sizes count columns and rows: eight cards with
        // four different left edges form four columns, and with two different edges two.
        std::set<int> columns, benefitXs, benefitYs;
        const QList<QWidget*> cards = screen_->findChildren<QWidget*>(QStringLiteral("featureCard"));
        ASSERT_EQ(cards.size(), 8);
        for (QWidget* card : cards) {
            columns.insert(card->x());
            // Widget sizes are whole pixels, so the ratio can't be met exactly and gets a
            // tolerance of 0.05.
            EXPECT_NEAR(double(card->width()) / card->height(), landing::cellAspect(c.width), 0.05);
        }
        EXPECT_EQ(columns.size(), c.columns);
        for (QWidget* benefit : screen_->findChildren<QWidget*>(QStringLiteral("benefit"))) {
            benefitXs.insert(benefit->mapTo(screen_, QPoint(0, 0)).x());
            benefitYs.insert(benefit->mapTo(screen_, QPoint(0, 0)).y());
        }
        EXPECT_EQ(benefitYs.size(), c.wide ? 1u : 3u) << "in a row when wide, a column when narrow";
        EXPECT_EQ(benefitXs.size(), c.wide ? 3u : 1u);
    }
    EXPECT_EQ(landing::sideMargin(699), 24);
    EXPECT_EQ(landing::sideMargin(700), 64);
}

// Past the page's bound the bands still span the window, but what they hold
// (the feature grid, the feature sections, the about text) stays a centred
// column of its kind's width.
TEST_F(LandingScreenTest, EachTabsContentKeepsItsBoundOnAWideWindow)
{
    // `parts` is the object name of the widgets whose joint extent is measured, and `limit` is the
    // greatest width that extent may have.
    struct Tab {
        int index;
        const char* tab;
        const char* parts;
        int limit;
    };
    const Tab tabs[] = {{0, "homeTab", "featureCard", kGridPageWidth}, {1, "featuresTab", "featureSection", kListPageWidth},
        {2, "aboutTab", "aboutColumn", kFormPageWidth}};
    for (const int width : {1280, 1920, 2560}) {
        resizeTo(width);
        for (const Tab& t : tabs) {
            SCOPED_TRACE(std::to_string(width) + " " + t.tab);
            screen_->tabBar()->setCurrentIndex(t.index);
            QCoreApplication::processEvents();
            auto* page = screen_->findChild<QScrollArea*>(QString::fromLatin1(t.tab));
            ASSERT_TRUE(page && page->isVisible());
            EXPECT_EQ(page->width(), width) << "the bands span the window";
            // A null rectangle united with another gives the other, so `span` grows into the
            // bounding box of all the parts. If no part is found it stays empty, and the assert
            // after the loop stops the test.
            QRect span;
            for (QWidget* part : page->findChildren<QWidget*>(QString::fromLatin1(t.parts)))
                span |= QRect(part->mapTo(screen_, QPoint(0, 0)), part->size());
            ASSERT_FALSE(span.isEmpty());
            EXPECT_LE(span.width(), t.limit);
            // Centred on the page, give or take its scroll bar.
            EXPECT_LE(std::abs(span.left() - (width - span.right() - 1)), 24) << span.left() << ".." << span.right();
            // The upper limit alone would also pass for a column shrunk to its contents. With a
            // limit of 1000, the span has to be wider than 750.
            if (width >= 1920) {
                EXPECT_GT(span.width(), t.limit * 3 / 4) << "the column still takes the room it has";
            }
        }
    }
}

TEST_F(LandingScreenTest, ButtonsOpenSignInAndRegistration)
{
    // `signIn` selects both the expected button text and the expected screen.
    struct Case {
        const char* button;
        bool signIn;
    };
    for (const Case& c : {Case{"appBarSignInButton", true}, Case{"heroSignInButton", true},
                          Case{"closingSignInButton", true}, Case{"heroRegisterButton", false},
                          Case{"closingRegisterButton", false}}) {
        SCOPED_TRACE(c.button);
        auto* button = screen_->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.signIn ? QStringLiteral("Sign in") : QStringLiteral("Create an account"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The screen may be pushed after the click has returned, so the test waits for the count.
        // It waits for exactly 1, which is why each pass has to end with popUntilRoot().
        ASSERT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 1; }));
        QWidget* top = Navigator::instance().top();
        if (c.signIn)
            EXPECT_NE(qobject_cast<LoginScreen*>(top), nullptr);
        else
            EXPECT_EQ(top->objectName(), QStringLiteral("RegistrationWizardScreen"));
        Navigator::instance().popUntilRoot();
        EXPECT_EQ(Navigator::instance().top(), screen_.data()) << "the page stays under what it opened";
    }
}

TEST_F(LandingScreenTest, SignInOpensWhatTheLoginRouteBuilds)
{
    // The route decides the screen and its services, not the landing page.
    RouteTable::instance().setBuilder(routes::kLogin, [] {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("routedSignIn"));
        return page;
    });
    screen_->openSignIn();
    ASSERT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 1; }));
    EXPECT_EQ(Navigator::instance().top()->objectName(), QStringLiteral("routedSignIn"));
    Navigator::instance().popUntilRoot();

    // A route with no screen opens nothing and leaves the page as it was.
    RouteTable::instance().setBuilder(routes::kLogin, {});
    screen_->openSignIn();
    // There is no change to wait for here, so the events are run once to let a queued push show
    // itself before the count is read as 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_EQ(Navigator::instance().top(), screen_.data());
}

TEST_F(LandingScreenTest, TabsShowTheFeaturesAndTheAbout)
{
    QTabBar* tabs = screen_->tabBar();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Home"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Features"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("About"));

    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* features = screen_->findChild<QScrollArea*>(QStringLiteral("featuresTab"));
    // findChild() also finds the pages of hidden tabs, so it is the visibility that proves the tab
    // was switched.
    ASSERT_TRUE(features->isVisible());
    // Section titles in page order, each with its number of bullets. They are compared by index,
    // so moving a section on the page means moving it here too.
    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral("Groups & Shared Expenses"), 7}, {QStringLiteral("Shopping & To-Do Lists"), 4},
        {QStringLiteral("Budgets & Finance"), 4},        {QStringLiteral("Productivity"), 6},
        {QStringLiteral("Cook Book & Cocktail Book"), 5}, {QStringLiteral("AI Assistant"), 4},
        {QStringLiteral("Games"), 4},
    };
    const QList<QWidget*> sections = features->findChildren<QWidget*>(QStringLiteral("featureSection"));
    ASSERT_EQ(sections.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sections[i]->property("sectionTitle").toString(), expected[i].first);
        EXPECT_EQ(sections[i]->findChildren<QLabel*>(QStringLiteral("bulletText")).size(), expected[i].second);
    }

    tabs->setCurrentIndex(2);
    QCoreApplication::processEvents();
    auto* about = screen_->findChild<QScrollArea*>(QStringLiteral("aboutTab"));
    ASSERT_TRUE(about->isVisible());
    EXPECT_LE(about->findChild<QWidget*>(QStringLiteral("aboutColumn"))->width(), 640);
    const QList<QLabel*> values = about->findChildren<QLabel*>(QStringLiteral("contactValue"));
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]->text(), QStringLiteral("help@tarnwick.test")) << "the support address is a setting";
    EXPECT_EQ(values[1]->text(), QStringLiteral("https://tarnwick.test")) << "so is the web address";
    for (QLabel* value : values) {
        // Text only: a click opens nothing.
        EXPECT_FALSE(value->openExternalLinks());
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        QTest::mouseClick(value, Qt::LeftButton);
    }
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
}
