#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The method tab without its widgets: the working list of steps, the entry
// form and the links chosen while a step is edited. Each change to the list
// goes to `onChanged`.
class StepsTabState : public QObject {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::vector<RecipeStep>&)>;

    StepsTabState(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients,
                  OnChanged onChanged, QObject* parent = nullptr);

    // A fresh start from the editor's lists, the form empty.
    void reset(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients);

    const std::vector<RecipeStep>& items() const { return items_; }
    const std::vector<RecipeIngredient>& ingredients() const { return ingredients_; }
    const QString& instructionText() const { return text_; }
    const QString& timerText() const { return timer_; }
    std::optional<int> editingIndex() const;
    // In the order the ids were chosen.
    const QStringList& chosenIngredientIds() const { return chosen_; }
    // The link chips show only while a step is edited and there are
    // ingredients to link.
    bool showsLinkChips() const;

    void setInstructionText(const QString& text);
    void setTimerText(const QString& text);
    void toggleLink(const QString& ingredientId);

    // "5" is five minutes, "1:30" a minute and a half; none for anything
    // else.
    static std::optional<int> parseTimer(const QString& text);
    // The field's text for stored seconds, read back to the same seconds:
    // "5" for 300, "1:30" for 90.
    static QString timerFieldText(std::optional<int> seconds);
    // "1 ingredient", "3 ingredients".
    static QString linkCountLabel(int count);

    // False when there was nothing to add (an empty instruction).
    bool addOrUpdate();
    void startEdit(int index);
    void cancelEdit();
    void remove(int index);
    void moveUp(int index);
    void moveDown(int index);

signals:
    void listChanged();
    // The form changed other than by typing.
    void formChanged();

private:
    void clearForm();
    void publish();
    QString newId();

    std::vector<RecipeStep> items_;
    std::vector<RecipeIngredient> ingredients_;
    OnChanged onChanged_;
    QString text_;
    QString timer_;
    std::optional<QString> editingId_;
    QStringList chosen_;
    qint64 lastId_ = 0;
};

} // namespace orvello
