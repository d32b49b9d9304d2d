/*
 * Builds the import screen's three tabs and mirrors a state object into them. Edits and clicks go
 * to the state, and its signals come back to set the widgets from its values. As both directions
 * are wired, the round trip ends where a setter finds its value unchanged. All tabs must be built
 * before the first refresh, which touches widgets of the web, photo and paste tabs alike. Two
 * private widgets paint the picked picture and the start of the recognised text.
 */
#include "app/features/cookbook/screens/recipe_nlp_import_screen.h"
#include "app/shared/utils/cover_fit.h"

#include "app/features/cookbook/screens/recipe_nlp_import_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kPictureHeight = 200;
constexpr int kPictureRadius = 12;
constexpr int kExtractedMaxLines = 10;

// The picked picture across the tab's width, cropped to fill its fixed
// height, with rounded corners.
class ImportPicture : public QWidget {
public:
    explicit ImportPicture(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(kPictureHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setPicture(const std::optional<QByteArray>& bytes)
    {
        // refresh() hands over the picture on every state change, so equal bytes return early and
        // an image is decoded only when it differs.
        if (bytes == bytes_)
            return;
        bytes_ = bytes;
        // Reset first, so that with no bytes the pixmap stays null and the former picture is gone.
        pixmap_ = QPixmap();
        if (bytes_)
            pixmap_.loadFromData(*bytes_);
        update();
    }
    bool hasPicture() const { return !pixmap_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kPictureRadius, kPictureRadius);
        // The clip is set before either way of filling, so the plain background gets the same
        // rounded corners as a picture.
        painter.setClipPath(clip);
        // Bytes that cannot be decoded end here too: refresh() shows the widget whenever bytes are
        // present, and it then paints a plain panel.
        if (pixmap_.isNull()) {
            painter.fillRect(rect(), AppThemes::current().colors.surfaceContainerHigh);
            return;
        }
        // The source is the whole pixmap, so nothing is cut from the image beforehand; whatever
        // the fitted rectangle puts outside the widget falls to the clip.
        painter.drawPixmap(coverFitRect(pixmap_.size(), QRectF(rect())), pixmap_, QRectF(pixmap_.rect()));
    }

private:
    std::optional<QByteArray> bytes_;
    QPixmap pixmap_;
};

// Wrapped text that stops after a number of lines, the last one cut with
// an ellipsis when more follows.
class LineLimitedText : public QWidget {
public:
    LineLimitedText(int maxLines, QWidget* parent)
        : QWidget(parent)
        , maxLines_(maxLines)
    {
        // Tells layouts that the height follows from the width, in line with hasHeightForWidth()
        // below.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        // A new text may wrap to another number of lines, so the layout has to measure again;
        // update() alone would repaint at the old height.
        updateGeometry();
        update();
    }
    QString text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    // Measures by making the very lines that paintEvent() draws, so the height and the drawing
    // agree. Three lines at a spacing of 16 with margins of 10 above and below give 68.
    int heightForWidth(int width) const override
    {
        const QMarginsF m = contentsMargins().toMarginsF();
        return int(std::ceil(lines(width - m.left() - m.right()).size() * fontMetrics().lineSpacing() + m.top() + m.bottom()));
    }
    // The hint assumes a width of 200, since the real one is not known yet; a layout that honours
    // height-for-width asks again with the actual width.
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(40, fontMetrics().lineSpacing()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // The contents rectangle leaves out the same margins that heightForWidth() subtracts, so
        // the text wraps here exactly as it was measured.
        const QRect area = contentsRect();
        // drawText() places text by its baseline, which lies one ascent below the top of the line.
        int y = area.top() + fontMetrics().ascent();
        for (const QString& line : lines(area.width())) {
            painter.drawText(area.left(), y, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // The lines as drawn at `width`: each paragraph wrapped, at most
    // maxLines_, the last cut when text is left over.
    QStringList lines(qreal width) const
    {
        QStringList out;
        // Without room there are no lines, and heightForWidth() then returns the vertical margins
        // alone.
        if (width <= 0)
            return out;
        const QStringList paragraphs = text_.split(u'\n');
        bool more = false;
        for (qsizetype p = 0; p < paragraphs.size() && !more; ++p) {
            QTextLayout layout(paragraphs[p], font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width decides where the line breaks, so it must be set before the start and
                // length are read below.
                line.setLineWidth(width);
                // A line beyond the limit is not kept, only noted, so that the last kept one gets
                // the ellipsis.
                if (out.size() == maxLines_) {
                    more = true;
                    break;
                }
                out << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
            // A blank line of the text takes up a line of the box; if the layout made none for the
            // empty paragraph, an empty string stands in.
            if (paragraphs[p].isEmpty() && out.size() < maxLines_ && layout.lineCount() == 0)
                out << QString();
            // The limit may be reached just as a paragraph ends, where the loop above sees nothing
            // left over. With a limit of 10, ten one-line paragraphs stay whole, while an eleventh
            // sets the flag and the tenth gets the ellipsis.
            if (out.size() == maxLines_ && p + 1 < paragraphs.size())
                more = true;
        }
        // The ellipsis is added before eliding because a short last line fits the width, and
        // elidedText() would return it without any sign of the cut. If the line with the ellipsis
        // is too wide, it is shortened to fit.
        if (more && !out.isEmpty())
            out.last() = fontMetrics().elidedText(out.last() + u"\u2026"_s, Qt::ElideRight, int(width));
        return out;
    }

    int maxLines_;
    QString text_;
};

QPushButton* importButton(const QString& iconName, const QString& text, ButtonVariant variant, const QString& name,
    QWidget* parent)
{
    // The icon in the colour of the button's text.
    const ColorScheme& colors = AppThemes::current().colors;
    // The icon is made in one fixed colour: onPrimary for a filled button, primary for the other
    // variants.
    const QColor iconColor = variant == ButtonVariant::filled ? colors.onPrimary : colors.primary;
    auto* button = new QPushButton(icon(iconName, iconColor), text, parent);
    button->setObjectName(name);
    setButtonVariant(button, variant);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* greySmallText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Lets the long sentences on the tabs break instead of forcing the page wide.
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

// A site known to work; it does nothing when clicked.
QLabel* tipChip(const QString& text, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(u"importTipChip"_s);
    setTextStyle(chip, TextRole::labelSmall);
    // The selector goes by the object name set above, so the two must stay the same. The first
    // argument fills the background, the second colours the text.
    chip->setStyleSheet(u"QLabel#importTipChip { background: %1; color: %2; border-radius: 8px; padding: 3px 10px; }"_s.arg(
        cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
    return chip;
}

} // namespace

// The state is a child of the screen and goes with it. The widgets are built before the state's
// signals are connected, so no refresh meets a half-built screen; the closing refresh() then
// brings the widgets to the state's starting values.
RecipeNlpImportScreen::RecipeNlpImportScreen(std::optional<RecipeRepository> repo, bool isCocktail, QWidget* parent)
    : QWidget(parent)
    , state_(new RecipeNlpImportState(std::move(repo), isCocktail, this))
{
    setObjectName(u"RecipeNlpImportScreen"_s);
    state_->setPickerParent(this);
    build();
    connect(state_, &RecipeNlpImportState::changed, this, &RecipeNlpImportScreen::refresh);
    connect(state_, &RecipeNlpImportState::textsChanged, this, &RecipeNlpImportScreen::refreshTexts);
    // After a click the bar already stands on this index, so only the page moves. When code calls
    // setTab(), both move; the bar then reports back to the state, which finds the same tab and
    // stays silent.
    connect(state_, &RecipeNlpImportState::tabChanged, this, [this](int tab) {
        tabs_->setCurrentIndex(tab);
        pages_->setCurrentIndex(tab);
    });
    refresh();
}

RecipeNlpImportScreen::~RecipeNlpImportScreen() = default;

void RecipeNlpImportScreen::build()
{
    tabs_ = new QTabBar;
    tabs_->setObjectName(u"recipeImportTabs"_s);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setElideMode(Qt::ElideRight);
    // In the header's tab text colour: the icons stand on its dark band.
    const QColor onHeader(255, 255, 255, 220);
    tabs_->addTab(icon(u"text_fields"_s, onHeader), u"Paste text"_s);
    tabs_->addTab(icon(u"link"_s, onHeader), u"Web URL"_s);
    tabs_->addTab(icon(u"photo_camera"_s, onHeader), u"Image / Camera"_s);
    // The index is cast straight to the enum, so the tabs above must be added in its order: 0
    // paste, 1 web, 2 photo.
    connect(tabs_, &QTabBar::currentChanged, this,
        [this](int index) { state_->setTab(static_cast<RecipeNlpImportState::Tab>(index)); });

    AppHeaderOptions options;
    options.title = u"Import Recipe"_s;
    options.bottom = tabs_;
    options.helpSections = RecipeNlpImportState::helpSections();
    header_ = new AppHeader(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(u"recipeImportPages"_s);
    // The stretch gives the pages all the height that the header leaves.
    layout->addWidget(pages_, 1);
    // The pages follow the same order as the tabs, because one index selects both.
    pages_->addWidget(buildPasteTab());
    pages_->addWidget(buildWebTab());
    pages_->addWidget(buildPhotoTab());
    pages_->setCurrentIndex(state_->tab());
}

// Unlike the other two tabs this one is not built as a scroll page: the text editor scrolls its
// own content and stretches over the height that the row of buttons leaves.
QWidget* RecipeNlpImportScreen::buildPasteTab()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    paste_ = new QPlainTextEdit(inner);
    paste_->setObjectName(u"recipeImportPaste"_s);
    paste_->setPlaceholderText(RecipeNlpImportState::pasteHint());
    setTextStyle(paste_, TextRole::bodyMedium);
    // Every edit goes to the state, whose textsChanged leads back to refreshTexts(); the two texts
    // are equal by then, so the field is left alone.
    connect(paste_, &QPlainTextEdit::textChanged, this, [this] { state_->setPasteText(paste_->toPlainText()); });
    column->addWidget(paste_, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    loadTemplate_ = importButton(
        u"content_copy"_s, u"Load template"_s, ButtonVariant::outlined, u"recipeImportLoadTemplate"_s, inner);
    connect(loadTemplate_, &QPushButton::clicked, this, [this] { state_->loadTemplate(); });
    row->addWidget(loadTemplate_, 1);
    parse_ = importButton(u"auto_fix_high"_s, u"Parse Recipe"_s, ButtonVariant::filled, u"recipeImportParse"_s, inner);
    // A click handler cannot wait for the coroutine, so the task is handed on together with a
    // label and the recipes log.
    connect(parse_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->parseText(), u"RecipeNlpImportScreen._parseText"_s, log::recipes());
    });
    row->addWidget(parse_, 1);
    column->addLayout(row);
    return boundedColumn(inner, PageWidth::Form);
}

QWidget* RecipeNlpImportScreen::buildWebTab()
{
    auto* tab = new QWidget;
    const ScrollPage page = makeScrollPage(tab, QMargins(16, 16, 16, 24), 12, PageWidth::Form);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    column->addWidget(greySmallText(u"Enter the URL of a recipe page. The app will attempt to extract the recipe "
                                    u"automatically using structured data."_s,
        content));

    // The field and its error label get a column of their own with a spacing of 4, which keeps the
    // message close under the address.
    auto* field = new QWidget(content);
    auto* fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(4);
    address_ = new QLineEdit(field);
    address_->setObjectName(u"recipeImportAddress"_s);
    address_->addAction(icon(u"link"_s), QLineEdit::LeadingPosition);
    address_->setPlaceholderText(u"https://www.example.com/recipes/lemon-drizzle-cake"_s);
    // Hints for on-screen keyboards: word prediction or an automatic capital would spoil an
    // address.
    address_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    address_->setClearButtonEnabled(true);
    connect(address_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->setAddress(text); });
    // Enter starts the same task as the button below; the guard against a second run sits in
    // fetchUrl(), not here.
    connect(address_, &QLineEdit::returnPressed, this, [this] {
        runInBackground(state_->fetchUrl(), u"RecipeNlpImportScreen._fetchUrl"_s, log::recipes());
    });
    fieldColumn->addWidget(address_);
    addressError_ = new QLabel(field);
    addressError_->setObjectName(u"recipeImportAddressError"_s);
    addressError_->setWordWrap(true);
    setTextStyle(addressError_, TextRole::bodySmall);
    setTextTone(addressError_, TextTone::error);
    fieldColumn->addWidget(addressError_);
    column->addWidget(field);

    auto* action = new QWidget(content);
    auto* actionRow = new QHBoxLayout(action);
    actionRow->setContentsMargins(0, 0, 0, 0);
    // The doubled ampersand shows as a single one; alone it would mark the next character as a
    // keyboard shortcut.
    fetch_ = importButton(u"download"_s, u"Fetch && Parse"_s, ButtonVariant::filled, u"recipeImportFetch"_s, action);
    connect(fetch_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->fetchUrl(), u"RecipeNlpImportScreen._fetchUrl"_s, log::recipes());
    });
    actionRow->addWidget(fetch_, 1);
    fetchSpinner_ = new Spinner(action, 28);
    fetchSpinner_->setObjectName(u"recipeImportFetching"_s);
    // The button and the spinner share this row, and refresh() shows exactly one of them,
    // depending on whether the state is busy.
    actionRow->addWidget(fetchSpinner_, 1, Qt::AlignHCenter);
    column->addWidget(action);

    auto* tips = new WrapRow(6, content);
    tips->setObjectName(u"recipeImportTips"_s);
    for (const QString& site : {u"BBC Good Food"_s, u"Allrecipes"_s, u"Serious Eats"_s, u"Delicious"_s,
             u"Most recipe sites with structured data"_s})
        tips->add(tipChip(site, tips));
    column->addWidget(tips);
    // Takes up the spare height, so the widgets above stay together at the top.
    column->addStretch(1);
    return tab;
}

QWidget* RecipeNlpImportScreen::buildPhotoTab()
{
    auto* tab = new QWidget;
    const ScrollPage page = makeScrollPage(tab, QMargins(16, 16, 16, 24), 12, PageWidth::Form);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    column->addWidget(greySmallText(
        u"Take a photo or pick an image of a printed/handwritten recipe. Text is extracted on-device."_s, content));

    auto* buttons = new QWidget(content);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    camera_ = importButton(u"photo_camera"_s, u"Camera"_s, ButtonVariant::outlined, u"recipeImportCamera"_s, buttons);
    // Without a camera the button stays in place but disabled, and the tooltip gives the reason.
    // The check runs once, while the tab is built.
    if (!cameraAvailable()) {
        camera_->setEnabled(false);
        camera_->setToolTip(u"No camera found on this computer"_s);
    }
    connect(camera_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->pickImage(ImageSource::camera), u"RecipeNlpImportScreen._pickImage"_s, log::recipes());
    });
    row->addWidget(camera_, 1);
    gallery_ = importButton(u"photo_library"_s, u"Gallery"_s, ButtonVariant::outlined, u"recipeImportGallery"_s, buttons);
    connect(gallery_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->pickImage(ImageSource::gallery), u"RecipeNlpImportScreen._pickImage"_s, log::recipes());
    });
    row->addWidget(gallery_, 1);
    column->addWidget(buttons);

    // Holds no picture at first; refresh() keeps it hidden until the state has one.
    picture_ = new ImportPicture(content);
    picture_->setObjectName(u"recipeImportPicture"_s);
    column->addWidget(picture_);

    // The spinner and its text sit in one widget, so refresh() can show or hide both with a single
    // call.
    recognising_ = new QWidget(content);
    recognising_->setObjectName(u"recipeImportRecognising"_s);
    auto* busyRow = new QHBoxLayout(recognising_);
    busyRow->setContentsMargins(0, 4, 0, 4);
    busyRow->setSpacing(8);
    busyRow->addWidget(new Spinner(recognising_, 18));
    auto* busyText = new QLabel(u"Recognising text\u2026"_s, recognising_);
    setTextStyle(busyText, TextRole::bodyMedium);
    busyRow->addWidget(busyText, 1);
    column->addWidget(recognising_);

    extractedHeading_ = new QLabel(u"Extracted text:"_s, content);
    extractedHeading_->setObjectName(u"recipeImportExtractedHeading"_s);
    setTextStyle(extractedHeading_, TextRole::titleSmall);
    setTextTone(extractedHeading_, TextTone::muted);
    // The theme's style sheet sets the weight of each text style; this one
    // heading is bolder than its style.
    extractedHeading_->setStyleSheet(u"font-weight: bold;"_s);
    column->addWidget(extractedHeading_);

    auto* box = new LineLimitedText(kExtractedMaxLines, content);
    box->setObjectName(u"recipeImportExtracted"_s);
    // paintEvent() draws only the text, so this attribute is what has the style sheet's background
    // painted beneath it.
    box->setAttribute(Qt::WA_StyledBackground, true);
    const ColorScheme& colors = AppThemes::current().colors;
    box->setStyleSheet(u"#recipeImportExtracted { background: %1; border-radius: 8px; }"_s.arg(
        cssColor(colors.surfaceContainerHigh)));
    // These margins act as padding: measuring adds them and painting stays inside them. Ten lines
    // at a spacing of 16 make a box 180 high.
    box->setContentsMargins(12, 10, 12, 10);
    setTextStyle(box, TextRole::bodySmall);
    extracted_ = box;
    column->addWidget(extracted_);
    column->addStretch(1);
    return tab;
}

// Writes a text back only where it differs. setPlainText() puts the cursor at the start and drops
// the undo history, so without the check each keystroke would return from the state and disturb
// the typing. A real difference, such as a loaded template or the clearing after an import, does
// set the field; the field then reports the same text to the state, which ignores it.
void RecipeNlpImportScreen::refreshTexts()
{
    if (paste_->toPlainText() != state_->pasteText())
        paste_->setPlainText(state_->pasteText());
    if (address_->text() != state_->address())
        address_->setText(state_->address());
}

// Sets the widgets from the state's current values rather than from what changed, so it can run at
// any time once build() is done, and running it twice gives the same result.
void RecipeNlpImportScreen::refresh()
{
    refreshTexts();
    const std::optional<QString>& error = state_->errorText();
    addressError_->setText(error.value_or(QString()));
    // Hidden and not merely emptied, so that no blank line stays under the field.
    addressError_->setVisible(error.has_value());
    fetch_->setVisible(!state_->busy());
    fetchSpinner_->setVisible(state_->busy());

    // The cast holds because buildPhotoTab() puts an ImportPicture in this member. The member has
    // the plain type since the class is known to this source file alone; the same goes for
    // extracted_ and LineLimitedText.
    static_cast<ImportPicture*>(picture_)->setPicture(state_->pickedImage());
    picture_->setVisible(state_->pickedImage().has_value());
    recognising_->setVisible(state_->recognising());
    const std::optional<QString>& text = state_->recognisedText();
    // A recognised text of nothing but white space counts as none, so the heading and the box stay
    // hidden.
    const bool showText = text && !text->trimmed().isEmpty();
    // Trimmed so that blank lines at the start do not use up the limited number of lines.
    static_cast<LineLimitedText*>(extracted_)->setText(showText ? text->trimmed() : QString());
    extractedHeading_->setVisible(showText);
    extracted_->setVisible(showText);
}

} // namespace orvello
