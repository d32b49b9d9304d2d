#pragma once

#include "app/features/groups/reports/group_pdf_service.h"

#include <QMetaType>
#include <QObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvello {

// What the person chose in the sheet.
struct PdfReportChoice {
    bool includeReceipts = false;
    PdfExportMode mode = PdfExportMode::full;
};

// The sheet's choices, kept apart from its widgets.
class PdfReportPickerState : public QObject {
    Q_OBJECT
public:
    explicit PdfReportPickerState(PdfExportMode initial, QObject* parent = nullptr);

    PdfExportMode selectedMode() const { return selectedMode_; }
    bool includeReceipts() const { return includeReceipts_; }
    // Receipts are only printed by the full and the expenses report.
    bool receiptsApplicable() const;

    void select(PdfExportMode mode);
    void setIncludeReceipts(bool include);
    PdfReportChoice choice() const { return {includeReceipts_, selectedMode_}; }

signals:
    void changed();

private:
    PdfExportMode selectedMode_;
    bool includeReceipts_ = false;
};

// The "Export PDF" sheet: five report kinds, the receipts switch and the
// Export button, which closes the sheet it sits in with a PdfReportChoice.
class PdfReportPicker : public QWidget {
    Q_OBJECT
public:
    explicit PdfReportPicker(PdfExportMode initial, QWidget* parent = nullptr);

    PdfReportPickerState& state() { return *state_; }
    QPushButton* modeRow(PdfExportMode mode) const;
    QCheckBox* receiptsSwitch() const { return receipts_; }
    QWidget* receiptsRow() const { return receiptsRow_; }
    QPushButton* exportButton() const { return export_; }

    // The row labels, in order.
    static QString label(PdfExportMode mode);

signals:
    void exportPressed(orvello::PdfReportChoice choice);

private:
    void refresh();

    PdfReportPickerState* state_ = nullptr;
    std::map<PdfExportMode, QPushButton*> rows_;
    QWidget* receiptsRow_ = nullptr;
    QCheckBox* receipts_ = nullptr;
    QPushButton* export_ = nullptr;
};

// Opens the sheet over `host` (the navigator's window when null); none when
// it is dismissed.
QCoro::Task<std::optional<PdfReportChoice>> showPdfReportPicker(PdfExportMode initial, QWidget* host = nullptr);

// The report a tab preselects: Expenses, Balances, Settlements, Audit for
// tabs 0 to 3 (larger indexes count as the last); full without tabs.
PdfExportMode pdfModeForTab(std::optional<int> tabIndex);

} // namespace orvello

Q_DECLARE_METATYPE(orvello::PdfReportChoice)
