/*
 * Builds a static page of sample controls: a bar with a bell on top, a row of tabs under it, and a
 * body split into two columns. All of it is put together once in the constructor, while small
 * local helpers make the labels, the bar and the holder of a column. Icon colours that are passed
 * explicitly come from the theme in force at that moment. No signals are connected here, so the
 * controls react only with their own built-in behaviour.
 */
#include "app/shared/widgets/widget_gallery.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/badge.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/spinner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace orvello {

namespace {

// Makes a wrapping label in the given text role. The tone is applied only when it differs from
// normal, so a plain label carries nothing but the style of its role. Wrapping lets a long text
// break inside a column instead of forcing the column to the width of the text.
QLabel* text(const QString& s, TextRole role, QWidget* parent, TextTone tone = TextTone::normal)
{
    auto* label = new QLabel(s, parent);
    label->setWordWrap(true);
    setTextStyle(label, role);
    if (tone != TextTone::normal)
        setTextTone(label, tone);
    return label;
}

QWidget* topBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    // A style sheet can select on this dynamic property. It is set before the bar is first shown,
    // because Qt does not evaluate property selectors again by itself when the value changes
    // later.
    bar->setProperty("role", QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The bell below is 40 high, so in a bar of 56 it keeps (56 - 40) / 2 = 8 pixels above and
    // below, the same as the right margin.
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("Orvello"), bar);
    QFont f = title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    row->addWidget(title);
    row->addStretch(1);
    auto* bell = new QToolButton(bar);
    bell->setIcon(icon(QStringLiteral("notifications_none"), AppThemes::current().components.barForeground));
    bell->setIconSize(QSize(24, 24));
    bell->setAutoRaise(true);
    bell->setFixedSize(40, 40);
    bell->setToolTip(QStringLiteral("Messages"));
    auto* badge = new Badge;
    badge->attachTo(bell);
    // Three digits make the badge show a wide count rather than a single figure.
    badge->setCount(120);
    row->addWidget(bell);
    return bar;
}

// Returns the holder widget and hands its layout out through `layout`, which is written without a
// check and so must not be null. The holder owns the layout. Its margins are zero, so the distance
// to the page edge comes from the grid alone.
QWidget* column(QWidget* parent, QVBoxLayout** layout)
{
    auto* w = new QWidget(parent);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(10);
    return w;
}

} // namespace

WidgetGallery::WidgetGallery(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widgetGallery"));
    // A child widget in Qt otherwise lets its parent show through the gaps between its controls;
    // this makes the page paint its own palette background.
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(topBar(this));

    auto* tabs = new QTabBar(this);
    tabs->addTab(QStringLiteral("Expenses"));
    tabs->addTab(QStringLiteral("Balances"));
    tabs->addTab(QStringLiteral("Settlements"));
    tabs->setDrawBase(false);
    page->addWidget(tabs);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(24, 16, 24, 24);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(12);
    // The stretch gives the body all the height left over by the bar and the tabs.
    page->addWidget(body, 1);

    // Left: text styles, buttons, fields.
    QVBoxLayout* left = nullptr;
    // column() sets `left` during this statement, so the lines after it may use the layout.
    // Aligning to the top keeps the column at its own height; otherwise the shorter of the two
    // columns would be stretched to the height of the row.
    grid->addWidget(column(body, &left), 0, 0, Qt::AlignTop);
    // The label is created under `body`, but adding it to the layout moves it to the column's
    // holder, which then owns it. The same happens to the other controls placed in a column.
    left->addWidget(text(QStringLiteral("Headline small"), TextRole::headlineSmall, body));
    left->addWidget(text(QStringLiteral("Title large"), TextRole::titleLarge, body));
    left->addWidget(text(QStringLiteral("Title medium"), TextRole::titleMedium, body));
    left->addWidget(text(QStringLiteral("Body large: split bills and settle up."), TextRole::bodyLarge, body));
    left->addWidget(text(QStringLiteral("Body medium, muted"), TextRole::bodyMedium, body, TextTone::muted));
    left->addWidget(text(QStringLiteral("Error text"), TextRole::bodySmall, body, TextTone::error));
    left->addWidget(new Divider(body));

    // This layout has no parent yet while the buttons are added. They move to the column's holder
    // when addLayout() takes the row in below.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // No variant is set on this button, so it shows the look a push button has by default.
    auto* filled = new QPushButton(QStringLiteral("Save"), body);
    auto* tonal = new QPushButton(QStringLiteral("Tonal"), body);
    setButtonVariant(tonal, ButtonVariant::tonal);
    auto* outlined = new QPushButton(QStringLiteral("Outlined"), body);
    setButtonVariant(outlined, ButtonVariant::outlined);
    auto* textButton = new QPushButton(QStringLiteral("Cancel"), body);
    setButtonVariant(textButton, ButtonVariant::text);
    for (QPushButton* b : {filled, tonal, outlined, textButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    left->addLayout(buttons);
    auto* buttons2 = new QHBoxLayout;
    auto* destructive = new QPushButton(QStringLiteral("Delete"), body);
    setButtonVariant(destructive, ButtonVariant::destructive);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"), body);
    disabled->setEnabled(false);
    auto* withIcon = new QPushButton(icon(QStringLiteral("add"), AppThemes::current().components.buttonForeground),
                                     QStringLiteral("Add expense"), body);
    for (QPushButton* b : {destructive, disabled, withIcon})
        buttons2->addWidget(b);
    buttons2->addStretch(1);
    left->addLayout(buttons2);

    auto* emailLabel = new QLabel(QStringLiteral("Email"), body);
    emailLabel->setProperty("role", QStringLiteral("fieldLabel"));
    left->addWidget(emailLabel);
    auto* email = new QLineEdit(body);
    // The placeholder shows only while the field is empty; the amount field after it has text, so
    // both states are on the page.
    email->setPlaceholderText(QStringLiteral("name@example.com"));
    left->addWidget(email);
    auto* amount = new QLineEdit(QStringLiteral("12.50"), body);
    left->addWidget(amount);
    auto* currency = new QComboBox(body);
    // The first item added to an empty combo box becomes the current one, so the closed box shows
    // the pound entry.
    currency->addItems({QStringLiteral("GBP — Pound sterling"), QStringLiteral("EUR — Euro")});
    left->addWidget(currency);
    left->addWidget(new QCheckBox(QStringLiteral("Private expense"), body));

    // Right: chips, cards, icons, spinner, banner, floating button.
    QVBoxLayout* right = nullptr;
    grid->addWidget(column(body, &right), 0, 1, Qt::AlignTop);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // A button group is exclusive by default, so checking Week keeps Day unchecked. The filter
    // chips stay out of the group and can be switched on and off independently.
    auto* group = new QButtonGroup(this);
    auto* day = new ChoiceChip(QStringLiteral("Day"), body);
    auto* week = new ChoiceChip(QStringLiteral("Week"), body);
    group->addButton(day);
    group->addButton(week);
    week->setChecked(true);
    auto* filter = new FilterChip(QStringLiteral("Unpaid"), body);
    filter->setChecked(true);
    auto* filterOff = new FilterChip(QStringLiteral("Mine"), body);
    auto* action = new ActionChip(QStringLiteral("Share"), QStringLiteral("share"), body);
    // The element type has to be spelled out: the pointers are of different chip classes, and a
    // bare brace list could not deduce a common one.
    for (Chip* c : std::initializer_list<Chip*>{day, week, filter, filterOff, action})
        chips->addWidget(c);
    chips->addStretch(1);
    right->addLayout(chips);

    auto* card = new Card(body);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 14, 16, 14);
    auto* cardHead = new QHBoxLayout;
    cardHead->addWidget(iconLabel(QStringLiteral("group"), 24, QColor(), card));
    // The stretch hands the heading the width that the icon does not need, which keeps the icon at
    // the left edge.
    cardHead->addWidget(text(QStringLiteral("Groups & Expenses"), TextRole::titleMedium, card), 1);
    cardLayout->addLayout(cardHead);
    cardLayout->addWidget(text(QStringLiteral("Split bills, track shared costs and settle up with ease."),
                               TextRole::bodyMedium, card, TextTone::muted));
    right->addWidget(card);

    auto* cards = new QHBoxLayout;
    for (Card::Variant v : {Card::Variant::filled, Card::Variant::outlined}) {
        auto* c = new Card(v, body);
        auto* l = new QVBoxLayout(c);
        l->setContentsMargins(16, 12, 16, 12);
        // The caption knows just two cases: a further variant added to the loop would also be
        // labelled as outlined unless this choice is extended.
        l->addWidget(text(v == Card::Variant::filled ? QStringLiteral("Filled card") : QStringLiteral("Outlined card"),
                          TextRole::titleSmall, c));
        cards->addWidget(c);
    }
    right->addLayout(cards);

    auto* icons = new QHBoxLayout;
    for (const char* name : {"home", "shopping_cart", "check_box", "account_balance_wallet", "smart_toy", "map",
                             "menu_book", "local_bar", "settings"})
        icons->addWidget(iconLabel(QString::fromLatin1(name), 24, QColor(), body));
    icons->addStretch(1);
    auto* spinner = new Spinner(body, 28);
    icons->addWidget(spinner);
    right->addLayout(icons);

    BannerRequest request;
    request.text = QStringLiteral("Expense deleted");
    request.action = BannerAction{QStringLiteral("Undo"), {}};
    // Created directly as a child widget rather than shown through BannerQueue, so it keeps its
    // place in the column like the other samples.
    auto* banner = new Banner(request, body);
    banner->setMinimumHeight(48);
    right->addWidget(banner);

    auto* fabs = new QHBoxLayout;
    fabs->addStretch(1);
    fabs->addWidget(new FloatingActionButton(QStringLiteral("add"), QStringLiteral("New list"), body));
    fabs->addWidget(new FloatingActionButton(QStringLiteral("add"), QString(), body));
    right->addLayout(fabs);

    // Equal factors share the width evenly where the contents allow it: a body 1000 wide loses 48
    // to the margins and 32 to the gap, which leaves 460 for each column.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

} // namespace orvello
