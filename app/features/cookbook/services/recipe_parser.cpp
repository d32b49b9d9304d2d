/*
 * Reads pasted recipe text with regular expressions into a ParsedRecipe, then converts that into a
 * Recipe. parseText settles the title from the first line with text, then walks the other lines
 * with the current section as its state; headers move the section on, and ingredient lines go
 * through parseIngredientLine, which takes off mark, amount, unit and notes in that order. The
 * alias table, fraction table and pattern set are built on first use and shared read-only
 * afterwards. Text that cannot be read is not an error: parseText adds warnings to its result,
 * while the line and quantity readers return nullopt. toRecipe is the last step and gives ids and
 * positions.
 */
#include "app/features/cookbook/services/recipe_parser.h"

#include "app/features/cookbook/services/recipe_unit_service.h"
#include "app/shared/utils/clock.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace orvello {

namespace {

    using RecipeParserRx = QRegularExpression;
    constexpr auto kRecipeParserCi = QRegularExpression::CaseInsensitiveOption;

    // Each alias with its canonical unit, longest alias first.
    const std::vector<std::pair<QString, QString>>& recipeParserAliasesLongestFirst()
    {
        // Built once, on the first call. Aliases must be written in lower case, because the
        // readers lower the recipe's text before comparing it with them.
        static const std::vector<std::pair<QString, QString>> aliases = [] {
            // Some plurals are canonical units of their own: "cloves" stays "cloves", while "cups"
            // is folded into "cup".
            const std::vector<std::pair<QString, QStringList>> table {
                {QStringLiteral("tbsp"), {"tablespoons", "tablespoon", "tbsps", "tbsp", "tbs"}},
                {QStringLiteral("tsp"), {"teaspoons", "teaspoon", "tsps", "tsp"}},
                {QStringLiteral("fl oz"), {"fluid ounces", "fluid ounce", "fl. oz.", "fl. oz", "fl oz", "floz"}},
                {QStringLiteral("ml"), {"millilitres", "milliliters", "millilitre", "milliliter", "ml"}},
                {QStringLiteral("l"), {"litres", "liters", "litre", "liter", "l"}},
                {QStringLiteral("cup"), {"cups", "cup"}},
                {QStringLiteral("pint"), {"pints", "pint"}},
                {QStringLiteral("quart"), {"quarts", "quart"}},
                {QStringLiteral("gallon"), {"gallons", "gallon"}},
                {QStringLiteral("kg"), {"kilograms", "kilogram", "kilogrammes", "kilogramme", "kg"}},
                {QStringLiteral("g"), {"grams", "gram", "grammes", "gramme", "g"}},
                {QStringLiteral("mg"), {"milligrams", "milligram", "mg"}},
                {QStringLiteral("oz"), {"ounces", "ounce", "oz"}},
                {QStringLiteral("lb"), {"pounds", "pound", "lbs", "lb"}},
                {QStringLiteral("cloves"), {"cloves"}},
                {QStringLiteral("clove"), {"clove"}},
                {QStringLiteral("slices"), {"slices"}},
                {QStringLiteral("slice"), {"slice"}},
                {QStringLiteral("can"), {"cans", "can"}},
                {QStringLiteral("tin"), {"tins", "tin"}},
                {QStringLiteral("bunch"), {"bunches", "bunch"}},
                {QStringLiteral("sprigs"), {"sprigs"}},
                {QStringLiteral("sprig"), {"sprig"}},
                {QStringLiteral("pinch"), {"pinches", "pinch"}},
                {QStringLiteral("dash"), {"dashes", "dash"}},
                {QStringLiteral("handful"), {"handfuls", "handful"}},
                {QStringLiteral("piece"), {"pieces", "piece"}},
                {QStringLiteral("sheet"), {"sheets", "sheet"}},
                {QStringLiteral("stick"), {"sticks", "stick"}},
                {QStringLiteral("knob"), {"knobs", "knob"}},
                {QStringLiteral("packet"), {"packets", "packet"}},
                {QStringLiteral("whole"), {"whole"}},
                {QStringLiteral("head"), {"heads", "head"}},
                {QStringLiteral("stalk"), {"stalks", "stalk"}},
                {QStringLiteral("rasher"), {"rashers", "rasher"}},
                {QStringLiteral("fillet"), {"fillets", "fillet"}},
                {QStringLiteral("portion"), {"portions", "portion"}},
                {QStringLiteral("drop"), {"drops", "drop"}},
                {QStringLiteral("sachet"), {"sachets", "sachet"}},
            };
            std::vector<std::pair<QString, QString>> rows;
            for (const auto& [canonical, names] : table) {
                for (const QString& alias : names)
                    rows.emplace_back(alias, canonical);
            }
            // Longer aliases have to be tried first: with "fl. oz" ahead of "fl. oz.", the text
            // "fl. oz. milk" would leave ". milk" as the name. The stable sort keeps table order
            // among aliases of equal length.
            std::stable_sort(rows.begin(), rows.end(),
                [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
            return rows;
        }();
        return aliases;
    }

    const std::vector<std::pair<QChar, double>>& recipeParserVulgarFractions()
    {
        // A fraction character missing from this table stays in the text as it is, and no amount
        // pattern reads it.
        static const std::vector<std::pair<QChar, double>> fractions {
            {QChar(0x00BC), 0.25},
            {QChar(0x00BD), 0.5},
            {QChar(0x00BE), 0.75},
            {QChar(0x2153), 1.0 / 3.0},
            {QChar(0x2154), 2.0 / 3.0},
            {QChar(0x215B), 0.125},
            {QChar(0x215C), 0.375},
            {QChar(0x215D), 0.625},
            {QChar(0x215E), 0.875},
            {QChar(0x2159), 1.0 / 6.0},
            {QChar(0x215A), 5.0 / 6.0},
            {QChar(0x2155), 0.2},
            {QChar(0x2156), 0.4},
            {QChar(0x2157), 0.6},
            {QChar(0x2158), 0.8},
        };
        return fractions;
    }

    // A list mark before an ingredient line: "-", "•", "*", "–" or "·".
    const RecipeParserRx& recipeParserIngredientBullet()
    {
        // The "-" stands first in the class so that it means itself and not a range. The blank
        // after the mark may be missing: "-2 eggs" becomes "2 eggs".
        static const RecipeParserRx bullet(QStringLiteral("^[-\u2022*\u2013\u00B7]\\s*"));
        return bullet;
    }

    // A fraction's value as the text it is replaced by: "0.3333", "0.125".
    QString recipeParserFmtFrac(double value)
    {
        if (value == std::trunc(value))
            return QString::number(static_cast<qint64>(value));
        QString text = QString::number(value, 'f', 4);
        // Four decimals were asked for, so the text has a point and this loop cannot eat zeros of
        // the whole part: "0.5000" ends as "0.5".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }

    // Patterns that spell a single blank, such as those in parseQuantity, rely on this having run
    // first. It works on a copy, since replace changes the string in place.
    QString recipeParserCollapse(const QString& text)
    {
        static const RecipeParserRx blanks(QStringLiteral("\\s+"));
        return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
    }

    // Each vulgar fraction becomes its decimal between blanks, so "1½"
    // reads as a whole number and a decimal part.
    QString recipeParserSpellFractions(const QString& text)
    {
        // The blanks around the decimal keep it apart from its neighbours: "1½" becomes "1 0.5 ",
        // later summed to 1.5, where plain substitution would give "10.5". The surplus blanks are
        // left for the caller to collapse.
        QString out;
        out.reserve(text.size() + 8);
        for (const QChar c : text) {
            const auto& fractions = recipeParserVulgarFractions();
            const auto hit = std::find_if(fractions.begin(), fractions.end(), [c](const auto& f) { return f.first == c; });
            if (hit == fractions.end())
                out += c;
            else
                out += QLatin1Char(' ') + recipeParserFmtFrac(hit->second) + QLatin1Char(' ');
        }
        return out;
    }

    double recipeParserNumber(const QString& digits) { return digits.toDouble(); }

    // An amount and the text left after it. qtyMax is set for a range alone, with qty as its low
    // end; when no form matched, both are empty and rest is the whole input.
    struct RecipeParserQty {
        std::optional<double> qty {};
        std::optional<double> qtyMax {};
        QString rest {};
    };

    // The amount at the start of `text`, by the first form that matches.
    RecipeParserQty recipeParserExtractQty(const QString& text)
    {
        // The forms are tried from the most specific to the least. Were the plain number tried
        // first, "1 1/2 cups" would give 1 and leave "1/2 cups" behind instead of giving 1.5.
        static const RecipeParserRx mixed(QStringLiteral("^(\\d+)\\s+(\\d+)\\s*/\\s*(\\d+)"));
        // Reads what recipeParserSpellFractions makes of a mixed number: "1 0.5 cup" is 1.5. The
        // second part must start with "0.", so two unrelated numbers such as "2 1.5" are not added
        // up.
        static const RecipeParserRx wholeAndDecimal(QStringLiteral("^(\\d+)\\s+(0\\.\\d+)(?!\\s*/\\s*\\d)"));
        // "2-3 eggs" and "2 to 3 eggs" give 2 and 3. The upper number has to end at a blank or at
        // the end of the text, so "1-1/2" is not taken as a range from 1 to 1.
        static const RecipeParserRx range(
            QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(?:[-\u2013\u2014]|\\bto\\b)\\s*(\\d+(?:\\.\\d+)?)(?=\\s|$)"));
        static const RecipeParserRx fraction(QStringLiteral("^(\\d+)\\s*/\\s*(\\d+)"));
        // The lookahead wants a blank, a comma or the end after the digits, so a name like "7up"
        // keeps its number.
        static const RecipeParserRx number(QStringLiteral("^(\\d+(?:\\.\\d+)?)(?=\\s|$|,)"));
        // The blank after the article is required, otherwise "apple" would lose its first letter
        // and count as 1.
        static const RecipeParserRx article(QStringLiteral("^(a|an)\\s+"), kRecipeParserCi);

        // What a lookahead checked is not part of the match, so it stays in the remaining text.
        const auto after = [&text](const QRegularExpressionMatch& m) { return text.mid(m.capturedEnd()).trimmed(); };
        if (const auto m = mixed.match(text); m.hasMatch()) {
            // "1 1/0" is no amount of anything: the next forms read it.
            const double c = recipeParserNumber(m.captured(3));
            if (c > 0)
                return {recipeParserNumber(m.captured(1)) + recipeParserNumber(m.captured(2)) / c, std::nullopt, after(m)};
        }
        if (const auto m = wholeAndDecimal.match(text); m.hasMatch())
            return {recipeParserNumber(m.captured(1)) + recipeParserNumber(m.captured(2)), std::nullopt, after(m)};
        if (const auto m = range.match(text); m.hasMatch())
            return {recipeParserNumber(m.captured(1)), recipeParserNumber(m.captured(2)), after(m)};
        if (const auto m = fraction.match(text); m.hasMatch()) {
            const double b = recipeParserNumber(m.captured(2));
            // A zero denominator falls through instead of dividing. "1/0 cup" then matches no
            // later form either and comes back without an amount, its text untouched.
            if (b > 0)
                return {recipeParserNumber(m.captured(1)) / b, std::nullopt, after(m)};
        }
        if (const auto m = number.match(text); m.hasMatch())
            return {recipeParserNumber(m.captured(1)), std::nullopt, after(m)};
        if (const auto m = article.match(text); m.hasMatch())
            return {1.0, std::nullopt, after(m)};
        return {std::nullopt, std::nullopt, text};
    }

    // Tells whether a unit alias runs on into a longer word or number. Blanks, points and commas
    // end the alias.
    bool recipeParserIsAsciiAlnum(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    }

    // The unit at the start of `rest` and what follows it; "3 large eggs"
    // keeps "large" whole, since a letter follows the alias "l".
    std::pair<std::optional<QString>, QString> recipeParserExtractUnit(const QString& rest)
    {
        // The first alias that fits wins, which is why the table's order matters. No amount is
        // needed before it, so "Pinch of salt" still yields the unit "pinch".
        for (const auto& [alias, canonical] : recipeParserAliasesLongestFirst()) {
            if (rest.size() < alias.size() || rest.left(alias.size()).toLower() != alias)
                continue;
            if (rest.size() > alias.size() && recipeParserIsAsciiAlnum(rest.at(alias.size())))
                continue;
            // The canonical unit is returned, not the wording found: "Tablespoons sugar" gives
            // "tbsp" and "sugar".
            return {canonical, rest.mid(alias.size()).trimmed()};
        }
        return {std::nullopt, rest};
    }

} // namespace

// Joins the parts that are present, and an absent part takes its separator with it: unit "cup",
// name "Flour", notes "sifted" and the optional flag give "cup Flour, sifted (optional)". The
// upper amount is looked at only when there is a lower one.
QString ParsedIngredient::displaySummary() const
{
    QString text;
    if (qty) {
        text += RecipeUnitService::fmtQty(*qty);
        if (qtyMax)
            text += QStringLiteral("\u2013") + RecipeUnitService::fmtQty(*qtyMax);
        text += QLatin1Char(' ');
    }
    if (unit && !unit->isEmpty())
        text += *unit + QLatin1Char(' ');
    text += name;
    if (notes && !notes->isEmpty())
        text += QStringLiteral(", ") + *notes;
    if (optional)
        text += QStringLiteral(" (optional)");
    return text.trimmed();
}

RecipeIngredient ParsedIngredient::toRecipeIngredient(int index) const
{
    RecipeIngredient ingredient;
    // The clock is read anew for each ingredient, and several can fall in the same millisecond.
    // The index appended as text keeps their ids apart within one recipe, so callers must pass a
    // different index for each.
    ingredient.id = QString::number(Clock::now().toMSecsSinceEpoch() * 1000) + QString::number(index);
    ingredient.quantity = qty;
    ingredient.unit = unit;
    ingredient.ingredientName = name;
    ingredient.prep = notes;
    ingredient.optional = optional;
    ingredient.section = section;
    ingredient.sortOrder = index;
    // originalText is put together again from the parsed parts, so it shows the canonical unit and
    // not the wording of the pasted line. The upper end of a range is not part of it.
    QStringList parts;
    if (qty)
        parts << RecipeUnitService::fmtQty(*qty);
    if (unit && !unit->isEmpty())
        parts << *unit;
    parts << (notes ? name + QStringLiteral(", ") + *notes : name);
    ingredient.originalText = parts.join(QLatin1Char(' ')).trimmed();
    return ingredient;
}

std::optional<ParsedIngredient> RecipeParser::parseIngredientLine(
    const QString& line, const std::optional<QString>& section)
{
    // A blank must follow the mark, so "1. 2 eggs" loses its list number while "1.5 cups" keeps
    // its amount.
    static const RecipeParserRx listNumber(QStringLiteral("^\\d+[.)]\\s+"));
    // Matches a pack size in brackets, such as "(400g)" or "(about 400 g)". It takes whole numbers
    // and these short units, so other bracketed text stays in the line.
    static const RecipeParserRx bracketedAmount(
        QStringLiteral("\\(\\s*(?:about|approx\\.?|roughly|approximately)?\\s*\\d+\\s*(?:g|kg|ml|l|oz|lb)\\s*\\)"),
        kRecipeParserCi);
    static const RecipeParserRx optionalMarker(QStringLiteral("\\(optional\\)"), kRecipeParserCi);
    static const RecipeParserRx leadingOf(QStringLiteral("^of\\s+"), kRecipeParserCi);
    static const RecipeParserRx optionalWord(QStringLiteral("\\boptional\\b"), kRecipeParserCi);
    static const RecipeParserRx edgeCommas(QStringLiteral("^[,\\s]+|[,\\s]+$"));

    QString text = line.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The bullet goes before the list number because both patterns are tied to the start of the
    // line: "- 1. Flour" loses first one, then the other.
    text.remove(recipeParserIngredientBullet());
    text.remove(listNumber);
    // Fractions are spelled out before the amount is read, since the amount patterns know digits
    // and not fraction characters. Collapsing also removes the leading blank of a spelled "½",
    // which would defeat patterns tied to the start.
    text = recipeParserCollapse(recipeParserSpellFractions(text));
    // Cutting out a bracket leaves a blank on either side of it, hence the second collapse: "1 can
    // (400g) tomatoes" becomes "1 can tomatoes".
    text = recipeParserCollapse(QString(text).remove(bracketedAmount));

    ParsedIngredient parsed;
    // Taken out before the amount and unit are read, so the marker does not end up in the name or
    // the notes.
    if (text.contains(optionalMarker)) {
        parsed.optional = true;
        text = text.remove(optionalMarker).trimmed();
    }

    RecipeParserQty amount = recipeParserExtractQty(text);
    parsed.qty = amount.qty;
    parsed.qtyMax = amount.qtyMax;
    auto [unit, rest] = recipeParserExtractUnit(amount.rest);
    parsed.unit = unit;

    // Drops the joining word that a unit leaves behind: "2 cups of flour" has "of flour" here and
    // keeps "flour".
    QString name = rest.trimmed().remove(leadingOf);
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    // The first comma divides name from notes, and later commas stay in the notes. A comma at
    // position 0 has no name before it, so the text is then not divided.
    if (comma > 0) {
        QString notes = name.mid(comma + 1).trimmed();
        name = name.left(comma).trimmed();
        if (!notes.isEmpty() && notes.contains(optionalWord)) {
            notes.remove(optionalWord);
            // Clears the separators that the removed word leaves at either end: "chopped,
            // optional" becomes "chopped, " and then "chopped". A note that said only "optional"
            // ends up empty and is not stored.
            notes.remove(edgeCommas);
            parsed.optional = true;
        }
        if (!notes.isEmpty())
            parsed.notes = notes;
    }
    name = name.trimmed();
    // An amount or unit alone is no ingredient: "2 cups" gives nullopt, which parseText has to
    // handle.
    if (name.isEmpty())
        return std::nullopt;
    // Only a name wholly in lower case gets a capital: "plain flour" becomes "Plain flour", while
    // a name with capitals of its own is kept as typed. The check above makes sure there is a
    // first character.
    if (name == name.toLower())
        name[0] = name.at(0).toUpper();
    parsed.name = name;
    parsed.section = section;
    return parsed;
}

// Reads a text that is an amount and nothing else; the patterns cover it from start to end, so "2
// cups", "2-3" and "-1" give nullopt. Accepted are a vulgar fraction with or without a whole
// number, "1 1/2", "1 0.5", "3/4" and a plain or decimal number.
std::optional<double> RecipeParser::parseQuantity(const QString& text)
{
    static const RecipeParserRx mixed(QStringLiteral("^(\\d+) (\\d+)\\s*/\\s*(\\d+)$"));
    static const RecipeParserRx wholeAndDecimal(QStringLiteral("^(\\d+) (0\\.\\d+)$"));
    static const RecipeParserRx fraction(QStringLiteral("^(\\d+)\\s*/\\s*(\\d+)$"));
    static const RecipeParserRx decimal(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));

    // Matches the empty text too, so that a fraction character standing alone passes.
    static const RecipeParserRx whole(QStringLiteral("^\\d*$"));

    const QString t = recipeParserCollapse(text);
    if (t.isEmpty())
        return std::nullopt;
    // "⅓" and "1⅓" at full precision, not as the four decimals a line's
    // fraction is spelled with.
    const auto& fractions = recipeParserVulgarFractions();
    // Taking the last character is allowed because the empty text has already returned.
    const QChar last = t.back();
    const auto vulgar = std::find_if(fractions.begin(), fractions.end(), [last](const auto& f) { return f.first == last; });
    if (vulgar != fractions.end()) {
        const QString before = t.chopped(1).trimmed();
        // Only whole digits may stand before the fraction character: "1 ½" leaves "1" and gives
        // 1.5, while "1.5½" is refused.
        if (!whole.match(before).hasMatch())
            return std::nullopt;
        return (before.isEmpty() ? 0.0 : recipeParserNumber(before)) + vulgar->second;
    }
    if (const auto m = mixed.match(t); m.hasMatch()) {
        const double c = recipeParserNumber(m.captured(3));
        // Unlike the line reader, which goes on to its next form, a zero denominator ends the
        // reading here: "1 1/0" is no quantity.
        if (c <= 0)
            return std::nullopt;
        return recipeParserNumber(m.captured(1)) + recipeParserNumber(m.captured(2)) / c;
    }
    if (const auto m = wholeAndDecimal.match(t); m.hasMatch())
        return recipeParserNumber(m.captured(1)) + recipeParserNumber(m.captured(2));
    if (const auto m = fraction.match(t); m.hasMatch()) {
        const double b = recipeParserNumber(m.captured(2));
        if (b <= 0)
            return std::nullopt;
        return recipeParserNumber(m.captured(1)) / b;
    }
    if (decimal.match(t).hasMatch())
        return recipeParserNumber(t);
    return std::nullopt;
}

namespace {

    // Where the walk in parseText currently is. It starts in intro and no step leads back there.
    enum class RecipeTextSection { intro, ingredients, instructions, notes, source };

    // Every pattern of the whole-text reading, compiled once: a pasted
    // recipe runs them over each of its lines.
    struct RecipeTextPatterns {
        // There is no end anchor, so a longer heading such as "Ingredients for the sauce" counts
        // as well. The method headers below work the same way.
        RecipeParserRx ingredientHeaders {
            QStringLiteral("^(ingredients?|you'?ll?\\s+need|what\\s+you'?ll?\\s+need|for\\s+(the\\s+)?recipe)"),
            kRecipeParserCi};
        RecipeParserRx instructionHeaders {
            QStringLiteral("^(instructions?|method|directions?|steps?|preparation|how\\s+to\\s+(make|cook|prepare)|to\\s+make)"),
            kRecipeParserCi};
        // Tied to both ends, so that a sentence starting with "Note" is not taken for the header.
        // The source header is held to the same rule, which leaves "Source: …" with text after it
        // to sourceLine.
        RecipeParserRx notesHeader {QStringLiteral("^notes?$"), kRecipeParserCi};
        RecipeParserRx sourceHeader {QStringLiteral("^source$"), kRecipeParserCi};
        // "Step 1: …" and "Step one of …" are steps, not the header "Step".
        RecipeParserRx stepWord {QStringLiteral("^steps?\\b"), kRecipeParserCi};
        // Servings, times and difficulty are searched for anywhere in the line, so "Prep: 10 mins,
        // Cook: 1 hour, Serves 4" fills three fields. The patterns from cuisine to sourceLine must
        // start the line.
        RecipeParserRx servings {
            QStringLiteral("(?:serves?|servings?|makes?|yield|portions?)[:\\s]+(\\d+)"), kRecipeParserCi};
        RecipeParserRx prep {
            QStringLiteral("prep(?:aration)?(?:\\s+time)?[:\\s]+(\\d+)\\s*(mins?|minutes?|hrs?|hours?)"), kRecipeParserCi};
        RecipeParserRx cook {
            QStringLiteral("cook(?:ing)?(?:\\s+time)?[:\\s]+(\\d+)\\s*(mins?|minutes?|hrs?|hours?)"), kRecipeParserCi};
        RecipeParserRx difficulty {QStringLiteral("(?:difficulty|level)[:\\s]+(easy|medium|hard)"), kRecipeParserCi};
        RecipeParserRx cuisine {QStringLiteral("^(?:base\\s+spirit|cuisine(?:\\s+type)?)[:\\s]+(.+)"), kRecipeParserCi};
        RecipeParserRx tags {QStringLiteral("^(?:type|tags?|meal\\s+type)[:\\s]+(.+)"), kRecipeParserCi};
        RecipeParserRx dietary {QStringLiteral("^dietary(?:\\s+flags?)?[:\\s]+(.+)"), kRecipeParserCi};
        RecipeParserRx sourceLine {QStringLiteral("^source[:\\s]+(.+)"), kRecipeParserCi};
        // Used for testing, where one mark after the digits is enough; stepNumber takes the whole
        // run of marks, so "Step 2: Whisk" is stripped to "Whisk" with its blank gone.
        RecipeParserRx stepPrefix {QStringLiteral("^(?:step\\s+)?\\d+[.):\\s]"), kRecipeParserCi};
        RecipeParserRx stepNumber {QStringLiteral("^(?:step\\s+)?\\d+[.):\\s]+"), kRecipeParserCi};
        RecipeParserRx stepBullet {QStringLiteral("^[-\u2022*]\\s*")};
        RecipeParserRx titleMarks {QStringLiteral("^#+\\s*")};
        // Takes the brackets off a placeholder-like value: "[e.g. Dinner]" becomes "Dinner".
        // Either bracket matches alone, because a bracketed list has been split at its commas by
        // then.
        RecipeParserRx tagBrackets {QStringLiteral("^\\[(?:e\\.?g\\.?\\s*)?|\\]$"), kRecipeParserCi};
    };

    const RecipeTextPatterns& recipeTextPatterns()
    {
        static const RecipeTextPatterns patterns;
        return patterns;
    }

    // A number of the text as a count; one too large for that is read as
    // no number rather than wrapping round.
    std::optional<int> recipeTextCount(const QString& digits, qint64 factor = 1)
    {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        // Comparing with the limit divided by the factor avoids overflow in the product: for hours
        // the factor is 60, so a count above 35791394 is refused. Callers pass bare digits and a
        // positive factor, so no lower limit is tested.
        if (!ok || value > std::numeric_limits<int>::max() / factor)
            return std::nullopt;
        return int(value * factor);
    }

    // Decides whether the first line with text is a header and not a title. Notes and source
    // headers are left out, so such a first line becomes the title.
    bool recipeTextIsHeaderLine(const RecipeTextPatterns& p, const QString& text)
    {
        return p.ingredientHeaders.match(text).hasMatch() || p.instructionHeaders.match(text).hasMatch();
    }

    // The number goes first, then a bullet behind it: "1. - Whisk" becomes "Whisk".
    QString recipeTextCleanStep(const QString& line)
    {
        const RecipeTextPatterns& p = recipeTextPatterns();
        return QString(line).remove(p.stepNumber).remove(p.stepBullet).trimmed();
    }

    // A guess for lines that come before any header: a leading digit or listed fraction, or a unit
    // word followed by a blank, as in "Pinch of salt".
    bool recipeTextLooksLikeIngredient(const QString& line)
    {
        static const QString leadingFractions = QStringLiteral("\u00BC\u00BD\u00BE\u2153\u2154\u215B\u215C\u215D\u215E");
        const QString text = QString(line).remove(recipeParserIngredientBullet());
        // A line holding just a bullet is empty by now and has no first character to look at.
        if (text.isEmpty())
            return false;
        const QChar first = text.front();
        if ((first >= QLatin1Char('0') && first <= QLatin1Char('9')) || leadingFractions.contains(first))
            return true;
        for (const auto& entry : recipeParserAliasesLongestFirst()) {
            const QString& alias = entry.first;
            if (text.size() > alias.size() && text.at(alias.size()).isSpace()
                && text.left(alias.size()).toLower() == alias)
                return true;
        }
        return false;
    }

    // Recognises a group heading inside the ingredients, such as "For the sauce:". The colon is
    // required, and the length limit and the number test keep sentences and counted lines like "2
    // eggs:" from becoming headings.
    bool recipeTextIsIngredientSubsection(const QString& line)
    {
        const RecipeTextPatterns& p = recipeTextPatterns();
        if (!line.endsWith(QLatin1Char(':')))
            return false;
        const QString before = line.chopped(1).trimmed();
        return before.size() <= 40 && !p.instructionHeaders.match(before).hasMatch() && !p.stepPrefix.match(line).hasMatch();
    }

    QString recipeTextNormaliseCuisine(const QString& text)
    {
        static const QStringList candidates {"Gin", "Vodka", "Rum", "Whisky", "Tequila / Mezcal", "Brandy / Cognac",
            "Wine-based", "Beer-based", "Non-alcoholic", "Other", "Asian", "British", "French", "Greek", "Indian",
            "International", "Italian", "Japanese", "Korean", "Mediterranean", "Mexican", "Middle Eastern", "American",
            "Chinese", "Spanish", "Thai", "Vietnamese", "Other"};
        const QString lower = text.toLower();
        // Looks for the candidate inside the text, and the first in list order wins: "Modern
        // British" becomes "British", and "Thai-Italian" becomes "Italian" because that stands
        // earlier. Reordering the list changes results. A text with no candidate in it is kept as
        // written.
        for (const QString& candidate : candidates) {
            if (lower.contains(candidate.toLower()))
                return candidate;
        }
        return text;
    }

    QString recipeTextNormaliseTag(const QString& text)
    {
        static const QStringList candidates {"Cocktail", "Mocktail", "Shooter", "Long Drink", "Punch / Batch",
            "Smoothie", "Other", "Breakfast", "Brunch", "Lunch", "Dinner", "Dessert", "Snack", "Soup", "Baking",
            "Salad", "Drinks", "Party Food", "Meal Prep"};
        const QString cleaned = QString(text).remove(recipeTextPatterns().tagBrackets).trimmed();
        if (cleaned.isEmpty())
            return cleaned;
        // Tags must equal a candidate apart from case, in contrast to cuisines: "dinner" becomes
        // "Dinner", but "Quick dinner" stays a tag of its own.
        for (const QString& candidate : candidates) {
            if (cleaned.compare(candidate, Qt::CaseInsensitive) == 0)
                return candidate;
        }
        return cleaned;
    }

    // Servings, times and difficulty of one line; false when the line names
    // none of them.
    bool recipeTextTakeMeta(const QString& line, ParsedRecipe& recipe)
    {
        const RecipeTextPatterns& p = recipeTextPatterns();
        // Every pattern is tried before deciding, because one line can carry several of these
        // values.
        const auto servings = p.servings.match(line);
        const auto prep = p.prep.match(line);
        const auto cook = p.cook.match(line);
        const auto difficulty = p.difficulty.match(line);
        if (!servings.hasMatch() && !prep.hasMatch() && !cook.hasMatch() && !difficulty.hasMatch())
            return false;
        if (servings.hasMatch()) {
            if (const auto n = recipeTextCount(servings.captured(1)))
                recipe.servings = *n;
        }
        // The unit's first letter decides: "2 hrs" gives 120, "45 mins" gives 45.
        const auto minutes = [](const QRegularExpressionMatch& m) {
            const bool hours = m.capturedView(2).startsWith(QLatin1Char('h'), Qt::CaseInsensitive);
            return recipeTextCount(m.captured(1), hours ? 60 : 1);
        };
        if (prep.hasMatch()) {
            // A number too large to count leaves the earlier value in place, yet the line is still
            // reported as taken. A later line with a usable number overwrites an earlier one.
            if (const auto n = minutes(prep))
                recipe.prepMinutes = n;
        }
        if (cook.hasMatch()) {
            if (const auto n = minutes(cook))
                recipe.cookMinutes = n;
        }
        if (difficulty.hasMatch()) {
            const QString word = difficulty.captured(1).toLower();
            recipe.difficulty = word.left(1).toUpper() + word.mid(1);
        }
        return true;
    }

    // Empty parts, as from "Lunch,,Dinner" or a trailing comma, are dropped; repeated values are
    // kept. normalise may be null, and the parts are then just trimmed.
    void recipeTextAppendSplit(const QString& text, QStringList& into, QString (*normalise)(const QString&))
    {
        for (const QString& part : text.split(QLatin1Char(','))) {
            const QString value = normalise ? normalise(part.trimmed()) : part.trimmed();
            if (!value.isEmpty())
                into.append(value);
        }
    }

} // namespace

ParsedRecipe RecipeParser::parseText(const QString& text)
{
    const RecipeTextPatterns& p = recipeTextPatterns();
    QString normalised = text;
    // The pair has to be replaced before the single "\r", or each Windows line end would turn into
    // two breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();

    ParsedRecipe recipe;
    // Stays at the end when the text is blank throughout; the walk below then does nothing, and
    // the result carries both warnings.
    qsizetype start = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        // A header as first line means there is no title. The walk starts on that same line, so
        // that it opens its section, or is read as a step if it is "Step 1: …".
        if (recipeTextIsHeaderLine(p, QString(lines.at(i)).remove(QLatin1Char(':')))) {
            start = i;
        } else {
            // A line of "#" marks alone names nothing: the recipe is then
            // untitled rather than titled "".
            const QString title = QString(lines.at(i)).remove(p.titleMarks).trimmed();
            if (!title.isEmpty())
                recipe.title = title;
            start = i + 1;
        }
        break;
    }

    RecipeTextSection section = RecipeTextSection::intro;
    std::optional<QString> subHeading;
    QStringList introLines;
    QStringList noteLines;
    bool cuisineSeen = false;

    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty())
            continue;

        // The header tests run on the line without its final colon, since the notes and source
        // patterns allow nothing after the word.
        QString headerText = line;
        if (headerText.endsWith(QLatin1Char(':')))
            headerText.chop(1);
        headerText = headerText.trimmed();
        const auto stepWord = p.stepWord.match(headerText);
        // True when text follows the word "step", which sends the line past the header tests:
        // "Step 1: Whisk" is kept as content, while "Steps:" opens the method.
        const bool worded = stepWord.hasMatch() && !QStringView(headerText).mid(stepWord.capturedEnd()).trimmed().isEmpty();
        if (!worded) {
            if (p.ingredientHeaders.match(headerText).hasMatch()) {
                section = RecipeTextSection::ingredients;
                // A new ingredient header ends the previous group, so the lines after it do not
                // inherit its heading.
                subHeading.reset();
                continue;
            }
            if (p.instructionHeaders.match(headerText).hasMatch()) {
                section = RecipeTextSection::instructions;
                continue;
            }
            if (p.notesHeader.match(headerText).hasMatch()) {
                section = RecipeTextSection::notes;
                continue;
            }
            if (p.sourceHeader.match(headerText).hasMatch()) {
                section = RecipeTextSection::source;
                continue;
            }
        }

        // Runs ahead of the section handling, so these values are found in whichever section they
        // stand, and the line is not also stored as an ingredient, step or note.
        if (recipeTextTakeMeta(line, recipe))
            continue;
        if (const auto m = p.cuisine.match(line); m.hasMatch()) {
            // The first cuisine line wins. Later ones are still skipped here so they do not land
            // in the current section.
            if (!cuisineSeen) {
                recipe.cuisineType = recipeTextNormaliseCuisine(m.captured(1).trimmed()).trimmed();
                cuisineSeen = true;
            }
            continue;
        }
        if (const auto m = p.tags.match(line); m.hasMatch()) {
            recipeTextAppendSplit(m.captured(1), recipe.tags, recipeTextNormaliseTag);
            continue;
        }
        if (const auto m = p.dietary.match(line); m.hasMatch()) {
            recipeTextAppendSplit(m.captured(1), recipe.dietaryFlags, nullptr);
            continue;
        }
        // Once a source is known, a further "Source: …" line is treated as ordinary text of its
        // section.
        if (!recipe.source) {
            if (const auto m = p.sourceLine.match(line); m.hasMatch()) {
                recipe.source = m.captured(1).trimmed();
                continue;
            }
        }

        switch (section) {
        case RecipeTextSection::intro:
            // This test comes before the step test, so a line starting with a digit opens the
            // ingredients; "Step 1: Whisk" is the form that opens the method from here. Either way
            // the section changes, and the following lines need no header.
            if (recipeTextLooksLikeIngredient(line)) {
                if (auto ingredient = parseIngredientLine(line))
                    recipe.ingredients.push_back(std::move(*ingredient));
                section = RecipeTextSection::ingredients;
            } else if (p.stepPrefix.match(line).hasMatch()) {
                recipe.steps.push_back(recipeTextCleanStep(line));
                section = RecipeTextSection::instructions;
            } else {
                introLines.append(line);
            }
            break;
        case RecipeTextSection::ingredients:
            // The heading is not an ingredient itself; it is remembered and passed as the section
            // of the lines that follow.
            if (recipeTextIsIngredientSubsection(line)) {
                subHeading = QString(line).remove(QLatin1Char(':')).trimmed();
            } else if (auto ingredient = parseIngredientLine(line, subHeading)) {
                recipe.ingredients.push_back(std::move(*ingredient));
            } else if (line.size() > 60) {
                // A long line with no ingredient in it is a method sentence
                // pasted without its header.
                recipe.steps.push_back(recipeTextCleanStep(line));
            }
            break;
        case RecipeTextSection::instructions:
            // One line is one step. Nothing but a header leaves this section, so a step that
            // starts like an ingredient stays a step.
            recipe.steps.push_back(recipeTextCleanStep(line));
            break;
        case RecipeTextSection::notes:
            noteLines.append(line);
            break;
        case RecipeTextSection::source:
            // Only the first line under the header is kept, and only if no "Source: …" line came
            // before it.
            if (!recipe.source)
                recipe.source = line;
            break;
        }
    }

    // The description is the first three intro lines joined into one; further intro lines are
    // dropped. Notes below keep their line breaks.
    if (!introLines.isEmpty())
        recipe.description = introLines.mid(0, 3).join(QLatin1Char(' '));
    if (!noteLines.isEmpty())
        recipe.notes = noteLines.join(QLatin1Char('\n'));
    // A missing part does not fail the reading: the caller gets what was found together with the
    // warning.
    if (recipe.ingredients.empty())
        recipe.warnings.append(QStringLiteral("No ingredients detected. Check the source format."));
    if (recipe.steps.empty())
        recipe.warnings.append(QStringLiteral("No method steps detected. Check the source format."));
    return recipe;
}

// Builds a new record for ownerId with version 1 and no cooking history. The warnings are not
// carried over, so a caller who wants to show them must take them from the ParsedRecipe.
Recipe ParsedRecipe::toRecipe(const QString& ownerId) const
{
    Recipe recipe;
    recipe.id = QString();
    recipe.ownerId = ownerId;
    recipe.title = title.value_or(QStringLiteral("Imported Recipe"));
    recipe.description = description;
    recipe.servings = servings;
    recipe.prepMinutes = prepMinutes;
    recipe.cookMinutes = cookMinutes;
    recipe.cuisineType = cuisineType;
    recipe.difficulty = difficulty;
    recipe.tags = tags;
    recipe.notes = notes;
    recipe.source = source;
    recipe.dietaryFlags = dietaryFlags;
    recipe.access = RecipeAccess {};
    recipe.version = 1;
    recipe.cookedCount = 0;
    recipe.createdAt = Clock::now();
    recipe.updatedAt.reset();
    recipe.ingredients.reserve(ingredients.size());
    // The position in the list becomes both the end of the ingredient's id and its sortOrder,
    // counted from 0.
    for (size_t i = 0; i < ingredients.size(); ++i)
        recipe.ingredients.push_back(ingredients[i].toRecipeIngredient(int(i)));
    // One instant for every step, told apart by position.
    const QString stamp = QString::number(recipe.createdAt.toMSecsSinceEpoch() * 1000);
    recipe.steps.reserve(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        RecipeStep step;
        // The position is appended as text, not added: with the same stamp in front, steps 0 and 1
        // differ in their last digit.
        step.id = stamp + QString::number(i);
        // The order shown for steps counts from 1, while the id above uses the position from 0.
        step.order = int(i) + 1;
        step.text = steps[i];
        recipe.steps.push_back(std::move(step));
    }
    return recipe;
}

} // namespace orvello
