#include "app/features/cookbook/screens/ingredients_tab_state.h"

namespace orvello {

IngredientsTabState::IngredientsTabState(std::vector<RecipeIngredient> items, OnChanged onChanged, QObject* parent)
    : QObject(parent), items_(std::move(items)), onChanged_(std::move(onChanged)) {}
void IngredientsTabState::reset(std::vector<RecipeIngredient> items) { items_ = std::move(items); }
std::optional<int> IngredientsTabState::editingIndex() const { return std::nullopt; }
void IngredientsTabState::setQuantityText(const QString& text) { form_.quantity = text; }
void IngredientsTabState::setUnitText(const QString& text) { form_.unit = text; }
void IngredientsTabState::setNameText(const QString& text) { form_.name = text; }
void IngredientsTabState::setPrepText(const QString& text) { form_.prep = text; }
void IngredientsTabState::setOptional(bool optional) { form_.optional = optional; }
void IngredientsTabState::setSection(const std::optional<QString>& section) { form_.section = section; }
void IngredientsTabState::addNewSection(const QString&) {}
bool IngredientsTabState::hasSections() const { return false; }
std::vector<std::optional<QString>> IngredientsTabState::orderedSections() const { return {}; }
std::vector<int> IngredientsTabState::indexesForSection(const std::optional<QString>&) const { return {}; }
std::vector<IngredientEntry> IngredientsTabState::entries() const { return {}; }
bool IngredientsTabState::canMoveUp(int) const { return false; }
bool IngredientsTabState::canMoveDown(int) const { return false; }
const QStringList& IngredientsTabState::builtInSections() { static const QStringList s; return s; }
const QStringList& IngredientsTabState::unitWords() { static const QStringList s; return s; }
QStringList IngredientsTabState::unitSuggestions(const QString&) { return {}; }
std::vector<std::optional<QString>> IngredientsTabState::availableSections() const { return {}; }
std::optional<double> IngredientsTabState::formQuantity() const { return std::nullopt; }
QStringList IngredientsTabState::conversionTargets() const { return {}; }
bool IngredientsTabState::canConvert() const { return false; }
QString IngredientsTabState::quantityFieldText(std::optional<double>) { return {}; }
QString IngredientsTabState::originalTextFor(std::optional<double>, const std::optional<QString>&, const QString&,
                                             const std::optional<QString>&) { return {}; }
bool IngredientsTabState::addOrUpdate() { return false; }
void IngredientsTabState::startEdit(int) {}
void IngredientsTabState::cancelEdit() {}
void IngredientsTabState::remove(int) {}
void IngredientsTabState::moveUp(int) {}
void IngredientsTabState::moveDown(int) {}
void IngredientsTabState::applyPaste(bool, std::vector<RecipeIngredient>) {}
void IngredientsTabState::applyConversion(double, const QString&) {}
void IngredientsTabState::clearForm() {}
void IngredientsTabState::publish() {}
QString IngredientsTabState::newId() { return {}; }

} // namespace orvello
