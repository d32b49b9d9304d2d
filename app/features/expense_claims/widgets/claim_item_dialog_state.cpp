/*
 * Holds the values of one claim item while it is edited and saves them through a set of
 * replaceable backend callables. Receipts sit in two lists: kept_ has URLs already in storage,
 * new_ has local files still to go up. save moves them one by one from the second to the first and
 * then writes the item. uploadedUnsaved_ records uploads that no written item names yet, so that
 * cancel or removeKeptReceipt can delete them. Changes the dialog must redraw for are announced by
 * changed, while the text setters stay silent.
 */
#include "app/features/expense_claims/widgets/claim_item_dialog_state.h"

#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A plain decimal number as the dialog's fields take it: a point, no
// grouping; anything QString would also read as infinite or not a number
// is no amount.
std::optional<double> claimItemDialogNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Holds its own copy of the callable: the dialog has gone by the time the
// images are removed.
QCoro::Task<> claimItemDialogDelete(std::function<QCoro::Task<>(QStringList)> remove, QStringList urls)
{
    QCoro::Task<> pending = remove(std::move(urls));
    co_await std::move(pending);
}

} // namespace

// Every callable that needs the repository holds its own copy of `repo`, so the backend can be
// copied into coroutines and used after the caller's repository is gone.
ClaimItemDialogBackend defaultClaimItemDialogBackend(ExpenseRepository repo)
{
    ClaimItemDialogBackend backend;
    backend.uploadReceipt = [repo](QString reportId, QString itemId, QString localPath) {
        return repo.uploadReceipt(std::move(reportId), std::move(itemId), std::move(localPath));
    };
    backend.addItem = [repo](QString reportId, claims::ExpenseItem item) {
        return repo.addItem(std::move(reportId), std::move(item));
    };
    backend.updateItem = [repo](QString reportId, QString itemId, claims::ExpenseItem item, QStringList opened) {
        return repo.updateItem(std::move(reportId), std::move(itemId), std::move(item), std::move(opened));
    };
    backend.deleteReceipts = [repo](QStringList urls) { return repo.deleteReceipts(std::move(urls)); };
    backend.readReceipt = [repo](QString url, qint64 maxBytes) { return repo.readReceipt(std::move(url), maxBytes); };
    backend.showBanner = [](QString text) { BannerQueue::instance().show(text); };
    return backend;
}

ClaimItemDialogState::ClaimItemDialogState(QString reportId, std::vector<ExpenseCategory> activeCategories,
    std::optional<claims::ExpenseItem> item, double mileageRatePence, ClaimItemDialogBackend backend, QObject* parent)
    : QObject(parent)
    , reportId_(std::move(reportId))
    , categories_(std::move(activeCategories))
    , item_(std::move(item))
    , rate_(mileageRatePence)
    , backend_(std::move(backend))
{
    // An existing item shows its stored amount, not one worked out again at the current rate; that
    // happens when the miles are edited. A new item takes the first category, if there is one, and
    // the present time.
    if (item_) {
        selectedId_ = item_->categoryId;
        description = item_->description;
        amountText_ = QString::number(item_->amount, 'f', 2);
        if (item_->mileage)
            milesText_ = QString::number(*item_->mileage, 'f', 1);
        date_ = item_->date;
        kept_ = item_->receiptUrls;
    } else {
        if (!categories_.empty())
            selectedId_ = categories_.front().id;
        date_ = Clock::now();
    }
}

ClaimItemDialogState::~ClaimItemDialogState() = default;

QString ClaimItemDialogState::title() const { return isNew() ? u"Add Expense"_s : u"Edit Expense"_s; }

QString ClaimItemDialogState::saveText() const { return isNew() ? u"Add"_s : u"Save"_s; }

// An id that is not among the categories falls back to the first one here, while selectedIndex
// gives -1 for it. save uses neither and writes selectedId_ as it is.
std::optional<ExpenseCategory> ClaimItemDialogState::selectedCategory() const
{
    const auto at = std::find_if(categories_.begin(), categories_.end(),
        [this](const ExpenseCategory& category) { return category.id == selectedId_; });
    if (at != categories_.end())
        return *at;
    if (!categories_.empty())
        return categories_.front();
    return std::nullopt;
}

int ClaimItemDialogState::selectedIndex() const
{
    for (size_t i = 0; i < categories_.size(); ++i) {
        if (categories_[i].id == selectedId_)
            return int(i);
    }
    return -1;
}

bool ClaimItemDialogState::showsMileage() const
{
    const std::optional<ExpenseCategory> category = selectedCategory();
    return category && category->isMileage;
}

void ClaimItemDialogState::selectCategory(const QString& id)
{
    if (id == selectedId_)
        return;
    selectedId_ = id;
    emit changed();
}

// Sends no changed signal; the caller fetches amountText itself afterwards. Any amount typed
// before is replaced.
void ClaimItemDialogState::setMilesText(const QString& text)
{
    milesText_ = text;
    amountText_ = mileageAmountText(text, rate_);
}

void ClaimItemDialogState::pickDate(const QDate& day)
{
    if (!day.isValid())
        return;
    // The picker gives a day alone, so the time of day is carried over: 3 May 14:30 with 5 May
    // picked becomes 5 May 14:30.
    date_ = QDateTime(day, date_.isValid() ? date_.time() : QTime(0, 0));
    emit changed();
}

QString ClaimItemDialogState::dateButtonText() const { return u"Date: "_s + claimDate(date_); }

QString ClaimItemDialogState::milesSuffix() const { return u"@ %1p/mile"_s.arg(QString::number(rate_, 'f', 0)); }

void ClaimItemDialogState::removeKeptReceipt(int index)
{
    if (index < 0 || index >= kept_.size())
        return;
    // A receipt the item already had just leaves the list here and its stored file is not touched.
    // The change reaches the backend with the next save.
    const QString url = kept_.takeAt(index);
    // Sent up by a save that failed: no item names it, so nothing else
    // would ever remove it from storage.
    if (uploadedUnsaved_.removeOne(url) && backend_.deleteReceipts)
        runInBackground(claimItemDialogDelete(backend_.deleteReceipts, {url}), u"ClaimItemDialog.deleteReceipts"_s);
    emit changed();
}

void ClaimItemDialogState::removeNewReceipt(int index)
{
    if (index < 0 || index >= new_.size())
        return;
    new_.removeAt(index);
    emit changed();
}

void ClaimItemDialogState::addNewReceipt(const QString& localPath)
{
    if (localPath.isEmpty())
        return;
    new_.append(localPath);
    emit changed();
}

QString ClaimItemDialogState::storePickedImage(const QByteArray& jpeg)
{
    if (jpeg.isEmpty())
        return {};
    // The folder is made at the first picture and is removed with its files when the state is
    // destroyed, so the paths in new_ are good for as long as the state lives.
    if (!picked_)
        picked_ = std::make_unique<QTemporaryDir>();
    if (!picked_->isValid())
        return {};
    // The counter goes up with each picture and never back, so no path comes twice. save relies on
    // this when it looks a path up in new_ after the upload.
    const QString path = picked_->filePath(u"receipt_%1.jpg"_s.arg(++pickedCount_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return {};
    return path;
}

// A comma counts as a decimal point, so "12,50" gives 12.5. "1,234.50" turns into "1.234.50",
// which is no number and is turned down. Zero is allowed, negative amounts are not.
std::optional<double> ClaimItemDialogState::parseAmount(const QString& text)
{
    QString typed = text;
    typed.replace(u',', u'.');
    const std::optional<double> amount = claimItemDialogNumber(typed);
    if (!amount || *amount < 0)
        return std::nullopt;
    return amount;
}

// Looks at the one letter before the cursor and raises it if nothing but spaces, or a sentence
// end, comes before it: "Taxi. h" with the cursor at 7 becomes "Taxi. H". The length stays the
// same, so the caller can put its cursor back.
QString ClaimItemDialogState::capitaliseTyped(const QString& text, int cursor)
{
    if (cursor < 1 || cursor > text.size() || !text.at(cursor - 1).isLower())
        return text;
    const QString before = text.left(cursor - 1).trimmed();
    if (!before.isEmpty() && !before.endsWith(u'.') && !before.endsWith(u'!') && !before.endsWith(u'?'))
        return text;
    QString out = text;
    out[cursor - 1] = out.at(cursor - 1).toUpper();
    return out;
}

std::optional<double> ClaimItemDialogState::parseMiles(const QString& text) { return claimItemDialogNumber(text); }

// 12.5 miles at 45 pence are 562.5 pence, rounded to 563 and shown as "5.63". Text that is empty
// or no number counts as 0 miles and gives "0.00".
QString ClaimItemDialogState::mileageAmountText(const QString& milesText, double ratePence)
{
    const double miles = parseMiles(milesText).value_or(0);
    // In pence first, so that a half penny rounds up rather than by the
    // binary fraction it happens to be.
    const double amount = std::round(miles * ratePence) / 100;
    return QString::number(amount, 'f', 2);
}

QCoro::Task<ClaimItemSaveResult> ClaimItemDialogState::save()
{
    // Both refusals come before anything is sent or changed: one save at a time, and no upload for
    // an amount that cannot be read.
    if (saving_)
        co_return ClaimItemSaveResult::refused;
    const std::optional<double> amount = parseAmount(amountText_);
    if (!amount)
        co_return ClaimItemSaveResult::refused;
    const QPointer<ClaimItemDialogState> self(this);
    saving_ = true;
    emit changed();

    // A new item has no id yet, so its uploads go under the current time in milliseconds. That
    // value is for the uploads alone; the item itself is passed to addItem with an empty id.
    const QString fileId = item_ ? item_->id : QString::number(Clock::now().toMSecsSinceEpoch());
    const QString reportId = reportId_;
    // Copied into the coroutine's frame, so the callables survive a wait during which this object
    // is destroyed. Members may be used after a wait only once `self` has been tested.
    const auto upload = backend_.uploadReceipt;
    const auto addItem = backend_.addItem;
    const auto updateItem = backend_.updateItem;
    // Takes the front entry afresh each round, as the list can change during an upload. If the
    // third of three photos fails, two are already in kept_ and one is left in new_, so the next
    // save sends just that one.
    while (!new_.isEmpty()) {
        const QString path = new_.front();
        QString url;
        try {
            QCoro::Task<QString> uploading = upload(reportId, fileId, path);
            url = co_await std::move(uploading);
        } catch (...) {
            const QString error = log::describe(std::current_exception());
            if (!self)
                co_return ClaimItemSaveResult::failed;
            log::logFailure(log::ui(), u"ClaimItemDialog.uploadReceipt"_s, error);
            if (self->backend_.showBanner)
                self->backend_.showBanner(QString::fromLatin1(kUploadFailedPrefix) + error);
            saving_ = false;
            emit changed();
            co_return ClaimItemSaveResult::failed;
        }
        if (!self)
            co_return ClaimItemSaveResult::failed;
        // Taken out of the row while it went up: the item must not name it,
        // and nothing else will remove its copy in storage.
        if (!new_.removeOne(path)) {
            if (backend_.deleteReceipts)
                runInBackground(claimItemDialogDelete(backend_.deleteReceipts, {url}), u"ClaimItemDialog.deleteReceipts"_s);
            continue;
        }
        // Listed in both: kept_ so the item will name it, uploadedUnsaved_ so it can be deleted if
        // the item is never written.
        kept_.append(url);
        uploadedUnsaved_.append(url);
        emit changed();
    }

    claims::ExpenseItem item;
    item.id = item_ ? item_->id : QString();
    item.categoryId = selectedId_;
    item.description = description.trimmed();
    item.date = date_;
    item.amount = *amount;
    // For other categories mileage and rate stay unset, even if miles were typed before the
    // category was changed.
    if (showsMileage()) {
        item.mileage = parseMiles(milesText_);
        item.mileageRatePence = rate_;
    }
    item.receiptUrls = kept_;
    item.createdAt = item_ ? item_->createdAt : Clock::now();
    try {
        if (!item.id.isEmpty()) {
            // Passes the URLs the item was opened with next to the current ones inside `item`, so
            // the backend has both lists.
            QCoro::Task<> writing = updateItem(reportId, item.id, item, item_->receiptUrls);
            co_await std::move(writing);
        } else {
            QCoro::Task<QString> adding = addItem(reportId, item);
            static_cast<void>(co_await std::move(adding));
        }
    } catch (...) {
        // The dialog stays as entered, without a message.
        log::logFailure(log::ui(), u"ClaimItemDialog.save"_s, std::current_exception());
        if (self) {
            saving_ = false;
            emit changed();
        }
        co_return ClaimItemSaveResult::failed;
    }
    // The item has been written by now, so the answer is saved even though the state is gone.
    if (!self)
        co_return ClaimItemSaveResult::saved;
    // The written item names these receipts now. Left in the list, they would be deleted by a
    // later cancel or by taking them out of the row.
    uploadedUnsaved_.clear();
    saving_ = false;
    emit changed();
    co_return ClaimItemSaveResult::saved;
}

void ClaimItemDialogState::cancel()
{
    // The item may be being written with these very receipts.
    if (saving_ || uploadedUnsaved_.isEmpty() || !backend_.deleteReceipts)
        return;
    // Deletes just what failed saves of this dialog sent up; receipts the item already had are
    // never in this list. Clearing it afterwards makes a second cancel do nothing.
    runInBackground(claimItemDialogDelete(backend_.deleteReceipts, uploadedUnsaved_), u"ClaimItemDialog.deleteReceipts"_s);
    uploadedUnsaved_.clear();
}

} // namespace orvello
