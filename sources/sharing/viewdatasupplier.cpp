/*
 * Configures the common sharing client for projects and turns a fetched project entry into a
 * record.
 */
#include "sharing/viewdatasupplier.h"

ViewDataSupplier::ViewDataSupplier()
    : SharingClient(Layout{"project/", "publishProject", "unpublishProject",
                           "Your project has been submitted for review.", KZ::Keys::Id::ProjectServiceAddress,
                           KZ::Keys::Id::ProjectServiceToken}) {}

ViewProject ViewDataSupplier::GetViewProject(int id) {
    ViewProject project;
    int httpCode = 0;
    std::string body;
    // When the fetch fails the parser is skipped and id stays 0.
    if (FetchEntry(id, httpCode, body)) SharingReplies::ParseViewProject(httpCode, body, project);
    return project;
}
