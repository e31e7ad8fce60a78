/*
 * Reports video memory in KiB, from the current OpenGL context if there is one and from a fixed
 * fallback otherwise.
 */
#include <algorithm>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/octreedriverhost.h"
#include "rendering/kzfbo/kzglutils.h"
#include "rendering/kztexture/kzglcontext.h"

VideoMemoryReport OctreeDriverHost::QueryVideoMemory() { return ReadVideoMemory(); }

VideoMemoryReport ReadVideoMemory() {
    VideoMemoryReport report;
    int64_t megabytes = KZ::k_fallbackVideoMemoryMB;
    if (KZ::HasCurrentGLContext()) {
        const KZ::VideoMemory memory = KZ::QueryVideoMemory();
        // A query that finds nothing leaves the fallback in place.
        if (memory.megabytes > 0) megabytes = memory.megabytes;
        // Only the ATI figure is what is still free; the others are the whole memory.
        report.isFree = memory.source == KZ::VideoMemorySource::AtiInfo;
    } else {
        report.isFree = false;
    }
    const int limit = ConfigManager::GetIntVariable("videoMemoryLimitMB");
    // The limit can only lower the figure: 8192 MB under a limit of 4096 reports 4194304 KiB.
    if (limit > 0) megabytes = std::min<int64_t>(megabytes, limit);
    report.kib = megabytes * 1024;
    return report;
}
