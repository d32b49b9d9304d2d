#pragma once

#include "app/shared/services/balance_service.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>
#include <vector>

namespace orvello {

// The "Total Balance Report": the signed-in user's overall position, the
// suggested settlements and everyone's net position, from the total
// balance screen's figures. It reads nothing itself.
class TotalBalancePdfService {
public:
    struct Input {
        std::vector<std::pair<QString, double>> balances;
        QString currencySymbol;
        QString currentUid;
        QString reportFor;
        std::vector<Settlement> settlements;
        QHash<QString, QString> userNames;
        double myBalance = 0;
        // Whether two people share a group; a suggestion between two who
        // share none is marked. Empty: every pair counts as sharing one.
        std::function<bool(const QString&, const QString&)> shareAGroup;
    };

    static QCoro::Task<QByteArray> generate(Input input);
    static QByteArray build(const Input& input);
};

} // namespace orvello
