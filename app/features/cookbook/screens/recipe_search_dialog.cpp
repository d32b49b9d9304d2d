/*
 * Builds a dialog with a search field above a scrolling list, whose contents come from two
 * callables in the options: one filters recipes for the typed text, the other turns each recipe
 * into a row widget. The list is filled once with an empty search and then rebuilt whole on each
 * text change. Trimming and matching are left to the filter, which gets the text as typed.
 */
#include "app/features/cookbook/screens/recipe_search_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

AppDialog* makeRecipeSearchDialog(RecipeSearchDialogOptions options)
{
    auto* dialog = new AppDialog(options.title, defaultDialogParent(options.parent));
    dialog->setObjectName(options.objectName);
    auto* body = new QWidget(dialog);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* search = new QLineEdit(body);
    search->setObjectName(options.searchObjectName);
    search->setPlaceholderText(options.searchHint);
    search->setAccessibleName(options.searchHint);
    search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(options.listObjectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(options.listMaxHeight);
    scroll->setMinimumWidth(options.listMinWidth);
    layout->addWidget(scroll);

    // The options are moved from here, so the lines above must have finished with them. Sharing
    // one const copy keeps the callables alive for as long as the connection below.
    const auto shared = std::make_shared<const RecipeSearchDialogOptions>(std::move(options));
    const QPointer<AppDialog> guard(dialog);
    const auto fill = [guard, scroll, shared](const QString& text) {
        if (!guard)
            return;
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const std::vector<const Recipe*> found = shared->filter ? shared->filter(text) : std::vector<const Recipe*> {};
        if (found.empty()) {
            auto* none = new QLabel(shared->emptyText, list);
            none->setObjectName(shared->emptyObjectName);
            none->setAlignment(Qt::AlignCenter);
            none->setWordWrap(true);
            setTextStyle(none, TextRole::bodyMedium);
            setTextTone(none, TextTone::muted);
            none->setContentsMargins(4, 16, 4, 16);
            rows->addWidget(none);
        }
        // A null row, or options without a row callable, adds nothing for that recipe.
        for (const Recipe* recipe : found) {
            if (QWidget* row = shared->row ? shared->row(*recipe, guard, list) : nullptr)
                rows->addWidget(row);
        }
        // The stretch keeps a short list at the top, since the scroll area resizes its widget to
        // fill the viewport.
        rows->addStretch(1);
        // QScrollArea deletes the widget it held before, and the old rows with it.
        scroll->setWidget(list);
    };
    fill(QString());
    // With the dialog as context object the connection ends when the dialog does.
    QObject::connect(search, &QLineEdit::textChanged, dialog, fill);
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    search->setFocus();
    return dialog;
}

} // namespace orvello
