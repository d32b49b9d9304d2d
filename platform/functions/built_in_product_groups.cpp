// The built-in product groups, the shared starting set of every user's
// aisles. The ids are fixed so that clients seeding an empty store at the
// same moment write the same documents instead of two sets.

#include "platform/functions/built_in_product_groups.h"

#include <span>

namespace platform {

namespace {

// A row of the table below. It holds pointers and a span into string literals and arrays with
// static storage, so rows cost nothing to copy and stay valid for the whole run. The QString and
// docstore forms are made later, in builtInProductGroups().
struct BuiltInGroup {
    // Plain ASCII, because it is read with fromLatin1 and becomes the document's id. A changed id
    // means another document, not a renamed one.
    const char* id;
    // UTF-8, read with fromUtf8: the names carry an emoji and, for the two produce groups, an en
    // dash, which Latin-1 decoding would garble.
    const char* name;
    // The span takes its length from the array it is made from, so adding or dropping a product
    // needs no count to be changed beside it.
    std::span<const char* const> items;
};

// clang-format off
const char* const kFreshProduceFruit[] = {
    "Apples", "Apricots", "Applesauce pots", "Avocado", "Bananas", "Bananas (ripe)", "Blackberries",
    "Blood oranges", "Blueberries", "Cantaloupe melon", "Cherries", "Clementines", "Coconut",
    "Cranberries", "Dates", "Figs", "Fresh fruit salad", "Frozen berries", "Gooseberries", "Grapefruit",
    "Grapes", "Green apples", "Honeydew melon", "Kiwi", "Lemons", "Limes", "Lychee", "Mango",
    "Mixed fruit pack", "Nectarines", "Oranges", "Papaya", "Passion fruit", "Peaches", "Pears",
    "Persimmons", "Pineapple", "Plantains", "Plums", "Pomegranate", "Prunes", "Raisins", "Raspberries",
    "Red apples", "Satsumas", "Seedless grapes", "Star fruit", "Strawberries", "Sultanas", "Watermelon",
};

// Fresh herbs such as basil, mint and thyme belong here, while "Herbs (dried)" sits with the
// pantry staples. The position of a name in the array is also its position in the stored `items`
// list.
const char* const kFreshProduceVegetables[] = {
    "Asparagus", "Aubergine", "Basil", "Bean sprouts", "Beetroot", "Bell peppers", "Broccoli",
    "Butternut squash", "Cabbage", "Carrots", "Cauliflower", "Celery", "Cherry tomatoes", "Chillies",
    "Chives", "Coriander", "Courgettes", "Fresh herbs (mixed)", "Fresh turmeric", "Garlic", "Ginger root",
    "Green beans", "Iceberg lettuce", "Kale", "Leeks", "Lettuce", "Mangetout", "Mint", "Mixed veg pack",
    "Mushrooms", "Onions", "Pak choi", "Parsley", "Parsnips", "Peas", "Potatoes", "Pumpkin", "Radishes",
    "Red cabbage", "Red onions", "Rosemary", "Spinach", "Spring onions", "Swede", "Sweet potatoes",
    "Sweetcorn", "Thyme", "Tomatoes", "Turnips",
};

// Names are compared as whole texts, so near twins are separate products: "Milkshake" here and
// "Milkshakes" among the snacks and drinks do not stand for each other.
const char* const kDairyAndEggs[] = {
    "Almond milk", "Blue cheese", "Brie", "Butter", "Camembert", "Cheddar cheese", "Cheese slices",
    "Cheese spread", "Chocolate milk", "Condensed milk", "Cottage cheese", "Cream cheese",
    "Creme fraiche", "Custard", "Dairy dessert pots", "Double cream", "Egg whites", "Eggs (free range)",
    "Eggs (large)", "Eggs (medium)", "Evaporated milk", "Feta", "Flavoured yoghurt", "Fromage frais",
    "Greek yoghurt", "Halloumi", "Kefir", "Lactose-free milk", "Margarine", "Mature cheddar", "Milkshake",
    "Mild cheddar", "Mozzarella", "Natural yoghurt", "Oat milk", "Parmesan", "Protein yoghurt",
    "Red Leicester", "Rice pudding", "Ricotta", "Salted butter", "Semi-skimmed milk", "Single cream",
    "Skimmed milk", "Sour cream", "Soy milk", "String cheese", "Unsalted butter", "Whipping cream",
    "Whole milk",
};

// The words in brackets are part of the stored name. They keep variants apart, within this list as
// in "Rice (brown)" and "Rice (white)", and between lists as in "Lentils (dry)" here and "Lentils
// (canned)" in the pantry.
const char* const kBakeryAndGrains[] = {
    "Bagels", "Bagels (seeded)", "Baking powder", "Baking soda", "Basmati rice", "Breadcrumbs",
    "Bread rolls", "Breadsticks", "Brioche", "Bulgur wheat", "Burger buns", "Cereal", "Cornflakes",
    "Couscous", "Crackers", "Crispbread", "Croissants", "Crumpets", "English muffins", "Flatbreads",
    "Flour (plain)", "Flour (self-raising)", "Gluten-free bread", "Gluten-free pasta", "Granola",
    "Hot dog rolls", "Instant oats", "Jasmine rice", "Lentils (dry)", "Muesli", "Naan bread",
    "Pain au chocolat", "Pasta (fusilli)", "Pasta (penne)", "Pasta (spaghetti)", "Pitta bread",
    "Pizza bases", "Porridge oats", "Quinoa", "Rice (brown)", "Rice (white)", "Rice cakes", "Rye bread",
    "Seeded bread", "Sourdough loaf", "Tortilla wraps", "White bread loaf", "Wholemeal bread loaf",
    "Wraps", "Yeast",
};

// A product may be listed in more than one group: "Protein bars" is here and under snacks and
// drinks. Code that looks up a group by product name therefore has to expect more than one match.
const char* const kMeatAndProtein[] = {
    "Bacon", "Beef burgers", "Beef jerky", "Beef mince", "Black pudding", "Breaded chicken",
    "Canned tuna", "Chicken breasts", "Chicken burgers", "Chicken nuggets", "Chicken thighs", "Chorizo",
    "Cod fillets", "Cooked chicken slices", "Cooked prawns", "Crab meat", "Deli ham", "Duck breast",
    "Eggs (protein use)", "Fish fingers", "Frozen fish", "Gammon joint", "Haddock fillets", "Haggis",
    "Lamb chops", "Lamb mince", "Meatballs", "Mussels", "Pepperoni", "Plant-based burgers", "Pork chops",
    "Pork sausages", "Prawns", "Protein bars", "Protein shakes", "Quorn mince", "Quorn pieces",
    "Rotisserie chicken", "Salami", "Salmon fillets", "Sausages (vegetarian)", "Scallops", "Steak",
    "Tempeh", "Tofu", "Tuna steaks", "Turkey mince", "Turkey slices", "Venison burgers", "Whole chicken",
};

// "Tea bags" is both here and under snacks and drinks. Plain "Coffee" is here too, while the
// ground, instant and pod kinds are listed with the drinks.
const char* const kPantryStaplesAndCondiments[] = {
    "Baked beans", "Balsamic vinegar", "BBQ sauce", "Brown sauce", "Canned beans", "Canned tomatoes",
    "Capers", "Chickpeas", "Chilli powder", "Coconut milk", "Coffee", "Cumin", "Curry paste",
    "Garlic powder", "Golden syrup", "Gravy granules", "Herbs (dried)", "Honey", "Hot sauce", "Jam",
    "Ketchup", "Kidney beans", "Lentils (canned)", "Marmalade", "Mayonnaise", "Mustard", "Nutella",
    "Olive oil", "Olives", "Onion powder", "Pancake syrup", "Paprika", "Passata", "Peanut butter",
    "Pepper", "Pickles", "Salad cream", "Salt", "Soy sauce", "Spices (mixed)", "Stock cubes",
    "Sugar (brown)", "Sugar (white)", "Sunflower oil", "Sweeteners", "Tea bags", "Tomato puree",
    "Vegetable oil", "Vinegar", "Worcestershire sauce",
};

// The two names shared with earlier groups, "Protein bars" and "Tea bags", are repeated on purpose
// of the data model: each group's document carries its own full list and refers to no other.
const char* const kSnacksAndDrinks[] = {
    "Alcohol-free drinks", "Apple juice", "Beer", "Biscuits", "Cake slices", "Cereal bars", "Chewing gum",
    "Chocolate bars", "Chocolate multipack", "Cider", "Cocoa powder", "Coffee pods", "Cola", "Cordial",
    "Crisps", "Digestives", "Doughnuts", "Energy drinks", "Flavoured water", "Fruit juice",
    "Ground coffee", "Green tea", "Herbal tea", "Hobnobs", "Hot chocolate", "Iced coffee", "Iced tea",
    "Instant coffee", "Lemonade", "Milk alternatives (drinks)", "Milkshakes", "Muffins", "Nuts",
    "Orange juice", "Popcorn", "Pretzels", "Protein bars", "Ready-to-drink cocktails", "Rice crackers",
    "Shortbread", "Smoothies", "Soft drinks", "Sparkling water", "Sports drinks", "Squash", "Still water",
    "Sweets", "Tea bags", "Tortilla chips", "Trail mix", "Wine",
};

// Household paper such as "Kitchen roll", "Tissues" and "Toilet paper" is grouped here rather than
// with the cleaning goods in the last list.
const char* const kMedicalAndHygiene[] = {
    "Aftersun", "Allergy tablets", "Antacids", "Bite cream", "Conditioner", "Contact lens solution",
    "Cotton buds", "Cotton wool", "Deodorant", "Dental floss", "Eye drops", "Face cleanser", "Face masks",
    "Face wipes", "First aid kit", "Foot care cream", "Hair dye", "Hair styling products",
    "Hand sanitiser", "Hand soap", "Heat rub", "Insect repellent", "Kitchen roll", "Lice treatment",
    "Lip balm", "Moisturiser", "Mouthwash", "Multivitamins", "Nail clippers", "Nail files",
    "Pain relief tablets", "Pantyliners", "Plasters", "Pregnancy tests", "Razors", "Sanitary towels",
    "Shampoo", "Shaving foam", "Shower gel", "Sun cream", "Tampons", "Thermometer", "Tissues",
    "Toilet paper", "Toothbrushes", "Toothpaste", "Vitamin C", "Vitamin D", "Vitamins",
};

// "Frozen berries" is also in the fruit group. The list is not strictly alphabetical, as its last
// three names show; sorting it would change the stored array, and with it the document the server
// compares against.
const char* const kFrozen[] = {
    "Frozen berries", "Frozen beef burgers", "Frozen bread", "Frozen breaded mushrooms",
    "Frozen cheesecake", "Frozen chips", "Frozen cookie dough", "Frozen croissants", "Frozen curry",
    "Frozen dim sum", "Frozen dough balls", "Frozen falafel", "Frozen fish fillets",
    "Frozen fish fingers", "Frozen fruit", "Frozen garlic bread", "Frozen hash browns", "Frozen herbs",
    "Frozen ice cream", "Frozen lasagne", "Frozen mash", "Frozen meatballs", "Frozen mixed veg",
    "Frozen onion rings", "Frozen pancakes", "Frozen pastry", "Frozen pastry sheets", "Frozen peas",
    "Frozen pizza", "Frozen prawns", "Frozen puff pastry", "Frozen ready meals", "Frozen roast potatoes",
    "Frozen salmon", "Frozen sausages", "Frozen shortcrust pastry", "Frozen smoothie packs",
    "Frozen spring rolls", "Frozen stir fry mix", "Frozen sweetcorn", "Frozen waffles", "Frozen wedges",
    "Frozen wraps", "Frozen Yorkshire puddings", "Gluten-free frozen meals", "Ice cubes", "Ice lollies",
    "Frozen chicken nuggets", "Frozen desserts", "Vegan frozen meals",
};

// Here too the order is only roughly alphabetical ("Batteries" stands before "Baking parchment")
// and has to stay as it is, since two arrays with the same names in another order are not equal.
const char* const kOtherItems[] = {
    "Air fresheners", "All-purpose cleaner", "Baby food", "Baby formula", "Baby wipes",
    "Bathroom cleaner", "BBQ charcoal", "Batteries", "Baking parchment", "Bin bags", "Bleach", "Candles",
    "Cat litter", "Cling film", "Dishwasher tablets", "Extension leads", "Fabric softener",
    "Firelighters", "Floor cleaner", "Food containers", "Food storage bags", "Gift wrap", "Glass cleaner",
    "Greeting cards", "Ice packs", "Kitchen cleaner", "Light bulbs", "Lighters", "Lunchbox snacks",
    "Matches", "Napkins", "Nappies", "Paper cups", "Paper plates", "Party decorations", "Pet food",
    "Pet shampoo", "Pet treats", "Picnic cutlery", "Plug-in fresheners", "Recycling bags",
    "Reusable bags", "Seasonal items", "Scouring pads", "Sponges", "Stain remover", "Stationery",
    "Tin foil", "Washing detergent", "Washing-up liquid",
};

// The row order decides each group's `sortOrder`: the first row gets 0 and the tenth gets 9. A row
// put in the middle renumbers the ones after it and so changes their documents as well; a row
// added at the end leaves the others untouched.
const BuiltInGroup kBuiltIn[] = {
    {"fresh-produce-fruit", "🥕 Fresh Produce – Fruit", kFreshProduceFruit},
    {"fresh-produce-vegetables", "🥬 Fresh Produce – Vegetables", kFreshProduceVegetables},
    {"dairy-and-eggs", "🥛 Dairy and Eggs", kDairyAndEggs},
    {"bakery-and-grains", "🍞 Bakery and Grains", kBakeryAndGrains},
    {"meat-and-protein", "🥩 Meat and Protein", kMeatAndProtein},
    {"pantry-staples-and-condiments", "🧂 Pantry Staples and Condiments", kPantryStaplesAndCondiments},
    {"snacks-and-drinks", "🍫 Snacks and Drinks", kSnacksAndDrinks},
    {"medical-and-hygiene", "🩹 Medical and Hygiene", kMedicalAndHygiene},
    {"frozen", "❄️ Frozen", kFrozen},
    {"other-items", "🧺 Other Items", kOtherItems},
};
// clang-format on

} // namespace

// Builds the documents on the first call and hands out the same vector afterwards. The reference
// stays valid until the program's static objects are destroyed, and callers who want to alter a
// document need to copy it first.
const std::vector<BuiltInProductGroup>& builtInProductGroups()
{
    // A function-local static is initialised once even when several threads make the first call
    // together: the others wait until the lambda has finished. Building on demand also avoids
    // depending on the order in which static objects of other source files are set up.
    static const std::vector<BuiltInProductGroup> groups = [] {
        std::vector<BuiltInProductGroup> out;
        // Counts the rows, starting at 0, to give each group its place.
        qint64 order = 0;
        for (const BuiltInGroup& g : kBuiltIn) {
            // Declared inside the loop, so each group starts with an empty list, and moving it
            // into the document below leaves nothing behind for the next one.
            docstore::Array items;
            for (const char* item : g.items)
                items.emplace_back(QString::fromUtf8(item));
            docstore::Map document;
            document[QStringLiteral("name")] = QString::fromUtf8(g.name);
            // The postfix increment stores the old value: "fresh-produce-fruit" gets 0,
            // "fresh-produce-vegetables" gets 1, and so on.
            document[QStringLiteral("sortOrder")] = order++;
            document[QStringLiteral("items")] = std::move(items);
            // Set on every built-in group. It is part of the document, so a copy written without
            // it would differ from the one defined here.
            document[QStringLiteral("isSystem")] = true;
            // The four fields above are the whole document. The id travels beside the map and is
            // not repeated inside it.
            out.push_back({QString::fromLatin1(g.id), std::move(document)});
        }
        return out;
    }();
    return groups;
}

} // namespace platform
