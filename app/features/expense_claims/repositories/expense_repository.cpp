/*
 * Keeps expense claims as documents with a collection of items under each, their receipt images in
 * object storage, and the claim settings in the user's profile document. An item's receiptUrls tie
 * the two stores together, so the deleting and editing methods read the stored addresses first,
 * change the documents next and remove images last. Addresses to be read or deleted pass through
 * expenseRepoOwnReceiptPath, which turns them back into object paths inside the user's own folder.
 * The class holds no fields; the only state shared between calls is the counter behind the upload
 * names.
 */
#include "app/features/expense_claims/repositories/expense_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Map;
using docstore::Value;

QString expenseRepoKey(const char* name) { return QString::fromLatin1(name); }

docstore::CollectionReference expenseRepoReports() { return defaultStore()->collection(ExpenseRepository::collectionName()); }

docstore::DocumentReference expenseRepoReport(const QString& reportId)
{
    checkId(reportId);
    return expenseRepoReports().doc(reportId);
}

docstore::CollectionReference expenseRepoItems(const QString& reportId)
{
    return expenseRepoReport(reportId).collection(expenseRepoKey("items"));
}

docstore::DocumentReference expenseRepoItem(const QString& reportId, const QString& itemId)
{
    checkId(itemId);
    return expenseRepoItems(reportId).doc(itemId);
}

docstore::DocumentReference expenseRepoProfile(const QString& uid)
{
    checkId(uid);
    return defaultStore()->collection(expenseRepoKey("users")).doc(uid);
}

std::shared_ptr<platform::ObjectStorage> expenseRepoStorage()
{
    auto s = PlatformServices::get<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage));
    if (!s)
        throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
    return s;
}

// The closing slash is part of the prefix test: without it the folder of user "ab" would also
// match paths of user "abc".
QString expenseRepoReceiptFolder(const QString& uid) { return QStringLiteral("expense_receipts/") + uid + u'/'; }

// The object a receipt address names when it is one of the user's own
// receipts, else none: an item's addresses come from a document, and a
// forged one must not reach another object of the store.
std::optional<QString> expenseRepoOwnReceiptPath(const platform::ObjectStorage& storage, const QString& uid, const QString& url)
{
    // An empty uid would give the prefix "expense_receipts//", which belongs to no account, so no
    // address counts as the user's own then.
    if (uid.isEmpty())
        return std::nullopt;
    const std::optional<QString> path = storage.pathFromDownloadUrl(url);
    // The path is compared segment by segment, so a file called "a..b.jpg" passes, while
    // "expense_receipts/u1/../u2/x.jpg" is refused although it starts with u1's folder.
    if (!path || !path->startsWith(expenseRepoReceiptFolder(uid)) || path->split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    return path;
}

// Two uploads within one millisecond (or under a pinned clock) would
// otherwise share a name, and the second would replace the first.
qint64 expenseRepoUploadStamp()
{
    // Shared by all uploads of the running process and only ever raised, so stamps keep increasing
    // even when the clock is set back.
    static std::atomic<qint64> last {0};
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    qint64 previous = last.load();
    qint64 stamp = 0;
    do {
        // With last at 1000 and the clock also at 1000, the stamp is 1001; with the clock at 5000
        // it is 5000. When another thread gets in first, the failed exchange reloads previous and
        // the stamp is worked out again from the newer value.
        stamp = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

// The receipts an item document names, read leniently: a damaged item
// must not keep its images from being deleted with it.
QStringList expenseRepoReceiptsOf(const Map& item) { return fields::stringList(item, "receiptUrls"); }

// Called once the documents are gone: their images are only clutter now,
// so a failure to delete one is logged rather than undoing the user's step.
// Only the report's own receipts go: an item may name an image of another
// claim (copied over, or written by hand), and that claim still needs it.
QCoro::Task<> expenseRepoDropReceipts(
    ExpenseRepository repo, QString reportId, QStringList urls, QStringView where)
{
    // Returning here means that a claim without receipts can be deleted or edited without object
    // storage being looked up at all.
    if (urls.isEmpty())
        co_return;
    try {
        const std::shared_ptr<platform::ObjectStorage> storage = expenseRepoStorage();
        const QString uid = signedInUserId();
        // uploadReceipt puts the report id in the path, and that is how an image is tied to its
        // claim. The slash at the end keeps report "r1" from matching the folder of "r12".
        const QString folder = expenseRepoReceiptFolder(uid) + reportId + u'/';
        QStringList own;
        for (const QString& url : std::as_const(urls)) {
            const std::optional<QString> path = expenseRepoOwnReceiptPath(*storage, uid, url);
            if (path && path->startsWith(folder))
                own << url;
        }
        if (own.isEmpty())
            co_return;
        // deleteReceipts still tries the remaining images after one fails and throws the first
        // failure at the end, so one log entry here can stand for several images.
        co_await repo.deleteReceipts(std::move(own));
    } catch (const std::exception& e) {
        log::logFailure(platform::log::store(), where, e);
    }
}

// Listeners hand over the error as an object that was never thrown. Wrapping it gives error
// handlers one form for store errors and for the item format errors that streamItems captures.
std::exception_ptr expenseRepoFailure(const docstore::StoreError& error) { return std::make_exception_ptr(error); }

Map expenseRepoSingle(const char* key, Value value)
{
    Map map;
    map[expenseRepoKey(key)] = std::move(value);
    return map;
}

QCoro::Task<Map> expenseRepoProfileData(QStringView where)
{
    const QString uid = requireSignedInUser(where);
    const docstore::DocumentReference doc = expenseRepoProfile(uid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    co_return snapshot.data();
}

} // namespace

QCoro::Task<QString> ExpenseRepository::createReport(QString title, int year, int month) const
{
    const QString uid = requireSignedInUser(u"ExpenseRepository.createReport");
    // The checks come before the first write, so a refused claim leaves nothing behind. As this is
    // a coroutine, the caller sees the error when it awaits the task.
    if (month < 1 || month > 12)
        throw docstore::StoreError::invalidArgument(QStringLiteral("A claim's month runs from 1 to 12"));
    // Trimming serves the test only: a title of blanks is refused, but " May " is stored with its
    // spaces.
    if (title.trimmed().isEmpty())
        throw docstore::StoreError::invalidArgument(QStringLiteral("A claim needs a title"));
    // The new document's id comes from this reference, which is why the same reference is both
    // written to and asked for the id to return.
    const docstore::DocumentReference doc = expenseRepoReports().doc();
    // createdBy is the field streamMyReports filters on, so a report stored without it would not
    // show up in its owner's list. The status is written by name, the form
    // expenseReportStatusFromFirestore compares against.
    co_await doc.set(fieldsOf(expenseRepoKey("createdBy"), uid, expenseRepoKey("title"), title, expenseRepoKey("year"),
        qint64(year), expenseRepoKey("month"), qint64(month), expenseRepoKey("status"),
        expenseReportStatusName(ExpenseReportStatus::draft), expenseRepoKey("createdAt"), FieldValue::serverTimestamp()));
    co_return doc.id();
}

QCoro::Task<std::optional<ExpenseReport>> ExpenseRepository::getReport(QString reportId) const
{
    const docstore::DocumentReference doc = expenseRepoReport(reportId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // Without this test a missing document could pass for a real claim, since fromJson fills
    // absent fields with defaults: a draft dated to the current month.
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return ExpenseReport::fromJson(snapshot.id(), snapshot.data());
}

// This is a plain function and not a coroutine, so an exception from requireSignedInUser leaves
// the call itself and does not arrive through onError. Each answer is converted into a complete
// list, which takes the place of the one before it.
docstore::ListenerRegistration ExpenseRepository::streamMyReports(ReportsHandler onReports, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"ExpenseRepository.streamMyReports");
    // Two claims for the same year and month have no further sort key here, so callers should not
    // rely on their order.
    return expenseRepoReports()
        .where(expenseRepoKey("createdBy"), docstore::Op::Equal, uid)
        .orderBy(expenseRepoKey("year"), docstore::Direction::Descending)
        .orderBy(expenseRepoKey("month"), docstore::Direction::Descending)
        .listen(
            [onReports = std::move(onReports)](const docstore::QuerySnapshot& snapshot) {
                std::vector<ExpenseReport> reports;
                reports.reserve(snapshot.docs().size());
                // No try block is needed around this loop, unlike the one in streamItems, because
                // ExpenseReport::fromJson replaces bad fields and does not throw.
                for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                    reports.push_back(ExpenseReport::fromJson(doc.id(), doc.data()));
                if (onReports)
                    onReports(reports);
            },
            [onError = std::move(onError)](const docstore::StoreError& error) {
                if (onError)
                    onError(expenseRepoFailure(error));
            });
}

QCoro::Task<> ExpenseRepository::renameReport(QString reportId, QString title) const
{
    const docstore::DocumentReference doc = expenseRepoReport(reportId);
    co_await doc.update(expenseRepoSingle("title", title));
}

QCoro::Task<> ExpenseRepository::updateReportNotes(QString reportId, std::optional<QString> notes) const
{
    const docstore::DocumentReference doc = expenseRepoReport(reportId);
    // Clearing the notes writes an explicit null and keeps the field in the document, whereas
    // updateItem deletes the fields of a missing mileage.
    Value value = notes ? Value(*notes) : Value(nullptr);
    co_await doc.update(expenseRepoSingle("notes", std::move(value)));
}

QCoro::Task<> ExpenseRepository::updateReportStatus(QString reportId, ExpenseReportStatus status) const
{
    const docstore::DocumentReference doc = expenseRepoReport(reportId);
    // The status and its time travel in one update, so a claim is not left marked as submitted or
    // paid with the time still to be written.
    Map changes = expenseRepoSingle("status", expenseReportStatusName(status));
    // Going back to draft keeps the earlier times: they say when the claim
    // was last handed in and paid.
    if (status == ExpenseReportStatus::submitted)
        changes[expenseRepoKey("submittedAt")] = FieldValue::serverTimestamp();
    else if (status == ExpenseReportStatus::paid)
        changes[expenseRepoKey("paidAt")] = FieldValue::serverTimestamp();
    co_await doc.update(std::move(changes));
}

QCoro::Task<> ExpenseRepository::deleteReport(QString reportId) const
{
    const docstore::DocumentReference report = expenseRepoReport(reportId);
    const docstore::CollectionReference items = expenseRepoItems(reportId);
    // The items have to be read before the batch runs: they supply both the references to remove
    // and the receipt addresses, which are gone once the documents are.
    const docstore::QuerySnapshot stored = co_await items.get();
    docstore::WriteBatch batch = defaultStore()->batch();
    QStringList receipts;
    for (const docstore::DocumentSnapshot& item : stored.docs()) {
        batch.remove(item.reference());
        receipts << expenseRepoReceiptsOf(item.data());
    }
    batch.remove(report);
    // If the commit fails, the exception ends the method here and the images stay, so items that
    // still exist keep their receipts. Once it has succeeded, trouble with the images is only
    // logged.
    co_await batch.commit();
    co_await expenseRepoDropReceipts(*this, reportId, std::move(receipts), u"ExpenseRepository.deleteReport");
}

// As in streamMyReports, an exception raised while the reference is built, for instance by
// checkId, comes straight out of the call and not through onError.
docstore::ListenerRegistration ExpenseRepository::streamItems(
    const QString& reportId, ItemsHandler onItems, ErrorHandler onError) const
{
    const docstore::CollectionReference items = expenseRepoItems(reportId);
    // One unreadable item spoils the answer as a whole: a list shown without
    // it would make the claim's total silently wrong.
    auto failed = std::make_shared<ErrorHandler>(std::move(onError));
    return items.orderBy(expenseRepoKey("date"), docstore::Direction::Ascending)
        .listen(
            [onItems = std::move(onItems), failed](const docstore::QuerySnapshot& snapshot) {
                std::vector<claims::ExpenseItem> list;
                list.reserve(snapshot.docs().size());
                // The try covers the conversion only. onItems runs after it, so an exception from
                // the caller's own handler is not mistaken for a damaged document.
                try {
                    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                        list.push_back(claims::ExpenseItem::fromJson(doc.id(), doc.data()));
                } catch (const claims::ClaimItemFormatError&) {
                    if (*failed)
                        (*failed)(std::current_exception());
                    // The return applies even when no error handler was given: the bad answer is
                    // then dropped without a call to onItems.
                    return;
                }
                if (onItems)
                    onItems(list);
            },
            [failed](const docstore::StoreError& error) {
                if (*failed)
                    (*failed)(expenseRepoFailure(error));
            });
}

QCoro::Task<QString> ExpenseRepository::addItem(QString reportId, claims::ExpenseItem item) const
{
    const docstore::CollectionReference items = expenseRepoItems(reportId);
    // The id is fixed before the write and returned after it; updateItem, deleteItem and
    // uploadReceipt take this id to find the item again.
    const docstore::DocumentReference doc = items.doc();
    co_await doc.set(item.toFirestore());
    co_return doc.id();
}

QCoro::Task<> ExpenseRepository::updateItem(
    QString reportId, QString itemId, claims::ExpenseItem item, std::optional<QStringList> openedReceipts) const
{
    const docstore::DocumentReference doc = expenseRepoItem(reportId, itemId);
    // Taken before the update, because the update replaces receiptUrls and the addresses that were
    // dropped could not be found afterwards.
    const docstore::DocumentSnapshot before = co_await doc.get();
    Map changes;
    changes[expenseRepoKey("categoryId")] = item.categoryId;
    changes[expenseRepoKey("description")] = item.description;
    changes[expenseRepoKey("date")] = fields::timestamp(item.date);
    changes[expenseRepoKey("amount")] = item.amount;
    // A missing mileage or rate deletes the stored field. Leaving it out of the changes would keep
    // the old number on an item that is no longer a mileage claim.
    changes[expenseRepoKey("mileage")] = item.mileage ? Value(*item.mileage) : FieldValue::deleteField();
    changes[expenseRepoKey("mileageRatePence")]
        = item.mileageRatePence ? Value(*item.mileageRatePence) : FieldValue::deleteField();
    changes[expenseRepoKey("receiptUrls")] = fields::stringArray(item.receiptUrls);
    co_await doc.update(std::move(changes));

    // A receipt stored but unknown to the caller was added elsewhere after
    // the caller read the item; leaving it out was no removal.
    const QSet<QString> kept(item.receiptUrls.begin(), item.receiptUrls.end());
    // No list and an empty list mean different things: without openedReceipts every stored receipt
    // that is not kept is dropped, while with an empty list none is.
    std::optional<QSet<QString>> known;
    if (openedReceipts)
        known.emplace(openedReceipts->begin(), openedReceipts->end());
    QStringList dropped;
    // With a, b and c stored, a kept, and a and b opened, only b is dropped: a is still in use,
    // and c was unknown to the caller, so its image stays.
    for (const QString& url : expenseRepoReceiptsOf(before.data())) {
        if (!kept.contains(url) && (!known || known->contains(url)))
            dropped << url;
    }
    co_await expenseRepoDropReceipts(*this, reportId, std::move(dropped), u"ExpenseRepository.updateItem");
}

QCoro::Task<> ExpenseRepository::deleteItem(QString reportId, QString itemId) const
{
    const docstore::DocumentReference doc = expenseRepoItem(reportId, itemId);
    // The receipt addresses are in the document itself, so it is read before it is removed. A
    // failed removal throws before the images are touched.
    const docstore::DocumentSnapshot before = co_await doc.get();
    co_await doc.remove();
    co_await expenseRepoDropReceipts(
        *this, reportId, expenseRepoReceiptsOf(before.data()), u"ExpenseRepository.deleteItem");
}

// Stores the image under a name such as expense_receipts/u1/r1/i1_1700000000000.jpg, where the
// number is the upload stamp. The item document is not changed here: the caller has to put the
// returned address into the item's receiptUrls and save it.
QCoro::Task<QString> ExpenseRepository::uploadReceipt(QString reportId, QString itemId, QString localPath) const
{
    const QString uid = requireSignedInUser(u"ExpenseRepository.uploadReceipt");
    checkId(uid);
    checkId(reportId);
    checkId(itemId);
    const QString path = expenseRepoReceiptFolder(uid) + reportId + u'/' + itemId + u'_'
        + QString::number(expenseRepoUploadStamp()) + QStringLiteral(".jpg");
    const std::shared_ptr<platform::ObjectStorage> storage = expenseRepoStorage();
    co_await storage->putFile(path, localPath);
    QString url;
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and the
    // cleanup is awaited after the handler has ended.
    std::exception_ptr failure;
    try {
        url = co_await storage->downloadUrl(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing will ever name an object whose address never came back.
        try {
            co_await storage->remove(path);
        } catch (const std::exception& e) {
            log::logFailure(platform::log::store(), u"ExpenseRepository.uploadReceipt", e);
        }
        // The caller gets the error that stopped the upload; a failed cleanup is logged above and
        // does not replace it.
        std::rethrow_exception(failure);
    }
    co_return url;
}

QCoro::Task<> ExpenseRepository::deleteReceipts(QStringList downloadUrls) const
{
    const QString uid = signedInUserId();
    const std::shared_ptr<platform::ObjectStorage> storage = expenseRepoStorage();
    // Every image is tried; the first real failure is passed on after.
    std::exception_ptr failure;
    for (const QString& url : downloadUrls) {
        const std::optional<QString> path = expenseRepoOwnReceiptPath(*storage, uid, url);
        if (!path)
            continue;
        try {
            co_await storage->remove(*path);
        } catch (const platform::StorageError& e) {
            // An image that is already gone counts as deleted, so repeating a deletion or listing
            // an address twice does no harm. Only the first other error is kept.
            if (e.code() != QLatin1String("object-not-found") && !failure)
                failure = std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QByteArray> ExpenseRepository::readReceipt(QString downloadUrl, qint64 maxBytes) const
{
    const QString uid = signedInUserId();
    const std::shared_ptr<platform::ObjectStorage> storage = expenseRepoStorage();
    // Where deleteReceipts skips an address that is not the user's own, this throws, because the
    // caller is waiting for one particular image and needs an answer.
    const std::optional<QString> path = expenseRepoOwnReceiptPath(*storage, uid, downloadUrl);
    if (!path)
        throw docstore::StoreError::invalidArgument(QStringLiteral("Not a receipt of this account: ") + downloadUrl);
    QByteArray bytes = co_await storage->getData(*path, maxBytes);
    co_return bytes;
}

QCoro::Task<std::vector<ExpenseCategory>> ExpenseRepository::getCategories() const
{
    const Map profile = co_await expenseRepoProfileData(u"ExpenseRepository.getCategories");
    std::vector<ExpenseCategory> categories;
    if (const docstore::Array* stored = fields::optArray(profile, "expenseCategories")) {
        for (const Value& element : *stored) {
            // An element that is not a category is left out rather than
            // costing the user the rest of their list.
            if (std::optional<ExpenseCategory> category = ExpenseCategory::fromJson(element.toMap()))
                categories.push_back(std::move(*category));
        }
    }
    // This also covers a stored list with no usable element, so saving an empty list brings the
    // built-in categories back on the next read.
    if (categories.empty())
        co_return ExpenseCategory::builtIn();
    // The sort is stable, so categories with the same sortOrder keep the order in which they were
    // stored.
    std::stable_sort(categories.begin(), categories.end(),
        [](const ExpenseCategory& a, const ExpenseCategory& b) { return a.sortOrder < b.sortOrder; });
    co_return categories;
}

QCoro::Task<> ExpenseRepository::saveCategories(std::vector<ExpenseCategory> categories) const
{
    docstore::Array list;
    list.reserve(categories.size());
    // The whole list is written as one field, so a category the caller leaves out is gone from the
    // stored list. Callers pass the complete set, not just the changes.
    for (const ExpenseCategory& category : categories)
        list.emplace_back(category.toJson());
    const UserRepository users;
    co_await users.updateUserFields(expenseRepoSingle("expenseCategories", std::move(list)));
}

QCoro::Task<double> ExpenseRepository::getMileageRate() const
{
    const Map profile = co_await expenseRepoProfileData(u"ExpenseRepository.getMileageRate");
    // A profile without a rate of its own gives kDefaultMileageRatePence, 45 pence.
    co_return fields::number(profile, "expenseMileageRatePence", kDefaultMileageRatePence);
}

QCoro::Task<> ExpenseRepository::saveMileageRate(double pencePerMile) const
{
    // The isfinite test is needed besides the comparison: NaN <= 0 is false, so NaN would get past
    // the second test alone, and so would positive infinity.
    if (!std::isfinite(pencePerMile) || pencePerMile <= 0)
        throw docstore::StoreError::invalidArgument(QStringLiteral("A mileage rate is a number of pence above 0"));
    const UserRepository users;
    co_await users.updateUserFields(expenseRepoSingle("expenseMileageRatePence", pencePerMile));
}

QCoro::Task<std::optional<QString>> ExpenseRepository::getSubmissionEmail() const
{
    const Map profile = co_await expenseRepoProfileData(u"ExpenseRepository.getSubmissionEmail");
    co_return fields::optString(profile, "expenseSubmissionEmail");
}

QCoro::Task<> ExpenseRepository::saveSubmissionEmail(QString email) const
{
    const UserRepository users;
    // The address is stored as given. sendClaimEmail trims it and looks for an @ before it saves
    // through here; another caller has to do the same.
    co_await users.updateUserFields(expenseRepoSingle("expenseSubmissionEmail", email));
}

} // namespace orvello
