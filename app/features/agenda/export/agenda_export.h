#pragma once

// The itinerary's two exports, a printable PDF and a one-sheet spreadsheet,
// as plain functions of the items and of what the agenda screen shows: the
// range the export dialog proposes, the items a range keeps, the PDF's day
// sections, and the two files' bytes and names.

#include "app/features/agenda/screens/agenda_days.h"
#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/shared/services/pdf_report_writer.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello::agenda {

// What of the screen the exports read.
struct ExportView {
    AgendaScreenState::Mode mode = AgendaScreenState::Mode::list;
    QString groupName;
    std::optional<QDate> tripStart;
    std::optional<QDate> tripEnd;
    std::vector<Day> days;
    int tabIndex = 0;
    Day timelineDay;
    QDate calendarMonth;
    Day calendarDay;
    QDate today;

    static ExportView of(const AgendaScreenState& state);
};

struct ExportRange {
    QDate from;
    QDate to;
    bool includeUnscheduled = false;
};

// The dialog's result.
struct ExportChoice {
    bool colourBorders = false;
    QDate from;
    QDate to;
    std::vector<AgendaItem> items;
};

struct PdfSection {
    QString label;
    std::vector<AgendaItem> items;
};

// The whole itinerary as the item stream first delivers it; the stream's
// failure reaches the caller.
QCoro::Task<std::vector<AgendaItem>> firstItemsSnapshot(AgendaRepository repo);

// What the dialog proposes for the mode on screen.
ExportRange defaultExportRange(const ExportView& view, const std::vector<AgendaItem>& items);
// The dialog's answer: a to date before the from date gives the from day
// alone; undated items only when asked for; the items keep their order.
ExportChoice chooseExportItems(
    const std::vector<AgendaItem>& items, QDate from, QDate to, bool includeUnscheduled, bool colourBorders);
// The PDF's sections in order. Every mode heads each day's items with that
// day, the Timeline too, so that a range over several days prints each item
// under its own date.
std::vector<PdfSection> buildPdfSections(const ExportView& view, const std::vector<AgendaItem>& chosen);
// The card border: with colour coding, proposed items dashed red and
// confirmed ones solid green; every other card solid light grey.
pdf::BoxStyle pdfStatusBorder(AgendaStatus status, bool colourCoded);

// "<group>_itinerary.pdf" with every character but A–Z, a–z, 0–9 and "_"
// replaced by "_", one for one.
QString exportFileName(const QString& groupName, const QString& extension);

// "Itinerary  ·  3 Mar 2025  –  5 Mar 2025".
QString pdfRangeLine(const QDate& from, const QDate& to);
// A4, the group's header on every page, one band per section and a card
// per item, never split across pages. Throws pdf::PdfReportError; the
// page count is stored in `pages` when given.
QByteArray itineraryPdf(const QString& groupName, const QDate& from, const QDate& to,
    const std::vector<PdfSection>& sections, bool colourBorders, int* pages = nullptr);

// The headers of columns A to J of the sheet "Itinerary".
QStringList sheetHeaders();
// The workbook of one sheet, a row per item in the given order. Throws
// std::runtime_error when it cannot be written.
QByteArray itinerarySheet(const std::vector<AgendaItem>& items);

} // namespace orvello::agenda
