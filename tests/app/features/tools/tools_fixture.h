/*
 * Shared support for tests that work on Alice's stored tool layout and on the app's dialogs. The
 * fixture writes her profile before signing her in; storeLayout then writes the two layout fields,
 * and stored reads one back from the same user document. ToolsDialogs catches dialogs for as long
 * as it lives, and its callback can end one with pressDialogButton.
 */
#pragma once

#include "app/app_live_counts.h"
#include "app/shared/widgets/app_dialog.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

#include <QPushButton>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

inline QStringList toolIds(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

inline void pressDialogButton(orvello::AppDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Every dialog shown meanwhile goes to `answer` instead of the screen.
class ToolsDialogs {
public:
    explicit ToolsDialogs(std::function<void(orvello::AppDialog&)> answer)
    {
        // The responder captures this, so the object must stay where it was built until its
        // destructor clears the responder. Title and message are noted before the answer runs, as
        // the answer may close the dialog.
        orvello::setAppDialogResponder([this, answer](orvello::AppDialog& dialog) {
            titles << dialog.title();
            messages << (dialog.messageLabel() ? dialog.messageLabel()->text() : QString());
            answer(dialog);
        });
    }
    ~ToolsDialogs() { orvello::setAppDialogResponder({}); }
    QStringList titles;
    QStringList messages;
};

// Alice signed in, with her profile as the registration left it; her
// layout fields are written as other writers (the onboarding) store them.
class ToolsTest : public TwoAccountsTest {
protected:
    void SetUp() override
    {
        TwoAccountsTest::SetUp();
        orvello::registerAppLiveCounts();
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("alice@example.com");
        me[QStringLiteral("displayName")] = QStringLiteral("Alice");
        put(userPath(), me);
        signInAsAlice();
    }

    QString userPath() const { return QStringLiteral("users/") + alice_; }

    // An unset argument leaves its field as it is, because the write is a merge, while an empty
    // list is written as an empty list. stored keeps the same two cases apart.
    void storeLayout(const std::optional<QStringList>& order, const std::optional<QStringList>& hidden)
    {
        docstore::Map fields;
        if (order)
            fields[QStringLiteral("myToolsOrder")] = testing_support::textList(*order);
        if (hidden)
            fields[QStringLiteral("myToolsHidden")] = testing_support::textList(*hidden);
        testing_support::await(store().doc(userPath()).set(std::move(fields), docstore::SetOptions::merge()));
    }

    // The stored list, or none while the field is absent.
    std::optional<QStringList> stored(const char* field)
    {
        const docstore::Map user = read(userPath());
        const auto it = user.find(QString::fromLatin1(field));
        if (it == user.end())
            return std::nullopt;
        return strings(it->second);
    }
};
