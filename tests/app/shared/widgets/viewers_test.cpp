/*
 * Checks how receipts and documents are opened. Each test puts bytes into the fixture's storage,
 * calls viewReceipt or viewDocument, and looks for the outcome: a PDF page pushed on the
 * navigator, a picture dialog in the window, a banner, or an address handed to the external
 * opener. The navigator, banner queue, opener and dialog responder are process-wide, so the
 * fixture sets or clears them around each test. Calls that complete when their viewer closes are
 * started rather than awaited, as the test itself still has to close the viewer.
 */
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/document_viewer.h"
#include "app/shared/widgets/pdf_page.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/zoomable_image_view.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Builds a real PDF in memory. The inner scope matters: the painter is destroyed first, then the
// writer, which finishes the file, and only then are the bytes complete.
QByteArray onePagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("A receipt"));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Total £12.40"));
    }
    return bytes;
}

// Makes a plain picture. Tests compare the size a viewer reports with the size asked for here,
// which shows that this picture was decoded.
QByteArray png(QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Supplies a shown window with a page stack, and an opener that records addresses instead of
// starting programs.
class ViewersTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since it provides the storage the tests use.
        AppFixture::SetUp();
        stack_ = new QStackedWidget(&window_);
        auto* root = new QWidget;
        stack_->addWidget(root);
        // Stands for the screen that asked for the viewer. It is held by a QPointer, so it reads
        // as null once a test deletes it.
        context_ = new QWidget(root);
        window_.resize(800, 600);
        stack_->resize(800, 600);
        window_.show();
        Navigator::instance().attach(stack_);
        // The opener reads openSucceeds_ at each call, so a test can make later openings fail
        // without installing another one.
        previous_ = setExternalOpener([this](const QUrl& url) {
            opened_ << url;
            return openSucceeds_;
        });
        // The queue outlives a test, so banners left by an earlier one are dropped.
        BannerQueue::instance().clear();
    }
    // Undoes SetUp while the window still exists. The opener and a test's responder may refer to
    // the fixture or to locals, so neither may stay installed, and the pushed pages are popped
    // before the stack is destroyed.
    void TearDown() override
    {
        setExternalOpener(previous_);
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        Navigator::instance().popUntilRoot();
        AppFixture::TearDown();
    }

    // Stores the bytes, waits until that is done, and returns the path so that a test can set it
    // up in one line.
    QString upload(const QString& path, const QByteArray& bytes, const QString& type)
    {
        static_cast<void>(await(storage_->putData(path, bytes, type)));
        return path;
    }

    // Starts `task` and notes when it completes.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        // The flag is shared between the caller and the coroutine, so it stays valid whichever
        // finishes first.
        auto done = std::make_shared<bool>(false);
        // The task and flag are passed as parameters, not captured: a coroutine keeps its
        // parameters in its own frame, while captures live in this temporary lambda, which is gone
        // before the task resumes. If the task throws, the flag stays false.
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done);
        return done;
    }

    DocumentAddressResolver resolver()
    {
        // Captures the storage itself rather than the fixture, and turns a path into the address
        // the storage gives for it.
        return [storage = storage_](QString path) -> QCoro::Task<QString> { co_return co_await storage->downloadUrl(path); };
    }

    // Polls until a child of this type exists under the widget. It returns null when the wait runs
    // out, so callers assert on the result before using it.
    template <typename T>
    T* waitForChild(QWidget* in)
    {
        T* found = nullptr;
        waitUntil([&] { return (found = in->findChild<T*>()) != nullptr; });
        return found;
    }

    // Waits for exactly one pushed page. The result is null if none came in time or if the page on
    // top is of another type.
    PdfPage* waitForPdfPage()
    {
        if (!waitUntil([] { return Navigator::instance().pushedCount() == 1; }))
            return nullptr;
        return qobject_cast<PdfPage*>(Navigator::instance().top());
    }

    // The first argument of the shown signal is the banner's text. The spy keeps the texts even
    // after a banner has been cleared.
    QStringList bannerTexts(QSignalSpy& spy)
    {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toString();
        return out;
    }

    QWidget window_;
    QStackedWidget* stack_ = nullptr;
    QPointer<QWidget> context_;
    ExternalOpener previous_;
    QList<QUrl> opened_;
    bool openSucceeds_ = true;
};

TEST_F(ViewersTest, APdfReceiptOpensOnAPageTitledReceiptWithThePdf)
{
    // The path has no extension, so the content type passed below is what marks this receipt as a
    // PDF.
    const QString path = upload(QStringLiteral("receipts/g1/e1/receipt"), onePagePdf(), QStringLiteral("application/pdf"));
    auto done = start(viewReceipt(context_, path, QStringLiteral("application/pdf")));
    PdfPage* page = waitForPdfPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Receipt");
    // The document loads in the background, and its page count can be read once it is ready.
    // Drawing the page is a further step, waited for separately.
    ASSERT_TRUE(waitUntil([page] { return page->document()->status() == QPdfDocument::Status::Ready; }));
    EXPECT_EQ(page->document()->pageCount(), 1);
    EXPECT_TRUE(waitUntil([page] { return page->renderedPageCount() == 1; })) << "the page is drawn";
    EXPECT_FALSE(*done) << "it completes when the page closes";

    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(ViewersTest, AnyOtherReceiptTypeIsShownAsAPicture)
{
    const QString path = upload(QStringLiteral("receipts/g1/e2/receipt"), png(), QStringLiteral("image/png"));
    // The type is compared exactly: "Application/PDF" in capitals and no type at all both lead to
    // the picture dialog, just as image/png does.
    for (const std::optional<QString>& type :
        {std::optional<QString>(QStringLiteral("image/png")), std::optional<QString>(QStringLiteral("Application/PDF")),
            std::optional<QString>()}) {
        SCOPED_TRACE(type.value_or(QStringLiteral("none")).toStdString());
        auto done = start(viewReceipt(context_, path, type));
        auto* dialog = waitForChild<ReceiptPictureDialog>(&window_);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->showsPicture());
        EXPECT_EQ(dialog->imageView()->imageSize(), QSize(40, 30));
        EXPECT_EQ(Navigator::instance().pushedCount(), 0);
        // The pointer turns null when the dialog is deleted. The test waits for that, as otherwise
        // the next round could find this old dialog instead of its own.
        QPointer<ReceiptPictureDialog> guard(dialog);
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_TRUE(testing_support::deletedSoon(guard));
    }
}

TEST_F(ViewersTest, AReceiptThatIsNoPictureShowsTheNoticeInsideTheViewer)
{
    // The stored type says JPEG but the bytes cannot be decoded. The download itself succeeds, so
    // the dialog still opens and carries the notice, where a failed download gives a banner.
    const QString path = upload(QStringLiteral("receipts/g1/e3/receipt"), "not an image", QStringLiteral("image/jpeg"));
    auto done = start(viewReceipt(context_, path, QStringLiteral("image/jpeg")));
    auto* dialog = waitForChild<ReceiptPictureDialog>(&window_);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->showsPicture());
    const auto* text = dialog->findChild<QLabel*>(QStringLiteral("imageErrorText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Could not load image");
    dialog->close();
    EXPECT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(ViewersTest, FailedReceiptDownloadsShowABannerWithTheError)
{
    upload(QStringLiteral("receipts/g1/empty/receipt"), QByteArray(), QStringLiteral("image/jpeg"));
    QSignalSpy shown(&BannerQueue::instance(), &BannerQueue::shown);
    // Awaiting is possible here because no viewer opens that would have to be closed first.
    await(viewReceipt(context_, QStringLiteral("receipts/g1/empty/receipt"), QStringLiteral("image/jpeg")));
    ASSERT_EQ(bannerTexts(shown), QStringList{"Could not load receipt: Receipt download returned no data"});

    await(viewReceipt(context_, QStringLiteral("receipts/g1/missing/receipt"), QStringLiteral("image/jpeg")));
    // The second banner may be queued behind the first, so either a second shown signal or one
    // waiting banner proves it was raised.
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 2 || BannerQueue::instance().waitingCount() == 1; }));
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_EQ(window_.findChild<ReceiptPictureDialog*>(), nullptr);
}

TEST_F(ViewersTest, AReceiptForAScreenThatClosedMeanwhileShowsNothing)
{
    const QString path = upload(QStringLiteral("receipts/g1/e4/receipt"), png(), QStringLiteral("image/png"));
    QSignalSpy shown(&BannerQueue::instance(), &BannerQueue::shown);
    // The screen is gone by the time the bytes arrive.
    delete context_.data();
    auto done = start(viewReceipt(context_, path, QStringLiteral("image/png")));
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(window_.findChild<ReceiptPictureDialog*>(), nullptr);

    // Here both the screen and the receipt are missing. The download error must stay silent too,
    // as there is no screen left to show it on.
    auto failed = start(viewReceipt(QPointer<QWidget>(), QStringLiteral("receipts/none/receipt"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return *failed; }));
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(ViewersTest, ADocumentPictureOpensInTheViewerTitledWithThePathsLastSegment)
{
    // The name has a space and an extension in capitals: it must still be taken for a picture, and
    // its title must keep the name unchanged.
    const QString path = upload(QStringLiteral("trips/t1/docs/Passport Scan.JPEG"), png(QSize(300, 200)), QStringLiteral("image/jpeg"));
    auto done = start(viewDocument(context_, resolver(), path));
    ASSERT_TRUE(waitUntil([&] { return *done; })) << "it completes once the viewer is open";
    auto* viewer = window_.findChild<ImageViewerDialog*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->title(), "Passport Scan.JPEG");
    // The viewer holds the address the resolver returned, not the storage path.
    EXPECT_NE(viewer->address(), path);
    ASSERT_TRUE(waitUntil([viewer] { return !viewer->isLoading(); }));
    EXPECT_TRUE(viewer->showsPicture());
    EXPECT_EQ(viewer->imageView()->imageSize(), QSize(300, 200));

    // zoomBy multiplies the current zoom, so a huge and a tiny factor must each stop at the limit.
    viewer->imageView()->zoomBy(100);
    EXPECT_DOUBLE_EQ(viewer->imageView()->zoom(), ZoomableImageView::kMaxZoom);
    viewer->imageView()->zoomBy(0.0001);
    EXPECT_DOUBLE_EQ(viewer->imageView()->zoom(), ZoomableImageView::kMinZoom);

    EXPECT_EQ(viewer->openInBrowserButton()->toolTip(), "Open in browser");
    QTest::mouseClick(viewer->openInBrowserButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return opened_.size() == 1; })) << "asked for by the person";
    EXPECT_EQ(QFileInfo(opened_[0].toLocalFile()).fileName(), "Passport Scan.JPEG");
    // Opening left a copy on disk, so the test removes it together with its folder.
    QDir(QFileInfo(opened_[0].toLocalFile()).absolutePath()).removeRecursively();

    QPointer<ImageViewerDialog> guard(viewer);
    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(testing_support::deletedSoon(guard));
}

TEST_F(ViewersTest, ADocumentPictureThatCannotBeLoadedShowsTheNotice)
{
    const QString path = upload(QStringLiteral("trips/t1/broken.png"), "garbage", QStringLiteral("image/png"));
    // Unlike a receipt picture, this call completes once the viewer is open, so it can be awaited.
    // Loading goes on after that, which is why the test then waits for isLoading to turn false.
    await(viewDocument(context_, resolver(), path));
    auto* viewer = window_.findChild<ImageViewerDialog*>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitUntil([viewer] { return !viewer->isLoading(); }));
    EXPECT_TRUE(viewer->showsError());
    viewer->close();
}

TEST_F(ViewersTest, ADocumentPdfOpensInsideTheApp)
{
    // viewDocument is given no content type, so the PDF is recognised by its name, here with the
    // extension in capitals.
    const QString path = upload(QStringLiteral("trips/t1/Booking.PDF"), onePagePdf(), QStringLiteral("application/pdf"));
    auto done = start(viewDocument(context_, resolver(), path));
    PdfPage* page = waitForPdfPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Booking.PDF");
    ASSERT_TRUE(waitUntil([page] { return page->document()->status() == QPdfDocument::Status::Ready; }));
    EXPECT_EQ(page->document()->pageCount(), 1);
    EXPECT_TRUE(opened_.isEmpty());
    // Popping the page in code ends the call just as the back button does.
    Navigator::instance().pop();
    EXPECT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(ViewersTest, AnyOtherDocumentIsOpenedOutsideOnlyWhenTheUserSaysSo)
{
    const QString path = upload(QStringLiteral("trips/t1/visa.webp"), "webp bytes", QStringLiteral("image/webp"));
    QString asked;
    bool confirm = false;
    // Answers the dialog in the user's place. It reads confirm by reference, so this one responder
    // first cancels and later accepts.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked = dialog.messageLabel()->text();
        const char* press = confirm ? "confirmButton" : "cancelButton";
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(press));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), "Open outside the app");
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), "Cancel");
        button->click();
    });

    await(viewDocument(context_, resolver(), path));
    EXPECT_TRUE(asked.contains(QStringLiteral("visa.webp"))) << asked.toStdString();
    EXPECT_TRUE(opened_.isEmpty()) << "cancelled: nothing leaves the app";

    // Confirmed: the desktop gets a copy named as the document, as it picks
    // the program by the name.
    confirm = true;
    await(viewDocument(context_, resolver(), path));
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(opened_.size(), 1);
    ASSERT_TRUE(opened_[0].isLocalFile()) << opened_[0].toString().toStdString();
    EXPECT_EQ(QFileInfo(opened_[0].toLocalFile()).fileName(), "visa.webp");
    QFile copy(opened_[0].toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("webp bytes"));
    // Someone else's document: the folder holding the copy is the owner's alone.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The mask keeps the bits of interest: the owner's three must be set, and read and execute for
    // group and others must not. Mode 0700 passes, 0755 does not.
    EXPECT_EQ(QFile::permissions(QFileInfo(copy).absolutePath()) & (ownerOnly | others), ownerOnly);
    // Closed before the folder is removed, since Windows does not delete a file that is open.
    copy.close();
    QDir(QFileInfo(copy).absolutePath()).removeRecursively();

    QSignalSpy shown(&BannerQueue::instance(), &BannerQueue::shown);
    // The opener now reports failure but still records the address, so last() finds the copy to
    // clean up.
    openSucceeds_ = false;
    await(viewDocument(context_, resolver(), path));
    EXPECT_EQ(bannerTexts(shown), QStringList{"Could not open the document."});
    QDir(QFileInfo(opened_.last().toLocalFile()).absolutePath()).removeRecursively();
}

TEST_F(ViewersTest, OnlyWebAddressesAndTheStoragesOwnGoOutside)
{
    // Each question is confirmed, so a refusal below comes from the check on the address and not
    // from the user.
    setAppDialogResponder([](AppDialog& dialog) { dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); });
    // Builds a resolver that ignores the path and returns the given address, which lets a test
    // choose what the storage appears to answer.
    const auto fixed = [](QString address) {
        return [address](QString) -> QCoro::Task<QString> { co_return address; };
    };
    // A web address is handed on unchanged, without a local copy being made.
    await(viewDocument(context_, fixed(QStringLiteral("https://files.example.com/d/notes.docx")), QStringLiteral("t/notes.docx")));
    EXPECT_EQ(opened_, QList<QUrl>{QUrl(QStringLiteral("https://files.example.com/d/notes.docx"))});

    BannerQueue::instance().clear();
    QSignalSpy shown(&BannerQueue::instance(), &BannerQueue::shown);
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "smb://server/share/x.exe"}) {
        await(viewDocument(context_, fixed(QString::fromLatin1(address)), QStringLiteral("t/x.exe")));
        // Cleared after each round so that the next banner is shown at once instead of waiting
        // behind this one; the spy can then count three.
        BannerQueue::instance().clear();
    }
    EXPECT_EQ(opened_.size(), 1) << "nothing else was handed on";
    EXPECT_EQ(bannerTexts(shown), (QStringList{kDocumentOpenFailedText, kDocumentOpenFailedText, kDocumentOpenFailedText}));
}

TEST_F(ViewersTest, AResolverFailureShowsABannerWithItsText)
{
    QSignalSpy shown(&BannerQueue::instance(), &BannerQueue::shown);
    // The co_return after the throw makes this lambda a coroutine. The exception therefore travels
    // inside the task and surfaces where it is awaited, as a failure of a real resolver would.
    DocumentAddressResolver failing = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("the trip has no such document");
        co_return QString();
    };
    await(viewDocument(context_, failing, QStringLiteral("trips/t1/x.png")));
    EXPECT_EQ(bannerTexts(shown), QStringList{"Could not retrieve document: the trip has no such document"});
    EXPECT_EQ(window_.findChild<ImageViewerDialog*>(), nullptr);
    EXPECT_TRUE(opened_.isEmpty());
}

TEST(DocumentFileName, IsTheLastSegment)
{
    EXPECT_EQ(documentFileName("a/b/c.pdf"), "c.pdf");
    EXPECT_EQ(documentFileName("single.png"), "single.png");
    // Nothing follows the last slash, so the name is empty and not "folder".
    EXPECT_EQ(documentFileName("folder/"), "");
}

} // namespace
