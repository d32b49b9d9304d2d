/*
 * Turns itinerary items into a PDF or a one-sheet xlsx workbook, both handed back as bytes. An
 * export starts from the first delivery of the item stream and a copy of the screen's state; from
 * these a date range is proposed, and the items are then filtered by the range finally picked. For
 * the PDF the kept items are grouped into sections before they are laid out, while the workbook
 * takes them as a flat list. The spreadsheet functions are looked up at run time, once for all
 * exports, and failures reach the caller as exceptions.
 */
#include "app/features/agenda/export/agenda_export.h"

#include "app/shared/utils/pending_result.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLocale>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace orvello::agenda {

using AgendaExportMode = AgendaScreenState::Mode;

namespace {

// Dates in the exports read in English whatever the system's locale.
const QLocale& agendaExportEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

const QColor kAgendaExportGrey(0x61, 0x61, 0x61);
const QColor kAgendaExportMuted(0x75, 0x75, 0x75);

// The colour of the status word on a card, used whether or not borders are colour-coded. It is a
// separate scheme from pdfStatusBorder: a proposed item has blue text here but can have a red
// border there.
QColor agendaExportStatusColour(AgendaStatus status)
{
    switch (status) {
    case AgendaStatus::proposed:
        return QColor(0x19, 0x76, 0xD2);
    case AgendaStatus::agreedPendingBooking:
        return QColor(0xF5, 0x7C, 0x00);
    case AgendaStatus::confirmed:
        return QColor(0x38, 0x8E, 0x3C);
    // Cancelled leaves the switch and shares the red below with any value outside the enumerators.
    case AgendaStatus::cancelled:
        break;
    }
    return QColor(0xD3, 0x2F, 0x2F);
}

// Dated items by date only; a stable sort keeps each day's items in the
// repository's start-time order.
std::vector<AgendaItem> agendaExportDatedByDay(const std::vector<AgendaItem>& items)
{
    std::vector<AgendaItem> dated;
    for (const AgendaItem& item : items)
        if (item.day())
            dated.push_back(item);
    // Dereferencing day() is valid because the loop above kept only items that have one. Times are
    // not compared: two items on 3 March stay in the order they came in.
    std::stable_sort(dated.begin(), dated.end(), [](const AgendaItem& a, const AgendaItem& b) { return *a.day() < *b.day(); });
    return dated;
}

// The complement of agendaExportDatedByDay, so an item lands in exactly one of the two lists. The
// incoming order is kept.
std::vector<AgendaItem> agendaExportUndated(const std::vector<AgendaItem>& items)
{
    std::vector<AgendaItem> out;
    for (const AgendaItem& item : items)
        if (!item.day())
            out.push_back(item);
    return out;
}

// Builds one item's card: a line of time, category and status, then the title, then whichever of
// description, location and cost the item has. Each optional part brings its own space before it,
// so a missing one leaves no gap.
pdf::ElementPtr agendaExportCard(const AgendaItem& item, bool colourBorders)
{
    using namespace pdf;
    const TextStyle small {9, false, false, kAgendaExportMuted};
    std::vector<ElementPtr> parts;
    // Runs parallel to parts: each push to one needs a push to the other, or the factors would
    // apply to the wrong pieces.
    std::vector<double> flex;
    // An end time is shown only after a start time. Start 09:00 and end 10:30 read "09:00 –
    // 10:30"; an item with just an end time shows no time on its card.
    if (item.startTime) {
        QString time = *item.startTime;
        if (item.endTime)
            time += QStringLiteral(u" \u2013 ") + *item.endTime;
        parts.push_back(text(time + QStringLiteral("   "), small));
        flex.push_back(0);
    }
    parts.push_back(text(QLatin1Char('[') + agendaCategoryLabel(item.category) + QStringLiteral("]   "), small));
    flex.push_back(0);
    parts.push_back(text(agendaStatusLabel(item.status), small.withColor(agendaExportStatusColour(item.status))));
    flex.push_back(1);

    std::vector<ElementPtr> lines {row(std::move(parts), std::move(flex)), space(3), text(item.title, TextStyle {12, true})};
    if (item.description && !item.description->isEmpty()) {
        lines.push_back(space(3));
        lines.push_back(text(*item.description, TextStyle {10}));
    }
    const TextStyle detail {10, false, false, kAgendaExportGrey};
    if (item.locationName) {
        lines.push_back(space(2));
        lines.push_back(text(QStringLiteral("Location: ") + *item.locationName, detail));
    }
    // QString::number ignores the system's locale, so 45.5 with the currency GBP reads "Est. cost:
    // GBP 45.50" everywhere.
    if (item.estimatedCost) {
        lines.push_back(space(2));
        lines.push_back(text(QStringLiteral("Est. cost: ") + item.costCurrency.value_or(QString()) + QLatin1Char(' ')
                + QString::number(*item.estimatedCost, 'f', 2),
            detail));
    }
    BoxStyle style = pdfStatusBorder(item.status, colourBorders);
    style.radius = 4;
    style.padding = Edges::all(8);
    return keepTogether(box(column(std::move(lines)), style));
}

// Puts a grey band with the label above one card per item. keepWithNext ties the band to what
// follows, so that a heading is not left alone at the foot of a page.
pdf::ElementPtr agendaExportSection(const PdfSection& section, bool colourBorders)
{
    using namespace pdf;
    BoxStyle band;
    band.fill = QColor(0xEE, 0xEE, 0xEE);
    band.padding = Edges::symmetric(8, 5);
    std::vector<ElementPtr> children {keepWithNext(box(text(section.label, TextStyle {11, true}), band)), space(4)};
    for (const AgendaItem& item : section.items) {
        children.push_back(agendaExportCard(item, colourBorders));
        children.push_back(space(6));
    }
    return column(std::move(children));
}

// The spreadsheet library, opened by the first export: linked to the app,
// it and the zip library under it were loaded at every start, before the
// first frame.
struct AgendaXlsxApi {
    // Each pointer takes its type from the declaration in xlsxwriter.h. decltype does not evaluate
    // its operand, so naming the functions here creates no link-time need for the library.
    decltype(&::workbook_new) workbookNew = nullptr;
    decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&::workbook_add_format) addFormat = nullptr;
    decltype(&::format_set_bold) setBold = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::worksheet_write_number) writeNumber = nullptr;
    decltype(&::workbook_close) workbookClose = nullptr;
    decltype(&::lxw_strerror) errorText = nullptr;
};

// The library's functions, looked for once; the export fails with the
// reason when the library or one of them is missing.
const AgendaXlsxApi& agendaXlsxApi()
{
    // Holds either the full set of functions or the reason there is none; api is filled only while
    // failure is empty, so callers never get a half-resolved set.
    struct Loaded {
        std::optional<AgendaXlsxApi> api;
        QString failure;
    };
    // The static's initialiser runs once, also when several threads arrive together. A failure is
    // stored rather than thrown, so it is remembered too: later exports report the same message
    // without a new search until the app restarts.
    static const Loaded loaded = [] {
        Loaded out;
        // The 4 is the library's major version, which Qt works into the file name, for example
        // libxlsxwriter.so.4 on Linux. The QLibrary object ends with this lambda, but its
        // destructor does not unload the library, so the resolved pointers stay valid.
        QLibrary library(QStringLiteral("xlsxwriter"), 4);
        if (!library.load()) {
            out.failure = QStringLiteral("The spreadsheet library could not be loaded: %1").arg(library.errorString());
            return out;
        }
        AgendaXlsxApi api;
        const auto resolve = [&library, &out](auto& function, const char* name) {
            // function is a reference to the pointer member, so the reference is stripped to get
            // the type to cast to. The cast hides a wrong pairing of member and name from the
            // compiler.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            if (!function && out.failure.isEmpty())
                out.failure = QStringLiteral("The spreadsheet library has no %1").arg(QLatin1String(name));
        };
        resolve(api.workbookNew, "workbook_new");
        resolve(api.addWorksheet, "workbook_add_worksheet");
        resolve(api.addFormat, "workbook_add_format");
        resolve(api.setBold, "format_set_bold");
        resolve(api.writeString, "worksheet_write_string");
        resolve(api.writeNumber, "worksheet_write_number");
        resolve(api.workbookClose, "workbook_close");
        resolve(api.errorText, "lxw_strerror");
        if (out.failure.isEmpty())
            out.api = api;
        return out;
    }();
    if (!loaded.api)
        throw std::runtime_error(loaded.failure.toStdString());
    return *loaded.api;
}

// Text cells are written as UTF-8; an empty text leaves the cell empty.
void agendaExportText(const AgendaXlsxApi& xlsx, lxw_worksheet* sheet, int row, int column, const QString& value,
    lxw_format* format = nullptr)
{
    const QByteArray utf8 = value.toUtf8();
    xlsx.writeString(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format);
}

// Fills columns 0 to 9, A to J, in the order of sheetHeaders(); a change to one must be made in
// the other. The date is written as text such as "Mon 3 Mar 2025", not as a spreadsheet date
// value.
void agendaExportRow(const AgendaXlsxApi& xlsx, lxw_worksheet* sheet, int row, const AgendaItem& item)
{
    const std::optional<QDate> day = item.day();
    agendaExportText(xlsx, sheet, row, 0,
        day ? agendaExportEnglish().toString(*day, QStringLiteral("ddd d MMM yyyy")) : QStringLiteral("Unscheduled"));
    agendaExportText(xlsx, sheet, row, 1, item.startTime.value_or(QString()));
    agendaExportText(xlsx, sheet, row, 2, item.endTime.value_or(QString()));
    agendaExportText(xlsx, sheet, row, 3, agendaCategoryLabel(item.category));
    agendaExportText(xlsx, sheet, row, 4, agendaStatusLabel(item.status));
    agendaExportText(xlsx, sheet, row, 5, item.title);
    agendaExportText(xlsx, sheet, row, 6, item.description.value_or(QString()));
    agendaExportText(xlsx, sheet, row, 7, item.locationName.value_or(QString()));
    // The cost is a number cell, so the spreadsheet can calculate with it. Without a cost nothing
    // is written, which keeps an unknown cost apart from 0.
    if (item.estimatedCost)
        xlsx.writeNumber(sheet, lxw_row_t(row), 8, *item.estimatedCost, nullptr);
    agendaExportText(xlsx, sheet, row, 9, item.costCurrency.value_or(QString()));
}

} // namespace

// Resumes on the stream's first delivery or on its failure. The repository is taken by value, so
// the coroutine keeps its own copy across the wait.
QCoro::Task<std::vector<AgendaItem>> firstItemsSnapshot(AgendaRepository repo)
{
    PendingResult<std::vector<AgendaItem>> result;
    const auto failure = std::make_shared<std::optional<docstore::StoreError>>();
    // Held in a local through the co_await, so the registration lasts until an answer has arrived.
    const docstore::ListenerRegistration listening = repo.streamItems(
        [result](std::vector<AgendaItem> items) mutable { result.resolve(std::move(items)); },
        [result, failure](const docstore::StoreError& error) mutable {
            *failure = error;
            // The error is stored before the wait is resolved, because the resumed coroutine reads
            // it. The empty optional tells it that no items came.
            result.resolve(std::nullopt);
        });
    std::optional<std::vector<AgendaItem>> items = co_await result.wait();
    if (!items)
        throw failure->value_or(docstore::StoreError::unavailable(QStringLiteral("The itinerary could not be read")));
    std::vector<AgendaItem> out = std::move(*items);
    co_return out;
}

// Copies the values out of the screen state, so the range and the sections built from one view
// agree even if the user moves to another day or mode meanwhile.
ExportView ExportView::of(const AgendaScreenState& state)
{
    ExportView view;
    view.mode = state.mode();
    view.groupName = state.args().groupName;
    view.tripStart = state.args().tripStart;
    view.tripEnd = state.args().tripEnd;
    view.days = state.days();
    view.tabIndex = state.tabIndex();
    view.timelineDay = state.timelineDay();
    view.calendarMonth = state.calendarMonth();
    view.calendarDay = state.calendarDay();
    view.today = state.today();
    return view;
}

// Follows the screen's mode. A single day or a calendar month leaves undated items out; the wider
// ranges propose to include them.
ExportRange defaultExportRange(const ExportView& view, const std::vector<AgendaItem>& items)
{
    const bool bothTripDates = view.tripStart && view.tripEnd;
    switch (view.mode) {
    case AgendaExportMode::calendar:
        if (view.calendarDay)
            return {*view.calendarDay, *view.calendarDay, false};
        // Counted from the first of the month, the last day is daysInMonth() - 1 days on: 1 March
        // plus 30 gives 31 March. This relies on calendarMonth being the first day of its month.
        return {view.calendarMonth, view.calendarMonth.addDays(view.calendarMonth.daysInMonth() - 1), false};
    case AgendaExportMode::timeline: {
        const QDate day = view.timelineDay.value_or(view.today);
        return {day, day, false};
    }
    case AgendaExportMode::list:
        if (bothTripDates) {
            // An index outside the tabs counts as a tab without a day, and such a tab leads to the
            // whole trip below.
            const Day tab = view.tabIndex >= 0 && view.tabIndex < int(view.days.size())
                ? view.days[std::size_t(view.tabIndex)]
                : Day();
            if (tab)
                return {*tab, *tab, false};
            return {*view.tripStart, *view.tripEnd, true};
        }
        // Without both trip dates the list is treated like the days mode, from whichever trip date
        // is known and the items' own dates.
        break;
    case AgendaExportMode::days:
        break;
    }
    std::optional<QDate> earliest;
    std::optional<QDate> latest;
    for (const AgendaItem& item : items) {
        if (const std::optional<QDate> d = item.day()) {
            if (!earliest || *d < *earliest)
                earliest = d;
            if (!latest || *d > *latest)
                latest = d;
        }
    }
    // Thirty whole days of hours from the start of today, read as a date.
    const QDate monthAhead = QDateTime(view.today, QTime(0, 0)).addSecs(30 * 24 * 3600).date();
    // Each end is settled separately: the trip date first, then the items' earliest or latest day,
    // then today or monthAhead. With no trip dates and items on 3, 5 and 9 March the range is 3 to
    // 9 March.
    const QDate from = view.tripStart ? *view.tripStart : earliest.value_or(view.today);
    const QDate to = view.tripEnd ? *view.tripEnd : latest.value_or(monthAhead);
    return {from, to, true};
}

ExportChoice chooseExportItems(
    const std::vector<AgendaItem>& items, QDate from, QDate to, bool includeUnscheduled, bool colourBorders)
{
    ExportChoice choice;
    choice.colourBorders = colourBorders;
    choice.from = from;
    // A range entered backwards shrinks to its first day: 5 March to 3 March becomes 5 March
    // alone. The test below must read this value and not the parameter; both ends count as inside.
    choice.to = std::max(to, from);
    for (const AgendaItem& item : items) {
        const std::optional<QDate> day = item.day();
        if (!day ? includeUnscheduled : (*day >= choice.from && *day <= choice.to))
            choice.items.push_back(item);
    }
    return choice;
}

std::vector<PdfSection> buildPdfSections(const ExportView& view, const std::vector<AgendaItem>& chosen)
{
    std::vector<PdfSection> sections;
    const std::vector<AgendaItem> dated = agendaExportDatedByDay(chosen);
    const bool bothTripDates = view.tripStart && view.tripEnd;
    // With a trip date missing, the list mode puts all dated items under one heading, still sorted
    // by day.
    if (view.mode == AgendaExportMode::list && !bothTripDates) {
        if (!dated.empty())
            sections.push_back({QStringLiteral("All Items"), dated});
    } else {
        for (const AgendaItem& item : dated) {
            // Sorting has brought each day's items together, so a change of day opens the next
            // section: items on 3, 3 and 5 March give two sections, of two items and one. front()
            // exists because a section opened here gets its first item in the same pass.
            if (sections.empty() || !isSameDay(sections.back().items.front().day(), item.day()))
                sections.push_back({dayLabel(item.day(), view.days), {}});
            sections.back().items.push_back(item);
        }
    }
    std::vector<AgendaItem> undated = agendaExportUndated(chosen);
    if (!undated.empty())
        sections.push_back({QStringLiteral("Unscheduled"), std::move(undated)});
    return sections;
}

pdf::BoxStyle pdfStatusBorder(AgendaStatus status, bool colourCoded)
{
    pdf::BoxStyle style;
    style.borderWidth = 1;
    style.border = QColor(0xE0, 0xE0, 0xE0);
    // The agreedPendingBooking and cancelled statuses keep the grey even with colour coding on.
    if (colourCoded && status == AgendaStatus::confirmed) {
        style.border = QColor(0x43, 0xA0, 0x47);
    } else if (colourCoded && status == AgendaStatus::proposed) {
        style.border = QColor(0xEF, 0x53, 0x50);
        style.borderDashes = {3, 3};
    }
    return style;
}

// Works on UTF-16 units and keeps ASCII only: "Café 25" with "pdf" gives "Caf__25_itinerary.pdf".
// A character stored as two units, such as many emoji, becomes two underscores.
QString exportFileName(const QString& groupName, const QString& extension)
{
    QString name = groupName;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!kept)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral("_itinerary.") + extension;
}

QString pdfRangeLine(const QDate& from, const QDate& to)
{
    const QString pattern = QStringLiteral("d MMM yyyy");
    return QStringLiteral(u"Itinerary  \u00B7  ") + agendaExportEnglish().toString(from, pattern)
        + QStringLiteral(u"  \u2013  ") + agendaExportEnglish().toString(to, pattern);
}

QByteArray itineraryPdf(const QString& groupName, const QDate& from, const QDate& to,
    const std::vector<PdfSection>& sections, bool colourBorders, int* pages)
{
    using namespace pdf;
    PdfReportWriter writer;
    writer.setMargins(QMarginsF(36, 36, 36, 36));
    writer.setFooterShown(false);
    writer.setPageHeader(column({text(groupName, TextStyle {20, true}),
        text(pdfRangeLine(from, to), TextStyle {11, false, false, kAgendaExportGrey}), space(6),
        rule(1, QColor(0xBD, 0xBD, 0xBD)), space(4)}));
    if (sections.empty())
        writer.add(text(QStringLiteral("No itinerary items for the current view."), TextStyle {12, false, false, kAgendaExportMuted}));
    for (const PdfSection& section : sections) {
        writer.add(agendaExportSection(section, colourBorders));
        writer.addSpace(8);
    }
    // The page count is asked for only after write() has laid the report out.
    QByteArray bytes = writer.write();
    if (pages)
        *pages = writer.pageCount();
    return bytes;
}

QStringList sheetHeaders()
{
    return {QStringLiteral("Date"), QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Category"),
        QStringLiteral("Status"), QStringLiteral("Title"), QStringLiteral("Description"), QStringLiteral("Location"),
        QStringLiteral("Est. Cost"), QStringLiteral("Currency")};
}

QByteArray itinerarySheet(const std::vector<AgendaItem>& items)
{
    // The library writes to a file only; it is built in a folder of its own
    // and read back.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("No temporary folder for the spreadsheet: " + folder.errorString().toStdString());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("itinerary.xlsx")));
    // Fetched before a workbook exists, so a missing library throws with nothing left to close.
    const AgendaXlsxApi& xlsx = agendaXlsxApi();
    lxw_workbook* workbook = xlsx.workbookNew(path.constData());
    if (!workbook)
        throw std::runtime_error("The spreadsheet could not be started");
    lxw_worksheet* sheet = xlsx.addWorksheet(workbook, "Itinerary");
    if (!sheet) {
        // workbookClose also frees the workbook, so this early exit has to call it too.
        xlsx.workbookClose(workbook);
        throw std::runtime_error("The spreadsheet's sheet could not be added");
    }
    lxw_format* bold = xlsx.addFormat(workbook);
    xlsx.setBold(bold);
    const QStringList headers = sheetHeaders();
    for (int c = 0; c < int(headers.size()); ++c)
        agendaExportText(xlsx, sheet, 0, c, headers[c], bold);
    int row = 1;
    for (const AgendaItem& item : items)
        agendaExportRow(xlsx, sheet, row++, item);
    // Closing is what writes the file, so its result decides whether the export worked. It also
    // frees the workbook with its sheet and format, none of which may be used afterwards.
    if (const lxw_error error = xlsx.workbookClose(workbook); error != LXW_NO_ERROR)
        throw std::runtime_error(std::string("The spreadsheet could not be written: ") + xlsx.errorText(error));
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The spreadsheet could not be read back: " + file.errorString().toStdString());
    // The bytes are read in full before folder goes out of scope and deletes the file with it.
    return file.readAll();
}

} // namespace orvello::agenda
