#pragma once
// The credits of the About screen: the libraries the engine is built with, their licences
// and web sites, read from "licenses.json" in the resources.
#include <string>
#include <vector>

class AboutJSONParser {
public:
    struct AboutLicenseEntry {
        std::string name;
        std::string license;
        std::string website;
    };
    struct LicenseJson {
        std::string version;
        std::string revisionDate;
        std::vector<AboutLicenseEntry> QvistorLibs;
        bool isValid = false;
    };

    // (Re)reads the file; on any error the list stays empty and the reason is logged.
    void ParseAboutInfo();
    // Parses the text of a credits file into `entries`; false with `error` set when the text
    // is not a JSON object or "QvistorLibs" is not a list of objects.
    static bool ParseText(const std::string& text, std::vector<AboutLicenseEntry>& entries, std::string& error);

    std::vector<AboutLicenseEntry> GetLicenseList() const { return m_entries; }
    // The first entry of that exact name; three empty strings when none has it.
    AboutLicenseEntry GetLicenseEntry(const std::string& name) const;

private:
    std::vector<AboutLicenseEntry> m_entries;
};
