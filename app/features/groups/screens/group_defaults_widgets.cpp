#include "app/features/groups/screens/group_defaults_widgets.h"

#include "app/features/groups/models/group_type_display.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>

namespace orvello {

namespace {
constexpr int kBadgeSize = 40;
constexpr int kSpinnerSize = 20;
const QString kSaveText = QStringLiteral("Save changes");
} // namespace

QLabel* groupTypeBadge(GroupType type, QWidget* parent)
{
    const AppTheme& theme = AppThemes::current();
    auto* badge = iconLabel(groupTypeIconName(type), 22, theme.colors.primary, parent);
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                             .arg(cssColor(withAlpha(theme.colors.primary, 0.12)))
                             .arg(kBadgeSize / 2));
    return badge;
}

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
    setText(saving ? QString() : kSaveText);
    spinner_->setVisible(saving);
}

void SaveChangesButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    spinner_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

} // namespace orvello
