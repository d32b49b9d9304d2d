#include "app/features/cookbook/screens/ingredient_paste_dialog.h"

namespace orvello {

const QString IngredientPasteState::kNoSection = QStringLiteral("__none__");

IngredientPasteState::IngredientPasteState(int existingCount, const std::optional<QString>&, const QStringList&)
    : existingCount_(existingCount)
{
}

void IngredientPasteState::chooseSection(int index) { sectionIndex_ = index; }
void IngredientPasteState::setText(const QString& text) { text_ = text; }
QString IngredientPasteState::parsedCountText() const { return {}; }
std::optional<QString> IngredientPasteState::replaceLabel() const { return std::nullopt; }
QString IngredientPasteState::addButtonText() const { return QStringLiteral("Add"); }
std::optional<IngredientPasteResult> IngredientPasteState::result() const { return std::nullopt; }
void IngredientPasteState::parse() { }

IngredientPasteDialog::IngredientPasteDialog(int existingCount, const std::optional<QString>& formSection,
    const QStringList& sectionChoices, QWidget* parent)
    : QDialog(parent)
    , state_(existingCount, formSection, sectionChoices)
{
}

void IngredientPasteDialog::refresh() { }

std::optional<IngredientPasteResult> IngredientPasteDialog::ask(
    QWidget*, int, const std::optional<QString>&, const QStringList&)
{
    return std::nullopt;
}

} // namespace orvello
