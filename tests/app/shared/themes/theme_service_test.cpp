/*
 * Follows the chosen theme mode from ThemeService into stored preferences and back, and checks
 * when listeners are told. Tests hand init a preferences object directly or let it look one up
 * through PlatformServices, and a restart is played by a new service over the same directory. The
 * last test covers the profile photo's notifier, which uses no storage.
 */
#include "app/shared/services/platform_services.h"
#include "app/shared/services/theme_service.h"
#include "platform/core/plugin_registry.h"
#include "platform/core/service_error.h"
#include "platform/preferences/local/local_preferences.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;

namespace {

// True when `task` fails with a service error.
QCoro::Task<bool> failsWithServiceError(QCoro::Task<> task)
{
    // co_await rethrows what the task threw. Only a ServiceError becomes true; any other exception
    // passes on to the test.
    try {
        co_await std::move(task);
    } catch (const platform::ServiceError&) {
        co_return true;
    }
    co_return false;
}

class ThemeServiceTest : public ::testing::Test {
protected:
    // Each call opens a new object on the same directory, so what it reads must have been stored
    // by an earlier one and not merely remembered.
    std::shared_ptr<platform::LocalPreferences> openPreferences()
    {
        return std::make_shared<platform::LocalPreferences>(dir_.path());
    }

    QTemporaryDir dir_;
};

TEST_F(ThemeServiceTest, FirstStartIsLight)
{
    ThemeService service;
    // Attached before init, so a signal sent while loading would be counted too.
    QSignalSpy changed(&service, &ThemeService::modeChanged);
    await(service.init(openPreferences()));
    EXPECT_EQ(service.mode(), AppThemeMode::light);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ThemeServiceTest, ChosenModeSurvivesARestart)
{
    {
        ThemeService first;
        await(first.init(openPreferences()));
        await(first.setMode(AppThemeMode::classic));
    }
    ThemeService restarted;
    QSignalSpy changed(&restarted, &ThemeService::modeChanged);
    await(restarted.init(openPreferences()));
    EXPECT_EQ(restarted.mode(), AppThemeMode::classic);
    // Stops here if there was no signal, because at(0) below needs one.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<AppThemeMode>(), AppThemeMode::classic);
    EXPECT_EQ(openPreferences()->getString(QStringLiteral("app_theme_mode")), QStringLiteral("classic"));
}

TEST_F(ThemeServiceTest, UnknownStoredNameGivesLightAndIsLeftAlone)
{
    auto prefs = openPreferences();
    // Differs from the real name only in its first letter, so it must be read as unknown; the last
    // check shows that falling back to light does not overwrite it.
    await(prefs->setString(QStringLiteral("app_theme_mode"), QStringLiteral("HighContrast")));
    ThemeService service;
    await(service.init(openPreferences()));
    EXPECT_EQ(service.mode(), AppThemeMode::light);
    EXPECT_EQ(openPreferences()->getString(QStringLiteral("app_theme_mode")), QStringLiteral("HighContrast"));
}

TEST_F(ThemeServiceTest, SettingTheModeInForceNotifiesNobodyButSavesAgain)
{
    ThemeService service;
    auto prefs = openPreferences();
    await(service.init(prefs));
    QSignalSpy changed(&service, &ThemeService::modeChanged);

    await(service.setMode(AppThemeMode::dark));
    EXPECT_EQ(changed.count(), 1);
    // Removing the key behind the service's back shows that the second setMode really writes: the
    // signal count stays at 1, yet "dark" is stored again.
    await(prefs->remove(QStringLiteral("app_theme_mode")));
    await(service.setMode(AppThemeMode::dark));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(prefs->getString(QStringLiteral("app_theme_mode")), QStringLiteral("dark"));
}

TEST_F(ThemeServiceTest, WithoutInitTheModeHoldsForThisRunOnly)
{
    ThemeService service;
    QSignalSpy changed(&service, &ThemeService::modeChanged);
    await(service.setMode(AppThemeMode::highContrast));
    EXPECT_EQ(service.mode(), AppThemeMode::highContrast);
    EXPECT_EQ(changed.count(), 1);
    // With no preferences given, setMode still succeeds and notifies, but leaves nothing on disk.
    EXPECT_FALSE(openPreferences()->containsKey(QStringLiteral("app_theme_mode")));
}

TEST_F(ThemeServiceTest, InitFailsWhenThePreferencesPluginIsMissing)
{
    platform::PluginRegistry empty;
    PlatformServices::install(&empty);
    ThemeService service;
    EXPECT_TRUE(await(failsWithServiceError(service.init())));
    EXPECT_EQ(service.mode(), AppThemeMode::light);
    // The registry is a local and was installed by address, so it is taken out before it is
    // destroyed.
    PlatformServices::install(nullptr);
}

TEST_F(ThemeServiceTest, InitFindsThePreferencesPlugin)
{
    auto prefs = openPreferences();
    await(prefs->setString(QStringLiteral("app_theme_mode"), QStringLiteral("dark")));
    platform::PluginRegistry registry;
    // Registered under the interface type, with the mode already stored, so finding dark after
    // init() proves the lookup reached this object.
    registry.add<platform::Preferences>(QStringLiteral("preferences"), prefs);
    PlatformServices::install(&registry);
    ThemeService service;
    await(service.init());
    EXPECT_EQ(service.mode(), AppThemeMode::dark);
    PlatformServices::install(nullptr);
}

TEST(ProfilePhotoNotifier, NotifiesOnlyWhenThePhotoChanges)
{
    ProfilePhotoNotifier notifier;
    QSignalSpy changed(&notifier, &ProfilePhotoNotifier::changed);
    EXPECT_FALSE(notifier.value().has_value());
    notifier.setValue(QByteArray("jpeg-bytes"));
    // A separate array with the same bytes: the comparison is by content, so no second signal
    // follows. Clearing the photo below does count as a change.
    notifier.setValue(QByteArray("jpeg-bytes"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(notifier.value(), QByteArray("jpeg-bytes"));
    notifier.setValue(std::nullopt);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(notifier.value().has_value());
}

} // namespace
