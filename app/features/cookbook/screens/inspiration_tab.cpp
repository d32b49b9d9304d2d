/*
 * Shows the seasonal menus as a column of cards and keeps them in step with a stream of links
 * between drinks and recipes. Each delivery goes to applyLinks, which stores the links, redraws
 * the cards and starts a background read of the covers not yet known; when those reads end, the
 * cards are drawn a second time. Cards are thrown away and built anew from links_ and imageCache_,
 * so these two hold all that a redraw needs. Callbacks and coroutines can outlast the widget, so
 * they check a QPointer before they touch it.
 */
#include "app/features/cookbook/screens/inspiration_tab.h"

#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/features/cookbook/screens/seasonal_cover_thumb.h"
#include "app/features/cookbook/screens/seasonal_menu_detail_screen.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/scroll_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kInspirationThumbSide = 30;

// Plain: the reads are started together and each failure counts as no
// recipe.
QCoro::Task<std::optional<Recipe>> inspirationReadRecipe(RecipeRepository repo, QString id)
{
    // The exception ends here because prefetchImages awaits the reads in turn: one that got
    // through would skip the rest of that method and leave its ids in reading_, where they would
    // block later reads.
    try {
        std::optional<Recipe> recipe = co_await repo.getRecipe(id);
        co_return recipe;
    } catch (...) {
        log::logFailure(log::recipes(), u"InspirationTab.prefetchImages", std::current_exception());
        co_return std::nullopt;
    }
}

} // namespace

QString SeasonCardModel::linkedLine() const { return u"%1 of %2 recipes linked"_s.arg(linked).arg(total); }

SeasonCardModel InspirationTab::cardModel(
    const SeasonalMenu& menu, const SeasonalLinks& links, const ImageCache& cache, const QString& currentSeason)
{
    SeasonCardModel model;
    model.menu = menu;
    // A season without an entry in the links gives an empty value, so its card shows 0 linked and
    // no covers.
    const SeasonLinks season = links.value(menu.id);
    model.linked = menu.linkedCount(season);
    model.total = int(menu.drinks.size());
    for (const QString& recipeId : season) {
        if (model.thumbnails.size() >= kMaxThumbnails)
            break;
        // The cache has three answers: no entry (not read yet), an entry without a value (read, no
        // cover) and an address. Only a non-empty address counts towards the limit, so with seven
        // linked recipes of which two have no cover, the card still gets five thumbnails.
        const auto cached = cache.constFind(recipeId);
        if (cached != cache.constEnd() && cached->has_value() && !(*cached)->isEmpty())
            model.thumbnails << **cached;
    }
    model.current = menu.id == currentSeason;
    return model;
}

InspirationTab::InspirationTab(bool canPublish, RecipeRepository repo, QWidget* parent)
    : QWidget(parent)
    , canPublish_(canPublish)
    , repo_(std::move(repo))
{
    setObjectName(u"inspirationTab"_s);
    const ScrollPage page = makeScrollPage(this, QMargins(16, 16, 16, 24), 12, PageWidth::List);
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setContentsMargins(0, 0, 0, 0);
    cardColumn_->setSpacing(12);
    page.column->addLayout(cardColumn_);
    page.column->addStretch(1);
    // The cards are drawn once without links, so the page is not blank before the first delivery.
    rebuild();

    QPointer<InspirationTab> self(this);
    // If the subscription throws, the page stays usable with the cards just built; they show no
    // linked recipes.
    try {
        listener_ = SeasonalLinksService::streamLinks(
            [self](const SeasonalLinks& links) {
                if (self)
                    self->applyLinks(links);
            },
            // The cards keep what they showed.
            [](const QString& error) { log::logFailure(log::recipes(), u"InspirationTab.streamLinks", error); });
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"InspirationTab.streamLinks", e);
    }
}

InspirationTab::~InspirationTab() { listener_.remove(); }

// No redraw is needed, since the cards do not depend on the flag; openMenu reads it at the click.
void InspirationTab::setCanPublish(bool canPublish) { canPublish_ = canPublish; }

std::vector<SeasonCardModel> InspirationTab::cards() const
{
    // The season is asked for on each call, so a change of season shows at the next rebuild.
    const QString current = currentSeasonId();
    std::vector<SeasonCardModel> out;
    const std::vector<SeasonalMenu>& menus = seasonalMenus();
    for (size_t i = 0; i < menus.size() && i < 4; ++i)
        out.push_back(cardModel(menus[i], links_, imageCache_, current));
    return out;
}

void InspirationTab::applyLinks(const SeasonalLinks& links)
{
    // The links must be stored first: both the rebuild and the prefetch read links_. The rebuild
    // already shows the covers known from earlier deliveries.
    links_ = links;
    rebuild();
    runInBackground(prefetchImages(), u"InspirationTab.prefetchImages"_s, log::recipes());
}

QCoro::Task<> InspirationTab::prefetchImages()
{
    QPointer<InspirationTab> self(this);
    // Collects each recipe once. With links to A, B and A again, and B already cached, only A is
    // read.
    QStringList ids;
    for (const SeasonLinks& season : std::as_const(links_))
        for (const QString& id : season)
            if (!ids.contains(id) && !imageCache_.contains(id) && !reading_.contains(id))
                ids << id;
    // With nothing new to read there is neither a second rebuild nor an imagesCached signal.
    if (ids.isEmpty())
        co_return;
    // The ids are marked before the first co_await, because another delivery can arrive while this
    // one is suspended.
    for (const QString& id : std::as_const(ids))
        reading_.insert(id);
    std::vector<QCoro::Task<std::optional<Recipe>>> reads;
    reads.reserve(ids.size());
    for (const QString& id : std::as_const(ids))
        reads.push_back(inspirationReadRecipe(repo_, id));
    std::vector<std::optional<Recipe>> found;
    found.reserve(reads.size());
    // Started above, all at once; awaited here in turn.
    for (QCoro::Task<std::optional<Recipe>>& read : reads)
        found.push_back(co_await std::move(read));
    // The tab may have been destroyed during the awaits. The locals live on in the coroutine, but
    // no member may be touched before this check.
    if (!self)
        co_return;
    // The reads were pushed in the order of ids, so found[i] belongs to ids[i].
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const std::optional<Recipe>& recipe = found[size_t(i)];
        std::optional<QString> cover;
        if (recipe && recipe->coverImageUrl && !recipe->coverImageUrl->isEmpty())
            cover = recipe->coverImageUrl;
        // An entry is stored even without a cover, also after a failed read, so this tab does not
        // ask for that recipe again.
        imageCache_.insert(ids[i], cover);
        reading_.remove(ids[i]);
    }
    rebuild();
    emit imagesCached();
}

void InspirationTab::openMenu(const SeasonalMenu& menu)
{
    auto* screen = new SeasonalMenuDetailScreen(menu, canPublish_, repo_);
    // The page is passed as an argument, not captured: the coroutine copies its parameters, while
    // captures would go with the temporary lambda at the end of this statement.
    runInBackground(
        [](QWidget* page) -> QCoro::Task<> { static_cast<void>(co_await Navigator::instance().push(page)); }(screen),
        u"InspirationTab.openMenu"_s, log::recipes());
}

void InspirationTab::rebuild()
{
    clearLayoutLater(cardColumn_);
    QWidget* holder = cardColumn_->parentWidget();
    for (const SeasonCardModel& model : cards())
        cardColumn_->addWidget(card(model, holder));
    emit cardsChanged();
}

QWidget* InspirationTab::card(const SeasonCardModel& model, QWidget* parent)
{
    const AppTheme& theme = AppThemes::current();
    const ColorScheme& colors = theme.colors;
    // A card that opens on a click or on Enter.
    auto* card = new RecipeTapFrame(parent);
    card->setCursor(Qt::PointingHandCursor);
    // The name carries the menu's id because the style sheet below selects by it. QLabel is a
    // QFrame too, so a plain QFrame rule would also draw the border around the labels inside.
    card->setObjectName(u"seasonCard_"_s + model.menu.id);
    card->setProperty("current", model.current);
    const QString border = model.current ? u"2px solid %1"_s.arg(cssColor(colors.primary)) : u"1px solid %1"_s.arg(cssColor(colors.outlineVariant));
    card->setStyleSheet(u"QFrame#%1 { background: %2; border: %3; border-radius: %4px; } QFrame#%1:hover { background: %5; }"_s.arg(
        card->objectName(), cssColor(theme.components.cardBackground), border, QString::number(theme.components.cardRadius),
        cssColor(colors.surfaceContainerHigh)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 14, 14, 14);
    row->setSpacing(16);

    auto* emoji = new QLabel(model.menu.emoji, card);
    emoji->setObjectName(u"seasonEmoji"_s);
    emoji->setStyleSheet(u"font-family: 'Noto Color Emoji'; font-size: 40px; border: none; background: transparent;"_s);
    emoji->setAlignment(Qt::AlignCenter);
    // One width for all emojis keeps the titles aligned from card to card.
    emoji->setFixedWidth(56);
    row->addWidget(emoji);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new QLabel(model.menu.title, card);
    title->setObjectName(u"seasonTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(u"font-weight: bold; border: none; background: transparent;"_s);
    titleRow->addWidget(title);
    if (model.current) {
        auto* now = new QLabel(u"Now"_s, card);
        now->setObjectName(u"seasonNowBadge"_s);
        now->setStyleSheet(u"background: %1; color: %2; border: none; border-radius: 8px; padding: 1px 8px; font-size: 11px; "
                           u"font-weight: bold;"_s.arg(cssColor(colors.primary), cssColor(colors.onPrimary)));
        now->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        titleRow->addWidget(now);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);

    auto* tagline = new QLabel(model.menu.tagline, card);
    tagline->setObjectName(u"seasonTagline"_s);
    setTextStyle(tagline, TextRole::bodyMedium);
    setTextTone(tagline, TextTone::muted);
    texts->addWidget(tagline);

    auto* linked = new QLabel(model.linkedLine(), card);
    linked->setObjectName(u"seasonLinkedLine"_s);
    setTextStyle(linked, TextRole::bodySmall);
    setTextTone(linked, model.allLinked() ? TextTone::primary : TextTone::muted);
    linked->setProperty("allLinked", model.allLinked());
    texts->addWidget(linked);

    // Without covers the whole row is left out, spacing included, so the card stays lower.
    if (!model.thumbnails.isEmpty()) {
        auto* thumbs = new QHBoxLayout;
        thumbs->setSpacing(6);
        for (const QString& address : model.thumbnails) {
            auto* thumb = new SeasonalCoverThumb(address, kInspirationThumbSide, SeasonalCoverThumb::Shape::circle, QString(), card);
            thumb->setObjectName(u"seasonThumbnail"_s);
            thumbs->addWidget(thumb);
        }
        thumbs->addStretch(1);
        texts->addSpacing(4);
        texts->addLayout(thumbs);
    }
    row->addLayout(texts, 1);

    auto* chevron = iconLabel(u"chevron_right"_s, 26, colors.onSurfaceVariant, card);
    chevron->setObjectName(u"seasonChevron"_s);
    chevron->setStyleSheet(u"border: none; background: transparent;"_s);
    row->addWidget(chevron);

    QPointer<InspirationTab> self(this);
    // The menu is copied because the model belongs to the temporary list in rebuild and is gone by
    // the time of a click.
    const SeasonalMenu menu = model.menu;
    card->onClick = [self, menu] {
        if (self)
            self->openMenu(menu);
    };
    return card;
}

} // namespace orvello
