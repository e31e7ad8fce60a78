// Capture as the host drives it: the session's capture manager and the receiver of captured
// frames, which crosses as a shared handle (a pointer to a std::shared_ptr): both sides keep
// the receiver alive, and the delete export releases the host's reference.
%{
#include "bindings/captureexports.h"
#include "bindings/coreadapters.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "application/frame/qvapplication.h"
%}

%nodefaultctor CaptureManager;
class CaptureManager {
public:
    ~CaptureManager();
    bool GetIsThumbnailCapture() const;
    void SetIsThumbnailCapture(bool capture);
    Raster GetLastRaster() const;
};
%newobject CaptureManager::GetCaptureReceiver;
%extend CaptureManager {
    // Beside the session's own: no receiver, an empty last picture.
    CaptureManager(Core* core) { return QvBindings::NewCaptureManager(core); }
    void Update(double seconds) { $self->Update(static_cast<float>(seconds)); }
    // Forwards to the receiver; nothing without one.
    void PushAudioBuffer(const char* bytes, int count) { QvBindings::PushCaptureAudio(*$self, bytes, count); }
    // A new shared handle of the receiver, or null while there is none.
    std::shared_ptr< CaptureReciever >* GetCaptureReceiver() { return QvBindings::NewReceiverHandle($self->GetCaptureReceiver()); }
    // Null removes the receiver.
    void SetReciever(std::shared_ptr< CaptureReciever >* receiver) { QvBindings::InstallReceiver(*$self, receiver); }
    // Start of a drawn frame: an off-screen receiver gets the session's render of what it asks for.
    void DoOffScreenRender(qvApplication* application) { QvBindings::RenderOffScreen(*$self, application); }
    // After the window is drawn: an on-screen receiver gets the window's picture.
    void OnScreenRenderDone(qvApplication* application) { QvBindings::GrabOnScreen(*$self, application); }
}

// The receiver's operations through its virtual table; a null handle or one holding no
// receiver is reported, never followed.
%rename(delete_CaptureReciever) QvBindings::DeleteReceiverHandle;
%rename(CaptureReciever_Update) QvBindings::ReceiverUpdate;
%rename(CaptureReciever_PushFrame) QvBindings::ReceiverPushFrame;
%rename(CaptureReciever_PushAudioBuffer) QvBindings::ReceiverPushAudioBuffer;
%rename(CaptureReciever_IsFrameNeeded) QvBindings::ReceiverIsFrameNeeded;
%rename(CaptureReciever_IsDone) QvBindings::ReceiverIsDone;
%rename(CaptureReciever_IsOffscreen) QvBindings::ReceiverIsOffscreen;
%rename(CaptureReciever_IsAlphaNeeded) QvBindings::ReceiverIsAlphaNeeded;
%rename(CaptureReciever_GetSize) QvBindings::ReceiverGetSize;
%rename(CaptureReciever_GetNextFrameTime) QvBindings::ReceiverGetNextFrameTime;
%rename(CaptureReciever_SetEndTime) QvBindings::ReceiverSetEndTime;
%rename(CaptureReciever_GetFOV) QvBindings::ReceiverGetFOV;
namespace QvBindings {
void DeleteReceiverHandle(std::shared_ptr< CaptureReciever >* receiver);
void ReceiverUpdate(std::shared_ptr< CaptureReciever >* receiver, double seconds);
void ReceiverPushFrame(std::shared_ptr< CaptureReciever >* receiver, Raster frame);
void ReceiverPushAudioBuffer(std::shared_ptr< CaptureReciever >* receiver, const char* bytes, int count);
bool ReceiverIsFrameNeeded(std::shared_ptr< CaptureReciever >* receiver);
bool ReceiverIsDone(std::shared_ptr< CaptureReciever >* receiver);
bool ReceiverIsOffscreen(std::shared_ptr< CaptureReciever >* receiver);
bool ReceiverIsAlphaNeeded(std::shared_ptr< CaptureReciever >* receiver);
glm::ivec2 ReceiverGetSize(std::shared_ptr< CaptureReciever >* receiver);
float ReceiverGetNextFrameTime(std::shared_ptr< CaptureReciever >* receiver);
void ReceiverSetEndTime(std::shared_ptr< CaptureReciever >* receiver, int seconds);
float ReceiverGetFOV(std::shared_ptr< CaptureReciever >* receiver);
}
