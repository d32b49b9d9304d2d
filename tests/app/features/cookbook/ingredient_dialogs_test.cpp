// The conversion and paste dialogs of the ingredient editor: what their
// halves without widgets compute, and what a person sees and gets back.
#include "app/features/cookbook/screens/conversion_dialog.h"
#include "app/features/cookbook/screens/ingredient_paste_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <QTest>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace ingredient_dialogs_test {

using namespace orvello;

namespace {

// Decodes as UTF-8, which the dash in the "Cannot convert" text depends on; a Latin-1 reading
// would garble it and the comparison would fail.
QString s(const char* text) { return QString::fromUtf8(text); }

// The order matters: "tsp" comes first, and the dialog test expects a new dialog to start there.
// The source unit "cup" itself is not among the targets.
const QStringList kFlourTargets {"tsp", "tbsp", "fl oz", "cup (metric)", "ml", "l", "pint", "pint (UK)", "mg", "g",
    "kg", "oz", "lb"};

// The one conversion each case makes: 2 cup of the name to the target.
struct ConversionCase {
    const char* name = "";
    const char* target = "";
    const char* headline = "";
    const char* result = "";
    const char* density = nullptr; // no density line
    // Whether result() holds a value. It is false in the cases that expect the "Cannot convert"
    // text, so the wording and the missing result are checked together.
    bool canApply = true;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversionCase. Without it a failing case would be printed as raw bytes instead of as the
// conversion it made.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << "2 cup \"" << c.name << "\" to " << c.target; }

class ConversionTexts : public testing::TestWithParam<ConversionCase> { };

TEST_P(ConversionTexts, showTheResultAndSayWhenADensityWasUsed)
{
    const ConversionCase& c = GetParam();
    QStringList targets = kFlourTargets;
    targets << s("quart"); // offered by a caller, convertible by nothing
    ConversionState state(2, s("cup"), s(c.name), targets);
    // indexOf() gives -1 for a target spelled differently from its list entry. The check of
    // target() that follows then keeps such a case from passing on another unit.
    state.chooseTarget(static_cast<int>(targets.indexOf(s(c.target))));
    EXPECT_EQ(state.target(), s(c.target));
    EXPECT_EQ(state.headline(), s(c.headline));
    EXPECT_EQ(state.resultText(), s(c.result));
    // A null density has to become nullopt here: passed through s() it would be an empty string,
    // which is not equal to having no density line.
    EXPECT_EQ(state.densityText(), c.density ? std::optional<QString>(s(c.density)) : std::nullopt);
    EXPECT_EQ(state.result().has_value(), c.canApply);
}

// A cup counts as 240 ml and 16 tbsp, so 2 cups give 480 ml or 32 tbsp with no density, even for
// an empty name. Only volume to weight needs one: flour gives 240 g, while lemon juice has none
// and gives no result. "quart" fails with the same message although flour's density is known. An
// empty name also drops the two spaces after the unit in the headline.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionTexts,
    testing::Values(ConversionCase {"plain flour", "g", "2 cup  plain flour", "= 240 g",
                        "Density estimate based on: plain flour"},
        ConversionCase {"plain flour", "ml", "2 cup  plain flour", "= 480 ml"},
        ConversionCase {"", "tbsp", "2 cup", "= 32 tbsp"},
        ConversionCase {"lemon juice", "g", "2 cup  lemon juice", "Cannot convert — ingredient density unknown",
            nullptr, false},
        ConversionCase {"plain flour", "quart", "2 cup  plain flour", "Cannot convert — ingredient density unknown",
            nullptr, false}));

TEST(ConversionState, startsAtTheFirstTargetAndIgnoresChoicesOutOfRange)
{
    ConversionState state(1, s("tbsp"), s("butter"), {s("g"), s("tsp")});
    EXPECT_EQ(state.target(), s("g"));
    EXPECT_EQ(state.resultText(), s("= 14.19 g"));
    // Only indexes 0 and 1 exist. The state must stay on "g"; clamping the index to the last entry
    // would move it to "tsp".
    state.chooseTarget(5);
    EXPECT_EQ(state.target(), s("g"));
    // Volume to volume, so the butter's density plays no part: 1 tbsp is 3 tsp.
    state.chooseTarget(1);
    ASSERT_TRUE(state.result().has_value());
    EXPECT_DOUBLE_EQ(state.result()->qty, 3);
    EXPECT_EQ(state.result()->unit, s("tsp"));

    // With no targets there is nothing to start at, so both the target and the result are empty
    // rather than an error.
    ConversionState none(1, s("cup"), QString(), {});
    EXPECT_EQ(none.target(), std::nullopt);
    EXPECT_EQ(none.result().has_value(), false);
}

TEST(ConversionDialog, appliesOnlyAResult)
{
    ConversionDialog dialog(2, s("cup"), s("plain flour"), kFlourTargets);
    EXPECT_EQ(dialog.windowTitle(), s("Convert unit"));
    EXPECT_EQ(dialog.targetBox()->currentText(), s("tsp"));
    // The dialog is never shown in this test, so isVisible() would be false for every child.
    // isHidden() tells only whether the dialog itself hid the widget.
    EXPECT_FALSE(dialog.applyButton()->isHidden());
    auto* density = dialog.findChild<QLabel*>(QStringLiteral("conversionDensity"));
    ASSERT_NE(density, nullptr);
    EXPECT_TRUE(density->isHidden());

    // Changing the selection updates the labels through direct signals, so the new texts can be
    // read without running the event loop.
    dialog.targetBox()->setCurrentText(s("g"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("conversionResult"))->text(), s("= 240 g"));
    EXPECT_FALSE(density->isHidden());
    EXPECT_EQ(density->text(), s("Density estimate based on: plain flour"));

    dialog.applyButton()->click();
    ASSERT_TRUE(dialog.chosen().has_value());
    EXPECT_DOUBLE_EQ(dialog.chosen()->qty, 240);
    EXPECT_EQ(dialog.chosen()->unit, s("g"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Weight is the only target and lemon juice has no known density, so no choice could give a
    // result and the button for applying one is hidden.
    ConversionDialog unknown(2, s("cup"), s("lemon juice"), {s("g")});
    EXPECT_TRUE(unknown.applyButton()->isHidden());
}

// Runs `answer` on the modal dialog `ask` opens, as soon as it is shown.
template <typename Dialog>
void answerNextDialog(std::function<void(Dialog&)> answer)
{
    // Must be called before ask(), which blocks in the dialog's own event loop; the zero timer
    // fires once that loop runs. It serves one dialog only, so each ask() needs its own call. The
    // cast skips the answer when the active modal widget is of another type.
    QTimer::singleShot(0, qApp, [answer = std::move(answer)] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            answer(*dialog);
    });
}

TEST(ConversionDialog, askGivesTheAppliedResultOrNothing)
{
    answerNextDialog<ConversionDialog>([](ConversionDialog& d) {
        d.targetBox()->setCurrentText(s("ml"));
        d.applyButton()->click();
    });
    // "tsp" is the starting target, so getting 240 ml back shows that the choice made inside the
    // dialog reaches the caller.
    const std::optional<ConversionResult> applied = ConversionDialog::ask(nullptr, 1, s("cup"), QString(), {s("tsp"), s("ml")});
    ASSERT_TRUE(applied.has_value());
    EXPECT_DOUBLE_EQ(applied->qty, 240);
    EXPECT_EQ(applied->unit, s("ml"));

    // The "ml" result is ready when the dialog opens, yet rejecting must still return nothing.
    answerNextDialog<ConversionDialog>([](ConversionDialog& d) { d.reject(); });
    EXPECT_FALSE(ConversionDialog::ask(nullptr, 1, s("cup"), QString(), {s("ml")}).has_value());
}

// The section value every parsed ingredient carries.
std::vector<std::optional<QString>> sectionsOf(const IngredientPasteState& state)
{
    std::vector<std::optional<QString>> sections;
    for (const ParsedIngredient& p : state.parsed())
        sections.push_back(p.section);
    return sections;
}

// Looks options up by label so that the tests need not know their positions. Gives the first
// match, or -1 when no option has that label.
int optionIndex(const IngredientPasteState& state, const char* label)
{
    const auto& options = state.sectionOptions();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].label == s(label))
            return static_cast<int>(i);
    }
    return -1;
}

TEST(IngredientPasteState, headingsGiveTheSectionOnlyInAutoMode)
{
    IngredientPasteState state(0, std::nullopt, {s("Main"), s("Sauce")});
    // Two fixed options, Auto and None, come before the two sections passed in.
    ASSERT_EQ(state.sectionOptions().size(), 4u);
    EXPECT_EQ(state.sectionOptions()[0].label, s("Auto (from text)"));
    EXPECT_EQ(state.sectionOptions()[0].value, std::nullopt);
    EXPECT_EQ(state.sectionOptions()[1].label, s("None"));
    // nullopt already means Auto among the options, so None needs a marker value of its own. The
    // marker must not reach the ingredients, whose section is nullopt when None is chosen.
    EXPECT_EQ(state.sectionOptions()[1].value, s("__none__"));
    EXPECT_EQ(state.sectionIndex(), 0);

    // Mixes "\r\n", a blank line and a lone "\r", each of which has to end a line. Headings yield
    // no ingredient of their own, so just the flour and the honey remain.
    state.setText(s("Dough:\r\n500 g flour\r\n\r\nFilling:\rhoney"));
    using Sections = std::vector<std::optional<QString>>;
    EXPECT_EQ(sectionsOf(state), (Sections {s("Dough"), s("Filling")}));

    // Choosing a section parses the present text again without another setText(). The headings
    // still are not ingredients, but their names are now ignored.
    state.chooseSection(optionIndex(state, "None"));
    EXPECT_EQ(sectionsOf(state), (Sections {std::nullopt, std::nullopt}));

    state.chooseSection(optionIndex(state, "Sauce"));
    EXPECT_EQ(sectionsOf(state), (Sections {s("Sauce"), s("Sauce")}));

    state.chooseSection(optionIndex(state, "Auto (from text)"));
    // A colon with no name before it ends the current section: the egg gets no section, neither
    // "Dough" nor an empty string.
    state.setText(s("Dough:\n500 g flour\n :\n1 egg"));
    EXPECT_EQ(sectionsOf(state), (Sections {s("Dough"), std::nullopt}));

    state.setText(s("Dough:"));
    EXPECT_TRUE(state.parsed().empty());
    EXPECT_FALSE(state.canAdd());
    EXPECT_EQ(state.addButtonText(), s("Add"));
    EXPECT_EQ(state.result().has_value(), false);
}

TEST(IngredientPasteState, aLongLineEndingInAColonIsAnIngredient)
{
    IngredientPasteState state(0, std::nullopt, {});
    // The longest heading is 40 characters with its colon, so these two lines lie on either side
    // of the limit. The first becomes the egg's section without its colon; the second, at 41,
    // becomes an ingredient.
    const QString forty = QString(39, QLatin1Char('x')) + QLatin1Char(':');
    const QString fortyOne = QString(40, QLatin1Char('y')) + QLatin1Char(':');
    ASSERT_EQ(forty.size(), 40);
    state.setText(forty + QStringLiteral("\n1 egg\n") + fortyOne);
    ASSERT_EQ(state.parsed().size(), 2u);
    EXPECT_EQ(state.parsed()[0].section, QString(39, QLatin1Char('x')));
    // Named as any other line: capitalised, the colon kept.
    EXPECT_EQ(state.parsed()[1].name, QLatin1Char('Y') + QString(39, QLatin1Char('y')) + QLatin1Char(':'));
    EXPECT_EQ(state.parsedCountText(), s("2 ingredients parsed:"));
    EXPECT_EQ(state.addButtonText(), s("Add 2 ingredients"));

    state.setText(s("   \n  "));
    EXPECT_TRUE(state.parsed().empty());
    // These two lines yield a single ingredient, which puts both the count and the button text in
    // the singular.
    state.setText(s("200 g\nfresh basil"));
    EXPECT_EQ(state.parsedCountText(), s("1 ingredient parsed:"));
    EXPECT_EQ(state.addButtonText(), s("Add 1 ingredient"));
}

TEST(IngredientPasteState, startsAtTheFormSection)
{
    IngredientPasteState inList(2, s("Sauce"), {s("Main"), s("Sauce")});
    EXPECT_EQ(inList.sectionOptions()[inList.sectionIndex()].label, s("Sauce"));
    // A section that is not in the list gets an option of its own, so the ingredients keep
    // "Extras" instead of falling back to Auto.
    IngredientPasteState missing(2, s("Extras"), {s("Main")});
    EXPECT_EQ(missing.sectionOptions()[missing.sectionIndex()].value, s("Extras"));
    missing.setText(s("1 egg"));
    EXPECT_EQ(missing.parsed().at(0).section, s("Extras"));
}

TEST(IngredientPasteState, numbersTheNewIngredientsAfterOrInsteadOfTheList)
{
    const QString threeLines = s("2 cups plain flour\n1 tsp baking powder\n3 eggs, beaten");
    using Orders = std::vector<int>;
    const auto orders = [](const IngredientPasteResult& r) {
        Orders o;
        for (const RecipeIngredient& i : r.toAdd)
            o.push_back(i.sortOrder);
        return o;
    };

    // Four ingredients already hold the orders 0 to 3, so three appended ones take 4, 5 and 6.
    // When replacing, the old ones no longer count and numbering starts again at 0.
    IngredientPasteState intoFour(4, std::nullopt, {});
    intoFour.setText(threeLines);
    EXPECT_EQ(intoFour.replaceLabel(), s("Replace existing 4 ingredients"));
    ASSERT_TRUE(intoFour.result().has_value());
    EXPECT_FALSE(intoFour.result()->replace);
    EXPECT_EQ(orders(*intoFour.result()), (Orders {4, 5, 6}));
    intoFour.setReplace(true);
    EXPECT_TRUE(intoFour.result()->replace);
    EXPECT_EQ(orders(*intoFour.result()), (Orders {0, 1, 2}));

    // Taken as a copy, so the checks below do not depend on how long the object returned by
    // result() lives.
    const RecipeIngredient eggs = intoFour.result()->toAdd.at(2);
    EXPECT_EQ(eggs.ingredientName, s("Eggs"));
    EXPECT_EQ(eggs.prep, s("beaten"));
    EXPECT_EQ(eggs.quantity, 3.0);
    // The capital E shows that this text is put together from the parsed parts, not kept as typed.
    EXPECT_EQ(eggs.originalText, s("3 Eggs, beaten"));

    EXPECT_EQ(IngredientPasteState(1, std::nullopt, {}).replaceLabel(), s("Replace existing 1 ingredient"));
    IngredientPasteState intoEmpty(0, std::nullopt, {});
    // With an empty list there is nothing to replace, so there is no label, and the dialog hides
    // its box in that case.
    EXPECT_EQ(intoEmpty.replaceLabel(), std::nullopt);
    intoEmpty.setText(threeLines);
    EXPECT_EQ(orders(*intoEmpty.result()), (Orders {0, 1, 2}));
}

TEST(IngredientPasteDialog, previewsAsItIsTypedAndAddsWhatWasParsed)
{
    IngredientPasteDialog dialog(4, std::nullopt, {s("Main"), s("Sauce")});
    EXPECT_EQ(dialog.windowTitle(), s("Import ingredients from text"));
    EXPECT_EQ(dialog.sectionBox()->currentText(), s("Auto (from text)"));
    EXPECT_EQ(dialog.sectionBox()->count(), 4);
    EXPECT_FALSE(dialog.replaceBox()->isHidden());
    EXPECT_EQ(dialog.replaceBox()->text(), s("Replace existing 4 ingredients"));
    EXPECT_EQ(dialog.addButton()->text(), s("Add"));
    EXPECT_FALSE(dialog.addButton()->isEnabled());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("pasteCount"))->isHidden());

    dialog.textField()->setPlainText(s("Dough:\n500 g flour\n2 tsp yeast"));
    EXPECT_EQ(dialog.addButton()->text(), s("Add 2 ingredients"));
    EXPECT_TRUE(dialog.addButton()->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pasteCount"))->text(), s("2 ingredients parsed:"));
    // Collects the text of every label in the dialog, at any depth, so the checks do not rely on
    // how the preview nests or orders them.
    QStringList shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(s("500 g Flour")));
    EXPECT_TRUE(shown.contains(s("Dough")));

    // Overrides the "Dough" heading in text that is already parsed, with no further typing.
    dialog.sectionBox()->setCurrentText(s("Sauce"));
    EXPECT_EQ(dialog.state().parsed().at(0).section, s("Sauce"));
    dialog.replaceBox()->setChecked(true);
    dialog.addButton()->click();
    ASSERT_TRUE(dialog.chosen().has_value());
    EXPECT_TRUE(dialog.chosen()->replace);
    ASSERT_EQ(dialog.chosen()->toAdd.size(), 2u);
    // With the replace box checked the second ingredient gets order 1; appended to the four
    // existing ones it would get 5.
    EXPECT_EQ(dialog.chosen()->toAdd[1].sortOrder, 1);
    EXPECT_EQ(dialog.chosen()->toAdd[1].section, s("Sauce"));

    IngredientPasteDialog empty(0, s("Main"), {s("Main")});
    EXPECT_TRUE(empty.replaceBox()->isHidden());
    EXPECT_EQ(empty.sectionBox()->currentText(), s("Main"));
}

// Typed a key at a time into the shown dialog, as a person does: the
// preview grows with its rows instead of staying a sliver.
TEST(IngredientPasteDialog, thePreviewShowsEveryRowAsTheyAreTyped)
{
    IngredientPasteDialog dialog(0, std::nullopt, {});
    // The dialog has to be shown here, since the test measures real layout heights and asks
    // isVisible().
    dialog.show();
    QTest::keyClicks(dialog.textField(), s("2 tbsp icing sugar"));
    for (const QString& line : {s("1 pinch cinnamon"), s("100 ml double cream, whipped")}) {
        QTest::keyClick(dialog.textField(), Qt::Key_Return);
        QTest::keyClicks(dialog.textField(), line);
    }
    // Layout changes caused by typing are posted as events. Without handling them first, the
    // preview could still have the height it had before the last rows.
    QCoreApplication::processEvents();
    auto* preview = dialog.findChild<QFrame*>(QStringLiteral("pastePreview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    auto* rows = preview->findChild<QWidget*>(QStringLiteral("pastePreviewRows"));
    ASSERT_NE(rows, nullptr);
    // Only direct children are rows; a recursive search would also count the widgets inside each
    // row and break the count of three.
    const QList<QWidget*> lines = rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lines.size(), 3);
    // Adds up what the rows ask for. Spacing and margins may make the preview taller, so the check
    // is for at least this height.
    int linesHeight = 0;
    for (const QWidget* line : lines)
        linesHeight += line->sizeHint().height();
    EXPECT_GE(preview->height(), linesHeight);
}

TEST(IngredientPasteDialog, askGivesTheIngredientsOrNothing)
{
    answerNextDialog<IngredientPasteDialog>([](IngredientPasteDialog& d) {
        d.textField()->setPlainText(s("1 egg"));
        d.addButton()->click();
    });
    const std::optional<IngredientPasteResult> added = IngredientPasteDialog::ask(nullptr, 3, std::nullopt, {});
    ASSERT_TRUE(added.has_value());
    ASSERT_EQ(added->toAdd.size(), 1u);
    // Three ingredients exist already, with orders 0 to 2, so the added one gets 3.
    EXPECT_EQ(added->toAdd[0].sortOrder, 3);

    answerNextDialog<IngredientPasteDialog>([](IngredientPasteDialog& d) {
        // The text gives a valid ingredient before the dialog is rejected, so the empty return
        // comes from rejecting and not from having nothing to add.
        d.textField()->setPlainText(s("1 egg"));
        d.reject();
    });
    EXPECT_FALSE(IngredientPasteDialog::ask(nullptr, 3, std::nullopt, {}).has_value());
}

} // namespace

} // namespace ingredient_dialogs_test
