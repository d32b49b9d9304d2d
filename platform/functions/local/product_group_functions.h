#pragma once

#include "platform/docstore/document_store.h"

#include <functional>
#include <memory>

namespace platform {

class LocalFunctions;

using DocumentStoreProvider = std::function<std::shared_ptr<docstore::DocumentStore>()>;

// Registers the two server functions that hand a household member's product
// groups (users/{uid}/productGroups) on to the other members:
//  - "syncItemCategoryToMembers" {householdId, memberUids, itemName,
//    addToGroupName?, removeFromGroupName?}: files the product under the
//    group of that name (made when a member has none) and takes it out of
//    the groups of the other name, for each listed member;
//  - "syncHouseholdCategories" {householdId, memberUids}: copies the
//    caller's assignments to each listed member, groups matched by name,
//    keeping theirs: a product a member has filed anywhere stays where it
//    is, and nothing of theirs is removed or renamed.
// Both write into other users' data, so the caller and every listed member
// must be members of households/{householdId}. `store` is asked for the
// document store at each call; null answers "unavailable".
void registerProductGroupFunctions(LocalFunctions& functions, DocumentStoreProvider store);

} // namespace platform
