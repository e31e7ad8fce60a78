/* How a C host walks the client list of CSharp_MultiplayerServer_GetClientInfo: the handle is
   a std::vector, whose first two words are the addresses of its first record and of the end,
   and the records lie k_clientInfoStride bytes apart (the engine asserts the same figure in
   sources/bindings/roomexports.h). Each record is read with the ClientInfo field exports. */
#ifndef QVISTOR_CHOST_CLIENTINFOLAYOUT_H
#define QVISTOR_CHOST_CLIENTINFOLAYOUT_H

#include <stddef.h>

enum { k_clientInfoStride = 56 };

typedef struct ClientInfoList {
    char* first;
    char* end;
} ClientInfoList;

static inline size_t ClientInfoCount(const void* list) {
    const ClientInfoList* view = (const ClientInfoList*)list;
    return view->first ? (size_t)(view->end - view->first) / k_clientInfoStride : 0;
}

static inline void* ClientInfoAt(const void* list, size_t index) {
    return ((const ClientInfoList*)list)->first + index * k_clientInfoStride;
}

#endif
