/*
 * Turns the text argument of a menu event into an int32_t with std::from_chars, and writes the
 * caller's value only after the whole text has parsed.
 */
#include "menustates/menuevent.h"

#include <charconv>

#include "kzframework/kzassert.h"

bool ParseMenuArgument(const MenuEvent& event, int32_t& value) {
    const std::string& text = event.argument;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no plus sign; a control's "+2" is still a number.
    if (last - first > 1 && *first == '+' && first[1] >= '0' && first[1] <= '9') ++first;
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // Parsing "12px" yields 12 but leaves end short of last, so it is refused too.
    if (text.empty() || error != std::errc() || end != last) {
        Print(LogWarning, "Menu event %s: the argument \"%s\" is not a whole number; ignored", event.action.c_str(),
              text.c_str());
        return false;
    }
    value = parsed;
    return true;
}
