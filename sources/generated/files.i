// Files, memory files, archives and hashing: construction and deletion.
%{
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipformat.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "kzframework/sha256.h"
%}

namespace KZ {
// The file interface: made by the engine, deleted through its virtual destructor.
%nodefaultctor IFile;
class IFile {
public:
    virtual ~IFile();
};
class MemoryFileAppenable : public IFile {
public:
    MemoryFileAppenable();
    MemoryFileAppenable(void* data, size_t size);
    virtual ~MemoryFileAppenable();
};
class MemoryFileNoCopy : public IFile {
public:
    MemoryFileNoCopy(const void* data, size_t size);
    virtual ~MemoryFileNoCopy();
};
// Holders of static members and enumerations.
class FileSystem {
public:
    FileSystem();
    ~FileSystem();
};
struct Location {
    Location();
    ~Location();
};
struct ZIPFileHeader { ZIPFileHeader(); ~ZIPFileHeader(); };
struct ZIPFileExtendedInformationExtraField { ZIPFileExtendedInformationExtraField(); ~ZIPFileExtendedInformationExtraField(); };
struct ZIPCDFileHeader { ZIPCDFileHeader(); ~ZIPCDFileHeader(); };
struct ZIPFileCDExtendedInformationExtraField { ZIPFileCDExtendedInformationExtraField(); ~ZIPFileCDExtendedInformationExtraField(); };
struct ZIP64EndOfCD { ZIP64EndOfCD(); ~ZIP64EndOfCD(); };
struct ZIP64EndOfCDLocator { ZIP64EndOfCDLocator(); ~ZIP64EndOfCDLocator(); };
struct ZIPEndOfCD { ZIPEndOfCD(); ~ZIPEndOfCD(); };
struct ZipFileEntry {
    ZipFileEntry();
    ~ZipFileEntry();
};
class ZipReader {
public:
    ZipReader(const KZ::FileHandle& file, const char* key = "");
    ~ZipReader();
    // One folder of the archive's tree (members in zipexports.i); a host's own is empty.
    struct Directory {
        Directory();
        ~Directory();
    };
};
class ZipWriter {
public:
    // The destructor writes the central directory.
    ZipWriter(const KZ::FileHandle& file, const char* key = "");
    ~ZipWriter();
};
}

class SHA256 {
public:
    SHA256();
    ~SHA256();
};
