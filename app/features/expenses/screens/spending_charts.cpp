/*
 * Hands out the two spending charts by calling functions in a separate shared library that is
 * opened on the first request. Both makers go through spendingChartsEntries, whose static result
 * holds the resolved function pointers for the rest of the process. A failed load is kept in the
 * same way: its entries stay null, so later requests return null without a new try or a second log
 * line.
 */
#include "app/features/expenses/screens/spending_charts.h"

#include "app/shared/utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace orvello {

namespace {

struct SpendingChartsEntries {
    OrvelloSpendingTrendChartFn trend = nullptr;
    OrvelloSpendingCategoryPieFn pie = nullptr;
};

// The chart library sits beside the app library, wherever that was loaded
// from (the program's data folder, or a test's).
QString spendingChartsLibraryPath()
{
    // dladdr names the binary that holds this function, which gives the folder without any
    // configured path.
    Dl_info info {};
    if (!dladdr(reinterpret_cast<const void*>(&makeSpendingTrendChart), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("spending_charts.so"));
}

const SpendingChartsEntries& spendingChartsEntries()
{
    static const SpendingChartsEntries entries = [] {
        SpendingChartsEntries found;
        const QString path = spendingChartsLibraryPath();
        // QLibrary's destructor does not unload, so the resolved pointers outlive this local
        // object.
        QLibrary library(path);
        if (path.isEmpty() || !library.load()) {
            log::logFailure(log::ui(), u"SpendingCharts.load",
                            QStringLiteral("cannot open the chart library %1: %2").arg(path, library.errorString()));
            return found;
        }
        found.trend = reinterpret_cast<OrvelloSpendingTrendChartFn>(library.resolve(kOrvelloSpendingTrendChartEntry));
        found.pie = reinterpret_cast<OrvelloSpendingCategoryPieFn>(library.resolve(kOrvelloSpendingCategoryPieEntry));
        if (!found.trend || !found.pie) {
            log::logFailure(log::ui(), u"SpendingCharts.load",
                            QStringLiteral("the chart library %1 lacks its entry points").arg(path));
            // One missing entry clears both, so either both charts work or neither does.
            found = {};
        }
        return found;
    }();
    return entries;
}

} // namespace

QWidget* makeSpendingTrendChart(const SpendingTrendChartData& layout, QWidget* parent)
{
    const auto& entries = spendingChartsEntries();
    return entries.trend ? entries.trend(layout, parent) : nullptr;
}

QWidget* makeSpendingCategoryPie(const SpendingCategoryPieData& layout, QWidget* parent)
{
    const auto& entries = spendingChartsEntries();
    return entries.pie ? entries.pie(layout, parent) : nullptr;
}

} // namespace orvello
