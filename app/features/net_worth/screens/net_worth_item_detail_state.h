#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/services/net_worth_update_proposals.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_sheet.h"
#include "app/features/net_worth/widgets/net_worth_loan_details_sheet.h"
#include "app/shared/help/help_section.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What the value dialog opens with.
struct NetWorthValueDialogInput {
    // "Outstanding balance (£)" or "Current value (£)".
    QString amountLabel{};
    // The stored value with two decimals in the user's number format.
    QString amountText{};
};

// The value dialog's fields as the person left them on "Save".
struct NetWorthValueDialogAnswer {
    QString amountText{};
    QString noteText{};
};

// What the edit dialog opens with: the item's name, type and notes, and the
// types of its own category to choose from.
struct NetWorthEditDialogInput {
    QString name{};
    NetWorthItemType type = NetWorthItemType::otherAsset;
    QString notes{};
    std::vector<NetWorthItemType> types{};
};

// The edit dialog's fields as the person left them on "Save".
struct NetWorthEditDialogAnswer {
    QString nameText{};
    NetWorthItemType type = NetWorthItemType::otherAsset;
    QString notesText{};
};

// What the add-overpayment dialog opens with.
struct NetWorthOverpaymentDialogInput {
    // The chosen date until the person picks another: now, with its time of
    // day.
    QDateTime openedAt{};
};

// The add-overpayment dialog as the person left it on "Add".
struct NetWorthOverpaymentDialogAnswer {
    QDateTime date{};
    QString amountText{};
    QString noteText{};
};

// What the screen asks of the person; the view fills these with dialogs,
// the banner queue and the navigator, tests answer directly. Each ask
// resolves empty (or false) when the person cancels or dismisses it.
struct NetWorthItemDetailPrompts {
    std::function<QCoro::Task<std::optional<NetWorthValueDialogAnswer>>(NetWorthValueDialogInput input)> askValue{};
    std::function<QCoro::Task<std::optional<NetWorthEditDialogAnswer>>(NetWorthEditDialogInput input)> askEdit{};
    // true only for the red "Delete".
    std::function<QCoro::Task<bool>(QString message)> confirmDelete{};
    std::function<void(BannerRequest request)> showBanner{};
    // Opens the details sheet and resolves once it has closed, saved or not.
    std::function<QCoro::Task<>(NetWorthAssetDetailsSheetInput input)> editAssetDetails{};
    // true only for the red "Remove".
    std::function<QCoro::Task<bool>()> confirmRemoveAssetDetails{};
    // Opens the loan details sheet and resolves once it has closed.
    std::function<QCoro::Task<>(NetWorthLoanDetailsSheetInput input)> editLoanDetails{};
    // true only for the red "Remove".
    std::function<QCoro::Task<bool>()> confirmRemoveLoanDetails{};
    std::function<QCoro::Task<std::optional<NetWorthOverpaymentDialogAnswer>>(NetWorthOverpaymentDialogInput input)>
        askOverpayment{};
    // true only for the red "Delete".
    std::function<QCoro::Task<bool>()> confirmDeleteOverpayment{};
    // Closes the screen, back to the list.
    std::function<void()> closeScreen{};
};

// What the screen reads and tells besides the repository; tests replace a
// part to see a failure.
struct NetWorthItemDetailBackend {
    // The signed-in user's number format for typed amounts.
    std::function<QCoro::Task<QString>()> getNumberFormat{};
    // The proposal step after a change to a co-owned item; true when a
    // proposal went out.
    std::function<QCoro::Task<bool>(NetWorthItem workingCopy, NetWorthProposalContent content)> sendUpdateProposal{};
    // Who is signed in; empty: the account service's user.
    CurrentUserId currentUser{};
    // The savings-bond provider's website that a new record starts with.
    QString nsAndIWebAddress{};
};

// The setting that holds it; unset leaves the website empty.
inline constexpr const char* kNetWorthNsAndIWebAddressSetting = "netWorth.nsAndI.webAddress";

NetWorthItemDetailBackend defaultNetWorthItemDetailBackend();

// The change line of the value card.
struct NetWorthDeltaLine {
    QString text{};
    QColor colour{};
    QString iconName{};
};

// One line of the history list.
struct NetWorthHistoryLine {
    QString valueText{};
    QString notesText{};
    QString timeText{};
    bool highlighted = false;
    QColor circleColour{};
};

// The item detail screen without its widgets: the working copy, the live
// history, the number format, what each block shows and the three actions.
class NetWorthItemDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCoOwnerNotToldBanner = "Saved; the co-owner could not be told";

    NetWorthItemDetailState(NetWorthItem item, NetWorthRepository repo,
        NetWorthItemDetailBackend backend = defaultNetWorthItemDetailBackend(), QObject* parent = nullptr);
    ~NetWorthItemDetailState() override;

    void setPrompts(NetWorthItemDetailPrompts prompts) { prompts_ = std::move(prompts); }
    const NetWorthRepository& repository() const { return repo_; }

    // Asks for the number format and opens the live history. Called once.
    void start();
    bool isWatchingHistory() const { return bool(history_.isActive()); }

    const NetWorthItem& item() const { return item_; }
    // A change written by one of the item's cards (the co-owner section):
    // the working copy becomes `item`.
    void replaceItem(NetWorthItem item);
    const std::vector<NetWorthHistoryEntry>& history() const { return entries_; }
    QString numberFormat() const { return numberFormat_; }

    QString signedInUid() const;
    bool isPrimaryOwner() const;
    NetWorthCategory category() const { return netWorthItemTypeCategory(item_.type); }

    // Colours that carry the category.
    QColor itemColour() const { return itemColour(category()); }
    QColor valueCardTint() const { return valueCardTint(category()); }

    // The value card and the blocks under it, as shown now.
    QString typeLabel() const { return netWorthItemTypeLabel(item_.type); }
    QString typeIcon() const { return netWorthItemTypeIcon(item_.type); }
    QString valueText() const;
    bool showsAutoCalculated() const { return item_.hasLoanSchedule(); }
    std::optional<NetWorthDeltaLine> deltaLine() const;
    QString notesText() const { return item_.notes.value_or(QString()); }
    QString updateButtonLabel() const;
    // Whether the blocks of the account or vehicle details and of the loan
    // schedule have a place on this item (they are filled in elsewhere).
    bool hasAssetDetailsSlot() const { return netWorthItemTypeHasAssetDetails(item_.type); }
    bool hasLoanScheduleSlot() const { return category() != NetWorthCategory::asset; }
    std::vector<NetWorthHistoryLine> historyLines() const;
    // The details card rather than the add button.
    bool showsAssetDetailsCard() const;
    // Only the owner adds, edits or removes the details.
    bool canEditAssetDetails() const { return isPrimaryOwner(); }
    // The loan schedule card rather than its add button.
    bool showsLoanScheduleCard() const { return hasLoanScheduleSlot() && item_.hasLoanSchedule(); }
    // Only the owner adds, edits or removes the terms and overpayments, and
    // syncs the stored value.
    bool canEditLoanSchedule() const { return isPrimaryOwner(); }

    // The three actions; each ends quietly on a cancel, an unreadable entry
    // or a failed write.
    QCoro::Task<> updateValueDialog();
    QCoro::Task<> editDialog();
    QCoro::Task<> deleteDialog();
    QCoro::Task<> editAssetDetailsSheet();
    QCoro::Task<> removeAssetDetailsDialog();
    // The sheet's save: stores `details` whole and takes them into the working
    // copy; a failed write throws and leaves the copy as it was.
    QCoro::Task<> saveAssetDetails(AssetDetails details);

    // The loan schedule's actions. The sheet's save stores `details`, offers
    // them to the co-owner and takes them into the working copy; a failed
    // write throws and leaves the copy as it was, while a failed proposal
    // only adds the banner, since the details are stored by then.
    QCoro::Task<> editLoanDetailsSheet();
    QCoro::Task<> saveLoanDetails(LoanDetails details);
    QCoro::Task<> removeLoanDetailsDialog();
    // Each ends quietly on a cancel, an unreadable or non-positive amount or
    // a failed write.
    QCoro::Task<> addOverpaymentDialog();
    QCoro::Task<> deleteOverpayment(QString id);
    // Stores the worked-out balance as the item's value; no proposal.
    QCoro::Task<> syncCalculatedBalance();

    // What the live history delivers; tests call it directly.
    void applyHistory(std::vector<NetWorthHistoryEntry> entries);

    // The rules themselves, for the view and for tests.
    static QColor itemColour(NetWorthCategory category);
    static QColor valueCardTint(NetWorthCategory category);
    static QString ccyFull(double amount);
    // "5 Mar 2025, 14:07" in local time.
    static QString historyTimeText(const QDateTime& at);
    static QString updateButtonLabel(NetWorthCategory category, bool hasLoanSchedule);
    static QString amountLabel(NetWorthCategory category);
    // The change since the first recorded value, as the value card shows it.
    static NetWorthDeltaLine deltaLineFor(double change);
    // The types an item of `category` may become, in stored order.
    static std::vector<NetWorthItemType> typesOf(NetWorthCategory category);
    static std::vector<HelpSection> helpSections();

signals:
    // The working copy changed: every block redraws.
    void itemChanged();
    void historyChanged();

private:
    // The proposal step after a stored change; false when it failed, which
    // the person is told about.
    using ConfirmRemoval = std::function<QCoro::Task<bool>()>;
    using RemoveStored = std::function<QCoro::Task<>(NetWorthRepository repo, QString itemId)>;
    // Asks, removes the stored details and, while the screen is shown,
    // clears them from the working copy; a failed write changes nothing and
    // says nothing.
    QCoro::Task<> removeDetailsAfterAsking(
        ConfirmRemoval confirm, RemoveStored remove, QString where, void (*clear)(NetWorthItem& item));
    using ProposalSender = std::function<QCoro::Task<bool>(NetWorthItem workingCopy, NetWorthProposalContent content)>;
    // Static, so that it reads nothing of a state that closed while the
    // write before it ran.
    static QCoro::Task<bool> tellCoOwner(ProposalSender send, NetWorthItem before, NetWorthProposalContent content);
    // Stores the item's new loan terms, offers them and takes them; throws
    // only when the write failed.
    QCoro::Task<> writeLoanDetails(LoanDetails details);
    // The same for the card's overpayment actions, which end quietly.
    QCoro::Task<> writeLoanDetailsQuietly(LoanDetails details);

    NetWorthItem item_;
    NetWorthRepository repo_;
    NetWorthItemDetailBackend backend_;
    NetWorthItemDetailPrompts prompts_;
    std::vector<NetWorthHistoryEntry> entries_;
    docstore::ListenerRegistration history_;
    QString numberFormat_ = QStringLiteral("ukUs");
    bool started_ = false;
};

} // namespace orvello
