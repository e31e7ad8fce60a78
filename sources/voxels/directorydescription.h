#pragma once
// From one chosen file to the data set it belongs to: the file format and, for formats
// that store one plane per file, the files of the numbered series in order.
#include <filesystem>
#include <string>
#include <vector>

class DirectoryDescription {
public:
    enum FileType : int32_t {
        Invalid = 0,
        Imaris = 1,
        DICOM = 2,
        TIFF = 3,
        PNG = 4,
        JPEG = 5,
        BMP = 6,
        VSI = 7,
        OIR = 8,
        ND2 = 9,
        CZI = 10,
        LIF = 11,
        Null = 12,
    };

    DirectoryDescription() = default;

    void InspectByReferenceFile(std::string path);

    FileType GetFileType() const { return m_fileType; }
    // The reference file's stem with each varying digit run replaced by <0>, <1>, ...
    std::string GetTemplateString() const { return m_templateString; }
    int GetKeyPosCount() const { return m_keyPosCount; }
    // Chooses the varying run that orders the file list; ignored when out of range.
    void SetKeyPos(int position);
    // Full paths of the data set's files in key order (single-file formats: the stem).
    std::vector<std::string> GetFileList();
    // The planes of the reference file's own series where the names vary in more than one
    // number (z001_c1.png, z001_c2.png, ...): the run with the most values orders them (it
    // becomes the key position), the files whose other numbers differ from the reference's are
    // left out, and `note` says so for the user. Otherwise GetFileList and an empty note.
    std::vector<std::string> GetReferenceSeries(std::string& note);
    // For a numbered series (the one GetReferenceSeries chose, if called): a sentence naming the
    // numbers missing between its first and last file, at the step the numbers keep ("Planes 5 and 6 are missing ..."); empty when none is
    // missing or the numbers keep no whole step.
    std::string DescribeMissingNumbers();
    std::string GetOnlyReferenceFile() const;

private:
    bool ProbeDICOM(int& series, std::string& seriesUID, bool& hasImageIndex) const;
    bool ProbeNd2() const;
    void InspectDICOMSeries(int series, const std::string& seriesUID);
    void AnalyseDigitRuns(const std::string& stem);

    std::filesystem::path m_referenceFile;
    FileType m_fileType = Null;
    std::vector<std::string> m_fileNames;
    // The names GetReferenceSeries chose, whose numbers DescribeMissingNumbers then checks.
    std::vector<std::string> m_referenceSeries;
    std::filesystem::path m_folder;
    std::string m_extension;
    std::string m_templateString;
    std::string m_wildcard;
    std::vector<int> m_varyingRuns;
    int32_t m_keyPosCount = 0;
    int32_t m_keyPos = 0;
};
