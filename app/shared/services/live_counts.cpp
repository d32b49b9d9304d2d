/*
 * Lays the figures of several named counts end to end in one vector and keeps them current from
 * live queries. Features put an opener per name into the registry; start() opens each name through
 * it, with a sink that writes results into that name's stretch of the vector and signals when a
 * figure moved. The stretches are fixed at construction from figuresOf(), so an opener must report
 * its figures in that number and order.
 */
#include "app/shared/services/live_counts.h"

#include "app/shared/utils/log.h"

#include <QPointer>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace orvello {

using namespace Qt::StringLiterals;

QStringList live_counts::recipeBookCounts(const QString& collection)
{
    if (collection == u"recipes")
        return {kMyRecipes, kRecipesSharedWithMe, kPublishedRecipes};
    if (collection == u"cocktails")
        return {kMyCocktails, kCocktailsSharedWithMe, kPublishedCocktails};
    return {};
}

// Any name not listed here, even an unknown one, gets 1, so it still takes a slot in the layout of
// LiveCounts.
int live_counts::figuresOf(const QString& name)
{
    return name == kMyTodoTasks || name == kMyContacts || name == kMyTravel ? 3 : 1;
}

// ---- LiveCountRegistry ----

LiveCountRegistry& LiveCountRegistry::instance()
{
    static LiveCountRegistry registry;
    return registry;
}

// Keeps one entry per name, which lets open() stop at the first match. Subscriptions already
// opened keep running on the former opener.
void LiveCountRegistry::set(const QString& name, Opener opener)
{
    for (Entry& entry : entries_) {
        if (entry.name == name) {
            entry.opener = std::move(opener);
            return;
        }
    }
    entries_.push_back(Entry {name, std::move(opener)});
}

void LiveCountRegistry::remove(const QString& name)
{
    std::erase_if(entries_, [&name](const Entry& entry) { return entry.name == name; });
}

bool LiveCountRegistry::has(const QString& name) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&name](const Entry& entry) { return entry.name == name; });
}

LiveCountSubscription LiveCountRegistry::open(const QString& name, const QString& subject, LiveCountSink sink) const
{
    for (const Entry& entry : entries_) {
        // An entry set with an empty opener falls through to the throw, as if the name were not
        // there.
        if (entry.name == name && entry.opener)
            return entry.opener(subject, std::move(sink));
    }
    throw std::invalid_argument("no query counts " + name.toStdString());
}

// ---- LiveCounts ----

LiveCounts::LiveCounts(QStringList names, QString subject, QObject* parent)
    : QObject(parent)
    , names_(std::move(names))
    , subject_(std::move(subject))
{
    // For {kMyRecipes, kMyContacts, kMyTodoLists} the sizes are 1, 3, 1, the firsts 0, 1, 4, and
    // counts_ gets 5 zeros.
    std::size_t first = 0;
    for (const QString& name : names_) {
        const auto size = std::size_t(live_counts::figuresOf(name));
        firsts_.push_back(first);
        sizes_.push_back(size);
        first += size;
    }
    counts_.assign(first, 0);
}

// subscriptions_ is the last member, so it is destroyed first, while the counts_ its sinks write
// to still exists.
LiveCounts::~LiveCounts() = default;

std::pair<std::size_t, std::size_t> LiveCounts::span(const QString& name) const
{
    const qsizetype index = names_.indexOf(name);
    // Size 0 makes count() return 0 and total() add up an empty range.
    if (index < 0)
        return {0, 0};
    return {firsts_[std::size_t(index)], sizes_[std::size_t(index)]};
}

int LiveCounts::count(const QString& name, int figure) const
{
    const auto [first, size] = span(name);
    if (figure < 0 || std::size_t(figure) >= size)
        return 0;
    return counts_[first + std::size_t(figure)];
}

int LiveCounts::total(const QString& name) const
{
    const auto [first, size] = span(name);
    const auto begin = counts_.begin() + std::ptrdiff_t(first);
    return std::accumulate(begin, begin + std::ptrdiff_t(size), 0);
}

void LiveCounts::show(std::size_t first, std::size_t size, const std::vector<int>& figures)
{
    bool moved = false;
    // A result with fewer figures than the count has leaves the rest as
    // they were; extra ones are not this count's.
    for (std::size_t i = 0; i < size && i < figures.size(); ++i) {
        if (counts_[first + i] != figures[i]) {
            counts_[first + i] = figures[i];
            moved = true;
        }
    }
    // Signalled once, after the whole result is written, so a slot never reads half of it.
    if (moved)
        emit changed();
}

void LiveCounts::start()
{
    // A card shown again, or redrawn, keeps the queries it has.
    if (started_)
        return;
    // Set before the queries open, so a start() called from a changed() slot meanwhile does not
    // open them twice.
    started_ = true;
    QPointer<LiveCounts> self(this);
    for (qsizetype i = 0; i < names_.size(); ++i) {
        const QString& name = names_[i];
        const std::size_t first = firsts_[std::size_t(i)];
        const std::size_t size = sizes_[std::size_t(i)];
        LiveCountSink sink;
        sink.figures = [self, first, size](std::vector<int> figures) {
            if (self)
                self->show(first, size, figures);
        };
        sink.failed = [name](const QString& error) { log::logFailure(log::ui(), u"LiveCounts."_s + name, error); };
        // Caught per name, so one that cannot open does not keep the later ones from opening.
        try {
            subscriptions_.push_back(LiveCountRegistry::instance().open(name, subject_, std::move(sink)));
        } catch (const std::exception& e) {
            // Nobody signed in, or a count no feature provides: it stays 0.
            log::logFailure(log::ui(), u"LiveCounts."_s + name, e);
        }
    }
}

} // namespace orvello
