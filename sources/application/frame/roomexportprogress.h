#pragma once
// Slice exports show their progress on the room's display screen.
#include <string>

#include "storage/conversiondriver/maskoctreerasterextractor.h"

class RoomManager;

class RoomExportProgress : public ExportProgressDisplay {
public:
    // `room` may be null (a session without a window): the progress is then not shown.
    explicit RoomExportProgress(RoomManager* room) : m_room(room) {}
    void OpenProgressBar(const std::string& title) override;
    void UpdateProgressBar(float value) override;
    void CloseProgressBar() override;

private:
    RoomManager* m_room;
};
