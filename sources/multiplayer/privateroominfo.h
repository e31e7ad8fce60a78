#pragma once
// One private room booked with the room service.
#include <cstdint>
#include <string>

struct PrivateRoomInfo {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    // In the service's unit; sent rounded up to a whole number. Listed rooms leave it 0.
    double duration = 0.0;
    std::string accessCode;
};
