/*
 * Forwards a slice export's progress calls unchanged to a room it does not own, and ignores them
 * without one.
 */
#include "application/frame/roomexportprogress.h"

#include "roommanager/roommanager.h"

void RoomExportProgress::OpenProgressBar(const std::string& title) {
    if (m_room) m_room->OpenProgressBar(title);
}

void RoomExportProgress::UpdateProgressBar(float value) {
    if (m_room) m_room->UpdateProgressBar(value);
}

void RoomExportProgress::CloseProgressBar() {
    if (m_room) m_room->CloseProgressBar();
}
