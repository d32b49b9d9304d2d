/*
 * Keeps the working copy of one net-worth item and carries out what the user does to it as
 * coroutines. start() reads the number format and follows the value history, while the text and
 * colour methods turn the copy and the history into what a view shows. An action checks the user's
 * rights, asks through a prompt in prompts_, and stores the result through the repository. Where
 * the change concerns a co-owner it then sends a proposal, and last it changes item_ and emits
 * itemChanged. A dialog or write can outlast this object, so members are touched after a wait once
 * a QPointer has shown that it still exists.
 */
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"

#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_card.h"
#include "app/features/net_worth/widgets/net_worth_loan_schedule_card.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace orvello {

namespace {

// Green for a gain, red for a loss, whatever the category: a debt whose
// balance fell reads as a loss of the figure, as the help explains.
constexpr QRgb kNetWorthDetailGain = 0xFF4CAF50;
constexpr QRgb kNetWorthDetailLoss = 0xFFF44336;
// Circle colours of the history list: the newest entry takes the debt or the other colour, older
// ones the plain one. A potential liability takes the colour for others.
constexpr QRgb kNetWorthDetailDebtHighlight = 0xFFE53935;
constexpr QRgb kNetWorthDetailOtherHighlight = 0xFF388E3C;
constexpr QRgb kNetWorthDetailPlainCircle = 0xFFBDBDBD;

// Built outside the coroutines, which may not hold a braced initializer.
BannerRequest netWorthDetailBanner(const QString& text, bool error = false)
{
    BannerRequest request;
    request.text = text;
    request.error = error;
    return request;
}

} // namespace

NetWorthItemDetailBackend defaultNetWorthItemDetailBackend()
{
    NetWorthItemDetailBackend backend;
    // The repository object is a local of the coroutine, so it lives in the frame until the read
    // has finished.
    backend.getNumberFormat = []() -> QCoro::Task<QString> {
        const UserRepository users;
        co_return co_await users.getNumberFormat();
    };
    // Both arguments come by value and are moved on, so the coroutine owns them while the send
    // waits and needs nothing from the state that asked for it.
    backend.sendUpdateProposal = [](NetWorthItem workingCopy, NetWorthProposalContent content) -> QCoro::Task<bool> {
        const NetWorthUpdateProposals proposals;
        co_return co_await proposals.sendUpdateProposal(std::move(workingCopy), std::move(content));
    };
    // The setting is read once, while the backend is built; a later change to it reaches only
    // backends built afterwards. Without the core plugin the address keeps its initial value.
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    if (core)
        backend.nsAndIWebAddress
            = core->setting(QString::fromLatin1(kNetWorthNsAndIWebAddressSetting)).toString().trimmed();
    return backend;
}

// Stores its arguments and starts nothing: no read and no subscription happens before start(). The
// prompts are not among the arguments, and an action that needs a prompt returns quietly while
// that prompt is empty.
NetWorthItemDetailState::NetWorthItemDetailState(
    NetWorthItem item, NetWorthRepository repo, NetWorthItemDetailBackend backend, QObject* parent)
    : QObject(parent)
    , item_(std::move(item))
    , repo_(std::move(repo))
    , backend_(std::move(backend))
{
}

NetWorthItemDetailState::~NetWorthItemDetailState() = default;

void NetWorthItemDetailState::start()
{
    // A repeated call ends here, so there is one format read and one history subscription however
    // often start() is called.
    if (started_)
        return;
    started_ = true;

    if (backend_.getNumberFormat) {
        QPointer<NetWorthItemDetailState> self(this);
        // The lambda takes its values as parameters, not captures. Parameters are copied into the
        // coroutine's frame, while captures would live in the temporary lambda object, which is
        // gone by the time the read ends.
        runInBackground(
            [](QPointer<NetWorthItemDetailState> state, std::function<QCoro::Task<QString>()> read) -> QCoro::Task<> {
                const QString format = co_await read();
                // Until an answer arrives, and for good if it is empty, numberFormat_ keeps the
                // value it had.
                if (state && !format.isEmpty())
                    state->numberFormat_ = format;
            }(self, backend_.getNumberFormat),
            QStringLiteral("NetWorthItemDetailScreen.getNumberFormat"));
    }

    // An item without an id has no stored history to follow, so entries_ stays empty and
    // deltaLine() gives no line.
    if (item_.id.isEmpty())
        return;
    // The try covers a failure while subscribing; a failure later in the stream comes through the
    // error callback instead. Both are logged under the same name and leave the state usable.
    try {
        // The registration is owned here, so nothing arrives once the
        // screen has gone; an error keeps what the list shows.
        history_ = repo_.streamHistory(
            item_.id,
            [this](const docstore::QuerySnapshot& snapshot) {
                applyHistory(NetWorthRepository::historyFromSnapshot(snapshot));
            },
            [](const docstore::StoreError& error) {
                log::logFailure(log::ui(), u"NetWorthItemDetailScreen.streamHistory",
                    std::make_exception_ptr(error));
            });
    } catch (...) {
        log::logFailure(log::ui(), u"NetWorthItemDetailScreen.streamHistory", std::current_exception());
    }
}

// The copy is changed before the signal goes out, so a slot that reads the state back sees the new
// item.
void NetWorthItemDetailState::replaceItem(NetWorthItem item)
{
    item_ = std::move(item);
    emit itemChanged();
}

// Takes the whole list anew from each snapshot rather than merging it. Afterwards the newest entry
// is first and the oldest last, which historyLines() and deltaLine() rely on: entries at 10:00,
// 12:00 and 11:00 end as 12:00, 11:00, 10:00. The sort is stable, so entries with equal times keep
// the query's order.
void NetWorthItemDetailState::applyHistory(std::vector<NetWorthHistoryEntry> entries)
{
    // The query's own order is by server time; a write whose time is still
    // pending reads as now, so the list is put in order again here.
    std::stable_sort(entries.begin(), entries.end(),
        [](const NetWorthHistoryEntry& a, const NetWorthHistoryEntry& b) { return a.recordedAt > b.recordedAt; });
    entries_ = std::move(entries);
    emit historyChanged();
}

QString NetWorthItemDetailState::signedInUid() const { return signedInUserId(backend_.currentUser); }

bool NetWorthItemDetailState::isPrimaryOwner() const
{
    const QString me = signedInUid();
    // The empty test comes first because with nobody signed in the id is empty, and it would
    // otherwise match an item whose userId is empty too.
    return !me.isEmpty() && item_.userId == me;
}

bool NetWorthItemDetailState::showsAssetDetailsCard() const
{
    // Details that are present but hold nothing count as none, so they do not bring up an empty
    // card.
    return hasAssetDetailsSlot() && !asset_details::isEmpty(item_.assetDetails);
}

QString NetWorthItemDetailState::valueText() const { return ccyFull(item_.effectiveCurrentValue()); }

// The current figure comes from the item and the starting figure from the last, oldest entry. With
// entries 1200, 1100, 1000 and an effective value of 1250 the change is 250. A single entry is the
// start itself, so there is no line until a second one arrives.
std::optional<NetWorthDeltaLine> NetWorthItemDetailState::deltaLine() const
{
    if (entries_.size() < 2)
        return std::nullopt;
    // Against the first value ever recorded, not the previous one.
    return deltaLineFor(item_.effectiveCurrentValue() - entries_.back().value);
}

QString NetWorthItemDetailState::updateButtonLabel() const
{
    return updateButtonLabel(category(), item_.hasLoanSchedule());
}

// Builds one line per entry in the order of entries_, so index 0 is the newest and the one that is
// highlighted. An entry without notes gives an empty notesText.
std::vector<NetWorthHistoryLine> NetWorthItemDetailState::historyLines() const
{
    const QColor highlight(category() == NetWorthCategory::debt ? kNetWorthDetailDebtHighlight
                                                                : kNetWorthDetailOtherHighlight);
    std::vector<NetWorthHistoryLine> lines;
    lines.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const NetWorthHistoryEntry& entry = entries_[i];
        NetWorthHistoryLine line;
        line.valueText = ccyFull(entry.value);
        line.notesText = entry.notes.value_or(QString());
        line.timeText = historyTimeText(entry.recordedAt);
        line.highlighted = i == 0;
        line.circleColour = line.highlighted ? highlight : QColor(kNetWorthDetailPlainCircle);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Returns false only if sending threw; with no sender set there is nothing to fail, and that
// counts as told. The sender's own bool is dropped. The body uses no member, because callers get
// here after a write that the state may not have outlived.
QCoro::Task<bool> NetWorthItemDetailState::tellCoOwner(
    ProposalSender send, NetWorthItem before, NetWorthProposalContent content)
{
    if (!send)
        co_return true;
    std::exception_ptr failure;
    try {
        static_cast<void>(co_await send(std::move(before), std::move(content)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    log::logFailure(log::ui(), u"NetWorthItemDetailScreen.sendUpdateProposal", failure);
    co_return false;
}

// Asks for a new figure and stores it, then tells the co-owner, then updates the copy. The order
// matters: the proposal describes a value that is already stored, and the card changes only after
// the write has succeeded.
QCoro::Task<> NetWorthItemDetailState::updateValueDialog()
{
    if (!isPrimaryOwner() || !prompts_.askValue)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    NetWorthValueDialogInput input;
    input.amountLabel = amountLabel(category());
    // The field starts from the stored value, not from effectiveCurrentValue(), which is what
    // valueText() shows; with a loan schedule the two can differ.
    input.amountText = netWorthAmountFieldText(item_.currentValue, numberFormat_);
    // The prompt is copied: the screen may close, and take its prompts,
    // while the dialog is open.
    const auto ask = prompts_.askValue;
    const std::optional<NetWorthValueDialogAnswer> answer = co_await ask(input);
    if (!self || !answer)
        co_return;
    const std::optional<double> amount = parseAmountInput(answer->amountText, numberFormat_);
    // Zero passes, so a debt that is paid off can be recorded. An amount that cannot be read, or
    // one below zero, ends the action with nothing written.
    if (!amount || *amount < 0)
        co_return;
    const std::optional<QString> note = trimmedTextOrNone(answer->noteText);

    // This snapshot stays in the coroutine's frame, so the id for the write and the fields for the
    // proposal can be read without touching item_ after a wait.
    const NetWorthItem before = item_;
    // Copied before the first wait: the state may be gone when the write ends,
    // and the co-owner is told all the same.
    const ProposalSender send = backend_.sendUpdateProposal;
    const NetWorthRepository repo = repo_;
    std::exception_ptr failure;
    try {
        co_await repo.updateValue(before.id, note, *amount);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed write stops before the proposal, so the co-owner is not told of a value that was
    // not stored.
    if (failure) {
        log::logFailure(log::ui(), u"NetWorthItemDetailScreen.updateValue", failure);
        co_return;
    }

    // The proposal carries the full set of basic fields, with the unchanged ones taken from the
    // snapshot, and not just the value that differs.
    NetWorthProposalContent content;
    content.name = before.name;
    content.notes = before.notes;
    content.typeName = netWorthItemTypeName(before.type);
    content.value = *amount;
    content.updateNote = note;
    const bool told = co_await tellCoOwner(send, before, std::move(content));
    if (!self)
        co_return;
    // The value is stored whether or not the co-owner heard of it, so the
    // card shows what is stored.
    NetWorthItemChanges changes;
    changes.currentValue = *amount;
    // The change is laid over item_ as it is now, not over the snapshot, so a change another
    // action made during the waits is kept.
    replaceItem(item_.copyWith(changes));
    // In the error colours: the two copies now differ until the co-owner
    // hears of the change some other way.
    if (!told && prompts_.showBanner)
        prompts_.showBanner(netWorthDetailBanner(QString::fromLatin1(kCoOwnerNotToldBanner), true));
}

// Changes name, type and notes in the same order of store, tell, then update the copy. A name that
// is blank after trimming ends the action with nothing written.
QCoro::Task<> NetWorthItemDetailState::editDialog()
{
    if (!isPrimaryOwner() || !prompts_.askEdit)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    NetWorthEditDialogInput input;
    input.name = item_.name;
    input.type = item_.type;
    input.notes = item_.notes.value_or(QString());
    input.types = typesOf(category());
    const auto ask = prompts_.askEdit;
    const std::optional<NetWorthEditDialogAnswer> answer = co_await ask(input);
    if (!self || !answer)
        co_return;
    const QString name = answer->nameText.trimmed();
    if (name.isEmpty())
        co_return;
    // A type from another category would move the item between totals;
    // the dialog offers none, and one that arrives anyway is not taken.
    const NetWorthItemType type
        = netWorthItemTypeCategory(answer->type) == category() ? answer->type : item_.type;
    const std::optional<QString> notes = trimmedTextOrNone(answer->notesText);

    const NetWorthItem before = item_;
    // Copied before the first wait: the state may be gone when the write ends,
    // and the co-owner is told all the same.
    const ProposalSender send = backend_.sendUpdateProposal;
    const NetWorthRepository repo = repo_;
    std::exception_ptr failure;
    try {
        // The write takes a value as well, so the stored one is handed back unchanged and an edit
        // leaves the figure alone.
        co_await repo.updateItem(before.id, name, notes, type, before.currentValue);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log::logFailure(log::ui(), u"NetWorthItemDetailScreen.updateItem", failure);
        co_return;
    }

    NetWorthProposalContent content;
    content.name = name;
    content.notes = notes;
    content.typeName = netWorthItemTypeName(type);
    content.value = before.currentValue;
    const bool told = co_await tellCoOwner(send, before, std::move(content));
    if (!self)
        co_return;
    NetWorthItemChanges changes;
    changes.name = name;
    changes.type = type;
    changes.notes = notes;
    // Removing the notes needs its own flag, since an absent value in the changes cannot by itself
    // tell "clear them" from "leave them". Notes edited down to blanks give no value here and
    // clearNotes true.
    changes.clearNotes = !notes.has_value();
    replaceItem(item_.copyWith(changes));
    if (!told && prompts_.showBanner)
        prompts_.showBanner(netWorthDetailBanner(QString::fromLatin1(kCoOwnerNotToldBanner), true));
}

QCoro::Task<> NetWorthItemDetailState::deleteDialog()
{
    if (!isPrimaryOwner() || !prompts_.confirmDelete)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    // The name is taken before the question, so the question and the later banner speak of the
    // same name even if the item changes in between.
    const QString name = item_.name;
    const QString message = QStringLiteral("Delete \"") + name
        + QStringLiteral("\" and all its history? This cannot be undone.");
    const auto confirm = prompts_.confirmDelete;
    const bool confirmed = co_await confirm(message);
    if (!self || !confirmed)
        co_return;

    const QString itemId = item_.id;
    const NetWorthRepository repo = repo_;
    std::exception_ptr failure;
    try {
        co_await repo.deleteItem(itemId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing went: the screen stays open on the item.
        log::logFailure(log::ui(), u"NetWorthItemDetailScreen.deleteItem", failure);
        co_return;
    }
    if (!self)
        co_return;
    // The banner comes before the close: closing may take this state and its prompts with it, so
    // prompts_ is not read after closeScreen has run.
    if (prompts_.showBanner)
        prompts_.showBanner(netWorthDetailBanner(QStringLiteral("\"") + name + QStringLiteral("\" deleted")));
    if (prompts_.closeScreen)
        prompts_.closeScreen();
}

// Lets a failed write leave as an exception, so the sheet that called it learns of it; item_ is
// then untouched. The details are moved into the copy only after the write, which needs them
// first.
QCoro::Task<> NetWorthItemDetailState::saveAssetDetails(AssetDetails details)
{
    QPointer<NetWorthItemDetailState> self(this);
    const QString itemId = item_.id;
    const NetWorthRepository repo = repo_;
    // Details are the owner's own notes: no proposal goes to a co-owner.
    co_await repo.updateAssetDetails(details, itemId);
    if (!self)
        co_return;
    item_.assetDetails = std::move(details);
    emit itemChanged();
}

namespace {

// A details sheet's save: the state's own, refused once the screen has gone.
template <typename Details>
std::function<QCoro::Task<>(Details)> netWorthSheetSave(
    QPointer<NetWorthItemDetailState> self, QCoro::Task<> (NetWorthItemDetailState::*save)(Details))
{
    // Both captures are read before the first wait. That matters because they live in the function
    // object, not in the coroutine's frame; the details are a parameter and do live in the frame.
    return [self, save](Details details) -> QCoro::Task<> {
        // It throws instead of returning, because a plain return would look to the sheet like a
        // finished save.
        if (!self)
            throw std::runtime_error("the item is no longer shown");
        co_await (self.data()->*save)(std::move(details));
    };
}

// Why a sheet's save failed, in the error colours.
std::function<void(QString)> netWorthSheetError(std::function<void(BannerRequest)> banner)
{
    // The callable is held by value, so an error can still be shown without going back to the
    // state.
    return [banner = std::move(banner)](QString text) {
        if (banner)
            banner(netWorthDetailBanner(text, true));
    };
}

} // namespace

QCoro::Task<> NetWorthItemDetailState::editAssetDetailsSheet()
{
    if (!canEditAssetDetails() || !hasAssetDetailsSlot() || !prompts_.editAssetDetails)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    NetWorthAssetDetailsSheetInput input;
    input.type = item_.type;
    input.details = item_.assetDetails;
    input.numberFormat = numberFormat_;
    input.nsAndIWebAddress = backend_.nsAndIWebAddress;
    input.save = netWorthSheetSave(self, &NetWorthItemDetailState::saveAssetDetails);
    input.showError = netWorthSheetError(prompts_.showBanner);
    const auto ask = prompts_.editAssetDetails;
    co_await ask(std::move(input));
}

QCoro::Task<> NetWorthItemDetailState::removeAssetDetailsDialog()
{
    if (!canEditAssetDetails() || !prompts_.confirmRemoveAssetDetails)
        co_return;
    // Named first: a callable made inside a co_await may be destroyed twice.
    const ConfirmRemoval confirm = prompts_.confirmRemoveAssetDetails;
    // The repository and the id are parameters, so the coroutine's frame owns them for the whole
    // write, even if the state goes meanwhile.
    const RemoveStored remove = [](NetWorthRepository repo, QString itemId) -> QCoro::Task<> {
        co_await repo.removeAssetDetails(itemId);
    };
    // The clearing step captures nothing and becomes a plain function pointer. The task gets a
    // name here and is awaited in a statement of its own, which keeps the temporaries of this call
    // out of the co_await.
    QCoro::Task<> removing = removeDetailsAfterAsking(confirm, remove,
        QStringLiteral("NetWorthItemDetailScreen.removeAssetDetails"), [](NetWorthItem& item) { item.assetDetails.reset(); });
    co_await std::move(removing);
}

// The shared path for removing asset details and loan details: confirm, remove from the store,
// then clear the same field in the copy. The callers supply the three steps, and "where" names the
// action in the log. The arguments come by value because they must last through both waits.
QCoro::Task<> NetWorthItemDetailState::removeDetailsAfterAsking(
    ConfirmRemoval confirm, RemoveStored remove, QString where, void (*clear)(NetWorthItem& item))
{
    QPointer<NetWorthItemDetailState> self(this);
    const bool confirmed = co_await confirm();
    if (!self || !confirmed)
        co_return;
    const QString itemId = item_.id;
    const NetWorthRepository repo = repo_;
    std::exception_ptr failure;
    try {
        co_await remove(repo, itemId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing changed: the card stays as it was, without a message.
        log::logFailure(log::ui(), where, failure);
        co_return;
    }
    if (!self)
        co_return;
    clear(item_);
    emit itemChanged();
}

// Stores new loan terms, tells the co-owner, then updates the copy. A failed write leaves as an
// exception before the other two steps; saveLoanDetails() passes it on to the sheet, and
// writeLoanDetailsQuietly() logs it.
QCoro::Task<> NetWorthItemDetailState::writeLoanDetails(LoanDetails details)
{
    QPointer<NetWorthItemDetailState> self(this);
    const NetWorthItem before = item_;
    // Copied before the first wait: the state may be gone when the write ends,
    // and the co-owner is told all the same.
    const ProposalSender send = backend_.sendUpdateProposal;
    const NetWorthRepository repo = repo_;
    co_await repo.updateLoanDetails(before.id, details);

    NetWorthProposalContent content;
    content.name = before.name;
    content.notes = before.notes;
    content.typeName = netWorthItemTypeName(before.type);
    // The stored value goes along unchanged, not the balance worked out from the new terms.
    content.value = before.currentValue;
    content.loanDetails = details.toJson();
    const bool told = co_await tellCoOwner(send, before, std::move(content));
    if (!self)
        co_return;
    // The terms are stored whether or not the co-owner heard of them, so the
    // card shows what is stored.
    item_.loanDetails = std::move(details);
    emit itemChanged();
    if (!told && prompts_.showBanner)
        prompts_.showBanner(netWorthDetailBanner(QString::fromLatin1(kCoOwnerNotToldBanner), true));
}

// For the overpayment actions, whose dialog has already answered when the write runs, so no open
// sheet is waiting for the exception.
QCoro::Task<> NetWorthItemDetailState::writeLoanDetailsQuietly(LoanDetails details)
{
    std::exception_ptr failure;
    try {
        co_await writeLoanDetails(std::move(details));
    } catch (...) {
        failure = std::current_exception();
    }
    // The card keeps what it showed: nothing was stored.
    if (failure)
        log::logFailure(log::ui(), u"NetWorthItemDetailScreen.updateLoanDetails", failure);
}

QCoro::Task<> NetWorthItemDetailState::saveLoanDetails(LoanDetails details)
{
    // The rights and the slot are tested again here although editLoanDetailsSheet() did so on
    // opening, because the item or the user can change while the sheet is open. Throwing keeps the
    // sheet from taking the refusal for a save.
    if (!canEditLoanSchedule() || !hasLoanScheduleSlot())
        throw std::runtime_error("only the owner changes the loan schedule");
    co_await writeLoanDetails(std::move(details));
}

QCoro::Task<> NetWorthItemDetailState::editLoanDetailsSheet()
{
    if (!canEditLoanSchedule() || !hasLoanScheduleSlot() || !prompts_.editLoanDetails)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    NetWorthLoanDetailsSheetInput input;
    // The details may be absent, as they are not tested above: the same sheet enters a first
    // schedule and edits an existing one.
    input.details = item_.loanDetails;
    input.numberFormat = numberFormat_;
    input.save = netWorthSheetSave(self, &NetWorthItemDetailState::saveLoanDetails);
    input.showError = netWorthSheetError(prompts_.showBanner);
    const auto ask = prompts_.editLoanDetails;
    co_await ask(std::move(input));
}

QCoro::Task<> NetWorthItemDetailState::removeLoanDetailsDialog()
{
    if (!canEditLoanSchedule() || !item_.loanDetails || !prompts_.confirmRemoveLoanDetails)
        co_return;
    // The stored value stays; it is what the item shows from now on.
    // Named first: a callable made inside a co_await may be destroyed twice.
    const ConfirmRemoval confirm = prompts_.confirmRemoveLoanDetails;
    const RemoveStored remove = [](NetWorthRepository repo, QString itemId) -> QCoro::Task<> {
        co_await repo.removeLoanDetails(itemId);
    };
    QCoro::Task<> removing = removeDetailsAfterAsking(confirm, remove,
        QStringLiteral("NetWorthItemDetailScreen.removeLoanDetails"), [](NetWorthItem& item) { item.loanDetails.reset(); });
    co_await std::move(removing);
}

// Adds one extra payment to the loan terms and stores the terms as a whole.
QCoro::Task<> NetWorthItemDetailState::addOverpaymentDialog()
{
    if (!canEditLoanSchedule() || !item_.loanDetails || !prompts_.askOverpayment)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    NetWorthOverpaymentDialogInput input;
    input.openedAt = Clock::now();
    const auto ask = prompts_.askOverpayment;
    const std::optional<NetWorthOverpaymentDialogAnswer> answer = co_await ask(input);
    // The details are tested a second time because they can be removed while the dialog is open,
    // and they are dereferenced below.
    if (!self || !answer || !item_.loanDetails)
        co_return;
    const std::optional<double> amount = parseAmountInput(answer->amountText, numberFormat_);
    // Zero is refused here, unlike in updateValueDialog(), since a payment of nothing changes no
    // balance. The negated form also turns away a value that is not a number.
    if (!amount || !(*amount > 0))
        co_return;
    LoanOverpayment overpayment;
    // The id is the clock's time in milliseconds as decimal text, so 1700000000000 becomes
    // "1700000000000".
    overpayment.id = QString::number(Clock::now().toMSecsSinceEpoch());
    // Without a valid date in the answer, the payment is dated to when the dialog opened, not to
    // when it was confirmed.
    overpayment.date = answer->date.isValid() ? answer->date : input.openedAt;
    overpayment.amount = *amount;
    overpayment.note = trimmedTextOrNone(answer->noteText);
    co_await writeLoanDetailsQuietly(loan_schedule::withOverpayment(*item_.loanDetails, std::move(overpayment)));
}

// The id comes by value, so it outlasts the question even if the row it came from is rebuilt
// meanwhile. The details are read after the answer, so the payment is taken out of the terms as
// they stand then.
QCoro::Task<> NetWorthItemDetailState::deleteOverpayment(QString id)
{
    if (!canEditLoanSchedule() || !item_.loanDetails || !prompts_.confirmDeleteOverpayment)
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    const auto confirm = prompts_.confirmDeleteOverpayment;
    const bool confirmed = co_await confirm();
    if (!self || !confirmed || !item_.loanDetails)
        co_return;
    co_await writeLoanDetailsQuietly(loan_schedule::withoutOverpayment(*item_.loanDetails, id));
}

// Writes the effective value into the stored one, without a question. If 10000 is stored and the
// schedule gives 9400, then 9400 is stored and the history note is kSyncNote.
QCoro::Task<> NetWorthItemDetailState::syncCalculatedBalance()
{
    if (!canEditLoanSchedule() || !item_.hasLoanSchedule())
        co_return;
    QPointer<NetWorthItemDetailState> self(this);
    // Worked out once, before the wait, so the store and the copy get the same number even if the
    // calculated balance moves on during the write.
    const double value = item_.effectiveCurrentValue();
    const QString itemId = item_.id;
    const NetWorthRepository repo = repo_;
    std::exception_ptr failure;
    try {
        co_await repo.updateValue(itemId, QString::fromLatin1(loan_schedule::kSyncNote), value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log::logFailure(log::ui(), u"NetWorthItemDetailScreen.syncCalculatedBalance", failure);
        co_return;
    }
    if (!self)
        co_return;
    NetWorthItemChanges changes;
    changes.currentValue = value;
    replaceItem(item_.copyWith(changes));
}

QColor NetWorthItemDetailState::itemColour(NetWorthCategory category)
{
    switch (category) {
    case NetWorthCategory::asset:
        return QColor(0xFF388E3C);
    case NetWorthCategory::debt:
        return QColor(0xFFD32F2F);
    case NetWorthCategory::potentialLiability:
        return QColor(0xFFF57C00);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new category is not handled.
    return QColor(0xFF388E3C);
}

QColor NetWorthItemDetailState::valueCardTint(NetWorthCategory category)
{
    QColor tint;
    switch (category) {
    case NetWorthCategory::asset:
        tint = QColor(0xFF4CAF50);
        break;
    case NetWorthCategory::debt:
        tint = QColor(0xFFF44336);
        break;
    case NetWorthCategory::potentialLiability:
        tint = QColor(0xFFFF9800);
        break;
    }
    // The opacity has to be set separately, because QColor ignores the alpha byte of a QRgb it is
    // built from. 0.08 is about 20 of 255.
    tint.setAlphaF(0.08F);
    return tint;
}

QString NetWorthItemDetailState::ccyFull(double amount)
{
    // The fixed "£" form of every net-worth figure, whatever format the user
    // types amounts in.
    return netWorthCcyFull(QStringLiteral("£"), amount);
}

// The time is turned to the local zone and the month name follows the default locale: 09:05 UTC on
// 14 March 2024, one hour east of UTC, reads "14 Mar 2024, 10:05" in English.
QString NetWorthItemDetailState::historyTimeText(const QDateTime& at)
{
    return QLocale().toString(at.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

// The schedule flag changes the wording for debts and potential liabilities, so a debt with a
// schedule gives "Override Balance"; an asset ignores it.
QString NetWorthItemDetailState::updateButtonLabel(NetWorthCategory category, bool hasLoanSchedule)
{
    switch (category) {
    case NetWorthCategory::asset:
        return QStringLiteral("Update Value");
    case NetWorthCategory::debt:
        return hasLoanSchedule ? QStringLiteral("Override Balance") : QStringLiteral("Update Balance");
    case NetWorthCategory::potentialLiability:
        return hasLoanSchedule ? QStringLiteral("Override Amount") : QStringLiteral("Update Amount");
    }
    return QStringLiteral("Update Value");
}

QString NetWorthItemDetailState::amountLabel(NetWorthCategory category)
{
    return category == NetWorthCategory::debt ? QStringLiteral("Outstanding balance (£)")
                                              : QStringLiteral("Current value (£)");
}

NetWorthDeltaLine NetWorthItemDetailState::deltaLineFor(double change)
{
    NetWorthDeltaLine line;
    // No change counts as a gain, so two equal values give a green line with a plus rather than a
    // neutral one.
    if (change >= 0) {
        // The money formatter writes a value that rounds to nothing without a sign,
        // so the plus is put in front here for every gain, zero included.
        line.text = QStringLiteral("+") + ccyFull(change) + QStringLiteral(" since start");
        line.colour = QColor(kNetWorthDetailGain);
        line.iconName = QStringLiteral("trending_up");
    } else {
        // No sign is added here: the change is passed on still negative, and the minus is left to
        // the formatter.
        line.text = ccyFull(change) + QStringLiteral(" since start");
        line.colour = QColor(kNetWorthDetailLoss);
        line.iconName = QStringLiteral("trending_down");
    }
    return line;
}

// Keeps the order of allNetWorthItemTypes(). editDialog() offers this list and checks the answer
// with the same category function, so every type offered is also accepted.
std::vector<NetWorthItemType> NetWorthItemDetailState::typesOf(NetWorthCategory category)
{
    std::vector<NetWorthItemType> types;
    for (const NetWorthItemType type : allNetWorthItemTypes()) {
        if (netWorthItemTypeCategory(type) == category)
            types.push_back(type);
    }
    return types;
}

// These texts describe behaviour set elsewhere in the class, such as the change counted from the
// first entry and the highlight on the newest one, so they have to be changed along with it.
std::vector<HelpSection> NetWorthItemDetailState::helpSections()
{
    return {
        {QStringLiteral("update"), QStringLiteral("Updating a Value"),
            QStringLiteral("Tap \"Update Value / Balance\" to enter a new current figure. Add an optional note to "
                           "record why the value changed (e.g. \"Re-valued after market update\").")},
        {QStringLiteral("trending_up"), QStringLiteral("Delta Indicator"),
            QStringLiteral("The arrow and amount below the current value show the total change since the first "
                           "recorded entry — green for a gain, red for a loss.")},
        {QStringLiteral("history"), QStringLiteral("Value History"),
            QStringLiteral("All past values are listed in reverse chronological order. The most recent entry is "
                           "highlighted. Notes attached to each update are shown as a subtitle.")},
        {QStringLiteral("edit"), QStringLiteral("Editing Details"),
            QStringLiteral("Tap the edit icon in the header to change the item's name, type or notes without "
                           "affecting its value history.")},
        {QStringLiteral("delete"), QStringLiteral("Deleting"),
            QStringLiteral("Tap the delete icon in the header to permanently remove the item and all its value "
                           "history. This cannot be undone.")},
    };
}

} // namespace orvello
