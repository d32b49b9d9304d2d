#include "app/app.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

App::App(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("App"));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(QStringLiteral("Orvello"), this);
    title_->setObjectName(QStringLiteral("appTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setPointSize(28);
    title_->setFont(font);
    layout->addWidget(title_);
}

} // namespace orvello
