#pragma once

#include "app/features/groups/reports/group_pdf_service.h"
#include "app/shared/services/group_ledger_view.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The report's file name: the group's name with spaces made "_" and then
// "_report.pdf". Only letters, digits, "-", "_" and "." are kept and never
// "..", so a name such as "../a/b" cannot leave the folder it is saved in.
QString groupReportFileName(const QString& groupName);
// The same rule for any name the app saves under.
QString safeFileName(const QString& name, const QString& fallback);

// What goes into the report, without downloading anything: the visible
// expenses (narrowed to `listed`, the Expenses tab's list, for the full and
// the expenses report), their splits, the payments that still concern
// them, all visible activity entries and the balances. Balances are the
// view's, over the whole ledger, unless `listed` narrowed the expenses.
GroupReportInput groupReportInput(const GroupLedgerView& view, PdfExportMode mode,
    const std::optional<std::vector<Expense>>& listed = std::nullopt);

// A PDF receipt's first page as a PNG at 150 dots per inch; empty when the
// bytes are no readable PDF.
QByteArray renderPdfFirstPage(const QByteArray& pdf);

// Asks where to save `bytes` (the suggested name in the home folder), saves
// there and opens the saved file in the desktop's viewer. False when the
// person cancelled; throws when the file cannot be written.
bool savePdf(QWidget* parent, const QByteArray& bytes, const QString& suggestedName);

// Replaces the save dialog: given the suggested file name, returns the path
// to save to (empty: cancelled). An empty function restores the dialog.
using PdfSaveDialog = std::function<QString(const QString& suggestedName)>;
PdfSaveDialog setPdfSaveDialog(PdfSaveDialog dialog);

// The group screen's export: banners while it works ("Downloading
// receipts…" or "Generating PDF…"), receipts fetched one after another when
// asked (a failed one is left out), the report built and saved. A failure
// shows "Error generating PDF: " and the reason while `screen` is shown.
// `listed` is the Expenses tab's current list; none when it filters nothing.
QCoro::Task<> exportGroupPdf(QPointer<QWidget> screen, GroupLedgerView view, PdfExportMode mode, bool includeReceipts,
    std::optional<std::vector<Expense>> listed = std::nullopt);

} // namespace orvello
