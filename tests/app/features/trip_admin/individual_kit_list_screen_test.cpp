/*
 * Drives the individual kit list screen as real widgets and checks what a member sees on both tabs
 * and what a click or an edit writes. Each test opens the screen on a state that does not start
 * itself, pushes lists in with applySuggested() or applyPersonal(), and finds the widgets by
 * object name. Writes go out to the store but do not come back on their own: a test that wants the
 * screen to follow has to feed the next list itself.
 */
#include "app/features/trip_admin/screens/individual_kit_list_screen.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/floating_action_button.h"
#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace individual_kit_list_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Order, notes and source keep their defaults, so rows are told apart by title and packed flag.
PersonalKitItem kitItem(const QString& id, const QString& title, bool packed, std::optional<QString> category = {})
{
    PersonalKitItem item;
    item.id = id;
    item.title = title;
    item.isChecked = packed;
    item.category = std::move(category);
    return item;
}

// The screen fed by hand: nothing is read; what it writes goes to a local
// store with one group in which "ada" is the admin.
class IndividualKitListScreenTest : public AppFixture {
protected:
    // The responder is cleared because a test's lambda refers to its own local variables, gone by
    // now. The screen goes before the base class takes down what it works on.
    void TearDown() override
    {
        setAppDialogResponder({});
        screen.reset();
        AppFixture::TearDown();
    }

    IndividualKitListScreen* open(bool admin)
    {
        const QString uid = admin ? u"ada"_s : u"mo"_s;
        auto* state = new IndividualKitListState(u"g1"_s, u"Alps"_s, admin, [uid] { return uid; });
        screen = std::make_unique<IndividualKitListScreen>(state);
        // Has to come before show(), or showing the screen would start the state and lists from
        // the store could replace those fed by hand.
        screen->setStartsOnShow(false);
        screen->resize(1000, 700);
        screen->show();
        return screen.get();
    }

    // findChildren also returns labels on the hidden tab, hence the filter. The order is that of
    // the widget tree, not of positions on screen.
    QStringList visibleTitles() const
    {
        QStringList titles;
        for (QLabel* label : screen->findChildren<QLabel*>(u"kitItemTitle"_s)) {
            if (label->isVisibleTo(screen.get()))
                titles << label->text();
        }
        return titles;
    }

    std::unique_ptr<IndividualKitListScreen> screen;
};

TEST_F(IndividualKitListScreenTest, AMemberSeesTheSuggestedListButNoWayToChangeIt)
{
    IndividualKitListScreen* s = open(false);
    SuggestedKitItem tent;
    tent.id = u"s1"_s;
    tent.title = u"Tent"_s;
    s->state()->applySuggested({tent});
    // Index 1 is the suggested list, 0 is My Kit.
    s->tabs()->setCurrentIndex(1);
    EXPECT_EQ(s->state()->tab(), IndividualKitListState::Tab::suggested);
    EXPECT_FALSE(s->pasteButton()->isVisibleTo(s));
    EXPECT_FALSE(s->packedToggle()->isVisibleTo(s));
    EXPECT_FALSE(s->addButton()->isVisibleTo(s));
    EXPECT_TRUE(s->acceptButton()->isVisibleTo(s));
    // The buttons must not exist at all, hidden or not. This works only while My Kit is empty: its
    // rows have a kitEditButton too, and the search covers both tabs.
    EXPECT_TRUE(s->findChildren<QToolButton*>(u"kitEditButton"_s).isEmpty());
    EXPECT_TRUE(s->findChildren<QToolButton*>(u"kitDeleteButton"_s).isEmpty());
    EXPECT_FALSE(s->findChild<QLabel*>(u"kitAdminInfo"_s)->isVisibleTo(s));

    // With nothing to accept, the accept button goes as well.
    s->state()->applySuggested({});
    EXPECT_FALSE(s->acceptButton()->isVisibleTo(s));
    EXPECT_EQ(s->findChild<QLabel*>(u"kitSuggestedEmptyText"_s)->text(), u"No suggested kit items have been added yet."_s);

    // The same member gets paste and add back here, so it was the suggested tab that hid them.
    s->tabs()->setCurrentIndex(0);
    EXPECT_TRUE(s->pasteButton()->isVisibleTo(s));
    EXPECT_TRUE(s->addButton()->isVisibleTo(s));
    EXPECT_EQ(s->addButton()->text(), u"Add Item"_s);
}

TEST_F(IndividualKitListScreenTest, MyKitShowsTheEmptyTextOnceReadThenProgressAndPackedOrder)
{
    IndividualKitListScreen* s = open(false);
    // Not read yet is not "empty".
    EXPECT_FALSE(s->findChild<QLabel*>(u"kitPersonalEmptyText"_s)->isVisibleTo(s));
    // An empty list that has been delivered counts as read, which brings up the empty text but no
    // progress bar.
    s->state()->applyPersonal({});
    EXPECT_TRUE(s->findChild<QLabel*>(u"kitPersonalEmptyText"_s)->isVisibleTo(s));
    EXPECT_FALSE(s->findChild<QProgressBar*>(u"kitPackedProgress"_s)->isVisibleTo(s));

    s->state()->applyPersonal({kitItem(u"a"_s, u"A"_s, true), kitItem(u"b"_s, u"B"_s, false), kitItem(u"c"_s, u"C"_s, true)});
    EXPECT_EQ(s->findChild<QLabel*>(u"kitPackedText"_s)->text(), u"2 / 3 packed"_s);
    EXPECT_EQ(visibleTitles(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(s->packedToggle()->toolTip(), u"Move packed items to bottom"_s);
    s->packedToggle()->click();
    // The click changes the choice asynchronously, so the order is checked only after the flag is
    // on. B moves up; A and C keep their order.
    ASSERT_TRUE(waitUntil([&] { return s->state()->packedToBottom(); }));
    EXPECT_EQ(visibleTitles(), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
    EXPECT_EQ(s->packedToggle()->toolTip(), u"Packed items at bottom (on)"_s);

    s->state()->applyPersonal({kitItem(u"a"_s, u"A"_s, true), kitItem(u"b"_s, u"B"_s, true), kitItem(u"c"_s, u"C"_s, true)});
    EXPECT_EQ(s->findChild<QLabel*>(u"kitPackedText"_s)->text(), u"3 / 3 packed"_s);
    EXPECT_TRUE(s->findChild<QProgressBar*>(u"kitPackedProgress"_s)->property("complete").toBool());
}

TEST_F(IndividualKitListScreenTest, TheBoxWaitsForTheStreamAndAnOpenDialogKeepsWhatIsTyped)
{
    // The store gets the same item that is fed to the screen, so the writes below have a document
    // to change.
    put(u"groups/g1"_s, {{u"admins"_s, testing_support::textList({u"ada"_s})}});
    put(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s, {{u"title"_s, u"Stove"_s}, {u"category"_s, u"Kayaks"_s}});
    IndividualKitListScreen* s = open(false);
    s->state()->applyPersonal({kitItem(u"k1"_s, u"Stove"_s, false, u"Kayaks"_s)});

    auto* box = s->findChild<QCheckBox*>(u"kitPackedBox"_s);
    box->click();
    // The click is written to the store, but the box shows only what the fed list says, which is
    // still unpacked.
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(waitUntil([&] { return read(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s).at(u"isChecked"_s).toBool(); }));

    QPointer<AppDialog> dialog;
    // The responder just notes the dialog and leaves it open for the test to fill in.
    setAppDialogResponder([&](AppDialog& d) { dialog = &d; });
    s->findChild<QToolButton*>(u"kitEditButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }));
    EXPECT_EQ(dialog->title(), u"Edit Item"_s);
    auto* name = dialog->findChild<QLineEdit*>(u"kitItemNameField"_s);
    auto* category = dialog->findChild<QComboBox*>(u"kitItemCategoryField"_s);
    // A category outside the twelve opens as none.
    EXPECT_EQ(category->currentText(), u"\u2014 None \u2014"_s);
    // The twelve categories plus the entry for none.
    EXPECT_EQ(category->count(), 13);
    name->setText(u"Camp stove"_s);
    // The stream brings the packed state while the dialog is open.
    s->state()->applyPersonal({kitItem(u"k1"_s, u"Stove"_s, true, u"Kayaks"_s)});
    EXPECT_EQ(name->text(), u"Camp stove"_s);
    category->setCurrentText(u"Camping"_s);
    // Return in the name field saves the dialog.
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return read(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s).at(u"title"_s).toString() == u"Camp stove"_s; }));
    const docstore::Map stored = read(u"groups/g1/trip_profiles/mo/personal_kit/k1"_s);
    EXPECT_EQ(stored.at(u"category"_s).toString(), u"Camping"_s);
    // The box had already stored true, while the dialog was opened on an item fed as unpacked.
    // Saving must not write that older false back.
    EXPECT_TRUE(stored.at(u"isChecked"_s).toBool());
}

} // namespace

} // namespace individual_kit_list_screen_test
