// Members of the zip classes: open and list an archive held in a file handle, open entries as
// memory files, extract it into a folder; write an archive entry by entry (stored, deflated or
// LZ4, optionally scrambled with the writer's key; complete once the writer is deleted); the
// record types with one accessor per field, which answers the field's address; the record
// signatures.
// The zip classes are declared in files.i, before this file: the helpers go in first.
%insert(runtime) %{
#include "bindings/zipexports.h"
%}

// Constructors and deletes are in files.i; the entries and the directory tree as the reader
// holds them.
namespace KZ {
%extend ZipReader {
    bool IsValid() { return $self->IsValid(); }
    bool FileExists(const boost::filesystem::path& path) { return $self->FileExists(path); }
    bool DirExists(const boost::filesystem::path& path) { return $self->DirExists(path); }
    // The node inside the reader (not a copy), or null when the archive has no such folder.
    const KZ::ZipReader::Directory* GetDirectory(const boost::filesystem::path& path) { return $self->GetDirectory(path); }
    boost::filesystem::path GetFilePath() { return $self->GetFilePath(); }
    // False when an entry could not be written; a name that would leave the folder is skipped.
    bool UnzipTo(const boost::filesystem::path& folder) { return $self->UnzipTo(folder); }
}
%rename(OpenFile__SWIG_0) ZipReader::OpenEntryByText;
%rename(OpenFile__SWIG_2) ZipReader::OpenEntryByPath;
%extend ZipReader {
    // An empty handle (Valid false) when the archive has no such entry.
    KZ::FileHandle OpenEntryByText(const char* path) { return QvBindings::OpenZipEntry(*$self, path); }
    KZ::FileHandle OpenEntryByPath(const boost::filesystem::path& path) { return $self->OpenFile(path); }
}

%rename(AddFile__SWIG_0) ZipWriter::AddNamedFileScrambled;
%rename(AddFile__SWIG_1) ZipWriter::AddNamedFile;
%rename(AddFile__SWIG_4) ZipWriter::AddPathFileScrambled;
%rename(AddFile__SWIG_5) ZipWriter::AddPathFile;
%extend ZipWriter {
    // False (logged) for a refused name, an unknown method or a failed write.
    bool AddDirectory(const char* name, bool scramble = false) { return QvBindings::AddZipDirectory(*$self, name, scramble); }
    bool AddNamedFileScrambled(const char* name, KZ::FileHandle file, int method, bool scramble) {
        return QvBindings::AddZipFile(*$self, name, file, method, scramble);
    }
    bool AddNamedFile(const char* name, KZ::FileHandle file, int method) {
        return QvBindings::AddZipFile(*$self, name, file, method, false);
    }
    bool AddPathFileScrambled(const boost::filesystem::path& name, KZ::FileHandle file, int method, bool scramble) {
        return QvBindings::AddZipFile(*$self, name.string().c_str(), file, method, scramble);
    }
    bool AddPathFile(const boost::filesystem::path& name, KZ::FileHandle file, int method) {
        return QvBindings::AddZipFile(*$self, name.string().c_str(), file, method, false);
    }
}
}

// The reader's directory node (declared in files.i). Its maps have no host class: their
// addresses cross as opaque handles, and a setter takes only an address another node's getter
// gave.
%extend KZ::ZipReader::Directory {
    std::map< std::string, int >* m_files_get() { return &$self->m_files; }
    void m_files_set(const std::map< std::string, int >* files) {
        if (!files) throw QvBindings::NullArgument("files");
        if (files != &$self->m_files) $self->m_files = *files;
    }
    QvBindings::ZipSubdirectories* m_subdirectories_get() { return QvBindings::SubdirectoriesOf(*$self); }
    void m_subdirectories_set(const QvBindings::ZipSubdirectories* subdirectories) {
        QvBindings::SetSubdirectories(*$self, subdirectories);
    }
}

// The entry record: its name through the string callback, the local header's address inside
// the entry, and the offset as the host's 32-bit count.
%extend KZ::ZipFileEntry {
    std::string filename_get() { return $self->filename; }
    void filename_set(const std::string& name) { $self->filename = name; }
    KZ::ZIPFileHeader* header_get() { return &$self->header; }
    void header_set(const KZ::ZIPFileHeader& header) { $self->header = header; }
    size_t offset_get() { return $self->offset; }
    void offset_set(size_t offset) { $self->offset = offset; }
}

// One accessor per record field: the field's address inside the record (valid while the
// record lives); the host reads and writes it with the field's width.
%define QV_ZIP_FIELD(RECORD, FIELD, TYPE)
%extend KZ::RECORD { TYPE* FIELD() { return &$self->FIELD; } }
%enddef
QV_ZIP_FIELD(ZIPFileHeader, Sig, uint32_t)
QV_ZIP_FIELD(ZIPFileHeader, VersionToExtract, uint16_t)
QV_ZIP_FIELD(ZIPFileHeader, GeneralBitFlag, uint16_t)
QV_ZIP_FIELD(ZIPFileHeader, CompressionMethod, uint16_t)
QV_ZIP_FIELD(ZIPFileHeader, LastModFileTime, uint16_t)
QV_ZIP_FIELD(ZIPFileHeader, LastModFileDate, uint16_t)
QV_ZIP_FIELD(ZIPFileHeader, CRC32, uint32_t)
QV_ZIP_FIELD(ZIPFileHeader, CompressedSize, uint32_t)
QV_ZIP_FIELD(ZIPFileHeader, UncompressedSize, uint32_t)
QV_ZIP_FIELD(ZIPFileHeader, FilenameLength, uint16_t)
QV_ZIP_FIELD(ZIPFileHeader, ExtraFieldLength, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, Sig, uint32_t)
QV_ZIP_FIELD(ZIPCDFileHeader, VersionMadeBy, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, VersionToExtract, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, GeneralBitFlag, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, CompressionMethod, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, LastModFileTime, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, LastModFileDate, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, CRC32, uint32_t)
QV_ZIP_FIELD(ZIPCDFileHeader, CompressedSize, uint32_t)
QV_ZIP_FIELD(ZIPCDFileHeader, UncompressedSize, uint32_t)
QV_ZIP_FIELD(ZIPCDFileHeader, FilenameLength, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, ExtraFieldLength, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, FileCommentLength, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, DiskNumberStart, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, InternalFileAttributes, uint16_t)
QV_ZIP_FIELD(ZIPCDFileHeader, ExternalFileAttributes, uint32_t)
QV_ZIP_FIELD(ZIPCDFileHeader, Offset, uint32_t)
QV_ZIP_FIELD(ZIPEndOfCD, Sig, uint32_t)
QV_ZIP_FIELD(ZIPEndOfCD, DiskNumber, uint16_t)
QV_ZIP_FIELD(ZIPEndOfCD, DiskNumberCDStart, uint16_t)
QV_ZIP_FIELD(ZIPEndOfCD, NbRecordsOnThisDisk, uint16_t)
QV_ZIP_FIELD(ZIPEndOfCD, TotalNbRecords, uint16_t)
QV_ZIP_FIELD(ZIPEndOfCD, SizeOfCD, uint32_t)
QV_ZIP_FIELD(ZIPEndOfCD, OffsetOfStartCD, uint32_t)
QV_ZIP_FIELD(ZIPEndOfCD, FileCommentLength, uint16_t)
QV_ZIP_FIELD(ZIP64EndOfCD, Sig, uint32_t)
QV_ZIP_FIELD(ZIP64EndOfCD, SizeOfEOCD, uint64_t)
QV_ZIP_FIELD(ZIP64EndOfCD, VersionMadeBy, uint16_t)
QV_ZIP_FIELD(ZIP64EndOfCD, VersionToExtract, uint16_t)
QV_ZIP_FIELD(ZIP64EndOfCD, DiskNumber, uint32_t)
QV_ZIP_FIELD(ZIP64EndOfCD, DiskNumberCDStart, uint32_t)
QV_ZIP_FIELD(ZIP64EndOfCD, NbRecordsOnThisDisk, uint64_t)
QV_ZIP_FIELD(ZIP64EndOfCD, TotalNbRecords, uint64_t)
QV_ZIP_FIELD(ZIP64EndOfCD, SizeOfCD, uint64_t)
QV_ZIP_FIELD(ZIP64EndOfCD, OffsetOfStartCD, uint64_t)
QV_ZIP_FIELD(ZIP64EndOfCDLocator, Sig, uint32_t)
QV_ZIP_FIELD(ZIP64EndOfCDLocator, DiskNumber, uint32_t)
QV_ZIP_FIELD(ZIP64EndOfCDLocator, OffsetOfEndCD, uint64_t)
QV_ZIP_FIELD(ZIP64EndOfCDLocator, TotalNbDisks, uint32_t)
QV_ZIP_FIELD(ZIPFileExtendedInformationExtraField, HeaderID, uint16_t)
QV_ZIP_FIELD(ZIPFileExtendedInformationExtraField, SizeOfExtraField, uint16_t)
QV_ZIP_FIELD(ZIPFileExtendedInformationExtraField, UncompressedSize, uint64_t)
QV_ZIP_FIELD(ZIPFileExtendedInformationExtraField, CompressedSize, uint64_t)
QV_ZIP_FIELD(ZIPFileCDExtendedInformationExtraField, HeaderID, uint16_t)
QV_ZIP_FIELD(ZIPFileCDExtendedInformationExtraField, SizeOfExtraField, uint16_t)
QV_ZIP_FIELD(ZIPFileCDExtendedInformationExtraField, UncompressedSize, uint64_t)
QV_ZIP_FIELD(ZIPFileCDExtendedInformationExtraField, CompressedSize, uint64_t)
QV_ZIP_FIELD(ZIPFileCDExtendedInformationExtraField, Offset, uint64_t)

// The record signatures, each read by its own export.
%rename(ZIP_ENUMS) QvBindings::ZipSignatures;
%nodefaultctor QvBindings::ZipSignatures;
%nodefaultdtor QvBindings::ZipSignatures;
%immutable;
namespace QvBindings {
struct ZipSignatures {
    static int LOCAL_HEADER;
    static int CENTRAL_DIRECTORY_FILE_HEADER;
    static int END_OF_CENTRAL_DIRECTORY_SIGN;
    static int END_OF_CENTRAL_DIRECTORY_64_SIGN;
    static int END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN;
};
}
%mutable;
