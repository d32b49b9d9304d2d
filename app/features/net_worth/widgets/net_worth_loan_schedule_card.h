#pragma once

#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/widgets/net_worth_card_parts.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace orvello {

// What the loan schedule card shows for an item, decided without widgets so
// that its row rules and wording can be checked on their own.
namespace loan_schedule {

// The colours that carry meaning on the card.
inline constexpr QRgb kPaidOffColour = 0xFF388E3C;
inline constexpr QRgb kInterestColour = 0xFFD32F2F;
inline constexpr QRgb kWarningColour = 0xFFEF6C00;

// The note a sync writes into the value history.
inline constexpr const char* kSyncNote = "Auto-calculated from loan schedule";

// One labelled line of the card; `itemColour` stands for the colour the
// screen hands the card, in place of `valueColour`.
struct Row : NetWorthCardRow {
    bool itemColour = false;
};

// One recorded overpayment as its tile shows it.
struct OverpaymentLine {
    QString id{};
    QString amountText{};
    // The date, and "  ·  " with the note when there is one.
    QString detailText{};
};

// The card top to bottom; each block is empty (or false) when the card
// leaves it out.
struct Card {
    QString title{};
    QString balanceLabel{};
    QString balanceText{};
    // Principal down to the next payment.
    std::vector<Row> termRows{};
    // What has been repaid and paid so far, down to the months remaining.
    std::vector<Row> progressRows{};
    // The fees and conditions; the section (and its divider) shows when
    // `showsTermsSection` holds, even if no row of it qualifies.
    bool showsTermsSection = false;
    std::vector<Row> termsRows{};
    std::vector<OverpaymentLine> overpayments{};
    // Empty with no overpayments.
    QString totalOverpaidText{};
    // The orange line when the stored value lies more than half a pound
    // from the worked-out one, so that "Sync" has something to bring into
    // line; empty otherwise.
    QString warningText{};
};

// The card for `item`'s loan terms as at the app clock's now; an item
// without terms gives the title and balance only.
Card cardFor(const NetWorthItem& item);

// "11 months", "1 yr", "25 yr 6 mo".
QString termText(int months);
// "3.50%".
QString percentText(double value);
// "Mar 2024", in English month names whatever the locale.
QString monthText(const QDate& date);

// The terms with `overpayment` appended, or with every overpayment whose id
// is `id` left out, the others in their order.
LoanDetails withOverpayment(LoanDetails details, LoanOverpayment overpayment);
LoanDetails withoutOverpayment(LoanDetails details, const QString& id);

} // namespace loan_schedule

// The loan schedule of a debt or potential liability, drawn from the
// screen's working copy. The owner also gets the edit, remove, sync and
// overpayment actions; anyone else reads it only.
class NetWorthLoanScheduleCard : public QWidget {
    Q_OBJECT
public:
    NetWorthLoanScheduleCard(const NetWorthItem& item, const QColor& itemColour, bool editable, QWidget* parent = nullptr);

    // The overpayment tiles in the order shown, for tests.
    std::vector<QWidget*> overpaymentTiles() const { return tiles_; }

signals:
    void editRequested();
    void removeRequested();
    void syncRequested();
    void addOverpaymentRequested();
    void deleteOverpaymentRequested(const QString& id);

private:
    std::vector<QWidget*> tiles_;
};

} // namespace orvello
