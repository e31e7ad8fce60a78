/* Runs the narration and presentation parts of an engine from start to end and checks each answer.
   Narrate starts the engine, attaches callbacks, records and saves a narration, replays it, builds
   a presentation from it, reads that back and plays it. The callbacks append words to one event
   text, which the play steps clear first and then compare with the expected order. Expect counts
   failures without stopping, so later steps still run; only a failed recording skips the playback
   and presentation. The engine runs only while this code calls its update, so each wait is a loop
   of frames. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include "narrate.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "hostcallbacks.h"
#include "openproject.h"
#include "qvistorexports.h"

/* ---- what the engine told the host, in order ------------------------------------------- */

static char s_events[8192];
/* Playing callbacks since the last noted event, not a total. */
static int s_playingCalls;
static char s_savedPath[1024];

/* Appends a word to the event text, with a space before it unless it is the first. Setting the
   count to 0 here lets the next playing callback be noted again. Text beyond the buffer is cut. */
static void Note(const char* event) {
    s_playingCalls = 0;
    size_t used = strlen(s_events);
    snprintf(s_events + used, sizeof s_events - used, "%s%s", used ? " " : "", event);
}
/* The playing callback fires once a frame: only its first call after another event is noted. */
static void OnPlay(void) { Note("play"); }
/* Three calls after "play" add a single "playing". The increment has to follow Note, which sets
   the count to 0; the other way round, every call would be noted. */
static void OnPlaying(void) {
    if (s_playingCalls == 0) Note("playing");
    ++s_playingCalls;
}
/* Resets the playing count through Note, so a playing callback in the same frame shows up as a
   second "playing". */
static void OnStop(void) { Note("stop"); }
/* The text is the host's own copy (its string callback made it): kept, then freed. */
static void OnSaved(const char* path) {
    snprintf(s_savedPath, sizeof s_savedPath, "%s", path ? path : "");
    free((char*)path);
    Note("saved");
}
static void OnPresentationPlay(void) { Note("presentation-play"); }
static void OnPresentationStop(void) { Note("presentation-stop"); }
static void OnNextNarration(void) { Note("next-narration"); }

/* Wraps the handlers of one event in a callback object; the kinds not needed stay null. The caller
   owns the object and deletes it after detaching it from the engine. */
static void* Callback(void (*onVoid)(void), void (*onText)(const char*)) {
    void* callback = CSharp_new_CSharpCallback();
    CSharp_CSharpCallback_director_connect(callback, onVoid, onText, NULL, NULL);
    return callback;
}

/* Failed checks over the whole run; it alone decides the result once the steps have begun. */
static int s_failures;

/* Takes the condition that should hold, and prints the text only when it does not, so the text
   describes the failure. */
static void Expect(int condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "qvistor-chost narrate: %s\n", what);
    ++s_failures;
}

/* The host strings the engine hands back are the host's heap copies (hostcallbacks.c). */
static char* TakeText(const char* hostText) { return hostText ? (char*)hostText : strdup(""); }

/* Paces the frame loops: a budget of 3000 frames lasts at least about 30 seconds. */
static void Sleep10ms(void) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

/* Frames until `done` says so or the frame budget runs out; 1 when done. */
static int RunFramesUntil(void* driver, int (*done)(void*), void* object, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        if (done(object)) return 1;
        CSharp_ExecutionDriver_Update(driver);
        Sleep10ms();
    }
    /* Asked once more after the last frame, so a replay that ends in that frame still counts as
       done. */
    return done(object);
}
/* The furthest the replay got, polled between frames (the last frame read leaves it at the
   end until the next one stops the replay). */
static float s_furthest;
/* A done test with a side effect: each poll also raises s_furthest, which the caller must set to 0
   beforehand. The percentage is taken before the state is judged, so the poll that finds the
   player idle counts too. */
static int PlayerIdle(void* player) {
    float percentage = CSharp_NarrationPlayer_GetPlaybackPercentage(player);
    if (percentage > s_furthest) s_furthest = percentage;
    return CSharp_NarrationPlayer_GetState(player) == 0;
}
static int PresentationStopped(void* manager) { return CSharp_PresentationManager_GetState(manager) == 0; }

/* ---- the narration: record, save, list, play -------------------------------------------- */

static int InStringList(void* list, const char* text) {
    /* Each item is a heap copy, freed before the early return as well. */
    unsigned count = CSharp_StringList_size(list);
    for (unsigned i = 0; i < count; ++i) {
        char* item = TakeText(CSharp_StringList_getitemcopy(list, (int)i));
        int same = strcmp(item, text) == 0;
        free(item);
        if (same) return 1;
    }
    return 0;
}

/* Must run before the recording starts, while the player is still idle. The player refuses a call
   by answering 0, which is what each line expects. */
static void WrongStateCalls(void* player) {
    /* Idle: nothing to pause, resume, stop or stop recording. */
    Expect(!CSharp_NarrationPlayer_PausePlaying(player), "pausing while idle was accepted");
    Expect(!CSharp_NarrationPlayer_ResumePlaying(player), "resuming while idle was accepted");
    Expect(!CSharp_NarrationPlayer_StopPlaying(player), "stopping playback while idle was accepted");
    Expect(!CSharp_NarrationPlayer_StopRecording(player), "stopping a recording while idle was accepted");
    Expect(!CSharp_NarrationPlayer_SaveRecording(player), "saving with no stopped recording was accepted");
}

/* Tries the largest block the player takes and one a single byte longer. */
static void FeedAudio(void* player) {
    /* One byte more than the accepted size, so the oversized call still points at memory that
       exists. */
    unsigned char block[2709];
    memset(block, 0x5A, sizeof block);
    /* The record is emptied before the first call and taken after each one, so each result belongs
       to its own block. */
    TakeHostError();
    CSharp_NarrationPlayer_UpdateAudioBuffer(player, block, 2708, 0.5);
    HostError accepted = TakeHostError();
    CSharp_NarrationPlayer_UpdateAudioBuffer(player, block, 2709, 0.6);
    HostError refused = TakeHostError();
    Expect(accepted.code == k_noError, "a full 2,708-byte audio block was refused");
    Expect(refused.code == k_outOfRange && strcmp(refused.parameter, "count") == 0,
           "a 2,709-byte audio block was not refused as out of range");
    printf("audio: 2708 bytes %s, 2709 bytes %s\n", accepted.code == k_noError ? "taken" : "refused",
           refused.code == k_outOfRange ? "refused (out of range: count)" : "taken");
}

/* Takes the player from idle (state 0) through recording (1) and stopped but unsaved (4) back to
   idle. Answers 1 when the recording does not start or no saved path arrives; other failed checks
   are only counted. */
static int RecordNarration(void* driver, void* player, void* library, const char* name, double seconds) {
    CSharp_NarrationPlayer_RecordWithCountdown(player, name);
    /* The host runs the countdown itself (three seconds), then the engine's frames record. */
    for (int second = 0; second < 3; ++second) CSharp_NarrationPlayer_Update(player, 1.0f);
    if (CSharp_NarrationPlayer_GetState(player) != 1) {
        fprintf(stderr, "qvistor-chost narrate: the recording did not start (the engine's log says why)\n");
        return 1;
    }
    FeedAudio(player);
    struct timespec start, now;
    /* The monotonic clock is not moved by changes to the system time, so the recording length
       holds. */
    clock_gettime(CLOCK_MONOTONIC, &start);
    /* Runs at least one frame. The nanosecond difference may be negative: from 10.9 s to 12.1 s
       gives 2 - 0.8 = 1.2 s, still below the default of 1.5. */
    do {
        CSharp_ExecutionDriver_Update(driver);
        Sleep10ms();
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while ((double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 < seconds);
    Expect(!CSharp_NarrationPlayer_PausePlaying(player), "pausing while recording was accepted");
    Expect(CSharp_NarrationPlayer_StopRecording(player), "the recording did not stop");
    Expect(CSharp_NarrationPlayer_GetState(player) == 4, "a stopped recording does not wait to be saved");
    /* Tried while the state is 4, so the unsaved recording has to survive this call for the save
       below to succeed. */
    Expect(!CSharp_NarrationPlayer_Play(player, name), "playing over an unsaved recording was accepted");
    /* Cleared so that a path found at the end comes from this save. No frame runs in between, so
       the saved callback has to fire before the function returns. */
    s_savedPath[0] = '\0';
    Expect(CSharp_NarrationPlayer_SaveRecording(player), "the recording was not saved");
    Expect(CSharp_NarrationPlayer_GetState(player) == 0, "saving did not return the player to idle");
    /* The name is looked up in two lists, the library's and the player's, and has to be in both. */
    void* names = CSharp_NarrationLibrary_GetFileNames(library);
    int listed = InStringList(names, name);
    CSharp_delete_StringList(names);
    names = CSharp_NarrationPlayer_GetRecordingNames(player);
    int recording = InStringList(names, name);
    CSharp_delete_StringList(names);
    Expect(listed && recording, "the saved narration is not in the library's list");
    printf("recorded: %s, %d s, saved as %s\n", name, CSharp_NarrationPlayer_GetRecordingDurationSeconds(player, name),
           s_savedPath);
    return s_savedPath[0] ? 0 : 1;
}

/* Needs a saved narration and an idle player. Clearing the events first drops those of the
   recording. */
static void PlayNarration(void* driver, void* player, const char* name) {
    s_events[0] = '\0';
    Expect(CSharp_NarrationPlayer_Play(player, name), "the saved narration did not play");
    Expect(CSharp_NarrationPlayer_GetState(player) == 2, "playing did not set the state to playing");
    Expect(!CSharp_NarrationPlayer_ResumePlaying(player), "resuming while playing was accepted");
    Expect(!CSharp_NarrationPlayer_Play(player, name), "playing while playing was accepted");
    /* The state is read only after the pause was accepted; no frame runs between pause and resume,
       so neither adds a "playing". */
    Expect(CSharp_NarrationPlayer_PausePlaying(player) && CSharp_NarrationPlayer_GetState(player) == 3,
           "pausing did not pause");
    Expect(CSharp_NarrationPlayer_ResumePlaying(player) && CSharp_NarrationPlayer_GetState(player) == 2,
           "resuming did not resume");
    s_furthest = 0.0f;
    Expect(RunFramesUntil(driver, PlayerIdle, player, 3000), "the narration did not play to its end");
    /* An exact comparison: stopping just short of the end, at 0.99 for instance, fails. */
    Expect(s_furthest == 1.0f, "the playback percentage at the end of the recording is not 1");
    /* The frame that stops the replay still ends with the playing callback. */
    Expect(strcmp(s_events, "play playing stop playing") == 0, "the narration's callbacks did not come in order");
    printf("played: %s; callbacks: %s; at the end of the recording %.2f\n", name, s_events, (double)s_furthest);
}

/* ---- the presentation: build, write, read back, play ------------------------------------ */

static void* NarrationOf(void* player, const char* name, const char* title, int seconds) {
    /* The file record is read only to get at its recording. The title and duration come from the
       caller, so two narrations can share one recording and still differ. */
    void* record = CSharp_NarrationPlayer_ReadNarrationFile(player, name);
    void* narration = CSharp_new_PresentationFile_Narration();
    CSharp_PresentationFile_Narration_narrationName_set(narration, title);
    CSharp_PresentationFile_Narration_narrationDurationSeconds_set(narration, seconds);
    void* recording = CSharp_NarrationFile_Narration_recording_get(CSharp_NarrationFile_narration_get(record));
    CSharp_PresentationFile_Narration_narrationRecording_set(narration, recording);
    /* The recording handle was reached through this record, so it is passed on before the record
       is deleted. */
    CSharp_delete_NarrationFile(record);
    return narration;
}

/* Takes over the host text and frees it in every case; a null text counts as different. The
   expected text stays with the caller. */
static int SameText(const char* hostText, const char* expected) {
    int same = hostText && strcmp(hostText, expected) == 0;
    free((char*)hostText);
    return same;
}

/* The recording's bytes of the two narrations agree. */
static int SameRecording(void* first, void* second) {
    void* a = CSharp_PresentationFile_Narration_narrationRecording_get(first);
    void* b = CSharp_PresentationFile_Narration_narrationRecording_get(second);
    unsigned size = CSharp_FileHandle_GetSize(a);
    /* Two empty recordings do not pass as equal. Sizes are compared first, so both reads and the
       memcmp cover the same length. */
    if (size == 0 || size != CSharp_FileHandle_GetSize(b)) return 0;
    unsigned char* x = malloc(size);
    unsigned char* y = malloc(size);
    /* Reading starts at byte 0, wherever an earlier use left the handles. */
    CSharp_FileHandle_Seek(a, 0);
    CSharp_FileHandle_Seek(b, 0);
    int same = CSharp_FileHandle_Read__SWIG_1(a, x, size) && CSharp_FileHandle_Read__SWIG_1(b, y, size) &&
               memcmp(x, y, size) == 0;
    /* Both handles are put back to the start; the first belongs to the list that is written out
       again for the build check. */
    CSharp_FileHandle_Seek(a, 0);
    CSharp_FileHandle_Seek(b, 0);
    free(x);
    free(y);
    return same;
}

/* Loads the presentation by title and compares it with the list it was written from, field by
   field. */
static void ReadBackEqual(void* presentations, const char* title, void* narrations) {
    void* read = CSharp_PresentationLibrary_GetPresentationFile(presentations, title);
    void* header = CSharp_PresentationFile_header_get(read);
    Expect(SameText(CSharp_PresentationFile_PresentationFileHeader_title_get(header), title), "the title differs");
    Expect(SameText(CSharp_PresentationFile_PresentationFileHeader_author_get(header), "qvistor-chost"),
           "the author differs");
    Expect(SameText(CSharp_PresentationFile_PresentationFileHeader_description_get(header), "two narrations"),
           "the description differs");
    void* back = CSharp_PresentationFile_narrations_get(read);
    unsigned count = CSharp_NarrationsList_size(back);
    Expect(count == CSharp_NarrationsList_size(narrations), "the number of narrations differs");
    /* Bounded by both lists: if 1 narration came back for 2 written, only index 0 is compared, and
       the count check above has already failed. */
    for (unsigned i = 0; i < count && i < CSharp_NarrationsList_size(narrations); ++i) {
        void* written = CSharp_NarrationsList_getitem(narrations, (int)i);
        void* got = CSharp_NarrationsList_getitem(back, (int)i);
        char* name = TakeText(CSharp_PresentationFile_Narration_narrationName_get(written));
        Expect(SameText(CSharp_PresentationFile_Narration_narrationName_get(got), name), "a narration's name differs");
        free(name);
        Expect(CSharp_PresentationFile_Narration_narrationDurationSeconds_get(got) ==
                   CSharp_PresentationFile_Narration_narrationDurationSeconds_get(written),
               "a narration's duration differs");
        Expect(SameRecording(written, got), "a narration's recording differs");
    }
    printf("presentation read back: %s, %u narrations, equal\n", title, count);
    /* Deleted last, since the header and the narrations were reached through it. */
    CSharp_delete_PresentationFile(read);
}

/* Expects the presentation of "first" and "second" with durations 3 and 4, as Narrate builds it;
   other titles or durations would break the table check. */
static void PlayPresentation(void* driver, void* manager, const char* title) {
    s_events[0] = '\0';
    Expect(CSharp_PresentationManager_PlayPresentation__SWIG_1(manager, title), "the presentation did not play");
    Expect(CSharp_PresentationManager_GetState(manager) == 1, "playing did not set the presentation's state");
    /* The elapsed-time table of the narrations before a name (3 s and 4 s long). */
    float first = CSharp_PresentationManager_GetElapsedPresentationTime(manager, "first");
    float second = CSharp_PresentationManager_GetElapsedPresentationTime(manager, "second");
    /* A name that matches no narration gets the sum of all durations, 3 + 4 = 7. The stored
       durations count here, not the real length of the recording. */
    float none = CSharp_PresentationManager_GetElapsedPresentationTime(manager, "not in it");
    Expect(first == 0.0f && second == 3.0f && none == 7.0f, "the elapsed-time table is wrong");
    printf("elapsed before: first %g, second %g, a missing name %g\n", (double)first, (double)second, (double)none);
    Expect(RunFramesUntil(driver, PresentationStopped, manager, 6000), "the presentation did not play to its end");
    /* Each narration plays through the narration player (its own play is not called for a
       presentation's narration); the manager moves on after each, and after the last it ends. */
    Expect(strcmp(s_events,
                  "presentation-play playing stop playing next-narration playing stop playing next-narration") ==
               0,
           "the presentation's callbacks did not come in order");
    /* The presentation has already ended by itself, and the exact comparison above shows that this
       brought no stop event. The event expected next comes from this call. */
    CSharp_PresentationManager_StopPlaying(manager);
    Expect(strstr(s_events, "next-narration presentation-stop") != NULL, "stopping did not call the stop callback");
    printf("presentation played: callbacks: %s\n", s_events);
}

/* Checks two refusals that differ in their callbacks: a presentation for a newer build and a title
   that does not exist. */
static void MinimumBuild(void* core, void* manager, void* presentations, void* projects, void* files,
                         void* narrations) {
    /* The presentation asks for build 101, one above this number, which is the smallest gap that
       must be refused. */
    CSharp_Core_SetBuildNumber(core, 100);
    Expect(CSharp_PresentationLibrary_CreatePresentationFile(presentations, "chost-future", "qvistor-chost", "newer",
                                                             101, projects, files, narrations),
           "the newer presentation was not written");
    /* Cleared once for both attempts: the first must leave the text empty, so the single event
       expected later belongs to the second. */
    s_events[0] = '\0';
    Expect(!CSharp_PresentationManager_PlayPresentation__SWIG_1(manager, "chost-future"),
           "a presentation for a newer build played");
    Expect(s_events[0] == '\0', "a presentation for a newer build called the play callback");
    Expect(!CSharp_PresentationManager_PlayPresentation__SWIG_1(manager, "chost-missing"),
           "a presentation that is not in the library played");
    Expect(strcmp(s_events, "presentation-play") == 0, "a missing presentation did not call the play callback");
    printf("minimum build 101 on build 100: refused, no callback; a missing name: refused, callback\n");
    /* Sets the number to 0 again, so the 100 used for this check does not stay in Core. */
    CSharp_Core_SetBuildNumber(core, 0);
}

/* Answers 2 for wrong arguments, before any engine starts, and 1 for a failed start or check. The
   callbacks stay attached during all steps and are removed before the engine goes. */
int Narrate(int argc, char** argv) {
    const char* name = "chost-narration";
    double seconds = 1.5;
    for (int i = 0; i < argc; ++i) {
        /* An option given last has no value; it fails this test and ends in the usage text. */
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = NULL;
            seconds = strtod(argv[++i], &end);
            /* Text left over, as in "2s", is refused. The range is written as a negated test so
               that "nan", which fails both comparisons, is refused too; an empty value parses as 0
               and falls below 0.1. */
            if (!end || *end || !(seconds >= 0.1 && seconds <= 60.0)) {
                fprintf(stderr, "qvistor-chost narrate: --seconds is from 0.1 to 60\n");
                return 2;
            }
        } else {
            fprintf(stderr, "usage: qvistor-chost narrate [--name NAME] [--seconds SECONDS]\n");
            return 2;
        }
    }
    /* Comes before the first export, so errors during the engine's start are recorded as well. */
    RegisterHostCallbacks();
    void* driver = CSharp_new_ExecutionDriver();
    const int started = CSharp_ExecutionDriver_Initialize__SWIG_0(driver, 0);
    if (started != 0) {
        SayEngineDidNotStart("narrate", started);
        CSharp_delete_ExecutionDriver(driver);
        return 1;
    }
    CSharp_ExecutionDriver_Update(driver);
    void* core = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
    void* player = CSharp_Core_GetNarrationPlayer(core);
    void* library = CSharp_Core_GetNarrationLibrary(core);
    void* manager = CSharp_Core_GetPresentationManager(core);
    void* presentations = CSharp_Core_GetPresentationLibrary(core);
    /* All four are needed by the steps below, so one null ends the run before a callback is made. */
    if (!player || !library || !manager || !presentations) {
        fprintf(stderr, "qvistor-chost narrate: the engine has no narration player or libraries\n");
        CSharp_delete_ExecutionDriver(driver);
        return 1;
    }
    void* play = Callback(OnPlay, NULL);
    void* playing = Callback(OnPlaying, NULL);
    void* stop = Callback(OnStop, NULL);
    void* saved = Callback(NULL, OnSaved);
    void* presentationPlay = Callback(OnPresentationPlay, NULL);
    void* presentationStop = Callback(OnPresentationStop, NULL);
    void* nextNarration = Callback(OnNextNarration, NULL);
    CSharp_NarrationPlayer_SetNarrationPlayCallback(player, play);
    CSharp_NarrationPlayer_SetNarrationPlayingCallback(player, playing);
    CSharp_NarrationPlayer_SetNarrationStopCallback(player, stop);
    CSharp_NarrationLibrary_SetNarrationStrSavedCallback(library, saved);
    CSharp_PresentationManager_SetPlayPresentationCallback(manager, presentationPlay);
    CSharp_PresentationManager_SetStopPresentationCallback(manager, presentationStop);
    CSharp_PresentationManager_SetUpdateHighlightedNarrationCallback(manager, nextNarration);

    WrongStateCalls(player);
    /* Playback and presentation both need the saved narration, so they run only after a recording
       that was saved. */
    if (RecordNarration(driver, player, library, name, seconds) == 0) {
        PlayNarration(driver, player, name);

        void* projects = CSharp_new_NarrationProjectList__SWIG_0();
        void* files = CSharp_new_SupplementaryFileList__SWIG_0();
        void* narrations = CSharp_new_NarrationsList__SWIG_0();
        /* Both use the same recording; the names and the durations 3 and 4 are what the
           elapsed-time check relies on. */
        void* first = NarrationOf(player, name, "first", 3);
        void* second = NarrationOf(player, name, "second", 4);
        CSharp_NarrationsList_Add(narrations, first);
        CSharp_NarrationsList_Add(narrations, second);
        /* The list is used long after this, so it relies on Add having stored copies of its own. */
        CSharp_delete_PresentationFile_Narration(first);
        CSharp_delete_PresentationFile_Narration(second);
        const char* title = "chost-presentation";
        Expect(CSharp_PresentationLibrary_CreatePresentationFile(presentations, title, "qvistor-chost",
                                                                 "two narrations", 0, projects, files, narrations),
               "the presentation was not written");
        ReadBackEqual(presentations, title, narrations);
        PlayPresentation(driver, manager, title);
        MinimumBuild(core, manager, presentations, projects, files, narrations);
        CSharp_delete_NarrationsList(narrations);
        CSharp_delete_SupplementaryFileList(files);
        CSharp_delete_NarrationProjectList(projects);
    } else {
        /* The recording step may fail without a counted check, for instance when it does not
           start; without this the run could still report ok. */
        ++s_failures;
    }

    /* The engine lets go of the host's callback objects before they go. */
    CSharp_NarrationPlayer_SetNarrationPlayCallback(player, NULL);
    CSharp_NarrationPlayer_SetNarrationPlayingCallback(player, NULL);
    CSharp_NarrationPlayer_SetNarrationStopCallback(player, NULL);
    CSharp_NarrationLibrary_SetNarrationStrSavedCallback(library, NULL);
    CSharp_PresentationManager_SetPlayPresentationCallback(manager, NULL);
    CSharp_PresentationManager_SetStopPresentationCallback(manager, NULL);
    CSharp_PresentationManager_SetUpdateHighlightedNarrationCallback(manager, NULL);
    /* The player, library and manager were reached through the driver, so the callbacks are
       detached before this line and none of the three is used after it. */
    CSharp_delete_ExecutionDriver(driver);
    void* callbacks[] = {play, playing, stop, saved, presentationPlay, presentationStop, nextNarration};
    for (size_t i = 0; i < sizeof callbacks / sizeof callbacks[0]; ++i) CSharp_delete_CSharpCallback(callbacks[i]);
    printf("%s\n", s_failures ? "narrate: FAILED" : "narrate: ok");
    return s_failures ? 1 : 0;
}
