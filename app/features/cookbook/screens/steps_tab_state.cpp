/*
 * Keeps the working copy of the steps, the half-filled form and the edit in progress. The edited
 * step is remembered by id and not by position, so the edit stays with its step when rows move.
 * Changes to the steps end in publish(), which redraws the list and reports it to the owner;
 * changes to the form alone emit formChanged and are not reported. Adding, moving and removing
 * keep each step's order at its position plus one.
 */
#include "app/features/cookbook/screens/steps_tab_state.h"

#include "app/features/cookbook/screens/recipe_editor_items.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

StepsTabState::StepsTabState(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients,
                             OnChanged onChanged, QObject* parent)
    : QObject(parent)
    , items_(std::move(steps))
    , ingredients_(std::move(ingredients))
    , onChanged_(std::move(onChanged))
{
}

void StepsTabState::reset(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients)
{
    items_ = std::move(steps);
    ingredients_ = std::move(ingredients);
    text_.clear();
    timer_.clear();
    editingId_.reset();
    chosen_.clear();
    // Both signals are sent but onChanged_ is not called, as the lists have just come from the
    // caller.
    emit listChanged();
    emit formChanged();
}

std::optional<int> StepsTabState::editingIndex() const { return recipeEditorIndexOf(items_, editingId_); }

bool StepsTabState::showsLinkChips() const
{
    return editingIndex().has_value() && !ingredients_.empty();
}

void StepsTabState::setInstructionText(const QString& text) { text_ = text; }
void StepsTabState::setTimerText(const QString& text) { timer_ = text; }

void StepsTabState::toggleLink(const QString& ingredientId)
{
    // Links belong to the step being edited; a step that is still being entered has none.
    if (!editingId_)
        return;
    if (chosen_.contains(ingredientId))
        chosen_.removeAll(ingredientId);
    else
        chosen_.append(ingredientId);
    emit formChanged();
}

// "12" gives 720 and "2:05" gives 125. The minutes may be left out, so ":45" gives 45, and a
// single digit after the colon counts as seconds, so "1:5" gives 65. "1:" and "1:75" give none.
// Five digits of minutes keep the result below 6,000,000, well within an int.
std::optional<int> StepsTabState::parseTimer(const QString& text)
{
    static const QRegularExpression minutesOnly(u"^\\d{1,5}$"_s);
    static const QRegularExpression minutesSeconds(u"^(\\d{0,5}):(\\d{1,2})$"_s);
    const QString trimmed = text.trimmed();
    if (minutesOnly.match(trimmed).hasMatch())
        return trimmed.toInt() * 60;
    const QRegularExpressionMatch match = minutesSeconds.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const int seconds = match.captured(2).toInt();
    if (seconds >= 60)
        return std::nullopt;
    return match.captured(1).toInt() * 60 + seconds;
}

QString StepsTabState::timerFieldText(std::optional<int> seconds)
{
    if (!seconds || *seconds < 0)
        return {};
    const int minutes = *seconds / 60;
    const int rest = *seconds % 60;
    if (rest == 0)
        return QString::number(minutes);
    // The seconds are padded to two digits: 125 is 2 minutes and 5 seconds, written "2:05".
    return u"%1:%2"_s.arg(minutes).arg(rest, 2, 10, QChar(u'0'));
}

QString StepsTabState::linkCountLabel(int count)
{
    return count == 1 ? u"1 ingredient"_s : u"%1 ingredients"_s.arg(count);
}

bool StepsTabState::addOrUpdate()
{
    const QString text = text_.trimmed();
    if (text.isEmpty())
        return false;
    const std::optional<int> timer = parseTimer(timer_);
    const std::optional<int> editing = editingIndex();
    if (editing) {
        RecipeStep& step = items_[std::size_t(*editing)];
        step.text = text;
        step.timerSeconds = timer;
        // Only links to ingredients the recipe still has are kept, so the
        // row's count is what cook mode can show.
        QStringList links;
        for (const QString& id : chosen_) {
            const bool present = std::any_of(ingredients_.begin(), ingredients_.end(),
                [&id](const RecipeIngredient& i) { return i.id == id; });
            if (present)
                links.append(id);
        }
        step.ingredientIds = links;
    } else {
        RecipeStep step;
        step.id = newId();
        // Counted before the step is appended, so the first step gets 1.
        step.order = int(items_.size()) + 1;
        step.text = text;
        step.timerSeconds = timer;
        items_.push_back(std::move(step));
    }
    // Before publish(), so that the rows drawn on listChanged no longer mark a step as edited.
    clearForm();
    publish();
    return true;
}

void StepsTabState::startEdit(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    const RecipeStep& step = items_[std::size_t(index)];
    editingId_ = step.id;
    text_ = step.text;
    // Written so that it reads back as the stored seconds: an untouched
    // field keeps a 90-second timer at 90.
    timer_ = timerFieldText(step.timerSeconds);
    chosen_ = step.ingredientIds;
    // A repeated id would otherwise be saved again and counted twice in the row's label.
    chosen_.removeDuplicates();
    emit formChanged();
    // No step has changed; the list is redrawn only to mark the row being edited.
    emit listChanged();
}

void StepsTabState::cancelEdit()
{
    clearForm();
    emit listChanged();
}

void StepsTabState::remove(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    // Must come before the erase, while the index still refers to this step. Removing another step
    // leaves the edit open: with the third step edited, removing the first makes it the second,
    // found again by its id.
    if (editingIndex() == index)
        cancelEdit();
    items_.erase(items_.begin() + index);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i].order = int(i) + 1;
    publish();
}

void StepsTabState::moveUp(int index)
{
    if (index <= 0 || index >= int(items_.size()))
        return;
    // The swap carries the order numbers along, so both are written again: moving index 2 up
    // leaves orders 2 and 3 at positions 1 and 2.
    std::swap(items_[std::size_t(index)], items_[std::size_t(index - 1)]);
    items_[std::size_t(index - 1)].order = index;
    items_[std::size_t(index)].order = index + 1;
    publish();
}

void StepsTabState::moveDown(int index)
{
    // Also refuses the last step, which has no neighbour below to swap with.
    if (index < 0 || index + 1 >= int(items_.size()))
        return;
    std::swap(items_[std::size_t(index)], items_[std::size_t(index + 1)]);
    items_[std::size_t(index)].order = index + 1;
    items_[std::size_t(index + 1)].order = index + 2;
    publish();
}

void StepsTabState::clearForm()
{
    text_.clear();
    timer_.clear();
    editingId_.reset();
    chosen_.clear();
    emit formChanged();
}

void StepsTabState::publish()
{
    // The rows are redrawn before the owner hears of the change, and the owner gets the whole
    // list, not the difference.
    emit listChanged();
    if (onChanged_)
        onChanged_(items_);
}

QString StepsTabState::newId() { return recipeEditorNewId(lastId_, items_); }

} // namespace orvello
