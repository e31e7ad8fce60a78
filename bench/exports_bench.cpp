// The cost the C exports add to a call, in ns per call, beside the same work done by direct
// C++ calls in the same run: a plain field accessor (vec3 x), a text result handed to the
// host's string callback (StringList getitem), and a list Add followed by getitem (IntList).
// The goal: under 5 ns added per plain call.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "qvistorexports.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class T>
inline void Keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// The cheapest host: the engine's bytes are the host string (nothing to free).
char* PassThrough(const char* bytes) { return const_cast<char*>(bytes); }
void OnError(const char*) {}
void OnArgument(const char*, const char*) {}

// The host's string callback as a direct C++ caller would call it.
__attribute__((noinline)) char* HostString(const std::string& text) { return PassThrough(text.c_str()); }

template <class Body>
double NsPerCall(long calls, Body body) {
    // Best of five runs: the machine is shared.
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i) body(i);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(calls);
        if (ns < best) best = ns;
    }
    return best;
}

void Report(const char* what, double exported, double direct) {
    std::printf("%-34s export %6.2f ns  direct %6.2f ns  added %6.2f ns  ratio %5.2f\n", what, exported, direct,
                exported - direct, exported / direct);
}

}  // namespace

int main() {
    SWIGRegisterExceptionCallbacks_libQvistor(OnError, OnError, OnError, OnError, OnError, OnError, OnError, OnError,
                                              OnError, OnError, OnError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgument, OnArgument, OnArgument);
    SWIGRegisterStringCallback_libQvistor(PassThrough);
    const long calls = 20000000;

    // Plain accessor: one float read.
    void* exported = CSharp_new_vec3(1.0f, 2.0f, 3.0f);
    glm::vec3* direct = new glm::vec3(1.0f, 2.0f, 3.0f);
    Keep(direct);
    const double getExport = NsPerCall(calls, [&](long) { Keep(CSharp_vec3_x_get(exported)); });
    const double getDirect = NsPerCall(calls, [&](long) {
        Keep(direct);
        Keep(direct->x);
    });
    Report("plain accessor (vec3 x get)", getExport, getDirect);

    // Text result through the host's string callback.
    void* strings = CSharp_new_StringList__SWIG_0();
    CSharp_StringList_Add(strings, "channel 1 (a name of ordinary length)");
    std::vector<std::string> directStrings{"channel 1 (a name of ordinary length)"};
    const double textExport = NsPerCall(calls, [&](long) { Keep(CSharp_StringList_getitem(strings, 0)); });
    const double textDirect = NsPerCall(calls, [&](long) {
        Keep(directStrings);
        Keep(HostString(directStrings[0]));
    });
    Report("text result (StringList getitem)", textExport, textDirect);

    // List Add then getitem, on lists cleared every 4096 elements.
    void* ints = CSharp_new_IntList__SWIG_0();
    std::vector<int> directInts;
    const double listExport = NsPerCall(calls, [&](long i) {
        if ((i & 4095) == 0) CSharp_IntList_Clear(ints);
        CSharp_IntList_Add(ints, int(i));
        Keep(CSharp_IntList_getitem(ints, int(i & 4095)));
    });
    const double listDirect = NsPerCall(calls, [&](long i) {
        if ((i & 4095) == 0) directInts.clear();
        directInts.push_back(int(i));
        Keep(directInts[size_t(i & 4095)]);
    });
    Report("IntList Add + getitem", listExport, listDirect);

    std::printf("goal: under 5 ns added per plain call: %s\n", getExport - getDirect < 5.0 ? "met" : "NOT met");
    CSharp_delete_IntList(ints);
    CSharp_delete_StringList(strings);
    CSharp_delete_vec3(exported);
    delete direct;
    BenchConditions::Print(5, "runs of many calls, the fastest taken");
    return 0;
}
