// An item's attachments: links open only as web links, files are typed by
// their bytes, a link is listed once, and a file row goes even when its
// stored object is already gone.

#include "app/features/agenda/screens/agenda_item_attachments.h"
#include "app/shared/utils/external_open.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_attachments_test {

using namespace orvello;
using testing_support::await;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Begins with the PDF signature, which is what typing by content goes by. It has no pages, so it
// serves for type checks and uploads but not for reading back.
const QByteArray kPdfBytes = QByteArrayLiteral("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");

// The signed-in user is a plain member of a group that amy administers, and the item under test
// exists before each test. Opened links are recorded in opened_ and do not reach a browser.
class AgendaItemAttachmentsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(s("amy"))}};
        group[s("members")] = docstore::Array {docstore::Value(s("amy")), docstore::Value(me_)};
        group[s("admins")] = docstore::Array {docstore::Value(s("amy"))};
        put(s("groups/g1"), group);
        AgendaItem item;
        item.title = s("Forum");
        itemId_ = await(agenda_.addItem(item));
        previousOpener_ = setExternalOpener([this](const QUrl& url) {
            opened_ << url.toString();
            return true;
        });
    }
    // The opener captures this fixture, so the previous one is restored before anything is torn
    // down.
    void TearDown() override
    {
        setExternalOpener(previousOpener_);
        AppFixture::TearDown();
    }

    // Reads the item from the store on each call, so the context is a snapshot. After a change the
    // tests pass a new one to setContext before reading rowTexts, otherwise the rows would show
    // the old item.
    AgendaItemSectionContext context()
    {
        AgendaItemSectionContext c;
        c.groupId = s("g1");
        c.itemId = itemId_;
        c.item = *await(agenda_.getItem(itemId_));
        c.isAdmin = false;
        c.currentUid = me_;
        c.repository = agenda_;
        // Queues the action without running it. A test can thus see whether an action was asked
        // for at all, and decides itself when it runs.
        c.runBusy = [this](AgendaItemSectionContext::BusyAction action) { busy_.push_back(std::move(action)); };
        c.reload = [this] { ++reloads_; };
        return c;
    }
    // The queue is swapped out first, so an action that queues another does not alter the vector
    // being walked; the new one waits for the next call. The local vector also keeps each callable
    // alive while its coroutine is awaited.
    void runBusy()
    {
        std::vector<AgendaItemSectionContext::BusyAction> actions;
        actions.swap(busy_);
        for (const AgendaItemSectionContext::BusyAction& action : actions)
            await(action());
    }

    QString me_;
    QString itemId_;
    const AgendaRepository agenda_ {s("g1")};
    ExternalOpener previousOpener_;
    QStringList opened_;
    std::vector<AgendaItemSectionContext::BusyAction> busy_;
    int reloads_ = 0;
};

} // namespace

// The last case is the telling one: name and content disagree, and the content decides.
TEST(AgendaAttachmentTypeTest, FilesAreTypedByTheirBytesFirst)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* type;
    } cases[] = {
        {"Ticket.PDF", kPdfBytes, "application/pdf"},
        {"notes.txt", QByteArrayLiteral("Meet at the gate at 9.\n"), "text/plain"},
        // Named as a picture, the bytes of a PDF.
        {"scan.jpg", kPdfBytes, "application/pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agendaAttachmentContentType({s(c.name), c.bytes}), s(c.type)) << c.name;
}

// Checks the predicate and the actual opening against the same table, so the two cannot drift
// apart. An address without a scheme is refused like the script and file ones; it is not completed
// to a web link.
TEST_F(AgendaItemAttachmentsTest, OnlyWebLinksReachTheBrowser)
{
    const struct {
        const char* text;
        bool opens;
    } cases[] = {
        {"https://tickets.example.com/forum", true},
        {"http://example.com", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"tickets.example.com", false},
        {"", false},
    };
    AgendaItemAttachments attachments(context());
    for (const auto& c : cases) {
        // Emptied for each row, so the count of 0 or 1 belongs to that link alone.
        opened_.clear();
        EXPECT_EQ(agendaAttachmentLinkOpens(s(c.text)), c.opens) << c.text;
        await(attachments.openLink(s(c.text)));
        EXPECT_EQ(opened_.size(), c.opens ? 1 : 0) << c.text;
    }
}

TEST_F(AgendaItemAttachmentsTest, ALinkAddedTwiceIsListedOnceAndRemovedAtOnce)
{
    AgendaItemAttachments attachments(context());
    int asked = 0;
    attachments.setLinkPrompt([&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        // The spaces around the link are deliberate: the row expected below has none, so the text
        // must be trimmed before it is stored and compared.
        co_return s("  https://tickets.example.com/forum ");
    });
    await(attachments.addLink());
    runBusy();
    await(attachments.addLink());
    runBusy();
    EXPECT_EQ(asked, 2);
    attachments.setContext(context());
    EXPECT_EQ(attachments.rowTexts(), QStringList {s("https://tickets.example.com/forum")});

    // Cancelled, or left blank: nothing is written.
    attachments.setLinkPrompt([]() -> QCoro::Task<std::optional<QString>> { co_return s("   "); });
    await(attachments.addLink());
    // A blank answer must stop before the busy action, so nothing has been queued.
    EXPECT_TRUE(busy_.empty());

    // The removal is awaited directly and the item is checked without runBusy, so it must not
    // depend on a queued action.
    await(attachments.removeLink(s("https://tickets.example.com/forum")));
    EXPECT_TRUE(await(agenda_.getItem(itemId_))->attachmentUrls.isEmpty());
    // Two additions and one removal. The second addition reloads although the link was already
    // listed; the blank answer does not.
    EXPECT_EQ(reloads_, 3);
}

TEST_F(AgendaItemAttachmentsTest, UploadedFilesAreTypedAndAFileWhoseObjectIsGoneStillGoes)
{
    AgendaItemAttachments attachments(context());
    // The picker captures this variable by reference, so assigning to it changes what the next
    // upload picks.
    AgendaPickedFile next {s("Ticket.PDF"), kPdfBytes};
    attachments.setFilePicker([&]() -> QCoro::Task<std::optional<AgendaPickedFile>> { co_return next; });
    await(attachments.uploadFile());
    runBusy();
    next = {s("notes.txt"), QByteArrayLiteral("Gate B\n")};
    await(attachments.uploadFile());
    runBusy();
    // A file without content is not uploaded.
    next = {s("empty.pdf"), QByteArray()};
    await(attachments.uploadFile());
    EXPECT_TRUE(busy_.empty());

    const AgendaItem item = *await(agenda_.getItem(itemId_));
    ASSERT_EQ(item.attachmentPaths.size(), 2);
    EXPECT_EQ(await(storage_->metadata(item.attachmentPaths[0])).contentType, s("application/pdf"));
    EXPECT_EQ(await(storage_->metadata(item.attachmentPaths[1])).contentType, s("text/plain"));
    attachments.setContext(context());
    EXPECT_EQ(attachments.rowTexts(), (QStringList {s("Ticket.PDF"), s("notes.txt")}));

    // Deletes the stored object behind the item's back, leaving its path in the list. Removing the
    // row must then cope with an object that no longer exists and still drop the path, leaving the
    // other file alone.
    await(storage_->remove(item.attachmentPaths[0]));
    await(attachments.removeFile(item.attachmentPaths[0]));
    EXPECT_EQ(await(agenda_.getItem(itemId_))->attachmentPaths, QStringList {item.attachmentPaths[1]});
    attachments.setContext(context());
    EXPECT_EQ(attachments.rowTexts(), QStringList {s("notes.txt")});
}

} // namespace agenda_item_attachments_test
