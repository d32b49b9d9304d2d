// Reading a recipe web page: its JSON-LD Recipe wherever the page keeps it,
// the odd shapes sites give its properties, and the plain-text fallback.
#include "app/features/cookbook/services/recipe_parser.h"
#include "tests/app/features/cookbook/recipe_parser_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_html_parser_test {

using orvello::ParsedRecipe;
using orvello::RecipeParser;

namespace {

// Decodes as UTF-8, so the dashes and other non-ASCII characters in the expected texts compare as
// characters and not as single bytes.
QString s(const char* text) { return QString::fromUtf8(text); }

// Passed along with every page here. The tests expect it back unchanged as the recipe's source,
// even when the page is empty.
const QString kAddress = QStringLiteral("http://127.0.0.1:8080/recipes/soup");

// Turns the texts into std::string, which GoogleTest prints readably, so a failed comparison of a
// whole list shows the words themselves.
std::vector<std::string> strs(const QStringList& texts)
{
    std::vector<std::string> out;
    for (const QString& t : texts)
        out.push_back(t.toStdString());
    return out;
}

// Goes through strs like the expected side does, so one comparison covers the number of steps,
// their order and their exact texts.
std::vector<std::string> stepsOf(const ParsedRecipe& r) { return strs(QStringList(r.steps.begin(), r.steps.end())); }

// A page with each of `scripts` as one JSON-LD element among ordinary markup.
QString page(std::initializer_list<const char*> scripts)
{
    // The ordinary script comes ahead of the structured data and holds a paragraph tag inside a
    // string. A reader that took any script for JSON-LD, or stripped tags but kept script bodies,
    // would trip over it.
    QString html = s("<!DOCTYPE html><html><head>\n"
                     "<script>var x = '<p>not text</p>';</script>\n");
    // The scripts keep the order they are given in. The laterScript and brokenJsonSkipped cases
    // depend on that, since the wanted recipe must come second.
    for (const char* script : scripts)
        html += s("<script type=\"application/ld+json\">\n") + s(script) + s("\n</script>\n");
    // "Page heading" is the title the plain-text fallback finds, so a test that gets it back knows
    // that no recipe node was used.
    html += s("</head><body><h1>Page heading</h1><p>Body text.</p></body></html>");
    return html;
}

// A recipe node holding only `property`, for the property tables.
QString recipeWith(const char* property)
{
    // Passing `"recipeYield": 6` gives `{"@type": "Recipe", "name": "Soup", "recipeYield": 6}`.
    // The temporary string behind c_str() lives until the whole return expression is done, and by
    // then page() has copied the text.
    return page({(std::string(R"({"@type": "Recipe", "name": "Soup", )") + property + "}").c_str()});
}

TEST(RecipeHtmlParser, readsASingleRecipeNode)
{
    // Each property comes in a shape of its own: a padded name, a description as a list of which
    // only the first entry counts, and a list of ingredients mixing texts, maps and a number.
    const ParsedRecipe r = RecipeParser::fromHtml(page({R"({
        "@context": "https://schema.org", "@type": "Recipe",
        "name": "  Leek Soup ", "description": ["A quick soup.", "ignored"],
        "recipeYield": "4 servings", "prepTime": "PT15M", "cookTime": "PT1H30M",
        "recipeCuisine": "French", "keywords": "soup",
        "recipeIngredient": ["2 leeks, sliced", {"name": "1 l stock"}, {"@type": "Thing"}, "", 3, "200 g"],
        "recipeInstructions": ["  Sweat the leeks. ", "", "Add the stock & simmer."]
    })"}),
        kAddress);
    EXPECT_EQ(r.title, s("Leek Soup"));
    EXPECT_EQ(r.description, s("A quick soup."));
    EXPECT_EQ(r.servings, 4);
    EXPECT_EQ(r.prepMinutes, 15);
    // PT1H30M is 1 * 60 + 30 = 90 minutes.
    EXPECT_EQ(r.cookMinutes, 90);
    EXPECT_EQ(r.source, kAddress);
    // The page does state a cuisine and keywords. Neither is carried over into cuisineType or
    // tags, and leaving them out raises no warning.
    EXPECT_EQ(r.cuisineType, std::nullopt);
    EXPECT_EQ(r.difficulty, std::nullopt);
    EXPECT_EQ(r.notes, std::nullopt);
    EXPECT_TRUE(r.tags.isEmpty());
    EXPECT_TRUE(r.warnings.isEmpty());
    // A map without a name reads in its text form; the empty text, the bare
    // number and the amount alone name nothing.
    ASSERT_EQ(r.ingredients.size(), 3u);
    // Six entries went in and three came out. In the first, the amount is split off, the text
    // after the comma becomes the note, and the name gets a capital letter.
    EXPECT_EQ(r.ingredients[0].name, s("Leeks"));
    EXPECT_EQ(r.ingredients[0].notes, s("sliced"));
    EXPECT_EQ(r.ingredients[1].unit, s("l"));
    EXPECT_EQ(r.ingredients[1].name, s("Stock"));
    EXPECT_EQ(r.ingredients[2].name, s("{\"@type\":\"Thing\"}"));
    // Entries of an instruction list are trimmed and empty ones dropped, so three entries make two
    // steps. The bare ampersand in the JSON stays as it is.
    EXPECT_EQ(stepsOf(r), strs({s("Sweat the leeks."), s("Add the stock & simmer.")}));
}

// One page and the title its recipe node should give. The label serves only to tell the cases
// apart in the test output.
struct NodeCase {
    const char* label = "";
    QString html;
    // Null: no recipe node, so the page's text was read.
    const char* title = nullptr;
};

// GoogleTest finds this overload by the argument's type and prints the label; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.label; }

class RecipeHtmlNode : public testing::TestWithParam<NodeCase> { };

TEST_P(RecipeHtmlNode, findsTheRecipeWhereverThePageKeepsIt)
{
    const ParsedRecipe r = RecipeParser::fromHtml(GetParam().html, kAddress);
    if (GetParam().title) {
        EXPECT_EQ(r.title, s(GetParam().title));
        // These nodes have neither ingredients nor steps, and a recipe read from structured data
        // still gives no warning about that.
        EXPECT_TRUE(r.warnings.isEmpty());
    } else {
        // The fallback shows itself twice: the title comes from the page's heading, and the body
        // text, having no ingredients or steps, leaves warnings.
        EXPECT_EQ(r.title, s("Page heading"));
        EXPECT_FALSE(r.warnings.isEmpty());
    }
}

// The first seven cases must find the node, past entries that are no maps ("stray", 7), past other
// types and past broken JSON. The cases without a title hold something close to a recipe that must
// not be taken, such as a lower-case type or a script that never closes.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeHtmlNode,
    testing::Values(NodeCase {"graph",
                        page({R"({"@context": "https://schema.org", "@graph": [
                            {"@type": "WebPage", "name": "The page"}, "stray",
                            {"@type": "Recipe", "name": "From the graph"}]})"}),
                        "From the graph"},
        NodeCase {"typeList", page({R"({"@type": ["NewsArticle", "Recipe"], "name": "Typed twice"})"}), "Typed twice"},
        NodeCase {"topLevelList",
            page({R"([{"@type": "Organization", "name": "Org"}, 7, {"@type": "Recipe", "name": "Second in list"}])"}),
            "Second in list"},
        NodeCase {"nestedGraph",
            page({R"({"@graph": [{"@graph": [{"@type": "Recipe", "name": "Deep"}]}]})"}), "Deep"},
        NodeCase {"laterScript", page({R"({"@type": "WebSite", "name": "Site"})", R"({"@type": "Recipe", "name": "Later"})"}),
            "Later"},
        NodeCase {"brokenJsonSkipped", page({R"({"@type": "Recipe", "name": "Broken",)", R"({"@type": "Recipe", "name": "Whole"})"}),
            "Whole"},
        NodeCase {"singleQuotedUpperCaseType",
            s("<SCRIPT id='ld' TYPE='Application/LD+JSON'>\n{\"@type\": \"Recipe\", \"name\": \"Shouted\"}\n</SCRIPT>"
              "<h1>Page heading</h1>"),
            "Shouted"},
        // Only "@type" and "@graph" are looked into.
        NodeCase {"recipeUnderOtherKey",
            page({R"({"@type": "WebPage", "mainEntity": {"@type": "Recipe", "name": "Hidden"}})"})},
        NodeCase {"typeOfOtherCase", page({R"({"@type": "recipe", "name": "Lower"})"})},
        NodeCase {"onlyBrokenJson", page({R"({"@type": "Recipe", "name": )"})},
        NodeCase {"unclosedScript", s("<h1>Page heading</h1><p><script type=\"application/ld+json\">{\"@type\": \"Recipe\"")}));

// The text is a raw JSON value with its own quotes, so a case can also be a list, a number or
// null. Minutes left empty mean that no duration may be read.
struct DurationCase {
    const char* text = "";
    std::optional<int> minutes {};
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.text; }

class RecipeHtmlDuration : public testing::TestWithParam<DurationCase> { };

TEST_P(RecipeHtmlDuration, countsHoursAndMinutesOnly)
{
    const std::string property = std::string(R"("prepTime": )") + GetParam().text;
    EXPECT_EQ(RecipeParser::fromHtml(recipeWith(property.c_str()), kAddress).prepMinutes, GetParam().minutes);
}

// A list counts by its first entry, so PT20M before PT5M gives 20. A duration with days is refused
// as a whole instead of giving the 120 minutes of its hours, zero minutes count as none, and an
// hour count too large for an int gives nothing instead of overflowing.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeHtmlDuration,
    testing::Values(DurationCase {R"("PT1H30M")", 90}, DurationCase {R"("PT45M")", 45}, DurationCase {R"("PT2H")", 120},
        DurationCase {R"("pt10m")", 10}, DurationCase {R"(["PT20M", "PT5M"])", 20}, DurationCase {R"("PT0M")"},
        DurationCase {R"("P1DT2H")"}, DurationCase {R"("PT30S")"}, DurationCase {R"("")"},
        DurationCase {R"("20 minutes")"}, DurationCase {"25"}, DurationCase {"null"},
        DurationCase {R"("PT99999999999999999999H")"}));

// The default of 4 is also what the parser gives when it can read no number, so a case expecting 4
// may have found nothing.
struct YieldCase {
    const char* json = "";
    int servings = 4;
};

void PrintTo(const YieldCase& c, std::ostream* os) { *os << c.json; }

class RecipeHtmlYield : public testing::TestWithParam<YieldCase> { };

TEST_P(RecipeHtmlYield, takesTheFirstRunOfDigits)
{
    const std::string property = std::string(R"("recipeYield": )") + GetParam().json;
    EXPECT_EQ(RecipeParser::fromHtml(recipeWith(property.c_str()), kAddress).servings, GetParam().servings);
}

// "Serves 2-3" stops at the dash and gives 2, and the map gives its 3. Twenty nines do not fit an
// int, so that yield falls back to 4, as do the empty list, null and the text without digits.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeHtmlYield,
    testing::Values(YieldCase {R"("4 servings")", 4}, YieldCase {R"(["8", "8 portions"])", 8},
        YieldCase {R"("Makes about a dozen")", 4}, YieldCase {"6", 6}, YieldCase {R"("Serves 2-3")", 2},
        YieldCase {"[]", 4}, YieldCase {"null", 4}, YieldCase {R"({"value": 3})", 3},
        YieldCase {R"("99999999999999999999")", 4}));

TEST(RecipeHtmlParser, readsStepsFromSectionsAtAnyDepth)
{
    // Steps are gathered in page order through nested sections. The traps are an empty text beside
    // a name, a section whose items are no list, a map without a type, a type given as a list, and
    // entries that are a number or null.
    const ParsedRecipe r = RecipeParser::fromHtml(recipeWith(R"("recipeInstructions": [
        {"@type": "HowToSection", "name": "Dough", "itemListElement": [
            {"@type": "HowToStep", "text": " Mix the flour. "},
            {"@type": "HowToStep", "name": "Knead it."},
            {"@type": "HowToStep", "text": "", "name": "Not used"},
            {"@type": "HowToSection", "itemListElement": [{"@type": "HowToStep", "text": ["Rest it.", "x"]}, "Shape it."]}]},
        {"@type": "HowToSection", "name": "Bake", "itemListElement": "not a list"},
        {"text": "No type"}, {"@type": ["HowToStep"], "text": "Type as a list"}, 42, null,
        {"@type": "HowToStep", "text": "Bake it."}])"),
        kAddress);
    // The first section gives four steps, two of them from the section inside it, where a plain
    // string counts as well as a HowToStep. A name stands in only when there is no text at all,
    // and section names never become steps.
    EXPECT_EQ(stepsOf(r), strs({s("Mix the flour."), s("Knead it."), s("Rest it."), s("Shape it."), s("Bake it.")}));

    // One text is one step, kept as the page wrote it.
    const ParsedRecipe whole = RecipeParser::fromHtml(recipeWith(R"("recipeInstructions": " Mix.\nBake. ")"), kAddress);
    EXPECT_EQ(stepsOf(whole), strs({s(" Mix.\nBake. ")}));
    // Odd shapes give nothing, and still no warning.
    const ParsedRecipe odd = RecipeParser::fromHtml(
        recipeWith(R"("recipeInstructions": {"@type": "HowToStep", "text": "Mix."}, "recipeIngredient": "1 egg")"),
        kAddress);
    // A step map outside a list and ingredients given as one text are both passed over.
    EXPECT_TRUE(odd.steps.empty());
    EXPECT_TRUE(odd.ingredients.empty());
    EXPECT_TRUE(odd.warnings.isEmpty());
    // The title shows that the recipe node was still used and the page's text was not read
    // instead.
    EXPECT_EQ(odd.title, s("Soup"));
}

TEST(RecipeHtmlParser, fallsBackToThePagesTextWithoutStructuredData)
{
    // The style rule and the script must vanish together with their contents. Otherwise "2
    // tracking pixels" would stand among the list items and could pass for an ingredient.
    const QString html = s(R"(<html><head><style>p { color: red; }</style>
        <script>document.write("<li>2 tracking pixels</li>")</script></head><body>
        <article><h1>Fish &amp; Chips</h1><p>Crisp &quot;proper&quot; chips&nbsp;&#8211; at home.</p>
        <p>Serves 2 &frac12; hungry people</p><p>Tags: Dinner</p><p>Cuisine: British</p>
        <h2>Ingredients</h2><ul><li>&frac12; kg potatoes</li><li>2 fillets cod</li></ul>
        <h2>Method</h2><ol><li>Cut the potatoes &amp;lt;1 cm thick.</li><li>Fry.</li></ol>
        <h2>Notes</h2><p>Use beef dripping.</p></article></body></html>)");
    const ParsedRecipe r = RecipeParser::fromHtml(html, kAddress);
    EXPECT_EQ(r.title, s("Fish & Chips"));
    EXPECT_EQ(r.description, s("Crisp \"proper\" chips \u2013 at home."));
    // "Serves 2 ½" gives a whole 2; the fraction does not reach the count.
    EXPECT_EQ(r.servings, 2);
    ASSERT_EQ(r.ingredients.size(), 2u);
    // The entity becomes the character ½ before the amount is read, so the quantity is 0.5, which
    // a double holds exactly.
    EXPECT_EQ(r.ingredients[0].qty, 0.5);
    EXPECT_EQ(r.ingredients[0].unit, s("kg"));
    EXPECT_EQ(r.ingredients[1].unit, s("fillet"));
    // "&amp;" goes first, so what the page escaped twice ends unescaped.
    EXPECT_EQ(stepsOf(r), strs({s("Cut the potatoes <1 cm thick."), s("Fry.")}));
    EXPECT_EQ(r.source, kAddress);
    // The page has tags, a cuisine and notes, but a web page's text does not pass them on to the
    // recipe.
    EXPECT_TRUE(r.tags.isEmpty());
    EXPECT_EQ(r.cuisineType, std::nullopt);
    EXPECT_EQ(r.notes, std::nullopt);
    // With both ingredients and steps found, even the advice to check plain text is left out.
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(RecipeHtmlParser, warnsThatPlainTextNeedsReview)
{
    // The paragraph with the entities follows the ingredient list with no heading in between, so
    // it is read as the last ingredient.
    const ParsedRecipe noSteps = RecipeParser::fromHtml(
        s("<h1>Salad</h1><h2>Ingredients</h2><ul><li>1 lettuce</li></ul><p>&copy; 2026 &#169;</p>"), kAddress);
    EXPECT_EQ(strs(noSteps.warnings),
        strs({s("No method steps detected. Check the source format."), s("Parsed from plain text — review carefully.")}));
    // Unlisted entities stay as written.
    EXPECT_EQ(noSteps.ingredients.back().name, s("&copy; 2026 &#169;"));

    // An empty page is no error: it gives a recipe without a title, and the warnings keep a fixed
    // order with the review advice last.
    const ParsedRecipe nothing = RecipeParser::fromHtml(QString(), kAddress);
    EXPECT_EQ(strs(nothing.warnings),
        strs({s("No ingredients detected. Check the source format."), s("No method steps detected. Check the source format."),
            s("Parsed from plain text — review carefully.")}));
    EXPECT_EQ(nothing.title, std::nullopt);
    EXPECT_EQ(nothing.source, kAddress);

    // Markup that never closes reads as text, without a crash.
    const ParsedRecipe torn = RecipeParser::fromHtml(s("<div><h1>Torn<p>1 egg<style>x{"), kAddress);
    // The paragraph tag still ends the heading's line. The style element has no end, so only its
    // tag goes and its "x{" sticks to the egg.
    EXPECT_EQ(torn.title, s("Torn"));
    ASSERT_EQ(torn.ingredients.size(), 1u);
    EXPECT_EQ(torn.ingredients[0].name, s("Eggx{"));
}

TEST(RecipeHtmlParser, survivesHostileStructure)
{
    // Nested deeper than the JSON reader takes: skipped like broken JSON.
    const QString tooDeep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    EXPECT_EQ(RecipeParser::fromHtml(page({tooDeep.toUtf8().constData()}), kAddress).title, s("Page heading"));

    // Graphs and sections nested as deep as the reader allows are followed.
    QString graph = s(R"({"@type": "Recipe", "name": "Bottom", "recipeInstructions": [)");
    // Each level opens a map and a list, so 200 graphs, 200 sections and the recipe's own pair
    // nest 802 deep.
    const int depth = 200;
    for (int i = 0; i < depth; ++i)
        graph += s(R"({"@type": "HowToSection", "itemListElement": [)");
    graph += s(R"("Stir.")");
    for (int i = 0; i < depth; ++i)
        graph += s("]}");
    graph += s("]}");
    // This loop wraps the text from the outside, which leaves the recipe at the very bottom of the
    // graphs.
    for (int i = 0; i < depth; ++i)
        graph = s(R"({"@graph": [)") + graph + s("]}");
    const ParsedRecipe deep = RecipeParser::fromHtml(page({graph.toUtf8().constData()}), kAddress);
    EXPECT_EQ(deep.title, s("Bottom"));
    EXPECT_EQ(stepsOf(deep), strs({s("Stir.")}));

    // One enormous line of digits is read as no number at all.
    const ParsedRecipe digits = RecipeParser::parseText(s("Serves ") + QString(1 << 20, QLatin1Char('9')));
    // The line holds 1 << 20, or 1,048,576, nines after "Serves ", and the servings stay at the
    // default of 4.
    EXPECT_EQ(digits.servings, 4);
}

} // namespace

} // namespace recipe_html_parser_test
