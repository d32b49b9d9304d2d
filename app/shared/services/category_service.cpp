#include "app/shared/services/category_service.h"

#include <iterator>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

struct Row {
    QString id, parentId, topGroup, parentName, label, altName1, altName2, altName3, altName4, altName5, key;
};

} // namespace

const std::vector<SpendingCategory>& CategoryService::all()
{
    // Columns: id, parent, top group, parent label, label, four alternative
    // names (the fourth is the everyday name the settings search matches),
    // the American name and the lower-case key.
    static const std::vector<SpendingCategory> table = [] {
        const Row rows[] = {
        {u"HOUSING_RENT"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Rent / Mortgage"_s, u"Rent/Mortgage"_s, u"Rent & Mortgage"_s, u"Rent & Mortgage"_s, u"Rent"_s, u"Mortgage"_s, u"housing_rent"_s},
        {u"HOUSING_PROPERTY_TAX"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Property / Council Tax"_s, u"Property Tax"_s, u"Taxes"_s, u"Taxes"_s, u"Council Tax"_s, u"Property Tax"_s, u"housing_tax"_s},
        {u"HOUSING_INSURANCE"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Home Insurance"_s, u"Home Insurance"_s, u"Home Insurance"_s, u"Home Insurance"_s, u"Home Insurance"_s, u"Home Insurance"_s, u"housing_insurance"_s},
        {u"HOUSING_HOA"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"HOA / Service Charges"_s, u"HOA / Service Charges"_s, u"HOA / Service Charges"_s, u"HOA / Service Charges"_s, u"Service Charge"_s, u"Service Charge"_s, u"housing_hoa"_s},
        {u"HOUSING_REPAIRS"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Home Repairs"_s, u"Home Repairs"_s, u"Home Repairs"_s, u"Home Repairs"_s, u"Repairs"_s, u"Repairs"_s, u"housing_repairs"_s},
        {u"HOUSING_MAINTENANCE"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Home Maintenance"_s, u"Home Maintenance"_s, u"Home Maintenance"_s, u"Home Maintenance"_s, u"Maintenance"_s, u"Maintenance"_s, u"housing_maintenance"_s},
        {u"HOUSING_FURNITURE"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Furniture"_s, u"Furniture"_s, u"Furniture"_s, u"Furniture"_s, u"Furniture"_s, u"Furniture"_s, u"housing_furniture"_s},
        {u"HOUSING_IMPROVEMENTS"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Home Improvements"_s, u"Home Improvements"_s, u"Home Improvements"_s, u"Home Improvements"_s, u"Improvements"_s, u"Improvements"_s, u"housing_improvement"_s},
        {u"HOUSING_MOVING"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Moving Costs"_s, u"Moving Costs"_s, u"Moving Costs"_s, u"Moving Costs"_s, u"Moving"_s, u"Moving"_s, u"housing_moving"_s},
        {u"HOUSING_SECURITY"_s, u"HOUSING"_s, u"LIFE_ESSENTIALS"_s, u"Housing"_s, u"Home Security"_s, u"Home Security"_s, u"Home Security"_s, u"Home Security"_s, u"Alarm"_s, u"Alarm"_s, u"housing_security"_s},
        {u"UTIL_ELECTRIC"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"Electricity"_s, u"Electricity"_s, u"Electricity"_s, u"Electricity"_s, u"Electricity"_s, u"Electricity"_s, u"utilities_electric"_s},
        {u"UTIL_GAS"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"Gas"_s, u"Gas"_s, u"Gas"_s, u"Gas"_s, u"Gas"_s, u"Gas"_s, u"utilities_gas"_s},
        {u"UTIL_WATER"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"Water"_s, u"Water"_s, u"Water"_s, u"Water"_s, u"Water"_s, u"Water"_s, u"utilities_water"_s},
        {u"UTIL_TRASH"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"Trash / Recycling"_s, u"Trash / Recycling"_s, u"Trash / Recycling"_s, u"Trash / Recycling"_s, u"Bins"_s, u"Trash"_s, u"utilities_trash"_s},
        {u"UTIL_INTERNET"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"Internet"_s, u"Internet"_s, u"Internet"_s, u"Internet"_s, u"Broadband"_s, u"Broadband"_s, u"utilities_internet"_s},
        {u"UTIL_MOBILE"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"Mobile Phone"_s, u"Mobile Phone"_s, u"Mobile Phone"_s, u"Mobile Phone"_s, u"Mobile"_s, u"Mobile"_s, u"utilities_mobile"_s},
        {u"UTIL_TV"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"TV / Cable"_s, u"TV / Cable"_s, u"TV / Cable"_s, u"TV / Cable"_s, u"TV"_s, u"TV"_s, u"utilities_tv"_s},
        {u"UTIL_TV_LICENCE"_s, u"UTILITIES"_s, u"LIFE_ESSENTIALS"_s, u"Utilities"_s, u"TV Licence"_s, u"TV Licence"_s, u"TV Licence"_s, u"TV Licence"_s, u"TV Licence"_s, u""_s, u"utilities_tv_licence"_s},
        {u"FOOD_GROCERIES"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Groceries"_s, u"Groceries"_s, u"Groceries"_s, u"Groceries"_s, u"Groceries"_s, u"Groceries"_s, u"food_groceries"_s},
        {u"FOOD_DINING"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Dining Out"_s, u"Dining Out"_s, u"Dining Out"_s, u"Dining Out"_s, u"Restaurant"_s, u"Restaurant"_s, u"food_dining"_s},
        {u"FOOD_TAKEAWAY"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Takeaway & Delivery"_s, u"Takeaway & Delivery"_s, u"Takeaway & Delivery"_s, u"Takeaway & Delivery"_s, u"Takeaway"_s, u"Takeaway"_s, u"food_delivery"_s},
        {u"FOOD_COFFEE"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Coffee Shops"_s, u"Coffee Shops"_s, u"Coffee Shops"_s, u"Coffee Shops"_s, u"Coffee"_s, u"Coffee"_s, u"food_coffee"_s},
        {u"FOOD_ALCOHOL"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Alcohol & Bars"_s, u"Alcohol & Bars"_s, u"Alcohol & Bars"_s, u"Alcohol & Bars"_s, u"Pub"_s, u"Pub"_s, u"food_alcohol"_s},
        {u"FOOD_SNACKS"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Snacks"_s, u"Snacks"_s, u"Snacks"_s, u"Snacks"_s, u"Snacks"_s, u"Snacks"_s, u"food_snacks"_s},
        {u"FOOD_MEALKITS"_s, u"FOOD"_s, u"DAILY_LIVING"_s, u"Food & Drink"_s, u"Meal Kits"_s, u"Meal Kits"_s, u"Meal Kits"_s, u"Meal Kits"_s, u"Meal Kits"_s, u"Meal Kits"_s, u"food_mealkits"_s},
        {u"TRANSPORT_FUEL"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Fuel"_s, u"Fuel"_s, u"Fuel"_s, u"Fuel"_s, u"Petrol"_s, u"Petrol"_s, u"transport_fuel"_s},
        {u"TRANSPORT_PUBLIC"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Public Transport"_s, u"Public Transport"_s, u"Public Transport"_s, u"Public Transport"_s, u"Bus/Train"_s, u"Bus/Train"_s, u"transport_public"_s},
        {u"TRANSPORT_TRAIN"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Train"_s, u"Train"_s, u"Train"_s, u"Train"_s, u"Train"_s, u"Train"_s, u"transport_train"_s},
        {u"TRANSPORT_TAXI"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Taxi / Rideshare"_s, u"Taxi / Rideshare"_s, u"Taxi / Rideshare"_s, u"Taxi / Rideshare"_s, u"Taxi"_s, u"Taxi"_s, u"transport_taxi"_s},
        {u"TRANSPORT_CAR_PAYMENT"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Car Payment"_s, u"Car Payment"_s, u"Car Payment"_s, u"Car Payment"_s, u"Car Payment"_s, u"Car Payment"_s, u"transport_car_payment"_s},
        {u"TRANSPORT_INSURANCE"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Car Insurance"_s, u"Car Insurance"_s, u"Car Insurance"_s, u"Car Insurance"_s, u"Car Insurance"_s, u"Car Insurance"_s, u"transport_insurance"_s},
        {u"TRANSPORT_MAINTENANCE"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Car Maintenance"_s, u"Car Maintenance"_s, u"Car Maintenance"_s, u"Car Maintenance"_s, u"Servicing"_s, u"Servicing"_s, u"transport_maintenance"_s},
        {u"TRANSPORT_PARKING"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Parking"_s, u"Parking"_s, u"Parking"_s, u"Parking"_s, u"Parking"_s, u"Parking"_s, u"transport_parking"_s},
        {u"TRANSPORT_TOLLS"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Tolls"_s, u"Tolls"_s, u"Tolls"_s, u"Tolls"_s, u"Tolls"_s, u"Tolls"_s, u"transport_tolls"_s},
        {u"TRANSPORT_CYCLING"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Cycling"_s, u"Cycling"_s, u"Cycling"_s, u"Cycling"_s, u"Cycling"_s, u"Cycling"_s, u"transport_cycling"_s},
        {u"TRANSPORT_CAR_WASH"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Car Wash"_s, u"Car Wash"_s, u"Car Wash"_s, u"Car Wash"_s, u"Car Wash"_s, u"Car Wash"_s, u"transport_car_wash"_s},
        {u"TRANSPORT_FERRY"_s, u"TRANSPORT"_s, u"MOBILITY"_s, u"Transport"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"transport_ferry"_s},
        {u"SHOP_CLOTHING"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Clothing"_s, u"Clothing"_s, u"Clothing"_s, u"Clothing"_s, u"Clothing"_s, u"Clothing"_s, u"shopping_clothing"_s},
        {u"SHOP_SHOES"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Shoes"_s, u"Shoes"_s, u"Shoes"_s, u"Shoes"_s, u"Shoes"_s, u"Shoes"_s, u"shopping_shoes"_s},
        {u"SHOP_ACCESSORIES"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Accessories"_s, u"Accessories"_s, u"Accessories"_s, u"Accessories"_s, u"Accessories"_s, u"Accessories"_s, u"shopping_accessories"_s},
        {u"SHOP_PERSONAL_CARE"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Personal Care"_s, u"Personal Care"_s, u"Personal Care"_s, u"Personal Care"_s, u"Toiletries"_s, u"Toiletries"_s, u"shopping_personal_care"_s},
        {u"SHOP_GROOMING"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Hair & Grooming"_s, u"Hair & Grooming"_s, u"Hair & Grooming"_s, u"Hair & Grooming"_s, u"Haircuts"_s, u"Haircuts"_s, u"shopping_grooming"_s},
        {u"SHOP_COSMETICS"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Cosmetics"_s, u"Cosmetics"_s, u"Cosmetics"_s, u"Cosmetics"_s, u"Cosmetics"_s, u"Cosmetics"_s, u"shopping_cosmetics"_s},
        {u"SHOP_LAUNDRY"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Laundry"_s, u"Laundry"_s, u"Laundry"_s, u"Laundry"_s, u"Laundry"_s, u"Laundry"_s, u"shopping_laundry"_s},
        {u"SHOP_LUGGAGE"_s, u"SHOPPING"_s, u"DAILY_LIVING"_s, u"Shopping"_s, u"Luggage"_s, u"Luggage"_s, u"Luggage"_s, u"Luggage"_s, u"Luggage"_s, u"Luggage"_s, u"shopping_luggage"_s},
        {u"ENT_MOVIES"_s, u"ENTERTAINMENT"_s, u"LIFESTYLE"_s, u"Entertainment"_s, u"Movies"_s, u"Movies"_s, u"Movies"_s, u"Movies"_s, u"Cinema"_s, u"Cinema"_s, u"ent_movies"_s},
        {u"ENT_MUSIC"_s, u"ENTERTAINMENT"_s, u"LIFESTYLE"_s, u"Entertainment"_s, u"Music"_s, u"Music"_s, u"Music"_s, u"Music"_s, u"Music"_s, u"Music"_s, u"ent_music"_s},
        {u"ENT_GAMES"_s, u"ENTERTAINMENT"_s, u"LIFESTYLE"_s, u"Entertainment"_s, u"Games"_s, u"Games"_s, u"Games"_s, u"Games"_s, u"Games"_s, u"Games"_s, u"ent_games"_s},
        {u"ENT_EVENTS"_s, u"ENTERTAINMENT"_s, u"LIFESTYLE"_s, u"Entertainment"_s, u"Events & Concerts"_s, u"Events & Concerts"_s, u"Events & Concerts"_s, u"Events & Concerts"_s, u"Events"_s, u"Events"_s, u"ent_events"_s},
        {u"ENT_BOOKS"_s, u"ENTERTAINMENT"_s, u"LIFESTYLE"_s, u"Entertainment"_s, u"Books"_s, u"Books"_s, u"Books"_s, u"Books"_s, u"Books"_s, u"Books"_s, u"ent_books"_s},
        {u"ENT_HOBBIES"_s, u"ENTERTAINMENT"_s, u"LIFESTYLE"_s, u"Entertainment"_s, u"Hobbies"_s, u"Hobbies"_s, u"Hobbies"_s, u"Hobbies"_s, u"Hobbies"_s, u"Hobbies"_s, u"ent_hobbies"_s},
        {u"SUB_STREAMING"_s, u"SUBSCRIPTIONS"_s, u"LIFESTYLE"_s, u"Subscriptions"_s, u"Streaming Services"_s, u"Streaming Services"_s, u"Streaming Services"_s, u"Streaming Services"_s, u"Streaming"_s, u"Streaming"_s, u"sub_streaming"_s},
        {u"SUB_MUSIC"_s, u"SUBSCRIPTIONS"_s, u"LIFESTYLE"_s, u"Subscriptions"_s, u"Music Subscriptions"_s, u"Music Subscriptions"_s, u"Music Subscriptions"_s, u"Music Subscriptions"_s, u"Music Sub"_s, u"Music Sub"_s, u"sub_music"_s},
        {u"SUB_SOFTWARE"_s, u"SUBSCRIPTIONS"_s, u"LIFESTYLE"_s, u"Subscriptions"_s, u"Software & Apps"_s, u"Software & Apps"_s, u"Software & Apps"_s, u"Software & Apps"_s, u"Apps"_s, u"Apps"_s, u"sub_software"_s},
        {u"SUB_NEWS"_s, u"SUBSCRIPTIONS"_s, u"LIFESTYLE"_s, u"Subscriptions"_s, u"News & Magazines"_s, u"News & Magazines"_s, u"News & Magazines"_s, u"News & Magazines"_s, u"News"_s, u"News"_s, u"sub_news"_s},
        {u"SUB_FITNESS"_s, u"SUBSCRIPTIONS"_s, u"LIFESTYLE"_s, u"Subscriptions"_s, u"Fitness Subscriptions"_s, u"Fitness Subscriptions"_s, u"Fitness Subscriptions"_s, u"Fitness Subscriptions"_s, u"Gym Sub"_s, u"Gym Sub"_s, u"sub_fitness"_s},
        {u"TRAVEL_FLIGHTS"_s, u"TRAVEL"_s, u"TRAVEL"_s, u"Travel & Holidays"_s, u"Flights"_s, u"Flights"_s, u"Flights"_s, u"Flights"_s, u"Flights"_s, u"Flights"_s, u"travel_flights"_s},
        {u"TRAVEL_HOTELS"_s, u"TRAVEL"_s, u"TRAVEL"_s, u"Travel & Holidays"_s, u"Accommodation"_s, u"Accommodation"_s, u"Accommodation"_s, u"Accommodation"_s, u"Hotel"_s, u"Hotel"_s, u"travel_hotels"_s},
        {u"TRAVEL_CAR_RENTAL"_s, u"TRAVEL"_s, u"TRAVEL"_s, u"Travel & Holidays"_s, u"Car Rental"_s, u"Car Rental"_s, u"Car Rental"_s, u"Car Rental"_s, u"Car Hire"_s, u"Car Hire"_s, u"travel_car_rental"_s},
        {u"TRAVEL_INSURANCE"_s, u"TRAVEL"_s, u"TRAVEL"_s, u"Travel & Holidays"_s, u"Travel Insurance"_s, u"Travel Insurance"_s, u"Travel Insurance"_s, u"Travel Insurance"_s, u"Travel Insurance"_s, u"Travel Insurance"_s, u"travel_insurance"_s},
        {u"TRAVEL_ACTIVITIES"_s, u"TRAVEL"_s, u"TRAVEL"_s, u"Travel & Holidays"_s, u"Attractions"_s, u"Attractions"_s, u"Attractions"_s, u"Attractions"_s, u"Attractions"_s, u"Attractions"_s, u"travel_activities"_s},
        {u"TRAVEL_FERRY"_s, u"TRAVEL"_s, u"TRAVEL"_s, u"Travel & Holidays"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"Ferry"_s, u"travel_ferry"_s},
        {u"FAMILY_CHILDCARE"_s, u"FAMILY"_s, u"FAMILY"_s, u"Family & Kids"_s, u"Childcare"_s, u"Childcare"_s, u"Childcare"_s, u"Childcare"_s, u"Childcare"_s, u"Childcare"_s, u"family_childcare"_s},
        {u"FAMILY_SCHOOL_FEES"_s, u"FAMILY"_s, u"FAMILY"_s, u"Family & Kids"_s, u"School Fees"_s, u"School Fees"_s, u"School Fees"_s, u"School Fees"_s, u"School Fees"_s, u"School Fees"_s, u"family_school_fees"_s},
        {u"FAMILY_SUPPLIES"_s, u"FAMILY"_s, u"FAMILY"_s, u"Family & Kids"_s, u"School Supplies"_s, u"School Supplies"_s, u"School Supplies"_s, u"School Supplies"_s, u"Supplies"_s, u"Supplies"_s, u"family_supplies"_s},
        {u"FAMILY_TOYS"_s, u"FAMILY"_s, u"FAMILY"_s, u"Family & Kids"_s, u"Toys"_s, u"Toys"_s, u"Toys"_s, u"Toys"_s, u"Toys"_s, u"Toys"_s, u"family_toys"_s},
        {u"FAMILY_ACTIVITIES"_s, u"FAMILY"_s, u"FAMILY"_s, u"Family & Kids"_s, u"Kids Activities"_s, u"Kids Activities"_s, u"Kids Activities"_s, u"Kids Activities"_s, u"Clubs"_s, u"Clubs"_s, u"family_activities"_s},
        {u"FAMILY_ALLOWANCE"_s, u"FAMILY"_s, u"FAMILY"_s, u"Family & Kids"_s, u"Allowance"_s, u"Allowance"_s, u"Allowance"_s, u"Allowance"_s, u"Pocket Money"_s, u"Pocket Money"_s, u"family_allowance"_s},
        {u"HEALTH_DOCTOR"_s, u"HEALTH"_s, u"HEALTH"_s, u"Health & Medical"_s, u"Doctor Visits"_s, u"Doctor Visits"_s, u"Doctor Visits"_s, u"Doctor Visits"_s, u"GP"_s, u"GP"_s, u"health_doctor"_s},
        {u"HEALTH_DENTAL"_s, u"HEALTH"_s, u"HEALTH"_s, u"Health & Medical"_s, u"Dental Care"_s, u"Dental Care"_s, u"Dental Care"_s, u"Dental Care"_s, u"Dentist"_s, u"Dentist"_s, u"health_dental"_s},
        {u"HEALTH_VISION"_s, u"HEALTH"_s, u"HEALTH"_s, u"Health & Medical"_s, u"Vision Care"_s, u"Vision Care"_s, u"Vision Care"_s, u"Vision Care"_s, u"Optician"_s, u"Optician"_s, u"health_vision"_s},
        {u"HEALTH_PHARMACY"_s, u"HEALTH"_s, u"HEALTH"_s, u"Health & Medical"_s, u"Pharmacy"_s, u"Pharmacy"_s, u"Pharmacy"_s, u"Pharmacy"_s, u"Pharmacy"_s, u"Pharmacy"_s, u"health_pharmacy"_s},
        {u"HEALTH_INSURANCE"_s, u"HEALTH"_s, u"HEALTH"_s, u"Health & Medical"_s, u"Health Insurance"_s, u"Health Insurance"_s, u"Health Insurance"_s, u"Health Insurance"_s, u"Health Insurance"_s, u"Health Insurance"_s, u"health_insurance"_s},
        {u"PET_FOOD"_s, u"PETS"_s, u"FAMILY"_s, u"Pets"_s, u"Pet Food"_s, u"Pet Food"_s, u"Pet Food"_s, u"Pet Food"_s, u"Pet Food"_s, u"Pet Food"_s, u"pet_food"_s},
        {u"PET_VET"_s, u"PETS"_s, u"FAMILY"_s, u"Pets"_s, u"Vet Bills"_s, u"Vet Bills"_s, u"Vet Bills"_s, u"Vet Bills"_s, u"Vet"_s, u"Vet"_s, u"pet_vet"_s},
        {u"PET_INSURANCE"_s, u"PETS"_s, u"FAMILY"_s, u"Pets"_s, u"Pet Insurance"_s, u"Pet Insurance"_s, u"Pet Insurance"_s, u"Pet Insurance"_s, u"Pet Insurance"_s, u"Pet Insurance"_s, u"pet_insurance"_s},
        {u"PET_SUPPLIES"_s, u"PETS"_s, u"FAMILY"_s, u"Pets"_s, u"Pet Supplies"_s, u"Pet Supplies"_s, u"Pet Supplies"_s, u"Pet Supplies"_s, u"Pet Supplies"_s, u"Pet Supplies"_s, u"pet_supplies"_s},
        {u"FIN_SAVINGS"_s, u"FINANCIAL"_s, u"FINANCIAL"_s, u"Financial"_s, u"Savings"_s, u"Savings"_s, u"Savings"_s, u"Savings"_s, u"Savings"_s, u"Savings"_s, u"fin_savings"_s},
        {u"FIN_INVESTMENTS"_s, u"FINANCIAL"_s, u"FINANCIAL"_s, u"Financial"_s, u"Investments"_s, u"Investments"_s, u"Investments"_s, u"Investments"_s, u"Investments"_s, u"Investments"_s, u"fin_investments"_s},
        {u"FIN_LOANS"_s, u"FINANCIAL"_s, u"FINANCIAL"_s, u"Financial"_s, u"Loan Repayments"_s, u"Loan Repayments"_s, u"Loan Repayments"_s, u"Loan Repayments"_s, u"Loans"_s, u"Loans"_s, u"fin_loans"_s},
        {u"FIN_CREDIT_CARDS"_s, u"FINANCIAL"_s, u"FINANCIAL"_s, u"Financial"_s, u"Credit Cards"_s, u"Credit Cards"_s, u"Credit Cards"_s, u"Credit Cards"_s, u"Credit Card"_s, u"Credit Card"_s, u"fin_credit_cards"_s},
        {u"FIN_BANK_FEES"_s, u"FINANCIAL"_s, u"FINANCIAL"_s, u"Financial"_s, u"Bank Fees"_s, u"Bank Fees"_s, u"Bank Fees"_s, u"Bank Fees"_s, u"Bank Fees"_s, u"Bank Fees"_s, u"fin_bank_fees"_s},
        {u"FIN_TAX_SERVICES"_s, u"FINANCIAL"_s, u"FINANCIAL"_s, u"Financial"_s, u"Tax & Accounting"_s, u"Tax & Accounting"_s, u"Tax & Accounting"_s, u"Tax & Accounting"_s, u"Tax"_s, u"Tax"_s, u"fin_tax_services"_s},
        {u"GIFT_GIFTS"_s, u"OTHER"_s, u"OTHER"_s, u"Other & Giving"_s, u"Gifts"_s, u"Gifts"_s, u"Gifts"_s, u"Gifts"_s, u"Gifts"_s, u"Gifts"_s, u"other_gifts"_s},
        {u"GIFT_CHARITY"_s, u"OTHER"_s, u"OTHER"_s, u"Other & Giving"_s, u"Charity"_s, u"Charity"_s, u"Charity"_s, u"Charity"_s, u"Charity"_s, u"Charity"_s, u"other_charity"_s},
        {u"OTHER_MISC"_s, u"OTHER"_s, u"OTHER"_s, u"Other & Giving"_s, u"Miscellaneous"_s, u"Miscellaneous"_s, u"Miscellaneous"_s, u"Miscellaneous"_s, u"Misc"_s, u"Misc"_s, u"other_misc"_s},
        {u"OTHER_EMERGENCY"_s, u"OTHER"_s, u"OTHER"_s, u"Other & Giving"_s, u"Emergency"_s, u"Emergency"_s, u"Emergency"_s, u"Emergency"_s, u"Emergency"_s, u"Emergency"_s, u"other_emergency"_s},
        };
        std::vector<SpendingCategory> t;
        t.reserve(std::size(rows));
        for (const Row& r : rows)
            t.emplace_back(r.id, r.parentId, r.topGroup, r.parentName, r.label, r.altName1, r.altName2, r.altName3,
                r.altName4, r.altName5, r.key);
        return t;
    }();
    return table;
}

const std::vector<std::pair<QString, QString>>& CategoryService::parents()
{
    static const std::vector<std::pair<QString, QString>> table {
        {u"HOUSING"_s, u"Housing"_s},
        {u"UTILITIES"_s, u"Utilities"_s},
        {u"FOOD"_s, u"Food & Drink"_s},
        {u"TRANSPORT"_s, u"Transport"_s},
        {u"SHOPPING"_s, u"Shopping"_s},
        {u"ENTERTAINMENT"_s, u"Entertainment"_s},
        {u"SUBSCRIPTIONS"_s, u"Subscriptions"_s},
        {u"TRAVEL"_s, u"Travel & Holidays"_s},
        {u"FAMILY"_s, u"Family & Kids"_s},
        {u"HEALTH"_s, u"Health & Medical"_s},
        {u"PETS"_s, u"Pets"_s},
        {u"FINANCIAL"_s, u"Financial"_s},
        {u"OTHER"_s, u"Other & Giving"_s},
    };
    return table;
}

std::optional<SpendingCategory> CategoryService::byId(const QString& id)
{
    for (const SpendingCategory& c : all()) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

QString CategoryService::displayName(const QString& id)
{
    const auto c = byId(id);
    return c ? c->label : id;
}

QString CategoryService::parentIdFor(const QString& categoryId)
{
    const auto c = byId(categoryId);
    return c ? c->parentId : u"OTHER"_s;
}

QString CategoryService::parentLabel(const QString& parentId)
{
    for (const auto& [id, label] : parents()) {
        if (id == parentId)
            return label;
    }
    return u"Other"_s;
}

QString CategoryService::parentNameFor(const QString& categoryId)
{
    const auto c = byId(categoryId);
    return c ? c->parentName : parentLabel(parentIdFor(categoryId));
}

std::vector<SpendingCategory> CategoryService::childrenOf(const QString& parentId)
{
    std::vector<SpendingCategory> children;
    for (const SpendingCategory& c : all()) {
        if (c.parentId == parentId)
            children.push_back(c);
    }
    return children;
}

} // namespace orvello
