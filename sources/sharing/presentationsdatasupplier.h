#pragma once
// The presentation client of the sharing service: "presentation/" entries,
// "publishPresentation" and "unpublishPresentation".
#include <filesystem>
#include <string>

#include "sharing/sharingclient.h"
#include "sharing/sharingrecords.h"

class PresentationsDataSupplier : public SharingClient {
public:
    PresentationsDataSupplier();
    // The published entry of that number; a value-initialised record when there is none.
    PresentationEntry GetPresentation(int id);
    bool DownloadPresentation(const std::string& url, const std::filesystem::path& destination) {
        return Download(url, destination);
    }
};
