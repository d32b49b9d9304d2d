#include "app/features/todo/screens/todo_self_export_import_screen.h"

#include "app/shared/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace orvello {

TodoSelfExportImportScreen::TodoSelfExportImportScreen(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderPage(QStringLiteral("TodoSelfExportImportScreen"), QStringLiteral("TodoSelfExportImportScreen"), this));
}

} // namespace orvello
