// The recipe books, menu plans and travel lists under the server's rules,
// decided as the server does: reading whatever other documents a rule
// asks for.
#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <list>
#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace kitchen_travel_rules_test {

using orvello::server::AccessPolicy;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

Value ids(std::initializer_list<const char*> list)
{
    Array out;
    for (const char* id : list)
        out.push_back(Value(id));
    return Value(out);
}

// A missing field and one that isn't a string give the same null QString, so a contact without
// linkedUid, like Tess's entry for Nora, does not match Nora's uid.
QString text(const Map& data, const char* field)
{
    const auto it = data.find(QString::fromUtf8(field));
    return it == data.end() || !it->second.isString() ? QString() : it->second.toString();
}

// Changes its own copy and replaces the whole field: giving "access" a new map drops whatever the
// old one held, viewers and editors included.
Map with(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

// The four keys are set whatever the audience. Without a household, householdId is an explicit
// null rather than left out, and the viewer and editor lists default to empty arrays, so two such
// maps differ only where their arguments do.
Map access(const char* level, std::initializer_list<const char*> viewers = {}, std::initializer_list<const char*> editors = {},
    const char* household = nullptr)
{
    return Map {{QStringLiteral("level"), Value(level)}, {QStringLiteral("viewerUids"), ids(viewers)},
        {QStringLiteral("editorUids"), ids(editors)},
        {QStringLiteral("householdId"), household ? Value(household) : Value(nullptr)}};
}

// The numbers are starting points for later rows: from cookedCount 2, a viewer's 3 records one
// cooking while 9 is too much; from version 3, a withdrawal goes to 4.
Map recipe(const char* owner, Map accessMap)
{
    return Map {{QStringLiteral("ownerId"), Value(owner)}, {QStringLiteral("title"), Value("Soup")},
        {QStringLiteral("access"), Value(std::move(accessMap))}, {QStringLiteral("cookedCount"), Value(qint64(2))},
        {QStringLiteral("version"), Value(qint64(3))}};
}

struct Case {
    const char* who;
    const char* what;
    AccessPolicy::Request request;
    V expected;
};

// Olga owns the private recipe "p" (Vic may view it, Ed may edit it), the
// household recipe "h" of household "home" (Olga and Hal) and the
// published "pub"; Pam publishes in the cook book only. Olga also has a
// cocktail "c" and a menu plan "plan" with a meal. Tess's travel list is
// public, Pia's private; both keep Cora as a contact linked to her account,
// and Tess keeps Nora as a contact without a link. Nora is in nothing.
class KitchenTravelRules : public ::testing::Test {
protected:
    KitchenTravelRules()
    {
        stored_[QStringLiteral("recipes/p")] = recipe("olga", access("private", {"vic"}, {"ed"}));
        stored_[QStringLiteral("recipes/p/versions/v1")] = Map {{QStringLiteral("versionNumber"), Value(qint64(1))}};
        stored_[QStringLiteral("recipes/h")] = recipe("olga", access("household", {}, {}, "home"));
        stored_[QStringLiteral("recipes/pub")] = recipe("olga", access("published"));
        stored_[QStringLiteral("cocktails/c")] = recipe("olga", access("published"));
        stored_[QStringLiteral("households/home")] = Map {{QStringLiteral("createdBy"), Value("olga")},
            {QStringLiteral("members"), ids({"olga", "hal"})}};
        // Only the cook book gets a roles document here. No cocktail roles are stored unless a
        // test adds them, so a cocktail row that allowed Pam would be taking her right from the
        // wrong book.
        stored_[QStringLiteral("app_config/cookbook_roles")]
            = Map {{QStringLiteral("admins"), ids({})}, {QStringLiteral("editors"), ids({"pam"})}};
        stored_[QStringLiteral("meal_plans/plan")] = Map {{QStringLiteral("ownerId"), Value("olga")}, {QStringLiteral("name"), Value("Week")}};
        stored_[QStringLiteral("meal_plans/plan/meals/m")] = Map {{QStringLiteral("mealType"), Value("dinner")}};
        // isPublic stands on the profile only. The country documents below don't repeat it, so
        // whether one may be read depends on the profile in its path.
        stored_[QStringLiteral("travelProfiles/tess")] = Map {{QStringLiteral("isPublic"), Value(true)}};
        stored_[QStringLiteral("travelProfiles/tess/countries/FR")] = Map {{QStringLiteral("countryName"), Value("France")}};
        stored_[QStringLiteral("travelProfiles/pia")] = Map {{QStringLiteral("isPublic"), Value(false)}};
        stored_[QStringLiteral("travelProfiles/pia/countries/FR")] = Map {{QStringLiteral("countryName"), Value("France")}};
        // Both books get the same entry for Cora, so for her the isPublic flag is what sets Tess's
        // and Pia's lists apart.
        for (const char* owner : {"tess", "pia"})
            stored_[QStringLiteral("users/%1/contacts/c1").arg(QLatin1String(owner))]
                = Map {{QStringLiteral("name"), Value("Cora")}, {QStringLiteral("linkedUid"), Value("cora")}};
        stored_[QStringLiteral("users/tess/contacts/c2")] = Map {{QStringLiteral("name"), Value("Nora")}};
    }

    // Supplies from stored_ what the policy says it lacks and asks again, for at most six rounds.
    // Two kinds of facts can be asked for: documents by path, and whether the caller is a linked
    // contact of some owner. The account's email is not supplied, so these rules have to decide
    // without it.
    V decide(const char* uid, const AccessPolicy::Request& request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != V::NeedDocuments)
                return d.verdict;
            for (const QString& path : d.needed) {
                const auto it = stored_.find(path);
                docs[path] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
            // The policy names an owner and gets a yes or no, not the contacts themselves. A no is
            // recorded as well; without an entry the question would stay open.
            for (const QString& owner : d.contactBooks) {
                const QString prefix = QStringLiteral("users/") + owner + QStringLiteral("/contacts/");
                bool linked = false;
                // One contact whose linkedUid is the caller is enough. The prefix ends in a slash,
                // so only documents inside that owner's contacts collection count. For Cora and
                // Tess, c1 matches; for Nora, c2 has just a name and the answer is no.
                for (const auto& [path, data] : stored_)
                    linked = linked || (path.startsWith(prefix) && text(data, "linkedUid") == caller.uid);
                caller.contactOf.insert(owner, linked);
            }
        }
        return V::NeedDocuments;
    }

    // With a collection path and Op::List this makes a listing without a filter, as for
    // travelProfiles/tess/countries: such a path is no key of stored_, so `before` stays empty,
    // and no query is set.
    AccessPolicy::Request at(const char* path, Op op, std::optional<Map> after = std::nullopt) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = QString::fromUtf8(path);
        const auto it = stored_.find(r.path);
        if (it != stored_.end())
            r.before = it->second;
        r.after = std::move(after);
        return r;
    }

    // The request points at the query inside queries_. Elements of a std::list don't move when
    // others are added, so the earlier requests of a table keep pointing at their own filters
    // until the fixture goes.
    AccessPolicy::Request listing(const char* collection, const char* field, docstore::Op op, Value value)
    {
        queries_.emplace_back();
        docstore::QueryDefinition& q = queries_.back();
        q.collectionPath = QString::fromUtf8(collection);
        q.filters = {docstore::Filter::field(docstore::FieldPath(QString::fromUtf8(field)), op, std::move(value))};
        AccessPolicy::Request r;
        r.operation = Op::List;
        r.path = q.collectionPath;
        r.query = &q;
        return r;
    }

    void expectAll(const std::vector<Case>& cases) const
    {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.who) + ": " + k.what);
            EXPECT_EQ(decide(k.who, k.request), k.expected);
        }
    }

    // Gives a reference into stored_, so a test that wants a fixed starting point copies it. A
    // path that isn't stored throws instead of yielding an empty map.
    const Map& stored(const char* path) const { return stored_.at(QString::fromUtf8(path)); }

    AccessPolicy policy_;
    std::map<QString, Map> stored_;
    std::list<docstore::QueryDefinition> queries_;
};

} // namespace

TEST_F(KitchenTravelRules, ARecipeIsSeenByItsAudienceAndChangedByItsOwnerAndEditors)
{
    const Map p = stored("recipes/p");
    // Keeps Vic as viewer and Ed as editor, so the level is the only change and Olga's refusal
    // below can have no other cause than the missing right to publish.
    const Map published = with(p, "access", Value(access("published", {"vic"}, {"ed"})));
    // Versions name no owner or audience, so their rows follow the recipe in the path: Vic reads
    // v1, Ed adds v2, and deleting v1 is refused to Ed but allowed to Olga. Vic may not change the
    // title, yet may raise cookedCount from 2 to 3, a step of one; 9 is refused to him, and 3 is
    // refused to Nora, who can't see the recipe.
    const std::vector<Case> cases = {
        {"vic", "a viewer reads it", at("recipes/p", Op::Get), V::Allow},
        {"ed", "an editor reads it", at("recipes/p", Op::Get), V::Allow},
        {"nora", "a stranger reads a private one", at("recipes/p", Op::Get), V::Deny},
        {"hal", "a household member reads the household's", at("recipes/h", Op::Get), V::Allow},
        {"nora", "a stranger reads the household's", at("recipes/h", Op::Get), V::Deny},
        {"nora", "anyone reads a published one", at("recipes/pub", Op::Get), V::Allow},
        {"vic", "a viewer reads its versions", at("recipes/p/versions/v1", Op::Get), V::Allow},
        {"nora", "a stranger reads its versions", at("recipes/p/versions/v1", Op::Get), V::Deny},
        {"ed", "an editor changes the title", at("recipes/p", Op::Update, with(p, "title", Value("Stew"))), V::Allow},
        {"ed", "an editor records a version", at("recipes/p/versions/v2", Op::Create, Map {}), V::Allow},
        {"ed", "an editor widens the audience", at("recipes/p", Op::Update, with(p, "access", Value(access("specific", {"vic", "ed", "nora"}, {"ed"})))),
            V::Deny},
        {"ed", "an editor takes it over", at("recipes/p", Op::Update, with(p, "ownerId", Value("ed"))), V::Deny},
        {"vic", "a viewer changes the title", at("recipes/p", Op::Update, with(p, "title", Value("Stew"))), V::Deny},
        {"vic", "a viewer records a version", at("recipes/p/versions/v2", Op::Create, Map {}), V::Deny},
        {"vic", "a viewer records that she cooked it", at("recipes/p", Op::Update, with(p, "cookedCount", Value(qint64(3)))),
            V::Allow},
        {"vic", "a viewer raises the counter by more", at("recipes/p", Op::Update, with(p, "cookedCount", Value(qint64(9)))),
            V::Deny},
        {"nora", "a stranger records a cooking", at("recipes/p", Op::Update, with(p, "cookedCount", Value(qint64(3)))), V::Deny},
        {"ed", "an editor deletes it", at("recipes/p", Op::Delete), V::Deny},
        {"ed", "an editor deletes a version", at("recipes/p/versions/v1", Op::Delete), V::Deny},
        {"olga", "the owner deletes a version", at("recipes/p/versions/v1", Op::Delete), V::Allow},
        {"olga", "the owner deletes it", at("recipes/p", Op::Delete), V::Allow},
        {"nora", "a stranger creates one in her own name", at("recipes/n", Op::Create, recipe("nora", access("private"))), V::Allow},
        {"nora", "a stranger creates one in Olga's name", at("recipes/n", Op::Create, recipe("olga", access("private"))), V::Deny},
        {"olga", "the owner publishes without the right", at("recipes/p", Op::Update, published), V::Deny},
        {"nora", "a stranger creates a published one", at("recipes/n", Op::Create, recipe("nora", access("published"))), V::Deny},
        {"pam", "a publisher creates a published one", at("recipes/n", Op::Create, recipe("pam", access("published"))), V::Allow},
        {"pam", "a cook book publisher creates a published cocktail", at("cocktails/n", Op::Create, recipe("pam", access("published"))),
            V::Deny},
    };
    expectAll(cases);
}

TEST_F(KitchenTravelRules, APublisherOfTheBookTakesAPublishedRecipeBackToPrivateAndNothingMore)
{
    const Map pub = stored("recipes/pub");
    // Goes from published to private with empty lists and no household, and raises version from 3
    // to 4. That much a publisher may do to a recipe she doesn't own; Pam's refused updates of
    // this recipe go further, with a new title or a household audience.
    const Map withdrawn = with(with(pub, "access", Value(access("private"))), "version", Value(qint64(4)));
    // The right to add a copy under versions hangs on the recipe's own level: Pam may add v9 below
    // the published pub, but not below the private p. Her cocktail row also goes from published to
    // private and fails because her role is in the cook book only.
    const std::vector<Case> cases = {
        {"pam", "withdraws it", at("recipes/pub", Op::Update, withdrawn), V::Allow},
        {"pam", "records the replaced copy", at("recipes/pub/versions/v9", Op::Create, Map {}), V::Allow},
        {"pam", "withdraws it and renames it", at("recipes/pub", Op::Update, with(withdrawn, "title", Value("Mine"))), V::Deny},
        {"pam", "withdraws it to her household", at("recipes/pub", Op::Update, with(pub, "access", Value(access("household", {}, {}, "home")))),
            V::Deny},
        {"pam", "records a copy of a private one", at("recipes/p/versions/v9", Op::Create, Map {}), V::Deny},
        {"nora", "a stranger withdraws it", at("recipes/pub", Op::Update, withdrawn), V::Deny},
        {"pam", "withdraws a cocktail of the other book", at("cocktails/c", Op::Update, with(stored("cocktails/c"), "access", Value(access("private")))),
            V::Deny},
    };
    expectAll(cases);
}

TEST_F(KitchenTravelRules, TheBooksQueriesAreThoseThatOnlyAnswerWhatTheCallerSees)
{
    // A listing is judged by its filter, with no results to look at, so the filter itself must
    // limit the answer to what the caller may see. Hal's In filter passes with ["home"]; adding
    // "other" fails the whole query, as no household of that id is stored and he can't be shown to
    // be its member.
    const std::vector<Case> cases = {
        {"nora", "her own", listing("recipes", "ownerId", docstore::Op::Equal, Value("nora")), V::Allow},
        {"nora", "Olga's", listing("recipes", "ownerId", docstore::Op::Equal, Value("olga")), V::Deny},
        {"vic", "shared with him", listing("recipes", "access.viewerUids", docstore::Op::ArrayContains, Value("vic")), V::Allow},
        {"nora", "shared with Vic", listing("recipes", "access.viewerUids", docstore::Op::ArrayContains, Value("vic")), V::Deny},
        {"ed", "editable by him", listing("cocktails", "access.editorUids", docstore::Op::ArrayContains, Value("ed")), V::Allow},
        {"nora", "the published ones", listing("cocktails", "access.level", docstore::Op::Equal, Value("published")), V::Allow},
        {"nora", "the private ones", listing("recipes", "access.level", docstore::Op::Equal, Value("private")), V::Deny},
        {"hal", "his households'", listing("recipes", "access.householdId", docstore::Op::In, ids({"home"})), V::Allow},
        {"hal", "his and another household's", listing("recipes", "access.householdId", docstore::Op::In, ids({"home", "other"})),
            V::Deny},
        {"nora", "a household she is not in", listing("recipes", "access.householdId", docstore::Op::Equal, Value("home")), V::Deny},
    };
    expectAll(cases);
}

TEST_F(KitchenTravelRules, AMenuPlanAndItsMealsAreTheOwnersAlone)
{
    const Map plan = stored("meal_plans/plan");
    // A meal names no owner, so the right to read or add one has to come from the plan in its
    // path.
    const Map meal {{QStringLiteral("mealType"), Value("lunch")}};
    // ownerId counts in the new content as well as the stored one: Olga owns the plan but may not
    // hand it to Nora, and Nora may create a plan in her own name but not in Olga's.
    const std::vector<Case> cases = {
        {"olga", "reads her plan", at("meal_plans/plan", Op::Get), V::Allow},
        {"nora", "reads Olga's plan", at("meal_plans/plan", Op::Get), V::Deny},
        {"nora", "reads a meal of it", at("meal_plans/plan/meals/m", Op::Get), V::Deny},
        {"nora", "adds a meal to it", at("meal_plans/plan/meals/n", Op::Create, meal), V::Deny},
        {"olga", "adds a meal", at("meal_plans/plan/meals/n", Op::Create, meal), V::Allow},
        {"nora", "renames it", at("meal_plans/plan", Op::Update, with(plan, "name", Value("Mine"))), V::Deny},
        {"olga", "gives it away", at("meal_plans/plan", Op::Update, with(plan, "ownerId", Value("nora"))), V::Deny},
        {"nora", "deletes it", at("meal_plans/plan", Op::Delete), V::Deny},
        {"nora", "makes a plan in Olga's name", at("meal_plans/n", Op::Create, with(plan, "ownerId", Value("olga"))), V::Deny},
        {"nora", "makes her own", at("meal_plans/n", Op::Create, with(plan, "ownerId", Value("nora"))), V::Allow},
        {"olga", "lists her plans", listing("meal_plans", "ownerId", docstore::Op::Equal, Value("olga")), V::Allow},
        {"nora", "lists Olga's plans", listing("meal_plans", "ownerId", docstore::Op::Equal, Value("olga")), V::Deny},
    };
    expectAll(cases);
}

TEST_F(KitchenTravelRules, ATravelListIsItsOwnersAndOthersReadItOnlyWhilePublicAndAsTheOwnersContact)
{
    const Map visited {{QStringLiteral("countryName"), Value("Spain")}};
    // A reader other than the owner needs both a public list and a linked contact entry. Cora is
    // linked by both owners, yet only Tess's list is public; Nora stands in Tess's contacts
    // without a link and is refused. In the contacts collection, a caller may search for linkedUid
    // equal to her own uid, while a search by name is refused even for Nora's own name.
    const std::vector<Case> cases = {
        {"cora", "reads a public profile as a contact", at("travelProfiles/tess", Op::Get), V::Allow},
        {"cora", "reads a public list's country as a contact", at("travelProfiles/tess/countries/FR", Op::Get), V::Allow},
        {"cora", "lists a public list as a contact", at("travelProfiles/tess/countries", Op::List), V::Allow},
        {"nora", "reads a public profile as an unlinked stranger", at("travelProfiles/tess", Op::Get), V::Deny},
        {"nora", "reads a public list's country as a stranger", at("travelProfiles/tess/countries/FR", Op::Get), V::Deny},
        {"nora", "lists a public list as a stranger", at("travelProfiles/tess/countries", Op::List), V::Deny},
        {"cora", "reads a private profile as a contact", at("travelProfiles/pia", Op::Get), V::Deny},
        {"cora", "reads a private list's country as a contact", at("travelProfiles/pia/countries/FR", Op::Get), V::Deny},
        {"cora", "lists a private list as a contact", at("travelProfiles/pia/countries", Op::List), V::Deny},
        {"pia", "reads her own private list", at("travelProfiles/pia/countries", Op::List), V::Allow},
        {"cora", "reads a profile that is not there", at("travelProfiles/nobody", Op::Get), V::Allow},
        {"cora", "adds a country to a public list", at("travelProfiles/tess/countries/ES", Op::Create, visited), V::Deny},
        {"nora", "makes a private list public", at("travelProfiles/pia", Op::Update, Map {{QStringLiteral("isPublic"), Value(true)}}),
            V::Deny},
        {"tess", "adds a country", at("travelProfiles/tess/countries/ES", Op::Create, visited), V::Allow},
        {"tess", "removes a country", at("travelProfiles/tess/countries/FR", Op::Delete), V::Allow},
        {"nora", "lists everyone's profiles", at("travelProfiles", Op::List), V::Deny},
        {"cora", "looks up Tess's contacts linked to her", listing("users/tess/contacts", "linkedUid", docstore::Op::Equal, Value("cora")),
            V::Allow},
        {"nora", "looks up Tess's contacts linked to someone else",
            listing("users/tess/contacts", "linkedUid", docstore::Op::Equal, Value("cora")), V::Deny},
        {"nora", "lists Tess's contacts by name", listing("users/tess/contacts", "name", docstore::Op::Equal, Value("Nora")), V::Deny},
    };
    expectAll(cases);
}

// The seasonal menus' links: Cleo administers the cocktail book and Eve
// edits it; Pam publishes only in the cook book and Nora in nothing.
TEST_F(KitchenTravelRules, TheSeasonalLinksAreReadByAllAndChangedByTheCocktailBooksPublishersInTheirSeasonMaps)
{
    // Stays within this test: GoogleTest builds a new fixture for each one, so the others still
    // run without cocktail roles.
    stored_[QStringLiteral("app_config/cocktailbook_roles")]
        = Map {{QStringLiteral("admins"), ids({"cleo"})}, {QStringLiteral("editors"), ids({"eve"})}};
    // Builds one season, a map from drink name to recipe id. The links take a Value rather than
    // text so that a row can try a number, and an empty list gives an empty season, not a missing
    // field.
    const auto season = [](std::initializer_list<std::pair<const char*, Value>> links) {
        Map m;
        for (const auto& [drink, recipe] : links)
            m[QString::fromUtf8(drink)] = recipe;
        return Value(m);
    };
    const Map first {{QStringLiteral("summer"), season({{"Piña Colada", Value("c")}})}};
    const Map springToo = with(first, "spring", season({{"Pear & Ginger Collins", Value("c")}}));
    const char* links = "app_config/seasonal_cocktail_links";
    // The document isn't stored yet, so there is no `before` and the whole content counts: fields
    // must be seasons, a season must be a map and a link must be text. One bad part refuses the
    // write even though its summer map is valid.
    const std::vector<Case> creating = {
        {"cleo", "the admin creates it", at(links, Op::Create, first), V::Allow},
        {"eve", "an editor creates it", at(links, Op::Create, first), V::Allow},
        {"nora", "a user creates it", at(links, Op::Create, first), V::Deny},
        {"pam", "a cook book publisher creates it", at(links, Op::Create, first), V::Deny},
        {"eve", "an editor adds another field", at(links, Op::Create, with(first, "note", Value("x"))), V::Deny},
        {"eve", "an editor links a drink to a number", at(links, Op::Create, with(first, "winter", season({{"Hot Toddy", Value(qint64(3))}}))),
            V::Deny},
        {"eve", "an editor makes a season a list", at(links, Op::Create, with(first, "winter", ids({"c"}))), V::Deny},
        {"nora", "a user reads the missing document", at(links, Op::Get), V::Allow},
    };
    // Has to run before the document is stored below, since the policy looks documents up while
    // deciding and the last row reads it as missing.
    expectAll(creating);

    // Puts a field that is no season straight into the store, so the rows below can tell carrying
    // it along unchanged from changing it.
    stored_[QString::fromUtf8(links)] = with(first, "operatorNote", Value("kept"));
    const Map current = stored(links);
    // An update is judged by what it changes. Eve's row adds spring and leaves operatorNote at
    // "kept", so it passes; Cleo's turns "kept" into "mine" and fails. Emptying summer leaves an
    // empty map, which is still a valid season. The role doesn't extend to the rest of app_config:
    // creating app_config/other is refused even to Cleo, with content she could use for the links.
    const std::vector<Case> changing = {
        {"nora", "a user reads it", at(links, Op::Get), V::Allow},
        {"", "nobody signed in reads it", at(links, Op::Get), V::Deny},
        {"eve", "an editor links in another season", at(links, Op::Update, with(current, "spring", springToo.at(QStringLiteral("spring")))),
            V::Allow},
        {"cleo", "the admin unlinks the season's last drink", at(links, Op::Update, with(current, "summer", season({}))), V::Allow},
        {"nora", "a user links a drink", at(links, Op::Update, with(current, "spring", springToo.at(QStringLiteral("spring")))), V::Deny},
        {"pam", "a cook book publisher unlinks", at(links, Op::Update, with(current, "summer", season({}))), V::Deny},
        {"cleo", "the admin changes the operators' field", at(links, Op::Update, with(current, "operatorNote", Value("mine"))), V::Deny},
        {"cleo", "the admin deletes it", at(links, Op::Delete), V::Deny},
        {"nora", "a user changes another app_config document", at("app_config/other", Op::Create, first), V::Deny},
        {"cleo", "the admin changes another app_config document", at("app_config/other", Op::Create, first), V::Deny},
    };
    expectAll(changing);
}

} // namespace kitchen_travel_rules_test
