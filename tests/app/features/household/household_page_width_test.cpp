/*
 * Checks that three household screens keep their loaded content in a centred column when the
 * window is much wider than that column. Each case pairs a function that builds a screen with one
 * that finds its content widget, so a single test body can measure unrelated screen classes. The
 * fixture stores a household and two contacts and signs in first; the body then shows the screen,
 * waits for loaded content and only then reads its geometry.
 */
#include "app/app_live_counts.h"
#include "app/features/household/contact_invite_screen.h"
#include "app/features/household/household_hub_screen.h"
#include "app/features/household/household_screen.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/app/features/household/household_fixture.h"
#include "tests/support/page_width.h"

#include <QApplication>

#include <functional>
#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_page_width_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::boundedAndCentred;
using testing_support::scrollRoomOf;
using testing_support::waitUntil;

namespace {

struct HouseholdPageCase {
    // Goes into the failure messages and becomes the suffix of the test name, so each case needs
    // its own, made only of characters that GoogleTest accepts there.
    const char* name;
    // Returns a new widget without a parent; the test's unique_ptr owns and deletes it.
    std::function<QWidget*()> open;
    // Receives the widget that open() of the same case returned. The static_cast inside is
    // unchecked, so both functions of a case must name the same class.
    std::function<QWidget*(QWidget* screen)> content;
};

class HouseholdPageWidthTest : public HouseholdTest, public ::testing::WithParamInterface<HouseholdPageCase> {
protected:
    void SetUp() override
    {
        HouseholdTest::SetUp();
        registerAppLiveCounts();
        store_ = std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(filePath()));
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
        putContact(alice_, Contact(u"Carol"_s, std::nullopt, u"carol@example.com"_s).toJson());
        putContact(alice_, Contact(u"Dan"_s, std::nullopt, u"dan@example.com"_s).toJson());
        signInAsAlice();
    }
};

// On a 1920 px window the household's cards and rows read in a centred
// column of the list width, while the scroll area spans the window.
TEST_P(HouseholdPageWidthTest, TheContentIsBoundedAndCentredOnAWideWindow)
{
    const HouseholdPageCase& c = GetParam();
    std::unique_ptr<QWidget> screen(c.open());
    screen->resize(1920, 1080);
    screen->show();
    // The loaded content, not the spinner's: it holds more than one child.
    ASSERT_TRUE(waitUntil([&] {
        // Looked up on every poll and once more after the wait, so a content widget replaced
        // during loading is never measured through an old pointer.
        QWidget* content = c.content(screen.get());
        // findChildren() searches at every depth, so this asks for at least four widgets in the
        // whole subtree.
        return content && content->isVisible() && content->findChildren<QWidget*>().size() > 3;
    })) << c.name;
    // Lets events still queued by the last rebuild run, so the geometry is settled before it is
    // read.
    QApplication::processEvents();
    QWidget* content = c.content(screen.get());
    EXPECT_TRUE(boundedAndCentred(content, scrollRoomOf(content), kListPageWidth + 32)) << c.name;
    // The bound above limits the column from one side only; this catches one that has shrunk to
    // kListPageWidth or less.
    EXPECT_GT(content->width(), kListPageWidth) << c.name << ": the column still takes the room it has";
}

INSTANTIATE_TEST_SUITE_P(Screens, HouseholdPageWidthTest,
    ::testing::Values(
        HouseholdPageCase {"hub", [] { return new HouseholdHubScreen; },
            [](QWidget* s) { return static_cast<HouseholdHubScreen*>(s)->content(); }},
        HouseholdPageCase {"household", [] { return new HouseholdScreen; },
            [](QWidget* s) { return static_cast<HouseholdScreen*>(s)->content(); }},
        HouseholdPageCase {"contactInvite",
            [] { return new ContactInviteScreen(u"h1"_s, {}, HouseholdRepository()); },
            [](QWidget* s) { return static_cast<ContactInviteScreen*>(s)->content(); }}),
    [](const ::testing::TestParamInfo<HouseholdPageCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace household_page_width_test
