// Expense claims on a real server on 127.0.0.1, with its own rules: Cat
// keeps her claims, their items and the receipt images through the app's
// repository; Dan, with an account of his own, is refused every one of them,
// through his repository and straight at the store and the object storage.

#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/screens/claim_email_action.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/remote/remote_object_storage.h"
#include "tests/support/two_people_on_a_server.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_claims_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// The code expected wherever the server's rules turn Dan down, from the store and the object
// storage alike. The receipt read through the repository is the exception and answers with a code
// of its own.
const QString kClaimsDenied = u"permission-denied"_s;

// Only the receipt list varies between calls. Two lunches with the same receipts are equal in the
// fields set here, and `{}` gives an item without receipts.
claims::ExpenseItem claimsServerLunch(QStringList receipts)
{
    claims::ExpenseItem item;
    item.categoryId = u"food"_s;
    item.description = u"Lunch with client"_s;
    item.date = QDateTime(QDate(2026, 3, 4), QTime(0, 0));
    item.amount = 18.4;
    item.receiptUrls = std::move(receipts);
    return item;
}

// The e-mails to `address` the server has written to the outbox in its
// data folder.
int claimsServerMailsTo(const QString& dataFolder, const QString& address)
{
    // The result is a number of files, not of matches: a mail naming the address twice counts
    // once. The search runs over the raw bytes of the whole file, a file that cannot be opened is
    // passed over, and an outbox that does not exist gives 0.
    const QDir outbox(dataFolder + u"/outbox"_s);
    int count = 0;
    for (const QString& name : outbox.entryList({u"*.eml"_s}, QDir::Files)) {
        QFile mail(outbox.filePath(name));
        if (!mail.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = mail.readAll();
        if (text.contains(address.toUtf8()))
            ++count;
    }
    return count;
}

// Cat and Dan each have a computer of their own, while `repo` is a single object used for both.
// What it does depends on whose `on(...)` block the call stands in, so repository and `objects()`
// calls belong inside one.
class ExpenseClaimsServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the computers would be made against a server that may not be running.
        if (HasFatalFailure())
            return;
        cat_ = withObjects(anotherComputer(u"cat@example.com"_s));
        dan_ = withObjects(anotherComputer(u"dan@example.com"_s));
    }
    void TearDown() override
    {
        // The fixture's members are destroyed only after TearDown, so the computers are let go
        // here by hand, before the base takes down what they are connected to.
        cat_.reset();
        dan_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // Takes the computer over, adds an object storage that works through its own connection and
    // cache folder, and hands the same computer back. `objects()` looks the storage up under the
    // same plugin name.
    std::unique_ptr<Computer> withObjects(std::unique_ptr<Computer> c)
    {
        c->registry.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage),
            std::make_shared<platform::RemoteObjectStorage>(c->connection, c->cache.path()));
        return c;
    }
    // Looked up anew on each call and not kept in the fixture, because the answer has to be the
    // storage of the person whose block is running.
    static std::shared_ptr<platform::ObjectStorage> objects()
    {
        return PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    }
    // The "photo" is whatever bytes the test passes, so they can be compared when read back. QFile
    // closes, and so flushes, on return, before an upload opens the path. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString photo(const char* name, const QByteArray& bytes)
    {
        const QString path = files_.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Asks for the server's copy instead of a cached one, so comparing two of these maps compares
    // what is really stored.
    Map onServer(Computer& c, const QString& path) { return await(c.store->doc(path).get(docstore::Source::Server)).data(); }

    QTemporaryDir files_;
    std::unique_ptr<Computer> cat_;
    std::unique_ptr<Computer> dan_;
    ExpenseRepository repo;
};

} // namespace

TEST_F(ExpenseClaimsServerTest, TheOwnerKeepsHerClaimsAndAnotherAccountIsRefusedEveryPartOfThem)
{
    // Declared outside the blocks because Cat's first block fills them in and Dan's block and her
    // last one use them.
    QString report;
    QString item;
    QString receipt;
    QString receiptPath;
    on(*cat_, [&] {
        report = await(repo.createReport(u"March: Leeds"_s, 2026, 3));
        receipt = await(repo.uploadReceipt(report, u"1774000000000"_s, photo("lunch.jpg", "lunch receipt")));
        // The repository works with download URLs, the object storage with paths. The path is
        // worked out here for the direct attempts further down.
        receiptPath = *objects()->pathFromDownloadUrl(receipt);
        item = await(repo.addItem(report, claimsServerLunch({receipt})));
        // Declared before its registration, as `items` is below: locals are destroyed in reverse
        // order, so the list a callback writes to outlives the listener.
        std::vector<ExpenseReport> reports;
        const docstore::ListenerRegistration listed
            = repo.streamMyReports([&](const std::vector<ExpenseReport>& r) { reports = r; });
        std::vector<claims::ExpenseItem> items;
        const docstore::ListenerRegistration itemsLive
            = repo.streamItems(report, [&](const std::vector<claims::ExpenseItem>& list) { items = list; });
        // The two listeners report independently, so both are waited for before `items[0]` is
        // read. A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_TRUE(waitUntil([&] { return reports.size() == 1 && items.size() == 1; }, 10000));
        EXPECT_EQ(items[0].receiptUrls, QStringList {receipt});
        await(repo.updateReportStatus(report, ExpenseReportStatus::submitted));
        EXPECT_EQ(await(repo.getReport(report))->status, ExpenseReportStatus::submitted);
        // The receipt list is unchanged, so the image must survive the update, which the read on
        // the next line shows.
        await(repo.updateItem(report, item, claimsServerLunch({receipt})));
        EXPECT_EQ(await(repo.readReceipt(receipt, 1024)), QByteArray("lunch receipt"));
    });
    const QString reportPath = u"expenseClaims/"_s + report;
    const QString itemPath = reportPath + u"/items/"_s + item;
    // Taken after Cat's last write and before Dan's first attempt, to be compared with the server
    // again once he is done.
    const Map reportBefore = onServer(*cat_, reportPath);
    const Map itemBefore = onServer(*cat_, itemPath);
    // With a wrong path both snapshots would be empty, and the comparison at the end would pass
    // without proving anything.
    ASSERT_FALSE(reportBefore.empty());
    ASSERT_FALSE(itemBefore.empty());

    on(*dan_, [&] {
        // Through the app: the ids are known to him, the claim is not his.
        EXPECT_EQ(errorCodeOf(repo.getReport(report)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(repo.renameReport(report, u"Dan's now"_s)), kClaimsDenied);
        // Cat left the claim submitted, and paid is an ordinary step from there, so the refusal is
        // about who asks and not about the move.
        EXPECT_EQ(errorCodeOf(repo.updateReportStatus(report, ExpenseReportStatus::paid)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(repo.addItem(report, claimsServerLunch({}))), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(repo.updateItem(report, item, claimsServerLunch({}))), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(repo.deleteItem(report, item)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(repo.deleteReport(report)), kClaimsDenied);
        // Her receipt is not his to read, and never his to delete.
        EXPECT_EQ(errorCodeOf(repo.readReceipt(receipt, 1024)), u"invalid-argument"_s);
        // This ends without an error for Dan. That it deleted nothing is shown later, when Cat
        // reads the same bytes back.
        await(repo.deleteReceipts({receipt}));
        std::optional<QString> itemsRefused;
        // A listener has no task to await, so its refusal arrives through the error callback as an
        // exception pointer. It is rethrown to get at the service error's code.
        const docstore::ListenerRegistration items = repo.streamItems(
            report, [](const std::vector<claims::ExpenseItem>&) {},
            [&](const std::exception_ptr& error) {
                try {
                    std::rethrow_exception(error);
                } catch (const platform::ServiceError& e) {
                    itemsRefused = e.code();
                }
            });
        ASSERT_TRUE(waitUntil([&] { return itemsRefused.has_value(); }, 10000));
        EXPECT_EQ(*itemsRefused, kClaimsDenied);

        // Straight at the store.
        docstore::DocumentStore& store = *dan_->store;
        EXPECT_EQ(errorCodeOf(store.doc(reportPath).get(docstore::Source::Server)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(store.doc(itemPath).get(docstore::Source::Server)), kClaimsDenied);
        // Naming the true owner in the filter does not open her claims to him.
        const docstore::Query hers = store.collection(u"expenseClaims"_s).where(u"createdBy"_s, docstore::Op::Equal, cat_->uid);
        EXPECT_EQ(errorCodeOf(hers.get(docstore::Source::Server)), kClaimsDenied);
        // The unfiltered query is refused as a whole, not cut down to the claims he may see.
        const docstore::CollectionReference all = store.collection(u"expenseClaims"_s);
        EXPECT_EQ(errorCodeOf(all.get(docstore::Source::Server)), kClaimsDenied);
        const docstore::CollectionReference herItems = store.collection(reportPath + u"/items"_s);
        EXPECT_EQ(errorCodeOf(herItems.get(docstore::Source::Server)), kClaimsDenied);
        // A complete copy of the claim with only the owner changed, so a takeover is the one thing
        // the server can object to.
        Map forged = reportBefore;
        forged[u"createdBy"_s] = dan_->uid;
        EXPECT_EQ(errorCodeOf(store.doc(reportPath).set(forged)), kClaimsDenied);
        // This would write back exactly what is there, so the later comparison could not notice
        // it. The error code is the only proof of refusal.
        EXPECT_EQ(errorCodeOf(store.doc(itemPath).set(itemBefore)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(store.doc(itemPath).remove()), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(store.doc(reportPath).remove()), kClaimsDenied);
        // At a new id there is no stored owner to compare with, only the `createdBy` in the
        // incoming data, which still names Cat.
        Map inHerName = reportBefore;
        EXPECT_EQ(errorCodeOf(store.doc(u"expenseClaims/planted"_s).set(inHerName)), kClaimsDenied);

        // Straight at the object storage.
        const std::shared_ptr<platform::ObjectStorage> files = objects();
        EXPECT_EQ(errorCodeOf(files->getData(receiptPath)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(files->putData(receiptPath, "forged")), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(files->remove(receiptPath)), kClaimsDenied);
        EXPECT_EQ(errorCodeOf(files->list(u"expense_receipts/"_s + cat_->uid)), kClaimsDenied);
    });

    EXPECT_EQ(onServer(*cat_, reportPath), reportBefore);
    EXPECT_EQ(onServer(*cat_, itemPath), itemBefore);
    on(*cat_, [&] {
        // Equal bytes show that neither the forged upload nor either attempt to delete took
        // effect.
        EXPECT_EQ(await(objects()->getData(receiptPath)), QByteArray("lunch receipt"));
        // The claim goes with its items in one batch, which the server takes
        // whole or not at all, then its receipts.
        await(repo.deleteReport(report));
        EXPECT_FALSE(await(repo.getReport(report)));
        // Cat may look at this path, so the code tells that the image is gone and not that she was
        // refused.
        EXPECT_EQ(errorCodeOf(objects()->metadata(receiptPath)), u"object-not-found"_s);
    });
}

TEST_F(ExpenseClaimsServerTest, AnItemsReceiptsGoWithItOnTheServer)
{
    on(*cat_, [&] {
        const QString report = await(repo.createReport(u"April"_s, 2026, 4));
        // Both uploads are made under the same second argument, yet they must stay separate
        // images: one is deleted below while the other is still read.
        const QString kept = await(repo.uploadReceipt(report, u"new"_s, photo("a.jpg", "kept")));
        const QString dropped = await(repo.uploadReceipt(report, u"new"_s, photo("b.jpg", "dropped")));
        const QString item = await(repo.addItem(report, claimsServerLunch({kept, dropped})));
        // The list replaces the old one. Going from {kept, dropped} to {kept} is what deletes the
        // second image.
        await(repo.updateItem(report, item, claimsServerLunch({kept})));
        const std::shared_ptr<platform::ObjectStorage> files = objects();
        EXPECT_EQ(errorCodeOf(files->metadata(*files->pathFromDownloadUrl(dropped))), u"object-not-found"_s);
        EXPECT_EQ(await(repo.readReceipt(kept, 1024)), QByteArray("kept"));
        await(repo.deleteItem(report, item));
        EXPECT_EQ(errorCodeOf(files->metadata(*files->pathFromDownloadUrl(kept))), u"object-not-found"_s);
    });
}

// Each send leaves one refused read in the server's log: the store reads
// back the mail document it has just written, which nobody may read.
TEST_F(ExpenseClaimsServerTest, TheClaimEmailGoesOutAndTheAddressIsRememberedOnTheServer)
{
    verifyAddress(*cat_, u"cat@example.com"_s);
    on(*cat_, [&] {
        const QString report = await(repo.createReport(u"March: Leeds"_s, 2026, 3));
        const claims::ExpenseItem lunch = claimsServerLunch({});
        await(repo.addItem(report, lunch));
        const std::optional<ExpenseReport> claim = await(repo.getReport(report));
        ASSERT_TRUE(claim);
        ClaimEmailPrompts prompts;
        QStringList remembered;
        // The spaces around the answer are deliberate: the remembered address and the banner must
        // both come without them.
        prompts.askAddress = [&remembered](QString known, QString) -> QCoro::Task<std::optional<QString>> {
            remembered << known;
            co_return u" accounts@example.org "_s;
        };
        QStringList banners;
        prompts.showBanner = [&banners](QString text) { banners << text; };
        QObject screen;
        // The first round is offered no known address and stores the one typed. The second must be
        // offered that one.
        for (int i = 0; i < 2; ++i)
            await(sendClaimEmail(&screen, *claim, {lunch}, ExpenseCategory::builtIn(), defaultClaimEmailBackend(repo), prompts));
        EXPECT_EQ(remembered, (QStringList {QString(), u"accounts@example.org"_s}));
        EXPECT_EQ(banners, QStringList(2, u"Report emailed to accounts@example.org"_s));
    });
    // Counted in the server's own outbox, so the two banners are not taken as proof that two mails
    // went out.
    EXPECT_EQ(claimsServerMailsTo(serverDataDirectory(), u"accounts@example.org"_s), 2);
}

} // namespace expense_claims_server_test
