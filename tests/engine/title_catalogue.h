#pragma once

#include <map>
#include <string>

#include "engine/composer.h"
#include "engine/utf8.h"

namespace morvesk::test {

// Every title the composer can make, with the number of the pattern that makes it.
inline std::map<std::string, int> every_possible_title()
{
    std::map<std::string, int> titles;
    for (const auto first : TITLE_FIRST) {
        for (const auto second : TITLE_SECOND) {
            titles[std::string(first) + " " + std::string(second)] = 1;
            titles[std::string(second) + ": " + std::string(first)] = 3;
        }
        for (const auto third : TITLE_THIRD) {
            titles[std::string(first) + " " + std::string(third)] = 2;
        }
        for (const auto other : TITLE_FIRST) {
            titles[std::string(first) + " y " + utf8::lower_first(other)] = 4;
        }
    }
    return titles;
}

}  // namespace morvesk::test
