// The volume and room exports as a careless host drives them: the first byte picks a part,
// the rest is the input. Block offsets of any level and path, both block tables with any
// arity, index, depth, position and limit (limits kept small: a table holds an entry per
// node), render lookups and status flags by any index, name and type code, palette steps,
// the room's progress values and display texts, the views' masks, a render's option and rule
// records filled with any text and handed to the render, the mask-saving loop of a driver
// with no mask file by any block id, the mask reader over a painted project by any layout,
// block, point and box with the block records it answers, and the tool chains' handle.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "bindings/handlecheck.h"
#include "storage/conversiondriver/conversiongeometry.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/renderschemes/renderschemes.h"
#include "fuzzhost.h"
#include "qvistorexports.h"
#include "menustates/vrselector.h"
#include "projectfileio/maskoctreefile.h"
#include "projectfileio/project.h"
#include "roommanager/roommanager.h"
#include "screensaver/screensaver.h"
#include "toolchain/toolchainmanager.h"

namespace {

// Reads the input's bytes as values, zeros once they run out.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <class T>
    T Next() {
        T value{};
        const size_t n = std::min(sizeof(T), m_size - m_used);
        std::memcpy(&value, m_data + m_used, n);
        m_used += n;
        return value;
    }
    std::string Rest() {
        std::string text(reinterpret_cast<const char*>(m_data + m_used), m_size - m_used);
        m_used = m_size;
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_used = 0;
};

void* Project() {
    static void* project = [] {
        void* made = CSharp_CreateTestProject();
        void* size = CSharp_new_ivec3(64, 32, 16);
        CSharp_Project_Init(made, 1, 1, size, 2, 4);
        CSharp_delete_ivec3(size);
        return made;
    }();
    return project;
}

void BlockOffsets(Reader& in) {
    const int levels = in.Next<int32_t>();
    const int path = in.Next<int32_t>();
    if (void* offset = CSharp_GetBlockOffset(Project(), in.Next<uint32_t>(), levels, path)) CSharp_delete_vec3(offset);
}

void Tables(Reader& in, bool leaves) {
    const int K = in.Next<int8_t>();
    const int index = in.Next<int32_t>() >> in.Next<uint8_t>() % 32;
    const int depth = in.Next<int8_t>();
    const int limit = in.Next<uint16_t>() % 4096;
    const int blockSize = in.Next<int32_t>();
    void* position = CSharp_new_ivec3(in.Next<int32_t>(), in.Next<int32_t>(), in.Next<int32_t>());
    if (leaves) {
        std::map<glm::ivec3, int, Conversion::comparator> table;
        CSharp_FillTable__SWIG_0(K, &table, index, depth, position, limit, blockSize);
    } else {
        std::map<int, glm::ivec4> table;
        CSharp_FillTable__SWIG_1(K, &table, index, depth, position, limit);
    }
    CSharp_delete_ivec3(position);
}

void* Schemes() {
    static void* schemes = [] {
        std::vector<RenderSchemes::Render> renders;
        std::vector<RenderSchemes::Render::Option> globals;
        RenderSchemes::ParseSchemeText(R"(<schemes><render name="A"><parameter type="float" name="g" uniform="u"/>
            <parameter type="vec2" name="w" uniform="u"/><parameter type="vec4" name="c" uniform="v"/></render>
            <render name="B"/><render name="C"/><render name="D"/></schemes>)",
                                       renders, globals);
        RenderSchemes::GetRenders() = renders;
        RenderSchemes::GetPalettes() = {{"one", nullptr}, {"two", nullptr}};
        void* made = CSharp_new_RenderSchemes();
        static_cast<RenderSchemes*>(made)->SetCurrentPalette(std::string("one"));
        return made;
    }();
    return schemes;
}

void Renders(Reader& in) {
    void* schemes = Schemes();
    const int index = in.Next<int32_t>();
    CSharp_RenderSchemes_SetCurrentRenderID(schemes, in.Next<int32_t>());
    const uint8_t steps = in.Next<uint8_t>();
    for (int i = 0; i < steps % 8; ++i) {
        if (steps & 0x80) CSharp_RenderSchemes_NextPalette(schemes);
        else CSharp_RenderSchemes_PreviousePalette(schemes);
    }
    QvFuzz::FreeHostString(CSharp_RenderSchemes_GetCurrentPaletteID(schemes));
    auto type = static_cast<KZ::Shader::KZ_TYPE>(in.Next<uint32_t>());
    const std::string uniform = in.Rest();
    for (void* render : {CSharp_RenderSchemes_GetRender(schemes, index), CSharp_RenderSchemes_GetCurrentRender(schemes),
                         CSharp_RenderSchemes_GetSliceRender(schemes)}) {
        QvFuzz::FreeHostString(CSharp_RenderSchemes_Render_GetName(render));
        CSharp_RenderSchemes_Render_SetParametersStatusIfName(render, const_cast<char*>(uniform.c_str()), &type);
        CSharp_RenderSchemes_Render_ResetParametersStatus(render);
    }
}

void Room(Reader& in) {
    static void* callback = [] {
        void* made = CSharp_new_CSharpCallback();
        // The host frees the text the string callback made for it.
        CSharp_CSharpCallback_director_connect(made, [] {}, [](const char* title) { QvFuzz::FreeHostString(title); }, nullptr,
                                               [](float) {});
        return made;
    }();
    static std::unique_ptr<RoomManager> room;
    // The log is the display's: a new room once it has grown large over a long run.
    if (!room || room->GetTextLog().size() > (1u << 20)) {
        room = std::make_unique<RoomManager>();
        CSharp_RoomManager_SetProgressBarCallback(room.get(), callback);
        CSharp_RoomManager_SetUpdateProgressBarCallback(room.get(), callback);
        CSharp_RoomManager_SetCloseProgressBarCallback(room.get(), callback);
    }
    CSharp_RoomManager_UpdateProgressBar(room.get(), in.Next<float>());
    const std::string text = in.Rest();
    CSharp_RoomManager_OpenProgressBar(room.get(), const_cast<char*>(text.c_str()));
    CSharp_RoomManager_PushTextline(room.get(), const_cast<char*>(text.c_str()));
    CSharp_RoomManager_CloseProgressBar(room.get());
}

void Display(Reader& in) {
    (void)CSharp_VirtualDisplay_GetMask(in.Next<int32_t>());
    void* hit = CSharp_new_MenuViewIntersection();
    CSharp_MenuViewIntersection_view_set(hit, in.Next<int32_t>());
    CSharp_MenuViewIntersection_distance_set(hit, in.Next<float>());
    CSharp_delete_MenuViewIntersection(hit);
}

// Splits the rest of the input at zero bytes: up to `count` texts, the last ones empty.
std::vector<std::string> Texts(Reader& in, size_t count) {
    std::vector<std::string> texts;
    const std::string rest = in.Rest();
    size_t start = 0;
    while (texts.size() < count) {
        const size_t end = std::min(rest.find('\0', start), rest.size());
        texts.push_back(start < rest.size() ? rest.substr(start, end - start) : std::string());
        start = end + 1;
    }
    return texts;
}

void OptionRecords(Reader& in) {
    void* render = CSharp_RenderSchemes_GetRender(Schemes(), 0);
    const uint8_t mode = in.Next<uint8_t>();
    const std::vector<std::string> texts = Texts(in, 8);
    void* option = CSharp_new_RenderSchemes_Render_Option();
    using Set = void (*)(void*, const char*);
    const Set setters[] = {CSharp_RenderSchemes_Render_Option_name_set, CSharp_RenderSchemes_Render_Option_text_set,
                           CSharp_RenderSchemes_Render_Option_icon_set, CSharp_RenderSchemes_Render_Option_defines_set,
                           CSharp_RenderSchemes_Render_Option_hideif_set,
                           CSharp_RenderSchemes_Render_Option_addDivider_set};
    for (size_t i = 0; i < 6; ++i) setters[i](option, (mode >> i) & 1 ? texts[i].c_str() : nullptr);
    void* rule = CSharp_new_RenderSchemes_Render_Rule();
    CSharp_RenderSchemes_Render_Rule_condition_set(rule, texts[6].c_str());
    std::vector<std::string> names{texts[0], texts[7]};
    CSharp_RenderSchemes_Render_Rule_activated_set(rule, mode & 0x40 ? &names : nullptr);
    CSharp_RenderSchemes_Render_Rule_deactivated_set(rule, mode & 0x80 ? &names : nullptr);
    std::vector<RenderSchemes::Render::Option> options{*static_cast<RenderSchemes::Render::Option*>(option)};
    std::map<std::string, RenderSchemes::Render::Rule> rules{{texts[6], *static_cast<RenderSchemes::Render::Rule*>(rule)}};
    CSharp_RenderSchemes_Render_SetOptionsAndRules(render, mode & 1 ? &options : nullptr, mode & 2 ? &rules : nullptr);
    (void)CSharp_RenderSchemes_Render_IsOptionEnabled(render, texts[0].c_str());
    CSharp_RenderSchemes_Render_EnableOption(render, texts[7].c_str(), mode & 4, mode & 8);
    CSharp_delete_RenderSchemes_Render_Rule(rule);
    CSharp_delete_RenderSchemes_Render_Option(option);
}

void MaskLoop(Reader& in) {
    static void* driver = CSharp_new_OctreeDriver();
    const int node = in.Next<int32_t>();
    CSharp_OctreeDriver_SetIsSavingMaskBlock(driver, node & 1);
    (void)CSharp_OctreeDriver_GetNextMaskBlockToSave(driver, node & 2);
    (void)CSharp_OctreeDriver_AppendMaskBlock(driver, node);
    (void)CSharp_OctreeDriver_GetOctreeBlockOffsetByID(driver, in.Next<uint64_t>());
    if (void* block = CSharp_OctreeDriver_GetMaskBlockFromFile(driver, node)) CSharp_delete_Raster(block);
    delete static_cast<std::unordered_set<int>*>(CSharp_OctreeDriver_GetUpdatedMaskIDs(driver));
    delete static_cast<std::unordered_set<int>*>(CSharp_OctreeDriver_GetBlockIDsForDownSample(driver));
    std::unordered_set<int> nodes{node, in.Next<int32_t>()};
    CSharp_OctreeDriver_DownSampleMaskBlocks(driver, &nodes, node & 4);
    CSharp_OctreeDriver_ClearBlockIDsForDownSample(driver);
}

// A project whose mask file holds blocks 0 and 3 of 8^3 voxels (height 1), written once.
void* MaskProject() {
    static void* project = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("fuzz_volumeexports_" + std::to_string(getpid()));
        void* where = CSharp_new_path(const_cast<char*>(folder.string().c_str()));
        void* made = CSharp_CreateProject__SWIG_1(where, const_cast<char*>("masks"));
        CSharp_delete_path(where);
        void* size = CSharp_new_ivec3(8, 8, 8);
        CSharp_Project_Init(made, 1, 1, size, 1, 1);
        CSharp_delete_ivec3(size);
        const std::filesystem::path qvg = static_cast<ProjectIO::Project*>(made)->GetPathToQvgFile();
        MaskOctree masks(ProjectIO::MaskOctreePathFor(qvg), MaskOctreeLayout{glm::ivec3(8), 8, 1, 1});
        for (int block : {0, 3}) masks.SaveMaskBlock(0, block, Raster::ConstructEmpty(Raster::R16, glm::ivec3(8)));
        static const std::filesystem::path s_folder = folder;
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(s_folder, error);
        });
        return made;
    }();
    return project;
}

// A float of the input, or now and then one that is no number of voxels.
float Coordinate(Reader& in) {
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e9f, -1.0e30f};
    const uint8_t pick = in.Next<uint8_t>();
    const float value = float(in.Next<int16_t>()) / 8.0f;
    return pick < 5 ? special[pick] : value;
}

// A new vec3 of three such coordinates, each within `bound` (non-numbers kept).
void* NewVec3(Reader& in, float bound) {
    float v[3];
    for (float& c : v) c = std::fmod(Coordinate(in), bound);
    return CSharp_new_vec3(v[0], v[1], v[2]);
}

// The mask reader opened with any layout (frames kept small: its index grows with them) and
// asked for blocks by any time point, path, level, point and box; the block records it answers
// are read and refilled.
void MaskReader(Reader& in) {
    static void* reader = CSharp_new_MaskOctreeReader();
    const uint8_t mode = in.Next<uint8_t>();
    if (mode & 1) {
        int side[3];
        for (int& n : side) n = in.Next<int8_t>();
        void* size = CSharp_new_ivec3(side[0], side[1], side[2]);
        const int type = in.Next<uint8_t>() % 5;
        const int channels = in.Next<uint8_t>() % 5;
        const int frames = in.Next<uint8_t>() % 4;
        const int height = in.Next<int32_t>();
        CSharp_MaskOctreeReader_Init(reader, mode & 2 ? MaskProject() : nullptr, type, channels, mode & 4 ? size : nullptr,
                                     frames, height);
        CSharp_delete_ivec3(size);
    }
    const unsigned timepoint = in.Next<uint32_t>();
    const unsigned path = in.Next<uint32_t>();
    const int level = in.Next<int32_t>();
    void* reservation = CSharp_new_MemoryReservation();
    if (void* raster = CSharp_MaskOctreeReader_GetBlock(reader, timepoint, path, mode & 8 ? reservation : nullptr))
        CSharp_delete_Raster(raster);
    CSharp_delete_MemoryReservation(reservation);
    void* point = NewVec3(in, 1.0e30f);
    if (void* block = CSharp_MaskOctreeReader_GetBlockByPoint(reader, timepoint, level, mode & 16 ? point : nullptr)) {
        (void)CSharp_Raster_Valid(CSharp_Block_raster_get(block));
        CSharp_Block_offset_set(block, mode & 32 ? point : nullptr);
        void* empty = CSharp_new_Raster();
        CSharp_Block_raster_set(block, mode & 64 ? empty : nullptr);
        CSharp_delete_Raster(empty);
        CSharp_delete_Block(block);
    }
    if (void* offset = CSharp_MaskOctreeReader_GetBlockOffset(reader, timepoint, level, int(path))) CSharp_delete_vec3(offset);
    // Boxes up to 64 voxels a side (a larger one is a large allocation, as the host asked).
    void* size = NewVec3(in, 64.0f);
    if (void* box = CSharp_MaskOctreeReader_GetCustomBlock(reader, int(timepoint), level, point, mode & 128 ? size : nullptr))
        CSharp_delete_Raster(box);
    CSharp_delete_vec3(size);
    CSharp_delete_vec3(point);
}

// The tool chains' handle as a careless host passes it: null, empty, a live chain or another
// type's handle, to a screen saver switched in and out of exhibit mode and to a selector (whose
// Init needs the frame thread this process does not run).
void Toolchains(Reader& in) {
    static ScreenSaver saver{ScreenSaver::Services{}};
    static VRSelector selector;
    static auto chain = std::make_shared<ToolchainManager>(ToolchainServices{});
    static std::shared_ptr<ToolchainManager> empty;
    static void* raster = CSharp_new_Raster();
    // Another type's handle is told apart only where handles are checked (the fuzz build).
    void* handles[] = {nullptr, &empty, &chain, raster};
    const uint8_t mode = in.Next<uint8_t>();
    void* handle = handles[mode % (QvBindings::HandlesChecked() ? 4 : 3)];
    CSharp_ScreenSaver_SetToolchain(mode & 4 ? &saver : nullptr, handle);
    CSharp_ScreenSaver_SetIsExhibitMode(&saver, mode & 8);
    CSharp_ScreenSaver_Update(&saver, in.Next<float>());
    CSharp_VRSelector_Init(mode & 16 ? &selector : nullptr, nullptr, nullptr, handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (QvFuzz::RegisterHostCallbacks(), true);
    (void)registered;
    if (size == 0) return 0;
    Reader in(data + 1, size - 1);
    switch (data[0] % 10) {
        case 0: BlockOffsets(in); break;
        case 1: Tables(in, false); break;
        case 2: Tables(in, true); break;
        case 3: Renders(in); break;
        case 4: Room(in); break;
        case 5: Display(in); break;
        case 6: OptionRecords(in); break;
        case 7: MaskLoop(in); break;
        case 8: MaskReader(in); break;
        default: Toolchains(in); break;
    }
    return 0;
}
