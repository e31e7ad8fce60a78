/*
 * Gives the asynchronous calls a default that reports an assertion and returns false or an empty
 * pointer.
 */
#include "volume/filters/ifilter.h"

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

void IFilter::ApplyAsync() { QVASSERT(false, "No async implemented"); }

bool IFilter::IsAsyncDone() {
    QVASSERT(false, "No asyc implemented");
    return false;
}

std::shared_ptr<Raster> IFilter::GetAsyncResult() {
    QVASSERT(false, "No async implemented");
    return nullptr;
}
