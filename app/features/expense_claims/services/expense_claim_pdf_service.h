#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// The claim as an A4 PDF for handing in: a header band, the items grouped
// by category with subtotals (beside the first receipt image of each when
// asked), a total bar and page numbers, in Noto Sans.
class ExpenseClaimPdfService {
public:
    // Reads a receipt image from its download address; throws on failure.
    using ReceiptReader = std::function<QCoro::Task<QByteArray>(QString downloadUrl)>;

    static constexpr int kReceiptTimeoutMs = 15000;
    static constexpr qint64 kReceiptMaxBytes = 10 * 1024 * 1024;

    // Without a reader, receipts are read through ExpenseRepository with
    // the time-out and size limit above. Throws PdfReportError when the
    // document cannot be made.
    static QCoro::Task<QByteArray> generate(std::vector<ExpenseCategory> categories,
        std::vector<claims::ExpenseItem> items, ExpenseReport report, bool includeReceipts = false,
        ReceiptReader reader = {});

    // "Trip_London__Paris_2025_03.pdf", through the safe file-name check;
    // the title's part at most kTitleMaxLength characters.
    static constexpr qsizetype kTitleMaxLength = 120;
    static QString fileName(const ExpenseReport& report);

    // How long one receipt may take before its row says it could not be
    // loaded; kReceiptTimeoutMs unless a test shortens it. Answers the
    // limit it replaces.
    static int setReceiptTimeoutMs(int limitMs);
};

} // namespace orvello
