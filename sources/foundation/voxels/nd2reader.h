#pragma once
// The ND2 file probe: asks the ND2 library whether it opens a file. Reading planes needs
// the vendor library, which this platform lacks (see platform/nd2sdk.h).
#include <cstdint>
#include <string>

class Nd2Reader {
public:
    Nd2Reader() = default;
    Nd2Reader(const Nd2Reader&) = delete;
    Nd2Reader& operator=(const Nd2Reader&) = delete;
    virtual ~Nd2Reader();

    virtual void OpenFile(std::string path);
    bool LastOpenFileSucceeded() const { return m_file != 0; }

private:
    uintptr_t m_file = 0;
};
