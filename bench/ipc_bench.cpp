// The local IPC channel of a running `qvistor view`, beside in-run references:
//  - id-4 round trips (refresh the project list) through NNGDialer while the view draws slow
//    frames (a dense 16-bit volume, noise in every block, in a QVISTOR_WINDOW_SIZE window,
//    3840x2160 unless set, drawn by the software renderer on LP_NUM_THREADS threads, 1 unless
//    set, every frame: a still window drawing on demand draws none to wait for) and the machine is twice oversubscribed (two busy threads per core in a process and
//    session of their own; `--no-load` leaves them out), against the same dialer exchanging the same two answer messages with a bare
//    nng pair socket in this process. Each run takes back-to-back trips to both servers in
//    turn, then paced trips (one every 20 ms, as a host that asks now and then), the order of
//    the servers alternating from run to run; the figures are the median, min and max over the
//    runs of each run's p99. Beside them the round trip of a request that needs the frame (id 0
//    with an unknown name), which shows how long those frames take;
//  - a 64-plane create over the channel (`qvistor ipc 1 ...`), against `qvistor create-project`
//    on the same series: wall time and CPU time (the client, plus what the engine's threads
//    other than its drawing ones spent meanwhile).
// The conditions line of the round trips says how much of the processors' time the host took
// meanwhile (steal, on a virtual machine): a share that grows with the load makes every
// thread wait for its processor, and shows as a tail in both servers' trips.
// Needs a display (run it under xvfb-run -a).
// Usage: ipc_bench [--no-load] [WIDTH HEIGHT PLANES] [RUNS]   (RUNS: 5 unless given, at least 1)
#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchconditions.h"
#include "ipc/ipcrequest.h"
#include "ipc/nngdialer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a program to its end; its wall and CPU seconds (user + system). False when it failed.
bool RunProgram(const std::vector<std::string>& args, double& wall, double& cpu, bool quiet = true) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (quiet && !std::freopen("/dev/null", "w", stdout)) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    wall = Seconds(Clock::now() - start);
    cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU seconds (user + system) from one /proc stat line.
double StatCpu(const std::string& path) {
    std::ifstream stat(path);
    std::string line;
    std::getline(stat, line);
    if (line.empty()) return 0.0;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// What the engine spent on work other than drawing: the whole process (threads that have
// ended included) less its frame thread and the software renderer's threads, which draw the
// window whether or not a request is served.
double EngineWorkCpu(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    double drawing = 0.0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        if (task.path().filename() == std::to_string(pid) || comm.rfind("llvmpipe", 0) == 0)
            drawing += StatCpu((task.path() / "stat").string());
    }
    return StatCpu("/proc/" + std::to_string(pid) + "/stat") - drawing;
}

// The reference server: answers every request with the engine's two id-4 messages.
void BareServer(const std::string& address, std::atomic<bool>& ready, std::atomic<bool>& stop) {
    nng_socket socket;
    nng_pair0_open(&socket);
    nng_listen(socket, address.c_str(), nullptr, 0);
    nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, 100);
    ready = true;
    static const char k_text[] = "Refreshed 2D UI project list.";
    while (!stop) {
        char* data = nullptr;
        size_t size = 0;
        if (nng_recv(socket, &data, &size, NNG_FLAG_ALLOC) != 0) continue;
        nng_free(data, size);
        nng_send(socket, const_cast<char*>(k_text), sizeof(k_text), 0);
        nng_send(socket, const_cast<char*>("\t"), 2, 0);
    }
    nng_close(socket);
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Id-4 round trips to two servers taken in turn, so that both meet the same load (the drawing
// engine's threads, anything else on the machine), `b` first when `bFirst`; with a `pause`
// between trips, as a client that asks now and then rather than in a tight loop. False on a
// failure.
bool InterleavedTrips(NNGDialer& a, NNGDialer& b, int count, bool bFirst, std::chrono::milliseconds pause,
                      std::vector<double>& tripsA, std::vector<double>& tripsB) {
    for (int i = 0; i < count + 10; ++i)
        for (int turn = 0; turn < 2; ++turn) {
            const bool isA = (turn == 0) != bFirst;
            NNGDialer& dialer = isA ? a : b;
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
            const auto start = Clock::now();
            if (dialer.SendMessage(Ipc::k_refreshProjectList, "") != 0) return false;
            if (i >= 10) (isA ? tripsA : tripsB).push_back(Seconds(Clock::now() - start) * 1e6);
        }
    return true;
}

// The oversubscribed machine: a process of `threads` threads that spin until it is killed.
pid_t StartBusyLoad(unsigned threads) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A session of its own, as a build in another terminal: the kernel shares the CPU
        // between sessions first, so the load does not starve the engine and this client alone.
        ::setsid();
        // Each spins on a register of its own: CPU time, no shared memory traffic.
        const auto spin = [] {
            for (unsigned long n = 0;; ++n) asm volatile("" : "+r"(n));
        };
        std::vector<std::thread> spinners;
        for (unsigned i = 1; i < threads; ++i) spinners.emplace_back(spin);
        spin();
    }
    return child;
}

// A summary over runs of one figure each: median, min and max.
struct OverRuns {
    std::vector<double> values;
    void Add(double value) { values.push_back(value); }
    double Median() const { return ::Median(values); }
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Max() const { return *std::max_element(values.begin(), values.end()); }
};

pid_t StartEngine(const std::string& app, const fs::path& socket, const std::vector<std::string>& extra) {
    const std::string address = "ipc://" + socket.string();
    const pid_t engine = ::fork();
    if (engine == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        std::vector<std::string> args = {app, "view"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--ipc", address});
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    // Until the engine serves its socket; an engine that ends first (no display, no resource
    // archive: it said why) or never serves is not waited for any longer.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(socket)) {
        int status = 0;
        if (::waitpid(engine, &status, WNOHANG) == engine) {
            fprintf(stderr, "ipc_bench: the engine ended before it served %s (exit %d)\n", address.c_str(),
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return -1;
        }
        if (Clock::now() >= deadline) {
            fprintf(stderr, "ipc_bench: the engine did not serve %s within 60 s\n", address.c_str());
            ::kill(engine, SIGTERM);
            ::waitpid(engine, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return engine;
}

void StopEngine(pid_t engine) {
    ::kill(engine, SIGTERM);
    ::waitpid(engine, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string app = QVISTOR_APP_PATH;
    const bool busyLoad = !(argc > 1 && std::string(argv[1]) == "--no-load");
    if (!busyLoad) {
        --argc;
        ++argv;
    }
    const std::string width = argc > 3 ? argv[1] : "512", height = argc > 3 ? argv[2] : "512";
    const std::string planes = argc > 3 ? argv[3] : "64";
    const int runs = std::max(1, argc == 2 ? std::atoi(argv[1]) : argc > 4 ? std::atoi(argv[4]) : 5);
    if (!std::getenv("DISPLAY")) {
        fprintf(stderr, "ipc_bench: needs a display for the engine's window (run it under xvfb-run -a)\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("qvistor-ipc-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    setenv("QVISTOR_HOME", (work / "home").c_str(), 1);
    // The engines find the build's resource archive where a home of their own keeps it, from
    // whatever folder the benchmark runs in.
    const fs::path archiveFolder = work / "home" / "ProgramFiles" / "Qvistor";
    std::error_code linked;
    fs::create_directories(archiveFolder, linked);
    fs::create_symlink(QVISTOR_DATA_ARCHIVE, archiveFolder / "data.kz", linked);
    if (linked) {
        fprintf(stderr, "ipc_bench: the resource archive %s cannot be linked: %s\n", QVISTOR_DATA_ARCHIVE,
                linked.message().c_str());
        return 1;
    }
    double wall = 0, cpu = 0;
    if (!RunProgram({app, "generate-sample", (work / "series").string(), width, height, planes}, wall, cpu)) {
        fprintf(stderr, "ipc_bench: generate-sample failed\n");
        return 1;
    }
    const std::string reference = (work / "series" / "sample_0000.tif").string();

    // Slow frames: the dense project drawn in a large window (the volume fills the view).
    if (!RunProgram({app, "generate-sample", (work / "dense").string(), "256", "256", "256"}, wall, cpu) ||
        !RunProgram({app, "create-project", (work / "dense" / "sample_0000.tif").string(), (work / "projects").string(),
                     "dense", "", ""},
                    wall, cpu)) {
        fprintf(stderr, "ipc_bench: the dense project could not be made\n");
        return 1;
    }
    // Slow frames: the software renderer on few threads (unless the caller chose), so that a
    // frame takes hundreds of milliseconds as on a loaded machine without a GPU.
    // At 1920x1080 a frame took 59-87 ms here, too few for frames of hundreds of milliseconds.
    setenv("QVISTOR_WINDOW_SIZE", "3840x2160", 0);
    setenv("LP_NUM_THREADS", "1", 0);
    const std::string drawThreads = std::getenv("LP_NUM_THREADS"), windowSize = std::getenv("QVISTOR_WINDOW_SIZE");
    const pid_t slow = StartEngine(app, work / "slow.ipc",
                                   {(work / "projects" / "dense" / "dense.qvg").string(), "--draw-every-frame"});
    unsetenv("QVISTOR_WINDOW_SIZE");
    if (slow < 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::string slowAddress = "ipc://" + (work / "slow.ipc").string();
    std::atomic<bool> ready{false}, stop{false};
    const std::string bareAddress = "ipc://" + (work / "bare.ipc").string();
    std::thread bare(BareServer, bareAddress, std::ref(ready), std::ref(stop));
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const pid_t load = busyLoad ? StartBusyLoad(2 * cores) : -1;
    // The load settles in before the first trip.
    if (busyLoad) std::this_thread::sleep_for(std::chrono::seconds(2));
    // On a virtual machine the host may take the processors away for milliseconds at a time
    // (more so when all of them are busy): every thread then waits, bare nng's as ours.
    const BenchConditions::ProcessorTime timeBefore = BenchConditions::ReadProcessorTime();
    constexpr int k_tightTrips = 300, k_pacedTrips = 100;
    OverRuns tightEngine, tightBare, pacedEngine, pacedBare, worstEngine, worstBare, frameMs;
    std::vector<double> allEngine, allBare;
    bool latencyOk = true;
    {
        NNGDialer engineDialer(slowAddress), bareDialer(bareAddress);
        latencyOk = engineDialer.Connect() && bareDialer.Connect();
        engineDialer.SetTextSink([](const std::string&) {});
        bareDialer.SetTextSink([](const std::string&) {});
        for (int run = 0; latencyOk && run < runs; ++run) {
            std::vector<double> engineTrips, bareTrips, enginePaced, barePaced;
            latencyOk = InterleavedTrips(engineDialer, bareDialer, k_tightTrips, run % 2 == 1,
                                         std::chrono::milliseconds(0), engineTrips, bareTrips) &&
                        InterleavedTrips(engineDialer, bareDialer, k_pacedTrips, run % 2 == 1,
                                         std::chrono::milliseconds(20), enginePaced, barePaced);
            if (!latencyOk) break;
            tightEngine.Add(Percentile(engineTrips, 0.99));
            tightBare.Add(Percentile(bareTrips, 0.99));
            pacedEngine.Add(Percentile(enginePaced, 0.99));
            pacedBare.Add(Percentile(barePaced, 0.99));
            worstEngine.Add(std::max(Percentile(engineTrips, 1.0), Percentile(enginePaced, 1.0)));
            worstBare.Add(std::max(Percentile(bareTrips, 1.0), Percentile(barePaced, 1.0)));
            allEngine.insert(allEngine.end(), engineTrips.begin(), engineTrips.end());
            allBare.insert(allBare.end(), bareTrips.begin(), bareTrips.end());
            // The frames' pace meanwhile: a request that is answered at the next frame.
            const auto start = Clock::now();
            latencyOk = engineDialer.SendMessage(Ipc::k_openProject, std::string("nothere\0", 8)) == 0;
            frameMs.Add(Seconds(Clock::now() - start) * 1e3);
        }
    }
    std::string loadDuring = BenchConditions::LoadText();
    if (const std::string steal = BenchConditions::StealText(timeBefore, BenchConditions::ReadProcessorTime());
        !steal.empty())
        loadDuring += "; " + steal;
    if (load > 0) {
        ::kill(load, SIGKILL);
        ::waitpid(load, nullptr, 0);
    }
    stop = true;
    bare.join();
    StopEngine(slow);
    if (!latencyOk) {
        fprintf(stderr, "ipc_bench: an id-4 or id-0 request to the drawing engine failed\n");
        return 1;
    }

    // The engine without a project, serving its own address, for the creations.
    const std::string address = "ipc://" + (work / "engine.ipc").string();
    const pid_t engine = StartEngine(app, work / "engine.ipc", {});
    if (engine < 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));

    std::vector<double> channelWall, channelCpu, directWall, directCpu;
    bool ok = true;
    for (int run = 0; ok && run < runs; ++run) {
        const std::string name = "p" + std::to_string(run);
        const double engineBefore = EngineWorkCpu(engine);
        ok = RunProgram({app, "ipc", "--address", address, "--timeout", "600", "1", reference,
                         (work / "channel").string(), name, "", "1,1,2"},
                        wall, cpu);
        channelWall.push_back(wall);
        channelCpu.push_back(cpu + EngineWorkCpu(engine) - engineBefore);
        ok = ok && RunProgram({app, "create-project", reference, (work / "direct").string(), name, "", "1,1,2"}, wall,
                              cpu);
        directWall.push_back(wall);
        directCpu.push_back(cpu);
    }
    StopEngine(engine);
    std::error_code error;
    fs::remove_all(work, error);
    if (!ok) {
        fprintf(stderr, "ipc_bench: a request or a conversion failed\n");
        return 1;
    }
    printf("id-4 round trip while the view draws a dense 256^3 volume at %s (LP_NUM_THREADS=%s)%s\n",
           windowSize.c_str(), drawThreads.c_str(),
           busyLoad ? ", with two busy threads per core (their own session)" : ", no added load");
    printf("  %d runs, the servers' order alternating; each run %d back-to-back trips to each server in turn, then "
           "%d paced ones (20 ms apart); p99 of each run, median [min, max] over the runs:\n",
           runs, k_tightTrips, k_pacedTrips);
    const auto row = [](const char* name, const OverRuns& figure) {
        printf("  %-34s %8.1f us  [%.1f, %.1f]\n", name, figure.Median(), figure.Min(), figure.Max());
    };
    row("channel, back to back, p99", tightEngine);
    row("bare nng, back to back, p99", tightBare);
    row("channel, paced, p99", pacedEngine);
    row("bare nng, paced, p99", pacedBare);
    row("channel, max of the run", worstEngine);
    row("bare nng, max of the run", worstBare);
    printf("  all back-to-back trips: channel p50 %.1f us, bare p50 %.1f us\n", Percentile(allEngine, 0.5),
           Percentile(allBare, 0.5));
    const double worstP99 = std::max(tightEngine.Median(), pacedEngine.Median());
    printf("  channel / bare p99 (medians): back to back %.1f, paced %.1f;  goal p99 <= 5000 us with frames >= 200 "
           "ms: %s\n",
           tightEngine.Median() / tightBare.Median(), pacedEngine.Median() / pacedBare.Median(),
           frameMs.Median() < 200.0 ? "frames too fast to tell" : worstP99 <= 5000.0 ? "met" : "MISSED");
    std::string eachRun;
    for (const double ms : frameMs.values) eachRun += (eachRun.empty() ? "" : ", ") + std::to_string(int(ms + 0.5));
    printf("  a request that needs the frame (id 0, unknown name), once a run: median %.1f ms [%.1f, %.1f] (the "
           "frames' pace; run by run %s ms)\n",
           frameMs.Median(), frameMs.Min(), frameMs.Max(), eachRun.c_str());
    printf("  conditions while measured: %s\n", loadDuring.c_str());
    const double cw = Median(channelWall), dw = Median(directWall), cc = Median(channelCpu), dc = Median(directCpu);
    printf("%s-plane %sx%s create (median of %d):\n", planes.c_str(), width.c_str(), height.c_str(), runs);
    printf("  over the channel   wall %.3f s   CPU %.3f s (the client, and the engine's threads that do not draw)\n",
           cw, cc);
    printf("  qvistor create-project   wall %.3f s   CPU %.3f s\n", dw, dc);
    printf("  the channel adds   wall %+.1f %%   CPU %+.1f %%\n", (cw / dw - 1.0) * 100.0, (cc / dc - 1.0) * 100.0);
    BenchConditions::Print(runs, "creations each way, taken in turn, median (without the added load)");
    return 0;
}
