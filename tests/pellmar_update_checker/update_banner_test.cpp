#include "update_banner.h"
#include "update_service.h"

#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using pellmar::UpdateBanner;
using pellmar::UpdateBannerView;
using pellmar::UpdateService;
using pellmar::UpdateStatus;

TEST(UpdateBannerView, ChoosesWhatTheServiceStateAsks)
{
    struct Case {
        const char* name;
        UpdateStatus status;
        bool forced;
        std::optional<double> progress;
        std::optional<QString> error;
        UpdateBannerView::Kind kind;
        QString message;
        QString action;
        QString progressText;
        bool isError;
    };
    const std::vector<Case> cases = {
        {"up to date", UpdateStatus::upToDate, false, {}, {}, UpdateBannerView::Kind::nothing, {}, {}, {}, false},
        // The status decides first: a leftover error shows nothing.
        {"up to date with an old error", UpdateStatus::upToDate, false, {}, u"Update failed: x"_s,
            UpdateBannerView::Kind::nothing, {}, {}, {}, false},
        {"windows update", UpdateStatus::windowsUpdate, false, {}, {}, UpdateBannerView::Kind::strip,
            u"A new version is available to install."_s, u"Update"_s, {}, false},
        {"failed attempt", UpdateStatus::windowsUpdate, false, {}, u"This release has no Windows installer URL set."_s,
            UpdateBannerView::Kind::strip, u"This release has no Windows installer URL set."_s, u"Retry"_s, {}, true},
        {"downloading", UpdateStatus::windowsUpdate, false, 0.374, {}, UpdateBannerView::Kind::strip,
            u"A new version is available to install."_s, {}, u"37%"_s, false},
        {"web", UpdateStatus::webRefresh, false, {}, {}, UpdateBannerView::Kind::strip, u"A new version is available."_s,
            u"Refresh"_s, {}, false},
        {"app store", UpdateStatus::appStoreUpdate, false, {}, {}, UpdateBannerView::Kind::strip,
            u"A new version is available on the App Store."_s, u"Open App Store"_s, {}, false},
        {"forced", UpdateStatus::windowsUpdate, true, {}, {}, UpdateBannerView::Kind::forcedDialog, {}, u"Update"_s, {},
            false},
    };
    for (const Case& c : cases) {
        const UpdateBannerView view = UpdateBannerView::of(c.status, c.forced, c.progress, c.error);
        EXPECT_EQ(view.kind, c.kind) << c.name;
        EXPECT_EQ(view.message, c.message) << c.name;
        EXPECT_EQ(view.actionLabel, c.action) << c.name;
        EXPECT_EQ(view.progressText, c.progressText) << c.name;
        EXPECT_EQ(view.isError, c.isError) << c.name;
    }
}

TEST(UpdateBannerWidget, FollowsTheServiceAndOpensOneForcedDialog)
{
    UpdateService service;
    QWidget window;
    window.resize(400, 300);
    auto* banner = new UpdateBanner(&window, &service);
    window.show();
    EXPECT_FALSE(banner->isVisible());

    service.setStatus(UpdateStatus::windowsUpdate);
    ASSERT_TRUE(banner->isVisible());
    const QLabel* message = banner->findChild<QLabel*>(u"updateMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"A new version is available to install."_s);

    // Nothing is loaded yet, so the action says so in the strip.
    auto* action = banner->findChild<QPushButton*>(u"updateAction"_s);
    ASSERT_NE(action, nullptr);
    action->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.error().has_value(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const QLabel* m = banner->findChild<QLabel*>(u"updateMessage"_s);
        return m && m->text().startsWith(u"No release information is loaded yet"_s);
    }));
    EXPECT_NE(banner->findChild<QPushButton*>(u"updateAction"_s), nullptr);

    service.setForced(true);
    service.setProgress(0.1);
    service.setProgress(std::nullopt);
    ASSERT_TRUE(testing_support::waitUntil([&] { return banner->forcedDialogOpen(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(window.findChildren<QDialog*>(u"forcedUpdateDialog"_s).size(), 1);
    const QLabel* text = banner->forcedDialog()->findChild<QLabel*>(u"forcedMessage"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"This version is no longer supported. Please update to continue."_s);
    service.setProgress(0.374);
    const QLabel* downloading = banner->forcedDialog()->findChild<QLabel*>(u"forcedProgress"_s);
    ASSERT_NE(downloading, nullptr);
    EXPECT_EQ(downloading->text(), u"Downloading\u2026 37%"_s);
    // The dialog cannot be dismissed.
    banner->forcedDialog()->reject();
    EXPECT_TRUE(banner->forcedDialogOpen());
}
