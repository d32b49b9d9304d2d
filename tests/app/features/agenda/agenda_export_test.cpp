// The itinerary's exports: the range the dialog proposes in each view, the
// items a range keeps, the PDF's sections, pages and borders read back
// through QtPdf, the spreadsheet read back from its archive, the file names,
// and both exports run from the screen's header as a person would.

#include "app/features/agenda/export/agenda_export.h"
#include "app/features/agenda/export/agenda_export_dialog.h"
#include "app/features/agenda/screens/agenda_screen.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/app_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>

#include <zlib.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_export_test {

using namespace orvello;
using namespace orvello::agenda;
using testing_support::PdfText;
using Mode = AgendaScreenState::Mode;

namespace {

// Decodes as UTF-8 because the literals below hold "ö", "·", "–" and curly quotes; a Latin-1
// decoding would turn each into several characters and the comparisons would fail.
QString s(const char* text) { return QString::fromUtf8(text); }

// The id is the title, so items meant to be distinct need distinct titles. A given day is stored
// as midnight of that day; without one scheduledDate stays unset, which is what makes an item
// unscheduled throughout these tests.
AgendaItem exportItem(const char* title, std::optional<QDate> day, std::optional<QString> start = std::nullopt,
    AgendaStatus status = AgendaStatus::proposed)
{
    AgendaItem item;
    item.id = s(title);
    item.title = s(title);
    if (day)
        item.scheduledDate = QDateTime(*day, QTime(0, 0));
    item.startTime = std::move(start);
    item.status = status;
    return item;
}

QStringList titlesOf(const std::vector<AgendaItem>& items)
{
    QStringList out;
    for (const AgendaItem& item : items)
        out << item.title;
    return out;
}

// A three-day trip, Monday 3 to Wednesday 5 March 2025. Today is 10 February, outside both the
// trip and the calendar month, so a range that falls back to today cannot be mistaken for one
// taken from the trip. The selected calendar day, timeline day and tab keep their defaults until a
// test sets them.
ExportView tripView(Mode mode)
{
    ExportView view;
    view.mode = mode;
    view.groupName = s("Rome");
    view.tripStart = QDate(2025, 3, 3);
    view.tripEnd = QDate(2025, 3, 5);
    view.days = buildDays(view.tripStart, view.tripEnd);
    view.calendarMonth = QDate(2025, 3, 1);
    view.today = QDate(2025, 2, 10);
    return view;
}

// The day list is rebuilt along with clearing the dates; otherwise the view would still carry the
// trip's three days while claiming to have no start or end. The calendar month and today stay as
// in tripView.
ExportView datelessView(Mode mode)
{
    ExportView view = tripView(mode);
    view.tripStart.reset();
    view.tripEnd.reset();
    view.days = buildDays(std::nullopt, std::nullopt);
    return view;
}

// The entries of a zip archive, inflated: just enough of the format to read
// back what libxlsxwriter writes.
std::map<QString, QByteArray> unzipArchive(const QByteArray& zip)
{
    // Zip numbers are little-endian, low byte first: the bytes 34 12 read as 0x1234. The uchar
    // casts matter because char may be signed, and a byte of 0x80 or more would otherwise smear
    // its sign over the high bits.
    const auto u16 = [&](qsizetype at) { return quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
    std::map<QString, QByteArray> entries;
    // The end record closes the archive, so the search runs from the back. Without one the map
    // comes back empty, and readSheet then returns an empty sheet instead of reading at a made-up
    // offset.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return entries;
    // The end record gives the offset of the central directory, and the loop walks that directory
    // instead of the local headers, since it lists sizes that a local header may leave at zero
    // when the archive was written as a stream.
    qsizetype at = qsizetype(u32(end + 16));
    // The fixed part of a directory entry is 46 bytes, so the second condition stops the walk
    // before a header that would reach past the buffer, even if the entry count promises more.
    for (int i = 0; i < u16(end + 10) && at + 46 <= zip.size(); ++i) {
        const quint16 method = u16(at + 10);
        const quint32 packed = u32(at + 20);
        const quint32 size = u32(at + 24);
        const quint16 nameLength = u16(at + 28);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        const qsizetype local = qsizetype(u32(at + 42));
        // The data starts after the local header's 30 fixed bytes, its name and its extra field.
        // Both lengths are read from the local header itself, because its extra field may differ
        // in length from the one in the central directory.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        const QByteArray raw = zip.mid(data, packed);
        // Sized to the full uncompressed length up front, which is what lets a single inflate call
        // with Z_FINISH write the whole entry.
        QByteArray out(qsizetype(size), '\0');
        if (method == 0) {
            out = raw;
        } else {
            // Zeroed so that the allocator pointers are null and zlib uses its own allocation
            // functions.
            z_stream stream {};
            // Negative window bits select a raw deflate stream. Zip entries carry no zlib header,
            // and with the positive value inflate would reject the first bytes.
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
            stream.avail_in = uInt(raw.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
        }
        entries[name] = out;
        // The next entry follows the fixed 46 bytes and three variable fields: name, extra field
        // and comment. Leaving one out would put the next read in the middle of an entry.
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return entries;
}

// A sheet's cells by reference ("A1"), shared strings resolved; a number
// cell reads as "#" followed by its value.
struct SheetCells {
    QString sheetName;
    std::map<QString, QString> cells;
    // The style index as written in the file, empty when the cell names none. A cell without a
    // value still gets an entry here but none in cells.
    std::map<QString, QString> styles;
};

// The shared strings are read before the sheet, because a text cell holds just an index into them.
// A missing part is skipped: without the worksheet the result has at most a sheet name and no
// cells.
SheetCells readSheet(const QByteArray& xlsx)
{
    const std::map<QString, QByteArray> entries = unzipArchive(xlsx);
    SheetCells sheet;
    QStringList shared;
    if (entries.count(s("xl/sharedStrings.xml"))) {
        QXmlStreamReader xml(entries.at(s("xl/sharedStrings.xml")));
        // Each t element becomes one list entry, and its position serves as the index. That
        // matches the workbook as long as a string has a single t, as plain strings do; a rich
        // text string made of several runs would shift the indexes after it.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
                shared << xml.readElementText();
    }
    if (entries.count(s("xl/workbook.xml"))) {
        QXmlStreamReader xml(entries.at(s("xl/workbook.xml")));
        // Each sheet element overwrites the name, so with several sheets the last would win, while
        // the cells below come from sheet1.xml.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
                sheet.sheetName = xml.attributes().value(QStringLiteral("name")).toString();
    }
    if (!entries.count(s("xl/worksheets/sheet1.xml")))
        return sheet;
    QXmlStreamReader xml(entries.at(s("xl/worksheets/sheet1.xml")));
    // Reference and type outlive one turn of the loop: they are set at a c element and used at the
    // v element nested inside it.
    QString ref;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"c") {
            ref = xml.attributes().value(QStringLiteral("r")).toString();
            type = xml.attributes().value(QStringLiteral("t")).toString();
            sheet.styles[ref] = xml.attributes().value(QStringLiteral("s")).toString();
        } else if (xml.name() == u"v") {
            const QString v = xml.readElementText();
            // With type "s" a value of 3 picks the fourth shared string, and an index out of range
            // gives an empty string. A cell of another type, such as 18.5, becomes "#18.5", so a
            // test can tell a real number from text that looks like one.
            sheet.cells[ref] = type == u"s" ? shared.value(v.toInt()) : QStringLiteral("#") + v;
        }
    }
    return sheet;
}

// Pixels near `colour` on each row of a rendered page.
// On the row with the most of them (a card's top or bottom edge, when it
// has that colour):
struct ColourRuns {
    // Stays zero, as do the other two, when no row has more than 40 matching pixels.
    int count = 0;
    int widestSpan = 0; // from the first to the last such pixel
    int longestRun = 0; // the longest unbroken run
};

// Measures each row on its own and keeps the one with the most matches. Span and longest run
// together tell a dashed edge from a solid one: both reach across the card, but dashes break the
// run again and again.
ColourRuns runsOf(const QImage& page, QColor colour)
{
    ColourRuns best;
    for (int y = 0; y < page.height(); ++y) {
        int first = -1, last = -1, run = 0, longest = 0, count = 0;
        for (int x = 0; x < page.width(); ++x) {
            const QColor p = page.pixelColor(x, y);
            // The tolerance of 40 per channel takes in slightly blended edge pixels while keeping
            // the colours apart. White and the border grey are far from the red and green looked
            // for: grey's red channel is 224, against 67 in the green.
            const bool near = std::abs(p.red() - colour.red()) < 40 && std::abs(p.green() - colour.green()) < 40
                && std::abs(p.blue() - colour.blue()) < 40;
            if (near) {
                first = first < 0 ? x : first;
                last = x;
                longest = std::max(longest, ++run);
                ++count;
            } else {
                // A gap ends the current run, but longest keeps the best one seen so far on this
                // row.
                run = 0;
            }
        }
        // Rows with 40 matches or fewer count as stray pixels or small text. A tie keeps the upper
        // row. The span is last minus first, so pixels 100 to 899 give 799.
        if (count > 40 && count > best.count)
            best = {count, last - first, longest};
    }
    return best;
}

} // namespace

// Each case pairs a view and its items with the range expected for them; the case name is printed
// on failure, as the loop at the end checks them with the same three lines.
TEST(AgendaExportTest, TheDialogProposesTheRangeOfTheViewOnScreen)
{
    const QDate mar3(2025, 3, 3), mar4(2025, 3, 4), mar5(2025, 3, 5), mar9(2025, 3, 9);
    // B falls on 9 March, four days after the trip ends, so an expected range ending there shows
    // that the items' dates were used and not the trip's.
    const std::vector<AgendaItem> dated {exportItem("A", mar4), exportItem("B", mar9), exportItem("C", std::nullopt)};
    const std::vector<AgendaItem> undatedOnly {exportItem("C", std::nullopt)};
    struct Case {
        const char* name;
        ExportView view;
        std::vector<AgendaItem> items;
        ExportRange expected;
    };
    std::vector<Case> cases;
    {
        ExportView v = tripView(Mode::calendar);
        // This day lies outside the trip and holds no item, so the selected day is expected as it
        // is, neither clamped to the trip nor moved to an item.
        v.calendarDay = QDate(2025, 3, 14);
        cases.push_back({"calendar, a day selected", v, dated, {QDate(2025, 3, 14), QDate(2025, 3, 14), false}});
    }
    cases.push_back({"calendar, no day: the shown month", tripView(Mode::calendar), dated,
        {QDate(2025, 3, 1), QDate(2025, 3, 31), false}});
    {
        ExportView v = tripView(Mode::timeline);
        v.timelineDay = mar4;
        cases.push_back({"timeline, its day", v, dated, {mar4, mar4, false}});
    }
    cases.push_back({"timeline without a day: today", datelessView(Mode::timeline), dated,
        {QDate(2025, 2, 10), QDate(2025, 2, 10), false}});
    {
        ExportView v = tripView(Mode::list);
        // Tabs count from zero: 0 is 3 March, 1 is 4 March, 2 is 5 March, and 3 comes after the
        // three trip days as the Unscheduled tab.
        v.tabIndex = 1;
        cases.push_back({"list, a trip day's tab", v, dated, {mar4, mar4, false}});
        v.tabIndex = 3;
        cases.push_back({"list, the Unscheduled tab: the trip", v, dated, {mar3, mar5, true}});
    }
    // The undated C has no part in the limits: the range runs from A on 4 March to B on 9 March,
    // and C is covered by the unscheduled flag.
    cases.push_back({"list without trip dates: the items' dates", datelessView(Mode::list), dated, {mar4, mar9, true}});
    cases.push_back({"days: the trip", tripView(Mode::days), dated, {mar3, mar5, true}});
    {
        ExportView v = datelessView(Mode::days);
        // Set after datelessView has built its day list, so the view has a start date but no end.
        // The range then begins at the start and ends with the latest item, 9 March.
        v.tripStart = mar3;
        cases.push_back({"days, a start only: to the latest item", v, dated, {mar3, mar9, true}});
    }
    // February 2025 has 28 days, so 30 days from 10 February is 12 March: 18 days to the end of
    // the month and 12 more.
    cases.push_back({"days, no dates anywhere: today and 30 days on", datelessView(Mode::days), undatedOnly,
        {QDate(2025, 2, 10), QDate(2025, 3, 12), true}});
    for (const Case& c : cases) {
        const ExportRange r = defaultExportRange(c.view, c.items);
        EXPECT_EQ(r.from, c.expected.from) << c.name;
        EXPECT_EQ(r.to, c.expected.to) << c.name;
        EXPECT_EQ(r.includeUnscheduled, c.expected.includeUnscheduled) << c.name;
    }
}

TEST(AgendaExportTest, TheRangeKeepsItsItemsInOrderAndAToDateBeforeTheFromDateGivesTheFromDay)
{
    const std::vector<AgendaItem> items {exportItem("Mon", QDate(2025, 3, 3)), exportItem("Tue", QDate(2025, 3, 4)),
        exportItem("Tue late", QDate(2025, 3, 4), s("20:00")), exportItem("Wed", QDate(2025, 3, 5)),
        exportItem("Someday", std::nullopt)};
    // From 4 March to 1 March is reversed, and the answer collapses to 4 March alone instead of
    // swapping the ends, which would have let Monday the 3rd in. Both of that day's items stay, in
    // the order given.
    ExportChoice c = chooseExportItems(items, QDate(2025, 3, 4), QDate(2025, 3, 1), false, true);
    EXPECT_EQ(c.from, QDate(2025, 3, 4));
    EXPECT_EQ(c.to, QDate(2025, 3, 4));
    EXPECT_TRUE(c.colourBorders);
    EXPECT_EQ(titlesOf(c.items), (QStringList {s("Tue"), s("Tue late")}));
    // Both ends are inclusive, so Wednesday the 5th is kept. The undated item comes last, and the
    // colour flag passed in has no bearing on which items are chosen.
    c = chooseExportItems(items, QDate(2025, 3, 4), QDate(2025, 3, 5), true, false);
    EXPECT_EQ(titlesOf(c.items), (QStringList {s("Tue"), s("Tue late"), s("Wed"), s("Someday")}));
}

TEST(AgendaExportTest, SectionsHeadEachDayInEveryModeWithTheTimelinesItemsUnderTheirOwnDays)
{
    // In the repository's order: by day, then start time.
    const std::vector<AgendaItem> chosen {exportItem("Breakfast", QDate(2025, 3, 3), s("08:00")),
        exportItem("Forum", QDate(2025, 3, 4)), exportItem("Dinner", QDate(2025, 3, 4), s("19:30")),
        exportItem("After", QDate(2025, 3, 7)), exportItem("Gelato", std::nullopt)};
    // Flattens each section to "label: title, title", so one comparison covers labels, grouping
    // and order.
    const auto summary = [](const std::vector<PdfSection>& sections) {
        QStringList out;
        for (const PdfSection& section : sections)
            out << section.label + QStringLiteral(": ") + titlesOf(section.items).join(QStringLiteral(", "));
        return out;
    };
    // Days inside the trip are numbered from its start. 7 March lies after the end, so it is
    // headed by its full date with no number.
    const QStringList byDay {s("Day 1  ·  Mon 3 Mar: Breakfast"), s("Day 2  ·  Tue 4 Mar: Forum, Dinner"),
        s("Friday 7 March 2025: After"), s("Unscheduled: Gelato")};
    ExportView timeline = tripView(Mode::timeline);
    // The timeline shows one day, yet the sections must not be cut down to it: the items were
    // already chosen by the dialog's range, and those on 3 and 7 March have to print as well.
    timeline.timelineDay = QDate(2025, 3, 4);
    EXPECT_EQ(summary(buildPdfSections(timeline, chosen)), byDay);
    // Three dated days and the unscheduled section make four.
    EXPECT_EQ(summary(buildPdfSections(datelessView(Mode::timeline), chosen)).size(), 4)
        << "without a timeline day the chosen items still print";
    EXPECT_EQ(summary(buildPdfSections(tripView(Mode::days), chosen)), byDay);
    EXPECT_EQ(summary(buildPdfSections(tripView(Mode::list), chosen)), byDay);
    EXPECT_EQ(summary(buildPdfSections(tripView(Mode::calendar), chosen)), byDay);
    // Without trip dates the list does not split by day: the dated items share one section, and
    // the undated one still gets its own.
    EXPECT_EQ(summary(buildPdfSections(datelessView(Mode::list), chosen)),
        (QStringList {s("All Items: Breakfast, Forum, Dinner, After"), s("Unscheduled: Gelato")}));
    EXPECT_TRUE(buildPdfSections(datelessView(Mode::list), {}).empty());
}

// The table holds both switches, status and coding. Even with coding on, the statuses other than
// proposed and confirmed keep the grey border, and with it off proposed loses its dashes along
// with its colour.
TEST(AgendaExportTest, BordersAreColouredByStatusOnlyWhenAsked)
{
    struct Case {
        AgendaStatus status;
        bool coded;
        QColor colour;
        bool dashed;
    };
    const QColor grey(0xE0, 0xE0, 0xE0), red(0xEF, 0x53, 0x50), green(0x43, 0xA0, 0x47);
    const Case cases[] = {{AgendaStatus::proposed, true, red, true}, {AgendaStatus::confirmed, true, green, false},
        {AgendaStatus::agreedPendingBooking, true, grey, false}, {AgendaStatus::cancelled, true, grey, false},
        {AgendaStatus::proposed, false, grey, false}, {AgendaStatus::confirmed, false, grey, false}};
    for (const Case& c : cases) {
        const pdf::BoxStyle style = pdfStatusBorder(c.status, c.coded);
        EXPECT_EQ(style.border, c.colour) << agendaStatusName(c.status).toStdString() << c.coded;
        EXPECT_EQ(style.borderWidth, 1);
        // An empty dash list stands for a solid line; {3, 3} means three points drawn and three
        // left out.
        EXPECT_EQ(style.borderDashes, c.dashed ? std::vector<double>({3, 3}) : std::vector<double>());
    }
}

// Replacements are one for one and are not merged. In "Paris & Rome" the space, the ampersand and
// the second space give three underscores; in "../etc" the two dots and the slash do, so no path
// separator is left. The "ö" is two bytes in UTF-8 but a single character, hence a single
// underscore.
TEST(AgendaExportTest, FileNamesReplaceEveryOtherCharacterOnItsOwn)
{
    EXPECT_EQ(exportFileName(s("Trip to Köln 2025"), s("pdf")), s("Trip_to_K_ln_2025_itinerary.pdf"));
    EXPECT_EQ(exportFileName(s("Trip to Köln 2025"), s("xlsx")), s("Trip_to_K_ln_2025_itinerary.xlsx"));
    EXPECT_EQ(exportFileName(s("Paris & Rome"), s("pdf")), s("Paris___Rome_itinerary.pdf"));
    EXPECT_EQ(exportFileName(s("../etc"), s("pdf")), s("___etc_itinerary.pdf"));
}

// Enough items to force page breaks, each with text that is unique to it, so that the page holding
// a card's first lines can be compared with the page holding its later ones.
TEST(AgendaExportTest, ALongItineraryHasTheHeaderOnEveryPageNoFooterAndNoCardAcrossABreak)
{
    std::vector<PdfSection> sections;
    for (int d = 0; d < 3; ++d) {
        PdfSection section {s("Day %1").arg(d + 1), {}};
        for (int i = 0; i < 14; ++i) {
            // The hour runs from 08 to 19 and starts over at the thirteenth item (i = 12 gives
            // 08:00 again), zero-padded to two digits. The title passed here is empty because the
            // real one is set on the next line.
            AgendaItem item = exportItem("", QDate(2025, 3, 3 + d), s("%1:00").arg(8 + i % 12, 2, 10, QChar(u'0')));
            item.title = s("Stop d%1n%2").arg(d).arg(i);
            item.description = s("A walk past the sights, with time for coffee and a look at the market stalls.");
            item.locationName = s("Place d%1n%2").arg(d).arg(i);
            item.estimatedCost = 12.5;
            section.items.push_back(item);
        }
        sections.push_back(section);
    }
    int pages = 0;
    PdfText pdf(itineraryPdf(s("Rome & Naples"), QDate(2025, 3, 3), QDate(2025, 3, 5), sections, false, &pages));
    ASSERT_TRUE(pdf.loaded());
    // Fewer pages would leave too few breaks for the checks below to mean much. The page count
    // reported through the out parameter must agree with what QtPdf reads back.
    ASSERT_GE(pdf.pageCount(), 3);
    EXPECT_EQ(pages, pdf.pageCount());
    // A4 in points, rounded to whole numbers.
    EXPECT_EQ(pdf.document().pagePointSize(0).toSize(), QSize(595, 842));
    for (int p = 0; p < pdf.pageCount(); ++p) {
        EXPECT_TRUE(pdf.has(p, s("Rome & Naples"))) << p;
        EXPECT_TRUE(pdf.has(p, s("Itinerary  ·  3 Mar 2025  –  5 Mar 2025"))) << p;
        EXPECT_FALSE(pdf.has(p, s("Page %1 of").arg(p + 1))) << p;
    }
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 14; ++i) {
            const QString title = s("Stop d%1n%2").arg(d).arg(i);
            // Stays -1 when the text is on no page. Since the title's page must be at least 0 and
            // the two must be equal, a missing location line fails as well as a split card.
            int titlePage = -1, placePage = -1;
            for (int p = 0; p < pdf.pageCount(); ++p) {
                // "...n1" is inside "...n10": the title is read with its next line's start.
                if (pdf.has(p, title + s("A walk")))
                    titlePage = p;
                // "Est." begins the line after the location. Including it keeps "Place d0n1" from
                // matching inside "Place d0n10", the same precaution as for the title.
                if (pdf.has(p, s("Location: Place d%1n%2Est.").arg(d).arg(i)))
                    placePage = p;
            }
            EXPECT_GE(titlePage, 0) << title.toStdString();
            EXPECT_EQ(titlePage, placePage) << title.toStdString() << " is split across a page break";
        }
    }
    // Three days of fourteen items give 42 cost lines.
    EXPECT_EQ(pdf.countAll(s("Est. cost: 12.50")), 42) << "no currency: the code is empty";
    EXPECT_TRUE(pdf.has(0, s("08:00   [Activity]   Proposed")));
}

TEST(AgendaExportTest, WithoutSectionsThePdfSaysSoAndColourCodedBordersAreDashedRedAndSolidGreen)
{
    const PdfText empty(itineraryPdf(s("Rome"), QDate(2025, 3, 3), QDate(2025, 3, 3), {}, false));
    ASSERT_EQ(empty.pageCount(), 1);
    EXPECT_TRUE(empty.has(0, s("No itinerary items for the current view.")));

    // Renders a one-item PDF at 1190 by 1684 pixels, two for each point of an A4 page. A
    // three-point dash is therefore about 6 pixels long, and 800 pixels are 400 points.
    const auto rendered = [](AgendaStatus status, bool coded) {
        const std::vector<PdfSection> one {{s("Day 1"), {exportItem("Forum", QDate(2025, 3, 3), std::nullopt, status)}}};
        PdfText pdf(itineraryPdf(s("Rome"), QDate(2025, 3, 3), QDate(2025, 3, 3), one, coded));
        return pdf.document().render(0, QSize(1190, 1684));
    };
    const QColor red(0xEF, 0x53, 0x50), green(0x43, 0xA0, 0x47);
    const ColourRuns dashed = runsOf(rendered(AgendaStatus::proposed, true), red);
    EXPECT_GT(dashed.widestSpan, 800) << "a red edge runs across the card";
    // Leaves slack over the 6 pixels of a dash for blended ends, yet is far below what a solid
    // edge would give.
    EXPECT_LT(dashed.longestRun, 20) << "in dashes";
    const ColourRuns solid = runsOf(rendered(AgendaStatus::confirmed, true), green);
    EXPECT_GT(solid.longestRun, 800);
    // A span of 0 means that no row had more than 40 reddish pixels, so an uncoded proposed card
    // has no red edge at all.
    EXPECT_EQ(runsOf(rendered(AgendaStatus::proposed, false), red).widestSpan, 0);
    // Only the green of the status text is left.
    EXPECT_LT(runsOf(rendered(AgendaStatus::confirmed, false), green).longestRun, 200);
}

TEST(AgendaExportTest, AGroupNameTooLongForAPageStillLeavesRoomForTheItems)
{
    // 15,000 characters, more than a page's header could show in full. The name must be cut down
    // so that the item still lands on the first page and no second page appears.
    const QString huge = QString(s("Rome ")).repeated(3000);
    const std::vector<PdfSection> one {{s("Day 1"), {exportItem("Forum", QDate(2025, 3, 3))}}};
    int pages = 0;
    const PdfText pdf(itineraryPdf(huge, QDate(2025, 3, 3), QDate(2025, 3, 3), one, false, &pages));
    ASSERT_TRUE(pdf.loaded());
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(pdf.has(0, s("Forum")));
}

// One item fills all ten columns and the other leaves out whatever is optional, so the rows show
// both how values are written and what is left blank. Item n, counted from zero, lands in row n +
// 2, below the headers.
TEST(AgendaExportTest, TheSheetHasBoldHeadersAndOneRowPerItemInTheGivenOrder)
{
    AgendaItem full = exportItem("Forum tour", QDate(2025, 3, 4), s("10:00"), AgendaStatus::agreedPendingBooking);
    full.endTime = s("12:30");
    full.category = AgendaCategory::freeTime;
    full.description = s("Meet at the arch — “Titus”");
    full.locationName = s("Foro Romano");
    full.estimatedCost = 18.5;
    full.costCurrency = s("EUR");
    const AgendaItem bare = exportItem("Gelato", std::nullopt, std::nullopt, AgendaStatus::cancelled);
    const SheetCells sheet = readSheet(itinerarySheet({full, bare}));
    EXPECT_EQ(sheet.sheetName, s("Itinerary"));
    // Position c gives the column letter: c = 5 is F, so the sixth header is compared with F1.
    const QString columns = s("ABCDEFGHIJ");
    const QStringList headers = sheetHeaders();
    ASSERT_EQ(headers.size(), 10);
    EXPECT_EQ(headers.first(), s("Date"));
    EXPECT_EQ(headers.last(), s("Currency"));
    for (int c = 0; c < 10; ++c) {
        const QString ref = columns.mid(c, 1) + QStringLiteral("1");
        // A missing cell is compared as an empty string, so the test reports a mismatch instead of
        // throwing from at().
        EXPECT_EQ(sheet.cells.count(ref) ? sheet.cells.at(ref) : QString(), headers[c]) << ref.toStdString();
        EXPECT_FALSE(sheet.styles.at(ref).isEmpty()) << "bold " << ref.toStdString();
    }
    // The expected cost carries the "#" that readSheet puts before numbers: it must be stored as a
    // number, not as text, so that a spreadsheet can calculate with it.
    const QStringList row2 {s("Tue 4 Mar 2025"), s("10:00"), s("12:30"), s("Free time"), s("Agreed – Pending Booking"),
        s("Forum tour"), s("Meet at the arch — “Titus”"), s("Foro Romano"), s("#18.5"), s("EUR")};
    for (int c = 0; c < 10; ++c) {
        const QString ref = columns.mid(c, 1) + QStringLiteral("2");
        EXPECT_EQ(sheet.cells.count(ref) ? sheet.cells.at(ref) : QString(), row2[c]) << ref.toStdString();
        EXPECT_TRUE(sheet.styles.at(ref).isEmpty()) << "no style on " << ref.toStdString();
    }
    // An undated item has no date to format, so its date column says so in words.
    EXPECT_EQ(sheet.cells.at(s("A3")), s("Unscheduled"));
    EXPECT_EQ(sheet.cells.at(s("E3")), s("Cancelled"));
    EXPECT_EQ(sheet.cells.count(s("I3")), 0u) << "no cost, no cell";
    EXPECT_EQ(sheet.cells.count(s("A4")), 0u);
}

TEST(AgendaExportTest, TheDialogStartsFromTheRangeAndAnswersWithThePickedDates)
{
    // The responder is called for the date picker as well as the export dialog, so it tells them
    // apart by object name first. Without that branch the picker would be searched for widgets it
    // does not have.
    setAppDialogResponder([](AppDialog& dialog) {
        if (dialog.objectName() == s("datePickerDialog")) {
            dialog.finishWith(QDate(2025, 3, 5));
            return;
        }
        EXPECT_EQ(dialog.title(), s("Export to PDF"));
        EXPECT_EQ(dialog.findChild<QLabel*>(s("agendaExportFromValue"))->text(), s("3 Mar 2025"));
        EXPECT_EQ(dialog.findChild<QLabel*>(s("agendaExportToValue"))->text(), s("4 Mar 2025"));
        auto* unscheduled = dialog.findChild<QCheckBox*>(s("agendaExportUnscheduled"));
        EXPECT_EQ(unscheduled->text(), s("Include unscheduled items"));
        EXPECT_TRUE(unscheduled->isChecked());
        auto* colour = dialog.findChild<QCheckBox*>(s("agendaExportColour"));
        ASSERT_TRUE(colour);
        EXPECT_FALSE(colour->isChecked());
        EXPECT_EQ(dialog.findChild<QLabel*>(s("agendaExportColourLegend"))->text(), s("Proposed: red  ·  Confirmed: green"));
        unscheduled->setChecked(false);
        colour->setChecked(true);
        // The from date is picked past the to date: the answer is that day alone.
        dialog.findChild<QPushButton*>(s("agendaExportFrom"))->click();
        // The picker answers after click() has returned, so the label check and the confirmation
        // wait a moment. Using the dialog as the timer's context drops the callback if the dialog
        // is destroyed first.
        QTimer::singleShot(50, &dialog, [&dialog] {
            EXPECT_EQ(dialog.findChild<QLabel*>(s("agendaExportFromValue"))->text(), s("5 Mar 2025"));
            dialog.findChild<QPushButton*>(s("agendaExportConfirm"))->click();
        });
    });
    const std::vector<AgendaItem> items {exportItem("Mon", QDate(2025, 3, 3)), exportItem("Wed", QDate(2025, 3, 5)),
        exportItem("Someday", std::nullopt)};
    // The last argument asks for the colour checkbox. From moves from 3 to 5 March while To stays
    // on 4 March, so the reversed range collapses to the 5th: Mon falls outside it, and Someday
    // goes because its box was cleared.
    const std::optional<ExportChoice> choice = testing_support::await(
        showExportDialog(nullptr, items, s("Export to PDF"), {QDate(2025, 3, 3), QDate(2025, 3, 4), true}, true));
    // The responder is global; clearing it keeps it from answering the dialogs of a later test.
    setAppDialogResponder({});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->from, QDate(2025, 3, 5));
    EXPECT_EQ(choice->to, QDate(2025, 3, 5));
    EXPECT_TRUE(choice->colourBorders);
    EXPECT_EQ(titlesOf(choice->items), QStringList {s("Wed")});

    setAppDialogResponder([](AppDialog& dialog) {
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(s("agendaExportColour"))) << "the spreadsheet has no borders";
        dialog.findChild<QPushButton*>(s("cancelButton"))->click();
    });
    // Called without the colour argument, so the checkbox must be absent. Cancelling gives an
    // empty optional, not a choice without items.
    EXPECT_FALSE(testing_support::await(
        showExportDialog(nullptr, items, s("Export to Excel"), {QDate(2025, 3, 3), QDate(2025, 3, 4), true})));
    setAppDialogResponder({});
}

namespace {

// Runs the exports through a real screen with a stored group behind it. The share handler is
// replaced, so a finished export ends up in shared_ and sharedBytes_ instead of in the platform's
// share sheet.
class AgendaExportFlowTest : public AppFixture {
protected:
    // Signing up comes first because the group lists the new uid as creator, member and admin. The
    // handler that was set before is kept for TearDown.
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Paris & Rome"))}, {s("createdBy"), docstore::Value(me_)}};
        group[s("members")] = docstore::Array {docstore::Value(me_)};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        testing_support::await(store().doc(s("groups/g1")).set(group));
        previousShare_ = setShareHandler([this](const ShareRequest& request) {
            shared_.push_back(request);
            // The bytes are read while the share request is being handled, so the tests do not
            // depend on the file still being there later.
            QFile file(request.path);
            file.open(QIODevice::ReadOnly);
            sharedBytes_.push_back(file.readAll());
            return true;
        });
    }
    // The share handler captures this fixture, so it is put back before the fixture goes away.
    // Dialog responder and banner queue are global too and would carry over into the next test.
    void TearDown() override
    {
        setAppDialogResponder({});
        setShareHandler(previousShare_);
        BannerQueue::instance().clear();
        AppFixture::TearDown();
    }
    // Opens the trip of 3 to 5 March with 4 March as the screen's second date, and waits up to
    // three seconds for the items to arrive. An export started earlier could run on an empty list.
    std::unique_ptr<AgendaScreen> open()
    {
        AgendaScreenArgs args {s("g1"), s("Paris & Rome"), QDate(2025, 3, 3), QDate(2025, 3, 5), true, {me_}, {}};
        auto screen = std::make_unique<AgendaScreen>(args, QDate(2025, 3, 4));
        screen->resize(1280, 800);
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->state()->delivered(); }, 3000));
        return screen;
    }
    // Waits for the write to finish, so the items are stored before the screen opens.
    void add(AgendaItem item) { static_cast<void>(testing_support::await(agenda_.addItem(std::move(item)))); }

    QString me_;
    const AgendaRepository agenda_ {s("g1")};
    ShareHandler previousShare_;
    std::vector<ShareRequest> shared_;
    // Parallel to shared_: the bytes at an index belong to the request at the same index.
    std::vector<QByteArray> sharedBytes_;
};

} // namespace

TEST_F(AgendaExportFlowTest, TheTimelinesPdfPutsEachChosenItemUnderItsOwnDay)
{
    add(exportItem("Forum", QDate(2025, 3, 4), s("10:00")));
    add(exportItem("Vatican", QDate(2025, 3, 5), s("09:00")));
    add(exportItem("Gelato", std::nullopt));
    const auto screen = open();
    screen->state()->setMode(Mode::timeline);
    // The timeline day alone is proposed; the person widens it to the next.
    setAppDialogResponder([](AppDialog& dialog) {
        if (dialog.objectName() == s("datePickerDialog")) {
            dialog.finishWith(QDate(2025, 3, 5));
            return;
        }
        EXPECT_EQ(dialog.findChild<QLabel*>(s("agendaExportFromValue"))->text(), s("4 Mar 2025"));
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(s("agendaExportUnscheduled"))->isChecked());
        dialog.findChild<QPushButton*>(s("agendaExportTo"))->click();
        QTimer::singleShot(50, &dialog, [&dialog] { dialog.findChild<QPushButton*>(s("agendaExportConfirm"))->click(); });
    });
    screen->header()->findChild<QToolButton*>(s("agendaExportPdf"))->click();
    // The handler fills shared_ and sharedBytes_ in one call, so once the first is not empty here
    // the second can be read too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared_.empty(); }, 5000));
    EXPECT_EQ(shared_.front().subject, s("Paris___Rome_itinerary.pdf"));
    EXPECT_EQ(shared_.front().mimeType, s("application/pdf"));
    const PdfText pdf(sharedBytes_.front());
    ASSERT_TRUE(pdf.loaded());
    // Positions in the page's text stand in for layout: Forum must lie between the two day
    // headings and Vatican after the second. Were the items grouped under the timeline day alone,
    // Vatican would come before the Day 3 heading or that heading would be missing.
    const qsizetype day2 = pdf.indexOn(0, s("Day 2  ·  Tue 4 Mar"));
    const qsizetype day3 = pdf.indexOn(0, s("Day 3  ·  Wed 5 Mar"));
    ASSERT_GE(day2, 0);
    ASSERT_GT(day3, day2);
    EXPECT_GT(pdf.indexOn(0, s("Forum")), day2);
    EXPECT_LT(pdf.indexOn(0, s("Forum")), day3);
    EXPECT_GT(pdf.indexOn(0, s("Vatican")), day3);
    EXPECT_FALSE(pdf.hasAnywhere(s("Gelato"))) << "unscheduled items were not asked for";
    EXPECT_FALSE(pdf.hasAnywhere(s("No itinerary items")));
}

TEST_F(AgendaExportFlowTest, TheSpreadsheetIsWrittenToTheShareFolderAndAnEmptyRangeSaysSo)
{
    add(exportItem("Forum", QDate(2025, 3, 4), s("10:00")));
    add(exportItem("Gelato", std::nullopt));
    const auto screen = open();
    // Gives the queue a widget to show its banners on. It is detached at the end of the test,
    // before the screen is destroyed.
    BannerQueue::instance().attach(screen.get());
    QStringList banners;
    QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, screen.get(), [&](const QString& t) { banners << t; });
    // Days mode proposes the whole trip with unscheduled items included, which is why confirming
    // the dialog untouched exports Gelato in row 3.
    screen->state()->setMode(Mode::days);
    setAppDialogResponder([](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), s("Export to Excel"));
        dialog.findChild<QPushButton*>(s("agendaExportConfirm"))->click();
    });
    screen->header()->findChild<QToolButton*>(s("agendaExportExcel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared_.empty(); }, 5000));
    EXPECT_EQ(shared_.front().subject, s("Paris___Rome_itinerary.xlsx"));
    EXPECT_EQ(shared_.front().path, shareFolder() + s("/Paris___Rome_itinerary.xlsx"));
    const SheetCells sheet = readSheet(sharedBytes_.front());
    EXPECT_EQ(sheet.cells.at(s("F2")), s("Forum"));
    EXPECT_EQ(sheet.cells.at(s("A3")), s("Unscheduled"));

    // The calendar's month without items: nothing to export.
    screen->state()->setMode(Mode::calendar);
    // The proposal becomes 1 to 31 May without unscheduled items. Forum is in March and Gelato has
    // no date, so nothing is left to export.
    screen->state()->setCalendarMonth(QDate(2025, 5, 1));
    setAppDialogResponder([](AppDialog& dialog) { dialog.findChild<QPushButton*>(s("agendaExportConfirm"))->click(); });
    screen->header()->findChild<QToolButton*>(s("agendaExportPdf"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banners.isEmpty(); }, 5000));
    EXPECT_EQ(banners, QStringList {s("No items to export for the selected dates.")});
    // Still the spreadsheet alone: the empty export showed a banner and shared no file.
    EXPECT_EQ(shared_.size(), 1u);
    BannerQueue::instance().attach(nullptr);
}

} // namespace agenda_export_test
