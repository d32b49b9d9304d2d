// Reading a recipe web page: its schema.org Recipe when the page carries one
// as JSON-LD, else the page's text through the whole-text parser.
#include "app/features/cookbook/services/recipe_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace orvello {

namespace {

    constexpr auto kRecipeHtmlCi = QRegularExpression::CaseInsensitiveOption;
    // For the elements whose content runs over several lines.
    constexpr auto kRecipeHtmlCiAcrossLines =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

    // A value as one text, for the places that take whatever a page put
    // there: numbers without a trailing ".0", other shapes as compact JSON.
    QString recipeHtmlTextForm(const QJsonValue& value)
    {
        switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            if (number == double(qint64(number)) && std::abs(number) < 1e15)
                return QString::number(qint64(number));
            // FloatingPointShortest writes the fewest digits that read back as the same double, so
            // 0.1 comes out as "0.1" and not with a long tail.
            return QString::number(number, 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
        }
        return QStringLiteral("null");
    }

    // The trimmed text of a string, or of the first element when the value is an array. Only that
    // first element is tried: ["", "Soup"] gives none. Blank text, numbers and objects also give
    // none, so a value that is returned is not empty.
    std::optional<QString> recipeHtmlLdString(const QJsonValue& value)
    {
        if (value.isString()) {
            const QString text = value.toString().trimmed();
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        }
        if (value.isArray() && !value.toArray().isEmpty())
            return recipeHtmlLdString(value.toArray().first());
        return std::nullopt;
    }

    // Takes the first run of digits in the value, or in its first element when it is an array:
    // "4-6 servings" gives 4, and the JSON number 4 does too because it is searched as text. A
    // missing value, an empty array, text without digits and a number too large for int give none,
    // which leaves the default to recipeHtmlParseJsonLd.
    std::optional<int> recipeHtmlLdServings(const QJsonValue& value)
    {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        QJsonValue first = value;
        if (value.isArray()) {
            if (value.toArray().isEmpty())
                return std::nullopt;
            first = value.toArray().first();
        }
        const auto m = digits.match(recipeHtmlTextForm(first));
        if (!m.hasMatch())
            return std::nullopt;
        bool ok = false;
        const int count = m.captured(0).toInt(&ok);
        return ok ? std::optional<int>(count) : std::nullopt;
    }

    // "PT1H30M" as 90. Only hours and minutes right after the first "P"
    // count, so a duration that starts with days ("P1DT2H") or holds only
    // seconds ("PT30S") gives none.
    std::optional<int> recipeHtmlParseIsoDuration(const std::optional<QString>& text)
    {
        // Both groups are optional, so the pattern matches as soon as it meets a "P". In "P1DT2H"
        // it matches that letter alone and leaves both groups empty, which ends as a total of 0
        // below.
        static const QRegularExpression duration(QStringLiteral("PT?(?:(\\d+)H)?(?:(\\d+)M)?"), kRecipeHtmlCi);
        if (!text || text->isEmpty())
            return std::nullopt;
        const auto m = duration.match(text->toUpper());
        if (!m.hasMatch())
            return std::nullopt;
        // An absent group counts as 0, so "PT45M" is 0 hours and 45 minutes. A part above the int
        // range gives none; with both parts held to that range, the sum in qint64 cannot overflow.
        const auto part = [&m](int group) -> std::optional<qint64> {
            if (m.capturedLength(group) == 0)
                return 0;
            bool ok = false;
            const qint64 value = m.captured(group).toLongLong(&ok);
            return ok && value <= std::numeric_limits<int>::max() ? std::optional<qint64>(value) : std::nullopt;
        };
        const auto hours = part(1);
        const auto minutes = part(2);
        if (!hours || !minutes)
            return std::nullopt;
        const qint64 total = *hours * 60 + *minutes;
        // Zero means no usable duration, so "PT0M" gives none and not 0 minutes. The upper check
        // makes the narrowing to int lossless.
        if (total == 0 || total > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(total);
    }

    // Accepts "Recipe" alone or as a member of a list such as ["Recipe", "NewsArticle"]. The
    // comparison is exact, including case.
    bool recipeHtmlIsRecipeType(const QJsonValue& type)
    {
        const QString recipe = QStringLiteral("Recipe");
        if (type.isString())
            return type.toString() == recipe;
        return type.isArray() && type.toArray().contains(QJsonValue(recipe));
    }

    // Depth-first search: the node itself is tested before the members of its "@graph", and
    // members are taken in order, so the first recipe met wins. No property other than "@graph" is
    // followed.
    std::optional<QJsonObject> recipeHtmlFindRecipeNode(const QJsonObject& node)
    {
        if (recipeHtmlIsRecipeType(node.value(QStringLiteral("@type"))))
            return node;
        const QJsonValue graph = node.value(QStringLiteral("@graph"));
        if (!graph.isArray())
            return std::nullopt;
        for (const QJsonValue& member : graph.toArray()) {
            if (!member.isObject())
                continue;
            if (auto found = recipeHtmlFindRecipeNode(member.toObject()))
                return found;
        }
        return std::nullopt;
    }

    std::optional<QJsonObject> recipeHtmlExtractRecipeJsonLd(const QString& html)
    {
        // The lazy group stops at the nearest closing tag; a greedy one would run on to the last
        // script of the page and take everything between as one block of invalid JSON.
        static const QRegularExpression script(
            QStringLiteral("<script[^>]*type=[\"']application/ld\\+json[\"'][^>]*>(.*?)</script>"), kRecipeHtmlCiAcrossLines);
        auto scripts = script.globalMatch(html);
        while (scripts.hasNext()) {
            const QByteArray content = scripts.next().captured(1).trimmed().toUtf8();
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(content, &error);
            // A script the page got wrong is passed over: the next one, or
            // the page's text, may still hold the recipe.
            if (error.error != QJsonParseError::NoError)
                continue;
            QJsonArray candidates;
            if (document.isArray())
                candidates = document.array();
            else if (document.isObject())
                candidates.append(document.object());
            for (const QJsonValue& candidate : candidates) {
                if (!candidate.isObject())
                    continue;
                if (auto found = recipeHtmlFindRecipeNode(candidate.toObject()))
                    return found;
            }
        }
        return std::nullopt;
    }

    // Appends the steps under one instruction element, in document order. Plain strings and
    // HowToStep objects add at most one step each; a HowToSection recurses into its elements, so
    // nested sections flatten into one list and their names are dropped. Anything else adds
    // nothing.
    void recipeHtmlExtractSteps(const QJsonValue& item, std::vector<QString>& steps)
    {
        if (item.isString()) {
            const QString text = item.toString().trimmed();
            if (!text.isEmpty())
                steps.push_back(text);
            return;
        }
        if (!item.isObject())
            return;
        const QJsonObject map = item.toObject();
        const QJsonValue type = map.value(QStringLiteral("@type"));
        if (type == QJsonValue(QStringLiteral("HowToStep"))) {
            // The presence of "text" decides, not its content: a HowToStep with a blank "text"
            // adds no step even when it has a name.
            const QString key = map.contains(QStringLiteral("text")) ? QStringLiteral("text") : QStringLiteral("name");
            if (const auto text = recipeHtmlLdString(map.value(key)))
                steps.push_back(*text);
        } else if (type == QJsonValue(QStringLiteral("HowToSection"))) {
            const QJsonValue elements = map.value(QStringLiteral("itemListElement"));
            if (elements.isArray()) {
                for (const QJsonValue& element : elements.toArray())
                    recipeHtmlExtractSteps(element, steps);
            }
        }
    }

    // Fills a recipe from a node that recipeHtmlFindRecipeNode accepted. Missing properties leave
    // their field unset or empty, except servings, which falls back to 4.
    ParsedRecipe recipeHtmlParseJsonLd(const QJsonObject& node, const QString& address)
    {
        ParsedRecipe recipe;
        recipe.title = recipeHtmlLdString(node.value(QStringLiteral("name")));
        recipe.description = recipeHtmlLdString(node.value(QStringLiteral("description")));
        recipe.servings = recipeHtmlLdServings(node.value(QStringLiteral("recipeYield"))).value_or(4);
        recipe.prepMinutes = recipeHtmlParseIsoDuration(recipeHtmlLdString(node.value(QStringLiteral("prepTime"))));
        recipe.cookMinutes = recipeHtmlParseIsoDuration(recipeHtmlLdString(node.value(QStringLiteral("cookTime"))));

        const QJsonValue ingredients = node.value(QStringLiteral("recipeIngredient"));
        if (ingredients.isArray()) {
            for (const QJsonValue& element : ingredients.toArray()) {
                QString line;
                // An ingredient given as an object is read by its name; otherwise the whole object
                // would reach the line parser as JSON text.
                if (element.isObject() && element.toObject().contains(QStringLiteral("name")))
                    line = recipeHtmlTextForm(element.toObject().value(QStringLiteral("name")));
                else
                    line = recipeHtmlTextForm(element);
                if (auto ingredient = RecipeParser::parseIngredientLine(line))
                    recipe.ingredients.push_back(std::move(*ingredient));
            }
        }

        const QJsonValue instructions = node.value(QStringLiteral("recipeInstructions"));
        if (instructions.isArray()) {
            for (const QJsonValue& element : instructions.toArray())
                recipeHtmlExtractSteps(element, recipe.steps);
        } else if (instructions.isString() && !instructions.toString().isEmpty()) {
            // Instructions given as a single string stay one step, neither split nor trimmed.
            recipe.steps.push_back(instructions.toString());
        }
        recipe.source = address;
        return recipe;
    }

    QString recipeHtmlToText(const QString& html)
    {
        static const QRegularExpression scripts(QStringLiteral("<script[^>]*>.*?</script>"), kRecipeHtmlCiAcrossLines);
        static const QRegularExpression styles(QStringLiteral("<style[^>]*>.*?</style>"), kRecipeHtmlCiAcrossLines);
        static const QRegularExpression blocks(
            QStringLiteral("<(?:br|p|div|h[1-6]|li|tr|section|article)[^>]*>"), kRecipeHtmlCi);
        static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
        static const QRegularExpression breaks(QStringLiteral("\\n{3,}"));
        // Only these: "&amp;" goes first, so "&amp;lt;" ends as "<".
        static const std::pair<QString, QString> entities[] {
            {QStringLiteral("&amp;"), QStringLiteral("&")},
            {QStringLiteral("&lt;"), QStringLiteral("<")},
            {QStringLiteral("&gt;"), QStringLiteral(">")},
            {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
            {QStringLiteral("&#39;"), QStringLiteral("'")},
            {QStringLiteral("&quot;"), QStringLiteral("\"")},
            {QStringLiteral("&#8211;"), QStringLiteral("\u2013")},
            {QStringLiteral("&#8212;"), QStringLiteral("\u2014")},
            {QStringLiteral("&frac12;"), QStringLiteral("\u00BD")},
            {QStringLiteral("&frac14;"), QStringLiteral("\u00BC")},
            {QStringLiteral("&frac34;"), QStringLiteral("\u00BE")},
        };
        QString text = html;
        // Scripts and styles go first, with their content; once the tags were stripped, their code
        // could no longer be told from the page's text.
        text.remove(scripts).remove(styles);
        // Opening block tags become line breaks before the remaining tags vanish, so the list
        // items "2 eggs" and "1 onion" end on two lines and not as "2 eggs1 onion".
        text.replace(blocks, QStringLiteral("\n"));
        text.remove(tags);
        // Entities are decoded only after the tags are gone; earlier, an escaped "<" in the text
        // could begin something the tag pattern removes.
        for (const auto& [entity, replacement] : entities)
            text.replace(entity, replacement);
        // Three or more line breaks in a row shrink to two, which keeps a single blank line
        // between blocks. Lines that hold spaces interrupt such a run.
        text.replace(breaks, QStringLiteral("\n\n"));
        return text.trimmed();
    }

} // namespace

// Structured data wins outright: once a recipe node is found the page's text is not read, even to
// fill fields the node lacks.
ParsedRecipe RecipeParser::fromHtml(const QString& html, const QString& address)
{
    if (const auto node = recipeHtmlExtractRecipeJsonLd(html))
        return recipeHtmlParseJsonLd(*node, address);

    ParsedRecipe text = parseText(recipeHtmlToText(html));
    ParsedRecipe recipe;
    recipe.title = text.title;
    recipe.description = text.description;
    recipe.servings = text.servings;
    recipe.prepMinutes = text.prepMinutes;
    recipe.cookMinutes = text.cookMinutes;
    recipe.difficulty = text.difficulty;
    recipe.ingredients = std::move(text.ingredients);
    recipe.steps = std::move(text.steps);
    // parseText receives only the text, so the address has to be set here.
    recipe.source = address;
    if (!text.warnings.isEmpty())
        recipe.warnings = text.warnings + QStringList {QStringLiteral("Parsed from plain text — review carefully.")};
    return recipe;
}

} // namespace orvello
