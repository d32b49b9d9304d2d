/*
 * Opens the help sheet in a host window and checks what it shows and does, with the platform
 * replaced by fakes for the device, the URL launcher and the core settings. Tests find the sheet's
 * widgets by object name and read their text or click them. The fakes sit in a registry installed
 * for the whole process, so a test can change a fake's fields, or register null in its place,
 * before the step it wants to affect. The registry, the fixed clock and the banner queue must be
 * set up before a sheet opens and undone afterwards, because they outlive the fixture.
 */
#include "app/shared/help/dashboard_help.h"
#include "app/shared/help/help_sheet.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/core/service_error.h"
#include "platform/device/device_services.h"
#include "platform/links/url_launcher.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::deletedSoon;
using testing_support::waitUntil;

namespace {

// Version and build are plain fields so that one test can change them between two openings of the
// sheet.
class FakeDevice final : public platform::DeviceServices {
public:
    QString versionText = QStringLiteral("1.2.3");
    QString build = QStringLiteral("42");
    QCoro::Task<std::optional<QString>> clipboardText() override { co_return std::nullopt; }
    QCoro::Task<void> setClipboardText(QString) override { co_return; }
    QString version() const override { return versionText; }
    QString buildNumber() const override { return build; }
    QString temporaryDirectory() override { return {}; }
};

class FakeLauncher final : public platform::UrlLauncher {
public:
    bool fail = false;
    std::vector<QUrl> launched;
    bool canLaunch(const QUrl&) const override { return true; }
    QCoro::Task<void> launch(QUrl url) override
    {
        // Recorded before the failure check, so a refused launch is still listed. Since this is a
        // coroutine, the exception below travels in the task and reaches the caller when it awaits
        // the result.
        launched.push_back(url);
        if (fail)
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no mail client"));
        co_return;
    }
};

class FakeCore final : public platform::AppCore {
public:
    QString dataDirectory() const override { return testing_support::dataDirectory(); }
    QString programDataDirectory() const override { return {}; }
    // No logo can be loaded from a directory that does not exist, which is how the first test gets
    // the fallback logo.
    QString assetsDirectory() const override { return QStringLiteral("/nonexistent"); }
    // Stays the same when a test empties the device's version, so the "(none)" cases also show
    // that the sheet does not fall back to this string.
    QString applicationVersion() const override { return QStringLiteral("1.2.3+42"); }
    QVariant setting(const QString& key, const QVariant& fallback) const override
    {
        // Only the support address is pinned; any other key gets the caller's own fallback.
        return key == QLatin1String("mail.supportAddress") ? QVariant(QStringLiteral("help@example.test")) : fallback;
    }
};

class HelpSheetTest : public ::testing::Test, protected testing_support::HostWindowTest {
protected:
    // The height matters: 85 % of 500 is 425 pixels, which the ten dashboard sections overflow and
    // an empty list does not reach.
    HelpSheetTest()
        : HostWindowTest(QSize(800, 500))
    {
    }

    void SetUp() override
    {
        namespace plugins = platform::plugins;
        // The device and launcher are shared with the fixture, so changes made through device_ and
        // launcher_ after this point are seen by whoever looks the service up.
        registry_.add<platform::DeviceServices>(QString::fromLatin1(plugins::kDevice), device_);
        registry_.add<platform::UrlLauncher>(QString::fromLatin1(plugins::kUrlLauncher), launcher_);
        registry_.add<platform::AppCore>(QString::fromLatin1(plugins::kCore), std::make_shared<FakeCore>());
        // Only a pointer to a member is handed over, so TearDown has to install null before the
        // registry is destroyed.
        PlatformServices::install(&registry_);
        // The rights line is checked for 2031, which has to come from this clock and not from the
        // real date.
        Clock::setFixed(QDateTime(QDate(2031, 6, 15), QTime(12, 0)));
        BannerQueue::instance().attach(&window_);
        // The window is the connection's context, so the shared queue drops this handler when the
        // window is destroyed.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_,
            [this](const QString& text) { banners_ << text; });
    }
    void TearDown() override
    {
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        Clock::reset();
        PlatformServices::install(nullptr);
    }

    void open(const QString& title, std::vector<HelpSection> sections)
    {
        showHelpSheet(&window_, title, std::move(sections));
        // Takes the first sheet found under the window, so a test that opens several must delete
        // the previous one first.
        sheet_ = window_.findChild<BottomSheet*>();
        ASSERT_NE(sheet_, nullptr);
    }

    // Gives null both when there is no sheet and when no child has this type and name, so a test
    // can also check that something is absent.
    template <typename T = QLabel>
    T* child(const char* name) const
    {
        return sheet_ ? sheet_->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Needs an open sheet. The texts come in the order Qt walks the children, which the first test
    // compares with the order of the sections.
    QStringList texts(const char* name) const
    {
        QStringList out;
        for (const QLabel* l : sheet_->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << l->text();
        return out;
    }
    // The marker lets a missing label be compared in the same table as real version texts.
    QString versionLine() const
    {
        const QLabel* l = child("helpVersion");
        return l ? l->text() : QStringLiteral("(none)");
    }

    platform::PluginRegistry registry_;
    std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>();
    std::shared_ptr<FakeLauncher> launcher_ = std::make_shared<FakeLauncher>();
    // Turns null by itself when the sheet is deleted, which is how tests tell a closed sheet from
    // an open one.
    QPointer<BottomSheet> sheet_;
    QStringList banners_;
};

TEST_F(HelpSheetTest, ShowsTheHeadingTheSectionsInOrderAndTheAboutFooter)
{
    open(QStringLiteral("Orvello"), dashboardHelpSections());
    EXPECT_EQ(child("helpTitle")->text(), QStringLiteral("Orvello — Help"));
    QStringList titles;
    // Titles are read from the same source the sheet was given, so rewording a later section does
    // not break this test; only the count and the first title are fixed here.
    for (const HelpSection& s : dashboardHelpSections())
        titles << s.title;
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(texts("helpSectionTitle"), titles);
    EXPECT_EQ(titles.first(), QStringLiteral("Welcome to Orvello"));

    EXPECT_EQ(child("helpProductName")->text(), QStringLiteral("Orvello"));
    EXPECT_EQ(child("helpMakerName")->text(), QStringLiteral("Pellmar App Development"));
    EXPECT_EQ(versionLine(), QStringLiteral("Version 1.2.3  •  Build 42"));
    EXPECT_EQ(child<QPushButton>("helpSupportAddress")->text(), QStringLiteral("help@example.test"))
        << "the support address is a setting";
    EXPECT_TRUE(child<QPushButton>("helpSupportAddress")->font().underline());
    const QString rights = child("helpRights")->text();
    EXPECT_TRUE(rights.contains(QStringLiteral("2031"))) << rights.toStdString();
    EXPECT_TRUE(rights.contains(QStringLiteral("Pellmar App Development")));
    EXPECT_TRUE(child("helpLogo")->property("fallback").toBool()) << "no logo asset here: the dashboard icon";

    // Ten sections do not fit 85 % of this window: the sheet stops there
    // and the list scrolls.
    QWidget* panel = sheet_->panel();
    // A QRect's bottom is inclusive, so a panel resting on the edge of a 500 pixel window ends at
    // 499. Waiting for that keeps the height from being measured before the panel is in place.
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().bottom() == window_.height() - 1; }));
    EXPECT_LE(panel->height(), int(window_.height() * 0.85));
    // One pixel is left for rounding: with a limit of 425, heights of 424 and 425 both pass.
    EXPECT_GE(panel->height(), int(window_.height() * 0.85) - 1);
    auto* scroll = child<QScrollArea>("helpSections");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(child<QPushButton>("helpSupportAddress")->isVisible()) << "the footer stays in view";
}

TEST_F(HelpSheetTest, AnEmptyListShowsTheHeadingAndTheFooterOnly)
{
    open(QStringLiteral("Budget History"), {});
    EXPECT_EQ(child("helpTitle")->text(), QStringLiteral("Budget History — Help"));
    EXPECT_TRUE(texts("helpSectionTitle").isEmpty());
    EXPECT_NE(child("helpRights"), nullptr);
    QWidget* panel = sheet_->panel();
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().bottom() == window_.height() - 1; }));
    EXPECT_LT(panel->height(), int(window_.height() * 0.85)) << "only as tall as heading and footer";
}

TEST_F(HelpSheetTest, TheVersionLineNeedsAVersionAndAddsTheBuildWhenKnown)
{
    struct Case {
        QString version, build, expected;
    };
    // A build number without a version is not enough: an empty version with build 7 must give no
    // line at all.
    const std::vector<Case> cases = {
        {"2.0.1", "7", "Version 2.0.1  •  Build 7"},
        {"2.0.1", "", "Version 2.0.1"},
        {"", "7", "(none)"},
        {"", "", "(none)"},
    };
    for (const Case& c : cases) {
        device_->versionText = c.version;
        device_->build = c.build;
        open(QStringLiteral("Orvello"), {});
        EXPECT_EQ(versionLine(), c.expected) << c.version.toStdString() << "+" << c.build.toStdString();
        // Deleted at once, not later, so the next open cannot find this sheet instead of the new
        // one.
        delete sheet_.data();
    }

    registry_.add<platform::DeviceServices>(QString::fromLatin1(platform::plugins::kDevice), nullptr);
    open(QStringLiteral("Orvello"), {});
    EXPECT_EQ(versionLine(), QStringLiteral("(none)")) << "no package information: no line";
}

TEST_F(HelpSheetTest, BlankLinesInABodyBreakItIntoParagraphs)
{
    // The first body splits at the empty line and at the line holding only spaces, while the
    // single line break stays inside its paragraph. That makes three paragraphs, plus one from the
    // second section.
    open(QStringLiteral("Orvello"),
        {{QStringLiteral("info"), QStringLiteral("Two parts"),
             QStringLiteral("First part.\n\nSecond <b>part</b>,\nstill the second.\n  \nThird.")},
            {QStringLiteral("info"), QStringLiteral("One part"), QStringLiteral("Only one.")}});
    QStringList paragraphs;
    const QList<QLabel*> labels = sheet_->findChildren<QLabel*>(QStringLiteral("helpSectionParagraph"));
    for (const QLabel* l : labels)
        paragraphs << l->property("plainText").toString();
    EXPECT_EQ(paragraphs, (QStringList{"First part.", "Second <b>part</b>,\nstill the second.", "Third.", "Only one."}));
    // Stops here on a wrong count, because the next check indexes the list.
    ASSERT_EQ(labels.size(), 4);
    EXPECT_TRUE(labels[1]->text().contains(QStringLiteral("&lt;b&gt;"))) << "shown as written, not as markup";
}

TEST_F(HelpSheetTest, TheSupportAddressOpensAMailToItWithTheSupportSubject)
{
    open(QStringLiteral("Orvello"), {});
    QTest::mouseClick(child<QPushButton>("helpSupportAddress"), Qt::LeftButton);
    // The address is only read once something has been launched; front() on an empty vector would
    // be undefined.
    ASSERT_TRUE(waitUntil([&] { return !launcher_->launched.empty(); }));
    const QUrl url = launcher_->launched.front();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("help@example.test"));
    // Full decoding undoes the percent-encoding, so the spaces and the dash compare as plain text.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Orvello — Support"));
    // Gives a banner that was merely queued the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(HelpSheetTest, AMailClientThatCannotOpenGivesABannerAndTheSheetStays)
{
    launcher_->fail = true;
    open(QStringLiteral("Orvello"), {});
    QTest::mouseClick(child<QPushButton>("helpSupportAddress"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !banners_.isEmpty(); }));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("Could not open email client")});
    // Objects passed to deleteLater go only when this event is delivered. Flushing it means a
    // sheet already marked for deletion would be null in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet_.isNull());

    // The first banner would hold the queue for its four seconds.
    BannerQueue::instance().clear();
    // Without this the old text would satisfy the wait below before the second click had any
    // effect.
    banners_.clear();
    registry_.add<platform::UrlLauncher>(QString::fromLatin1(platform::plugins::kUrlLauncher), nullptr);
    QTest::mouseClick(child<QPushButton>("helpSupportAddress"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !banners_.isEmpty(); })) << "no link handler at all is the same failure";
}

TEST_F(HelpSheetTest, TheCloseButtonClosesTheSheet)
{
    open(QStringLiteral("Orvello"), dashboardHelpSections());
    auto* close = child<QToolButton>("helpClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(deletedSoon(sheet_));
}

} // namespace
