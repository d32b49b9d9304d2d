/*
 * Paints recipes as cards in a Qt item view and turns clicks, tooltips and row menus on them into
 * open and share requests. The model holds a shared list with the tab and user id, and one layout
 * function places every part, so painting and hit testing agree on positions. Painting asks the
 * cover cache for a picture; the first request starts a background load, the placeholder is drawn
 * meanwhile, and coverReady tells listeners when the address is settled. Indexes have to come
 * straight from RecipeCardModel: through a proxy model the casts fail and nothing is drawn or
 * clicked.
 */
#include "app/features/cookbook/screens/recipe_card_delegate.h"

#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/painted_card.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Half of the gap lies above the card and half below it, so neighbouring rows show 4 + 4 = 8
// pixels between their cards.
constexpr int kRecipeCardGap = 8;
constexpr int kRecipeCardPad = 10;
constexpr int kRecipeCardMark = 20;
constexpr int kRecipeCardChipH = 20;
constexpr int kRecipeCardTagH = 22;
// Limits the encoded bytes of one download; the cache's own budget counts decoded pixels instead.
constexpr qint64 kRecipeCoverMaxBytes = 8 * 1024 * 1024;

// Fixed, while the share and people marks take their colours from the current theme.
const QColor kRecipeCardGlobeGreen(0xFF2E7D32);

// The card's fonts, made again only when the theme's font changes.
struct RecipeCardFonts {
    // The fonts must stay declared before the metrics: members are initialised in declaration
    // order, and each metrics object is built from its font.
    QFont base, title, body, small;
    QFontMetrics titleMetrics, bodyMetrics, smallMetrics;
    explicit RecipeCardFonts(const QFont& from)
        : base(from)
        , title(paintedCardFont(15, QFont::Bold))
        , body(paintedCardFont(12))
        , small(paintedCardFont(11))
        , titleMetrics(title)
        , bodyMetrics(body)
        , smallMetrics(small)
    {
    }
};

// Layout and painting both take their fonts from here; measuring with other fonts than those drawn
// would misplace the marks and cut text wrongly.
const RecipeCardFonts& recipeCardFonts() { return cachedCardFonts<RecipeCardFonts>(); }

// At most two lines of `width`, the second cut with an ellipsis.
QStringList recipeCardTwoLines(const QString& text, const QFontMetrics& metrics, const QFont& font, int width)
{
    // Line breaks and runs of spaces collapse to single spaces first, so a description written as
    // a list still flows as one text. Blank text or no width gives an empty list.
    QStringList lines;
    const QString flat = text.simplified();
    if (flat.isEmpty() || width <= 0)
        return lines;
    // Text that fits on one line skips the costlier QTextLayout.
    if (metrics.horizontalAdvance(flat) <= width) {
        lines << flat;
        return lines;
    }
    QTextLayout layout(flat, font);
    QTextOption option;
    // A single word wider than the line may be broken inside, so the first line keeps to the width
    // even for long unbroken text.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        lines << flat.mid(first.textStart(), first.textLength()).trimmed();
        // Only the first line is wrapped by the layout. Everything after it is treated as one line
        // and elided, which is what limits the result to two.
        const QString rest = flat.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty())
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

// Gives a centred square of at most kKeptSide pixels a side, or a null image when the bytes can't
// be decoded. Smaller pictures are cropped but not enlarged.
QImage recipeCoverDecoded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture. The size read below is the one before
    // rotation, which does no harm because the target is a square: swapping width and height gives
    // the same scale.
    reader.setAutoTransform(true);
    // Decoded at about the size it is shown, not the camera's.
    const QSize full = reader.size();
    const int side = RecipeCoverCache::kKeptSide;
    // Expanding makes the shorter side equal to the target and lets the longer one overshoot: 4000
    // by 3000 becomes 4/3 of the side by the side. Formats that can't tell their size before
    // decoding skip this and are read in full.
    if (full.isValid() && full.width() > side && full.height() > side) {
        const QSize scaled = full.scaled(side, side, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Cropped to fill the square.
    const int s = std::min(image.width(), image.height());
    // A 400 by 300 image gives s = 300 and is cut from x = 50, y = 0, losing 50 pixels at each
    // end.
    image = image.copy((image.width() - s) / 2, (image.height() - s) / 2, s, s);
    // Catches pictures that were read in full because their size wasn't known beforehand.
    if (s > side)
        image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The address and the pointer are taken by value because the coroutine outlives the call that
// starts it; a reference could dangle after the first suspension.
QCoro::Task<> recipeCoverLoad(QPointer<RecipeCoverCache> cache, QString address)
{
    QImage image;
    try {
        const QByteArray bytes = co_await loadAddressBytes(address, kRecipeCoverMaxBytes);
        image = recipeCoverDecoded(bytes);
    } catch (...) {
        // The placeholder stays, as for any picture that fails.
    }
    // The cache may have been destroyed during the wait, which the QPointer shows as null.
    if (!cache)
        co_return;
    // Runs after a failure too, with a null image, so that the address leaves the loading set and
    // is recorded as failed.
    cache->insert(address, image);
}

} // namespace

// ---- covers ----

RecipeCoverCache& RecipeCoverCache::instance()
{
    // Created at first use and not deleted here, so its images aren't torn down among the static
    // objects at exit.
    static RecipeCoverCache* cache = new RecipeCoverCache();
    return *cache;
}

// The limit is in bytes because insert() charges each image its byte size. Images of 200 by 200 at
// 4 bytes a pixel cost 160,000 each, so about 314 fit before older ones are pushed out.
RecipeCoverCache::RecipeCoverCache(QObject* parent)
    : QObject(parent)
    , images_(48 * 1024 * 1024)
{
}

// Never waits, so it can be called while painting. A null image means no address, a failed load or
// one still running; an image that was pushed out is simply loaded again at the next request.
QImage RecipeCoverCache::cover(const QString& address)
{
    if (address.isEmpty() || failed_.contains(address))
        return {};
    // Returned by value: QImage shares its pixels, so the caller's copy stays valid even if the
    // cache drops the entry later.
    if (const QImage* image = images_.object(address))
        return *image;
    if (!loading_.contains(address)) {
        // Marked before the load starts. Repeated paints then start no second load, and a load
        // that finished at once would still find its mark to remove.
        loading_.insert(address);
        runInBackground(recipeCoverLoad(QPointer<RecipeCoverCache>(this), address), QString());
    }
    return {};
}

// Settles an address either way. A failed one isn't tried again until clear() or until a good
// image is inserted for it.
void RecipeCoverCache::insert(const QString& address, const QImage& image)
{
    loading_.remove(address);
    if (image.isNull()) {
        failed_.insert(address);
    } else {
        failed_.remove(address);
        // The cache takes ownership of the new image and deletes it when it is pushed out or
        // replaced.
        images_.insert(address, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    }
    // Sent for failures as well, and only after the sets are updated, so a slot that calls cover()
    // already sees the outcome.
    emit coverReady(address);
}

// Forgetting the failures lets those addresses be tried again. Loads under way keep their marks,
// and their results still enter the cache when they arrive.
void RecipeCoverCache::clear()
{
    images_.clear();
    failed_.clear();
}

// ---- the model ----

RecipeCardModel::RecipeCardModel(RecipeBook book, QObject* parent)
    : QAbstractListModel(parent)
    , book_(book)
    , recipes_(std::make_shared<const std::vector<Recipe>>())
{
}

// A null list becomes an empty one, so recipes_ is never null and the other methods dereference it
// unchecked. The list is shared, not copied.
void RecipeCardModel::setRecipes(std::shared_ptr<const std::vector<Recipe>> recipes, RecipeBookTab tab, QString userId)
{
    // The list, tab and user id change together inside one reset, since the share mark depends on
    // all three. The reset also invalidates persistent indexes, including a press the delegate has
    // remembered.
    beginResetModel();
    recipes_ = recipes ? std::move(recipes) : std::make_shared<const std::vector<Recipe>>();
    tab_ = tab;
    userId_ = std::move(userId);
    endResetModel();
}

// The pointer leads into the current list, so it must not be kept across setRecipes(). Rows out of
// range give null.
const Recipe* RecipeCardModel::recipeAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(recipes_->size()))
        return nullptr;
    return &(*recipes_)[static_cast<size_t>(row)];
}

bool RecipeCardModel::showsShareButton(int row) const
{
    const Recipe* recipe = recipeAt(row);
    return recipe && RecipeBookHomeState::showsShareButton(*recipe, userId_, tab_);
}

// Several recipes may use the same picture, so one address can give several rows. A recipe without
// a cover matches no address.
std::vector<int> RecipeCardModel::rowsWithCover(const QString& address) const
{
    std::vector<int> rows;
    for (size_t i = 0; i < recipes_->size(); ++i) {
        if ((*recipes_)[i].coverImageUrl == address)
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// The list is flat: a valid parent is a row, and rows have no children.
int RecipeCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(recipes_->size());
}

QVariant RecipeCardModel::data(const QModelIndex& index, int role) const
{
    const Recipe* recipe = recipeAt(index.row());
    if (!recipe)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return recipe->title;
    // Copies the whole recipe into the variant; the delegate uses recipeAt() instead and avoids
    // that on each paint.
    if (role == RecipeRole)
        return QVariant::fromValue(*recipe);
    return {};
}

// ---- the card ----

std::vector<RecipeMetaChip> recipeMetaChips(const Recipe& recipe, RecipeBook book)
{
    // The order is also the priority: painting stops at the first chip that doesn't fit, so the
    // difficulty is the first to go on a narrow card.
    std::vector<RecipeMetaChip> chips;
    if (const std::optional<QString> timer = RecipeBookHomeState::timerText(recipe, book))
        chips.push_back({u"timer"_s, *timer});
    chips.push_back({u"people"_s, u"%1 servings"_s.arg(recipe.servings)});
    if (recipe.difficulty && !recipe.difficulty->isEmpty())
        chips.push_back({u"signal_cellular_alt"_s, *recipe.difficulty});
    return chips;
}

RecipeCardDelegate::RecipeCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

RecipeCardLayout RecipeCardDelegate::layoutFor(const QRect& rect, const Recipe& recipe, bool sharable, bool owned)
{
    // Marks that don't apply keep their default, invalid rectangle, and callers test isValid() to
    // learn whether a mark is shown.
    RecipeCardLayout l;
    // The height comes from kRowHeight, not from the rectangle given, so it has to match what
    // sizeHint() asks for.
    l.card = QRect(rect.left(), rect.top() + kRecipeCardGap / 2, rect.width(), kRowHeight - kRecipeCardGap);
    l.cover = QRect(l.card.left() + kRecipeCardPad, l.card.top() + kRecipeCardPad, kCoverSide, kCoverSide);
    // QRect::right() is the last pixel inside, hence the 1 before the gap of 12; the same rule
    // explains the + 1 in the width.
    const int left = l.cover.right() + 1 + 12;
    const int right = l.card.right() - kRecipeCardPad;
    const int width = std::max(0, right - left + 1);
    const RecipeCardFonts& f = recipeCardFonts();
    int y = l.cover.top();
    const int titleH = f.titleMetrics.height() + 2;

    // The title gives way to the marks that follow it, in this order:
    // share, people, globe.
    const bool published = recipe.access.level == AccessLevel::published;
    const int markCount = (sharable ? 1 : 0) + (owned ? 0 : 1) + (published ? 1 : 0);
    // Each mark reserves 20 + 4 pixels, plus 6 once between title and marks. With three marks the
    // title gives up 3 * 24 + 6 = 78; with none it has the full width.
    const int titleRoom = std::max(0, width - markCount * (kRecipeCardMark + 4) - (markCount ? 6 : 0));
    l.titleText = f.titleMetrics.elidedText(recipe.title, Qt::ElideRight, titleRoom);
    l.title = QRect(left, y, titleRoom, titleH);
    // Marks start after the text as drawn, not at the end of its reserved room, so they sit close
    // to short titles. A title 100 pixels wide puts the first mark at left + 106 and the next at
    // left + 130.
    int x = left + f.titleMetrics.horizontalAdvance(l.titleText) + 6;
    const int markTop = y + (titleH - kRecipeCardMark) / 2;
    const auto place = [&x, markTop](QRect& mark) {
        mark = QRect(x, markTop, kRecipeCardMark, kRecipeCardMark);
        x += kRecipeCardMark + 4;
    };
    if (sharable)
        place(l.share);
    if (!owned)
        place(l.people);
    if (published)
        place(l.globe);
    // Two description lines are reserved even when there is no text, which keeps chips and tags at
    // the same height on all cards.
    y += titleH + 2;
    const int descH = 2 * f.bodyMetrics.lineSpacing();
    l.description = QRect(left, y, width, descH);
    y += descH + 4;
    l.meta = QRect(left, y, width, kRecipeCardChipH);
    y += kRecipeCardChipH + 4;
    l.tags = QRect(left, y, width, kRecipeCardTagH);
    return l;
}

QSize RecipeCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The view stretches each row to its width; asking for all of it would
    // bring a sideways scroll bar once the vertical one takes its share.
    return QSize(280, kRowHeight);
}

void RecipeCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RecipeCardModel*>(index.model());
    const Recipe* recipe = model ? model->recipeAt(index.row()) : nullptr;
    if (!recipe)
        return;
    const AppTheme& theme = AppThemes::current();
    const RecipeCardFonts& f = recipeCardFonts();
    const bool sharable = model->showsShareButton(index.row());
    // An empty user id owns nothing; without that check a recipe with an empty owner id would
    // count as the person's own.
    const bool owned = !model->userId().isEmpty() && recipe->ownerId == model->userId();
    const RecipeCardLayout l = layoutFor(option.rect, *recipe, sharable, owned);

    // The view uses the same painter for other rows, so pen, font and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = paintCardFrame(painter, l.card);
    if (option.state & QStyle::State_MouseOver) {
        painter->fillPath(shape, withAlpha(theme.colors.primary, 0.05));
    }
    // The outline needs both states, so a selected card loses it when the view loses the focus.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        painter->setPen(QPen(withAlpha(theme.colors.primary, 0.6), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
    }

    // The cover, or the placeholder with the meal icon.
    QPainterPath coverClip;
    coverClip.addRoundedRect(QRectF(l.cover), 8, 8);
    QImage cover;
    if (recipe->coverImageUrl && !recipe->coverImageUrl->isEmpty())
        cover = RecipeCoverCache::instance().cover(*recipe->coverImageUrl);
    if (!cover.isNull()) {
        // The inner save confines the rounded clip to the picture; otherwise the title and
        // everything after it would be clipped away.
        painter->save();
        painter->setClipPath(coverClip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(l.cover), cover);
        painter->restore();
    } else {
        painter->fillPath(coverClip, theme.colors.primaryContainer);
        drawIconGlyph(painter, l.cover, RecipeBookHomeState::cardIconName(*recipe, model->book()),
            theme.colors.onPrimaryContainer, 40);
    }

    // The title and its marks.
    painter->setFont(f.title);
    painter->setPen(theme.colors.onSurface);
    painter->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter, l.titleText);
    if (l.share.isValid()) {
        if (option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(theme.colors.primary, 0.10));
            painter->drawEllipse(QRectF(l.share).adjusted(-2, -2, 2, 2));
        }
        drawIconGlyph(painter, l.share, u"share"_s, theme.colors.primary, 16);
    }
    if (l.people.isValid())
        drawIconGlyph(painter, l.people, u"people"_s, theme.colors.onSurfaceVariant, 16);
    if (l.globe.isValid())
        drawIconGlyph(painter, l.globe, u"public"_s, kRecipeCardGlobeGreen, 16);

    // The description, small and grey.
    if (recipe->description && !recipe->description->trimmed().isEmpty()) {
        painter->setFont(f.body);
        painter->setPen(theme.colors.onSurfaceVariant);
        const QStringList lines = recipeCardTwoLines(*recipe->description, f.bodyMetrics, f.body, l.description.width());
        int y = l.description.top();
        for (const QString& line : lines) {
            painter->drawText(QRect(l.description.left(), y, l.description.width(), f.bodyMetrics.lineSpacing()),
                Qt::AlignLeft | Qt::AlignVCenter, line);
            y += f.bodyMetrics.lineSpacing();
        }
    }

    // The meta chips.
    painter->setFont(f.small);
    int cx = l.meta.left();
    for (const RecipeMetaChip& chip : recipeMetaChips(*recipe, model->book())) {
        const int textW = f.smallMetrics.horizontalAdvance(chip.text);
        // The glyph takes 14 pixels and 2 follow it. A text 60 wide thus uses 76, and with the gap
        // of 12 the next chip starts 88 further on.
        if (cx + 16 + textW > l.meta.right())
            break;
        drawIconGlyph(painter, QRect(cx, l.meta.top(), 14, l.meta.height()), chip.iconName, theme.colors.onSurfaceVariant, 14);
        // Set again for each chip, so the text doesn't depend on the font or pen that drawing the
        // glyph leaves behind.
        painter->setFont(f.small);
        painter->setPen(theme.colors.onSurfaceVariant);
        painter->drawText(QRect(cx + 16, l.meta.top(), textW + 2, l.meta.height()), Qt::AlignLeft | Qt::AlignVCenter,
            chip.text);
        cx += 16 + textW + 12;
    }

    // Up to three tag chips.
    int tx = l.tags.left();
    for (qsizetype i = 0; i < std::min<qsizetype>(3, recipe->tags.size()); ++i) {
        const QString& tag = recipe->tags[i];
        const int room = l.tags.right() - tx;
        if (room < 30)
            break;
        // A few pixels to spare: the painter's metrics may round the other way.
        const int w = std::min(room, f.smallMetrics.horizontalAdvance(tag) + 22);
        // A tag 40 wide gets a chip of 62 and a text box of 50, ten to spare. If only 45 pixels
        // are left, the chip shrinks to 45 and the tag is elided to 33.
        const QRect chip(tx, l.tags.top() + 1, w, l.tags.height() - 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colors.primaryContainer);
        painter->drawRoundedRect(QRectF(chip), chip.height() / 2.0, chip.height() / 2.0);
        painter->setFont(f.small);
        painter->setPen(theme.colors.onPrimaryContainer);
        painter->drawText(chip.adjusted(6, 0, -6, 0), Qt::AlignCenter,
            f.smallMetrics.elidedText(tag, Qt::ElideRight, w - 12));
        tx += w + 6;
    }
    painter->restore();
}

// Uses the same ownership rule as paint(). The number of marks decides how much of the title is
// cut, so a different answer here could move the share area away from its glyph.
RecipeCardLayout RecipeCardDelegate::layoutOf(const QRect& rect, const RecipeCardModel& model, int row)
{
    const Recipe* recipe = model.recipeAt(row);
    if (!recipe)
        return {};
    const bool owned = !model.userId().isEmpty() && recipe->ownerId == model.userId();
    return layoutFor(rect, *recipe, model.showsShareButton(row), owned);
}

// A click counts on release, and only when the press was on the same row and in the same zone.
// Pressing the share mark and releasing elsewhere on the card, or the reverse, does nothing.
bool RecipeCardDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto* cards = qobject_cast<const RecipeCardModel*>(index.model());
    const Recipe* recipe = cards ? cards->recipeAt(index.row()) : nullptr;
    if (!recipe)
        return false;
    const RecipeCardLayout l = layoutOf(option.rect, *cards, index.row());
    const QPoint pos = mouse->position().toPoint();
    // A little more than the glyph, so the pointer need not be exact.
    const bool onShare = l.share.isValid() && l.share.adjusted(-3, -3, 3, 3).contains(pos);
    // Qt sends a double-click event in place of the second press, so it is remembered like a
    // press.
    if (type != QEvent::MouseButtonRelease) {
        pressedIndex_ = index;
        pressedShare_ = onShare;
        return l.card.contains(pos);
    }
    const bool same = pressedIndex_ == QPersistentModelIndex(index) && pressedShare_ == onShare;
    // Forgotten before the checks that may return, so an abandoned press can't pair with a later
    // release.
    pressedIndex_ = QPersistentModelIndex();
    pressedShare_ = false;
    if (!same || !l.card.contains(pos))
        return false;
    // Copied before emitting: a slot may replace the model's list, and the pointer into it would
    // then dangle.
    const Recipe chosen = *recipe;
    if (onShare)
        emit shareRequested(chosen);
    else
        emit openRequested(chosen);
    return true;
}

bool RecipeCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto* cards = qobject_cast<const RecipeCardModel*>(index.model());
    const Recipe* recipe = cards ? cards->recipeAt(index.row()) : nullptr;
    if (!recipe) {
        showCardToolTip(event, view, QString(), QRect());
        return true;
    }
    const QRect share = layoutOf(option.rect, *cards, index.row()).share.adjusted(-3, -3, 3, 3);
    if (share.isValid() && share.contains(event->pos()))
        showCardToolTip(event, view, u"Sharing"_s, share);
    else
        showCardToolTip(event, view, QString(), QRect());
    return true;
}

// Offers the same requests as the mouse, through the same signals. An index without a recipe gives
// no actions.
std::vector<RowAction> RecipeCardDelegate::rowActions(const QModelIndex& index)
{
    std::vector<RowAction> out;
    const auto* cards = qobject_cast<const RecipeCardModel*>(index.model());
    const Recipe* recipe = cards ? cards->recipeAt(index.row()) : nullptr;
    if (!recipe)
        return out;
    const QPointer<RecipeCardDelegate> self(this);
    const Recipe chosen = *recipe;
    RowAction open;
    open.objectName = u"recipeOpenEntry"_s;
    open.text = u"Open"_s;
    open.iconName = u"menu_book"_s;
    open.icon = icon(open.iconName);
    open.shortcut = QKeySequence(Qt::Key_Return);
    // The action may run after the list or the delegate has gone, so it carries its own copy of
    // the recipe and checks the guarded pointer first.
    open.run = [self, chosen] {
        if (self)
            emit self->openRequested(chosen);
    };
    out.push_back(std::move(open));
    // Follows the rule that shows the share mark, so the menu and the card agree.
    if (cards->showsShareButton(index.row())) {
        RowAction share;
        share.objectName = u"recipeShareEntry"_s;
        share.text = u"Share"_s;
        share.iconName = u"share"_s;
        share.icon = icon(share.iconName);
        share.run = [self, chosen] {
            if (self)
                emit self->shareRequested(chosen);
        };
        out.push_back(std::move(share));
    }
    return out;
}

void RecipeCardDelegate::installRowActions(QAbstractItemView* view)
{
    // The actions are worked out from the index at the time of each call. The callback holds a
    // plain this, so the delegate must be alive whenever it runs.
    installCardRowActions(
        view, this, u"recipeCardMenu"_s, [this](const QModelIndex& index) { return rowActions(index); });
}

} // namespace orvello
