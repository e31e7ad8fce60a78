// DVID plane answers and the addresses a project's metadata names: the first bytes pick the
// status and the plane size, the next line is the server address, the rest is the body.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "platform/dvidimageservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 6) return 0;
    const int status = data[0] % 2 ? 200 : int(data[0]) * 3;
    int16_t width = 0, height = 0;
    memcpy(&width, data + 1, 2);
    memcpy(&height, data + 3, 2);
    const std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
    const size_t line = rest.find('\n');
    const std::string address = rest.substr(0, line);
    const std::string body = line == std::string::npos ? std::string() : rest.substr(line + 1);

    Platform::DVIDConfig config{address, "uuid", "grayscale"};
    const double centre[3] = {double(width), -double(height), data[0] / 3.0};
    const double xStep[3] = {1, 0, 0}, yStep[3] = {0.5, double(data[5]), -1};
    Platform::DVIDImageService::NormaliseServer(address);
    Platform::DVIDImageService::PlaneURL(config, width, height, centre, xStep, yStep);
    if (width > 0 && height > 0 && int64_t(width) * height <= (1 << 20)) {
        std::vector<uint8_t> buffer(size_t(width) * size_t(height));
        std::string error;
        Platform::DVIDImageService::DecodePlane(body, status, width, height, buffer.data(), &error);
    } else {
        std::string error;
        Platform::DVIDImageService::DecodePlane(body, status, width, height, nullptr, &error);
    }
    return 0;
}
