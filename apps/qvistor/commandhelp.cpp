/*
 * Holds the help of the command line as one constant table and finds, suggests and prints its
 * entries. A lookup goes by exact name; a name that is not found can be given to the suggestion
 * search, which tries a unique prefix and a small edit distance against the same table. Printing
 * splits the stored texts at their line breaks and adds the indentation, so the entries hold plain
 * lines without a final break. Nothing is changed at run time, and the entries handed out point
 * into the table, which lives as long as the program.
 */
#include "apps/qvistor/commandhelp.h"

#include <algorithm>
#include <array>
#include <vector>

namespace QvApp {

namespace {

// docs/commands.md has each command in full; these are the texts a terminal shows.
constexpr std::array k_commands{
    CommandHelp{"create-project", "REFERENCE_FILE DIRECTORY NAME [BITS] [VOXEL_SIZE] [--replace]",
                "convert an image series (or one volume file) into a project",
                "Converts the numbered series REFERENCE_FILE belongs to (TIFF, PNG, JPEG or DICOM; or one\n"
                "Imaris, CZI, VSI, OIR or ND2 file; a folder stands for the first image file in it) into\n"
                "the project DIRECTORY/NAME, and adds it to the volume library.\n"
                "BITS \"8\" reduces to 8 bits, \"16\" keeps 12-bit DICOM samples exactly (empty keeps the\n"
                "images' own); VOXEL_SIZE is \"x,y,z\" in micrometres.\n"
                "An existing project of that name stays whole until the new one is complete; one\n"
                "that holds annotations, masks or meshes is replaced only with --replace.\n"
                "Prints \"Finished creating project.\" once the project stands; exit 1 on a refused\n"
                "or failed conversion.",
                "qvistor create-project /tmp/stack/sample_0000.tif /tmp/projects blobs \"\" \"0.5,0.5,2\""},
    CommandHelp{"describe-project", "PATH", "describe a project without changing it",
                "Prints the project's name, size, block size, voxel size, channels, the origin of its\n"
                "coordinates and what is stored with it. Opening it changes nothing on disk.\n"
                "Exit 0 for a sound project, 3 when it opened but its metadata was lost, 1 when it\n"
                "cannot be opened (an image file is not a project: convert it with create-project).",
                "qvistor describe-project /tmp/projects/blobs"},
    CommandHelp{"generate-sample", "FOLDER [WIDTH HEIGHT DEPTH] [--spheres N]", "write a 16-bit TIFF series to try",
                "Writes a 16-bit TIFF series of soft blobs over a dim background, 1024 x 1024 x 160 by\n"
                "default, as FOLDER/sample_0000.tif ...; with --spheres, N bright balls of radius 5\n"
                "whose centres (in voxels) are printed.",
                "qvistor generate-sample /tmp/stack 256 256 64"},
    CommandHelp{"render-project",
                "PROJECT OUT.png|OUT.jpg|OUT.tif [--size WxH] [--render NAME] [--azimuth DEG]\n"
                "[--elevation DEG] [--level N | --quality high] [--plot 0|1|2] [--frame N]\n"
                "[--roi X0,Y0,Z0,X1,Y1,Z1 | --roi-id N] [--camera framed|engine]",
                "draw a project off-screen into a picture",
                "Draws the project's volume with the window hidden (run it under xvfb-run -a without a\n"
                "display) and writes a PNG, JPEG or TIFF picture, chosen by the name's extension.\n"
                "--render NAME: a render of shaders/RenderSchemes.xml; --level N one pyramid level,\n"
                "--quality high every finest block; --plot N with that scatter plot shown and framed;\n"
                "--frame N time point N with its annotations (prints the project-to-clip matrix);\n"
                "--roi or --roi-id: with that box, or that stored region and its mask.",
                "xvfb-run -a qvistor render-project /tmp/projects/blobs /tmp/blobs.png --size 960x720"},
    CommandHelp{"view",
                "[PROJECT [--attach PROJECT2]] [--frames N] [--mode manual|async|auto]\n"
                "[--screenshot OUT.png [--timeout SECONDS]] [--screenshot-key PREFIX]\n"
                "[--print-projection] [--ipc ADDRESS] [--keyframe-time MS] [--drawing FILE]\n"
                "[--click X,Y,Z] [--join HOST[:PORT] [--access-code CODE] [--present]]\n"
                "[--menu list|help] [--log-input] [--voice-wav FILE.wav] [--save-card]\n"
                "[--card PROJECT_NAME::CARD|FILE.qvc] [--fullscreen] [--draw-every-frame]\n"
                "[--controllers SCRIPT [--frame-times]] [--crosshair X,Y,Z]\n"
                "[--review MESH [--mark X,Y,Z,COLOR]... [--erase X,Y,Z]... [--undo] [--grade G]]\n"
                "[--paint X,Y,Z,R]... [--unpaint X,Y,Z,R]... [--store-roi X0,Y0,Z0,X1,Y1,Z1]",
                "open the engine's desktop window",
                "Opens the engine's window (with PROJECT open) and runs frames until it is closed (or N\n"
                "ran). It needs an X display: without one, run it under xvfb-run -a.\n"
                "--screenshot writes the window's picture once the project has streamed, then ends;\n"
                "--screenshot-key PREFIX writes PREFIX-N.png at each release of F12.\n"
                "--ipc ADDRESS: other programs drive it over the local IPC channel (default\n"
                "$QVISTOR_IPC_ADDRESS, else Qvistor in this user's private folder).\n"
                "--join HOST[:PORT]: share the room served there; --present leads it.\n"
                "--controllers SCRIPT: the scripted headset replays SCRIPT's poses and buttons and\n"
                "prints the hands' tools (docs/tools.md has the script language).\n"
                "--paint/--unpaint: the mask brush at a point of the project's coordinates;\n"
                "--store-roi: the box becomes a stored region; --review MESH: mark and grade a mesh.\n"
                "Closing the window, SIGTERM or Ctrl+C ends it cleanly (exit 0).",
                "qvistor view /tmp/projects/blobs"},
    CommandHelp{"export-masks", "PROJECT FOLDER [--roi-id N]", "write the painted masks as TIFF slices",
                "Writes the painted masks as 16-bit TIFF slices FOLDER/Mask/NAME_Mask_Z-n.tiff (each\n"
                "voxel its mask id; with the image beside them in FOLDER/Image), or with --roi-id the\n"
                "mask stored with that region, at its own size.",
                "qvistor export-masks /tmp/projects/blobs /tmp/masks"},
    CommandHelp{"auto-count", "PROJECT [--channel N] [--kernel SIZE] [--threshold FRACTION] [--save COLOUR] [--sync]",
                "count the bright objects of a channel",
                "Counts the bright objects of a channel with the automatic counter (window hidden: run\n"
                "it under xvfb-run -a without a display) and prints their centres; --threshold is a\n"
                "fraction of the channel's range (automatic without it); --save commits them as\n"
                "counting points of COLOUR; --sync runs the passes on the calling thread.",
                "xvfb-run -a qvistor auto-count /tmp/projects/blobs --threshold 0.5 --sync"},
    CommandHelp{"create-meshes", "PROJECT [--by-intensity] [--components] [--roi X0,Y0,Z0,X1,Y1,Z1]\n"
                                 "[--simplify] [--smooth N]",
                "cut surface meshes from the painted masks",
                "Cuts meshes from the painted masks (or, with --by-intensity, one per value of a label\n"
                "volume) in a hidden engine, saves them in the project and prints their names.\n"
                "--components: one mesh per connected piece; --simplify: fewer triangles; --smooth N:\n"
                "N smoothing passes, 0 to 100.",
                "xvfb-run -a qvistor create-meshes /tmp/projects/blobs --by-intensity"},
    CommandHelp{"annotations", "PROJECT import|export KIND FILE [FILE...] [--origin center|bottom-left]\n"
                               "[--units physical|voxels]",
                "move annotations to or from files",
                "Moves annotations of the project's current experiment to or from a file. KIND is\n"
                "counts-csv, counts-json, counts-vaa3d, measurements-csv, swc, hoc, ... (docs/commands.md\n"
                "lists them all); --origin and --units choose the coordinates of the file.",
                "qvistor annotations /tmp/projects/blobs export counts-csv /tmp/counts.csv"},
    CommandHelp{"labels", "PROJECT [add|remove TEXT]", "list, add or remove label texts",
                "Lists, adds or removes the label texts the label tool places (current experiment);\n"
                "placed labels of a removed text go when the project opens.",
                "qvistor labels /tmp/projects/blobs add nucleus"},
    CommandHelp{"molecule", "fetch ID | load FILE | add PROJECT NAME", "bring a molecule into the cache or a project",
                "fetch ID: from the structure archive (QVISTOR_STRUCTURE_ARCHIVE_ADDRESS); load FILE: a\n"
                ".pdb or .cif file into the molecule cache; both print the states, the progress and the\n"
                "cache file. add PROJECT NAME shows the cached structure NAME with the project.",
                "qvistor molecule load /tmp/1abc.pdb"},
    CommandHelp{"ipc", "[--address ADDRESS] [--timeout SECONDS] [--no-nul] ID [FIELD...]",
                "send one request to a running engine",
                "Sends one request to a running `qvistor view --ipc` and prints its answer: 0 open NAME\n"
                "[NAME2], 1 create REFERENCE DIRECTORY NAME BITS VOXEL_SIZE, 2 import and 3 export\n"
                "shader settings FILE, 4 refresh the project list.",
                "qvistor ipc 0 blobs"},
    CommandHelp{"library", "list | rename PROJECT_FILE NEW_NAME | delete NAME", "the volume library (the project list)",
                "list: its entries; rename: a project with its files in their folder; delete: an entry\n"
                "(the project's files stay).",
                "qvistor library list"},
    CommandHelp{"cards", "PROJECT_NAME [--export CARD FILE.qvc]", "list or export the saved views of a project",
                "Lists the cards (saved views) of a library project from the card database, or writes\n"
                "one as a card file. `view PROJECT --save-card` makes one.",
                "qvistor cards blobs"},
    CommandHelp{"narrations", "list | import FILE | export PATH DESTINATION | rename PATH NEW_PATH |\n"
                              "move PATH NEW_PATH INDEX | remove PATH | thumbnail PATH --get|--set PNG",
                "the narration library",
                "Works on the narration library; PATH is narration/... below the program-data folder.",
                "qvistor narrations list"},
    CommandHelp{"slides", "list | add FILE | remove PATH | rename PATH NEW_PATH | move PATH FOLDER INDEX |\n"
                          "activate FOLDER | export FOLDER OUT.qvSlides | import FILE.qvSlides",
                "the supplemental library and its slide decks",
                "Works on the supplemental library and its slide decks; PATH is supplemental/...",
                "qvistor slides list"},
    CommandHelp{"presentations", "list | create TITLE NARRATION... | import FILE | export PATH DESTINATION |\n"
                                 "remove PATH",
                "the presentation library",
                "Works on the presentation library; PATH is presentation/TITLE.qvp below the\n"
                "program-data folder; create joins library narrations in the order given.",
                "qvistor presentations list"},
    CommandHelp{"presentation-video", "TITLE [--resolution N]", "render a presentation into a video",
                "Plays the presentation TITLE (window hidden) and renders it into the H.264/AAC video\n"
                "TITLE.mp4 (TITLE2.mp4 ... when taken) in the videos folder; prints its path.",
                "xvfb-run -a qvistor presentation-video tour"},
    CommandHelp{"narration-video", "NAME [--resolution N]", "render a narration into a video",
                "Replays the narration NAME with its project and renders it into the H.264/AAC video\n"
                "NAME.mp4 (NAME2.mp4 ... when taken) in the videos folder; prints its path.",
                "xvfb-run -a qvistor narration-video narration/intro.qvn"},
    CommandHelp{"capture-keyframes", "PROJECT NAME [--size WxH]", "render a project's key-frame animation",
                "Renders the key-frame animation stored with PROJECT into the H.264/AAC video NAME.mp4\n"
                "in the videos folder (window hidden, under xvfb-run -a); prints its path.",
                "xvfb-run -a qvistor capture-keyframes /tmp/projects/blobs turn"},
    CommandHelp{"audio-devices", "", "list the audio devices",
                "Lists the audio input and output devices, the defaults and those in use marked.",
                "qvistor audio-devices"},
    CommandHelp{"discover-rooms", "", "list the room servers that answer on this network",
                "Broadcasts a discovery request (window hidden) and prints each room server that\n"
                "answers: address, name, whether it needs an access code, whether its processor hash\n"
                "is ours.",
                "qvistor discover-rooms"},
    CommandHelp{"serve-room", "[NAME] [--port P] [--tcp-port P] [--access-code CODE] [--publish]\n"
                              "[--room-service URL]",
                "host a multiplayer room",
                "Hosts a multiplayer room (UDP port P, default 80; TCP ports P to P+31 from --tcp-port,\n"
                "default 27028) until SIGINT or SIGTERM, printing joins and losses; with --publish,\n"
                "posts its user count to the room service every 10 s.",
                "qvistor serve-room lab --port 9000"},
    CommandHelp{"rooms", "list | book YYYY-MM-DD HH:MM DURATION | mine | cancel CODE | find CODE\n"
                         "[--room-service URL] [--timeout SECONDS]",
                "the room booking service",
                "The room service (QVISTOR_ROOM_SERVICE_ADDRESS): public rooms, booking a private room\n"
                "(prints its access code), this user's bookings, cancelling one, finding the server of\n"
                "a code.",
                "qvistor rooms list --room-service http://127.0.0.1:8080"},
    CommandHelp{"draw-text", "OUT.png WxH [--font NAME] [--at X,Y] [--convert] TEXT ...",
                "draw texts with the engine's text engine",
                "Draws marked-up texts as a controller display does (white on black, window hidden):\n"
                "each TEXT with the font, place (its first baseline, pixels from the top left) and\n"
                "conversion flag given before it; a TEXT without --at a line below the one before.",
                "xvfb-run -a qvistor draw-text /tmp/text.png 320x80 \"Hello\""},
    CommandHelp{"sholl", "PROJECT VERTEX STEP", "Sholl analysis of a traced neuron",
                "Sholl analysis of the neuron holding VERTEX, shells STEP apart (window hidden):\n"
                "sholl_<date-time>.csv and its 1024 x 1024 picture in the documents folder.",
                "xvfb-run -a qvistor sholl /tmp/projects/neuron 1 10"},
    CommandHelp{"scripts", "python list | create NAME [PATH] | show NAME | remove NAME\n"
                           "teleprompter list | create NAME TEXT_FILE | show NAME | rename NAME NEW_NAME | remove NAME",
                "the Python and teleprompter script libraries",
                "Works on the Python and teleprompter script libraries in the program-data folder.",
                "qvistor scripts python list"},
    CommandHelp{"upload", "KIND NAME PATH [--zip] [--thumbnail PNG] [--notes TEXT] [--timeout SECONDS]",
                "send a file or a project to the Vaultra",
                "Sends a file (or, with --zip, the project PATH packed) to the Vaultra and prints the\n"
                "address of its upload form (QVISTOR_VAULTRA_UPLOAD_ADDRESS and\n"
                "QVISTOR_VAULTRA_FRONTEND_ADDRESS).",
                "qvistor upload project blobs /tmp/projects/blobs --zip"},
    CommandHelp{"sharing", "presentation|project get ID | publish ID | unpublish ID | delete ID |\n"
                           "download URL DESTINATION | thumbnail URL |\n"
                           "submit LINK TITLE AUTHOR DESCRIPTION CONTACT THUMBNAIL_URL [--timeout SECONDS]",
                "the presentation and project sharing services",
                "The sharing service (QVISTOR_PRESENTATION_SERVICE_ADDRESS or\n"
                "QVISTOR_PROJECT_SERVICE_ADDRESS, tokens QVISTOR_*_SERVICE_TOKEN).",
                "qvistor sharing presentation get 42"},
    CommandHelp{"link", "TEXT [--topic TOPIC]", "hand a launch link to this user's running engine",
                "Hands a launch request to this user's running engine: WORD::CODE joins the private\n"
                "room of CODE; WORD::vaultra::REST is a data-sharing link for the host.",
                "qvistor link Invite::123456"},
    CommandHelp{"demo", "", "a short check that the engine library loads and works",
                "Writes a compressed payload through the engine's file layer and reads it back; exit 0\n"
                "when it comes back intact.",
                "qvistor demo"},
};

// Counts the fewest single-letter insertions, deletions and replacements that turn one text into
// the other (the Levenshtein distance). It compares bytes, so case matters, and two swapped
// letters cost two replacements: "veiw" is 2 away from "view". One row of the usual table is kept
// and overwritten for each letter of `a`, so memory grows with `b` alone.
size_t EditDistance(std::string_view a, std::string_view b) {
    // The extra cell stands for the empty beginning of `b`. It keeps row[0] valid when `b` is
    // empty, and the result is then the length of `a`.
    std::vector<size_t> row(b.size() + 1);
    // Before any letter of `a` is used, reaching the first j letters of `b` takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    // After pass i, row[j] is the distance between the first i letters of `a` and the first j
    // letters of `b`. For "ip" against "ipc" the row starts as 0 1 2 3, becomes 1 0 1 2 after "i"
    // and 2 1 0 1 after "p", so the distance is 1.
    for (size_t i = 1; i <= a.size(); ++i) {
        // The old row[0] is the diagonal neighbour of the first column and must be saved before
        // the next line overwrites it. The new value i is the cost of deleting i letters to reach
        // an empty text.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // This cell still holds the previous row's value, and the next column needs it as its
            // diagonal. Without the copy it would be lost to the assignment below.
            const size_t above = row[j];
            // The three choices are dropping a letter of `a` (the cell above), inserting a letter
            // of `b` (the cell to the left, already of this row) and pairing both letters, which
            // is free when they are equal. Going from left to right matters, since row[j - 1] must
            // be new while row[j] is still old.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // The last cell covers both whole texts. With an empty `a` no pass has run, and it still holds
    // the length of `b`.
    return row[b.size()];
}

// Writes each line of `text` behind `indent` and ends it with a line break, whether or not the
// text ends in one. A final break in the text therefore adds no blank line, an empty text prints
// nothing, and an empty line in the middle comes out as the indent alone.
void PrintIndented(const char* text, const char* indent, FILE* out) {
    // The loop header has no step because the body moves `line` to the start of the next one; the
    // loop ends at the terminating zero.
    for (const char* line = text; *line;) {
        const char* end = line;
        while (*end && *end != '\n') ++end;
        // The precision prints just the bytes up to the break without copying the line, which has
        // no terminator of its own: "a\nbc" is written with precisions 1 and 2. printf takes that
        // precision as an int, hence the cast from the pointer difference.
        fprintf(out, "%s%.*s\n", indent, int(end - line), line);
        // A line break is stepped over, but the terminating zero is not: going one past it would
        // make the loop read beyond the string.
        line = *end ? end + 1 : end;
    }
}

}  // namespace

// The span views the table itself, so it stays valid for the whole run and gives the entries in
// the order they are written there.
std::span<const CommandHelp> AllCommandHelp() { return k_commands; }

// Compares the whole name by content and with its case, so a prefix or a misspelling finds nothing
// here; NearestCommand handles those. The pointer returned is into the constant table and must not
// be freed.
const CommandHelp* FindCommandHelp(std::string_view name) {
    // The loop variable has to be a reference, since its address is returned: a copy would be gone
    // once the function ends.
    for (const CommandHelp& help : k_commands)
        if (name == help.name) return &help;
    return nullptr;
}

// Makes one pass over the table with two rules. A name of three letters or more that begins
// exactly one command is answered at once, however much is left out: "gen" gives
// "generate-sample", 12 letters longer. Otherwise the command with the smallest edit distance
// below 3 wins. "pre" begins two commands and is 3 or more away from each name, so it gives an
// empty string.
std::string NearestCommand(std::string_view name) {
    // The distance from an empty name is simply the length of the candidate, so without this a
    // command of one or two letters would be suggested for no input at all.
    if (name.empty()) return {};
    std::string best;
    // The comparison below is strict, so starting at 3 accepts distances 0 to 2: "veiw" still
    // finds "view" at 2, and a name 3 away is left without a suggestion.
    size_t bestDistance = 3;  // more letters off than that is another word
    for (const CommandHelp& help : k_commands) {
        // A string_view lets the prefix test cut the name without allocating. Its substr stops at
        // the end of the text, so a typed name longer than the candidate simply compares unequal.
        const std::string_view candidate = help.name;
        // "create" for "create-project": a prefix of one command only.
        if (name.size() >= 3 && candidate.substr(0, name.size()) == name) {
            // The count goes over the whole table, this candidate included, so it is at least 1
            // here and exactly 1 when no other command shares the prefix.
            const auto prefixed = std::count_if(k_commands.begin(), k_commands.end(), [&](const CommandHelp& other) {
                return std::string_view(other.name).substr(0, name.size()) == name;
            });
            // A unique prefix ends the search even if an earlier entry is already held in `best`.
            // A shared one falls through to the distance: "narration" begins both "narrations" and
            // "narration-video", and "narrations" wins because it is 1 away and the other 6.
            if (prefixed == 1) return help.name;
        }
        const size_t distance = EditDistance(name, candidate);
        // Each hit lowers the bound, so later entries must be strictly nearer. Among equally near
        // commands the first in the table is kept, which makes the order of the entries part of
        // the result.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = help.name;
        }
    }
    // Still empty when no command came within the bound, which tells the caller there is nothing
    // to suggest.
    return best;
}

// Prints the usage, the details and the example to the stream the caller picks, with a blank line
// between the parts. The stored texts are passed as arguments and never as the format, so a
// percent sign in an entry is printed as it stands.
void PrintCommandHelp(const CommandHelp& help, FILE* out) {
    const char* synopsis = help.synopsis;
    // The first line of the synopsis shares its output line with the command's name, while later
    // ones are indented below it, so the end of the first is looked for here. For a synopsis of
    // one line this stops at the terminating zero.
    const char* firstEnd = synopsis;
    while (*firstEnd && *firstEnd != '\n') ++firstEnd;
    // The blank before the arguments is left out when there are none: "demo" has an empty synopsis
    // and prints "usage: qvistor demo" with nothing trailing, the precision being 0.
    fprintf(out, "usage: qvistor %s%s%.*s\n", help.name, *synopsis ? " " : "", int(firstEnd - synopsis), synopsis);
    // Runs only if the search stopped at a line break, as it does for "view"; one past that break
    // is then the start of the second line. At the terminating zero, one further would lie outside
    // the string.
    if (*firstEnd) PrintIndented(firstEnd + 1, "         ", out);
    fputc('\n', out);
    // The empty indent leaves the lines as they are stored. The helper is still of use because it
    // ends the last line, which the details in the table do not do themselves.
    PrintIndented(help.details, "", out);
    // Starts with a break of its own to leave a blank line, which relies on the details having
    // ended their last line.
    fprintf(out, "\nexample:\n    %s\n", help.example);
    fputs("\nEvery option is in docs/commands.md.\n", out);
}

}  // namespace QvApp
