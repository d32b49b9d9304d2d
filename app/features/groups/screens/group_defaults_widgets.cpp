/*
 * Supplies what the group defaults screens have in common: the kind badge, the save button, the
 * page frame and the routine that runs a save. A screen constructs the page, adds its rows, ends
 * them with finishRows() and uses setLoaded() to switch between the ring and the list. The
 * constructor hides neither of the two, so setLoaded() belongs before the first show. A failed
 * save ends in a log entry and a banner, and the caller only sees false.
 */
#include "app/features/groups/screens/group_defaults_widgets.h"

#include "app/shared/models/group_type_display.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {
constexpr int kBadgeSize = 40;
constexpr int kSpinnerSize = 20;
const QString kSaveText = QStringLiteral("Save changes");
} // namespace

QLabel* groupTypeBadge(GroupType type, QWidget* parent, bool muted)
{
    const AppTheme& theme = AppThemes::current();
    const QColor tone = muted ? theme.colors.onSurfaceVariant : theme.colors.primary;
    auto* badge = iconLabel(groupTypeIconName(type), 22, tone, parent);
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    // A radius of half the side, 40 / 2 = 20, turns the square label into a circle. The fill is
    // the icon's own tone at 12% opacity, so both change together when muted.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                             .arg(cssColor(withAlpha(tone, 0.12)))
                             .arg(kBadgeSize / 2));
    return badge;
}

// The ring is a plain child outside any layout, which is why resizeEvent() has to place it.
SaveChangesButton::SaveChangesButton(QWidget* parent)
    : QPushButton(kSaveText, parent)
    , spinner_(new Spinner(this, kSpinnerSize))
{
    setObjectName(QStringLiteral("saveChanges"));
    setMinimumHeight(44);
    spinner_->hide();
}

void SaveChangesButton::setSaving(bool saving)
{
    saving_ = saving;
    // The text is emptied so that the ring does not lie over it. The enabled state is left alone
    // here; blocking a second click is up to the caller.
    setText(saving ? QString() : kSaveText);
    spinner_->setVisible(saving);
}

void SaveChangesButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // Centres the ring: on a button of 300 by 44 it lands at (140, 12).
    spinner_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

QCoro::Task<bool> saveDefaults(std::function<QCoro::Task<>()> write, QString where, QString savedText, QPointer<QObject> screen)
{
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a signed-out user takes the same log and banner path as a
        // failed write.
        if (signedInUserId().isEmpty())
            throw NoUserLoggedInError(QStringLiteral("nobody is signed in"));
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log::logFailure(log::ui(), where, failure);
        BannerQueue::instance().show(QStringLiteral("Error saving defaults: ") + log::describe(failure));
        co_return false;
    }
    // The pointer is null if the screen was destroyed during the write. Only the banner is dropped
    // then; the result is still true.
    if (screen)
        BannerQueue::instance().show(savedText, std::chrono::seconds(4));
    co_return true;
}

DefaultsPage::DefaultsPage(QWidget* screen, const QString& title, std::vector<HelpSection> help, const QString& intro)
{
    layout_ = new QVBoxLayout(screen);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    AppHeaderOptions options;
    options.title = title;
    options.helpSections = std::move(help);
    layout_->addWidget(new AppHeader(std::move(options), screen));

    loading_ = new Spinner(screen);
    // The layout's items are 0 header, 1 stretch, 2 ring, 3 list, 4 stretch, 5 button box.
    // setLoaded() addresses the stretches by number, so an item inserted before them shifts those
    // indexes.
    layout_->addStretch(1);
    layout_->addWidget(loading_, 0, Qt::AlignCenter);

    auto* scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = scroll;
    rows_ = new QWidget(scroll);
    column_ = new QVBoxLayout(rows_);
    column_->setContentsMargins(0, 12, 0, 12);
    column_->setSpacing(0);
    auto* introLabel = new QLabel(intro, rows_);
    introLabel->setWordWrap(true);
    introLabel->setContentsMargins(16, 0, 16, 8);
    setTextStyle(introLabel, TextRole::bodyMedium);
    setTextTone(introLabel, TextTone::muted);
    column_->addWidget(introLabel);
    column_->addWidget(new Divider(rows_));
    scroll->setWidget(boundedColumn(rows_, PageWidth::Form));
    layout_->addWidget(scroll, 1);
    layout_->addStretch(1);

    auto* bottomBox = new QWidget(screen);
    auto* bottom = new QVBoxLayout(bottomBox);
    bottom->setContentsMargins(16, 8, 16, 16);
    save_ = new SaveChangesButton(bottomBox);
    bottom->addWidget(save_);
    layout_->addWidget(boundedColumn(bottomBox, PageWidth::Form, screen));
}

void DefaultsPage::addRow(QWidget* row)
{
    column_->addWidget(row);
}

void DefaultsPage::finishRows()
{
    // Keeps the rows at the top. A row added after this would end up below the stretch.
    column_->addStretch(1);
}

void DefaultsPage::setLoaded(bool loaded)
{
    loading_->setVisible(!loaded);
    content_->setVisible(loaded);
    // The stretches around the ring centre it; once loaded the list fills
    // the screen instead.
    layout_->setStretch(1, loaded ? 0 : 1);
    layout_->setStretch(4, loaded ? 0 : 1);
    // The button's box goes too, so that no empty band of its margins stays.
    save_->parentWidget()->setVisible(loaded);
}

} // namespace orvello
