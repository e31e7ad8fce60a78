/*
 * Reads the system clock as local hours and minutes, or 00:00 when conversion fails.
 */
#include "wristwatch/wristwatch.h"

#include <ctime>

Wristwatch::TimeOfDay Wristwatch::LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    return {local.tm_hour, local.tm_min};
}
