#include "app/features/auth/registration_wizard_page.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

RegistrationPageBuilder& builder()
{
    static RegistrationPageBuilder b;
    return b;
}

QWidget* placeholderPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("registrationWizardPlaceholder"));
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, 24);

    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(icon(QStringLiteral("arrow_back")));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    QObject::connect(back, &QToolButton::clicked, page, [page] { Navigator::instance().close(page); });
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch(1);

    auto* title = new QLabel(QStringLiteral("Registration wizard"), page);
    title->setAlignment(Qt::AlignCenter);
    setTextStyle(title, TextRole::headlineSmall);
    layout->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Creating an account is not available in this build yet."), page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    setTextStyle(text, TextRole::bodyMedium);
    setTextTone(text, TextTone::muted);
    layout->addWidget(text);
    layout->addStretch(2);
    return page;
}

} // namespace

void setRegistrationWizardBuilder(RegistrationPageBuilder b)
{
    builder() = std::move(b);
}

QWidget* buildRegistrationWizardPage()
{
    if (builder())
        if (QWidget* page = builder()())
            return page;
    return placeholderPage();
}

} // namespace orvello
