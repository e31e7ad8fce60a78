// PDB and mmCIF reading speed (MB/s) on a generated structure, against gemmi (Debian's
// python3-gemmi, installed by scripts/bench-deps.sh) reading the same files in the same run,
// and the atom and residue counts of both, which must agree.
//
//   molecule_bench [atoms]   (default 500000)
//
// The structure: 20 chains of GLY, ALA, SER, VAL and LEU residues with their heavy atoms,
// numbered from 1 in each chain. Both readers read from the page cache; ours also bonds every
// residue from the HET dictionary. Exit 1 when the counts differ, 77 when gemmi is missing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "meshes/molecules/mmcifreader.h"
#include "meshes/molecules/pdbparser.h"
#include "kzframework/kzassert.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// One residue type as WriteStructure repeats it. Atom names may have at most four characters, the
// width of their PDB column.
struct Template {
    const char* name;
    std::vector<std::pair<const char*, const char*>> atoms;  // atom name, element
};

// Built on the first call and shared afterwards. The five entries have 4, 5, 6, 7 and 8 atoms, so
// one full cycle writes 30 atoms.
const std::vector<Template>& Residues() {
    static const std::vector<Template> k_residues = {
        {"GLY", {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"O", "O"}}},
        {"ALA", {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"O", "O"}, {"CB", "C"}}},
        {"SER", {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"O", "O"}, {"CB", "C"}, {"OG", "O"}}},
        {"VAL", {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"O", "O"}, {"CB", "C"}, {"CG1", "C"}, {"CG2", "C"}}},
        {"LEU", {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"O", "O"}, {"CB", "C"}, {"CG", "C"}, {"CD1", "C"}, {"CD2", "C"}}},
    };
    return k_residues;
}

// Writes the same atoms as PDB (serials wrap at 99999, as five columns allow) and mmCIF.
void WriteStructure(int atoms, const std::string& pdbPath, const std::string& cifPath) {
    std::string pdb, cif;
    // 81 is the exact length of an ATOM line from the format below, 80 columns and the newline;
    // the mmCIF figure is only an estimate, since its rows vary in length.
    pdb.reserve(size_t(atoms) * 81);
    cif.reserve(size_t(atoms) * 90);
    cif += "data_GEN\n#\nloop_\n";
    // These 20 tags name the values of each row by position, so their order must stay that of the
    // mmCIF format string further down.
    for (const char* tag : {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                            "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x",
                            "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv", "auth_seq_id", "auth_comp_id",
                            "auth_asym_id", "auth_atom_id", "pdbx_PDB_model_num"})
        cif += std::string("_atom_site.") + tag + "\n";
    const int chains = 20;
    // Rounded up so that 20 chains always suffice. 500000 atoms give 25000 per chain; 21 atoms
    // give 2 per chain, so ten chains are full, the eleventh holds one atom and the rest are not
    // written.
    const int perChain = (atoms + chains - 1) / chains;
    int serial = 0;
    char line[256];
    for (int c = 0; c < chains && serial < atoms; ++c) {
        const char chain = char('A' + c);
        int inChain = 0, sequence = 0;
        while (inChain < perChain && serial < atoms) {
            ++sequence;
            // Numbering starts at 1, so a chain begins with ALA (index 1) and reaches GLY at
            // residue 5. At the default size a chain has 833 cycles of 30 atoms and two more
            // residues, 4167 in all, which fits the four columns of the residue number.
            const Template& residue = Residues()[size_t(sequence % int(Residues().size()))];
            for (const auto& [name, element] : residue.atoms) {
                // Stops inside a residue if need be, so that the atom count is exactly the one
                // asked for. The shortened residue still counts as one for both readers.
                if (inChain == perChain || serial == atoms) break;
                ++serial;
                ++inChain;
                // The moduli bound the coordinates: x runs from about -299 to 428, y from -200 to
                // 256 and z up to 855, so each fits the eight columns of %8.3f and neighbouring
                // fields never run together.
                const float x = float(serial % 997) * 0.731f - 300.0f;
                const float y = float(serial % 883) * 0.517f - 200.0f;
                const float z = float(sequence % 769) * 1.113f;
                // PDB names shorter than four characters start one column later: "CA" becomes " CA
                // " once padded, which is how a carbon alpha is told from calcium.
                const std::string pdbName = std::strlen(name) < 4 ? std::string(" ").append(name) : std::string(name);
                // Subtracting 1 before the modulo and adding it after keeps serials in 1 to 99999:
                // 99999 stays as it is and 100000 becomes 1, never 0.
                std::snprintf(line, sizeof(line), "ATOM  %5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s  \n",
                              (serial - 1) % 99999 + 1, pdbName.c_str(), residue.name, chain, sequence, x, y, z, 1.0,
                              20.0, element);
                pdb += line;
                // mmCIF values are separated by spaces, not placed by column, so the serial is
                // written without wrapping. The "." and "?" are the format's marks for a value
                // that does not apply or is unknown.
                std::snprintf(line, sizeof(line), "ATOM %d %s %s . %s %c 1 %d ? %.3f %.3f %.3f 1.00 20.00 %d %s %c %s 1\n",
                              serial, element, name, residue.name, chain, sequence, x, y, z, sequence, residue.name,
                              chain, name);
                cif += line;
            }
        }
        pdb += "TER\n";
    }
    pdb += "END\n";
    cif += "#\n";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete when main asks for their sizes.
    std::ofstream(pdbPath, std::ios::binary) << pdb;
    std::ofstream(cifPath, std::ios::binary) << cif;
}

// Best time and counts of one reader on one file. The large starting value lets the first run
// replace it.
struct Timed {
    double seconds = 1e30;
    size_t atoms = 0;
    size_t residues = 0;
};

// Keeps the fastest of `runs` reads, since other load on the machine can only lengthen a read. An
// unreadable file ends the whole program with 1, as no comparison is possible without it.
template <typename Parser>
Timed TimeReader(const std::string& path, int runs) {
    Timed best;
    for (int i = 0; i < runs; ++i) {
        // A new parser for each run, made before the clock starts, so nothing kept in the object
        // from one read can shorten the next. The counts are taken while the parser that handed
        // out the pointer still exists.
        Parser parser;
        const auto start = Clock::now();
        const Molecule* molecule = parser.Parse(path);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!molecule) {
            std::fprintf(stderr, "%s could not be read\n", path.c_str());
            std::exit(1);
        }
        if (seconds < best.seconds) best.seconds = seconds;
        best.atoms = molecule->AtomCount();
        best.residues = molecule->ResidueCount();
    }
    return best;
}

// gemmi's best time of `runs` reads, and its counts of the first model.
bool TimeGemmi(const std::filesystem::path& folder, const std::string& path, int runs, Timed& result) {
    // The script times only read_structure, inside Python, so interpreter start and import stay
    // out of the figure. It prints seconds, atoms and residues on one line, in the order fscanf
    // reads them below.
    const std::string script =
        "import sys, time\n"
        "import gemmi\n"
        "best = 1e30\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    t = time.perf_counter()\n"
        "    st = gemmi.read_structure(sys.argv[1])\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "model = st[0]\n"
        "print(best, model.count_atom_sites(), sum(len(chain) for chain in model))\n";
    const std::string scriptPath = (folder / "gemmiread.py").string();
    std::ofstream(scriptPath) << script;
    const std::string command =
        "/usr/bin/python3 '" + scriptPath + "' '" + path + "' " + std::to_string(runs) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    // popen succeeds as soon as the shell starts, so a missing gemmi shows only here: its error
    // goes to /dev/null, nothing is printed and fewer than three values are read.
    const bool read = std::fscanf(pipe, "%lf %zu %zu", &result.seconds, &result.atoms, &result.residues) == 3;
    pclose(pipe);
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    const int atoms = argc > 1 ? std::atoi(argv[1]) : 500000;
    // atoi gives 0 for text that is not a number, so such an argument ends here along with zero
    // and negative counts.
    if (atoms <= 0) {
        std::fprintf(stderr, "usage: molecule_bench [atoms]\n");
        return 2;
    }
    LoggingFunc = nullptr;
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("molecule_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string pdbPath = (folder / "generated.pdb").string();
    const std::string cifPath = (folder / "generated.cif").string();
    WriteStructure(atoms, pdbPath, cifPath);
    const double pdbMB = double(std::filesystem::file_size(pdbPath)) / 1e6;
    const double cifMB = double(std::filesystem::file_size(cifPath)) / 1e6;
    const int runs = 3;

    // A first read of each warms the page cache and the HET dictionary.
    TimeReader<PDBParser>(pdbPath, 1);
    TimeReader<MMCIFReader>(cifPath, 1);
    const Timed pdb = TimeReader<PDBParser>(pdbPath, runs);
    const Timed cif = TimeReader<MMCIFReader>(cifPath, runs);
    Timed gemmiPdb, gemmiCif;
    // Both reads must succeed; when the first fails, the second is not tried.
    const bool haveGemmi = TimeGemmi(folder, pdbPath, runs, gemmiPdb) && TimeGemmi(folder, cifPath, runs, gemmiCif);

    std::printf("Molecule readers on %d atoms (PDB %.1f MB, mmCIF %.1f MB), best of %d\n", atoms, pdbMB, cifMB, runs);
    // MB means 10^6 bytes. The default structure gives about 40.5 MB of PDB (500000 lines of 81
    // bytes), so a best time of 0.25 s prints about 162 MB/s.
    std::printf("  PDBParser:   %8.1f MB/s  %zu atoms, %zu residues\n", pdbMB / pdb.seconds, pdb.atoms, pdb.residues);
    std::printf("  MMCIFReader: %8.1f MB/s  %zu atoms, %zu residues\n", cifMB / cif.seconds, cif.atoms, cif.residues);
    int status = 0;
    if (haveGemmi) {
        std::printf("  gemmi PDB (reference):   %8.1f MB/s  %zu atoms, %zu residues\n", pdbMB / gemmiPdb.seconds,
                    gemmiPdb.atoms, gemmiPdb.residues);
        std::printf("  gemmi mmCIF (reference): %8.1f MB/s  %zu atoms, %zu residues\n", cifMB / gemmiCif.seconds,
                    gemmiCif.atoms, gemmiCif.residues);
        const bool same = pdb.atoms == gemmiPdb.atoms && pdb.residues == gemmiPdb.residues &&
                          cif.atoms == gemmiCif.atoms && cif.residues == gemmiCif.residues;
        // Both readers take the same file, so the ratio of times is the ratio of speeds: gemmi at
        // 0.5 s against 0.25 s here gives 2.00, and above 1 our reader is faster.
        std::printf("  ratio to gemmi: PDB %.2f, mmCIF %.2f; counts equal gemmi's: %s\n",
                    gemmiPdb.seconds / pdb.seconds, gemmiCif.seconds / cif.seconds, same ? "yes" : "NO");
        status = same ? 0 : 1;
    } else {
        std::printf("  gemmi reference not run (install python3-gemmi: scripts/bench-deps.sh)\n");
        status = 77;
    }
    std::filesystem::remove_all(folder);
    BenchConditions::Print(3, "runs, the fastest taken");
    return status;
}
