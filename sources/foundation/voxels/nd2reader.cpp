#include "foundation/voxels/nd2reader.h"

#include "kzframework/kzassert.h"
#include "platform/nd2sdk.h"

Nd2Reader::~Nd2Reader() {
    if (m_file) Lim_FileClose(m_file);
}

void Nd2Reader::OpenFile(std::string path) {
    if (m_file) Lim_FileClose(m_file);
    // The library takes the path bytes as UTF-8, which is what our narrow paths are.
    m_file = Lim_FileOpenForReadUtf8(path.c_str());
    if (!m_file) QVWARN("The ND2 library could not open %s", path.c_str());
}
