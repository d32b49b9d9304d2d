#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What the entry form holds, as typed.
struct IngredientForm {
    QString quantity {};
    QString unit {};
    QString name {};
    QString prep {};
    bool optional = false;
    // The section new ingredients go into; it stays after an add.
    std::optional<QString> section {};
};

// One line of the shown list: a section heading, or the ingredient at
// `index` of the working list.
struct IngredientEntry {
    bool isHeader = false;
    // A heading's section; none for the group of ingredients without one.
    std::optional<QString> section {};
    int index = -1;
};

// The ingredients tab without its widgets: the working list, the entry form
// and every change to them. Each change to the list goes to `onChanged`.
class IngredientsTabState : public QObject {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::vector<RecipeIngredient>&)>;

    IngredientsTabState(std::vector<RecipeIngredient> items, OnChanged onChanged,
                        QObject* parent = nullptr);

    // A fresh start from `items`, the form empty.
    void reset(std::vector<RecipeIngredient> items);

    const std::vector<RecipeIngredient>& items() const { return items_; }
    const IngredientForm& form() const { return form_; }
    // The index of the ingredient being edited; none while adding.
    std::optional<int> editingIndex() const;
    // Set when the last add or update found a quantity it could not read;
    // the next change of the quantity text clears it.
    bool quantityNotUnderstood() const { return quantityNotUnderstood_; }

    // The form as the user types; these do not touch the list.
    void setQuantityText(const QString& text);
    void setUnitText(const QString& text);
    void setNameText(const QString& text);
    void setPrepText(const QString& text);
    void setOptional(bool optional);
    void setSection(const std::optional<QString>& section);
    // The new-section dialog's text: a non-blank one becomes the form's
    // section.
    void addNewSection(const QString& text);

    // ---- the list as shown ----
    bool hasSections() const;
    // In the order of first appearance; none is the group without a section.
    std::vector<std::optional<QString>> orderedSections() const;
    std::vector<int> indexesForSection(const std::optional<QString>& section) const;
    // Flat without sections, else each group under its heading.
    std::vector<IngredientEntry> entries() const;
    bool canMoveUp(int index) const;
    bool canMoveDown(int index) const;

    // ---- form helpers ----
    static const QStringList& builtInSections();
    static const QStringList& unitWords();
    // The first eight words for an empty text, else those containing it.
    static QStringList unitSuggestions(const QString& typed);
    // None first, then the built-in sections, the list's own, and the form's.
    std::vector<std::optional<QString>> availableSections() const;
    // The quantity field read as a number: decimals and fractions.
    std::optional<double> formQuantity() const;
    // The units the form's quantity can be converted to.
    QStringList conversionTargets() const;
    bool canConvert() const;
    // The text of the quantity field for a stored quantity: exact, so that
    // reading it back gives the same number.
    static QString quantityFieldText(std::optional<double> quantity);
    // The stored line for a quantity, unit, name and note.
    static QString originalTextFor(std::optional<double> quantity, const std::optional<QString>& unit,
                                   const QString& name, const std::optional<QString>& prep);

    // ---- changes ----
    // False when nothing was added or updated (no name, or a quantity that
    // could not be read).
    bool addOrUpdate();
    void startEdit(int index);
    void cancelEdit();
    void remove(int index);
    void moveUp(int index);
    void moveDown(int index);
    // The paste dialog's answer.
    void applyPaste(bool replace, std::vector<RecipeIngredient> toAdd);
    // The conversion dialog's answer goes into the form only.
    void applyConversion(double quantity, const QString& unit);

signals:
    // The working list changed.
    void listChanged();
    // The form changed other than by typing (an edit began or ended, a
    // conversion, a new section, the quantity message).
    void formChanged();

private:
    void clearForm();
    void publish();
    // Swaps the ingredient with its neighbour `by` places on in its section.
    void moveWithinSection(int index, int by);
    QString newId(const std::vector<RecipeIngredient>& alsoTaken = {});

    std::vector<RecipeIngredient> items_;
    OnChanged onChanged_;
    IngredientForm form_;
    std::optional<QString> editingId_;
    // What the quantity field showed when the edit began, and the stored
    // quantity behind it: an untouched field keeps the stored number.
    QString editingQuantityText_;
    std::optional<double> editingQuantity_;
    bool quantityNotUnderstood_ = false;
    qint64 lastId_ = 0;
};

} // namespace orvello
