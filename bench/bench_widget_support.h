#pragma once

// What the benchmarks of a screen's first frame share: the screen and its
// yardstick, a bare QListView, are each shown and settled before the clock
// starts, and what is timed ends with the frame drawn.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QListView>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QStringListModel>
#include <QtGlobal>

#include <chrono>

namespace bench_support {

// Lets a window just shown lay itself out and paint.
inline void settleShown()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The yardstick: nanoseconds for a bare QListView of `window`'s size to be
// given one title a row (`titleOf(item)`, collected inside the timing as a
// screen collects its rows' texts), lay the rows out and draw itself whole.
template <typename Items, typename TitleOf>
double bareListViewNs(const Items& items, QSize window, TitleOf titleOf)
{
    using Clock = std::chrono::steady_clock;
    QListView view;
    view.resize(window);
    view.show();
    settleShown();
    const auto start = Clock::now();
    QStringList titles;
    titles.reserve(qsizetype(items.size()));
    for (const auto& item : items)
        titles.append(titleOf(item));
    QStringListModel model(titles);
    view.setModel(&model);
    view.doItemsLayout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = view.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// A look at what was timed: ORVELLO_BENCH_SAVE=/tmp/shot.png saves it.
inline void saveWhenAsked(const QPixmap& drawn)
{
    if (qEnvironmentVariableIsSet("ORVELLO_BENCH_SAVE"))
        drawn.save(qEnvironmentVariable("ORVELLO_BENCH_SAVE"));
}

} // namespace bench_support
