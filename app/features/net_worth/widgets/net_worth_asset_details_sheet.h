#pragma once

#include "app/features/net_worth/models/net_worth_item.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace orvello {

class AppDialog;

// What the details sheet opens with and how it saves.
struct NetWorthAssetDetailsSheetInput {
    NetWorthItemType type = NetWorthItemType::cash;
    std::optional<AssetDetails> details{};
    // "ukUs" or "european": how the rate is shown and read.
    QString numberFormat = QStringLiteral("ukUs");
    // Pre-filled as the website of a new savings-bond record; empty fills
    // nothing.
    QString nsAndIWebAddress{};
    // Stores the record; a throw keeps the sheet open with its input.
    std::function<QCoro::Task<>(AssetDetails details)> save{};
    // Tells the person why a save failed.
    std::function<void(QString text)> showError{};
};

// The form for an item's account or vehicle details, with the fields of
// its type only. It closes with true once a save went through and with
// nothing on "Cancel".
AppDialog* buildNetWorthAssetDetailsSheet(NetWorthAssetDetailsSheetInput input, QWidget* parent);

} // namespace orvello
