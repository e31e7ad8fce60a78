#pragma once
// Stand-in for the lowtis image service over a DVID server (lowtis and libdvid-cpp are not
// on this platform). It asks a DVID node for one plane of 8-bit voxels and checks the
// answer before copying it. The transfer itself is handed in (the engine passes its HTTP
// request service), so this layer opens no connection of its own.
//
// Requests, relative to the server address:
//   planes along two positive unit axes whose first pixel is a whole voxel:
//     GET /api/node/<uuid>/<instance>/raw/<a>_<b>/<width>_<height>/<x>_<y>_<z>
//     (a, b: the axes of the row and of the column steps, 0 x, 1 y, 2 z; x, y, z: the voxel of
//     the first pixel)
//   any other plane:
//     GET /api/node/<uuid>/<instance>/arb/<top left>/<top right>/<bottom left>/<resolution>
//     (corners "x_y_z" with up to three decimals; top right and bottom left lie one image
//     width and height away from the top left; resolution = length of the x step)
// Either answer is width x height bytes, row after row. Nothing else is accepted.
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// What the image service is configured with; the other lowtis settings keep their defaults.
struct DVIDConfig {
    std::string dvidServer;    // "host:port", "http://host:port" or "https://host:port"
    std::string dvidUuid;      // the node
    std::string datatypeName;  // the data instance
    std::string username = "anonymous";
};

// One GET of a full URL: fills the body and the HTTP status, or answers false (with a
// reason) when no answer came.
using DVIDFetch = std::function<bool(const std::string& url, std::string& body, int& httpStatus, std::string& error)>;

class DVIDImageService {
public:
    DVIDImageService(const DVIDConfig& config, DVIDFetch fetch);

    // Fills width x height bytes of `buffer` with the plane centred on `centre` (anywhere
    // between voxels too: lowtis takes whole voxels, which would shift the plane); `xStep` is
    // the step between pixels of a row, `yStep` between rows. `zoom` and `centreCut` are
    // lowtis's resolution level and partial-fetch switch; only 0 and false are served.
    // False, with the buffer untouched and the reason in `error`, when the address is
    // unusable, the fetch fails or the answer is not a whole plane.
    bool RetrievePlane(int width, int height, const double centre[3], const double xStep[3], const double yStep[3],
                       uint8_t* buffer, int zoom, bool centreCut, std::string* error = nullptr) const;

    const DVIDConfig& GetConfig() const { return m_config; }

    // "http://host:port" from a configured address; empty when it is not one (another
    // scheme, a path, spaces or control characters, an empty host).
    static std::string NormaliseServer(const std::string& address);
    // The request URL for a plane (see above); empty when the server address is unusable or
    // the size is not positive.
    static std::string PlaneURL(const DVIDConfig& config, int width, int height, const double centre[3],
                                const double xStep[3], const double yStep[3]);
    // Checks an answer and copies it: true only for status 200 and exactly width x height
    // bytes (sizes above k_maxPixels are refused before anything is read).
    static bool DecodePlane(const std::string& body, int httpStatus, int width, int height, uint8_t* buffer,
                            std::string* error);

    static constexpr int64_t k_maxPixels = int64_t(1) << 28;

private:
    DVIDConfig m_config;
    DVIDFetch m_fetch;
};

}  // namespace Platform
