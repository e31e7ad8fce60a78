#pragma once

namespace QvApp {

// `qvistor discover-rooms`: argv[0] is "discover-rooms".
int DiscoverRooms(int argc, char** argv);

}  // namespace QvApp
