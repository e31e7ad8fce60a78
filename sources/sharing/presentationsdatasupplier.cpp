/*
 * Binds the sharing client to the presentation paths, message and keys, and turns a fetched entry
 * into a record: FetchEntry supplies status and body, and ParsePresentationEntry judges both,
 * including a status other than 200.
 */
#include "sharing/presentationsdatasupplier.h"

PresentationsDataSupplier::PresentationsDataSupplier()
    : SharingClient(Layout{"presentation/", "publishPresentation", "unpublishPresentation",
                           "Your presentation has been submitted for review.",
                           KZ::Keys::Id::PresentationServiceAddress, KZ::Keys::Id::PresentationServiceToken}) {}

PresentationEntry PresentationsDataSupplier::GetPresentation(int id) {
    PresentationEntry entry;
    int httpCode = 0;
    std::string body;
    if (FetchEntry(id, httpCode, body)) SharingReplies::ParsePresentationEntry(httpCode, body, entry);
    return entry;
}
