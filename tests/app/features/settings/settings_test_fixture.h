#pragma once

// A signed-in user on a fresh store, the app's navigator on a shown stack,
// and helpers to push a screen and look at what is on top.

#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/placeholder_page.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QStackedWidget>

#include <algorithm>
#include <memory>
#include <vector>

class SettingsScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        stack_.resize(480, 900);
        stack_.addWidget(new QLabel(QStringLiteral("home")));
        orvello::Navigator::instance().attach(&stack_);
        stack_.show();
        uid_ = signUp(QStringLiteral("dana@example.com")).uid;
    }

    void TearDown() override
    {
        orvello::Navigator::instance().popUntilRoot();
        EXPECT_TRUE(testing_support::waitUntil([this] {
            return std::all_of(pending_.begin(), pending_.end(), [](const auto& p) { return p->done; });
        }));
        orvello::Navigator::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    template <typename Screen>
    Screen* push(Screen* screen)
    {
        pending_.push_back(testing_support::startAwaiting<QVariant>(orvello::Navigator::instance().push(screen)));
        return screen;
    }

    QString userPath() const { return QStringLiteral("users/") + uid_; }
    docstore::Map user() { return read(userPath()); }
    void mergeUser(docstore::Map fields)
    {
        testing_support::await(store().doc(userPath()).set(std::move(fields), docstore::SetOptions::merge()));
    }

    // The page on top: a placeholder by the screen it stands for, a real
    // screen by its object name.
    static QString topName()
    {
        QWidget* top = orvello::Navigator::instance().top();
        return top ? top->objectName() : QString();
    }

    QStackedWidget stack_;
    QString uid_;
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pending_;
};
