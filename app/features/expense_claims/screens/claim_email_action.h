#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "platform/auth/auth.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The setting that holds the example address of the "Send to" field.
inline constexpr const char* kClaimEmailHintSetting = "expenseClaims.emailHint";

// What the claim e-mail reads and writes; tests replace them.
struct ClaimEmailBackend {
    std::function<QCoro::Task<std::optional<QString>>()> getSubmissionEmail{};
    std::function<QCoro::Task<>(QString email)> saveSubmissionEmail{};
    // Queues the message (recipient, subject, HTML body, reply-to).
    std::function<QCoro::Task<>(QString to, QString subject, QString html, std::optional<QString> replyTo)> sendHtml{};
    std::function<std::optional<platform::AuthUser>()> account{};
    // The footer link's target and text.
    QString webAddress{};
    QString webDomain{};
};

ClaimEmailBackend defaultClaimEmailBackend(ExpenseRepository repo = {});

// What the action asks of the person.
struct ClaimEmailPrompts {
    // The "Email report" dialog filled with `remembered`: the field's text on
    // "Send", none otherwise.
    std::function<QCoro::Task<std::optional<QString>>(QString remembered, QString hint)> askAddress{};
    std::function<void(QString text)> showBanner{};
    // The example address in the field, from the setting.
    QString hint{};
};

// The app's dialog and banner queue over `screen`.
ClaimEmailPrompts defaultClaimEmailPrompts(QWidget* screen);

// "Expense Claim: Trip — March 2025".
QString claimEmailSubject(const ExpenseReport& report);
// The display name, else the e-mail address, else "Team Member".
QString claimEmailSenderName(const std::optional<platform::AuthUser>& account);

// Sends the report to the address the person gives, remembering it first;
// every message shows only while `screen` is still there.
QCoro::Task<> sendClaimEmail(QPointer<QWidget> screen, ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories);
QCoro::Task<> sendClaimEmail(QPointer<QObject> screen, ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories, ClaimEmailBackend backend, ClaimEmailPrompts prompts);

} // namespace orvello
