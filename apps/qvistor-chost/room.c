#define _POSIX_C_SOURCE 200809L /* nanosleep, clock_gettime */

#include "room.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "clientinfolayout.h"
#include "hostcallbacks.h"
#include "roomdisplay.h"
#include "qvistorexports.h"

static int s_failures = 0;

static void Expect(int ok, const char* what) {
    if (!ok) {
        ++s_failures;
        printf("FAILED: %s\n", what);
        fflush(stdout);
    }
}

/* SIGUSR1 ends the lingering early: a caller done with the room need not wait out its time. */
static volatile sig_atomic_t s_lingerEnded = 0;
static void EndLinger(int signal) {
    (void)signal;
    s_lingerEnded = 1;
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void Sleep20ms(void) {
    struct timespec t = {0, 20 * 1000 * 1000};
    nanosleep(&t, NULL);
}

static int Bits(unsigned int value) {
    int count = 0;
    for (; value; value &= value - 1) ++count;
    return count;
}

/* A frame of each client, as the application's loop runs them. The profile a client sends
   each frame carries the "avatarName" setting, so each client's frame runs under its name. */
static void Frame(void* first, void* second) {
    CSharp_ConfigManager_SetStringVariable("avatarName", "alice");
    if (first) CSharp_MultiplayerClient_Update(first, 0.02f);
    CSharp_ConfigManager_SetStringVariable("avatarName", "bob");
    if (second) CSharp_MultiplayerClient_Update(second, 0.02f);
    Sleep20ms();
}

static char* Text(const char* hostString) { return (char*)hostString; }

/* The datagram constants and the protocol id as the host sees them. */
static void CheckDatagramGlobals(void) {
    Expect(CSharp_s_maxPacketSize_get() == 1400, "s_maxPacketSize is 1400");
    char* id = Text(CSharp_qv_protocol_id_get());
    Expect(id && strcmp(id, "qv01") == 0, "the protocol id starts as qv01");
    free(id);
    TakeHostError();
    CSharp_qv_protocol_id_set((char*)"qv");
    HostError error = TakeHostError();
    id = Text(CSharp_qv_protocol_id_get());
    Expect(error.count == 1 && id && strcmp(id, "qv01") == 0, "a short protocol id is refused and the id stays");
    free(id);
    char* dotted = Text(CSharp_ip2str(0x0A141E28u));
    Expect(dotted && strcmp(dotted, "10.20.30.40") == 0, "ip2str gives 10.20.30.40");
    printf("datagram: %u bytes, id qv01, %s\n", CSharp_s_maxPacketSize_get(), dotted ? dotted : "(null)");
    free(dotted);
}

/* Frames until the first client's discovery lists a server, at most `seconds`. */
static void* Discover(void* client, double seconds) {
    CSharp_MultiplayerClient_DiscoverLocalServers(client);
    for (double end = Now() + seconds; Now() < end;) {
        Frame(client, NULL);
        void* list = CSharp_MultiplayerClient_GetLocalServerList(client);
        if (CSharp_ServerInfoList_size(list) > 0) {
            void* server = CSharp_ServerInfoList_getitemcopy(list, 0);
            CSharp_delete_ServerInfoList(list);
            return server;
        }
        CSharp_delete_ServerInfoList(list);
    }
    return NULL;
}

static void ListClients(void* server) {
    void* list = CSharp_MultiplayerServer_GetClientInfo(server);
    size_t count = ClientInfoCount(list);
    int alice = 0, bob = 0;
    for (size_t i = 0; i < count; ++i) {
        void* record = ClientInfoAt(list, i);
        char* name = Text(CSharp_MultiplayerServer_ClientInfo_name_get(record));
        char* ip = Text(CSharp_ip2str(CSharp_MultiplayerServer_ClientInfo_ip_get(record)));
        printf("client %zu: %s %s port %d\n", i, name ? name : "(null)", ip ? ip : "(null)",
               CSharp_MultiplayerServer_ClientInfo_port_get(record));
        alice += name && strcmp(name, "alice") == 0;
        bob += name && strcmp(name, "bob") == 0;
        free(name);
        free(ip);
    }
    Expect(count == 2 && alice == 1 && bob == 1, "GetClientInfo lists both clients by name");
    /* The same list each call, emptied and refilled. */
    Expect(CSharp_MultiplayerServer_GetClientInfo(server) == list, "one list for every call");
}

static int RoomUsage(const char* why) {
    fprintf(stderr, "qvistor-chost room: %s\n", why);
    fprintf(stderr, "usage: qvistor-chost room [--linger SECONDS] (SIGUSR1 ends the lingering)\n"
                    "       qvistor-chost room --display OUT.png [--swap]\n");
    return 2;
}

int RunRoom(int argc, char** argv) {
    if (argc > 0 && strcmp(argv[0], "--display") == 0) return RunRoomDisplay(argc, argv);
    double linger = 0.0;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--linger") == 0 && i + 1 < argc) {
            char* end = NULL;
            errno = 0;
            linger = strtod(argv[++i], &end);
            if (errno || *end || linger < 0 || linger > 600) return RoomUsage("--linger takes 0 to 600 seconds");
        } else {
            return RoomUsage("unknown argument");
        }
    }
    RegisterHostCallbacks();
    /* The settings the clients' profiles read (user name and colour), as the engine starts. */
    CSharp_ConfigManager_LoadConfig();
    CheckDatagramGlobals();

    void* server = CSharp_new_MultiplayerServer();
    CSharp_MultiplayerServer_SetAccessCode(server, "4321");
    if (!CSharp_MultiplayerServer_Run__SWIG_1(server, "Chost room")) {
        printf("FAILED: the room server did not start (is its UDP port free?)\n");
        CSharp_delete_MultiplayerServer(server);
        return 1;
    }
    char* name = Text(CSharp_MultiplayerServer_GetServerName(server));
    Expect(CSharp_MultiplayerServer_IsRunning(server) && name && strcmp(name, "Chost room") == 0, "the server runs");
    free(name);

    void* alice = CSharp_new_MultiplayerClient(NULL);
    void* bob = CSharp_new_MultiplayerClient(NULL);
    CSharp_MultiplayerClient_Init(alice);
    CSharp_MultiplayerClient_Init(bob);
    Expect(CSharp_MultiplayerClient_GetState(alice) == 1 && CSharp_MultiplayerClient_GetState(bob) == 1,
           "Init: state 1");

    void* record = Discover(alice, 5.0);
    Expect(record != NULL, "discovery finds the room");
    if (record) {
        char* code = Text(CSharp_ServerInfo_accessCode_get(record));
        char* roomName = Text(CSharp_ServerInfo_name_get(record));
        char* ip = Text(CSharp_ip2str(CSharp_ServerInfo_address_get(record)));
        printf("discovered: %s at %s, access code %s\n", roomName ? roomName : "", ip ? ip : "", code ? code : "");
        Expect(code && strcmp(code, "4321") == 0, "the record carries the access code");
        free(code);
        free(roomName);
        free(ip);

        CSharp_MultiplayerClient_Connect(bob, record, "4320");
        Expect(CSharp_MultiplayerClient_GetState(bob) == 1 && CSharp_MultiplayerClient_GetIsMuted(bob),
               "a different access code does not join (muted all the same)");
        CSharp_MultiplayerClient_Connect(alice, record, "4321");
        CSharp_MultiplayerClient_Connect(bob, record, "4321");
        Expect(CSharp_MultiplayerClient_GetState(alice) == 2 && CSharp_MultiplayerClient_GetState(bob) == 2,
               "the right access code joins: state 2");
        CSharp_delete_ServerInfo(record);
    }

    int joined = 0;
    for (double end = Now() + 10.0; Now() < end && !joined;) {
        Frame(alice, bob);
        joined = Bits(CSharp_MultiplayerClient_GetClientSlots(alice)) == 2 &&
                 Bits(CSharp_MultiplayerClient_GetClientSlots(bob)) == 2;
    }
    /* The names of the last frames reach the server with the next datagrams. */
    for (int i = 0; i < 25; ++i) Frame(alice, bob);
    int aliceSlot = CSharp_MultiplayerClient_GetUserId(alice), bobSlot = CSharp_MultiplayerClient_GetUserId(bob);
    printf("joined: slots %d and %d, slot bits %u\n", aliceSlot, bobSlot, CSharp_MultiplayerClient_GetClientSlots(alice));
    Expect(joined && aliceSlot > 0 && bobSlot > 0 && aliceSlot != bobSlot, "both clients hold a slot of their own");
    ListClients(server);

    if (linger > 0) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = EndLinger;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, NULL);
        printf("serving for %g s\n", linger);
        fflush(stdout);
        for (double end = Now() + linger; Now() < end && !s_lingerEnded;) Frame(alice, bob);
    }

    /* A silent server: the clients give up on their own. */
    CSharp_MultiplayerServer_Stop(server);
    Expect(!CSharp_MultiplayerServer_IsRunning(server), "Stop: not running");
    double stopped = Now(), dropped = 0.0;
    while (Now() - stopped < 8.0) {
        Frame(alice, bob);
        if (CSharp_MultiplayerClient_GetState(alice) == 0 && CSharp_MultiplayerClient_GetState(bob) == 0) {
            dropped = Now() - stopped;
            break;
        }
    }
    printf("silent server: dropped after %.1f s\n", dropped);
    /* The clients give up 5 s after the server's last datagram, which may have come a second or
       two before the stop when the server's thread waited for a processor: the lower bound
       counts from the stop, so it only tells that they did not give up at once. */
    Expect(dropped > 3.0 && dropped <= 6.5, "a silent server is dropped within 6 s");
    Expect(CSharp_MultiplayerClient_GetUserId(alice) == -1, "user id -1 after the drop");

    CSharp_MultiplayerClient_Deinit(alice);
    CSharp_MultiplayerClient_Deinit(bob);
    CSharp_delete_MultiplayerClient(alice);
    CSharp_delete_MultiplayerClient(bob);
    CSharp_delete_MultiplayerServer(server);
    if (s_failures) {
        printf("room: %d check(s) failed\n", s_failures);
        return 1;
    }
    printf("room: OK\n");
    return 0;
}
