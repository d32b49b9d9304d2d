/*
 * Builds small reports with PdfReportWriter, writes them to bytes and reads those back through
 * PdfText to check page counts, page text, a painted image and the fonts used. A report is made by
 * adding elements in order and calling write(); the tests read pageCount() after that call. Font
 * directories are set through static functions, so they outlive the writer that needed them. A
 * test that points one at an empty folder therefore sets it back before it ends.
 */
#include "app/shared/services/pdf_report_writer.h"

#include "tests/support/pdf_text.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvello::pdf;
using testing_support::PdfText;

namespace {

// Just the expected text is compacted here; the first argument must already be compact, as the
// page text passed in by the callers is.
bool has(const QString& compactText, const QString& text)
{
    return compactText.contains(PdfText::compact(text));
}

// Rows count from 1 and carry their number in both cells, so row 7 reads "Person 7" and "£7.00"
// and can be told from the others.
Table peopleTable(int rows)
{
    Table t;
    t.widths = {3, 2};
    t.header = std::vector<TableCell>{headerCell(QStringLiteral("Person")), headerCell(QStringLiteral("Total"))};
    for (int i = 1; i <= rows; ++i)
        t.rows.push_back({cell(QStringLiteral("Person %1").arg(i)), cell(QStringLiteral("£%1.00").arg(i))});
    return t;
}

TEST(PdfReportWriterTest, ALongTableContinuesOnFurtherPagesWithItsHeaderAndEveryPageHasItsFooter)
{
    PdfReportWriter writer;
    writer.setTitle(QStringLiteral("Trip - Expense Report"));
    writer.setAuthor(QStringLiteral("Kestova"));
    writer.setFooterText(QStringLiteral("Trip"));
    writer.add(headerBand(QStringLiteral("Trip"), {QStringLiteral("Members: Ana, Bob")}));
    writer.addSpace(16);
    writer.add(sectionTitle(QStringLiteral("People")));
    writer.add(table(peopleTable(150)));
    const PdfText pdf(writer.write());
    ASSERT_TRUE(pdf.loaded());
    // Three pages give at least one that is neither first nor last. The assertion is fatal because
    // later checks read page 1 by index.
    ASSERT_GE(pdf.pageCount(), 3);
    // The writer's own count is compared with the one read from the finished bytes.
    EXPECT_EQ(writer.pageCount(), pdf.pageCount());
    EXPECT_EQ(pdf.metaTitle(), QStringLiteral("Trip - Expense Report"));
    EXPECT_TRUE(has(pdf.page(0), QStringLiteral("Members: Ana, Bob")));
    for (int p = 0; p < pdf.pageCount(); ++p) {
        const QString text = pdf.page(p);
        // Page indexes start at 0 and printed numbers at 1, so index 0 of a three-page file must
        // show "Page 1 of 3".
        EXPECT_TRUE(has(text, QStringLiteral("Page %1 of %2").arg(p + 1).arg(pdf.pageCount()))) << p << text.toStdString();
        // A body row has a number after "Person", so this pair of words can match the header row
        // but not a person's row.
        EXPECT_TRUE(has(text, QStringLiteral("Person Total"))) << "header row on page " << p;
    }
    // Every row is printed once, none lost at a page break.
    const QString all = pdf.all();
    // The amount is part of the search text because "Person 1" alone would also be found in
    // "Person 10" or "Person 150"; "Person 1 £1.00" fits a single row.
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(all.count(PdfText::compact(QStringLiteral("Person %1 £%1.00").arg(i))), 1) << i;
    EXPECT_FALSE(has(pdf.page(1), QStringLiteral("Members:"))) << "the header band stands on the first page only";
}

TEST(PdfReportWriterTest, ShortContentIsOnePage)
{
    PdfReportWriter writer;
    writer.setFooterText(QStringLiteral("Short"));
    writer.setAuthor(QStringLiteral("Kestova"));
    // The dash, curly quotes and pound sign lie outside ASCII, so this also checks that such
    // characters can be read back as text.
    writer.add(text(QStringLiteral("Hello — “quoted” £12.50"), TextStyle{9}));
    const PdfText pdf(writer.write());
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(has(pdf.page(0), QStringLiteral("Hello — “quoted” £12.50")));
    EXPECT_TRUE(has(pdf.page(0), QStringLiteral("Short")));
    EXPECT_TRUE(has(pdf.page(0), QStringLiteral("Page 1 of 1")));
}

TEST(PdfReportWriterTest, AnImageIsPaintedOnThePage)
{
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    PdfReportWriter writer;
    // The 200 x 100 picture keeps its 2:1 shape inside the 460 x 600 box: the width is the limit,
    // which makes it 460 wide and 230 high. Its middle is then 115 below its top edge.
    writer.add(image(red, QSizeF(460, 600)));
    PdfText pdf(writer.write());
    ASSERT_EQ(pdf.pageCount(), 1);
    // Rendering at 595 x 842 makes one pixel equal one point of the A4 page, so layout positions
    // serve directly as pixel coordinates.
    const QImage page = pdf.document().render(0, QSize(595, 842));
    // The picture is 460 pt wide, centred, from the top margin down.
    const QColor middle = page.pixelColor(297, 28 + 115);
    // Blank white paper would pass the red check as well; the low green value is what proves the
    // picture was painted. The limits leave room for small colour changes in encoding and
    // rendering.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
}

TEST(PdfReportWriterTest, MissingFontsFailWithAClearErrorAndNoBytes)
{
    QTemporaryDir empty;
    // This setting is static and stays after the temporary folder is gone, so the real directory
    // has to be put back below.
    PdfReportWriter::setFontDirectory(empty.path());
    PdfReportWriter writer;
    writer.add(text(QStringLiteral("x")));
    try {
        (void)writer.write();
        // ADD_FAILURE does not leave the test, so the font directory is still restored when this
        // line is reached.
        ADD_FAILURE() << "wrote without fonts";
    } catch (const PdfReportError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("NotoSans-Regular.ttf")), -1) << e.what();
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("fonts-noto-core")), -1) << e.what();
    }
    PdfReportWriter::setFontDirectory(QStringLiteral("/usr/share/fonts/truetype/noto"));
    // The writer that failed is used again: a failed write keeps the content, and the new font
    // directory is picked up by the next write.
    EXPECT_NO_THROW((void)writer.write());
}

TEST(PdfReportWriterTest, TheFontFamilyIsChosenPerWriterAndSignsComeFromTheSymbolsFace)
{
    // An empty optional skips setFontFamily, which leaves the writer on its default family. The
    // sign line names its own family and so does not depend on that choice.
    const auto written = [](std::optional<FontFamily> family) {
        PdfReportWriter writer;
        if (family)
            writer.setFontFamily(*family);
        writer.add(text(QStringLiteral("Plain words")));
        writer.add(text(QStringLiteral("\u2610 \u2611"), TextStyle{9}.withFamily(FontFamily::notoSansSymbols2)));
        return writer.write();
    };
    const QByteArray nimbus = written(FontFamily::nimbusSans);
    // Font names are looked for in the raw bytes of the PDF, not in its extracted text.
    EXPECT_TRUE(nimbus.contains("NimbusSans-Regular"));
    // The hyphen matters: this report also uses the NotoSansSymbols2 face, which a search for
    // plain "NotoSans" would find.
    EXPECT_FALSE(nimbus.contains("NotoSans-Regular"));
    // Choosing a family for one report leaves the next one on Noto Sans.
    const QByteArray noto = written(std::nullopt);
    EXPECT_TRUE(noto.contains("NotoSans-Regular"));
    EXPECT_FALSE(noto.contains("NimbusSans"));
    const PdfText pdf(noto);
    EXPECT_TRUE(pdf.has(0, QStringLiteral("\u2610\u2611")));
    EXPECT_TRUE(noto.contains("NotoSansSymbols2"));
}

TEST(PdfReportWriterTest, AFamilyWithoutItsFilesNamesItsPackage)
{
    QTemporaryDir empty;
    // This overload redirects one family, so the writer must also choose Nimbus Sans for the empty
    // folder to matter.
    PdfReportWriter::setFontDirectory(FontFamily::nimbusSans, empty.path());
    PdfReportWriter writer;
    writer.setFontFamily(FontFamily::nimbusSans);
    writer.add(text(QStringLiteral("x")));
    try {
        (void)writer.write();
        ADD_FAILURE() << "wrote without fonts";
    } catch (const PdfReportError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("fonts-urw-base35")), -1) << e.what();
    }
    PdfReportWriter::setFontDirectory(FontFamily::nimbusSans, QStringLiteral("/usr/share/fonts/opentype/urw-base35"));
    EXPECT_NO_THROW((void)writer.write());
}

TEST(PdfReportWriterTest, FlowingTextGoesOnOverTheNextPagesAndAKeptBlockMovesWhole)
{
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("Line %1 of a long note").arg(i, 3, 10, QLatin1Char('0'));
    PdfReportWriter writer;
    BoxStyle framed;
    framed.border = colors::borderGrey;
    framed.borderWidth = 0.5;
    framed.padding = Edges::all(8);
    // The flowing text sits in a column inside a framed box, so the containers around it have to
    // continue over the pages too.
    writer.add(box(column({text(QStringLiteral("Note")), flowingText(lines.join(QLatin1Char('\n')), TextStyle{9})}), framed));
    const PdfText pdf(writer.write());
    ASSERT_GE(pdf.pageCount(), 3);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(pdf.countAll(QStringLiteral("Line %1 of a long note").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;

    // A block that fits a page but not what is left of this one starts the
    // next page when kept together, and splits when not.
    for (const bool together : {true, false}) {
        // The rows are built anew in each pass because they are moved into the column.
        std::vector<ElementPtr> rows;
        for (int i = 0; i < 12; ++i)
            rows.push_back(text(QStringLiteral("Kept %1").arg(i, 2, 10, QLatin1Char('0'))));
        ElementPtr block = box(column(std::move(rows)), framed);
        PdfReportWriter second;
        // Of the 842 points of page height, 700 are used up and 28 go to the top margin, which
        // leaves less than 114. That takes the first row but not the whole framed block of twelve.
        second.addSpace(700);
        second.add(together ? keepTogether(block) : block);
        const PdfText two(second.write());
        ASSERT_EQ(two.pageCount(), 2);
        // The first row tells the two cases apart: it stays on page 0 when the block may split and
        // is missing there when the block is kept together. The last row is on page 1 either way.
        EXPECT_EQ(two.has(0, QStringLiteral("Kept 00")), !together);
        EXPECT_TRUE(two.has(1, QStringLiteral("Kept 11")));
    }
}

TEST(PdfReportWriterTest, APageHeaderStandsAboveTheContentOfEveryPageAndTheFooterCanBeLeftOut)
{
    // The same content, with and without the header: the header takes room
    // from every page, so more pages are needed, and each starts with it.
    const auto write = [](bool header, int* pages) {
        PdfReportWriter writer;
        writer.setFooterShown(false);
        // The 200 points of space below the heading make the header tall enough to force extra
        // pages for the same 150 rows.
        if (header)
            writer.setPageHeader(column({text(QStringLiteral("Running head"), TextStyle{20, true}), space(200)}));
        writer.add(table(peopleTable(150)));
        // Writing comes first because the page count handed back through the pointer is read from
        // the finished layout.
        const QByteArray bytes = writer.write();
        *pages = writer.pageCount();
        return bytes;
    };
    int plainPages = 0;
    int headedPages = 0;
    const PdfText plain(write(false, &plainPages));
    const PdfText headed(write(true, &headedPages));
    EXPECT_GT(headedPages, plainPages);
    ASSERT_EQ(headed.pageCount(), headedPages);
    for (int p = 0; p < headed.pageCount(); ++p) {
        // Index 0 means that no text comes before the header on the page, not merely that it is
        // present.
        EXPECT_EQ(headed.indexOn(p, QStringLiteral("Running head")), 0) << p;
        EXPECT_FALSE(headed.has(p, QStringLiteral("Page %1 of").arg(p + 1))) << p;
    }
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(headed.countAll(QStringLiteral("Person %1 £%1.00").arg(i)), 1) << i;
    // The report without a header is the control: the words must come from setPageHeader alone.
    EXPECT_EQ(plain.countAll(QStringLiteral("Running head")), 0);
}

} // namespace
