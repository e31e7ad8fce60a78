// Room servers as the host sees them: the record, its list, and the servers on the local
// network that answer the application's discovery.
%include <stdint.i>

%{
#include "multiplayer/serverinfo.h"
#include "application/frame/qvapplication.h"
%}

struct ServerInfo {
    uint32_t address;
    std::string accessCode;
    std::string name;
    std::string region;
    std::string procHash;
    int32_t userCount;
    double pingTime;
};

%template(ServerInfoList) std::vector< ServerInfo >;

%extend qvApplication {
    // Asks the local network for servers (about 0.3 s) and answers those that replied.
    std::vector< ServerInfo > DiscoverLocalServers() { return $self->DiscoverLocalServers(); }
}
