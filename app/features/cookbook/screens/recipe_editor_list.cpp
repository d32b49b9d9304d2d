/*
 * Builds the widgets of an editor tab: a scrolling list above an entry form, and the rows inside
 * that list. makeRecipeEditorTabParts runs once per tab and leaves the list area empty. For each
 * redraw, beginRecipeEditorList retires the old content and starts a new one, which is then filled
 * with rows from makeRecipeEditorRow or with the empty text. No list data is kept here; clicks go
 * straight to the caller's callbacks.
 */
#include "app/features/cookbook/screens/recipe_editor_list.h"

#include "app/features/cookbook/screens/recipe_form_area.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/icon_tool_button.h"
#include "app/shared/widgets/row_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

RecipeEditorTabParts makeRecipeEditorTabParts(QWidget* tab, const QString& listName, int formMaxHeight)
{
    RecipeEditorTabParts parts;
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    parts.listArea = new QScrollArea(tab);
    parts.listArea->setObjectName(listName);
    parts.listArea->setWidgetResizable(true);
    parts.listArea->setFrameShape(QFrame::NoFrame);
    // The stretch of 1 gives the list the height that the divider and the form leave over.
    column->addWidget(parts.listArea, 1);
    column->addWidget(new Divider(tab));

    parts.form = new QWidget;
    parts.formColumn = new QVBoxLayout(parts.form);
    parts.formColumn->setContentsMargins(4, 0, 4, 4);
    parts.formColumn->setSpacing(8);
    column->addWidget(makeRecipeFormArea(parts.form, formMaxHeight, tab));
    return parts;
}

// Connects neither button and leaves Cancel visible, so the caller wires both and decides when
// Cancel shows.
RecipeEditorFormButtons addRecipeEditorFormButtons(QHBoxLayout* row, const QString& submitText, QWidget* form)
{
    RecipeEditorFormButtons buttons;
    buttons.cancel = new QPushButton(u"Cancel"_s, form);
    buttons.cancel->setObjectName(u"cancelButton"_s);
    setButtonVariant(buttons.cancel, ButtonVariant::text);
    row->addWidget(buttons.cancel);
    buttons.submit = new QPushButton(submitText, form);
    buttons.submit->setObjectName(u"addButton"_s);
    setButtonVariant(buttons.submit, ButtonVariant::filled);
    row->addWidget(buttons.submit);
    return buttons;
}

RecipeEditorListContent beginRecipeEditorList(QWidget* tab, QWidget*& current, const QString& objectName)
{
    RecipeEditorListContent list;
    // Read before the hide below, since hiding a widget that holds the focus moves the focus
    // elsewhere and the answer would be lost.
    list.hadFocus = current && current->isAncestorOf(tab->focusWidget());
    if (current) {
        current->hide();
        current->deleteLater();
    }
    // Has no parent yet; it joins the tab when it is set as the scroll area's widget, as
    // showRecipeEditorEmptyList does.
    list.content = new QWidget;
    list.content->setObjectName(objectName);
    list.rows = new QVBoxLayout(list.content);
    list.rows->setContentsMargins(0, 0, 0, 0);
    list.rows->setSpacing(2);
    // Updates the caller's pointer, so the next redraw retires this content.
    current = list.content;
    return list;
}

void showRecipeEditorEmptyList(const RecipeEditorListContent& list, const QString& text, QScrollArea* area)
{
    auto* empty = new QLabel(text, list.content);
    empty->setObjectName(u"emptyLabel"_s);
    empty->setAlignment(Qt::AlignCenter);
    setTextTone(empty, TextTone::muted);
    // Equal stretches above and below centre the label vertically; its own alignment only centres
    // the text within it.
    list.rows->addStretch(1);
    list.rows->addWidget(empty);
    list.rows->addStretch(1);
    area->setWidget(list.content);
}

QFrame* makeRecipeEditorRow(const RecipeEditorRowParts& rowParts, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QFrame(parent);
    row->setObjectName(rowParts.objectName);
    // A plain frame takes no focus; this lets the row be reached by Tab and by click.
    row->setFocusPolicy(Qt::StrongFocus);
    // The #name selector keeps the tint on the row's frame and off the labels and buttons inside
    // it, so objectName must be a valid style sheet identifier and differ from the children's
    // names.
    if (rowParts.edited)
        row->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 6px; }"_s.arg(
            rowParts.objectName, cssColor(colors.primaryContainer)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(6);

    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    QToolButton* up = makeIconToolButton("moveUpButton", u"keyboard_arrow_up"_s, u"Move up"_s, QColor(), row);
    QToolButton* down = makeIconToolButton("moveDownButton", u"keyboard_arrow_down"_s, u"Move down"_s, QColor(), row);
    up->setIconSize(QSize(16, 16));
    down->setIconSize(QSize(16, 16));
    up->setEnabled(rowParts.canMoveUp);
    down->setEnabled(rowParts.canMoveDown);
    arrows->addWidget(up);
    arrows->addWidget(down);
    line->addLayout(arrows);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(rowParts.textSpacing);
    // Optional, unlike the four click callbacks: calling an empty std::function throws.
    if (rowParts.fillTexts)
        rowParts.fillTexts(row, texts);
    line->addLayout(texts, 1);

    QToolButton* edit = makeIconToolButton("editButton", u"edit"_s, u"Edit"_s,
        rowParts.edited ? colors.primary : kRecipeEditorBlueGrey, row);
    QToolButton* remove = makeIconToolButton("removeButton", u"delete"_s, u"Remove"_s, colors.error, row);
    line->addWidget(edit);
    line->addWidget(remove);

    // Each connection keeps its own copy of the callback, so rowParts need not outlive this call.
    // The context must not be null, or connect refuses and the button does nothing.
    QObject::connect(up, &QToolButton::clicked, rowParts.context, rowParts.moveUp);
    QObject::connect(down, &QToolButton::clicked, rowParts.context, rowParts.moveDown);
    QObject::connect(edit, &QToolButton::clicked, rowParts.context, rowParts.edit);
    QObject::connect(remove, &QToolButton::clicked, rowParts.context, rowParts.remove);

    auto* actions = new RowActions(row);
    RowActions::Button pencil;
    // With edited true this gives false and the pencil stays visible; with edited false it gives
    // true.
    pencil.hiddenAtRest = !rowParts.edited;
    actions->addButton(edit, pencil);
    RowActions::Button arrow;
    arrow.hiddenAtRest = false;
    actions->addButton(up, arrow);
    actions->addButton(down, arrow);
    RowActions::Button bin;
    bin.destructive = true;
    bin.shortcut = QKeySequence(Qt::Key_Delete);
    actions->addButton(remove, bin);
    return row;
}

} // namespace orvello
