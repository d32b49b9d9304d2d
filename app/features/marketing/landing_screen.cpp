/*
 * Builds the landing page shown to visitors: a gradient bar with three tabs over a stack of
 * scrolling pages, with buttons leading to sign-in and registration. The helpers in the anonymous
 * namespace each build one part; a tab builder also leaves a function in the shared Responsive
 * object that sets the tab's margins and form for a given width. LandingScreen calls those
 * functions when its width changes. Only the home tab is built with the screen; the other two
 * start as empty placeholders and are swapped for real pages the first time their tab is selected.
 * Tab order and stack order must agree, because one index serves both.
 */
#include "app/features/marketing/landing_screen.h"

#include "app/features/auth/registration_wizard_page.h"
#include "app/routes.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_logo.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/fading_text.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/wrap_row.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

#include <array>
#include <memory>
#include <vector>

namespace orvello {

namespace {

// The two ends of the gradient behind the app bar, the hero and the closing band. They are
// constants, not theme colours, so the white text laid on those bands keeps its contrast whichever
// theme is current.
const QColor kNavy(0x00, 0x1A, 0x4D);
const QColor kNavyEnd(0x00, 0x2E, 0x7D);
// Amber, dark enough for white text to stay readable.
const QColor kAmber(0xFF, 0xA0, 0x00);

// The colour goes into the label's own style sheet and so does not follow the theme; use this only
// on the gradient bands. An alpha below 1 dims secondary text, as the hero's subtitle does with
// 0.82. Word wrap is on, so the label's height depends on the width it gets.
QLabel* whiteText(const QString& text, int pixelSize, int weight, QWidget* parent, double alpha = 1.0)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(cssColor(withAlpha(Qt::white, alpha)))
                             .arg(pixelSize)
                             .arg(weight));
    return label;
}

// The counterpart of whiteText() for text on themed backgrounds: size and colour come from a role
// and a tone instead of fixed values. Wrapping is on by default, and callers that need a single
// line switch it off again on the returned label.
QLabel* themedText(const QString& text, TextRole role, QWidget* parent, TextTone tone = TextTone::normal)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, role);
    if (tone != TextTone::normal)
        setTextTone(label, tone);
    return label;
}

// The label is a fixed square 4 pixels larger than the glyph, so a 24 pixel icon takes 28 by 28.
// The fixed size keeps the text beside or below an icon from shifting with the width of the
// particular glyph.
QLabel* primaryIcon(const QString& name, int pixelSize, QWidget* parent)
{
    QLabel* label = iconLabel(name, pixelSize, QColor(), parent);
    setTextTone(label, TextTone::primary);
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A band painted with the brand gradient, top left to bottom right.
class GradientBand : public QWidget {
public:
    explicit GradientBand(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The gradient is made anew from the current rect() on each paint, so it spans the whole
        // band from corner to corner however tall the band becomes when its text wraps.
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, kNavy);
        g.setColorAt(1, kNavyEnd);
        p.fillRect(rect(), g);
    }
};

// A strip in the theme's highest surface-container colour; read at paint
// time so it follows theme changes.
class SurfaceStrip : public QWidget {
public:
    explicit SurfaceStrip(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppThemes::current().colors.surfaceContainerHighest);
    }
};

// The cards of the overview in a grid whose cells keep their proportions.
class FeatureGrid : public QWidget {
public:
    explicit FeatureGrid(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("featureGrid"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Tells the parent layout that the height hangs on the width, so it asks heightForWidth()
        // instead of relying on the size hint alone. Without it the rows could be squeezed or left
        // with empty space below them.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Takes the card as a child but gives it no geometry; that happens at the next resize or
    // change of form. Cards fill the grid row by row in the order they are added.
    void add(QWidget* card)
    {
        card->setParent(this);
        cards_.push_back(card);
    }
    // Columns must be at least 1 and aspect, a cell's width over its height, must be above zero,
    // because both are used as divisors. Calls with an unchanged form return early, which matters
    // since one comes with every new window width.
    void setForm(int columns, double aspect)
    {
        if (columns == columns_ && aspect == aspect_)
            return;
        columns_ = columns;
        aspect_ = aspect;
        // Both steps are needed: updateGeometry() makes the parent layout ask for the new height,
        // and place() moves the cards at once, as a new form need not change the grid's size and
        // so may bring no resize event.
        updateGeometry();
        place(width());
    }
    int columns() const { return columns_; }
    double aspect() const { return aspect_; }

    bool hasHeightForWidth() const override { return true; }
    // Rows are rounded up, so a part-filled last row still counts. With 8 cards, 4 columns and
    // aspect 1.6, a width of 800 gives (8 + 3) / 4 = 2 rows, cells of (800 - 36) / 4 = 191 by 119,
    // and a height of 2 * 119 + 12 = 250. With no cards there are no rows, and qMax() keeps the
    // gap term from going negative.
    int heightForWidth(int width) const override
    {
        const int rows = (static_cast<int>(cards_.size()) + columns_ - 1) / columns_;
        return rows * cellHeight(width) + qMax(0, rows - 1) * kGap;
    }
    QSize sizeHint() const override { return QSize(800, heightForWidth(800)); }
    QSize minimumSizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void resizeEvent(QResizeEvent* event) override { place(event->size().width()); }

private:
    static constexpr int kGap = 12;
    // The gaps lie between columns only, hence one fewer than the columns. The lower limit of 1
    // covers widths smaller than the gaps themselves: at a width of 20 with 4 columns the division
    // would give -4.
    int cellWidth(int width) const { return qMax(1, (width - (columns_ - 1) * kGap) / columns_); }
    int cellHeight(int width) const { return qRound(cellWidth(width) / aspect_); }

    // Uses the same cell size as heightForWidth(), so the cards exactly fill the height the layout
    // was asked for. At a width of 800 in the default form, card 5 falls in row 1, column 1, and
    // is put at x = 191 + 12 = 203 and y = 119 + 12 = 131.
    void place(int width)
    {
        const int w = cellWidth(width), h = cellHeight(width);
        for (size_t i = 0; i < cards_.size(); ++i) {
            const int row = static_cast<int>(i) / columns_, col = static_cast<int>(i) % columns_;
            cards_[i]->setGeometry(col * (w + kGap), row * (h + kGap), w, h);
        }
    }

    std::vector<QWidget*> cards_;
    int columns_ = 4;
    double aspect_ = 1.6;
};

// Text for one card of the home tab's grid. The icon is a name passed to primaryIcon() and read as
// Latin-1, so it must stay plain ASCII; title and text are read as UTF-8.
struct FeatureInfo {
    const char* icon;
    const char* title;
    const char* text;
};

const FeatureInfo kFeatures[] = {
    {"group", "Groups & Expenses", "Split bills, track shared costs and settle up with ease."},
    {"shopping_cart", "Shopping Lists", "Collaborative lists that sync instantly across your household."},
    {"check_box", "To-Do Lists", "Shared task lists with priorities, deadlines and reminders."},
    {"account_balance_wallet", "Budgets", "Set spending targets and track where your money is going."},
    {"smart_toy", "AI Assistant", "Ask questions about your data and get instant answers."},
    {"map", "Trip Admin", "Manage kit lists, bookings, agendas and group profiles."},
    {"menu_book", "Cook Book", "Store recipes with step-by-step cook mode and smart import."},
    {"local_bar", "Cocktail Book", "Browse and save cocktail recipes with ingredient guides."},
};

// One block of the Features tab: a heading with its icon and a ticked list. As in FeatureInfo, the
// icon name is read as Latin-1 and the rest as UTF-8, which the dashes and the multiplication
// signs in the bullets need.
struct SectionInfo {
    const char* title;
    const char* icon;
    std::vector<const char*> bullets;
};

const std::vector<SectionInfo>& sections()
{
    // Being local to the function, the list is made on the first call, which comes when the
    // Features tab is built, and not at program start. The pointers refer to string literals, so
    // they stay valid throughout.
    static const std::vector<SectionInfo> s = {
        {"Groups & Shared Expenses",
         "group",
         {"Create groups for households, trips or projects", "Track shared expenses with flexible split options",
          "Multi-currency support with live exchange rates", "Settle up with calculated balances",
          "Archive groups when finished", "Export expense reports as PDFs with receipts embedded",
          "Expense claims with approval workflow"}},
        {"Shopping & To-Do Lists",
         "check_circle",
         {"Create and share shopping lists", "Tick off items in real time across devices",
          "Organise to-do tasks with priorities and due dates", "Link lists to groups or households"}},
        {"Budgets & Finance",
         "account_balance_wallet",
         {"Set monthly or annual spending budgets", "Track progress with category breakdowns",
          "Historical trend analysis", "Net worth tracking — assets, liabilities and loans"}},
        {"Productivity",
         "task_alt",
         {"Manage contacts with custom groups", "Quick tools — tip calculator, currency converter, countdown timers",
          "Favourites for instant access to the screens you use most",
          "Trip Admin — logistics, kit lists, bookings and agendas", "Location sharing with your group on a live map",
          "Vehicle tracking with DVLA MOT and tax reminders"}},
        {"Cook Book & Cocktail Book",
         "menu_book",
         {"Store and organise all your recipes in one place", "Cook Mode — step-by-step guided cooking view",
          "Import recipes from text, a URL, or a photo", "Cocktail recipes with full ingredient and method guides",
          "Search by name or ingredient across both books"}},
        {"AI Assistant",
         "smart_toy",
         {"Ask questions about your data in plain English", "Get expense analysis and spending summaries",
          "Instant help with how to use any feature", "Powered by Claude AI"}},
        {"Games",
         "sports_esports",
         {"Battleships — solo vs computer or multiplayer challenge", "Connect 4 — solo or online duel",
          "Word Search — timed puzzles or real-time duels", "Sudoku — 4×4 to 16×16 difficulty levels"}},
    };
    return s;
}

QWidget* featureCard(const FeatureInfo& info, QWidget* parent)
{
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("featureCard"));
    card->setProperty("featureTitle", QString::fromUtf8(info.title));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 10);
    layout->setSpacing(6);
    layout->addWidget(primaryIcon(QString::fromLatin1(info.icon), 28, card));
    QLabel* title = themedText(QString::fromUtf8(info.title), TextRole::titleSmall, card);
    // Undoes the wrapping that themedText() turns on: the grid fixes the card's height, so a title
    // on two lines would take its room from the text below.
    title->setWordWrap(false);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(title);
    // The stretch gives the description all the height left under the icon and title. The cell's
    // size comes from the grid and not from this text, so a long description has to cope with the
    // room it gets.
    layout->addWidget(new FadingText(QString::fromUtf8(info.text), card), 1);
    return card;
}

// The logo: the app icon, or a translucent box with a dashboard icon when
// the icon cannot be loaded.
QWidget* heroLogo(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("heroLogo"));
    logo->setFixedSize(120, 120);
    logo->setAlignment(Qt::AlignCenter);
    // The corner radius of 24 equals the border-radius in the fallback's style sheet, so the logo
    // keeps the same outline whichever of the two is shown.
    const QPixmap pixmap = roundedPixmap(appLogoPixmap(), QSize(120, 120), 24);
    if (!pixmap.isNull()) {
        logo->setPixmap(pixmap);
    } else {
        logo->setText(iconGlyph(QStringLiteral("dashboard")));
        logo->setFont(iconFont(64));
        logo->setStyleSheet(QStringLiteral("color: white; background-color: rgba(255, 255, 255, 46); "
                                           "border-radius: 24px;"));
    }
    return logo;
}

// The two ways in: registration (filled amber) and sign-in (outlined white).
WrapRow* ctaButtons(LandingScreen* screen, QWidget* parent, const QString& prefix)
{
    auto* row = new WrapRow(12, parent);
    auto* create = new QPushButton(QStringLiteral("Create an account"), row);
    // The prefix keeps the names of the two pairs on the home tab apart: "hero" gives
    // heroRegisterButton and heroSignInButton, "closing" gives closingRegisterButton and
    // closingSignInButton.
    create->setObjectName(prefix + QStringLiteral("RegisterButton"));
    create->setCursor(Qt::PointingHandCursor);
    // The border has the colour of the fill and so is not seen, but it gives this button the same
    // frame as the outlined one beside it. The hover rule has to change both colours, or the old
    // border would show as a ring.
    create->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: bold; "
                                         "font-size: 15px; border: 1px solid %1; border-radius: 20px; "
                                         "padding: 10px 24px; } QPushButton:hover { background-color: %2; "
                                         "border-color: %2; }")
                              .arg(cssColor(kAmber), cssColor(kAmber.lighter(112))));
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), row);
    signIn->setObjectName(prefix + QStringLiteral("SignInButton"));
    signIn->setCursor(Qt::PointingHandCursor);
    signIn->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: white; "
                                         "font-size: 15px; font-weight: 500; border: 1px solid white; "
                                         "border-radius: 20px; padding: 10px 24px; } QPushButton:hover { "
                                         "background-color: rgba(255, 255, 255, 30); }"));
    QObject::connect(create, &QPushButton::clicked, screen, &LandingScreen::openRegistration);
    QObject::connect(signIn, &QPushButton::clicked, screen, &LandingScreen::openSignIn);
    row->add(create);
    row->add(signIn);
    return row;
}

// Made in its place, and filled once it holds its content: a tab filled
// first would be measured whole at setWidget() for a width it does not
// have yet, and restyled again as it is moved in.
QScrollArea* scrollingPage(const QString& name, QWidget* parent)
{
    // Has no parent until setWidget() below hands it to the scroll area, which then owns it. Tab
    // builders get it back through scroll->widget() and put their layout on it.
    auto* content = new QWidget;
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so text wraps to fit and scrolling is vertical
    // only. This is what lets the width-dependent margins and the grid's height work inside the
    // scroll area.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// The parts of the page whose form depends on the width.
class Responsive : public QObject {
public:
    explicit Responsive(QObject* parent)
        : QObject(parent)
    {
    }
    // Holds one function for each tab built so far, in the order of building. A tab builder must
    // add exactly one, because the LandingScreen constructor takes back() to be that of the tab it
    // has just made. The functions keep raw pointers to layouts and widgets, so a tab's contents
    // must live as long as its entry here.
    std::vector<std::function<void(int width)>> appliers;
    // An applier must not add another one while this runs: growing the vector would invalidate the
    // loop over it.
    void apply(int width)
    {
        for (const auto& f : appliers)
            f(width);
    }
};

// Stacks four bands from top to bottom: hero, benefits, overview and closing. Margins that depend
// on the width are left unset here and filled in by the function added at the end, so the tab has
// its proper form only once that has run.
QWidget* homeTab(LandingScreen* screen, Responsive* responsive, QWidget* parent)
{
    QScrollArea* scroll = scrollingPage(QStringLiteral("homeTab"), parent);
    QWidget* content = scroll->widget();
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Hero band.
    auto* hero = new GradientBand(content);
    hero->setObjectName(QStringLiteral("heroBand"));
    // The logo is added before the text. RightToLeft therefore puts it on the right in the wide
    // form, while TopToBottom puts it above the text in the narrow one, with no need to reorder
    // the items.
    auto* heroLayout = new QBoxLayout(QBoxLayout::RightToLeft, hero);
    heroLayout->setSpacing(32);
    QWidget* logo = heroLogo(hero);
    auto* heroText = new QWidget(hero);
    heroText->setObjectName(QStringLiteral("heroText"));
    auto* textLayout = new QVBoxLayout(heroText);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(16);
    QLabel* headline = whiteText(QStringLiteral("Professional admin,\nsimplified."), 40, 700, heroText);
    headline->setObjectName(QStringLiteral("heroHeadline"));
    textLayout->addWidget(headline);
    textLayout->addWidget(whiteText(QStringLiteral("Manage groups, expenses, shopping lists, budgets, to-do lists and "
                                                   "more — all in one place."),
                                    17, 400, heroText, 0.82));
    textLayout->addSpacing(8);
    textLayout->addWidget(ctaButtons(screen, heroText, QStringLiteral("hero")));
    heroLayout->addWidget(logo, 0, Qt::AlignCenter);
    heroLayout->addWidget(heroText, 1);
    page->addWidget(hero);

    // Benefits.
    auto* strip = new SurfaceStrip(content);
    strip->setObjectName(QStringLiteral("benefitsStrip"));
    auto* benefits = new QBoxLayout(QBoxLayout::LeftToRight, strip);
    benefits->setObjectName(QStringLiteral("benefitsLayout"));
    benefits->setSpacing(16);
    const std::pair<const char*, const char*> items[] = {
        {"lock", "Your data, your control"},
        {"devices", "Works on iOS, Android & web"},
        {"cloud_done", "Synced across all devices"},
    };
    // Kept for the applier below, since alignment is set item by item and has to change along with
    // the strip's direction.
    std::vector<QWidget*> benefitItems;
    for (const auto& [iconName, text] : items) {
        auto* item = new QWidget(strip);
        item->setObjectName(QStringLiteral("benefit"));
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(primaryIcon(QString::fromLatin1(iconName), 24, item));
        QLabel* label = themedText(QString::fromUtf8(text), TextRole::bodyMedium, item);
        label->setWordWrap(false);
        row->addWidget(label);
        benefitItems.push_back(item);
        benefits->addWidget(item);
    }
    page->addWidget(strip);

    // Overview.
    auto* overview = new QWidget(content);
    auto* overviewLayout = new QVBoxLayout(overview);
    overviewLayout->setSpacing(12);
    QLabel* heading = themedText(QStringLiteral("Everything you need to stay organised"), TextRole::headlineSmall, overview);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    overviewLayout->addWidget(heading);
    overviewLayout->addWidget(themedText(QStringLiteral("Orvello brings together the tools individuals and small teams "
                                                        "need — without the complexity of enterprise software."),
                                         TextRole::bodyLarge, overview, TextTone::muted));
    overviewLayout->addSpacing(12);
    auto* grid = new FeatureGrid(overview);
    for (const FeatureInfo& f : kFeatures)
        grid->add(featureCard(f, grid));
    overviewLayout->addWidget(grid);
    page->addWidget(overview);

    // Closing band.
    auto* closing = new GradientBand(content);
    closing->setObjectName(QStringLiteral("closingBand"));
    auto* closingLayout = new QVBoxLayout(closing);
    closingLayout->setSpacing(20);
    QLabel* ready = whiteText(QStringLiteral("Ready to get started?"), 26, 700, closing);
    ready->setAlignment(Qt::AlignCenter);
    closingLayout->addWidget(ready);
    WrapRow* closingButtons = ctaButtons(screen, closing, QStringLiteral("closing"));
    // The hero's buttons start at the left edge with their text; these are centred to match the
    // heading above them.
    closingButtons->setCentred(true);
    closingLayout->addWidget(closingButtons);
    page->addWidget(closing);
    // Takes up the spare height when the window is taller than the content. Without it the layout
    // would share that height among the bands.
    page->addStretch(1);

    // Captures by value, which copies the pointers and the benefitItems vector; references to
    // these locals would dangle once homeTab() returns. It can run again and again, as it sets
    // every width-dependent value outright and adds nothing.
    responsive->appliers.push_back([=](int width) {
        const bool wide = landing::isWide(width);
        // One margin is used for all four bands so that their contents line up, while the
        // gradients and the strip still run the full width of the window.
        const int m = landing::boundedMargin(width, kGridPageWidth);
        // Side by side the logo is centred against the text; stacked, it goes to the left edge,
        // where the text starts.
        heroLayout->setDirection(wide ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom);
        heroLayout->setContentsMargins(m, wide ? 64 : 40, m, wide ? 64 : 40);
        heroLayout->setAlignment(logo, wide ? Qt::AlignCenter : Qt::AlignLeft);
        benefits->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        benefits->setContentsMargins(m, 20, m, 20);
        for (QWidget* item : benefitItems)
            benefits->setAlignment(item, wide ? Qt::AlignHCenter : Qt::AlignLeft);
        overviewLayout->setContentsMargins(m, 40, m, 40);
        // Columns and aspect are chosen from the width of the whole screen, but the grid works out
        // its cells from its own width, which is smaller by the margins on both sides.
        grid->setForm(landing::gridColumns(width), landing::cellAspect(width));
        closingLayout->setContentsMargins(m, 48, m, 48);
    });
    return scroll;
}

// Builds one block for each entry of sections(), so a new feature needs only a new entry there.
// The headings and bullets wrap by themselves, which leaves the margins as the only thing to set
// for each width.
QWidget* featuresTab(Responsive* responsive, QWidget* parent)
{
    QScrollArea* scroll = scrollingPage(QStringLiteral("featuresTab"), parent);
    QWidget* content = scroll->widget();
    auto* page = new QVBoxLayout(content);
    page->setSpacing(16);
    QLabel* heading = themedText(QStringLiteral("What's included"), TextRole::headlineSmall, content);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    page->addWidget(heading);
    for (const SectionInfo& s : sections()) {
        auto* section = new QWidget(content);
        section->setObjectName(QStringLiteral("featureSection"));
        section->setProperty("sectionTitle", QString::fromUtf8(s.title));
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(primaryIcon(QString::fromLatin1(s.icon), 24, section));
        QLabel* title = themedText(QString::fromUtf8(s.title), TextRole::titleMedium, section);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        head->addWidget(title, 1);
        layout->addLayout(head);
        for (const char* bullet : s.bullets) {
            auto* row = new QHBoxLayout;
            // Indents the bullets under their heading, whose own text starts at 38: an icon box of
            // 24 + 4 and a spacing of 10.
            row->setContentsMargins(34, 0, 0, 0);
            row->setSpacing(8);
            QLabel* tick = primaryIcon(QStringLiteral("check_circle"), 16, section);
            // Pinned to the top so that the tick stays beside the first line when the bullet wraps
            // onto several.
            row->addWidget(tick, 0, Qt::AlignTop);
            QLabel* text = themedText(QString::fromUtf8(bullet), TextRole::bodyMedium, section);
            text->setObjectName(QStringLiteral("bulletText"));
            row->addWidget(text, 1);
            layout->addLayout(row);
        }
        layout->addSpacing(8);
        layout->addWidget(new Divider(section));
        page->addWidget(section);
    }
    page->addStretch(1);
    responsive->appliers.push_back([page](int width) {
        const int m = landing::boundedMargin(width, kListPageWidth);
        page->setContentsMargins(m, 32, m, 32);
    });
    return scroll;
}

// An icon with a small muted label over the value itself. The value's label gets its own object
// name, so it can be told apart from the caption above it.
QWidget* contactRow(const QString& iconName, const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("contactRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(14);
    layout->addWidget(primaryIcon(iconName, 24, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedText(label, TextRole::labelMedium, row, TextTone::muted));
    QLabel* v = themedText(value, TextRole::bodyLarge, row);
    v->setObjectName(QStringLiteral("contactValue"));
    // Shown as text only: not a link, but the address can be copied.
    v->setTextFormat(Qt::PlainText);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(v);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* aboutTab(Responsive* responsive, QWidget* parent)
{
    QScrollArea* scroll = scrollingPage(QStringLiteral("aboutTab"), parent);
    QWidget* content = scroll->widget();
    // Two nested layouts share the work: this outer one carries the margins that change with the
    // width, and the inner column holds the text, with no margins of its own and never wider than
    // kFormPageWidth.
    auto* outer = new QHBoxLayout(content);
    auto* column = new QWidget(content);
    column->setObjectName(QStringLiteral("aboutColumn"));
    column->setMaximumWidth(kFormPageWidth);
    outer->addWidget(column, 1);
    auto* page = new QVBoxLayout(column);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);

    QLabel* heading = themedText(QStringLiteral("About Orvello"), TextRole::headlineSmall, column);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    page->addWidget(heading);
    page->addWidget(themedText(QStringLiteral("Orvello is built and maintained by Tarnwick Software Ltd (TWK), a UK-based "
                                              "software company. We built it to solve a simple problem: the tools "
                                              "available for personal and small-team admin are either too simple or "
                                              "too expensive."),
                               TextRole::bodyLarge, column));
    page->addWidget(themedText(QStringLiteral("Our goal is to provide a reliable, professional-grade assistant that works "
                                              "the way you do — whether you're splitting bills on a group holiday, "
                                              "managing a household budget, or keeping track of your contacts and "
                                              "tasks."),
                               TextRole::bodyLarge, column));
    page->addSpacing(12);
    page->addWidget(themedText(QStringLiteral("Contact us"), TextRole::titleLarge, column));
    // The same addresses the outgoing e-mails name.
    const EmailSettings addresses = EmailSettings::current();
    page->addWidget(
        contactRow(QStringLiteral("email"), QStringLiteral("General enquiries"), addresses.supportAddress, column));
    page->addWidget(contactRow(QStringLiteral("language"), QStringLiteral("Website"), addresses.webAddress, column));
    page->addSpacing(12);
    page->addWidget(themedText(QStringLiteral("Legal"), TextRole::titleLarge, column));
    page->addWidget(themedText(QStringLiteral("Orvello is designed for use by individuals and small teams in the UK and EU. "
                                              "All data is stored securely in EU-region cloud infrastructure. We comply "
                                              "with applicable GDPR requirements."),
                               TextRole::bodyLarge, column));
    page->addStretch(1);
    responsive->appliers.push_back([outer](int width) {
        const int m = landing::boundedMargin(width, kFormPageWidth);
        outer->setContentsMargins(m, 32, m, 32);
    });
    return scroll;
}

// The top bar and the tab row on the brand gradient.
QWidget* appBar(LandingScreen* screen, QTabBar** tabsOut)
{
    auto* bar = new GradientBand(screen);
    bar->setObjectName(QStringLiteral("landingAppBar"));
    // The height is shared between 56 for the top row and the remaining 48 for the tabs; a change
    // to one of these figures needs a matching change to the other.
    bar->setFixedHeight(104);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 8, 0);
    top->setSpacing(12);
    auto* logo = new QLabel(bar);
    logo->setObjectName(QStringLiteral("appBarLogo"));
    logo->setFixedSize(32, 32);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap = roundedPixmap(appLogoPixmap(), QSize(32, 32), 8);
    if (!pixmap.isNull()) {
        logo->setPixmap(pixmap);
    } else {
        logo->setText(iconGlyph(QStringLiteral("dashboard")));
        logo->setFont(iconFont(26));
        logo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    top->addWidget(logo);
    top->addWidget(whiteText(QStringLiteral("Orvello"), 20, 600, bar));
    top->addStretch(1);
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), bar);
    signIn->setObjectName(QStringLiteral("appBarSignInButton"));
    signIn->setCursor(Qt::PointingHandCursor);
    signIn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: none; "
                                         "font-size: 15px; font-weight: 600; padding: 8px 14px; border-radius: 18px; } "
                                         "QPushButton:hover { background-color: rgba(255, 255, 255, 30); }"));
    QObject::connect(signIn, &QPushButton::clicked, screen, &LandingScreen::openSignIn);
    top->addWidget(signIn);
    // A layout cannot be given a fixed height, so the row is wrapped in a widget that can.
    // setLayout() also moves the logo, name and button from the bar to this widget.
    auto* topRow = new QWidget(bar);
    topRow->setFixedHeight(56);
    topRow->setLayout(top);
    column->addWidget(topRow);

    // Also handed back through tabsOut, because the pages the tabs switch between do not exist
    // yet; the constructor connects the two once it has made the stack.
    auto* tabs = new QTabBar(bar);
    tabs->setObjectName(QStringLiteral("landingTabs"));
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    // These must stay in the order in which the constructor fills the stack, as a tab's index is
    // used directly as its page's index.
    tabs->addTab(QStringLiteral("Home"));
    tabs->addTab(QStringLiteral("Features"));
    tabs->addTab(QStringLiteral("About"));
    // Unselected tabs have a bottom border of 3 pixels too, only transparent, so the text does not
    // jump when a tab is selected and its border takes on colour.
    tabs->setStyleSheet(QStringLiteral("QTabBar { background: transparent; } "
                                       "QTabBar::tab { background: transparent; color: rgba(255, 255, 255, 170); "
                                       "padding: 12px 20px; border: none; border-bottom: 3px solid transparent; "
                                       "font-size: 14px; font-weight: 600; } "
                                       "QTabBar::tab:selected { color: white; border-bottom: 3px solid %1; } "
                                       "QTabBar::tab:hover { color: white; }")
                            .arg(cssColor(QColor(0xFF, 0xC1, 0x07))));
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(8, 0, 8, 0);
    tabRow->addWidget(tabs);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    *tabsOut = tabs;
    return bar;
}

} // namespace

// The order matters: appBar() sets tabBar_, homeTab() needs the Responsive object and the stack,
// and the first applyWidth() needs the home tab's applier to be in the list. The tab bar is
// connected after its tabs are added, so the signal for its first current tab does not reach the
// handler; bar and stack both start at index 0.
LandingScreen::LandingScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LandingScreen"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar(this, &tabBar_));

    auto* responsive = new Responsive(this);
    // applyWidth() finds the object by this name, so the two must change together.
    responsive->setObjectName(QStringLiteral("landingResponsive"));
    pages_ = new QStackedWidget(this);
    pages_->addWidget(homeTab(this, responsive, pages_));
    // The other tabs are built when first opened: the page opens on the
    // home tab, and building them all would delay the program's first
    // frame by as much again.
    const std::array<QWidget* (*)(Responsive*, QWidget*), 2> later = {featuresTab, aboutTab};
    // Empty pages keep the stack's indexes equal to those of the tabs from the start. Opening
    // About first therefore still lands on index 2, with the Features placeholder at 1.
    for (size_t i = 0; i < later.size(); ++i)
        pages_->addWidget(new QWidget);
    // One flag per late tab, all false at first. They are shared through a pointer because the
    // handler's captured copies are const, and the state must last from one call to the next.
    auto built = std::make_shared<std::array<bool, 2>>();
    connect(tabBar_, &QTabBar::currentChanged, this, [this, responsive, later, built](int index) {
        // Maps tab 1 to entry 0 of the builders and tab 2 to entry 1. For tab 0 the subtraction
        // wraps round to a huge number, and the test of index before it is used keeps that tab
        // out.
        const size_t lazy = size_t(index) - 1;
        if (index >= 1 && lazy < later.size() && !(*built)[lazy]) {
            (*built)[lazy] = true;
            QWidget* placeholder = pages_->widget(index);
            // Inserting pushes the placeholder one place up, and removing it brings the later
            // pages back to their own indexes. Going from About (2) to Features (1), About moves
            // to 3 and returns to 2. removeWidget() does not delete the page, hence the delete
            // after it.
            pages_->insertWidget(index, later[lazy](responsive, pages_));
            pages_->removeWidget(placeholder);
            delete placeholder;
            // Its form follows the width from now on, as the home tab's does.
            responsive->appliers.back()(width());
        }
        // Comes after the swap, so the page brought to the front is the finished one and already
        // has its margins.
        pages_->setCurrentIndex(index);
    });
    layout->addWidget(pages_, 1);
    // Gives the home tab its form before any resize event has arrived. Later events of the same
    // width are then skipped.
    applyWidth(width());
}

void LandingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

// Runs the applier of every tab built so far, hidden ones included, so switching tabs needs no new
// layout pass here. A tab built later misses these calls, and the early return would also skip a
// repeat at the same width; that is why the tab handler runs a new tab's applier itself.
void LandingScreen::applyWidth(int width)
{
    // Every width counts: past the page's bound the margins grow with it.
    if (width == laidOutWidth_)
        return;
    laidOutWidth_ = width;
    wide_ = landing::isWide(width);
    // Responsive has no Q_OBJECT, so to findChild() its type is no different from a plain QObject.
    // The name, with the search kept to direct children, is what makes the cast right; no other
    // direct child may bear that name.
    if (auto* responsive = findChild<Responsive*>(QStringLiteral("landingResponsive"), Qt::FindDirectChildrenOnly))
        responsive->apply(width);
}

// Serves the sign-in buttons of the app bar and of both pairs on the home tab. It returns at once,
// while the navigation runs on as a background task.
void LandingScreen::openSignIn()
{
    // Through its route: the sign-in screen is built on the services its
    // feature hands it, which the landing page does not know.
    runInBackground(
        []() -> QCoro::Task<> {
            // The lambda must go on capturing nothing: the lambda object is gone at the end of the
            // statement, while the suspended coroutine can outlive it. The route's result is
            // awaited but not used.
            const std::optional<QVariant> ignored = co_await Navigator::instance().pushNamed(routes::kLogin);
            Q_UNUSED(ignored);
        }(),
        QStringLiteral("LandingScreen.openSignIn"));
}

// Builds the page here and pushes it directly, not through a route: the builder takes no
// arguments, so there is nothing this screen would have to supply.
void LandingScreen::openRegistration()
{
    runInBackground(pushPage(buildRegistrationWizardPage()), QStringLiteral("LandingScreen.openRegistration"));
}

} // namespace orvello
