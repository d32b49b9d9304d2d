/*
 * Checks how pasted text becomes kit items, from the parsers through the preview to the dialogs.
 * One table of texts is run through the personal, suggested and group parsers, which split a line
 * alike but read its second field differently. The preview tests then check the rows and button
 * texts derived from such input. The dialog tests install a responder, start the paste coroutine,
 * wait for it to finish and look at the optional list it returns.
 */
#include "app/features/trip_admin/models/kit_categories.h"
#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/features/trip_admin/screens/kit_paste_dialog.h"

#include "app/shared/widgets/app_dialog.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace kit_paste_import_test {

using namespace orvello;
using namespace Qt::StringLiterals;

namespace {

// What one pasted line should become, in each of the three lists: the
// category applies to personal and suggested items, the quantity to group
// items.
struct Expected {
    QString title;
    // Stays none when the second field matches no category, as with the "2" in "Tent | 2 | Blue";
    // the text is not kept as a category of its own.
    std::optional<QString> category;
    std::optional<QString> notes;
    // One is also what an absent or unusable quantity turns into, so rows of the table may leave
    // it out.
    int quantity = 1;
};

// There is one expected item for each line that survives, in the order of the text, so an empty
// list means that the whole text yields nothing. The description is printed when the case fails.
struct PasteCase {
    const char* what;
    QString text;
    std::vector<Expected> items;
};

// Gives the table a short, correctly typed empty value for its optional fields.
std::optional<QString> none() { return std::nullopt; }

// Each case states the result for all three lists at once. In "Rope|#3|#x" the second field is
// neither a category nor a number, so personal and suggested items get no category and the group
// item gets quantity 1, while "#x" is kept as the notes because a # only starts a comment at the
// beginning of a line.
const std::vector<PasteCase>& pasteCases()
{
    // Category prefixes take the first match in the fixed order: "f" gives First Aid before Food &
    // Drink, "c" gives Clothing before Camping, and "documents folder" gives Documents because the
    // name may also be the prefix of the text. For quantities, 99999999999999999999 does not fit
    // 64 bits and falls back to 1, whereas 9223372036854775807 does fit and is cut to 2147483647.
    // "2.5", "0x10" and "1 2" are not whole decimal numbers and give 1.
    static const std::vector<PasteCase> cases = {
        {"the kit sample", kitPasteSample(KitPasteTarget::personal),
            {{u"Passport"_s, u"Documents"_s, none()},
                {u"First aid kit"_s, u"First Aid"_s, u"Include bandages and antiseptic"_s},
                {u"Waterproof jacket"_s, u"Clothing"_s, none()},
                {u"Sleeping bag"_s, u"Camping"_s, u"Rated to -5 \u00B0C"_s},
                {u"Head torch"_s, u"Essential"_s, none()}}},
        {"the group sample", kitPasteSample(KitPasteTarget::group),
            {{u"Tent"_s, none(), u"The large blue tent"_s, 2}, {u"First aid kit"_s, none(), none()},
                {u"Head torch"_s, none(), none(), 4}, {u"Rope"_s, none(), u"10 m lengths"_s, 3},
                {u"Waterproof jacket"_s, none(), none()}}},
        {"CRLF reads as LF", u"Tent | Camping | Big one\r\nHat\r\n\r\n# later\r\n"_s,
            {{u"Tent"_s, u"Camping"_s, u"Big one"_s}, {u"Hat"_s, none(), none()}}},
        {"fields after the third are ignored", u"Tent | 2 | Blue | spare | more"_s,
            {{u"Tent"_s, none(), u"Blue"_s, 2}}},
        {"blank, comment and nameless lines give nothing",
            u"\n   \n  # note\n#Tent | 2\n|Clothing\n  | 3 | x\n\t\n"_s, {}},
        {"a # inside a line is text; a BOM does not hide a comment",
            u"\uFEFF# heading\nTent # big\nRope|#3|#x"_s,
            {{u"Tent # big"_s, none(), none()}, {u"Rope"_s, none(), u"#x"_s}}},
        {"repeats are kept, empty fields are none", u"Hat\nHat |  |  \nhat||"_s,
            {{u"Hat"_s, none(), none()}, {u"Hat"_s, none(), none()}, {u"hat"_s, none(), none()}}},
        {"categories: exact, any case, prefixes both ways, table order",
            u"a|first aid\nb|FIRST AID\nc|f\nd|c\ne|e\nf|camp\ng|food\nh|documents folder\ni|misc.\nj|toiletries\n"
            u"k|  Hygiene  \nl|General"_s,
            {{u"a"_s, u"First Aid"_s, none()}, {u"b"_s, u"First Aid"_s, none()}, {u"c"_s, u"First Aid"_s, none()},
                {u"d"_s, u"Clothing"_s, none()}, {u"e"_s, u"Essential"_s, none()},
                {u"f"_s, u"Camping"_s, none()}, {u"g"_s, u"Food & Drink"_s, none()},
                {u"h"_s, u"Documents"_s, none()}, {u"i"_s, u"Misc"_s, none()}, {u"j"_s, none(), none()},
                {u"k"_s, u"Hygiene"_s, none()}, {u"l"_s, none(), none()}}},
        {"quantities: below 1, signs, fractions, hex, overflow",
            u"a|0\nb|-2\nc|abc\nd|2.5\ne|\nf|3\ng|+3\nh| 7 \ni|0x10\nj|99999999999999999999\nk|1 2\n"
            u"l|9223372036854775807\nm|+\nn"_s,
            {{u"a"_s, none(), none(), 1}, {u"b"_s, none(), none(), 1}, {u"c"_s, none(), none(), 1},
                {u"d"_s, none(), none(), 1}, {u"e"_s, none(), none(), 1}, {u"f"_s, none(), none(), 3},
                {u"g"_s, none(), none(), 3}, {u"h"_s, none(), none(), 7}, {u"i"_s, none(), none(), 1},
                {u"j"_s, none(), none(), 1}, {u"k"_s, none(), none(), 1},
                // Beyond what the record stores: the largest it holds.
                {u"l"_s, none(), none(), 2147483647}, {u"m"_s, none(), none(), 1}, {u"n"_s, none(), none(), 1}}},
    };
    return cases;
}

// Whole records are compared, built from default objects plus the fields named in the table, so a
// parser that fills in something else is noticed too.
TEST(KitPasteImportTest, EveryParserReadsEachLineAsTheTableSays)
{
    // Only the group parser takes a user id, and it has to stamp it on every item it returns.
    const QString uid = u"u-paste"_s;
    for (const PasteCase& c : pasteCases()) {
        SCOPED_TRACE(c.what);
        const std::vector<PersonalKitItem> personal = parsePersonalPaste(c.text);
        const std::vector<SuggestedKitItem> suggested = parseSuggestedPaste(c.text);
        const std::vector<GroupKitItem> group = parseGroupKitPaste(c.text, uid);
        // These stop the test on a wrong count, since the loop below indexes all three results by
        // the position in the table.
        ASSERT_EQ(personal.size(), c.items.size());
        ASSERT_EQ(suggested.size(), c.items.size());
        ASSERT_EQ(group.size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& e = c.items[i];
            PersonalKitItem p;
            p.title = e.title;
            p.category = e.category;
            p.notes = e.notes;
            EXPECT_EQ(personal[i], p);
            // The expected item leaves source at its default, so the comparison above cannot tell
            // what that text is. This line pins it.
            EXPECT_EQ(personal[i].source, u"personal"_s);
            SuggestedKitItem s;
            s.title = e.title;
            s.category = e.category;
            s.notes = e.notes;
            EXPECT_EQ(suggested[i], s);
            // The category of the table row is left out here: for group items the second field is
            // a quantity or nothing.
            GroupKitItem g;
            g.title = e.title;
            g.notes = e.notes;
            g.quantity = e.quantity;
            g.addedBy = uid;
            EXPECT_EQ(group[i], g);
        }
    }
}

TEST(KitPasteImportTest, CategoriesComeInTheirFixedOrderAndMatchOnlyText)
{
    // The order matters beyond display, because a short prefix is given to the first category it
    // fits.
    EXPECT_EQ(kitCategories(),
        (QStringList{u"Essential"_s, u"First Aid"_s, u"Clothing"_s, u"Hygiene"_s, u"Travel"_s, u"Vehicles"_s,
            u"Electronics"_s, u"Documents"_s, u"Food & Drink"_s, u"Camping"_s, u"Misc"_s, u"Other"_s}));
    // An empty text is a prefix of every name, so without its own rule it would land in Essential,
    // the first entry. Blanks count as empty.
    EXPECT_EQ(matchKitCategory(QString()), std::nullopt);
    EXPECT_EQ(matchKitCategory(u"   "_s), std::nullopt);
    // No category and an empty one share the General heading, while a name outside the fixed list
    // is shown as it stands.
    EXPECT_EQ(kitSectionName(std::nullopt), u"General"_s);
    EXPECT_EQ(kitSectionName(QString()), u"General"_s);
    EXPECT_EQ(kitSectionName(u"Kayaks"_s), u"Kayaks"_s);
}

// The count is of items and not of pieces: the group sample holds 2, 1, 4, 3 and 1 pieces, yet the
// preview says five items. A quantity of 1 gets no multiplication sign in its row.
TEST(KitPasteImportTest, ThePreviewCountsItemsAndShowsGroupQuantities)
{
    struct Row {
        KitPasteTarget target;
        QString text;
        QStringList rows;
        QString countLine;
        QString addText;
    };
    // Covers no text, text with comments only, one item and several, since the wording changes
    // between none, singular and plural. A null QString equals an empty one, so the expected count
    // line of an empty preview can be either.
    const std::vector<Row> rows = {
        {KitPasteTarget::personal, QString(), {}, QString(), u"Add items"_s},
        {KitPasteTarget::suggested, u"# only\n# comments\n"_s, {}, QString(), u"Add items"_s},
        {KitPasteTarget::suggested, u"Tent | Camping"_s, {u"Tent"_s}, u"1 item ready to add:"_s, u"Add 1 item"_s},
        {KitPasteTarget::personal, kitPasteSample(KitPasteTarget::personal),
            {u"Passport"_s, u"First aid kit"_s, u"Waterproof jacket"_s, u"Sleeping bag"_s, u"Head torch"_s},
            u"5 items ready to add:"_s, u"Add 5 items"_s},
        {KitPasteTarget::group, kitPasteSample(KitPasteTarget::group),
            {u"Tent \u00D72"_s, u"First aid kit"_s, u"Head torch \u00D74"_s, u"Rope \u00D73"_s, u"Waterproof jacket"_s},
            u"5 items ready to add:"_s, u"Add 5 items"_s},
        // A category text in a group line is not a quantity.
        {KitPasteTarget::group, u"Stove | Camping"_s, {u"Stove"_s}, u"1 item ready to add:"_s, u"Add 1 item"_s},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        const KitPastePreview preview = kitPastePreview(r.target, r.text);
        EXPECT_EQ(preview.rows, r.rows);
        EXPECT_EQ(preview.countLine(), r.countLine);
        EXPECT_EQ(preview.addText(), r.addText);
        // Adding is allowed exactly when there is at least one row.
        EXPECT_EQ(preview.canAdd(), !r.rows.isEmpty());
    }
}

class KitPasteDialogTest : public ::testing::Test {
protected:
    // The responders capture locals of their test by reference, so they have to be dropped before
    // another test opens a dialog.
    void TearDown() override { setAppDialogResponder({}); }
};

TEST_F(KitPasteDialogTest, ThePreviewFollowsTheFieldAndAddHandsBackWhatItHolds)
{
    QString title, addBefore, rowAfterRename;
    // Both start as true, the opposite of what is expected, so the checks after the wait fail if
    // the responder never ran.
    bool enabledBefore = true, countShownBefore = true;
    setAppDialogResponder([&](AppDialog& dialog) {
        title = dialog.title();
        auto* field = dialog.findChild<QPlainTextEdit*>(u"kitPasteField"_s);
        auto* add = dialog.findChild<QPushButton*>(u"kitPasteAddButton"_s);
        EXPECT_TRUE(field->toPlainText().isEmpty());
        addBefore = add->text();
        enabledBefore = add->isEnabled();
        // isHidden reports whether the label itself was hidden, independent of whether its window
        // is on screen, which isVisible would mix in.
        countShownBefore = !dialog.findChild<QLabel*>(u"kitPasteCount"_s)->isHidden();
        // The button text is read right after the change, without running the event loop, so the
        // preview has to update within the field's change signal.
        field->setPlainText(u"Tent | 2\nRope"_s);
        EXPECT_EQ(add->text(), u"Add 2 items"_s);
        // The number of items stays at two, so the button text would not reveal a stale preview;
        // only the first row does.
        field->setPlainText(u"Stove | 2\nRope"_s);
        rowAfterRename = dialog.findChild<QListWidget*>(u"kitPasteRows"_s)->item(0)->text();
        add->click();
    });
    // The coroutine is started and then polled, because its result arrives only after the dialog
    // has closed. The locals captured by the responder stay alive through the wait.
    auto out = testing_support::startAwaiting(pasteGroupKitItems(nullptr, u"u1"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->done; }));
    EXPECT_EQ(title, u"Paste Kit Items"_s);
    EXPECT_EQ(addBefore, u"Add items"_s);
    EXPECT_FALSE(enabledBefore);
    EXPECT_FALSE(countShownBefore);
    EXPECT_EQ(rowAfterRename, u"Stove \u00D72"_s);
    // Checked first because the following lines open the optional, and the size check in turn
    // guards the access by index.
    ASSERT_TRUE(out->value.has_value());
    ASSERT_EQ(out->value->size(), 2u);
    EXPECT_EQ(out->value->at(0).title, u"Stove"_s);
    EXPECT_EQ(out->value->at(0).quantity, 2);
    EXPECT_EQ(out->value->at(1).addedBy, u"u1"_s);
}

// The text typed is valid and would give one item, so the missing value comes from cancelling. The
// result is no list at all rather than an empty one, which lets a caller tell the two apart.
TEST_F(KitPasteDialogTest, CancelHandsBackNothingEvenWithItemsTyped)
{
    QString title;
    setAppDialogResponder([&](AppDialog& dialog) {
        title = dialog.title();
        dialog.findChild<QPlainTextEdit*>(u"kitPasteField"_s)->setPlainText(u"Hat | Clothing"_s);
        dialog.findChild<QPushButton*>(u"kitPasteCancelButton"_s)->click();
    });
    auto out = testing_support::startAwaiting(pasteSuggestedKitItems(nullptr));
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->done; }));
    EXPECT_EQ(title, u"Paste Suggested Items"_s);
    EXPECT_FALSE(out->value.has_value());
}

} // namespace

} // namespace kit_paste_import_test
