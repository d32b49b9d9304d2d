#pragma once

// The share dialog over the cook book's home: a soup shared with the
// owner's household (two to pick from), one viewer of that household, a
// friend as editor, and linked contacts still to pick from. Nothing is
// written by the dialog.

#include "app/features/cookbook/screens/recipe_share_dialog.h"
#include "app/features/cookbook/screens/recipe_share_dialog_state.h"
#include "app/shared/models/contact.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/recipe_book_home_shot.h"
#include "tests/screenshots/shot_support.h"

#include <functional>
#include <vector>

namespace recipe_share_shot {

struct ShotContact {
    const char* id;
    const char* name;
    const char* uid;
    const char* email;
};

inline const std::vector<ShotContact>& shotContacts()
{
    static const std::vector<ShotContact> contacts {
        {"shotShareTom", "Tom Okafor", "shotShareTomUid", "tom.okafor@example.org"},
        {"shotShareLena", "Lena Fischer", "shotShareLenaUid", "lena.fischer@example.org"},
        {"shotShareAmir", "Amir Haddad", "shotShareAmirUid", "amir@example.net"},
        {"shotShareGrace", "Grace O’Neill", "shotShareGraceUid", ""},
        {"shotShareJonas", "Jonas Berg", "shotShareJonasUid", "jonas.berg@example.com"},
        {"shotSharePriya", "Priya Raman", "shotSharePriyaUid", "priya.r@example.org"},
    };
    return contacts;
}

inline docstore::Map householdDoc(const char* name, const QString& owner, const QString& member)
{
    docstore::Map data;
    data[QStringLiteral("name")] = docstore::Value(QString::fromUtf8(name));
    data[QStringLiteral("members")] = docstore::Value(docstore::Array {docstore::Value(owner), docstore::Value(member)});
    return data;
}

// Written again on every run: the same documents each time.
inline QString sampleSharing(platform::HostContext& ctx)
{
    const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    const QString me = shot_support::signInSample(ctx, QStringLiteral("maya.share@example.org"));
    shot_support::await([](std::shared_ptr<docstore::DocumentStore> st, QString uid) -> QCoro::Task<> {
        for (const ShotContact& c : shotContacts()) {
            std::optional<QString> email;
            if (*c.email)
                email = QString::fromUtf8(c.email);
            const orvello::Contact contact(QString::fromUtf8(c.name), QString::fromLatin1(c.uid), email);
            const docstore::DocumentReference doc
                = st->doc(QStringLiteral("users/%1/contacts/%2").arg(uid, QString::fromLatin1(c.id)));
            co_await doc.set(contact.toJson());
        }
        const docstore::DocumentReference home = st->doc(QStringLiteral("households/shotShareHome"));
        co_await home.set(householdDoc("Okafor–Lin home", uid, QStringLiteral("shotShareTomUid")));
        const docstore::DocumentReference cabin = st->doc(QStringLiteral("households/shotShareCabin"));
        co_await cabin.set(householdDoc("Lake cabin", uid, QStringLiteral("shotShareJonasUid")));
    }(store, me));
    return me;
}

inline std::function<QWidget*(platform::HostContext&)> dialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        QWidget* home = recipe_book_home_shot::homeShot(recipe_book_home_shot::Shot::cookbook)(ctx);
        const QString me = sampleSharing(ctx);
        orvello::Recipe soup;
        soup.id = QStringLiteral("shotShareSoup");
        soup.ownerId = me;
        soup.title = QStringLiteral("Leek and potato soup");
        soup.access.level = orvello::AccessLevel::household;
        soup.access.householdId = QStringLiteral("shotShareHome");
        soup.access.viewerUids = {QStringLiteral("shotShareTomUid")};
        soup.access.editorUids = {QStringLiteral("shotShareLenaUid")};
        orvello::AppDialog* dialog = orvello::RecipeShareDialog::build(
            soup, orvello::RecipeRepository(QStringLiteral("recipes"), QStringLiteral("recipe_images")), true, {}, home);
        orvello::RecipeShareDialogState* state = orvello::RecipeShareDialog::stateOf(dialog);
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
        shot_support::spinUntil([state] { return !state->contacts().empty() && state->households().size() == 2; });
        shot_support::spinUntil([] { return false; }, 300);
        return home;
    };
}

} // namespace recipe_share_shot
