// The avatars of a room's users as the host drives them: the session's avatar manager. The
// matrices and the emotion cross by value as handles (a null one is reported); the slot -1 is
// the local user.
%{
#include "avatarmanager/avatarmanager.h"
#include "bindings/avatarexports.h"
#include "bindings/coreadapters.h"
%}

%nodefaultctor AvatarManager;
%nodefaultdtor AvatarManager;
class AvatarManager {
public:
    void AddModel(int slot, const std::string& name = "");
    bool HasUserAvatar(int slot) const;
};
%extend AvatarManager {
    // Made and deleted on the frame thread (its draw objects are OpenGL's).
    AvatarManager(Core* core) { return QvBindings::NewAvatarManager(core); }
    ~AvatarManager() { QvBindings::DeleteAvatarManager($self); }
    // Loads finished downloads and animates the avatars by the time since the last update.
    void Update() { QvBindings::UpdateAvatars(*$self); }
    // One avatar seen through viewProjection; amplitude is the user's voice level (0..16384).
    void Draw(glm::mat4 viewProjection, int slot, glm::mat4 transform, int amplitude, Avatar::Emotion emotion) {
        QvBindings::DrawAvatar(*$self, viewProjection, slot, transform, amplitude, emotion);
    }
    // Blocks until the transfer ends; false when it failed or the address may not be fetched.
    bool DownloadAvatar(const std::string& url, long long version = 0, long long slot = -1, bool remote = false) {
        return QvBindings::DownloadAvatar(*$self, url, version, slot, remote);
    }
}
