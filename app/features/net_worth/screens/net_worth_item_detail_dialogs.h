#pragma once

#include "app/features/net_worth/screens/net_worth_item_detail_state.h"

#include <QVariant>

#include <optional>

class QWidget;

namespace orvello {

class AppDialog;

// "Update value": the amount, opened with the stored value, and a note.
// It closes with a NetWorthValueDialogAnswer on "Save" (see
// netWorthValueAnswerOf).
AppDialog* buildNetWorthValueDialog(const NetWorthValueDialogInput& input, QWidget* parent);
std::optional<NetWorthValueDialogAnswer> netWorthValueAnswerOf(const std::optional<QVariant>& result);

// "Edit item": name, type of the item's own category, and notes.
AppDialog* buildNetWorthEditDialog(const NetWorthEditDialogInput& input, QWidget* parent);
std::optional<NetWorthEditDialogAnswer> netWorthEditAnswerOf(const std::optional<QVariant>& result);

// "Add overpayment": the date (a picker from 1 January 1970 to today), the
// amount and a note. It closes with a NetWorthOverpaymentDialogAnswer on
// "Add" (see netWorthOverpaymentAnswerOf).
AppDialog* buildNetWorthOverpaymentDialog(const NetWorthOverpaymentDialogInput& input, QWidget* parent);
std::optional<NetWorthOverpaymentDialogAnswer> netWorthOverpaymentAnswerOf(const std::optional<QVariant>& result);

// The app's dialogs, banner queue and navigator for the screen `screen`.
NetWorthItemDetailPrompts defaultNetWorthItemDetailPrompts(QWidget* screen);

} // namespace orvello
