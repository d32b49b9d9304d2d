/*
 * Shows one recipe as a scrolling page with a header, a cover, its sections and a floating start
 * button. Clicks go to state_, which holds the recipe, the serving factor and the ticks; its
 * signals come back here and either rebuild widgets or refresh those that exist. A changed recipe
 * rebuilds header and body, while a new factor or tick just updates the rows found through tiles_.
 * The order of set-up matters: the layout and scroll column come before rebuildBody(), and the
 * state is started once its signals are connected. Longer work runs as background coroutines that
 * check through a QPointer that their object still exists.
 */
#include "app/features/cookbook/screens/cookbook_recipe_detail_screen.h"
#include "app/shared/utils/cover_fit.h"

#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/elided_line.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/two_line_menu_row.h"
#include "app/shared/widgets/wrap_row.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecipeDetailCoverHeight = 220;
constexpr int kRecipeDetailPlaceholderHeight = 120;
constexpr int kRecipeDetailLabelWidth = 96;
// Empty room below the last step, so that it can be scrolled clear of the start button floating
// over the page.
constexpr int kRecipeDetailBottomSpace = 96;
// The limit handed to the loader for a cover's data: 8 MiB, or 8388608 bytes.
constexpr qint64 kRecipeDetailCoverMaxBytes = 8 * 1024 * 1024;
// A cover is decoded no wider than this: the column never shows more.
constexpr int kRecipeDetailCoverMaxWidth = 2 * kListPageWidth;

// These colours are fixed, unlike the tag chips, which take theirs from the theme.
const QColor kRecipeDetailAllergenFill(0xFFFFEBEE);
const QColor kRecipeDetailAllergenText(0xFFB71C1C);
const QColor kRecipeDetailDietaryFill(0xFFE8F5E9);
const QColor kRecipeDetailDietaryText(0xFF1B5E20);
const QColor kRecipeDetailLinkBlue(0xFF1565C0);

// Gives a null image when the bytes cannot be read as a picture; the caller tests for that instead
// of an error.
QImage recipeDetailDecodedCover(const QByteArray& bytes)
{
    // The reader works on this buffer without owning it, so the buffer is declared first and
    // outlives it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Photos may carry their orientation as metadata; this applies it, so that they are not shown
    // lying on their side.
    reader.setAutoTransform(true);
    // Asks for the size without decoding the whole picture. Some formats cannot tell it, and then
    // the size is invalid and the picture is read unscaled.
    const QSize full = reader.size();
    // Scaling is asked for before reading, which can spare the memory of the full picture. The
    // height given is the full one, so the width decides: a picture twice the limit wide comes out
    // at the limit and half as high.
    if (full.isValid() && full.width() > kRecipeDetailCoverMaxWidth)
        reader.setScaledSize(full.scaled(kRecipeDetailCoverMaxWidth, full.height(), Qt::KeepAspectRatio));
    return reader.read();
}

// The cover picture cropped to fill its band, or the placeholder's colour
// and meal icon: while it loads, when it cannot be read, and (in a lower
// band) when the recipe has none.
class RecipeDetailCover final : public QWidget {
public:
    RecipeDetailCover(std::optional<QString> address, QString mealIcon, QWidget* parent)
        : QWidget(parent)
        , mealIcon_(std::move(mealIcon))
    {
        // An address that is present but empty counts as no cover, so it gets the low band and
        // starts no loading.
        const bool hasCover = address && !address->isEmpty();
        setObjectName(hasCover ? u"recipeDetailCover"_s : u"recipeDetailCoverPlaceholder"_s);
        // The height is settled here and not by the loaded picture, so the sections below do not
        // jump when it arrives or fails to.
        setFixedHeight(hasCover ? kRecipeDetailCoverHeight : kRecipeDetailPlaceholderHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The constructor does not wait: the first paint may show the placeholder until load()
        // puts the picture in.
        if (hasCover)
            runInBackground(load(*address), u"RecipeDetailCover.load"_s, log::recipes());
    }

    // False both while the picture is loading and after it failed.
    bool showsPicture() const { return !picture_.isNull(); }
    const QString& mealIcon() const { return mealIcon_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& colors = AppThemes::current().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // Rounds the corners of the picture and the placeholder alike, so it has to be set before
        // either is drawn.
        p.setClipPath(clip);
        if (!picture_.isNull()) {
            // The target rectangle may be larger than the widget; what lies outside is cut off,
            // which gives the crop.
            p.drawImage(coverFitRect(picture_.size(), QRectF(rect())), picture_);
            return;
        }
        p.fillRect(rect(), colors.primaryContainer);
        drawIconGlyph(&p, rect(), mealIcon_, colors.onPrimaryContainer, 64);
    }

private:
    // The address is taken by value because the coroutine goes on after the constructor's caller
    // may have dropped the string.
    QCoro::Task<> load(QString address)
    {
        // rebuildBody() can replace this cover while its picture is still loading.
        QPointer<RecipeDetailCover> self(this);
        QImage image;
        try {
            const QByteArray bytes = co_await loadAddressBytes(std::move(address), kRecipeDetailCoverMaxBytes);
            image = recipeDetailDecodedCover(bytes);
        } catch (const std::exception&) {
            // The placeholder stays, as for any picture that cannot be read.
        }
        // The guard is tested before any member is touched. A null image is what a failed load and
        // an unreadable picture both leave behind.
        if (!self || image.isNull())
            co_return;
        picture_ = std::move(image);
        // Nothing else would repaint the widget, as its size has not changed.
        update();
    }

    QString mealIcon_;
    QImage picture_;
};

// The common maker of the page's wrapped texts. The object name is optional and is what style
// rules and lookups go by.
QLabel* recipeDetailText(const QString& text, TextRole role, QWidget* parent, const QString& objectName = {})
{
    auto* label = new QLabel(text, parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    label->setWordWrap(true);
    // Recipe text is written by people: with the automatic format, something like "<b>" in it
    // could be taken for markup instead of being shown.
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, role);
    return label;
}

// Used for hints and captions; a caller that wants another size sets the role again afterwards, as
// the nutrition footnote does.
QLabel* recipeDetailMuted(const QString& text, QWidget* parent, const QString& objectName)
{
    QLabel* label = recipeDetailText(text, TextRole::bodyMedium, parent, objectName);
    setTextTone(label, TextTone::muted);
    return label;
}

QWidget* recipeDetailSectionHeader(const QString& iconName, const QString& title, const QString& objectName, QWidget* parent)
{
    // Colours are read when the widget is made, so a header keeps them until the body is built
    // again.
    const ColorScheme& colors = AppThemes::current().colors;
    auto* header = new QWidget(parent);
    header->setObjectName(objectName);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 10, 0, 4);
    row->setSpacing(8);
    row->addWidget(iconLabel(iconName, 22, colors.primary, header));
    auto* label = new QLabel(title, header);
    label->setObjectName(u"recipeSectionTitle"_s);
    setTextStyle(label, TextRole::titleMedium);
    // The title takes the spare width, which keeps the icon at the left edge.
    row->addWidget(label, 1);
    return header;
}

QLabel* recipeDetailChip(const QString& text, const QColor& fill, const QColor& ink, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(u"recipeInfoChip"_s);
    // Allergens, diets and tags come from the recipe, so they are shown literally too.
    chip->setTextFormat(Qt::PlainText);
    setTextStyle(chip, TextRole::labelMedium);
    chip->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 10px; }"_s.arg(
        cssColor(fill), cssColor(ink)));
    return chip;
}

// A label in the grey column at the left and what it names beside it.
QWidget* recipeDetailInfoRow(const QString& label, QWidget* value, const QString& objectName, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* caption = new QLabel(label, row);
    caption->setObjectName(u"recipeInfoLabel"_s);
    setTextStyle(caption, TextRole::bodyMedium);
    setTextTone(caption, TextTone::muted);
    // The same width in each row lines up the values into a second column.
    caption->setFixedWidth(kRecipeDetailLabelWidth);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Aligned to the top, so that the caption stays beside the first line of a value that wraps
    // over several.
    layout->addWidget(caption, 0, Qt::AlignTop);
    // Callers may make the value without a parent, since the row does not exist yet at that point;
    // from here on the row owns it.
    value->setParent(row);
    layout->addWidget(value, 1);
    return row;
}

QWidget* recipeDetailInfoText(const QString& label, const QString& text, const QString& objectName, QWidget* parent)
{
    // No parent yet: recipeDetailInfoRow() adopts the label.
    QLabel* value = recipeDetailText(text, TextRole::bodyMedium, nullptr, u"recipeInfoValue"_s);
    return recipeDetailInfoRow(label, value, objectName, parent);
}

QWidget* recipeDetailInfoChips(const QString& label, const QStringList& items, const QColor& fill, const QColor& ink,
    const QString& objectName, QWidget* parent)
{
    // Made without a parent for the same reason, but it can already own its chips. An empty list
    // would leave a caption with nothing beside it, so buildInfo() checks for that first.
    auto* chips = new WrapRow(6);
    for (const QString& item : items)
        chips->add(recipeDetailChip(item, fill, ink, chips));
    return recipeDetailInfoRow(label, chips, objectName, parent);
}

// The form for long texts such as the description and notes: the caption stands above, and the
// text gets the full width.
QWidget* recipeDetailInfoSection(const QString& label, const QString& text, const QString& objectName, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(objectName);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 2, 0, 4);
    column->setSpacing(2);
    QLabel* heading = recipeDetailText(label, TextRole::labelMedium, section, u"recipeInfoLabel"_s);
    // Starts from the label's current font, so the size and family given by its text role are kept
    // and just the weight changes.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(recipeDetailText(text, TextRole::bodyMedium, section, u"recipeInfoValue"_s));
    return section;
}

} // namespace

// One ingredient: its tick circle, its scaled line and, when optional, the
// small grey label. A click anywhere on it ticks or unticks it.
class RecipeDetailIngredientTile final : public RecipeTapFrame {
public:
    // Makes the row in its unticked look. Its owner then sets the real tick and the click handler.
    RecipeDetailIngredientTile(const RecipeDetailIngredientRow& row, QWidget* parent)
        : RecipeTapFrame(parent)
    {
        setObjectName(u"recipeIngredient_"_s + row.ingredientId);
        setCursor(Qt::PointingHandCursor);
        // Lets the tile take focus by the Tab key as well as by a click.
        setFocusPolicy(Qt::StrongFocus);
        // The style rule selects by this property because a QLabel is a QFrame too: a plain QFrame
        // rule would also give the labels inside the tile the hover background. It is set before
        // the sheet, so that the rule matches at once.
        setProperty("recipeTile", true);
        setStyleSheet(u"QFrame[recipeTile=\"true\"] { border-radius: 8px; } QFrame[recipeTile=\"true\"]:hover { background: %1; }"_s.arg(
            cssColor(AppThemes::current().colors.surfaceContainerHigh)));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(10);
        tick_ = new QLabel(this);
        tick_->setObjectName(u"ingredientTick"_s);
        layout->addWidget(tick_, 0, Qt::AlignTop);
        text_ = recipeDetailText(row.text, TextRole::bodyLarge, this, u"ingredientText"_s);
        // All the width the row has: a wrapped label asks for less and
        // would break a short line.
        layout->addWidget(text_, 1);
        // The word is a label of its own, so setText() can replace the scaled line without
        // touching it.
        if (row.optional) {
            auto* optional = new QLabel(u"optional"_s, this);
            optional->setObjectName(u"ingredientOptional"_s);
            setTextStyle(optional, TextRole::bodySmall);
            setTextTone(optional, TextTone::muted);
            QFont italic = optional->font();
            italic.setItalic(true);
            optional->setFont(italic);
            layout->addWidget(optional, 0, Qt::AlignVCenter);
        }
        // Gives the tick label its first icon, so both labels must exist by now.
        setTicked(false);
    }

    // Leaves tick and strike-out as they are, so changing the servings does not undo what the cook
    // has ticked.
    void setText(const QString& text) { text_->setText(text); }
    QString text() const { return text_->text(); }
    bool isTicked() const { return ticked_; }

    // Changes the look alone and tells the state nothing; the state's set of ticks decides, and
    // this follows it.
    void setTicked(bool ticked)
    {
        ticked_ = ticked;
        setProperty("ticked", ticked);
        const ColorScheme& colors = AppThemes::current().colors;
        const QColor tint = ticked ? colors.primary : colors.outline;
        tick_->setPixmap(icon(ticked ? u"check_circle"_s : u"radio_button_unchecked"_s, tint).pixmap(22, 22));
        // The font is copied back and forth so that just the strike-out differs; unticking clears
        // it by the same path.
        QFont font = text_->font();
        font.setStrikeOut(ticked);
        text_->setFont(font);
        setTextTone(text_, ticked ? TextTone::muted : TextTone::normal);
    }

private:
    QLabel* tick_ = nullptr;
    QLabel* text_ = nullptr;
    bool ticked_ = false;
};

// The state is a child of the screen and is destroyed with it, which is why callbacks that may run
// later hold guarded pointers.
CookbookRecipeDetailScreen::CookbookRecipeDetailScreen(
    Recipe recipe, std::optional<RecipeRepository> repo, bool isCocktail, QWidget* parent)
    : QWidget(parent)
    , state_(new CookbookRecipeDetailState(std::move(recipe), std::move(repo), isCocktail, this))
{
    setObjectName(u"CookbookRecipeDetailScreen"_s);
    build();
    // The title and the available actions can depend on the recipe, so the header is made again
    // along with the body.
    connect(state_, &CookbookRecipeDetailState::recipeChanged, this, [this] {
        rebuildHeader();
        rebuildBody();
    });
    // Permissions affect the header's buttons here, so the body keeps its widgets.
    connect(state_, &CookbookRecipeDetailState::permissionChanged, this, &CookbookRecipeDetailScreen::rebuildHeader);
    connect(state_, &CookbookRecipeDetailState::factorChanged, this, &CookbookRecipeDetailScreen::refreshScaler);
    connect(state_, &CookbookRecipeDetailState::tickChanged, this, &CookbookRecipeDetailScreen::refreshTick);
    connect(state_, &CookbookRecipeDetailState::closeRequested, this, [this] { Navigator::instance().close(this); });
    // Comes last, so that any signal it causes finds the slots connected and the widgets in place.
    state_->start();
}

CookbookRecipeDetailScreen::~CookbookRecipeDetailScreen() = default;

QWidget* CookbookRecipeDetailScreen::ingredientTile(const QString& ingredientId) const
{
    // Null for an id without a tile. The pointer is good until the next rebuildBody(), which
    // replaces the tiles.
    return tiles_.value(ingredientId, nullptr);
}

void CookbookRecipeDetailScreen::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Needs layout_, as the header is put in at its top.
    rebuildHeader();

    body_ = new QWidget(this);
    body_->setObjectName(u"recipeDetailBody"_s);
    layout_->addWidget(body_, 1);
    const ScrollPage page = makeScrollPage(body_, QMargins(16, 16, 16, 0), 8, PageWidth::List);
    column_ = page.column;
    // The stretch stays last and pushes the content up; rebuildBody() puts the cover at 0 and the
    // sections at 1, ahead of it.
    column_->addStretch(1);
    rebuildBody();
}

// Makes a new header from the current title and permissions and swaps it for the old one. The body
// is not touched.
void CookbookRecipeDetailScreen::rebuildHeader()
{
    QList<QWidget*> actions;
    // The old buttons go with the old header. Clearing the pointers first leaves null for a button
    // that is not shown this time.
    edit_ = nullptr;
    share_ = nullptr;
    menu_ = nullptr;
    QPointer<CookbookRecipeDetailScreen> self(this);
    if (state_->showsEditButton()) {
        edit_ = headerActionButton(u"edit"_s, u"Edit"_s, u"recipeDetailEdit"_s);
        // The handler starts a coroutine and returns at once, so the click does not wait for the
        // editing to end.
        connect(edit_, &QToolButton::clicked, this, [self] {
            if (self)
                runInBackground(self->state_->edit(), u"CookbookRecipeDetailScreen.edit"_s, log::recipes());
        });
        actions << edit_;
    }
    if (state_->showsShareButton()) {
        share_ = headerActionButton(u"share"_s, u"Share"_s, u"recipeDetailShare"_s);
        connect(share_, &QToolButton::clicked, this, [self] {
            if (self)
                runInBackground(self->state_->showShareDialog(), u"CookbookRecipeDetailScreen.showShareDialog"_s, log::recipes());
        });
        actions << share_;
    }
    if (state_->showsMenuButton()) {
        menu_ = headerActionButton(u"more_vert"_s, u"More actions"_s, u"recipeDetailMenu"_s);
        connect(menu_, &QToolButton::clicked, this, [self] {
            if (!self || !self->menu_)
                return;
            // Made afresh at each click, so its entries match the state at that moment.
            QMenu* menu = self->buildMenu(self->menu_);
            // Without this, each opening would leave one more menu behind under the button.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Opens with its top left corner at the button's bottom left. popup() returns at once,
            // so the menu must live on after this handler, as it does on the heap.
            menu->popup(self->menu_->mapToGlobal(QPoint(0, self->menu_->height())));
        });
        actions << menu_;
    }
    AppHeaderOptions options;
    options.title = state_->recipe().title;
    options.actions = actions;
    options.helpSections = CookbookRecipeDetailState::helpSections();
    // The 0 keeps the header in front of the body in the page's layout.
    header_ = swapAppHeader(layout_, header_, new AppHeader(std::move(options), this), 0);
    header_->setObjectName(u"recipeDetailHeader"_s);
}

// The menu belongs to the given parent; the caller decides when to show it and whether it goes on
// closing.
QMenu* CookbookRecipeDetailScreen::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"recipeDetailActions"_s);
    QPointer<CookbookRecipeDetailScreen> self(this);
    const ColorScheme& colors = AppThemes::current().colors;
    for (const RecipeDetailMenuEntry& entry : state_->menuEntries()) {
        QAction* action = nullptr;
        // The red entry needs a helper of its own because its text is coloured too, while a plain
        // action here has just its icon tinted.
        if (entry.red) {
            action = addColouredMenuRow(menu, u"recipeMenuDelete"_s, entry.iconName, entry.text, colors.error);
        } else {
            action = menu->addAction(icon(entry.iconName, entry.colour), entry.text);
        }
        // Copied out because the entry is a reference into a list that is gone once this method
        // returns, long before the user picks something.
        const RecipeDetailAction what = entry.action;
        connect(action, &QAction::triggered, this, [self, what] {
            if (self)
                self->runMenuAction(what);
        });
    }
    return menu;
}

// Each case starts a task and returns before it is done. What the task changes reaches the screen
// through the state's signals.
void CookbookRecipeDetailScreen::runMenuAction(RecipeDetailAction action)
{
    switch (action) {
    case RecipeDetailAction::recordCooked:
        runInBackground(state_->recordCooked(), u"CookbookRecipeDetailScreen.recordCooked"_s, log::recipes());
        break;
    case RecipeDetailAction::togglePublish:
        runInBackground(state_->togglePublish(), u"CookbookRecipeDetailScreen.togglePublish"_s, log::recipes());
        break;
    case RecipeDetailAction::deleteRecipe:
        // The state is passed as a parameter and not captured: a coroutine keeps its parameters,
        // while captures would die with this temporary lambda at its first wait.
        runInBackground(
            [](QPointer<CookbookRecipeDetailState> state) -> QCoro::Task<> {
                if (state)
                    static_cast<void>(co_await state->deleteRecipe());
            }(state_),
            u"CookbookRecipeDetailScreen.deleteRecipe"_s, log::recipes());
        break;
    }
}

// Builds the sections anew from the state's recipe, but keeps the cover and start button where
// they still fit. Serving factor and ticks are held by the state, so they survive the rebuild.
void CookbookRecipeDetailScreen::rebuildBody()
{
    // The tiles belong to the old sections; clearing the map first keeps refreshTick() and
    // refreshScaler() from reaching widgets about to be deleted.
    tiles_.clear();
    if (sections_) {
        // Out of the page at once, so that nothing finds the old rows; gone
        // once the click that may have asked for this has been handled.
        sections_->hide();
        sections_->setParent(nullptr);
        sections_->deleteLater();
    }
    sections_ = new QWidget(column_->parentWidget());
    sections_->setObjectName(u"recipeDetailSections"_s);
    auto* sectionsColumn = new QVBoxLayout(sections_);
    sectionsColumn->setContentsMargins(0, 0, 0, 0);
    // The sections sit in a container of their own, so the outer spacing is repeated to keep the
    // gaps even.
    sectionsColumn->setSpacing(column_->spacing());
    QWidget* content = sections_;
    const Recipe& recipe = state_->recipe();

    const QString icon = state_->mealIconName();
    // A new cover means loading the picture again and showing the placeholder meanwhile. If just
    // the title or an ingredient changed, address and icon are the same and the cover stays.
    if (!cover_ || coverAddress_ != recipe.coverImageUrl || coverIcon_ != icon) {
        if (cover_) {
            // Taken out of the page at once but deleted later, like the sections; a load still
            // running notices through its guard.
            cover_->hide();
            cover_->setParent(nullptr);
            cover_->deleteLater();
        }
        cover_ = new RecipeDetailCover(recipe.coverImageUrl, icon, column_->parentWidget());
        // Remembered for the comparison at the next rebuild, so both must be set whenever a cover
        // is made.
        coverAddress_ = recipe.coverImageUrl;
        coverIcon_ = icon;
        column_->insertWidget(0, cover_);
    }
    // Directly below the cover and above the stretch. The old sections left the layout when they
    // lost their parent, so the index is right on each rebuild.
    column_->insertWidget(1, sections_);
    sectionsColumn->addWidget(buildMetaBar(content));
    sectionsColumn->addWidget(buildScaler(content));
    sectionsColumn->addWidget(new Divider(content));
    sectionsColumn->addWidget(recipeDetailSectionHeader(u"info"_s, u"Info"_s, u"recipeInfoHeader"_s, content));
    sectionsColumn->addWidget(buildInfo(content));
    sectionsColumn->addWidget(new Divider(content));
    sectionsColumn->addWidget(recipeDetailSectionHeader(u"format_list_bulleted"_s, u"Ingredients"_s, u"recipeIngredientsHeader"_s, content));
    sectionsColumn->addWidget(buildIngredients(content));
    sectionsColumn->addWidget(new Divider(content));
    sectionsColumn->addWidget(recipeDetailSectionHeader(u"bar_chart"_s, u"Nutrition"_s, u"recipeNutritionHeader"_s, content));
    sectionsColumn->addWidget(buildNutrition(content));
    sectionsColumn->addWidget(new Divider(content));
    sectionsColumn->addWidget(recipeDetailSectionHeader(u"format_list_numbered"_s, u"Method"_s, u"recipeMethodHeader"_s, content));
    sectionsColumn->addWidget(buildMethod(content));
    sectionsColumn->addSpacing(kRecipeDetailBottomSpace);
    // buildScaler() leaves the count empty and the buttons as they come; this fills them in and
    // needs the tiles to exist as well.
    refreshScaler();

    const bool hasSteps = !recipe.steps.empty();
    // Made when the first steps appear and then kept over rebuilds, so a recipe that goes from two
    // steps to three keeps the same button.
    if (hasSteps && !start_) {
        // A child of body_ and not of the scrolled column, so it stays in place while the page
        // scrolls.
        start_ = new FloatingActionButton(
            u"play_arrow"_s, CookbookRecipeDetailState::startButtonText(state_->isCocktail()), body_);
        start_->setObjectName(u"recipeStartCooking"_s);
        start_->setFillColor(AppThemes::current().colors.primary);
        QPointer<CookbookRecipeDetailState> state(state_);
        connect(start_, &QAbstractButton::clicked, this, [state] {
            if (state)
                state->startCooking();
        });
    } else if (!hasSteps && start_) {
        // Without steps there is nothing to guide through. The pointer is cleared at once, so that
        // placeStartButton() leaves the dying button alone.
        start_->deleteLater();
        start_ = nullptr;
    }
    placeStartButton();
}

// Lays out one cell per item the state gives, with an icon above a caption of two lines.
QWidget* CookbookRecipeDetailScreen::buildMetaBar(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* bar = new QFrame(parent);
    bar->setObjectName(u"recipeMetaBar"_s);
    // Selecting by the object name keeps the background and the rounding from spreading to the
    // cells inside.
    bar->setStyleSheet(u"#recipeMetaBar { background: %1; border-radius: 12px; }"_s.arg(cssColor(colors.primaryContainer)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 10, 8, 10);
    row->setSpacing(4);
    for (const RecipeDetailMetaItem& item : state_->metaItems()) {
        auto* cell = new QWidget(bar);
        cell->setObjectName(u"recipeMeta_"_s + item.label);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(iconLabel(item.iconName, 22, colors.onPrimaryContainer, cell), 0, Qt::AlignHCenter);
        // Label and value share one QLabel, parted by a line break, so they stay centred on each
        // other.
        auto* caption = new QLabel(item.label + u'\n' + item.value, cell);
        caption->setObjectName(u"recipeMetaCaption"_s);
        caption->setAlignment(Qt::AlignCenter);
        setTextStyle(caption, TextRole::labelMedium);
        caption->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.onPrimaryContainer)));
        column->addWidget(caption);
        // Equal stretch for each cell, so that the space is shared evenly however many items there
        // are.
        row->addWidget(cell, 1);
    }
    return bar;
}

// Makes the servings row and points the members at its widgets. It shows no number itself;
// refreshScaler() has to follow.
QWidget* CookbookRecipeDetailScreen::buildScaler(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* scaler = new QWidget(parent);
    scaler->setObjectName(u"recipeServingScaler"_s);
    auto* row = new QHBoxLayout(scaler);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(8);
    row->addWidget(iconLabel(u"people"_s, 22, colors.onSurfaceVariant, scaler));
    auto* label = new QLabel(u"Servings:"_s, scaler);
    setTextStyle(label, TextRole::bodyLarge);
    row->addWidget(label);
    row->addStretch(1);

    const auto roundButton = [&](const QString& iconName, const QString& tip, const QString& name) {
        auto* button = new QToolButton(scaler);
        button->setObjectName(name);
        button->setIcon(icon(iconName, colors.primary));
        button->setIconSize(QSize(22, 22));
        button->setToolTip(tip);
        // The button has an icon and no text, so a screen reader needs the name given here.
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->setFixedSize(36, 36);
        return button;
    };
    minus_ = roundButton(u"remove"_s, u"Fewer servings"_s, u"recipeServingsMinus"_s);
    plus_ = roundButton(u"add"_s, u"More servings"_s, u"recipeServingsPlus"_s);
    servings_ = new QLabel(scaler);
    servings_->setObjectName(u"recipeServingsCount"_s);
    setTextStyle(servings_, TextRole::titleMedium);
    QFont bold = servings_->font();
    bold.setBold(true);
    servings_->setFont(bold);
    servings_->setAlignment(Qt::AlignCenter);
    // Keeps some room for the number, so that going from 9 to 10 is less likely to shift the
    // buttons around it.
    servings_->setMinimumWidth(32);
    reset_ = new QPushButton(u"Reset"_s, scaler);
    reset_->setObjectName(u"recipeServingsReset"_s);
    reset_->setProperty("variant", u"text"_s);
    reset_->setCursor(Qt::PointingHandCursor);
    row->addWidget(minus_);
    row->addWidget(servings_);
    row->addWidget(plus_);
    row->addWidget(reset_);

    CookbookRecipeDetailState* state = state_;
    // The buttons change nothing on the page themselves. The state alters its factor, and
    // factorChanged then brings refreshScaler() to update number, buttons and rows together.
    connect(minus_, &QToolButton::clicked, state, &CookbookRecipeDetailState::decrease);
    connect(plus_, &QToolButton::clicked, state, &CookbookRecipeDetailState::increase);
    connect(reset_, &QPushButton::clicked, state, &CookbookRecipeDetailState::reset);
    return scaler;
}

// Brings the servings row and the ingredient lines in step with the state's factor, without making
// any widget.
void CookbookRecipeDetailScreen::refreshScaler()
{
    // Nothing to update before the row has been built. This one pointer stands for all four
    // widgets, as buildScaler() sets them together.
    if (!servings_)
        return;
    servings_->setText(QString::number(state_->shownServings()));
    // The limits are the state's to decide; the buttons just show whether a further step is
    // possible.
    minus_->setEnabled(state_->canDecrease());
    plus_->setEnabled(state_->canIncrease());
    reset_->setEnabled(state_->canReset());
    // The rows stay; only their quantities read differently.
    for (const RecipeDetailIngredientRow& row : state_->ingredientRows()) {
        // Section headings carry no quantity and have no tile.
        if (row.isHeader)
            continue;
        if (RecipeDetailIngredientTile* tile = tiles_.value(row.ingredientId, nullptr))
            tile->setText(row.text);
    }
}

void CookbookRecipeDetailScreen::refreshTick(const QString& ingredientId)
{
    // The tick is read from the state and not flipped here, so tile and state agree even if the
    // signal comes twice.
    if (RecipeDetailIngredientTile* tile = tiles_.value(ingredientId, nullptr))
        tile->setTicked(state_->isTicked(ingredientId));
}

// Lists the facts the recipe has, in a fixed order, and leaves out rows without a value. Version
// and creation date are shown for each recipe.
QWidget* CookbookRecipeDetailScreen::buildInfo(QWidget* parent)
{
    const Recipe& recipe = state_->recipe();
    const ColorScheme& colors = AppThemes::current().colors;
    auto* info = new QWidget(parent);
    info->setObjectName(u"recipeInfo"_s);
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(6);
    // Text made up of spaces counts as absent, so "  " gives no row. The text itself is shown as
    // stored, not trimmed.
    const auto set = [](const std::optional<QString>& value) { return value && !value->trimmed().isEmpty(); };

    if (set(recipe.description))
        column->addWidget(recipeDetailInfoSection(u"Description"_s, *recipe.description, u"recipeInfoDescription"_s, info));
    if (set(recipe.cuisineType))
        column->addWidget(recipeDetailInfoText(u"Cuisine"_s, *recipe.cuisineType, u"recipeInfoCuisine"_s, info));
    if (set(recipe.source)) {
        const QString source = *recipe.source;
        // A source can be a web address or free text such as a book title; just the first becomes
        // a link.
        if (CookbookRecipeDetailState::isUrl(source)) {
            auto* link = new RecipeTapFrame(nullptr);
            link->setObjectName(u"recipeSourceLink"_s);
            link->setCursor(Qt::PointingHandCursor);
            link->setFocusPolicy(Qt::StrongFocus);
            // The visible line may be cut short, so the tooltip carries the full address.
            link->setToolTip(source);
            auto* linkRow = new QHBoxLayout(link);
            linkRow->setContentsMargins(0, 0, 0, 0);
            linkRow->setSpacing(4);
            auto* text = new ElidedLine(link);
            text->setObjectName(u"recipeSourceText"_s);
            setTextStyle(text, TextRole::bodyMedium);
            text->setStyleSheet(u"color: %1; text-decoration: underline;"_s.arg(cssColor(kRecipeDetailLinkBlue)));
            text->setFullText(source);
            // No wider than the address, so that the icon follows it; cut
            // only when the row is narrower.
            text->setMaximumWidth(text->fontMetrics().horizontalAdvance(source) + 4);
            // The large stretch gives the address nearly all the width up to its maximum; what is
            // left goes to the stretch at the end, so the icon sits right behind the text.
            linkRow->addWidget(text, 100);
            linkRow->addWidget(iconLabel(u"open_in_new"_s, 16, kRecipeDetailLinkBlue, link));
            linkRow->addStretch(1);
            // The address is captured by value because the click comes long after this method has
            // returned.
            link->onClick = [source] {
                runInBackground(safeLaunchUrl(source), u"CookbookRecipeDetailScreen.openSource"_s, log::recipes());
            };
            column->addWidget(recipeDetailInfoRow(u"Source"_s, link, u"recipeInfoSource"_s, info));
        } else {
            // Not clickable, but it has the same object names as the link form, so the row is
            // found the same way in both cases.
            QLabel* text = recipeDetailText(source, TextRole::bodyMedium, nullptr, u"recipeSourceText"_s);
            column->addWidget(recipeDetailInfoRow(u"Source"_s, text, u"recipeInfoSource"_s, info));
        }
    }
    // The row is left out when the list is empty, and likewise for diets and tags below.
    if (!recipe.allergens.isEmpty())
        column->addWidget(recipeDetailInfoChips(u"Allergens"_s, recipe.allergens, kRecipeDetailAllergenFill,
            kRecipeDetailAllergenText, u"recipeInfoAllergens"_s, info));
    if (!recipe.dietaryFlags.isEmpty())
        column->addWidget(recipeDetailInfoChips(u"Dietary"_s, recipe.dietaryFlags, kRecipeDetailDietaryFill,
            kRecipeDetailDietaryText, u"recipeInfoDietary"_s, info));
    if (!recipe.tags.isEmpty())
        column->addWidget(recipeDetailInfoChips(u"Tags"_s, recipe.tags, colors.primaryContainer, colors.onPrimaryContainer,
            u"recipeInfoTags"_s, info));
    if (set(recipe.notes))
        column->addWidget(recipeDetailInfoSection(u"Notes"_s, *recipe.notes, u"recipeInfoNotes"_s, info));
    column->addWidget(recipeDetailInfoText(u"Version"_s, QString::number(recipe.version), u"recipeInfoVersion"_s, info));
    column->addWidget(recipeDetailInfoText(
        u"Created"_s, CookbookRecipeDetailState::fmtDate(recipe.createdAt), u"recipeInfoCreated"_s, info));
    // A recipe without an update date has no such row, rather than an empty one.
    if (recipe.updatedAt)
        column->addWidget(recipeDetailInfoText(
            u"Updated"_s, CookbookRecipeDetailState::fmtDate(*recipe.updatedAt), u"recipeInfoUpdated"_s, info));
    return info;
}

// Builds the list and fills tiles_, which the refresh methods later use to find a row by its
// ingredient id.
QWidget* CookbookRecipeDetailScreen::buildIngredients(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* list = new QWidget(parent);
    list->setObjectName(u"recipeIngredients"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(2);
    const std::vector<RecipeDetailIngredientRow> rows = state_->ingredientRows();
    // Returns with tiles_ still empty, so later refreshes find nothing to update.
    if (rows.empty()) {
        column->addWidget(recipeDetailMuted(u"No ingredients listed."_s, list, u"recipeNoIngredients"_s));
        return list;
    }
    QPointer<CookbookRecipeDetailState> state(state_);
    for (const RecipeDetailIngredientRow& row : rows) {
        // Headings come mixed in with the ingredients in display order, so one pass lays out both.
        if (row.isHeader) {
            auto* band = new QLabel(row.text, list);
            band->setObjectName(u"recipeIngredientSection"_s);
            band->setTextFormat(Qt::PlainText);
            setTextStyle(band, TextRole::labelLarge);
            QFont bold = band->font();
            bold.setBold(true);
            band->setFont(bold);
            band->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 6px; padding: 6px 10px; }"_s.arg(
                cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
            column->addSpacing(4);
            column->addWidget(band);
            continue;
        }
        auto* tile = new RecipeDetailIngredientTile(row, list);
        // Ticks live in the state, so a list built again shows those set before.
        tile->setTicked(state_->isTicked(row.ingredientId));
        const QString id = row.ingredientId;
        // The click goes to the state and the tile changes when tickChanged comes back. The id is
        // copied, as the row data is gone by then.
        tile->onClick = [state, id] {
            if (state)
                state->toggleTick(id);
        };
        // One tile per id: this entry is what connects later changes of quantity and tick to the
        // row.
        tiles_.insert(id, tile);
        column->addWidget(tile);
    }
    return list;
}

// Shows the state's estimate as a table, or a single line of explanation when there is nothing to
// list.
QWidget* CookbookRecipeDetailScreen::buildNutrition(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* panel = new QWidget(parent);
    panel->setObjectName(u"recipeNutrition"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(6);
    const NutritionEstimate estimate = state_->nutrition();
    const std::vector<RecipeDetailNutritionRow> rows = CookbookRecipeDetailState::nutritionRows(estimate);
    // No rows means no ingredient gave usable figures, and then caption, table and footnote are
    // all left out.
    if (rows.empty()) {
        column->addWidget(recipeDetailMuted(
            u"Nutritional estimate unavailable \u2014 ingredient names could not be matched."_s, panel, u"recipeNutritionUnavailable"_s));
        return panel;
    }
    column->addWidget(recipeDetailMuted(u"Per serving \u00b7 estimated from ingredients"_s, panel, u"recipeNutritionCaption"_s));
    auto* table = new QFrame(panel);
    table->setObjectName(u"recipeNutritionTable"_s);
    table->setStyleSheet(u"#recipeNutritionTable { border: 1px solid %1; border-radius: 10px; }"_s.arg(cssColor(colors.outlineVariant)));
    auto* lines = new QVBoxLayout(table);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A line goes between rows and not above the first: four rows get three dividers.
        if (i > 0)
            lines->addWidget(new Divider(table));
        auto* line = new QWidget(table);
        // The name is part of the object name, so each row can be found by its nutrient.
        line->setObjectName(u"recipeNutrition_"_s + rows[i].name);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(14, 8, 14, 8);
        auto* name = new QLabel(rows[i].name, line);
        name->setObjectName(u"nutritionName"_s);
        setTextStyle(name, TextRole::bodyMedium);
        auto* value = new QLabel(rows[i].value, line);
        value->setObjectName(u"nutritionValue"_s);
        setTextStyle(value, TextRole::bodyMedium);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        // The name takes the spare width, which lines the values up at the right edge.
        row->addWidget(name, 1);
        row->addWidget(value);
        lines->addWidget(line);
    }
    column->addWidget(table);
    QLabel* footnote = recipeDetailMuted(CookbookRecipeDetailState::nutritionFootnote(estimate), panel, u"recipeNutritionFootnote"_s);
    // recipeDetailMuted() gives the body size; the footnote takes a smaller role and then has its
    // muted tone set again on top.
    setTextStyle(footnote, TextRole::bodySmall);
    setTextTone(footnote, TextTone::muted);
    column->addWidget(footnote);
    return panel;
}

// Lays out the steps in the order the recipe holds them; nothing is sorted here.
QWidget* CookbookRecipeDetailScreen::buildMethod(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* method = new QWidget(parent);
    method->setObjectName(u"recipeMethod"_s);
    auto* column = new QVBoxLayout(method);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(6);
    const std::vector<RecipeStep>& steps = state_->recipe().steps;
    if (steps.empty()) {
        column->addWidget(recipeDetailMuted(u"No method steps added yet."_s, method, u"recipeNoSteps"_s));
        return method;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const RecipeStep& step = steps[i];
        if (i > 0)
            column->addWidget(new Divider(method));
        auto* tile = new QWidget(method);
        tile->setObjectName(u"recipeStep_"_s + step.id);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        // Shows the step's stored order and not its place in the list, so orders 1, 2 and 4 read
        // just so.
        auto* badge = new QLabel(QString::number(step.order), tile);
        badge->setObjectName(u"stepNumber"_s);
        badge->setAlignment(Qt::AlignCenter);
        // A square of 28 with a corner radius of 14, half its side, makes the badge a circle.
        badge->setFixedSize(28, 28);
        setTextStyle(badge, TextRole::labelLarge);
        badge->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 14px; font-weight: bold; }"_s.arg(
            cssColor(colors.primary)));
        // Stays level with the first line of a long step.
        row->addWidget(badge, 0, Qt::AlignTop);
        // Has no parent until addLayout() below hands it to the row; the labels belong to the tile
        // from the start.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(recipeDetailText(step.text, TextRole::bodyLarge, tile, u"stepText"_s));
        // Steps without a timer give no label and get no timer line, so no gap is left for one.
        if (const std::optional<QString> timer = step.timerLabel()) {
            auto* timerRow = new QHBoxLayout;
            timerRow->setSpacing(4);
            timerRow->addWidget(iconLabel(u"timer"_s, 16, colors.primary, tile));
            auto* label = new QLabel(*timer, tile);
            label->setObjectName(u"stepTimer"_s);
            setTextStyle(label, TextRole::bodySmall);
            setTextTone(label, TextTone::primary);
            timerRow->addWidget(label);
            timerRow->addStretch(1);
            texts->addLayout(timerRow);
        }
        // The text column takes the width beside the badge, so that long steps wrap within it.
        row->addLayout(texts, 1);
        column->addWidget(tile);
    }
    return method;
}

// Called after each rebuild and resize; without a start button it does nothing.
void CookbookRecipeDetailScreen::placeStartButton()
{
    if (!start_)
        return;
    start_->placeInCorner();
    // Sections made later could otherwise lie over the button, as newer children are stacked on
    // top.
    start_->raise();
    // A child made after its parent is already visible stays hidden until it is shown.
    start_->show();
}

void CookbookRecipeDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is in no layout, so nothing else would move it when the window changes size.
    placeStartButton();
}

} // namespace orvello
