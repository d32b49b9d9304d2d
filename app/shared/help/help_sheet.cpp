/*
 * Shows a screen's help in a bottom sheet: a heading with a close button, the scrolling sections,
 * and a footer about the app. showHelpSheet builds a HelpSheet and passes it to the bottom sheet,
 * which supplies the frame and the height cap. The sheet makes one tile per section and reads the
 * version before it builds the footer. Colours come from the current theme while the widgets are
 * being built. After that only two things react to the user: the close button, and the support
 * address, which starts a mail in the background.
 */
#include "app/shared/help/help_sheet.h"

#include "app/shared/services/email_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_logo.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/divider.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/device/device_services.h"
#include "platform/links/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>

namespace orvello {

namespace {

using namespace std::chrono_literals;

constexpr double kMaxHeightFraction = 0.85;
const QString kProduct = QStringLiteral("Orvello");
const QString kMaker = QStringLiteral("Pellmar App Development");

// Keeps the alpha channel, which the plain colour name drops: red at alpha 128 becomes
// "#80ff0000". The tinted icon boxes depend on it.
QString colourName(const QColor& c) { return c.name(QColor::HexArgb); }

// Starts from the label's own font, so the family is kept and only size and weight change. The
// size is in pixels, to match the fixed pixel margins around it.
QLabel* textLabel(const QString& text, int pixelSize, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    return label;
}

// The paragraphs of a body: blank lines part them, single line breaks stay
// inside one.
QStringList paragraphsOf(const QString& body)
{
    // "A\nB\n \nC" is split at the line holding one space into "A\nB" and "C". Longer runs of line
    // breaks leave empty or padded parts, which the trimming and the emptiness check below remove.
    static const QRegularExpression blankLine(QStringLiteral("\\n[ \\t]*\\n"));
    QStringList out;
    for (const QString& part : body.split(blankLine)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// Grows with its content, so the sheet is only as tall as it needs (up to
// its cap), and scrolls once the sheet is squeezed below that.
class SectionScroll : public QScrollArea {
public:
    // The content follows the width of the viewport and never scrolls sideways, so long text has
    // to wrap. The minimum height of 0 lets the sheet squeeze this area when it reaches its cap,
    // instead of pushing the footer out.
    explicit SectionScroll(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("helpSections"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMinimumHeight(0);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // A plain scroll area limits its size hint by the font height, which would make a long help
    // start out too short; this one reports the full size of its content.
    QSize sizeHint() const override
    {
        return widget() ? QSize(widget()->sizeHint().width(), widget()->sizeHint().height()) : QSize();
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    // Wrapped text gets taller as it gets narrower, so the height is asked of the content for the
    // width on offer. Content without that dependency answers with its size hint, and an area
    // without content with 0.
    int heightForWidth(int width) const override
    {
        QWidget* w = widget();
        if (!w)
            return 0;
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
};

// Builds one row: the icon in a tinted square on the left, the heading and its paragraphs in a
// column on the right that takes the remaining width.
QWidget* sectionTile(const HelpSection& section, QWidget* parent)
{
    const AppTheme& theme = AppThemes::current();
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("helpSection"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);

    auto* iconBox = iconLabel(section.iconName, 18, theme.colors.primary, tile);
    iconBox->setObjectName(QStringLiteral("helpSectionIcon"));
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    // The style sheet would otherwise reset the glyph's colour.
    iconBox->setStyleSheet(QStringLiteral("color: %1; background-color: %2; border-radius: 8px;")
                               .arg(colourName(theme.colors.primary), colourName(withAlpha(theme.colors.primary, 0.10))));
    // Top alignment keeps the icon beside the heading when the body runs over many lines.
    row->addWidget(iconBox, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = textLabel(section.title, 14, QFont::DemiBold, tile);
    title->setObjectName(QStringLiteral("helpSectionTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    const QString grey = colourName(theme.colors.onSurfaceVariant);
    for (const QString& paragraph : paragraphsOf(section.body)) {
        // Rich text for the line height; the body is the screen's own text,
        // escaped so that a "<" in it is shown as it is.
        QString html = paragraph.toHtmlEscaped();
        // Has to follow the escaping, or the inserted tags would be escaped as well: "a<b" and "c"
        // on two lines become "a&lt;b<br>c".
        html.replace(u'\n', QStringLiteral("<br>"));
        auto* body = new QLabel(tile);
        body->setObjectName(QStringLiteral("helpSectionParagraph"));
        body->setTextFormat(Qt::RichText);
        body->setWordWrap(true);
        // Both values go in with a single arg call, so a "%1" inside the help text is shown as
        // written and not taken for a placeholder.
        body->setText(QStringLiteral("<div style=\"line-height: 140%; color: %1;\">%2</div>").arg(grey, html));
        // The label's text is now markup; the property keeps the paragraph as it was written.
        body->setProperty("plainText", paragraph);
        QFont font = body->font();
        font.setPixelSize(13);
        body->setFont(font);
        column->addWidget(body);
    }
    row->addLayout(column, 1);
    return tile;
}

// Shows the app's logo or, when its image cannot be had, the dashboard glyph from the icon font in
// the same 28 by 28 box. The "fallback" property records which of the two was used.
QLabel* footerLogo(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("helpLogo"));
    logo->setFixedSize(28, 28);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap source = roundedPixmap(appLogoPixmap(), QSize(28, 28), 0);
    if (source.isNull()) {
        logo->setProperty("fallback", true);
        logo->setFont(iconFont(24));
        logo->setText(iconGlyph(QStringLiteral("dashboard")));
        logo->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(AppThemes::current().colors.primary)));
        return logo;
    }
    logo->setProperty("fallback", false);
    logo->setPixmap(source);
    return logo;
}

// The app's version and build number as the platform reports them; each
// absent when empty. The device service reads them from the running
// program, so there is nothing to wait for.
struct VersionInfo {
    std::optional<QString> version;
    std::optional<QString> buildNumber;
};

// Without a device service both fields stay absent. The values are trimmed first, so one made only
// of spaces counts as absent too.
VersionInfo loadVersion()
{
    VersionInfo info;
    const auto device = PlatformServices::get<platform::DeviceServices>(QString::fromLatin1(platform::plugins::kDevice));
    if (!device)
        return info;
    if (const QString v = device->version().trimmed(); !v.isEmpty())
        info.version = v;
    if (const QString b = device->buildNumber().trimmed(); !b.isEmpty())
        info.buildNumber = b;
    return info;
}

class AboutFooter : public QWidget {
public:
    AboutFooter(const VersionInfo& info, QWidget* parent)
        : QWidget(parent)
        , supportAddress_(EmailSettings::current().supportAddress)
    {
        setObjectName(QStringLiteral("helpAboutFooter"));
        const AppTheme& theme = AppThemes::current();
        const QString muted = colourName(theme.colors.onSurfaceVariant);

        auto* layout = new QVBoxLayout(this);
        // No safe-area inset on the desktop: the 20 free below is all.
        layout->setContentsMargins(20, 14, 20, 20);
        layout->setSpacing(8);

        auto* brand = new QHBoxLayout;
        brand->setSpacing(10);
        brand->addWidget(footerLogo(this));
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* product = textLabel(kProduct, 13, QFont::Bold, this);
        product->setObjectName(QStringLiteral("helpProductName"));
        names->addWidget(product);
        auto* maker = textLabel(kMaker, 11, QFont::Normal, this);
        maker->setObjectName(QStringLiteral("helpMakerName"));
        maker->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        names->addWidget(maker);
        brand->addLayout(names, 1);
        layout->addLayout(brand);

        // Without a version no label is added at all, so no empty row or extra spacing is left
        // behind.
        if (const QString line = versionLine(info); !line.isEmpty()) {
            auto* version = textLabel(line, 12, QFont::Normal, this);
            version->setObjectName(QStringLiteral("helpVersion"));
            version->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
            layout->addWidget(version);
        }

        auto* contact = new QHBoxLayout;
        contact->setSpacing(6);
        contact->addWidget(iconLabel(QStringLiteral("email"), 16, theme.colors.primary, this));
        auto* address = new QPushButton(supportAddress_, this);
        address->setObjectName(QStringLiteral("helpSupportAddress"));
        address->setCursor(Qt::PointingHandCursor);
        address->setFlat(true);
        QFont underlined = address->font();
        underlined.setPixelSize(13);
        underlined.setUnderline(true);
        address->setFont(underlined);
        address->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                              "padding: 0; text-align: left; }")
                                   .arg(colourName(theme.colors.primary)));
        connect(address, &QPushButton::clicked, this, [this] { openSupportMail(); });
        contact->addWidget(address);
        contact->addStretch(1);
        layout->addLayout(contact);

        // The year is taken in local time: at 23:30 UTC on 31 December, a user one hour ahead
        // already sees the new year.
        auto* rights = textLabel(QStringLiteral("© %1 %2. All rights reserved.")
                                     .arg(QString::number(Clock::now().toLocalTime().date().year()), kMaker),
            11, QFont::Normal, this);
        rights->setObjectName(QStringLiteral("helpRights"));
        rights->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        layout->addWidget(rights);
    }

    // "Version X" and, with a build number, "  •  Build N"; nothing
    // without a version, whatever the build number.
    static QString versionLine(const VersionInfo& info)
    {
        if (!info.version)
            return {};
        QString line = QStringLiteral("Version ") + *info.version;
        if (info.buildNumber)
            line += QStringLiteral("  •  Build ") + *info.buildNumber;
        return line;
    }

private:
    // The subject is percent-encoded by hand, its spaces as %20 and the dash as its UTF-8 bytes,
    // and strict mode then takes the query as already encoded. The launch runs in the background,
    // so the click returns at once.
    void openSupportMail()
    {
        QUrl url(QStringLiteral("mailto:") + supportAddress_);
        url.setQuery(QStringLiteral("subject=")
                + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Orvello — Support"))),
            QUrl::StrictMode);
        runInBackground(launchMail(url, QPointer<QWidget>(this)), QString());
    }

    // Failures are caught here: the banner is the person's answer to them.
    static QCoro::Task<> launchMail(QUrl url, QPointer<QWidget> shown)
    {
        bool opened = false;
        try {
            const auto launcher
                = PlatformServices::get<platform::UrlLauncher>(QString::fromLatin1(platform::plugins::kUrlLauncher));
            // Thrown inside the try block so that a missing link handler takes the same path as a
            // failed launch: logged, then the banner.
            if (!launcher)
                throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no link handler"));
            co_await launcher->launch(url);
            opened = true;
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"HelpSheet.openSupportMail", e);
        }
        // The guarded pointer is null once the footer is gone, so a failure that arrives after the
        // sheet was closed is logged but shows no banner.
        if (!opened && shown)
            BannerQueue::instance().show(QStringLiteral("Could not open email client"), 4000ms);
    }

    QString supportAddress_;
};

// The content of the sheet, built completely in the constructor. The sections are only read there
// and their strings copied into labels, so no reference to the list is kept.
class HelpSheet : public QWidget {
public:
    HelpSheet(const QString& title, const std::vector<HelpSection>& sections)
    {
        setObjectName(QStringLiteral("helpSheet"));
        const AppTheme& theme = AppThemes::current();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto* heading = new QHBoxLayout;
        heading->setContentsMargins(20, 0, 12, 8);
        heading->setSpacing(10);
        heading->addWidget(iconLabel(QStringLiteral("help_outline"), 22, theme.colors.primary, this));
        auto* titleLabel = textLabel(title + QStringLiteral(" — Help"), 17, QFont::Bold, this);
        titleLabel->setObjectName(QStringLiteral("helpTitle"));
        titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.colors.primary)));
        heading->addWidget(titleLabel, 1);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("helpClose"));
        close->setIcon(icon(QStringLiteral("close")));
        close->setIconSize(QSize(22, 22));
        close->setToolTip(QStringLiteral("Close"));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        // The surrounding sheet is looked up at the click because it does not exist yet while this
        // constructor runs; outside a bottom sheet the button does nothing.
        connect(close, &QToolButton::clicked, this, [this] {
            if (BottomSheet* sheet = BottomSheet::of(this))
                sheet->dismiss();
        });
        heading->addWidget(close);
        layout->addLayout(heading);
        layout->addWidget(new Divider(this));

        auto* scroll = new SectionScroll(this);
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("helpSectionList"));
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        // Dividers go between sections only, so three sections get two.
        for (size_t i = 0; i < sections.size(); ++i) {
            if (i > 0)
                listLayout->addWidget(new Divider(list));
            listLayout->addWidget(sectionTile(sections[i], list));
        }
        // The list is handed over after its layout has been set and filled; a scroll area does not
        // show a widget whose layout is added later.
        scroll->setWidget(list);
        // Only the scroll area stretches, so heading and footer keep their height and the sections
        // give way when space is short.
        layout->addWidget(scroll, 1);
        if (sections.empty())
            scroll->hide();

        layout->addWidget(new Divider(this));
        layout->addWidget(new AboutFooter(loadVersion(), this));
    }
};

} // namespace

// The sheet is opened over the whole window that holds the context widget, not just over that
// widget; a null context passes a null host on. The content is created without a parent and given
// to the bottom sheet.
void showHelpSheet(QWidget* context, const QString& title, std::vector<HelpSection> sections)
{
    BottomSheet::Options options;
    options.maxHeightFraction = kMaxHeightFraction;
    options.cornerRadius = 20;
    QWidget* host = context ? context->window() : nullptr;
    BottomSheet::open(new HelpSheet(title, sections), options, host);
}

} // namespace orvello
