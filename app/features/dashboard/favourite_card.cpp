/*
 * Shows a starred favourite as a card with live counts or, for the currency converter, the
 * exchange rates at the user's location. FavouriteCard builds its chips, creates a
 * FavouriteCardState and starts it last; the state picks one of the two loads by route key.
 * Results are stored in the state's fields and announced with changed(), upon which the card's
 * redraw() pulls them through the getters. Rates travel on to FavRateRow as one Inputs value.
 * Chips and count names are matched by position alone, so their two functions must list the same
 * things in the same order.
 */
#include "app/features/dashboard/favourite_card.h"

#include "app/shared/models/currency.h"
#include "app/shared/services/exchange_rate_service.h"
#include "app/shared/services/favourite_service.h"
#include "app/shared/services/location_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/spinner.h"

#include <QRawFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <iterator>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kFavouriteBlue(0xFF1E88E5);
const QColor kFavouritePurple(0xFF8E24AA);
const QColor kFavouriteOrange(0xFFF57C00);

const QString kFavouriteConverterRouteKey = u"currency_converter"_s;
constexpr int kFavouriteIconSize = 22;

// A look-up that fails counts as a missing rate: the row then shows the
// country alone.
QCoro::Task<std::optional<double>> favouriteBestRate(QString from, QString to)
{
    // An exception let out here would end loadConverter() before it clears ratesLoading_, and the
    // spinner would keep turning. It is logged and becomes an empty result instead.
    try {
        const std::optional<BestRateResult> best = co_await ExchangeRateService::getBestRate(from, to);
        if (best)
            co_return best->rate;
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"FavouriteCardState.getBestRate", e);
    }
    co_return std::nullopt;
}

} // namespace

// At most two chips per key can be live: the state holds two counts, and redraw() would leave a
// third chip at the 0 it was created with.
std::vector<FavouriteCountChip> favouriteCountChips(const QString& routeKey)
{
    if (routeKey == u"todo")
        return {{u"Lists"_s, kFavouriteBlue}};
    if (routeKey == u"shopping")
        return {{u"Lists"_s, kFavouriteBlue}, {u"Templates"_s, kFavouritePurple}};
    if (routeKey == u"cookbook")
        return {{u"Recipes"_s, kFavouriteOrange}};
    if (routeKey == u"cocktailbook")
        return {{u"Cocktails"_s, kFavouritePurple}};
    return {};
}

// The order must follow favouriteCountChips. For "shopping" the first figure goes to the Lists
// chip and the second to Templates; swapping the names here would swap the numbers on screen
// without an error.
QStringList favouriteCountNames(const QString& routeKey)
{
    namespace names = live_counts;
    if (routeKey == u"todo")
        return {names::kMyTodoLists};
    if (routeKey == u"shopping")
        return {names::kMyShoppingLists, names::kMyShoppingTemplates};
    if (routeKey == u"cookbook")
        return {names::kMyRecipes};
    if (routeKey == u"cocktailbook")
        return {names::kMyCocktails};
    return {};
}

// ---- FavRateRow -------------------------------------------------------------

FavRateRow::FavRateRow(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
{
    setObjectName(u"favRateRow"_s);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* place = new QHBoxLayout;
    place->setSpacing(4);
    place->addWidget(iconLabel(u"location_on"_s, 14, colors.onSurfaceVariant, this));
    country_ = new QLabel(this);
    country_->setObjectName(u"favRateCountry"_s);
    setTextStyle(country_, TextRole::bodySmall);
    setTextTone(country_, TextTone::muted);
    place->addWidget(country_);
    spinner_ = new Spinner(this, 14);
    spinner_->setObjectName(u"favRateLoading"_s);
    place->addWidget(spinner_);
    place->addStretch(1);
    column->addLayout(place);
    const auto rateLabel = [this, &colors](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        setTextStyle(label, TextRole::bodySmall);
        label->setStyleSheet(u"QLabel { color: %1; font-weight: 700; }"_s.arg(cssColor(colors.primary)));
        return label;
    };
    homeToLocal_ = rateLabel(u"favRateHomeToLocal"_s);
    localToHome_ = rateLabel(u"favRateLocalToHome"_s);
    column->addWidget(homeToLocal_);
    column->addWidget(localToHome_);
    // Comes last because redraw() uses the labels and the spinner without null checks.
    redraw();
}

// The card passes a full set of inputs after each state change, so equal ones are dropped here to
// spare the labels a needless update.
void FavRateRow::setInputs(Inputs inputs)
{
    if (inputs == inputs_)
        return;
    inputs_ = std::move(inputs);
    redraw();
}

QString FavRateRow::formatRate(double rate)
{
    // The decimals are chosen before rounding, so a value just under a limit keeps the longer
    // form: 99.96 gives "100.0" and 100 gives "100". Zero gets four decimals.
    const int decimals = rate >= 100 ? 0 : rate >= 10 ? 1 : rate >= 1 ? 2 : 4;
    return QString::number(rate, 'f', decimals);
}

// Gives two lines or none, so one known rate is not shown by itself. Each line starts with the
// code of one currency and gives the price in the other.
QStringList FavRateRow::rateLines(const Inputs& inputs)
{
    if (inputs.loading || !inputs.homeToLocal || !inputs.localToHome)
        return {};
    const QString localSymbol = currencyFromCodeOrDefault(inputs.localCode).symbol;
    const QString homeSymbol = currencyFromCodeOrDefault(inputs.homeCode).symbol;
    return {u"1 "_s + inputs.homeCode + u" = "_s + localSymbol + formatRate(*inputs.homeToLocal),
        u"1 "_s + inputs.localCode + u" = "_s + homeSymbol + formatRate(*inputs.localToHome)};
}

void FavRateRow::redraw()
{
    country_->setText(inputs_.countryName);
    spinner_->setVisible(inputs_.loading);
    const QStringList lines = rateLines(inputs_);
    // value() returns an empty text for an index outside the list, so an empty list clears the old
    // rates where at() would be out of bounds.
    homeToLocal_->setText(lines.value(0));
    localToHome_->setText(lines.value(1));
    homeToLocal_->setVisible(!lines.isEmpty());
    localToHome_->setVisible(!lines.isEmpty());
}

// ---- FavouriteCardState -----------------------------------------------------

FavouriteCardState::FavouriteCardState(FavouriteItem item, LocationService* location, QObject* parent)
    : QObject(parent)
    , item_(std::move(item))
    , location_(location ? location : &LocationService::instance())
    , converterDone_(item_.routeKey != kFavouriteConverterRouteKey)
{
}

FavouriteCardState::~FavouriteCardState() = default;

// False as well when the user is in a country that uses the home currency: with GBP on both sides
// the card shows neither country nor rates. The comparison is exact, including case.
bool FavouriteCardState::showsRateRow() const
{
    return localCurrency_ && !localCurrency_->isEmpty() && !homeCurrency_.isEmpty() && *localCurrency_ != homeCurrency_;
}

FavRateRow::Inputs FavouriteCardState::rateRowInputs() const
{
    // The values are matched to the fields of Inputs by position. The two codes share a type, as
    // do the two rates, so a swapped pair would still compile.
    return FavRateRow::Inputs{
        localCountryName_, homeCurrency_, localCurrency_.value_or(QString()), homeToLocal_, localToHome_, ratesLoading_};
}

// Index 0 is the first count and any other index the second. An unchanged figure emits nothing;
// when both change, changed() fires twice and the first redraw still sees the old second count.
void FavouriteCardState::setCount(int index, int count)
{
    int& target = index == 0 ? firstCount_ : secondCount_;
    if (target == count)
        return;
    target = count;
    emit changed();
}

void FavouriteCardState::start()
{
    if (started_)
        return;
    started_ = true;
    const QString& key = item_.routeKey;
    if (key == kFavouriteConverterRouteKey) {
        runInBackground(loadConverter(), u"FavouriteCardState.loadConverter"_s);
        return;
    }
    counts_ = new LiveCounts(favouriteCountNames(key), {}, this);
    // Connected before start(), so that an answer arriving during that call is not lost.
    connect(counts_, &LiveCounts::changed, this, [this] {
        const std::vector<int>& figures = counts_->counts();
        setCount(0, figures.empty() ? 0 : figures[0]);
        setCount(1, figures.size() < 2 ? 0 : figures[1]);
    });
    counts_->start();
}

QCoro::Task<> FavouriteCardState::loadConverter()
{
    // The card may be deleted while this coroutine is suspended. The guarded pointer turns null
    // then, so it is checked after the awaits and before members are touched again.
    QPointer<FavouriteCardState> self(this);
    const UserRepository users;
    LocationService* location = location_;
    // QCoro tasks start running when called, so making both before the first co_await lets the two
    // reads overlap.
    QCoro::Task<std::optional<User>> userRead = users.getCurrentUser();
    QCoro::Task<std::optional<LocationData>> locationRead = location->fetch();
    const std::optional<User> user = co_await std::move(userRead);
    const std::optional<LocationData> place = co_await std::move(locationRead);
    if (!self)
        co_return;
    // No user, no stored currency or one made of blanks all fall back to GBP.
    const QString stored = user ? user->defaultCurrency.trimmed() : QString();
    homeCurrency_ = stored.isEmpty() ? u"GBP"_s : stored;
    if (place) {
        localCurrency_ = place->currency;
        localCountryName_ = place->countryName;
    }
    // Must follow the assignments above, since showsRateRow() reads both currencies. Home GBP and
    // local EUR give true, so the first changed() shows the country with a spinner; without a
    // location it is false and the load is already over.
    ratesLoading_ = showsRateRow();
    const bool fetchRates = ratesLoading_;
    converterDone_ = !fetchRates;
    emit changed();
    if (!fetchRates)
        co_return;

    const QString home = homeCurrency_;
    // The dereference relies on the early return above: getting here means showsRateRow() found
    // the local currency set.
    const QString local = *localCurrency_;
    QCoro::Task<std::optional<double>> toLocal = favouriteBestRate(home, local);
    QCoro::Task<std::optional<double>> toHome = favouriteBestRate(local, home);
    const std::optional<double> homeToLocal = co_await std::move(toLocal);
    const std::optional<double> localToHome = co_await std::move(toHome);
    if (!self)
        co_return;
    // Stored even when empty. One missing rate makes rateLines() return nothing, which leaves the
    // country alone in the row.
    homeToLocal_ = homeToLocal;
    localToHome_ = localToHome;
    ratesLoading_ = false;
    converterDone_ = true;
    emit changed();
}

// ---- FavouriteCard ----------------------------------------------------------

FavouriteCard::FavouriteCard(
    FavouriteItem item, std::function<void()> reload, QWidget* parent, LocationService* location)
    : HubCard(u"star"_s, item.label, parent)
    , reload_(std::move(reload))
{
    setObjectName(u"favouriteCard_"_s + item.id);
    if (const std::optional<char32_t> icon = storedIcon(item.iconCodePoint))
        setIconCodePoint(*icon);
    // The chips must exist before the state starts, because redraw() fills them by index.
    for (const FavouriteCountChip& chip : favouriteCountChips(item.routeKey))
        chips_.push_back(addChip(chip.label, chip.tint, 0));

    // The item is moved away here, so whatever reads its id, label, icon or route key has to stand
    // above this line.
    state_ = new FavouriteCardState(std::move(item), location, this);
    connect(state_, &FavouriteCardState::changed, this, &FavouriteCard::redraw);
    connect(this, &Card::clicked, this, [this] {
        // The lambda captures nothing and takes its data as parameters, which are kept in the
        // coroutine's own frame. The closure itself is gone after this statement and the card may
        // be gone before navigate() returns, so a capture would dangle.
        runInBackground(
            [](FavouriteItem opened, std::function<void()> reload) -> QCoro::Task<> {
                co_await FavouriteService::navigate(std::move(opened));
                // Calling an empty std::function throws, hence the test. An exception from
                // navigate() skips the reload.
                if (reload)
                    reload();
            }(state_->item(), reload_),
            u"FavouriteCard.open"_s);
    });
    state_->start();
}

FavouriteCard::~FavouriteCard() = default;

std::optional<char32_t> FavouriteCard::storedIcon(int codePoint)
{
    // The range is checked before the cast, since a negative int would turn into a huge code
    // point. Without the icon font no stored icon is used at all.
    if (codePoint <= 0 || codePoint > 0x10FFFF || !Icons::instance().isAvailable())
        return std::nullopt;
    const auto glyph = static_cast<char32_t>(codePoint);
    // The font itself, not the fallbacks QFontMetrics would also ask.
    if (!QRawFont::fromFont(iconFont(kFavouriteIconSize)).supportsCharacter(glyph))
        return std::nullopt;
    return glyph;
}

void FavouriteCard::redraw()
{
    const int counts[] = {state_->firstCount(), state_->secondCount()};
    for (std::size_t i = 0; i < chips_.size() && i < std::size(counts); ++i)
        chips_[i]->setCount(counts[i]);

    // Cards with counts leave here, so their rate row is never created. A row that exists is
    // hidden and kept for reuse.
    if (!state_->showsRateRow()) {
        if (rateRow_)
            rateRow_->hide();
        return;
    }
    if (!rateRow_) {
        rateRow_ = new FavRateRow(state_->rateRowInputs());
        addContent(rateRow_);
    } else {
        rateRow_->setInputs(state_->rateRowInputs());
    }
    // Needed for a row that an earlier redraw has hidden.
    rateRow_->show();
}

} // namespace orvello
