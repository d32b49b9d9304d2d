/*
 * Checks that three contact screens keep their main column bounded and centred on a very wide
 * window. One parameterised test does the work: each case supplies a function that opens a screen
 * and another that finds its column and the area the column is centred in. The test shows the
 * screen, waits for the column to appear and then measures it.
 */
#include "app/features/contacts/screens/contact_detail_screen.h"
#include "app/features/contacts/screens/contact_directory_screen.h"
#include "app/features/contacts/screens/find_contact_screen.h"
#include "app/features/contacts/widgets/contact_tiles_list.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_width.h"

#include <QApplication>

#include <functional>
#include <memory>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::boundedAndCentred;
using testing_support::scrollRoomOf;
using testing_support::waitUntil;

namespace {

// Both members are functions because the cases are built when the tests are registered. At that
// time no screen can be opened, and the column exists only after its screen is shown.
struct ContactPageCase {
    const char* name;
    std::function<QWidget*()> open;
    // The column that must stay bounded, and what it is centred in.
    std::function<std::pair<QWidget*, QWidget*>(QWidget* screen)> column;
};

class ContactPageWidthTest : public AppFixture, public ::testing::WithParamInterface<ContactPageCase> {
protected:
    // Signing in comes before any screen is opened, since the test body calls open() only after
    // SetUp().
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(u"alice@example.com"_s);
    }
};

std::pair<QWidget*, QWidget*> contactScrolledContent(QWidget* screen, const QString& name)
{
    QWidget* content = screen->findChild<QWidget*>(name);
    return {content, scrollRoomOf(content)};
}

// On a 1920 px window the screen's rows and cards read in a centred column
// of the list width, while its scroll area spans the window.
TEST_P(ContactPageWidthTest, TheMainColumnIsBoundedAndCentredOnAWideWindow)
{
    const ContactPageCase& c = GetParam();
    std::unique_ptr<QWidget> screen(c.open());
    screen->resize(1920, 1080);
    screen->show();
    ASSERT_TRUE(waitUntil([&] {
        const auto [column, room] = c.column(screen.get());
        return column && room && column->isVisible();
    })) << c.name;
    // Lets pending layout work finish. The column is then looked up again, so that the measured
    // widget is the current one.
    QApplication::processEvents();
    const auto [column, room] = c.column(screen.get());
    EXPECT_TRUE(boundedAndCentred(column, room, kListPageWidth + 32)) << c.name;
    // A column squeezed to almost nothing would also be bounded and centred, so a lower limit is
    // needed as well.
    EXPECT_GT(column->width(), kListPageWidth / 2) << c.name << ": the column still takes the room it has";
}

INSTANTIATE_TEST_SUITE_P(Screens, ContactPageWidthTest,
    ::testing::Values(
        ContactPageCase {"directory", [] { return new ManageContactsScreen; },
            [](QWidget* screen) -> std::pair<QWidget*, QWidget*> {
                // The rows are laid out in the list's viewport, so that is the column and the list
                // itself is the room around it. Null is returned until the list exists, which
                // keeps the test waiting.
                auto* list = screen->findChild<TileList*>(u"contactList"_s);
                return {list ? list->viewport() : nullptr, list};
            }},
        ContactPageCase {"detail",
            [] {
                Contact c(u"Lena Park"_s, std::nullopt, u"lena@example.org"_s);
                c.phoneNumber = u"01632 960001"_s;
                return new ContactDetailScreen(c, ContactRepository());
            },
            [](QWidget* screen) { return contactScrolledContent(screen, u"contactDetailBody"_s); }},
        ContactPageCase {"find", [] { return new FindContactScreen({}, ContactRepository()); },
            [](QWidget* screen) { return contactScrolledContent(screen, u"findContent"_s); }}),
    [](const ::testing::TestParamInfo<ContactPageCase>& info) { return std::string(info.param.name); });

} // namespace
