#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QPushButton;

namespace orvello {

class AppDialog;

// How a details sheet's "Cancel" and "Save" behave; what differs between
// the sheets is given here, the rest is the same for each.
struct NetWorthSheetSave {
    // Where the spinner stands while a save runs: in place of "Save" (the
    // button keeps its width) or at its left beside the text.
    enum class SpinnerLook { inPlaceOfText, besideText };
    SpinnerLook spinnerLook = SpinnerLook::inPlaceOfText;
    // Put in front of the error of a failed save ("Failed to save: ").
    QString failurePrefix{};
    // Runs on each click of "Save" and gives the write to run, or no
    // function when the typed input stops the save (having said why).
    std::function<std::function<QCoro::Task<>()>()> prepare{};
    // Tells the person why a save failed; unset, the banner does.
    std::function<void(QString text)> showError{};
    // What a failure of the write is logged under.
    QString taskName{};
};

// Adds "Cancel" and "Save" to `dialog`. While a save runs neither button
// nor Escape does anything; it closes the dialog with true once the write
// went through, and on a throw it reports the failure and lets the person
// try again with the input as typed. Returns the "Save" button.
QPushButton* addNetWorthSheetSaveButtons(AppDialog* dialog, NetWorthSheetSave save);

} // namespace orvello
