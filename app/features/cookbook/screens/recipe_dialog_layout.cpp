/*
 * Builds the shared frame of a modal dialog in two calls around the caller's own widgets.
 * beginRecipeDialog comes first and gives back the column; addRecipeDialogButtons comes last,
 * because it appends its row at the column's current end.
 */
#include "app/features/cookbook/screens/recipe_dialog_layout.h"

#include "app/shared/themes/app_themes.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

QVBoxLayout* beginRecipeDialog(QDialog* dialog, const QString& title, int spacing)
{
    dialog->setObjectName(QStringLiteral("AppDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // Becomes the dialog's own layout; a widget holds only one, so call this once per dialog.
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(spacing);
    auto* heading = new QLabel(title, dialog);
    setTextStyle(heading, TextRole::headlineSmall);
    column->addWidget(heading);
    return column;
}

QPushButton* addRecipeDialogButtons(QDialog* dialog, QVBoxLayout* column, const QString& primaryText,
                                    const QString& primaryName)
{
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // Push buttons in a QDialog are auto-default, and Cancel comes first, so Enter in a field
    // could otherwise reject the dialog.
    cancel->setAutoDefault(false);
    setButtonVariant(cancel, ButtonVariant::text);
    buttons->addWidget(cancel);
    auto* primary = new QPushButton(primaryText, dialog);
    primary->setObjectName(primaryName);
    setButtonVariant(primary, ButtonVariant::filled);
    buttons->addWidget(primary);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return primary;
}

} // namespace orvello
