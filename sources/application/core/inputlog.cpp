/*
 * Turns input and voice events into lines of text on standard output. StartInputLog makes one
 * receiver and registers it once per event type; each overload then formats its event's fields and
 * passes them to Line. The receiver keeps no state of its own, so a line depends on nothing but
 * its event.
 */
#include "application/core/inputlog.h"

#include <cstdio>

#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "sphinxvoicecontroller/voicecommandevent.h"

namespace InputLogging {

class InputLog : public KZ::EventReceiver<KZ::BasicEvents::OnKeyEvent>,
                 public KZ::EventReceiver<KZ::BasicEvents::OnCharEvent>,
                 public KZ::EventReceiver<KZ::BasicEvents::OnMouseButtonEvent>,
                 public KZ::EventReceiver<KZ::BasicEvents::OnMouseMoveEvent>,
                 public KZ::EventReceiver<KZ::BasicEvents::OnScrollEvent>,
                 public KZ::EventReceiver<VoiceCmd::VoiceCommandEvent> {
public:
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnKeyEvent& e) override {
        Line("input key %d %d %d", e.key, e.platformKey, e.state);
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnCharEvent& e) override { Line("input char %u", e.codepoint); }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseButtonEvent& e) override {
        Line("input button %d %d", e.button, e.state);
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseMoveEvent& e) override {
        // The %g format keeps six significant digits, so a position of 1234.567 is logged as
        // 1234.57.
        Line("input move %g %g %d %d", double(e.x), double(e.y), e.windowWidth, e.windowHeight);
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnScrollEvent& e) override {
        Line("input scroll %g %u %d", double(e.amount), unsigned(e.kind), e.source);
    }
    void EventReceiver_OnEvent(const VoiceCmd::VoiceCommandEvent& e) override {
        std::string text;
        // Each match gets its own brackets, which keeps phrases with spaces apart: type 3 with
        // "next slide" and "next" logs "voice event 3 [next slide] [next]". The text goes in as an
        // argument, so a percent sign in it is not read as a format.
        for (const std::string& match : e.matches) text += " [" + match + "]";
        Line("voice event %d%s", e.type, text.c_str());
    }

private:
    template <class... Args>
    static void Line(const char* format, Args... args) {
        std::printf(format, args...);
        std::printf("\n");
        // Output to a pipe or file is normally block-buffered; without the flush a reader would
        // see the lines late.
        std::fflush(stdout);
    }
};

// The manager is given raw pointers, so the returned pointer is what owns the log and the caller
// has to keep it.
std::shared_ptr<InputLog> StartInputLog(KZ::EventManager& events) {
    auto log = std::make_shared<InputLog>();
    events.AddReceiver<KZ::BasicEvents::OnKeyEvent>(log.get(), 0xFF);
    events.AddReceiver<KZ::BasicEvents::OnCharEvent>(log.get(), 0xFF);
    events.AddReceiver<KZ::BasicEvents::OnMouseButtonEvent>(log.get(), 0xFF);
    events.AddReceiver<KZ::BasicEvents::OnMouseMoveEvent>(log.get(), 0xFF);
    events.AddReceiver<KZ::BasicEvents::OnScrollEvent>(log.get(), 0xFF);
    events.AddReceiver<VoiceCmd::VoiceCommandEvent>(log.get(), 0xFF);
    return log;
}

}  // namespace InputLogging
