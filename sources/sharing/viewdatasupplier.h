#pragma once
// The project ("view") client of the sharing service: "project/" entries, "publishProject"
// and "unpublishProject".
#include <filesystem>
#include <string>

#include "sharing/sharingclient.h"
#include "sharing/sharingrecords.h"

class ViewDataSupplier : public SharingClient {
public:
    ViewDataSupplier();
    // The published entry of that number; a value-initialised record when there is none.
    ViewProject GetViewProject(int id);
    bool DownloadProject(const std::string& url, const std::filesystem::path& destination) {
        return Download(url, destination);
    }
};
