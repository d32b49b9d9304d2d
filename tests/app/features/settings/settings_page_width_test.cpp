/*
 * Checks that three settings screens keep their content in a column of bounded width when the
 * window is wide. The fixture stores a favourite and a group, so that the two list screens have
 * something to lay out. The test then pushes one screen at a time, waits for its layout, resizes
 * the shared stack and leaves the measuring to `expectBoundedPage`.
 */
#include "app/features/settings/app_settings_screen.h"
#include "app/features/settings/manage_favourites_screen.h"
#include "app/features/settings/settings_group_members_screen.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"

#include "tests/app/features/settings/settings_test_fixture.h"
#include "tests/support/page_column.h"

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace settings_page_width_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class SettingsPageWidthTest : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        // Comes first, as it signs the user in and sets `uid_`, which the group below needs.
        SettingsScreenTest::SetUp();
        await(theme_.init(preferences_));
        FavouriteItem f;
        f.id = QStringLiteral("flat");
        f.label = QStringLiteral("Flat");
        f.routeKey = QStringLiteral("group_detail");
        f.params.insert(QStringLiteral("id"), f.id);
        f.iconCodePoint = 0xe7ef;
        f.iconFontFamily = kFavouriteIconFamily;
        await(UserRepository().saveFavourites({f}));
        docstore::Map flat;
        flat["name"] = docstore::Value("Flat 4B");
        flat["type"] = docstore::Value("home");
        flat["members"] = docstore::Value(docstore::Array{docstore::Value(uid_), docstore::Value("someone")});
        put(QStringLiteral("groups/flat"), flat);
    }

    ThemeService theme_;
};

struct Screen {
    const char* name;
    // A function and not a widget, so that each screen is built only when its turn comes.
    std::function<QWidget*()> make;
    PageWidth bound;
};

// The settings are a form's column, not rows stretched across the window; the
// lists they open keep a list's width.
TEST_F(SettingsPageWidthTest, ScreensKeepTheirColumnBoundedOnWideWindows)
{
    const std::vector<Screen> screens = {
        {"app settings", [this] { return new AppSettingsScreen(&theme_); }, PageWidth::Form},
        {"manage favourites", [] { return new ManageFavouritesScreen; }, PageWidth::List},
        {"group members", [] { return new SettingsGroupMembersScreen; }, PageWidth::List},
    };
    stack_.resize(1920, 1080);
    for (const Screen& c : screens) {
        SCOPED_TRACE(c.name);
        QWidget* screen = push(c.make());
        // Right after the push the page may have no layout yet, and measuring it then would say
        // nothing about its width.
        ASSERT_TRUE(waitUntil([&] {
            QAbstractScrollArea* area = testing_support::mainScrollArea(screen);
            return area && area->height() > 300 && testing_support::pageColumn(area).width > 0;
        }));
        for (const int width : {1920, 1280}) {
            stack_.resize(width, 900);
            testing_support::expectBoundedPage(screen, c.bound, c.name);
        }
        // Takes the screen off again, so that the next one starts from the root page.
        Navigator::instance().popUntilRoot();
    }
}

} // namespace

} // namespace settings_page_width_test
