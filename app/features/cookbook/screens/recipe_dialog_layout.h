#pragma once

class QDialog;
class QPushButton;
class QString;
class QVBoxLayout;

namespace orvello {

// The frame of the ingredient dialogs: the app's dialog look, modal, the
// title as the first line of the column it returns.
QVBoxLayout* beginRecipeDialog(QDialog* dialog, const QString& title, int spacing);

// The dialog's last row, at the right: Cancel, which rejects, and the
// filled button named `primaryName`, returned for the caller to connect.
QPushButton* addRecipeDialogButtons(QDialog* dialog, QVBoxLayout* column, const QString& primaryText,
                                    const QString& primaryName);

} // namespace orvello
