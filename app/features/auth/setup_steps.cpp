/*
 * Builds the pages of a step-by-step setup as Qt widgets, together with the cards, chips, dots and
 * footer they are made of. Input leaves a step through the callbacks it was given, and the owner
 * answers through the setters; a click on a card or chip changes nothing on screen until that
 * answer arrives. The setters therefore avoid reporting the owner's own values back as edits, by
 * listening to user-only signals or by raising a flag during the change. Most of the layout comes
 * from one shared frame whose last item is the footer, and some steps rely on that position. The
 * hand-painted widgets read the current theme while painting, so a repaint is enough for them to
 * follow a new theme.
 */
#include "app/features/auth/setup_steps.h"

#include "app/features/auth/feature_bundles.h"
#include "app/features/auth/password_rules.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

// Shared by the footer's main button and by the start, inline create and finish buttons, so that
// the page does not shift in height from one step to the next.
constexpr int kMainButtonHeight = 48;

// An icon glyph painted in a theme colour read at paint time, so that it
// follows a theme picked while the step is shown.
class GlyphIcon : public QWidget {
public:
    // The tone names a role and not a colour: paintEvent() looks the colour up in the current
    // scheme, and a value it does not test for ends up as onSurface.
    enum class Tone { primary, onSurface, onPrimaryContainer };
    GlyphIcon(const QString& name, int size, Tone tone, QWidget* parent)
        : QWidget(parent)
        , glyph_(iconGlyph(name))
        , size_(size)
        , tone_(tone)
    {
        // The object name is built from the icon name, so two glyphs with the same icon under one
        // parent share a name and a lookup finds just one of them.
        setObjectName(QStringLiteral("icon_") + name);
        setFixedSize(size, size);
        // Lets clicks go through to whatever lies beneath the glyph, so an icon placed on
        // something clickable does not swallow them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = AppThemes::current().colors;
        QPainter p(this);
        p.setFont(iconFont(size_));
        p.setPen(tone_ == Tone::primary ? c.primary : tone_ == Tone::onPrimaryContainer ? c.onPrimaryContainer : c.onSurface);
        p.drawText(rect(), Qt::AlignCenter, glyph_);
    }

private:
    QString glyph_;
    int size_;
    Tone tone_;
};

// A rounded square in the primary-container colour holding an icon.
class IconTile : public QWidget {
public:
    IconTile(const QString& name, int side, int radius, int iconSize, QWidget* parent)
        : QWidget(parent)
        , radius_(radius)
    {
        setFixedSize(side, side);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The glyph's tone has to match the fill painted below: primaryContainer as the background
        // needs onPrimaryContainer on top to stay readable in each theme.
        layout->addWidget(new GlyphIcon(name, iconSize, GlyphIcon::Tone::onPrimaryContainer, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemes::current().colors.primaryContainer);
        p.drawRoundedRect(rect(), radius_, radius_);
    }

private:
    int radius_;
};

// Copies the current theme's font on each call and changes only size and weight. Size hints and
// paint code must ask for the same size and weight, or the measured room will not fit the drawn
// text. `weight` is cast without a check, so pass a QFont::Weight value.
QFont sizedFont(int pixelSize, int weight)
{
    QFont f = AppThemes::current().font;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// `text` in at most `lines` lines of `width`, the last cut with an ellipsis.
QStringList wrapElided(const QString& text, const QFontMetrics& fm, int width, int lines)
{
    // Breaks at spaces for the first `lines` - 1 lines and leaves everything else to the last one.
    // With `lines` = 2 the loop adds at most one line. If twelve equally wide letters fit, "Shared
    // trips and bills" becomes "Shared trips" and "and bills". Empty text gives an empty list.
    QStringList out;
    QString rest = text;
    while (!rest.isEmpty() && out.size() < lines - 1) {
        if (fm.horizontalAdvance(rest) <= width)
            break;
        // Finds the last space whose preceding text still fits. In the example the spaces are at
        // 6, 12 and 16; the text before 16 is too wide, so `cut` ends at 12.
        int cut = -1;
        for (int i = 0; i < rest.size(); ++i)
            if (rest.at(i) == u' ' && fm.horizontalAdvance(rest.left(i)) <= width)
                cut = i;
        // -1 means that no space fits, as with one very long word, and 0 means that the text
        // begins with a space, which would add an empty line. Both leave the rest to be cut with
        // an ellipsis.
        if (cut <= 0)
            break;
        out << rest.left(cut);
        // Skips the space at `cut` as well, so that the next line does not start with it.
        rest = rest.mid(cut + 1);
    }
    if (!rest.isEmpty())
        out << fm.elidedText(rest, Qt::ElideRight, width);
    return out;
}

// Word wrap is on because most pages are narrower than their sentences; a caller that needs one
// unbroken line turns it off afterwards, as the welcome step does for its sign-in question.
QLabel* label(const QString& text, TextRole role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    setTextStyle(l, role);
    return l;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setProperty("role", QStringLiteral("fieldLabel"));
    return l;
}

// Appends three layout items: the caption, the field and an 8 px spacer. The spacer coming last
// matters to the details step, which inserts the password hint just before it. The caption doubles
// as the accessible name, since the label is not linked to the field as a buddy.
QLineEdit* addField(QVBoxLayout* column, QWidget* parent, const QString& caption, const QString& iconName, const QString& objectName)
{
    column->addWidget(fieldLabel(caption, parent));
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(caption);
    field->addAction(icon(iconName), QLineEdit::LeadingPosition);
    column->addWidget(field);
    column->addSpacing(8);
    return field;
}

// QLineEdit::setText() moves the cursor to the end. The owner usually sends back the text that was
// just typed, and without the comparison an edit in the middle of a word would throw the cursor to
// the end after each key. A null field is ignored, so a setter may be called for a field that the
// current flow does not have.
void setTextKeepingCursor(QLineEdit* field, const QString& text)
{
    if (field && field->text() != text)
        field->setText(text);
}

// Starts with the "Select all" wording; the step that owns the button changes the text and decides
// at click time which of its two callbacks to run.
QPushButton* selectAllButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("Select all"), parent);
    b->setObjectName(QStringLiteral("selectAllButton"));
    setButtonVariant(b, ButtonVariant::text);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The frame of every step but the first and the last: heading, a line of
// explanation (with an optional widget at its right), the content taking
// the free height, then the footer.
struct Frame {
    // Where a step adds its own widgets. The layout is owned by the scroll body or by the outer
    // layout, so the struct can be copied and dropped freely.
    QVBoxLayout* content = nullptr;
};

// `self` must not have a layout yet, because this installs one. The footer has to remain the last
// item of that layout: the feature step inserts its note at count - 1, directly above it, and the
// group step swaps the footer in place.
Frame buildFrame(QWidget* self, QWidget* header, const QString& line, QWidget* lineTrailing, StepFooter* footer, bool scrolling)
{
    auto* outer = new QVBoxLayout(self);
    outer->setContentsMargins(24, 8, 24, 16);
    outer->setSpacing(8);
    outer->addWidget(header);
    auto* lineRow = new QHBoxLayout;
    lineRow->setSpacing(8);
    auto* lineLabel = label(line, TextRole::bodyMedium, self);
    lineLabel->setObjectName(QStringLiteral("stepLine"));
    setTextTone(lineLabel, TextTone::muted);
    lineRow->addWidget(lineLabel, 1);
    // Aligned to the top so that the extra widget stays level with the first line of the
    // explanation when that text wraps to several lines.
    if (lineTrailing)
        lineRow->addWidget(lineTrailing, 0, Qt::AlignTop);
    outer->addLayout(lineRow);
    outer->addSpacing(8);

    Frame frame;
    // The body follows the viewport's width and there is no horizontal scroll bar, so long labels
    // wrap instead of widening the page. In this case the content layout's parentWidget() is the
    // body, which is what the steps use as the parent for their fields.
    if (scrolling) {
        auto* scroll = new QScrollArea(self);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget(scroll);
        body->setObjectName(QStringLiteral("stepBody"));
        frame.content = new QVBoxLayout(body);
        frame.content->setContentsMargins(0, 0, 4, 0);
        frame.content->setSpacing(4);
        scroll->setWidget(body);
        // These two calls have to come after setWidget(), because QScrollArea::setWidget() turns
        // autoFillBackground on for the widget it receives. Done earlier, the body would again
        // paint its own background over the page's.
        scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        outer->addWidget(scroll, 1);
    } else {
        frame.content = new QVBoxLayout;
        frame.content->setSpacing(4);
        outer->addLayout(frame.content, 1);
    }
    footer->setParent(self);
    outer->addWidget(footer);
    return frame;
}

// The object name is also a handle inside this code: the group step finds the heading of its
// second form by "stepHeading" in order to rename it.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* h = label(text, TextRole::titleLarge, parent);
    h->setObjectName(QStringLiteral("stepHeading"));
    h->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return h;
}

// The heading with an icon tile before it (household and group steps).
QWidget* tiledHeading(const QString& iconName, const QString& text, QWidget* parent)
{
    // The heading label is a child of this row, not of the step itself, so it can only be found
    // from the step by a recursive search, which is findChild()'s default.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(iconName, 48, 12, 28, row));
    layout->addWidget(heading(text, row), 1);
    return row;
}

// Callbacks may be left empty, for instance when a step offers no skip. Going through this
// function lets buttons be connected without asking first whether there is anything to run.
void call(const Action& action)
{
    if (action)
        action();
}

// A compact chip naming one chosen bundle in the summary: its icon and
// title, for reading only.
class BundleTag : public QWidget {
public:
    BundleTag(const QString& iconName, const QString& title, QWidget* parent = nullptr)
        : QWidget(parent)
        , glyph_(iconGlyph(iconName))
        , title_(title)
    {
        // The title is painted by hand and so is invisible to a screen reader; the accessible name
        // carries it instead.
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString title() const { return title_; }
    QSize sizeHint() const override
    {
        // Left padding 8, icon 14, gap 4, the title, then right padding 10. A title 60 px wide
        // gives a tag of 96 px. paintEvent() starts the title at 8 + 14 + 4 = 26 and must change
        // together with this sum.
        const QFontMetrics fm(sizedFont(11, QFont::Medium));
        return QSize(8 + 14 + 4 + fm.horizontalAdvance(title_) + 10, std::max(24, fm.height() + 10));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = AppThemes::current().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.outlineVariant, 1));
        p.setBrush(c.surfaceContainerLow);
        // A 1 px pen is centred on the path, so the half-pixel inset puts the whole line inside
        // the widget and on full pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setFont(iconFont(14));
        p.setPen(c.primary);
        p.drawText(QRect(8, 0, 14, height()), Qt::AlignCenter, glyph_);
        p.setFont(sizedFont(11, QFont::Medium));
        p.setPen(c.onSurface);
        p.drawText(QRect(8 + 14 + 4, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString glyph_;
    QString title_;
};

struct ThemeChoice {
    QString label;
    QString desc;
    QString icon;
    AppThemeMode mode;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The order is the order on the page: with two cards to a row, Light and Dark come first,
// Classic and High Contrast below them.
const std::vector<ThemeChoice>& themeChoices()
{
    static const std::vector<ThemeChoice> choices = {
        {QStringLiteral("Light"), QStringLiteral("Clean white background"), QStringLiteral("light_mode"), AppThemeMode::light},
        {QStringLiteral("Dark"), QStringLiteral("Easy on the eyes"), QStringLiteral("dark_mode"), AppThemeMode::dark},
        {QStringLiteral("Classic"), QStringLiteral("Traditional blue style"), QStringLiteral("palette"), AppThemeMode::classic},
        {QStringLiteral("High Contrast"), QStringLiteral("Maximum accessibility"), QStringLiteral("contrast"), AppThemeMode::highContrast},
    };
    return choices;
}

// A symbol of $, code USD and name US Dollar give "$  USD", a dash and "US Dollar". This is
// display text only; the currency box keeps the bare code as item data, so the wording can change
// without affecting lookups.
QString currencyLine(const Currency& c)
{
    return c.symbol + QStringLiteral("  ") + c.code + QStringLiteral(" \u2014 ") + c.name;
}

} // namespace

// A card that is one of a set of choices: a bundle or a theme. Painted
// whole, so that the description can be cut after two lines and the
// selection can fade between its two looks.
class ChoiceCard : public QAbstractButton {
public:
    // `bundle` is left-aligned, with up to two lines each for title and description and a check
    // mark when selected. `theme` is centred with one line each. Both paintEvent() and
    // minimumHeight_() branch on this value and have to agree.
    enum class Layout { bundle, theme };

    ChoiceCard(Layout layout, const QString& iconName, const QString& title, const QString& desc, double aspect, QWidget* parent)
        : QAbstractButton(parent)
        , layout_(layout)
        , glyph_(iconGlyph(iconName))
        , desc_(desc)
        , aspect_(aspect)
    {
        // The base class keeps the text, which serves as the accessible name until setSelected()
        // sets one, and paintEvent() draws it. The tooltip holds the full description because the
        // painted one may be cut.
        setText(title);
        setToolTip(desc);
        setAccessibleDescription(desc);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Without this flag the layout would not ask heightForWidth(), and the cards would lose
        // their proportions when the page is resized.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        fade_.setDuration(180);
        fade_.setStartValue(0.0);
        fade_.setEndValue(1.0);
        // `blend_` is 0 for the unselected look and 1 for the selected one. Each step of the
        // animation stores a value in between and asks for a repaint.
        connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            blend_ = v.toDouble();
            update();
        });
    }

    // This is the only way to change the selection. The button is not checkable, so a click just
    // emits clicked() and the card waits for the owner's answer.
    void setSelected(bool selected)
    {
        if (selected == selected_)
            return;
        selected_ = selected;
        setAccessibleName(text() + (selected ? QStringLiteral(" (selected)") : QString()));
        // A card that is not on screen takes its final look at once, so a page that is opened with
        // choices already made does not start with a row of fades.
        if (!isVisible()) {
            blend_ = selected ? 1.0 : 0.0;
            update();
            return;
        }
        fade_.stop();
        // Starts from the look that is showing now, not from 0 or 1. A card deselected when its
        // fade has reached 0.4 goes from 0.4 back to 0, without a jump.
        fade_.setStartValue(blend_);
        fade_.setEndValue(selected ? 1.0 : 0.0);
        fade_.start();
    }
    bool isSelected() const { return selected_; }

    bool hasHeightForWidth() const override { return true; }
    // `aspect_` is width divided by height. At a width of 170 an aspect of 1.15 asks for 147 px
    // and 1.4 for 121 px. On narrow cards the minimum height wins, so that the text still fits.
    int heightForWidth(int width) const override { return std::max(minimumHeight_(), int(width / aspect_)); }
    QSize sizeHint() const override { return QSize(170, heightForWidth(170)); }
    QSize minimumSizeHint() const override { return QSize(120, minimumHeight_()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = AppThemes::current().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves each channel, alpha included, along a straight line from `a` to `b`. At a blend of
        // 0.25 a red value going from 0.2 to 0.6 comes out as 0.3.
        auto mix = [this](QColor a, QColor b) {
            const double t = blend_;
            return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
        };
        // The border grows from 1 px to 2 px during the fade. Insetting the box by half the pen
        // width, 0.75 px at a blend of 0.5, keeps the outer edge from being clipped by the widget.
        const double bw = 1.0 + blend_;
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setPen(QPen(mix(withAlpha(c.outline, 0.4), c.primary), bw));
        p.setBrush(mix(c.surfaceContainerHighest, c.primaryContainer));
        p.drawRoundedRect(box, 12, 12);
        if (hasFocus()) {
            p.setPen(QPen(c.primary, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 9, 9);
        }

        // Text colours follow `selected_` and switch at once, while the border and the fill follow
        // `blend_` and fade. The check mark appears at once too.
        const QColor fg = selected_ ? c.onPrimaryContainer : c.onSurface;
        const QColor muted = selected_ ? withAlpha(c.onPrimaryContainer, 0.8) : c.onSurfaceVariant;
        const QRect inner = rect().adjusted(12, 10, -12, -10);
        const QFont title = sizedFont(13, QFont::DemiBold);
        const QFont desc = sizedFont(11, QFont::Normal);
        const QFontMetrics tm(title);
        const QFontMetrics dm(desc);
        if (layout_ == Layout::bundle) {
            p.setFont(iconFont(24));
            p.setPen(c.primary);
            p.drawText(QRect(inner.left(), inner.top(), 24, 24), Qt::AlignCenter, glyph_);
            if (selected_) {
                p.setFont(iconFont(18));
                p.drawText(QRect(inner.right() - 18, inner.top() + 3, 18, 18), Qt::AlignCenter, iconGlyph(QStringLiteral("check_circle")));
            }
            // The icon's 24 px plus a gap of 8. From here `y` moves down by the lines actually
            // drawn, so a title of one line pulls the description up below it.
            int y = inner.top() + 32;
            p.setFont(title);
            p.setPen(fg);
            for (const QString& line : wrapElided(text(), tm, inner.width(), 2)) {
                p.drawText(QRect(inner.left(), y, inner.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += tm.height();
            }
            y += 2;
            p.setFont(desc);
            p.setPen(muted);
            for (const QString& line : wrapElided(desc_, dm, inner.width(), 2)) {
                p.drawText(QRect(inner.left(), y, inner.width(), dm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += dm.height();
            }
        } else {
            // Icon 28, gap 6, title, gap 2, description. With a title line of 16 and a description
            // line of 14 the block is 66 px high. A card of 121 px leaves 101 px inside its
            // margins, so drawing starts 17 px down. When the block is taller than the space,
            // max() keeps the start at the top margin.
            const int block = 28 + 6 + tm.height() + 2 + dm.height();
            int y = inner.top() + std::max(0, (inner.height() - block) / 2);
            p.setFont(iconFont(28));
            p.setPen(c.primary);
            p.drawText(QRect(inner.left(), y, inner.width(), 28), Qt::AlignCenter, glyph_);
            y += 34;
            p.setFont(title);
            p.setPen(fg);
            p.drawText(QRect(inner.left(), y, inner.width(), tm.height()), Qt::AlignCenter, tm.elidedText(text(), Qt::ElideRight, inner.width()));
            y += tm.height() + 2;
            p.setFont(desc);
            p.setPen(muted);
            p.drawText(QRect(inner.left(), y, inner.width(), dm.height()), Qt::AlignCenter, dm.elidedText(desc_, Qt::ElideRight, inner.width()));
        }
    }

private:
    // Adds up the distances used in paintEvent(): 20 for the top and bottom margins, 32 or 34 for
    // the icon and its gap, then the text lines and the 2 px between them. With lines of 16 and 14
    // px a bundle card needs 114 px and a theme card 86 px. Bundle cards always reserve two lines
    // for each text, even if one would do. Change a distance in both places.
    int minimumHeight_() const
    {
        const QFontMetrics tm(sizedFont(13, QFont::DemiBold));
        const QFontMetrics dm(sizedFont(11, QFont::Normal));
        if (layout_ == Layout::bundle)
            return 20 + 32 + 2 * tm.height() + 2 + 2 * dm.height();
        return 20 + 34 + tm.height() + 2 + dm.height();
    }

    Layout layout_;
    QString glyph_;
    QString desc_;
    double aspect_;
    bool selected_ = false;
    // The look on screen, which trails behind `selected_` while a fade is running.
    double blend_ = 0.0;
    QVariantAnimation fade_;
};

// ---------------------------------------------------------------------------

StepFooter::StepFooter(const QString& label, Action main, Action skip, Action back, QWidget* parent)
    : QWidget(parent)
    , label_(label)
    , mainAction_(std::move(main))
{
    setObjectName(QStringLiteral("stepFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    back_ = new QPushButton(icon(QStringLiteral("arrow_back")), QStringLiteral("Back"), this);
    back_->setObjectName(QStringLiteral("backButton"));
    setButtonVariant(back_, ButtonVariant::text);
    // The back callback is moved into the connection and stays the same for the footer's life.
    // Skip and main are read from members at click time instead, which is how setSkip() and
    // setMain() can replace them without reconnecting anything.
    connect(back_, &QPushButton::clicked, this, [b = std::move(back)] { call(b); });
    row->addWidget(back_);
    row->addStretch(1);
    skip_ = new QPushButton(QStringLiteral("Skip for now"), this);
    skip_->setObjectName(QStringLiteral("skipButton"));
    setButtonVariant(skip_, ButtonVariant::text);
    connect(skip_, &QPushButton::clicked, this, [this] { call(skipAction_); });
    row->addWidget(skip_);
    column->addLayout(row);

    main_ = new QPushButton(label, this);
    main_->setObjectName(QStringLiteral("mainButton"));
    main_->setFixedHeight(kMainButtonHeight);
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    main_->setCursor(Qt::PointingHandCursor);
    // A layout inside the button centres the ring over the place where the text is painted.
    // setBusy() empties the text while the ring is showing, since otherwise the two would overlap.
    auto* inButton = new QHBoxLayout(main_);
    inButton->setContentsMargins(0, 0, 0, 0);
    ring_ = new Spinner(main_, 20);
    ring_->setObjectName(QStringLiteral("busyRing"));
    ring_->setColor(Qt::white);
    ring_->hide();
    inButton->addWidget(ring_, 0, Qt::AlignCenter);
    connect(main_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            call(mainAction_);
    });
    column->addWidget(main_);
    // Has to come after `skip_` is created, because it also sets that button's visibility.
    setSkip(std::move(skip));
}

// While the footer is busy the new label is only remembered. Writing it to the button would put
// text behind the ring; setBusy(false) shows it later.
void StepFooter::setLabel(const QString& label)
{
    label_ = label;
    if (!busy_)
        main_->setText(label);
}

// The main button is disabled and its text gives way to the ring. The accessible name keeps the
// label, so a screen reader does not meet a nameless button. Back and Skip are not touched and can
// still be pressed while busy.
void StepFooter::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    main_->setEnabled(!busy);
    main_->setText(busy ? QString() : label_);
    main_->setAccessibleName(label_);
    ring_->setVisible(busy);
}

// An empty action hides the button, so one call decides both whether a step can be skipped and
// what skipping does.
void StepFooter::setSkip(Action skip)
{
    skipAction_ = std::move(skip);
    skip_->setVisible(bool(skipAction_));
}

// Takes effect with the next click. The group step uses this to turn one footer from creating a
// group into moving on.
void StepFooter::setMain(Action main)
{
    mainAction_ = std::move(main);
}

// ---------------------------------------------------------------------------

namespace {
// `kDot` is the square cell given to a dot, and the circle painted in it is 3 px smaller. Size
// hint and painting both work from these values, so they stay in step when one changes.
constexpr int kDot = 18;
constexpr int kDotGap = 10;
constexpr int kDotMargin = 12;
} // namespace

ProgressDots::ProgressDots(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressDots"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// `index` counts from 0, while the accessible text counts from 1: index 0 of 5 reads "Step 1 of
// 5". updateGeometry() is needed as well as update(), because the preferred width depends on the
// count.
void ProgressDots::setProgress(int index, int count)
{
    if (index == index_ && count == count_)
        return;
    index_ = index;
    count_ = count;
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(index + 1).arg(count));
    updateGeometry();
    update();
}

QSize ProgressDots::sizeHint() const
{
    // Five dots need 5 * 18 + 4 * 10 = 130 px in width and 18 + 2 * 12 = 42 px in height. With no
    // dots the sum is -10, which max() turns into 0.
    return QSize(std::max(0, count_ * kDot + (count_ - 1) * kDotGap), kDot + 2 * kDotMargin);
}

void ProgressDots::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int total = count_ * kDot + std::max(0, count_ - 1) * kDotGap;
    // Centres the row in whatever width the layout gave. In 300 px, five dots start at (300 - 130)
    // / 2 = 85 and then follow every 28 px.
    int x = (width() - total) / 2;
    const int y = (height() - kDot) / 2;
    for (int i = 0; i < count_; ++i, x += kDot + kDotGap) {
        const QRectF dot(x + 1.5, y + 1.5, kDot - 3, kDot - 3);
        if (i < index_) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawEllipse(dot);
            // The points of the check mark are fractions of the circle, so it keeps its shape when
            // the dot size changes. It is drawn after the circle, in onPrimary, to show up on the
            // primary fill.
            QPainterPath tick;
            tick.moveTo(dot.left() + dot.width() * 0.27, dot.top() + dot.height() * 0.52);
            tick.lineTo(dot.left() + dot.width() * 0.44, dot.top() + dot.height() * 0.68);
            tick.lineTo(dot.left() + dot.width() * 0.74, dot.top() + dot.height() * 0.36);
            p.setPen(QPen(c.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else if (i == index_) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawEllipse(dot);
        } else {
            p.setPen(QPen(withAlpha(c.primary, 0.35), 2));
            p.setBrush(Qt::NoBrush);
            // The 2 px pen reaches 1 px beyond the path. The extra inset makes the path 14 px wide
            // and the ring 16 px across, close to the 15 px of the filled dots.
            p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

// ---------------------------------------------------------------------------

FormatChip::FormatChip(const QString& sample, const QString& caption, Action tap, QWidget* parent)
    : QAbstractButton(parent)
    , sample_(sample)
    , caption_(caption)
{
    // The base class paints nothing here; the joined text gives the chip its accessible name, such
    // as "1,234.56 UK / US".
    setText(sample + u' ' + caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [t = std::move(tap)] { call(t); });
}

// Only the owner's answer changes the selection. A click runs `tap` and leaves the look alone, so
// the two format chips cannot drift apart from the stored format.
void FormatChip::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

// The wider of the two lines plus 16 px on each side, but at least 96 px. A widest line of 50 px
// gives 82 and is raised to 96, while 80 px gives 112. The fonts must be the ones that
// paintEvent() uses.
QSize FormatChip::sizeHint() const
{
    const QFontMetrics sm(sizedFont(13, QFont::DemiBold));
    const QFontMetrics cm(sizedFont(11, QFont::Normal));
    const int w = std::max(sm.horizontalAdvance(sample_), cm.horizontalAdvance(caption_)) + 32;
    return QSize(std::max(w, 96), sm.height() + cm.height() + 16);
}

void FormatChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected_ ? c.primary : c.outline, 1));
    p.setBrush(selected_ ? c.primaryContainer : QColor(Qt::transparent));
    p.drawRoundedRect(box, 8, 8);
    const QColor fg = selected_ ? c.onPrimaryContainer : c.onSurface;
    const QFont sf = sizedFont(13, QFont::DemiBold);
    const QFont cf = sizedFont(11, QFont::Normal);
    const QFontMetrics sm(sf);
    const QFontMetrics cm(cf);
    // Centres sample and caption as one block. At the hinted height this leaves 8 px above and 8
    // px below.
    const int top = (height() - sm.height() - cm.height()) / 2;
    p.setPen(fg);
    p.setFont(sf);
    p.drawText(QRect(0, top, width(), sm.height()), Qt::AlignCenter, sample_);
    p.setFont(cf);
    p.setPen(selected_ ? fg : c.onSurfaceVariant);
    p.drawText(QRect(0, top + sm.height(), width(), cm.height()), Qt::AlignCenter, caption_);
}

// ---------------------------------------------------------------------------

SummaryRow::SummaryRow(const QString& iconName, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new GlyphIcon(iconName, 16, GlyphIcon::Tone::primary, this), 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("summaryText"));
    text_->setWordWrap(true);
    setTextStyle(text_, TextRole::bodyMedium);
    row->addWidget(text_, 1);
    // Goes through the setter so that the first text also gets its tone; `text_` has to exist by
    // now.
    setText(text);
}

void SummaryRow::setText(const QString& text, bool error)
{
    text_->setText(text);
    // Restyles when the error state changes. The test for a missing `tone` property covers the
    // first call, where `error` can equal `error_` although no tone has been applied yet.
    if (error != error_ || text_->property("tone").isNull()) {
        error_ = error;
        setTextTone(text_, error ? TextTone::error : TextTone::normal);
    }
}

QString SummaryRow::text() const
{
    return text_->text();
}

// ---------------------------------------------------------------------------

WelcomeStep::WelcomeStep(SetupFlow flow, Action start, Action signIn, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // The stretches of 2 above and 3 below place the block a little higher than the middle: 500 px
    // of spare height are split into 200 and 300.
    column->addStretch(2);
    column->addWidget(new IconTile(QStringLiteral("waving_hand"), 96, 24, 56, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* name = label(QStringLiteral("Orvello"), TextRole::headlineMedium, this);
    name->setObjectName(QStringLiteral("productName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(name);
    const QString lead = flow == SetupFlow::registration
        ? QStringLiteral("Let's get you set up.\nWe'll walk you through the options in a few quick steps.")
        : QStringLiteral("Manage bills, trips, home and more\n\u2014 all in one place.");
    auto* text = label(lead, TextRole::bodyLarge, this);
    text->setObjectName(QStringLiteral("welcomeText"));
    text->setAlignment(Qt::AlignCenter);
    setTextTone(text, TextTone::muted);
    column->addWidget(text);
    column->addStretch(3);

    auto* startButton = new QPushButton(QStringLiteral("Get started"), this);
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setFixedHeight(kMainButtonHeight);
    startButton->setCursor(Qt::PointingHandCursor);
    connect(startButton, &QPushButton::clicked, this, [s = std::move(start)] { call(s); });
    column->addWidget(startButton);

    // Only registration offers a way to an existing account. In the other flow there is no sign-in
    // button at all, and the callback passed for it is not connected.
    if (flow == SetupFlow::registration) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addStretch(1);
        auto* question = label(QStringLiteral("Already have an account?"), TextRole::bodyMedium, this);
        // label() turns wrapping on; here it would let the question break into two lines beside
        // the button instead of staying on one row between the stretches.
        question->setWordWrap(false);
        row->addWidget(question);
        auto* signInButton = new QPushButton(QStringLiteral("Sign in"), this);
        signInButton->setObjectName(QStringLiteral("signInButton"));
        setButtonVariant(signInButton, ButtonVariant::text);
        signInButton->setCursor(Qt::PointingHandCursor);
        connect(signInButton, &QPushButton::clicked, this, [s = std::move(signIn)] { call(s); });
        row->addWidget(signInButton);
        row->addStretch(1);
        column->addLayout(row);
    }
}

// ---------------------------------------------------------------------------

FeatureStep::FeatureStep(Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("featureStep"));
    selectAll_ = selectAllButton(this);
    // Reads `allSelected_` when clicked, so the callback that runs matches the text that
    // setSelected() last put on the button.
    connect(selectAll_, &QPushButton::clicked, this, [this] { call(allSelected_ ? actions_.deselectAll : actions_.selectAll); });
    // The empty third argument hides the skip button: continuing with nothing selected is allowed
    // here, so no separate skip is needed.
    footer_ = new StepFooter(QStringLiteral("Continue"), actions_.next, {}, actions_.back, this);
    const Frame frame = buildFrame(this, heading(QStringLiteral("What will you use this for?"), this),
        QStringLiteral("Select what you'd like to use \u2014 you can always add more in Settings."), selectAll_, footer_, true);

    auto* gridHost = new QWidget(this);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int i = 0;
    for (const FeatureBundle& bundle : featureBundles()) {
        auto* card = new ChoiceCard(ChoiceCard::Layout::bundle, bundle.icon, bundle.title, bundle.description, 1.15, gridHost);
        card->setObjectName(QStringLiteral("bundleCard_") + bundle.key);
        // The key is copied into the lambda, because `bundle` is only a loop reference. The
        // callback gets the key and not the new state; the owner works out the new selection and
        // returns it through setSelected().
        connect(card, &QAbstractButton::clicked, this, [this, key = bundle.key] {
            if (actions_.toggle)
                actions_.toggle(key);
        });
        // Two cards to a row: card 0 goes to row 0, column 0, and card 3 to row 1, column 1.
        grid->addWidget(card, i / 2, i % 2);
        cards_[bundle.key] = card;
        ++i;
    }
    frame.content->addWidget(gridHost);
    frame.content->addStretch(1);
    nothingNote_ = label(QStringLiteral("Nothing selected \u2014 you can enable features at any time in Settings."), TextRole::bodySmall, this);
    nothingNote_->setObjectName(QStringLiteral("nothingSelectedNote"));
    nothingNote_->setAlignment(Qt::AlignCenter);
    setTextTone(nothingNote_, TextTone::muted);
    // Between the grid and the footer, outside the scrolling part.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, nothingNote_);
    // Brings cards, button text and note into one consistent state before the owner has sent
    // anything. It uses all three, so it has to stay at the end of the constructor.
    setSelected({});
}

// Takes the complete selection, not a change to it: a card whose key is not in the list is
// deselected.
void FeatureStep::setSelected(const QStringList& keys)
{
    for (auto& [key, card] : cards_)
        card->setSelected(keys.contains(key));
    // Asks whether each card's key is in the list instead of comparing sizes, so repeated keys or
    // keys without a card do not affect the result.
    allSelected_ = std::all_of(cards_.begin(), cards_.end(), [&](const auto& entry) { return keys.contains(entry.first); });
    selectAll_->setText(allSelected_ ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    nothingNote_->setVisible(keys.isEmpty());
}

// ---------------------------------------------------------------------------

ThemeStep::ThemeStep(Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("themeStep"));
    footer_ = new StepFooter(QStringLiteral("Next"), actions.next, {}, actions.back, this);
    const Frame frame = buildFrame(this, heading(QStringLiteral("Choose your theme"), this),
        QStringLiteral("The app updates instantly \u2014 try them out."), nullptr, footer_, true);
    auto* gridHost = new QWidget(this);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int i = 0;
    for (const ThemeChoice& choice : themeChoices()) {
        auto* card = new ChoiceCard(ChoiceCard::Layout::theme, choice.icon, choice.label, choice.desc, 1.4, gridHost);
        card->setObjectName(QStringLiteral("themeCard_") + AppThemeModeX::name(choice.mode));
        // `select` is copied into the lambda, as this step does not keep its actions in a member
        // and the parameter is gone once the constructor returns.
        connect(card, &QAbstractButton::clicked, this, [select = actions.select, mode = choice.mode] {
            if (select)
                select(mode);
        });
        grid->addWidget(card, i / 2, i % 2);
        cards_[choice.mode] = card;
        ++i;
    }
    frame.content->addWidget(gridHost);
    frame.content->addStretch(1);
}

// Touches every card, so that picking one also clears the one before. Until the first call no card
// is selected.
void ThemeStep::setMode(AppThemeMode mode)
{
    for (auto& [m, card] : cards_)
        card->setSelected(m == mode);
}

// ---------------------------------------------------------------------------

DetailsStep::DetailsStep(SetupFlow flow, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailsStep"));
    const bool registration = flow == SetupFlow::registration;
    // In registration this page submits the account, hence the different label and no skip even if
    // the caller supplied one. In the other flow the same button simply moves on.
    footer_ = new StepFooter(registration ? QStringLiteral("Create my account") : QStringLiteral("Next"), actions.main,
        registration ? Action() : actions.skip, actions.back, this);
    const Frame frame = buildFrame(this, heading(QStringLiteral("Tell us about you"), this),
        registration ? QStringLiteral("Create your account to save your preferences and access your data from any device.")
                     : QStringLiteral("Your name is shown to group members and contacts."),
        nullptr, footer_, true);
    // The fields must be children of the scroll body in order to scroll with it. For a scrolling
    // frame the content layout belongs to that body.
    QWidget* body = frame.content->parentWidget();
    if (!body)
        body = this;
    auto* column = frame.content;

    // Uses textEdited(), which QLineEdit emits for the user's typing but not for setText(). The
    // setters below can therefore write to a field without the value coming back as an edit.
    auto connectEdited = [this](QLineEdit* field, const TextAction& action) {
        if (action)
            connect(field, &QLineEdit::textEdited, this, [action](const QString& text) { action(text); });
    };

    name_ = addField(column, body, QStringLiteral("Full name"), QStringLiteral("person"), QStringLiteral("fullNameField"));
    name_->setInputMethodHints(Qt::ImhPreferUppercase);
    connectEdited(name_, actions.nameEdited);
    phone_ = addField(column, body, QStringLiteral("Phone number (optional)"), QStringLiteral("phone"), QStringLiteral("phoneField"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connectEdited(phone_, actions.phoneEdited);

    // The email, password and error widgets exist only in registration. Their setters check for
    // null, so the owner can make the same calls in either flow.
    if (registration) {
        column->addSpacing(4);
        auto* sub = label(QStringLiteral("Your account"), TextRole::titleSmall, body);
        sub->setStyleSheet(QStringLiteral("font-weight: 600;"));
        column->addWidget(sub);
        column->addSpacing(4);
        email_ = addField(column, body, QStringLiteral("Email address"), QStringLiteral("email"), QStringLiteral("emailField"));
        email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        connectEdited(email_, actions.emailEdited);

        // `eye` is a reference to the member that receives the new action, and setObscure() needs
        // it later. Capturing by reference is fine because this lambda runs only inside the
        // constructor; the connection made within it copies `toggle`.
        auto eyeField = [&](const QString& caption, const QString& objectName, const QString& eyeName, const Action& toggle,
                            const TextAction& edited, QAction*& eye) {
            QLineEdit* field = addField(column, body, caption, QStringLiteral("lock"), objectName);
            field->setEchoMode(QLineEdit::Password);
            eye = new QAction(field);
            eye->setObjectName(eyeName);
            eye->setToolTip(QStringLiteral("Show or hide"));
            field->addAction(eye, QLineEdit::TrailingPosition);
            // The icon does not reveal anything by itself. It tells the owner, who answers with
            // setObscure(), and only that changes the echo mode.
            connect(eye, &QAction::triggered, this, [toggle] { call(toggle); });
            connectEdited(field, edited);
            return field;
        };
        password_ = eyeField(QStringLiteral("Password"), QStringLiteral("passwordField"), QStringLiteral("passwordVisibility"),
            actions.toggleHidePassword, actions.passwordEdited, passwordEye_);
        // Goes in at count - 1, which is before the spacer that addField() left at the end.
        // Appending it would put the gap between the password and its hint.
        auto* hint = new QLabel(kNewPasswordHint, body);
        hint->setObjectName(QStringLiteral("passwordHint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("font-size: 11px;"));
        setTextTone(hint, TextTone::muted);
        // The hint belongs to the password field above it.
        column->insertWidget(column->count() - 1, hint);
        column->addSpacing(4);
        confirm_ = eyeField(QStringLiteral("Confirm password"), QStringLiteral("confirmPasswordField"), QStringLiteral("confirmVisibility"),
            actions.toggleHideConfirm, actions.confirmPasswordEdited, confirmEye_);
        // Return does not pass through the main button, so disabling that button would not stop
        // it. The busy check prevents a second submission while the first is still running.
        connect(confirm_, &QLineEdit::returnPressed, this, [this, main = actions.main] {
            if (!footer_->isBusy())
                call(main);
        });

        error_ = new QLabel(body);
        error_->setObjectName(QStringLiteral("detailsError"));
        error_->setWordWrap(true);
        error_->setStyleSheet(QStringLiteral("font-size: 13px;"));
        setTextTone(error_, TextTone::error);
        error_->hide();
        column->addWidget(error_);
        // Kept because setError() moves the error line within this layout.
        column_ = column;
        // Gives both eye actions their first icon and text, which eyeField() leaves unset. Both
        // fields have to exist before this call.
        setObscure(true, true);
    } else {
        accountEmailBox_ = new QFrame(body);
        // The style sheet below selects the frame by this name, which limits the background to the
        // box and keeps it off the labels inside. Renaming one without the other drops the
        // styling.
        accountEmailBox_->setObjectName(QStringLiteral("accountEmailBox"));
        accountEmailBox_->setAutoFillBackground(false);
        auto* box = new QHBoxLayout(accountEmailBox_);
        box->setContentsMargins(12, 8, 12, 8);
        box->setSpacing(12);
        box->addWidget(new GlyphIcon(QStringLiteral("email"), 20, GlyphIcon::Tone::onSurface, accountEmailBox_));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* caption = label(QStringLiteral("Email"), TextRole::labelSmall, accountEmailBox_);
        setTextTone(caption, TextTone::muted);
        texts->addWidget(caption);
        accountEmail_ = label(QString(), TextRole::bodyLarge, accountEmailBox_);
        accountEmail_->setObjectName(QStringLiteral("accountEmail"));
        texts->addWidget(accountEmail_);
        box->addLayout(texts, 1);
        accountEmailBox_->setStyleSheet(QStringLiteral("#accountEmailBox { background: %1; border-radius: 8px; }")
                                            .arg(cssColor(AppThemes::current().colors.surfaceContainerHighest)));
        // Hidden until setAccountEmail() brings a non-empty address, so an empty box is not shown.
        accountEmailBox_->hide();
        column->addWidget(accountEmailBox_);
    }
    column->addStretch(1);
}

void DetailsStep::setFullName(const QString& text)
{
    setTextKeepingCursor(name_, text);
}

void DetailsStep::setPhone(const QString& text)
{
    setTextKeepingCursor(phone_, text);
}

void DetailsStep::setEmail(const QString& text)
{
    setTextKeepingCursor(email_, text);
}

void DetailsStep::setPassword(const QString& text)
{
    setTextKeepingCursor(password_, text);
}

void DetailsStep::setConfirmPassword(const QString& text)
{
    setTextKeepingCursor(confirm_, text);
}

// Each field has its own flag, so one can be readable while the other stays masked. In the flow
// without password fields the call does nothing.
void DetailsStep::setObscure(bool password, bool confirmation)
{
    auto apply = [](QLineEdit* field, QAction* eye, bool hidden) {
        if (!field)
            return;
        field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        // Icon and text describe what a press will do, not the present state: a hidden password
        // gets the "Show password" text.
        eye->setIcon(icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
        eye->setText(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    };
    apply(password_, passwordEye_, password);
    apply(confirm_, confirmEye_, confirmation);
}

void DetailsStep::setError(const QString& text, DetailsField field)
{
    // Without the account fields there is no error line, and the message is dropped.
    if (!error_)
        return;
    QWidget* under = nullptr;
    // Picks the field the message will stand under. Errors about the whole form share the place of
    // the confirmation, the last field on the page. If nothing is picked, the line stays where it
    // is and only its text changes.
    switch (field) {
    case DetailsField::fullName:
        under = name_;
        break;
    case DetailsField::email:
        under = email_;
        break;
    case DetailsField::password:
        under = password_;
        break;
    case DetailsField::confirmation:
    case DetailsField::form:
        under = confirm_;
        break;
    }
    // A message about the password's length under "Confirm password" reads
    // as if the confirmation were wrong: the line moves to its field.
    const int at = column_ && under ? column_->indexOf(under) : -1;
    // Skips the move when the line is already in place. After the removal the index has to be read
    // again, because fields below the old place move up by one. Going from the name to the
    // password, the password is at 14 with the line above it and at 13 without, so the line
    // belongs at 14; an insert based on the old index would land at 15, below the hint.
    if (at >= 0 && column_->indexOf(error_) != at + 1) {
        column_->removeWidget(error_);
        column_->insertWidget(column_->indexOf(under) + 1, error_);
    }
    error_->setText(text);
    // An empty text is how the owner clears the error; the hidden line then takes up no room.
    error_->setVisible(!text.isEmpty());
}

// Only the footer reacts; the fields stay editable. The Return handler of the confirmation field
// asks the footer for this same state.
void DetailsStep::setBusy(bool busy)
{
    footer_->setBusy(busy);
}

// Shows the address of an account that already exists, as plain text. Registration has an email
// field instead of this box, so there the call does nothing.
void DetailsStep::setAccountEmail(const QString& email)
{
    if (!accountEmailBox_)
        return;
    accountEmail_->setText(email);
    accountEmailBox_->setVisible(!email.isEmpty());
}

// ---------------------------------------------------------------------------

CurrencyStep::CurrencyStep(SetupFlow flow, Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("currencyStep"));
    footer_ = new StepFooter(QStringLiteral("Next"), actions_.next, actions_.skip, actions_.back, this);
    const Frame frame = buildFrame(this, heading(QStringLiteral("What currency do you use?"), this),
        flow == SetupFlow::registration
            ? QStringLiteral("Used as your default for expenses and splits. You can add others in Settings.")
            : QStringLiteral("Used as your default for expenses, splits and conversions. You can add others in Settings."),
        nullptr, footer_, true);
    QWidget* body = frame.content->parentWidget() ? frame.content->parentWidget() : this;
    frame.content->addWidget(fieldLabel(QStringLiteral("Main currency"), body));
    box_ = new QComboBox(body);
    box_->setObjectName(QStringLiteral("mainCurrencyBox"));
    box_->setAccessibleName(QStringLiteral("Main currency"));
    // Sizes the box for 12 characters plus the icon instead of its longest entry. A long currency
    // name would otherwise widen the page, which has no horizontal scroll bar.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(12);
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box_->setMaxVisibleItems(12);
    // The code travels as item data, and both the change handler and setMainCurrency() work with
    // that, not with the visible line. Filling happens before the signal is connected, because the
    // first item added becomes the current one and would be reported as a choice.
    for (const Currency& c : builtInCurrencies())
        box_->addItem(icon(QStringLiteral("payments")), currencyLine(c), c.code);
    if (flow == SetupFlow::onboarding)
        box_->view()->setTextElideMode(Qt::ElideNone);
    else
        box_->view()->setTextElideMode(Qt::ElideRight);
    // currentIndexChanged() is emitted for changes made in code too, unlike textEdited() on a line
    // edit. `updating_` marks those, and a negative index means that nothing is selected.
    connect(box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || index < 0 || !actions_.changeCurrency)
            return;
        actions_.changeCurrency(box_->itemData(index).toString());
    });
    frame.content->addWidget(box_);
    frame.content->addSpacing(16);
    auto* formatLabel = new QLabel(QStringLiteral("Number format"), body);
    formatLabel->setStyleSheet(QStringLiteral("font-size: 13px;"));
    frame.content->addWidget(formatLabel);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The strings "ukUs" and "european" are what the owner receives and what setNumberFormat()
    // compares against, so each must be spelled the same in both places.
    ukUs_ = new FormatChip(QStringLiteral("1,234.56"), QStringLiteral("UK / US"), [this] {
        if (actions_.changeFormat)
            actions_.changeFormat(QStringLiteral("ukUs"));
    }, body);
    ukUs_->setObjectName(QStringLiteral("formatChip_ukUs"));
    european_ = new FormatChip(QStringLiteral("1.234,56"), QStringLiteral("European"), [this] {
        if (actions_.changeFormat)
            actions_.changeFormat(QStringLiteral("european"));
    }, body);
    european_->setObjectName(QStringLiteral("formatChip_european"));
    chips->addWidget(ukUs_);
    chips->addWidget(european_);
    chips->addStretch(1);
    frame.content->addLayout(chips);
    frame.content->addStretch(1);
}

// findData() returns -1 for a code that is not in the list, and the box then shows no selection.
// The flag is raised only around setCurrentIndex(), so that the owner's value is not reported back
// as the user's choice.
void CurrencyStep::setMainCurrency(const QString& code)
{
    const int index = box_->findData(code);
    if (index == box_->currentIndex())
        return;
    updating_ = true;
    box_->setCurrentIndex(index);
    updating_ = false;
}

// A format that matches neither string leaves both chips unselected.
void CurrencyStep::setNumberFormat(const QString& format)
{
    ukUs_->setSelected(format == QStringLiteral("ukUs"));
    european_->setSelected(format == QStringLiteral("european"));
}

// ---------------------------------------------------------------------------

OtherCurrenciesStep::OtherCurrenciesStep(Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("otherCurrenciesStep"));
    selectAll_ = selectAllButton(this);
    // `allEnabled_` is read when clicked and always belongs to the text that setCurrencies() last
    // showed.
    connect(selectAll_, &QPushButton::clicked, this, [this] { call(allEnabled_ ? actions_.deselectAll : actions_.selectAll); });
    footer_ = new StepFooter(QStringLiteral("Next"), actions_.next, actions_.skip, actions_.back, this);
    const Frame frame = buildFrame(this, heading(QStringLiteral("Other currencies"), this),
        QStringLiteral("Deselect any currencies you never use to keep lists tidy."), selectAll_, footer_, true);
    QWidget* body = frame.content->parentWidget() ? frame.content->parentWidget() : this;
    auto* wrap = new WrapRow(6, body);
    wrap->setObjectName(QStringLiteral("currencyChips"));
    for (const Currency& c : builtInCurrencies()) {
        auto* chip = new FilterChip(c.symbol + u' ' + c.code);
        chip->setObjectName(QStringLiteral("currencyChip_") + c.code);
        // The code is copied, as `c` is a loop reference. The chip pointer is captured too,
        // because the handler has to undo the toggle that the chip has already made by the time
        // clicked() arrives.
        connect(chip, &QAbstractButton::clicked, this, [this, chip, code = c.code] {
            // The chip shows what it was handed, not its own toggling: the
            // screen answers the toggle with the new set.
            chip->setChecked(!chip->isChecked());
            if (actions_.toggle)
                actions_.toggle(code);
        });
        wrap->add(chip);
        chips_[c.code] = chip;
    }
    frame.content->addWidget(wrap);
    frame.content->addStretch(1);
}

// The main currency is shown as selected whether or not it is in `enabled`, and its chip is
// disabled so that it cannot be switched off. With {EUR} enabled and GBP as the main currency both
// are marked, but only EUR reacts to a click.
void OtherCurrenciesStep::setCurrencies(const QStringList& enabled, const QString& mainCurrency)
{
    for (auto& [code, chip] : chips_) {
        const bool selected = code == mainCurrency || enabled.contains(code);
        chip->setChecked(selected);
        chip->setEnabled(code != mainCurrency);
        chip->setAccessibleName(chip->text() + (selected ? QStringLiteral(" (selected)") : QString()));
        chip->update();
    }
    // Compares counts only, so `enabled` should hold no duplicates and should include the main
    // currency. The chips do not need the latter, but the button's wording does.
    allEnabled_ = enabled.size() == int(builtInCurrencies().size());
    selectAll_->setText(allEnabled_ ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
}

// ---------------------------------------------------------------------------

HouseholdStep::HouseholdStep(SetupFlow flow, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("householdStep"));
    // Reads the name when it runs, not when it is made, which is why it can be written before
    // `name_` exists. The footer, the Return key and the inline button each get a copy and so
    // behave alike.
    auto create = [this, c = actions.create] {
        if (c)
            c(name_->text());
    };
    footer_ = new StepFooter(QStringLiteral("Create household"), create, actions.skip, actions.back, this);
    const Frame frame = buildFrame(this, tiledHeading(QStringLiteral("home"), QStringLiteral("Set up your household"), this),
        QStringLiteral("Share shopping lists, recipes and tasks with the people you live with."), nullptr, footer_, true);
    QWidget* body = frame.content->parentWidget() ? frame.content->parentWidget() : this;
    name_ = addField(frame.content, body, QStringLiteral("Household name"), QStringLiteral("home"), QStringLiteral("householdNameField"));
    name_->setPlaceholderText(QStringLiteral("e.g. The Fenwright Household"));
    name_->setInputMethodHints(Qt::ImhPreferUppercase);
    if (actions.nameEdited)
        connect(name_, &QLineEdit::textEdited, this, [a = actions.nameEdited](const QString& t) { a(t); });
    connect(name_, &QLineEdit::returnPressed, this, create);
    // The onboarding flow has a second create button right below the field. It runs the same code
    // as the one in the footer, which is still there.
    if (flow == SetupFlow::onboarding) {
        auto* inline_ = new QPushButton(icon(QStringLiteral("add_home")), QStringLiteral("Create household"), body);
        inline_->setObjectName(QStringLiteral("inlineCreateButton"));
        inline_->setFixedHeight(kMainButtonHeight);
        connect(inline_, &QPushButton::clicked, this, create);
        frame.content->addWidget(inline_);
        frame.content->addSpacing(8);
    }
    auto* note = label(QStringLiteral("You can invite household members from the Household Hub once you're set up."), TextRole::bodySmall, body);
    note->setAlignment(Qt::AlignCenter);
    setTextTone(note, TextTone::muted);
    frame.content->addWidget(note);
    frame.content->addStretch(1);
}

void HouseholdStep::setName(const QString& text)
{
    setTextKeepingCursor(name_, text);
}

// ---------------------------------------------------------------------------

GroupStep::GroupStep(SetupFlow flow, Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    Q_UNUSED(flow);
    setObjectName(QStringLiteral("groupStep"));
    // Takes name and type from the widgets at the moment of the press, so neither has to be kept
    // anywhere else in this step.
    auto create = [this] {
        if (actions_.create)
            actions_.create(name_->text(), static_cast<GroupType>(type_->currentData().toInt()));
    };
    footer_ = new StepFooter(QStringLiteral("Create group"), create, actions_.skip, actions_.back, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the create form and page 1 the list of existing groups. showsList() and
    // setExistingGroups() use these numbers, so the two addWidget() calls below must keep their
    // order.
    forms_ = new QStackedWidget(this);
    outer->addWidget(forms_, 1);

    auto* createForm = new QWidget(forms_);
    createForm->setObjectName(QStringLiteral("groupCreateForm"));
    auto* createFooterSlot = new StepFooter(QString(), {}, {}, {}, createForm);
    // The real footer moves between the two forms; this one only reserves
    // the frame's footer position and is replaced at once.
    const Frame frame = buildFrame(createForm, tiledHeading(QStringLiteral("group"), QStringLiteral("Create your first group"), createForm),
        QStringLiteral("Groups track shared expenses between friends, family or colleagues."), nullptr, createFooterSlot, true);
    // replaceWidget() hands back the layout item of the replaced widget, and the caller has to
    // delete it. That does not delete the widget, hence the separate delete on the next line.
    delete createForm->layout()->replaceWidget(createFooterSlot, footer_);
    delete createFooterSlot;
    footer_->setParent(createForm);
    QWidget* body = frame.content->parentWidget() ? frame.content->parentWidget() : createForm;
    name_ = addField(frame.content, body, QStringLiteral("Group name"), QStringLiteral("group"), QStringLiteral("groupNameField"));
    name_->setPlaceholderText(QStringLiteral("e.g. Thailand 2025"));
    name_->setInputMethodHints(Qt::ImhPreferUppercase);
    if (actions_.nameEdited)
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { actions_.nameEdited(t); });
    connect(name_, &QLineEdit::returnPressed, this, create);
    frame.content->addWidget(fieldLabel(QStringLiteral("Group type"), body));
    type_ = new QComboBox(body);
    type_->setObjectName(QStringLiteral("groupTypeBox"));
    type_->setAccessibleName(QStringLiteral("Group type"));
    type_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const GroupType t : kAllGroupTypes)
        type_->addItem(icon(QStringLiteral("category")), groupTypeDisplayLabel(t), int(t));
    // Connected after the list is filled, as in the currency step, so that the first item becoming
    // current is not taken for a choice. The item data holds the enum value as an int and is cast
    // back here.
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || index < 0 || !actions_.changeType)
            return;
        actions_.changeType(static_cast<GroupType>(type_->itemData(index).toInt()));
    });
    frame.content->addWidget(type_);
    frame.content->addSpacing(12);
    auto* note = label(QStringLiteral("You can add members and expenses from the group once it's created."), TextRole::bodySmall, body);
    note->setAlignment(Qt::AlignCenter);
    setTextTone(note, TextTone::muted);
    frame.content->addWidget(note);
    frame.content->addStretch(1);
    forms_->addWidget(createForm);

    auto* listForm = new QWidget(forms_);
    listForm->setObjectName(QStringLiteral("existingGroupsList"));
    auto* listColumn = new QVBoxLayout(listForm);
    listColumn->setContentsMargins(24, 8, 24, 16);
    listColumn->setSpacing(8);
    QWidget* listHeading = tiledHeading(QStringLiteral("group"), QStringLiteral("Your groups"), listForm);
    // Both forms get their heading from tiledHeading(). Renaming this one leaves a single
    // "stepHeading" in the step, the one on the create form.
    listHeading->findChild<QLabel*>(QStringLiteral("stepHeading"))->setObjectName(QStringLiteral("listHeading"));
    listColumn->addWidget(listHeading);
    listLead_ = label(QString(), TextRole::bodyMedium, listForm);
    listLead_->setObjectName(QStringLiteral("existingGroupsLead"));
    listColumn->addWidget(listLead_);
    // Left empty here; setExistingGroups() clears and refills it. Being a layout of its own, it
    // can be emptied without touching the texts around it.
    listRows_ = new QVBoxLayout;
    listRows_->setSpacing(2);
    listColumn->addLayout(listRows_);
    auto* more = label(QStringLiteral("You can create additional groups at any time from the main screen."), TextRole::bodySmall, listForm);
    setTextTone(more, TextTone::muted);
    listColumn->addWidget(more);
    listColumn->addStretch(1);
    forms_->addWidget(listForm);
    // Preselects a type whatever the order of the list. The setter raises `updating_`, so the
    // owner is not told of it as a user's choice.
    setGroupType(GroupType::trip);
}

void GroupStep::setName(const QString& text)
{
    setTextKeepingCursor(name_, text);
}

// Finds the entry by its item data and changes it under `updating_`, the same pattern as
// setMainCurrency().
void GroupStep::setGroupType(GroupType type)
{
    const int index = type_->findData(int(type));
    if (index == type_->currentIndex())
        return;
    updating_ = true;
    type_->setCurrentIndex(index);
    updating_ = false;
}

bool GroupStep::showsList() const
{
    return forms_->currentIndex() == 1;
}

void GroupStep::setExistingGroups(const QStringList& names)
{
    // Returns early only if the names are the same and the matching form is showing. Right after
    // construction an empty list meets both conditions, as the constructor has already set up the
    // create form and its footer.
    if (names == existing_ && !names.isEmpty() == showsList())
        return;
    existing_ = names;
    // takeAt() passes the layout item to the caller but does not delete the widget in it, so both
    // need a delete. The loop ends when the layout is empty and takeAt() returns null.
    while (QLayoutItem* item = listRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* listForm = forms_->widget(1);
    QWidget* createForm = forms_->widget(0);
    if (names.isEmpty()) {
        forms_->setCurrentIndex(0);
        // The one footer moves to the form being shown. Reparenting a QWidget hides it, so the
        // show() at the end of this branch is needed, and adding it last puts it below the form's
        // stretch.
        footer_->setParent(createForm);
        static_cast<QVBoxLayout*>(createForm->layout())->addWidget(footer_);
        footer_->setLabel(QStringLiteral("Create group"));
        footer_->setMain([this] {
            if (actions_.create)
                actions_.create(name_->text(), static_cast<GroupType>(type_->currentData().toInt()));
        });
        // Skipping makes sense only where there is something to create. This brings back the
        // action that the list form below removes.
        footer_->setSkip(actions_.skip);
        footer_->show();
        return;
    }
    // One name gives "You're already a member of this group:", two or more give "these groups:".
    listLead_->setText(QStringLiteral("You're already a member of ")
        + (names.size() == 1 ? QStringLiteral("this group") : QStringLiteral("these groups")) + u':');
    for (const QString& name : names) {
        auto* row = new QWidget(listForm);
        row->setObjectName(QStringLiteral("existingGroupRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(12);
        h->addWidget(new GlyphIcon(QStringLiteral("group"), 20, GlyphIcon::Tone::primary, row));
        auto* text = label(name, TextRole::bodyLarge, row);
        text->setObjectName(QStringLiteral("existingGroupName"));
        h->addWidget(text, 1);
        listRows_->addWidget(row);
    }
    forms_->setCurrentIndex(1);
    // The same move in the other direction. Here the main button continues instead of creating,
    // and the empty skip action hides the skip button.
    footer_->setParent(listForm);
    static_cast<QVBoxLayout*>(listForm->layout())->addWidget(footer_);
    footer_->setLabel(QStringLiteral("Continue"));
    footer_->setMain(actions_.next);
    footer_->setSkip({});
    footer_->show();
}

// ---------------------------------------------------------------------------

QString householdSummaryText(CreationOutcome outcome)
{
    switch (outcome) {
    // The empty text is not seen, because setSummary() hides the row for this outcome.
    case CreationOutcome::none:
        return {};
    case CreationOutcome::pending:
        return QStringLiteral("Creating household\u2026");
    case CreationOutcome::created:
        return QStringLiteral("Household created");
    case CreationOutcome::failed:
        return QStringLiteral("Household could not be created");
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new outcome is not handled above.
    return {};
}

QString groupSummaryText(CreationOutcome outcome)
{
    switch (outcome) {
    case CreationOutcome::none:
        return {};
    case CreationOutcome::pending:
        return QStringLiteral("Creating first group\u2026");
    case CreationOutcome::created:
        return QStringLiteral("First group created");
    case CreationOutcome::failed:
        return QStringLiteral("First group could not be created");
    }
    // Same reason as in householdSummaryText().
    return {};
}

AllSetStep::AllSetStep(SetupFlow flow, Actions actions, QWidget* parent)
    : QWidget(parent)
    , flow_(flow)
{
    setObjectName(QStringLiteral("allSetStep"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 8, 24, 16);
    outer->setSpacing(8);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("stepBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 4, 0);
    column->setSpacing(8);
    column->addWidget(new GlyphIcon(QStringLiteral("check_circle_outline"), 72, GlyphIcon::Tone::primary, body), 0, Qt::AlignHCenter);
    auto* title = label(QStringLiteral("You're all set!"), TextRole::headlineSmall, body);
    title->setObjectName(QStringLiteral("allSetTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(title);
    auto* lead = label(QStringLiteral("Here's what we've configured for you."), TextRole::bodyMedium, body);
    lead->setAlignment(Qt::AlignCenter);
    setTextTone(lead, TextTone::muted);
    column->addWidget(lead);
    column->addSpacing(8);

    auto* card = new Card(Card::Variant::filled, body);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    // Adds rows in the order of the calls below, which is the order in the card. It captures local
    // variables by reference and is used only within this constructor.
    auto row = [&](const QString& iconName, const QString& name) {
        auto* r = new SummaryRow(iconName, QString(), card);
        r->setObjectName(QStringLiteral("summaryRow_") + name);
        rows->addWidget(r);
        return r;
    };
    name_ = row(QStringLiteral("person"), QStringLiteral("name"));
    // Only registration shows the email. In the other flow the pointer stays unset, and
    // setSummary() tests it before use.
    if (flow == SetupFlow::registration)
        email_ = row(QStringLiteral("email"), QStringLiteral("email"));
    currency_ = row(QStringLiteral("payments"), QStringLiteral("currency"));
    household_ = row(QStringLiteral("home"), QStringLiteral("household"));
    group_ = row(QStringLiteral("group"), QStringLiteral("group"));
    noFeatures_ = row(QStringLiteral("tune"), QStringLiteral("noFeatures"));
    noFeatures_->setText(QStringLiteral("All features hidden \u2014 enable in Settings"));
    featuresCaption_ = new QLabel(QStringLiteral("Features enabled"), card);
    featuresCaption_->setObjectName(QStringLiteral("featuresCaption"));
    featuresCaption_->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600;"));
    rows->addWidget(featuresCaption_);
    featureChips_ = new WrapRow(6, card);
    rows->addWidget(featureChips_);
    column->addWidget(card);
    column->addStretch(1);
    scroll->setWidget(body);
    // Both calls follow setWidget() for the same reason as in buildFrame(): setWidget() turns the
    // body's background filling on.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    if (flow == SetupFlow::registration) {
        back_ = new QPushButton(icon(QStringLiteral("arrow_back")), QStringLiteral("Back"), this);
        back_->setObjectName(QStringLiteral("backButton"));
        setButtonVariant(back_, ButtonVariant::text);
        connect(back_, &QPushButton::clicked, this, [b = actions.back] { call(b); });
        outer->addWidget(back_, 0, Qt::AlignLeft);
    }
    finish_ = new QPushButton(QStringLiteral("Let's go!"), this);
    finish_->setObjectName(QStringLiteral("finishButton"));
    finish_->setFixedHeight(kMainButtonHeight);
    finish_->setCursor(Qt::PointingHandCursor);
    auto* inButton = new QHBoxLayout(finish_);
    inButton->setContentsMargins(0, 0, 0, 0);
    ring_ = new Spinner(finish_, 20);
    ring_->setObjectName(QStringLiteral("busyRing"));
    ring_->setColor(Qt::white);
    ring_->hide();
    inButton->addWidget(ring_, 0, Qt::AlignCenter);
    // The ring doubles as the busy flag. isVisibleTo() tells whether it would show if the button
    // did, so the answer does not depend on the page being on screen, as isVisible() would.
    connect(finish_, &QPushButton::clicked, this, [this, f = actions.finish] {
        if (!ring_->isVisibleTo(finish_))
            call(f);
    });
    outer->addWidget(finish_);
    // Needs every row and the chip area to exist, so it comes last. It leaves the page showing an
    // empty summary with the rows that have no content hidden.
    setSummary({});
}

// Can be called repeatedly, for example as a creation goes from pending to created; each call sets
// the texts and visibility from the new summary alone.
void AllSetStep::setSummary(const SetupSummary& summary)
{
    name_->setText(summary.fullName);
    name_->setVisible(!summary.fullName.isEmpty());
    if (email_)
        email_->setText(summary.email);
    // A code that is not known falls back to the default currency, so this row always has
    // something to show and is not hidden like the others.
    const Currency c = currencyFromCode(summary.mainCurrency).value_or(currencyFromCodeOrDefault(QStringLiteral("GBP")));
    currency_->setText(c.symbol + u' ' + c.code + QStringLiteral(" \u2014 ") + c.name);
    household_->setText(householdSummaryText(summary.household), summary.household == CreationOutcome::failed);
    household_->setVisible(summary.household != CreationOutcome::none);
    group_->setText(groupSummaryText(summary.group), summary.group == CreationOutcome::failed);
    group_->setVisible(summary.group != CreationOutcome::none);
    const bool none = summary.selectedBundles.isEmpty();
    noFeatures_->setVisible(none);
    featuresCaption_->setVisible(!none);
    // Collects the keys in the order of featureBundles(), not in the order they were picked.
    // Choosing the same bundles in another order therefore gives an equal list and does not
    // rebuild the chips. Keys that belong to no bundle drop out.
    QStringList shown;
    for (const FeatureBundle& bundle : featureBundles())
        if (summary.selectedBundles.contains(bundle.key))
            shown << bundle.key;
    // On the first run with nothing selected both lists are empty and equal. The missing object
    // name forces the rebuild all the same, so that the named wrap is in place from then on.
    if (shown != shownBundles_ || !featureChips_->objectName().size()) {
        shownBundles_ = shown;
        // The wrap lays out every child it holds, so a new selection gets a
        // new wrap rather than hidden chips leaving gaps.
        auto* chips = new WrapRow(6, featureChips_->parentWidget());
        chips->setObjectName(QStringLiteral("featureChips"));
        for (const QString& key : shown) {
            // Looked up again by key; the result is used without a null check because `shown`
            // holds only keys that came from featureBundles().
            const FeatureBundle* bundle = featureBundle(key);
            auto* chip = new BundleTag(bundle->icon, bundle->title);
            chip->setObjectName(QStringLiteral("featureChip_") + key);
            chips->add(chip);
        }
        // Deletes the layout item that replaceWidget() returns and then the old wrap itself. The
        // new wrap takes the same place in the card, and the member has to point to it before the
        // visibility is set below.
        delete featureChips_->parentWidget()->layout()->replaceWidget(featureChips_, chips);
        delete featureChips_;
        featureChips_ = chips;
    }
    featureChips_->setVisible(!none);
}

// Showing the ring also makes the finish button's click handler ignore presses. The text is
// emptied so that it does not appear behind the ring. The back button is disabled as well, to keep
// the user on this page while finishing, and exists only in registration.
void AllSetStep::setFinishing(bool finishing)
{
    finish_->setEnabled(!finishing);
    finish_->setText(finishing ? QString() : QStringLiteral("Let's go!"));
    ring_->setVisible(finishing);
    if (back_)
        back_->setEnabled(!finishing);
}

} // namespace orvello
