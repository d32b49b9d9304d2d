#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QObject;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvello {

// The rows of the recipe editor's ingredient and step lists, with their
// arrows, pencil and bin.

// The muted blue-grey of a resting pencil and of secondary details.
inline const QColor kRecipeEditorBlueGrey(0x60, 0x7d, 0x8b);

// A tab's two parts, laid into `tab`: the scrolling list above, and under a
// divider the entry form's column, in an area up to `formMaxHeight` tall.
struct RecipeEditorTabParts {
    QScrollArea* listArea = nullptr;
    QWidget* form = nullptr;
    QVBoxLayout* formColumn = nullptr;
};
RecipeEditorTabParts makeRecipeEditorTabParts(QWidget* tab, const QString& listName, int formMaxHeight);

// The form's Cancel (shown while an item is edited) and its filled submit
// button, added to `row`.
struct RecipeEditorFormButtons {
    QPushButton* cancel = nullptr;
    QPushButton* submit = nullptr;
};
RecipeEditorFormButtons addRecipeEditorFormButtons(QHBoxLayout* row, const QString& submitText, QWidget* form);

// `tab`'s list being drawn again in place of `current`. The old content
// goes later (this may run from one of its own buttons); `hadFocus` tells
// whether the tab's focus was in it.
struct RecipeEditorListContent {
    QWidget* content = nullptr;
    QVBoxLayout* rows = nullptr;
    bool hadFocus = false;
};
RecipeEditorListContent beginRecipeEditorList(QWidget* tab, QWidget*& current, const QString& objectName);
// The list's centred text for an empty list, put into `area`.
void showRecipeEditorEmptyList(const RecipeEditorListContent& list, const QString& text, QScrollArea* area);

// One row: the arrows, a column of texts that `fillTexts` fills, the pencil
// and the bin, each also in the row's menu. The row being edited is tinted
// and shows its pencil at rest, so it says it is the one in the form. The
// buttons' clicks run the callbacks while `context` lives.
struct RecipeEditorRowParts {
    QString objectName {};
    bool edited = false;
    bool canMoveUp = false;
    bool canMoveDown = false;
    int textSpacing = 0;
    std::function<void(QFrame* row, QVBoxLayout* texts)> fillTexts {};
    QObject* context = nullptr;
    std::function<void()> moveUp {};
    std::function<void()> moveDown {};
    std::function<void()> edit {};
    std::function<void()> remove {};
};
QFrame* makeRecipeEditorRow(const RecipeEditorRowParts& rowParts, QWidget* parent);

} // namespace orvello
