/*
 * Keeps the ingredient list, the raw text of the form and the running edit, with no widget. The
 * setters store text as typed; addOrUpdate trims and parses it, writes or appends an ingredient,
 * and publish then emits listChanged and hands the whole list to onChanged. An edit is remembered
 * by ingredient id, together with the quantity as a number and as the text shown, and these three
 * are set and cleared together. The user's changes to the list go through publish, whereas reset
 * takes in a list from outside and only emits the signals.
 */
#include "app/features/cookbook/screens/ingredients_tab_state.h"

#include "app/features/cookbook/services/recipe_parser.h"
#include "app/features/cookbook/services/recipe_unit_service.h"
#include "app/features/cookbook/screens/recipe_editor_items.h"
#include "app/shared/utils/blank_trim.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A whole number without decimals, anything else with one decimal place:
// how the stored line and the list write a quantity.
QString ingredientsTabShortQuantity(double quantity)
{
    // 2.0 gives "2" and 0.333 gives "0.3"; the rounding affects only the text, not the stored
    // quantity.
    return quantity == std::trunc(quantity) ? QString::number(quantity, 'f', 0) : QString::number(quantity, 'f', 1);
}

} // namespace

IngredientsTabState::IngredientsTabState(std::vector<RecipeIngredient> items, OnChanged onChanged, QObject* parent)
    : QObject(parent)
    , items_(std::move(items))
    , onChanged_(std::move(onChanged))
{
}

// Everything is replaced before the first signal, because the listeners read the list and the form
// together. onChanged is not called, as the list comes from the caller.
void IngredientsTabState::reset(std::vector<RecipeIngredient> items)
{
    items_ = std::move(items);
    form_ = IngredientForm {};
    editingId_.reset();
    editingQuantityText_.clear();
    editingQuantity_.reset();
    quantityNotUnderstood_ = false;
    emit listChanged();
    emit formChanged();
}

// Looked up by id each time, so the edit follows its ingredient when rows move. None when nothing
// is edited or the id is no longer in the list.
std::optional<int> IngredientsTabState::editingIndex() const { return recipeEditorIndexOf(items_, editingId_); }

void IngredientsTabState::setQuantityText(const QString& text)
{
    form_.quantity = text;
    // Typing withdraws the complaint about the quantity. The signal is sent only then, which
    // spares a redraw of the form on every key.
    if (quantityNotUnderstood_) {
        quantityNotUnderstood_ = false;
        emit formChanged();
    }
}

// These setters emit nothing: the field that calls them already shows the new value.
void IngredientsTabState::setUnitText(const QString& text) { form_.unit = text; }
void IngredientsTabState::setNameText(const QString& text) { form_.name = text; }
void IngredientsTabState::setPrepText(const QString& text) { form_.prep = text; }
void IngredientsTabState::setOptional(bool optional) { form_.optional = optional; }

void IngredientsTabState::setSection(const std::optional<QString>& section)
{
    if (form_.section == section)
        return;
    form_.section = section;
    emit formChanged();
}

void IngredientsTabState::addNewSection(const QString& text)
{
    // Blank input changes nothing. A name that is already a choice is simply selected, since
    // availableSections lists it once.
    const std::optional<QString> section = trimmedTextOrNone(text);
    if (section)
        setSection(section);
}

// ---- the list as shown ----

bool IngredientsTabState::hasSections() const
{
    return std::any_of(items_.begin(), items_.end(), [](const RecipeIngredient& i) { return i.section.has_value(); });
}

// Sections in order of first appearance, with "no section" counting as one of them. Sections
// Sauce, none, Sauce give Sauce, then none.
std::vector<std::optional<QString>> IngredientsTabState::orderedSections() const
{
    std::vector<std::optional<QString>> sections;
    for (const RecipeIngredient& item : items_) {
        if (std::find(sections.begin(), sections.end(), item.section) == sections.end())
            sections.push_back(item.section);
    }
    return sections;
}

std::vector<int> IngredientsTabState::indexesForSection(const std::optional<QString>& section) const
{
    std::vector<int> indexes;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].section == section)
            indexes.push_back(int(i));
    }
    return indexes;
}

// Groups the rows by section without reordering the list. With items 0 and 2 in Sauce and item 1
// without a section, the result is a Sauce header, 0, 2, a header without a section, 1.
std::vector<IngredientEntry> IngredientsTabState::entries() const
{
    std::vector<IngredientEntry> entries;
    if (!hasSections()) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            entries.push_back(IngredientEntry {.isHeader = false, .section = std::nullopt, .index = int(i)});
        return entries;
    }
    for (const std::optional<QString>& section : orderedSections()) {
        entries.push_back(IngredientEntry {.isHeader = true, .section = section, .index = -1});
        for (int index : indexesForSection(section))
            entries.push_back(IngredientEntry {.isHeader = false, .section = section, .index = index});
    }
    return entries;
}

bool IngredientsTabState::canMoveUp(int index) const
{
    if (index < 0 || index >= int(items_.size()))
        return false;
    // The group contains at least the index itself, so it has a first element. An item first in
    // its section cannot go up even when items of other sections stand before it.
    const std::vector<int> group = indexesForSection(items_[std::size_t(index)].section);
    return group.front() != index;
}

bool IngredientsTabState::canMoveDown(int index) const
{
    if (index < 0 || index >= int(items_.size()))
        return false;
    const std::vector<int> group = indexesForSection(items_[std::size_t(index)].section);
    return group.back() != index;
}

// ---- form helpers ----

const QStringList& IngredientsTabState::builtInSections()
{
    static const QStringList sections {u"Main"_s, u"Marinade"_s, u"Sauce"_s, u"Relish"_s, u"Toppings"_s,
        u"On the Side"_s, u"Garnish"_s, u"Dressing"_s, u"Pastry / Base"_s, u"Other"_s};
    return sections;
}

// The order matters: the first eight words are what an empty unit field offers.
const QStringList& IngredientsTabState::unitWords()
{
    static const QStringList words {u"tsp"_s, u"tbsp"_s, u"fl oz"_s, u"cup"_s, u"cup (metric)"_s, u"ml"_s, u"l"_s,
        u"pint"_s, u"pint (UK)"_s, u"g"_s, u"kg"_s, u"oz"_s, u"lb"_s, u"mg"_s, u"pinch"_s, u"dash"_s, u"handful"_s,
        u"knob"_s, u"drizzle"_s, u"splash"_s, u"whole"_s, u"piece"_s, u"slice"_s, u"slices"_s, u"clove"_s,
        u"cloves"_s, u"sprig"_s, u"sprigs"_s, u"bunch"_s, u"can"_s, u"tin"_s, u"packet"_s, u"sheet"_s};
    return words;
}

QStringList IngredientsTabState::unitSuggestions(const QString& typed)
{
    const QStringList& words = unitWords();
    if (typed.isEmpty())
        return words.mid(0, 8);
    // Matches anywhere in the word and ignores case: "pin" finds "pint", "pint (UK)" and "pinch",
    // while "oz" finds "fl oz" and "oz".
    const QString needle = typed.toLower();
    QStringList matches;
    for (const QString& word : words) {
        if (word.toLower().contains(needle))
            matches.append(word);
    }
    return matches;
}

// No section first, then the built-in ones, those used in the list and finally the form's own,
// each once. The form's section is included so that a newly named one can be selected before an
// ingredient uses it. Names are compared exactly, so "sauce" would stand beside "Sauce".
std::vector<std::optional<QString>> IngredientsTabState::availableSections() const
{
    std::vector<std::optional<QString>> choices {std::nullopt};
    const auto add = [&choices](const QString& section) {
        if (std::find(choices.begin(), choices.end(), std::optional<QString>(section)) == choices.end())
            choices.emplace_back(section);
    };
    for (const QString& section : builtInSections())
        add(section);
    for (const RecipeIngredient& item : items_) {
        if (item.section)
            add(*item.section);
    }
    if (form_.section)
        add(*form_.section);
    return choices;
}

std::optional<double> IngredientsTabState::formQuantity() const
{
    const QString trimmed = form_.quantity.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // An edit whose quantity field was left as shown keeps the stored
    // number exactly.
    if (editingId_ && editingQuantity_ && trimmed == editingQuantityText_)
        return editingQuantity_;
    // None stands for an empty field as well as for text that gives no finite number; addOrUpdate
    // looks at the text to tell the two apart.
    const std::optional<double> quantity = RecipeParser::parseQuantity(trimmed);
    if (!quantity || !std::isfinite(*quantity))
        return std::nullopt;
    return quantity;
}

QStringList IngredientsTabState::conversionTargets() const
{
    const QString unit = form_.unit.trimmed();
    if (unit.isEmpty())
        return {};
    // The targets depend on the ingredient's name as well as the unit; a missing name is passed on
    // as none.
    return RecipeUnitService::targetUnitsFor(unit, trimmedTextOrNone(form_.name));
}

bool IngredientsTabState::canConvert() const
{
    return formQuantity().has_value() && !conversionTargets().isEmpty();
}

QString IngredientsTabState::quantityFieldText(std::optional<double> quantity)
{
    if (!quantity)
        return {};
    // The shortest text that reads back as the same number: 0.333 stays
    // 0.333, 2 is "2".
    return QString::number(*quantity, 'g', QLocale::FloatingPointShortest);
}

// Joins the parts that are present: 1.5, "cup", "onion" and "chopped" give "1.5 cup onion,
// chopped", and a name alone stays as it is.
QString IngredientsTabState::originalTextFor(std::optional<double> quantity, const std::optional<QString>& unit,
                                             const QString& name, const std::optional<QString>& prep)
{
    QStringList parts;
    if (quantity)
        parts.append(ingredientsTabShortQuantity(*quantity));
    if (unit)
        parts.append(*unit);
    parts.append(prep ? name + u", "_s + *prep : name);
    return parts.join(u' ');
}

// ---- changes ----

bool IngredientsTabState::addOrUpdate()
{
    const QString name = form_.name.trimmed();
    if (name.isEmpty())
        return false;
    const std::optional<double> quantity = formQuantity();
    // An empty quantity is allowed and stored as none; only typed text that yields no number is
    // refused.
    if (!quantity && !form_.quantity.trimmed().isEmpty()) {
        // Dropping what was typed would lose it without a word: the form
        // stays as it is and says why.
        quantityNotUnderstood_ = true;
        emit formChanged();
        return false;
    }
    const std::optional<QString> unit = trimmedTextOrNone(form_.unit);
    const std::optional<QString> prep = trimmedTextOrNone(form_.prep);
    const QString originalText = originalTextFor(quantity, unit, name, prep);

    // If the edited ingredient is no longer in the list there is no index, and the form is added
    // as a new ingredient.
    const std::optional<int> editing = editingIndex();
    if (editing) {
        // The id and the sort order are kept, so the updated ingredient remains the same one in
        // the same place.
        RecipeIngredient& item = items_[std::size_t(*editing)];
        item.ingredientName = name;
        item.quantity = quantity;
        item.unit = unit;
        item.prep = prep;
        item.optional = form_.optional;
        item.originalText = originalText;
        item.section = form_.section;
    } else {
        RecipeIngredient item;
        item.id = newId();
        item.quantity = quantity;
        item.unit = unit;
        item.ingredientName = name;
        item.prep = prep;
        item.optional = form_.optional;
        item.originalText = originalText;
        item.sortOrder = int(items_.size());
        item.section = form_.section;
        items_.push_back(std::move(item));
    }
    clearForm();
    publish();
    return true;
}

// Loads the ingredient into the form and replaces any edit already running. The shown quantity
// text is kept too, so that formQuantity can tell an untouched field from a changed one.
void IngredientsTabState::startEdit(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    const RecipeIngredient& item = items_[std::size_t(index)];
    editingId_ = item.id;
    editingQuantity_ = item.quantity;
    editingQuantityText_ = quantityFieldText(item.quantity);
    form_.name = item.ingredientName;
    form_.quantity = editingQuantityText_;
    form_.unit = item.unit.value_or(QString());
    form_.prep = item.prep.value_or(QString());
    form_.optional = item.optional;
    form_.section = item.section;
    quantityNotUnderstood_ = false;
    emit formChanged();
    // The list itself is the same, but its rows must mark the one being edited; onChanged is not
    // called.
    emit listChanged();
}

// Drops the form's text and the edit, then has the rows redrawn without the mark. No ingredient
// changed, so nothing is published.
void IngredientsTabState::cancelEdit()
{
    clearForm();
    emit listChanged();
}

void IngredientsTabState::remove(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    // The edit ends while its ingredient is still in the list; otherwise the form would keep the
    // text of a removed one.
    if (editingIndex() == index)
        cancelEdit();
    items_.erase(items_.begin() + index);
    publish();
}

void IngredientsTabState::moveUp(int index)
{
    if (canMoveUp(index))
        moveWithinSection(index, -1);
}

void IngredientsTabState::moveDown(int index)
{
    if (canMoveDown(index))
        moveWithinSection(index, 1);
}

// Requires that a neighbour exists in that direction, as moveUp and moveDown check first;
// otherwise the iterator would leave the group.
void IngredientsTabState::moveWithinSection(int index, int by)
{
    const std::vector<int> group = indexesForSection(items_[std::size_t(index)].section);
    const auto at = std::find(group.begin(), group.end(), index);
    // Swaps with the next item of the same section, however far away: with a section at 0 and 2,
    // moving 0 down swaps those two and leaves item 1 in place.
    std::swap(items_[std::size_t(index)], items_[std::size_t(*(at + by))]);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i].sortOrder = int(i);
    publish();
}

void IngredientsTabState::applyPaste(bool replace, std::vector<RecipeIngredient> toAdd)
{
    // Appending three lines to four existing ones numbers them 4, 5 and 6; replacing starts at 0.
    const int base = replace ? 0 : int(items_.size());
    if (replace)
        items_.clear();
    for (std::size_t i = 0; i < toAdd.size(); ++i) {
        toAdd[i].sortOrder = base + int(i);
        // Edits and links find an ingredient by its id, so a pasted line
        // never shares one with a line already there.
        const QString id = toAdd[i].id;
        const auto sameId = [&id](const RecipeIngredient& other) { return other.id == id; };
        // Only earlier pasted lines are compared, so the first of two equal ids keeps it and the
        // second gets a new one. All pasted lines are passed to newId, so ids further down count
        // as taken too.
        if (id.isEmpty() || std::any_of(items_.begin(), items_.end(), sameId)
            || std::any_of(toAdd.begin(), toAdd.begin() + std::ptrdiff_t(i), sameId))
            toAdd[i].id = newId(toAdd);
    }
    if (replace)
        items_ = std::move(toAdd);
    else
        items_.insert(items_.end(), std::make_move_iterator(toAdd.begin()), std::make_move_iterator(toAdd.end()));
    // The fields keep their text; only the edit ends.
    editingId_.reset();
    editingQuantity_.reset();
    editingQuantityText_.clear();
    emit formChanged();
    publish();
}

// Changes only the form. A running edit stays open, and the new quantity is parsed from its
// formatted text on submit.
void IngredientsTabState::applyConversion(double quantity, const QString& unit)
{
    form_.quantity = RecipeUnitService::fmtQty(quantity);
    form_.unit = unit;
    quantityNotUnderstood_ = false;
    emit formChanged();
}

// The section is kept on purpose of the flow: the next ingredient added goes into the same one.
// Only reset clears it.
void IngredientsTabState::clearForm()
{
    form_.quantity.clear();
    form_.unit.clear();
    form_.name.clear();
    form_.prep.clear();
    form_.optional = false;
    editingId_.reset();
    editingQuantity_.reset();
    editingQuantityText_.clear();
    quantityNotUnderstood_ = false;
    emit formChanged();
}

// The view is told first and the owner's callback, which may be empty, second; the list must be
// complete before this is called.
void IngredientsTabState::publish()
{
    emit listChanged();
    if (onChanged_)
        onChanged_(items_);
}

QString IngredientsTabState::newId(const std::vector<RecipeIngredient>& alsoTaken)
{
    return recipeEditorNewId(lastId_, items_, alsoTaken);
}

} // namespace orvello
