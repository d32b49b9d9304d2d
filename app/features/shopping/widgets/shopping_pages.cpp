#include "app/features/shopping/widgets/shopping_pages.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

namespace {
const QColor kGrey(0x9E, 0x9E, 0x9E);
}

QWidget* makeShoppingSpinnerPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addWidget(new Spinner(page), 0, Qt::AlignCenter);
    return page;
}

QWidget* makeShoppingEmptyPage(
    const QString& objectName, const QString& iconName, int iconSize, const QString& title, const QString& hint, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(iconLabel(iconName, iconSize, kGrey, page), 0, Qt::AlignCenter);
    auto* heading = new QLabel(title, page);
    setTextStyle(heading, TextRole::titleMedium);
    column->addWidget(heading, 0, Qt::AlignCenter);
    if (!hint.isEmpty()) {
        auto* line = new QLabel(hint, page);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(kGrey)));
        // Given the page's whole width, so a hint that wraps gets the
        // height of all its lines; a centred label keeps its one-line width
        // and loses the lines below the first.
        column->addWidget(line);
    }
    column->addStretch();
    return page;
}

void addToShoppingPage(QWidget* page, QWidget* widget)
{
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    // Before the closing stretch, so the whole stays centred.
    column->insertWidget(column->count() - 1, widget, 0, Qt::AlignCenter);
}

} // namespace orvello
