/*
 * Aligns each later stack to the first by running an external program on files in a scratch
 * folder, then writes the results as 16-bit images. AddImageSeries fills m_images;
 * WriteRegisteredFiles resets the run state and queues RunRegistration, which wraps RunSteps and
 * publishes its outcome. In RunSteps a stack goes from Raster to float Volume to MetaImage,
 * through the program, and back through ReadMetaImage, RescaleTo16Bit and WriteTarget. m_mutex
 * guards the run state that the task shares with the host's calls. The task reads m_images without
 * that lock and relies on m_running to keep the list unchanged meanwhile.
 */
#include "voxels/imageprocessing/registration/elastixregistration.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "voxels/halffloat.h"
#include "voxels/imageprocessing/registration/metaimage.h"
#include "voxels/jpegreader.h"
#include "voxels/pngreader.h"
#include "voxels/tiffreader.h"
#include "voxels/tiffwriter.h"
#include "kzframework/kzassert.h"
#include "platform/childprocess.h"
#include "taskmanager/taskmanager.h"

namespace {

// Guards s_program, which is shared by all instances and may be set while a task is about to read
// it.
std::mutex s_programMutex;
std::string s_program = "elastix";

// Stacks larger than this are refused before anything is allocated.
constexpr uint64_t k_maxVoxels = uint64_t(1) << 30;

// The registration program's default parameter maps: translation, then affine, then
// B-spline, each as the program's own defaults describe them. Results come back as float
// MetaImages so that they are read without loss.
const char* const k_commonParameters =
    "(FixedInternalImagePixelType \"float\")\n(MovingInternalImagePixelType \"float\")\n"
    "(UseDirectionCosines \"true\")\n(FixedImagePyramid \"FixedSmoothingImagePyramid\")\n"
    "(MovingImagePyramid \"MovingSmoothingImagePyramid\")\n(NumberOfResolutions 4)\n"
    "(NumberOfHistogramBins 32)\n(ImageSampler \"RandomCoordinate\")\n(NumberOfSpatialSamples 2048)\n"
    "(CheckNumberOfSamples \"true\")\n(MaximumNumberOfSamplingAttempts 8)\n(NewSamplesEveryIteration \"true\")\n"
    "(Optimizer \"AdaptiveStochasticGradientDescent\")\n(MaximumNumberOfIterations 256)\n"
    "(Interpolator \"LinearInterpolator\")\n(BSplineInterpolationOrder 1)\n"
    "(AutomaticParameterEstimation \"true\")\n(AutomaticScalesEstimation \"true\")\n"
    "(Resampler \"DefaultResampler\")\n(ResampleInterpolator \"FinalBSplineInterpolator\")\n"
    "(FinalBSplineInterpolationOrder 3)\n(DefaultPixelValue 0)\n(WriteResultImage \"true\")\n"
    "(ResultImagePixelType \"float\")\n(ResultImageFormat \"mha\")\n(HowToCombineTransforms \"Compose\")\n";

// One entry per stage; adjacent literals join, so the commas alone separate the stages. The
// program runs them in this order, each starting from the transform found before it, so coarse
// alignment must come first. WriteMetaImage declares a spacing of 1, so the B-spline grid spacing
// of 10.0 physical units means 10 voxels.
const char* const k_stageParameters[] = {
    "(Registration \"MultiResolutionRegistration\")\n(Metric \"AdvancedMattesMutualInformation\")\n"
    "(Transform \"TranslationTransform\")\n(AutomaticTransformInitialization \"true\")\n",
    "(Registration \"MultiResolutionRegistration\")\n(Metric \"AdvancedMattesMutualInformation\")\n"
    "(Transform \"AffineTransform\")\n(AutomaticTransformInitialization \"true\")\n",
    "(Registration \"MultiMetricMultiResolutionRegistration\")\n"
    "(Metric \"AdvancedMattesMutualInformation\" \"TransformBendingEnergyPenalty\")\n"
    "(Metric0Weight 1.0)\n(Metric1Weight 1.0)\n(Transform \"BSplineTransform\")\n"
    "(FinalGridSpacingInPhysicalUnits 10.0)\n",
};
// Must match the number of entries above: it bounds the loop that writes the parameter files and
// gives the index of the final result file.
constexpr int k_stageCount = 3;

// Picks the reader by the first file's extension alone, so a series must be of one type. Anything
// that is not PNG or JPEG goes to the TIFF reader, which then decides whether it can be opened.
// The list must not be empty; AddImageSeries checks that before calling.
KZ::Result<DataProvider> OpenSlices(const std::vector<std::string>& files) {
    std::string extension = std::filesystem::path(files.front()).extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold in a non-ASCII name.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".png") return OpenPNGs(files);
    if (extension == ".jpg" || extension == ".jpeg") return OpenJPEGs(files);
    if (files.size() == 1) return OpenTIFF(files.front());
    return OpenTIFFs(files, false);
}

// Reads one voxel as a float without changing its scale. The memcpy calls avoid reading through a
// pointer that may not be aligned for the type. 32-bit integers above 2^24 are rounded, since a
// float holds 24 significant bits. Types not listed give 0.
float SampleAt(const Raster& r, size_t byteOffset) {
    const unsigned char* p = r.GetBuffer().get() + byteOffset;
    switch (r.GetDataType()) {
        case Raster::R8: return float(*p);
        case Raster::R16: { uint16_t v; std::memcpy(&v, p, 2); return float(v); }
        case Raster::R32: { uint32_t v; std::memcpy(&v, p, 4); return float(v); }
        case Raster::RF: { float v; std::memcpy(&v, p, 4); return v; }
        case Raster::RHF: { uint16_t v; std::memcpy(&v, p, 2); return Voxels::HalfToFloat(v); }
        default: return 0.0f;
    }
}

// The stack as floats, x fastest.
Registration::Volume ToVolume(const Raster& r) {
    Registration::Volume v;
    v.size = r.GetSize();
    v.voxels.reserve(size_t(v.size.x) * size_t(v.size.y) * size_t(v.size.z));
    const size_t bpv = r.GetBytesPerVoxel();
    for (int z = 0; z < v.size.z; ++z)
        for (int y = 0; y < v.size.y; ++y) {
            // The row's offset comes from its scan line pointer, so the result does not depend on
            // how the raster lays out its rows. The output is packed in z, y, x order, as
            // WriteMetaImage and RescaleTo16Bit expect.
            const size_t line = size_t(r.GetScanLinePtr(y, z) - r.GetBuffer().get());
            for (int x = 0; x < v.size.x; ++x) v.voxels.push_back(SampleAt(r, line + bpv * size_t(x)));
        }
    return v;
}

// Stretches the values to 0 to 65535 (a constant image to 0, or to 65535 when it is not 0)
// and casts them to 16 bits, as a stack of R16 planes.
Raster RescaleTo16Bit(const Registration::Volume& v) {
    // An empty volume keeps both limits at 0, which leaves the scale at 0 as well.
    float lo = 0.0f, hi = 0.0f;
    if (!v.voxels.empty()) {
        const auto [a, b] = std::minmax_element(v.voxels.begin(), v.voxels.end());
        lo = *a;
        hi = *b;
    }
    double scale = 0.0;
    if (hi != lo)
        scale = 65535.0 / (double(hi) - double(lo));
    else if (hi != 0.0f)
        scale = 65535.0 / double(hi);
    // Maps the lowest value to 0. With values from -100 to 300 the scale is 65535 / 400 = 163.8375
    // and the shift 16383.75, so 100 becomes 32767.5 and is stored as 32767. The limits are those
    // of this volume alone, so equal grey values in two outputs need not stand for equal input
    // values.
    const double shift = -double(lo) * scale;
    Raster out = Raster::ConstructEmpty(Raster::R16, v.size);
    if (!out.Valid()) return out;
    size_t i = 0;
    for (int z = 0; z < v.size.z; ++z)
        for (int y = 0; y < v.size.y; ++y) {
            uint16_t* line = reinterpret_cast<uint16_t*>(out.GetScanLinePtr(y, z));
            for (int x = 0; x < v.size.x; ++x) {
                // The clamp catches rounding that would land just outside the range, where the
                // cast to uint16_t would be undefined or wrap. The cast drops the fraction. The
                // index i runs on through all rows because the volume is packed.
                const double value = std::clamp(double(v.voxels[i++]) * scale + shift, 0.0, 65535.0);
                line[x] = uint16_t(value);
            }
        }
    return out;
}

// Chooses the format by the target's extension, ignoring case. The type is judged here, at the
// moment of writing, so an unknown extension on a later target is reported after the earlier
// targets are already on disk.
bool WriteTarget(const std::string& path, const Raster& r16, std::string& why) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Planes as the readers gave them: row 0 on top, as in the .mha below.
    if (extension == ".tif" || extension == ".tiff")
        return TIFFWriter::WriteRasterStack(path, r16, 1, &why, TIFFWriter::RowOrder::FirstFirst);
    if (extension == ".mha") {
        const glm::ivec3 size = r16.GetSize();
        // WriteMetaImage takes one contiguous block, so the rows are gathered through their scan
        // line pointers first.
        std::vector<uint16_t> packed;
        packed.reserve(size_t(size.x) * size_t(size.y) * size_t(size.z));
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                const uint16_t* line = reinterpret_cast<const uint16_t*>(r16.GetScanLinePtr(y, z));
                packed.insert(packed.end(), line, line + size.x);
            }
        return Registration::WriteMetaImage(path, size, packed.data(), Registration::MetaElementType::UShort, why);
    }
    why = "cannot write " + path + ": the file type is not known (.tif, .tiff or .mha)";
    return false;
}

// A folder of our own for the program's files, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "qvistor-elastix-XXXXXX").string();
        if (ec) pattern = "/tmp/qvistor-elastix-XXXXXX";
        // mkdtemp creates the folder and replaces the six X characters in place, hence the
        // writable buffer. On failure m_path stays empty, which Valid reports and which keeps the
        // destructor from removing anything.
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    // Uses the error-code overload so that a failed removal does not throw out of a destructor,
    // which would end the process.
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    bool Valid() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the test flushes the buffer, so a full disk shows up in the returned state
    // instead of being lost.
    file.close();
    return bool(file);
}

// The last lines of the program's log, for the error message.
std::string LogTail(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Keeps the last 600 bytes, which may begin in the middle of a line. A log that cannot be
    // opened gives an empty string.
    if (text.size() > 600) text = text.substr(text.size() - 600);
    return text;
}

}  // namespace

ElastixRegistration::ElastixRegistration() = default;

// The queued task holds a plain pointer to this object, so the object must stay alive until
// RunRegistration has cleared m_running. Stop only asks for the end; the wait below is what makes
// destruction wait for it.
ElastixRegistration::~ElastixRegistration() {
    Stop();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return !m_running; });
}

// A run copies the name once, after writing the fixed stack, so a change made later than that
// takes effect with the next run.
void ElastixRegistration::SetElastixProgram(const std::string& program) {
    std::lock_guard<std::mutex> lock(s_programMutex);
    s_program = program;
}

// Builds the whole stack in a local raster and appends it as the last step, so a failure at any
// point leaves the stacks already held as they were. The order of the calls matters: the first
// stack added is the one the others are aligned to, and the targets are matched by index.
bool ElastixRegistration::AddImageSeries(const std::vector<std::string>& files) {
    if (m_images.size() >= size_t(k_maxImages)) {
        Print(LogError, "Cannot register more than four images.");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    {
        // The lock covers just the test, so GetProgress and the other calls are not held up while
        // slices are read. A run must not be started from another thread while this method is
        // still adding, because the task reads m_images unlocked.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running) {
            Print(LogError, "Images cannot be added while a registration runs.");
            return false;
        }
    }
    if (files.empty()) {
        Print(LogError, "An image series for registration needs at least one file.");
        return false;
    }
    KZ::Result<DataProvider> opened = OpenSlices(files);
    if (!opened) {
        Print(LogError, "The image series beginning with %s cannot be read: %s", files.front().c_str(),
              KZ::UserMessage(opened.GetStatus()).c_str());
        return false;
    }
    DataProvider slices = std::move(opened).Value();
    const glm::ivec3 size = slices.GetSize();
    if (size.x < 1 || size.y < 1 || size.z < 1) {
        Print(LogError, "The image series beginning with %s cannot be read.", files.front().c_str());
        return false;
    }
    if (slices.GetChannelsCount() != ProjectIO::SingleChannel) {
        Print(LogError, "Only single-channel images can be registered (%s).", files.front().c_str());
        return false;
    }
    // Multiplied in 64 bits, because 2048 x 2048 x 1024 is 2^32 and would wrap to 0 in 32 bits and
    // pass. A stack of exactly 1024 x 1024 x 1024 voxels is still accepted.
    if (uint64_t(size.x) * uint64_t(size.y) * uint64_t(size.z) > k_maxVoxels) {
        Print(LogError, "The image series beginning with %s is too large to register.", files.front().c_str());
        return false;
    }
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(slices.GetDataType(), ProjectIO::SingleChannel);
    Raster stack = Raster::ConstructEmpty(type, size);
    if (!stack.Valid()) return false;
    for (int z = 0; z < size.z; ++z) {
        const Raster plane = slices.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
        // Each plane must have the type and size the stack was allocated for, since later slices
        // of a series can differ from what the provider reported.
        if (!plane.Valid() || plane.GetDataType() != type || plane.GetSize() != glm::ivec3(size.x, size.y, 1)) {
            Print(LogError, "Slice %d of the image series beginning with %s cannot be read.", z + 1,
                  files.front().c_str());
            return false;
        }
        stack.Place(plane, glm::ivec3(0, 0, z));
    }
    m_images.push_back({stack});
    return true;
}

// Returning true means the work is queued, not that it succeeded; the outcome is read from
// HasFailed and GetError once IsRunning is false.
bool ElastixRegistration::WriteRegisteredFiles(const std::vector<std::string>& targets) {
    if (targets.size() != m_images.size()) {
        Print(LogError, "Number of target paths given for registration must match number of images for registration.");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second task over the same images would race the first for the same files.
        if (m_running) {
            Print(LogError, "A registration is running already.");
            return false;
        }
        m_progress = 0.0f;
        // Set before the task is queued, so that IsRunning, WaitUntilDone and the destructor count
        // a task that has not started yet. The rest of the last run's state is cleared under the
        // same lock, so no caller sees a mixture of two runs.
        m_running = true;
        m_stopRequested = false;
        m_failed = false;
        m_error.clear();
        // Made here and not in the task, so that Stop has something to cancel while the task still
        // waits in the queue. Each run gets a new object, so an earlier cancellation does not
        // carry over.
        m_child = std::make_shared<Platform::ChildProcess>();
    }
    // Queued after the lock is released, because RunRegistration takes the same non-recursive
    // mutex. The targets are captured by value since the caller's list may be gone when the task
    // runs.
    TaskManager::GetInstance().AddTask(
        std::make_unique<Task>([this, targets] { RunRegistration(targets); }, std::function<void()>(), "Registration"));
    return true;
}

float ElastixRegistration::GetProgress() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

void ElastixRegistration::AddProgress(float amount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress += amount;
}

// Returns without waiting; use WaitUntilDone to learn when the task has ended. The flag covers the
// time between program runs, and Cancel addresses the run in progress. When nothing runs, the call
// has no effect on a later registration.
void ElastixRegistration::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) return;
    m_stopRequested = true;
    if (m_child) m_child->Cancel();
}

bool ElastixRegistration::IsRunning() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool ElastixRegistration::WaitUntilDone(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate form ignores spurious wakeups and returns its value at the end, so a wait of 0
    // milliseconds is a plain test.
    return m_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_running; });
}

bool ElastixRegistration::HasFailed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

std::string ElastixRegistration::GetError() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

// Wraps RunSteps so that each of its returns and standard exceptions reaches the block below,
// without which m_running would stay set and waiters would hang. A stopped run counts as failed,
// with "stopped" as its error.
void ElastixRegistration::RunRegistration(std::vector<std::string> targets) {
    std::string why;
    bool ok = false;
    try {
        ok = RunSteps(targets, why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!ok) Print(LogError, "Registration failed: %s", why.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set outright because the float steps added along the way need not sum to exactly 1.
    if (ok) m_progress = 1.0f;
    m_failed = !ok;
    m_error = ok ? std::string() : why;
    m_running = false;
    m_child.reset();
    // Notified while the lock is held: a destructor waiting on m_ended cannot go on to destroy it
    // until this method releases the mutex.
    m_ended.notify_all();
}

bool ElastixRegistration::RunSteps(const std::vector<std::string>& targets, std::string& why) {
    const size_t n = m_images.size();
    if (n < 2) return true;
    // A copy of the shared pointer lets Run be called without holding m_mutex, while Stop reaches
    // the same object through m_child. Holding the lock during Run would block both Stop and
    // GetProgress until the program ended.
    std::shared_ptr<Platform::ChildProcess> child;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        child = m_child;
    }
    auto stopped = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopRequested;
    };
    // Removed on each way out of RunSteps, so the files are cleaned up before RunRegistration
    // reports the end. All paths handed to the program lie inside it, and the targets must be
    // written before it goes.
    ScratchFolder scratch;
    if (!scratch.Valid()) {
        why = "cannot make a folder for the registration's files";
        return false;
    }
    const std::filesystem::path& dir = scratch.Path();
    std::vector<std::string> parameterFiles;
    for (int stage = 0; stage < k_stageCount; ++stage) {
        const std::filesystem::path path = dir / ("parameters" + std::to_string(stage) + ".txt");
        if (!WriteText(path, std::string(k_commonParameters) + k_stageParameters[stage])) {
            why = "cannot write " + path.string();
            return false;
        }
        parameterFiles.push_back(path.string());
    }
    const Registration::Volume fixed = ToVolume(m_images[0].voxels);
    const std::filesystem::path fixedPath = dir / "fixed.mha";
    if (!Registration::WriteMetaImage(fixedPath.string(), fixed.size, fixed.voxels.data(),
                                      Registration::MetaElementType::Float, why))
        return false;
    // The fixed stack is not transformed, so its target is just the rescaled input and can be
    // written before the program runs.
    if (!WriteTarget(targets[0], RescaleTo16Bit(fixed), why)) return false;
    AddProgress(0.1f);

    std::string program;
    {
        std::lock_guard<std::mutex> lock(s_programMutex);
        program = s_program;
    }
    for (size_t i = 1; i < n; ++i) {
        if (stopped()) {
            why = "stopped";
            return false;
        }
        const Registration::Volume moving = ToVolume(m_images[i].voxels);
        const std::filesystem::path movingPath = dir / ("moving" + std::to_string(i) + ".mha");
        if (!Registration::WriteMetaImage(movingPath.string(), moving.size, moving.voxels.data(),
                                          Registration::MetaElementType::Float, why))
            return false;
        const std::filesystem::path out = dir / ("out" + std::to_string(i));
        std::error_code ec;
        // The program expects its output folder to exist. A failure here is not tested; it shows
        // when the program runs. Each stack has its own folder, since the result names are the
        // same for all of them.
        std::filesystem::create_directory(out, ec);
        std::vector<std::string> argv = {program, "-f", fixedPath.string(), "-m", movingPath.string(), "-out", out.string()};
        // Repeated -p options are applied in the order given, so this order must stay that of
        // k_stageParameters.
        for (const std::string& p : parameterFiles) {
            argv.push_back("-p");
            argv.push_back(p);
        }
        const std::filesystem::path log = dir / ("elastix" + std::to_string(i) + ".txt");
        const Platform::ChildProcessResult run = child->Run(argv, log.string());
        // Tested before the exit code, so that a program ended by Stop is reported as stopped and
        // not as a failure of its own. The flag is read again for a Stop that came just as the
        // program finished by itself.
        if (run.cancelled || stopped()) {
            why = "stopped";
            return false;
        }
        if (!run.started || run.exitCode != 0) {
            why = run.error + (run.started ? "\n" + LogTail(log) : std::string());
            return false;
        }
        Registration::Volume result;
        // The program numbers its results by parameter file from 0, so three stages leave the
        // fully aligned image in result.2.mha.
        const std::filesystem::path resultPath = out / ("result." + std::to_string(k_stageCount - 1) + ".mha");
        if (!Registration::ReadMetaImage(resultPath.string(), result, why)) return false;
        // Resampling normally gives the fixed stack's grid; the moving stack's size is accepted
        // too.
        if (result.size != moving.size && result.size != fixed.size) {
            why = "the registered image has an unexpected size";
            return false;
        }
        if (!WriteTarget(targets[i], RescaleTo16Bit(result), why)) return false;
        // n is at least 2 here, so the divisor is not zero. With four stacks the progress goes
        // 0.1, 0.4, 0.7, 1.0.
        AddProgress(0.9f / float(n - 1));
    }
    return true;
}
