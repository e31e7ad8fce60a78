// Molecule drawing per frame: PDBManager::Update for 10,000 and 100,000 atoms into a geometry
// renderer, against the in-run reference: the same vertices (positions, sizes, colours worked
// out beforehand) submitted straight to a renderer with the same End calls.
//
//   pdbmanager_bench [atoms...]   (default 10000 100000)
//
// The structure: chains of 1,000 atoms in residues of ten atoms, nine bonds inside each
// residue and one bond from each residue to the next. The cache file and the project record
// are written into a scratch home first, and the manager loads them as a project does.
// Prints the median frame time of both and their ratio (goal: within 1.2).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "meshes/molecules/atomidentity.h"
#include "meshes/molecules/moleculefile.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/dbaccessor.h"
#include "benchconditions.h"

namespace {

// Odd, so the sorted times have a true middle: index 7 of 15.
constexpr int k_frames = 15;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two frames alternate, so load from other processes falls on both alike.
std::pair<double, double> Interleaved(const std::function<void()>& ours, const std::function<void()>& reference) {
    // One run of each is thrown away, so that first-frame costs such as growing buffers stay out
    // of the medians.
    Seconds(ours);
    Seconds(reference);
    std::vector<double> a, b;
    for (int i = 0; i < k_frames; ++i) {
        a.push_back(Seconds(ours));
        b.push_back(Seconds(reference));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// Builds the molecule deterministically from the atom index alone. Counts that are not multiples
// of 1000 or 10 end in a shorter chain or residue, through the std::min limits.
Molecule Generate(int atoms) {
    Molecule molecule;
    const int perChain = 1000, perResidue = 10;
    for (int first = 0; first < atoms; first += perChain) {
        Chain chain;
        // The first letter changes fastest: chain 0 is AA, chain 1 is BA, chain 27 is BB. Ids
        // repeat after 676 chains, that is beyond 676000 atoms.
        chain.id[0] = char('A' + (first / perChain) % 26);
        chain.id[1] = char('A' + (first / perChain / 26) % 26);
        for (int r = first; r < std::min(atoms, first + perChain); r += perResidue) {
            Residue residue;
            residue.sequence = r / perResidue;
            for (int i = r; i < std::min(atoms, r + perResidue); ++i) {
                Atom atom;
                atom.serial = i + 1;
                // Atoms fill a grid of 50 by 50 per layer, so no two share a position: atom 2551
                // lands at (1, 1, 1). The integer divisions are needed to keep the coordinates
                // whole.
                atom.x = float(i % 50);
                atom.y = float((i / 50) % 50);
                atom.z = float(i / 2500);
                atom.chainId[0] = chain.id[0];
                atom.chainId[1] = chain.id[1];
                atom.element = {'C' | (' ' << 8), 144, 144, 144, 1.7f};
                // Has to come before the push below, while back() is still the previous atom;
                // afterwards the atom would be bonded to itself. The first atom has no
                // predecessor, which gives nine bonds for ten atoms.
                if (!residue.atoms.empty()) residue.bonds.push_back({residue.atoms.back(), atom});
                residue.atoms.push_back(atom);
                // The chain keeps its own copy of each atom: Prepare takes the spheres from
                // chain.atoms and the cylinders from the residues' bonds.
                chain.atoms.push_back(atom);
            }
            // Bonds between residues belong to the molecule, and a chain's first residue gets
            // none, so chains are not joined: 10000 atoms give 10 chains with 99 such bonds each.
            // This must run before the residue is moved from.
            if (!chain.residues.empty())
                molecule.bonds.push_back({chain.residues.back().atoms.back(), residue.atoms.front()});
            chain.residues.push_back(std::move(residue));
        }
        molecule.chains.push_back(std::move(chain));
    }
    return molecule;
}

// The vertices Update draws, worked out once: what a caller that knew them would submit.
struct Prepared {
    struct Vertex {
        glm::vec3 position;
        float size;
        glm::ivec3 colour;
    };
    // Both outer vectors have one entry per chain, at the same index. Bond lists hold two vertices
    // per bond, one after the other.
    std::vector<std::vector<Vertex>> chainBonds, chainAtoms;
    std::vector<Vertex> moleculeBonds;
};

// Does the transforming, sizing and colouring ahead of the timing, so that Submit only has to hand
// vertices over. M places the atoms and s scales the sizes.
Prepared Prepare(const Molecule& molecule, const glm::mat4& M, float s) {
    Prepared prepared;
    auto vertex = [&](const Atom& atom, float size) {
        return Prepared::Vertex{glm::vec3(M * glm::vec4(atom.x, atom.y, atom.z, 1.0f)), size, AtomColor(atom, true)};
    };
    for (const Chain& chain : molecule.chains) {
        auto& bonds = prepared.chainBonds.emplace_back();
        for (const Residue& residue : chain.residues)
            for (const Bond& bond : residue.bonds) {
                // The second atom goes first, and SubmitBonds relies on the two ends being
                // neighbours in the list.
                bonds.push_back(vertex(bond.second, s * 0.1f));
                bonds.push_back(vertex(bond.first, s * 0.1f));
            }
        auto& atoms = prepared.chainAtoms.emplace_back();
        // With s = 0.5 and the radius of 1.7 set in Generate, an atom's size is 0.5 * 1.7 * 0.3 =
        // 0.255, against 0.05 for a bond.
        for (const Atom& atom : chain.atoms) atoms.push_back(vertex(atom, s * atom.element.radius * 0.3f));
    }
    for (const Bond& bond : molecule.bonds) {
        prepared.moleculeBonds.push_back(vertex(bond.second, s * 0.1f));
        prepared.moleculeBonds.push_back(vertex(bond.first, s * 0.1f));
    }
    return prepared;
}

// Ends the cylinders after each pair, so every bond is submitted on its own. Testing i + 1 < size,
// and not i < size - 1, keeps an empty list from wrapping the unsigned size.
void SubmitBonds(GeometryRenderer& renderer, const std::vector<Prepared::Vertex>& bonds) {
    for (size_t i = 0; i + 1 < bonds.size(); i += 2) {
        renderer.AddVertexRGB(bonds[i].position, bonds[i].size, bonds[i].colour);
        renderer.AddVertexRGB(bonds[i + 1].position, bonds[i + 1].size, bonds[i + 1].colour);
        renderer.EndSkeletonCylinders();
    }
}

// Goes chain by chain, cylinders before spheres, with one EndSpheres per chain; the bonds between
// residues follow once all chains are done.
void Submit(GeometryRenderer& renderer, const Prepared& prepared) {
    for (size_t c = 0; c < prepared.chainAtoms.size(); ++c) {
        SubmitBonds(renderer, prepared.chainBonds[c]);
        for (const Prepared::Vertex& v : prepared.chainAtoms[c]) renderer.AddVertexRGB(v.position, v.size, v.colour);
        renderer.EndSpheres();
    }
    SubmitBonds(renderer, prepared.moleculeBonds);
    renderer.SavePersistentCounts();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char scratch[] = "/tmp/pdbmanager-bench-XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("mkdtemp");
        return 1;
    }
    // Set ahead of the path lookups and the manager below, so that they work in the scratch
    // folder.
    setenv("QVISTOR_HOME", scratch, 1);
    ConfigManager::SetBoolVariable("enablePDBInteraction", false);
    ConfigManager::SetBoolVariable("pdbChainColoring", true);
    int status = 0;
    for (const int atoms : counts) {
        const Molecule molecule = Generate(atoms);
        // The name ties the two stored halves together: the cache file is name.bin and the
        // database key is pdb:: followed by the same name.
        const std::string name = "BENCH" + std::to_string(atoms);
        KZ::FileHandle bytes(std::make_shared<KZ::MemoryFileAppenable>(), {});
        KZ::Write(bytes, molecule);
        const std::filesystem::path cache = KZ::FileSystem::GetAbsolutePath(name + ".bin", KZ::Location::ProgramData);
        std::filesystem::create_directories(cache.parent_path());
        if (FILE* out = std::fopen(cache.c_str(), "wb")) {
            std::fwrite(bytes.GetPointerConst(), 1, size_t(bytes.GetSize()), out);
            std::fclose(out);
        }
        // Each atom count gets a database of its own. In a shared one the second round would find
        // two molecule records, and the check for exactly one would fail.
        ProjectIO::DBAccessor db;
        db.SetPath((std::filesystem::path(scratch) / ("db" + std::to_string(atoms))).wstring());
        if (!db.Open({true, true}) || !db.WriteExperimentValue("pdb::" + name, glm::mat4(1.0f))) {
            std::fprintf(stderr, "the project database could not be written\n");
            return 1;
        }
        PDBManager manager(nullptr, nullptr);
        manager.InjectDB(db);
        if (manager.GetMoleculeCount() != 1) {
            std::fprintf(stderr, "the molecule did not load\n");
            return 1;
        }
        MoleculePlacement placement;
        placement.meshSet = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
        placement.scale = 0.01f;
        // The vector (0.57735, 0.57735, 0.57735) has length 1, so its transformed length is the
        // scale of the matrix, here 0.5. The w of 0 leaves any translation out.
        const float s = glm::length(glm::vec3(placement.meshSet * glm::vec4(0.57735f, 0.57735f, 0.57735f, 0.0f)));
        const Prepared prepared = Prepare(molecule, placement.meshSet, s);

        // Separate renderers, so neither frame reuses the other's buffers and both results can be
        // compared afterwards.
        GeometryRenderer ours(0), reference(0);
        const auto [tOurs, tReference] = Interleaved(
            [&] {
                // Clearing is part of the timed work on both sides, so it weighs equally in the
                // ratio.
                ours.Clear(false);
                manager.Update(&ours, placement);
            },
            [&] {
                reference.Clear(false);
                Submit(reference, prepared);
            });
        // Compares what the last frame of each left behind. A difference means the ratio is not of
        // equal work, so the exit status becomes 1, though the figures are still printed and the
        // remaining counts still run.
        if (ours.GetVertexCount() != reference.GetVertexCount() ||
            ours.GetSphereIndices().size() != reference.GetSphereIndices().size()) {
            std::fprintf(stderr, "the two frames differ: %d and %d vertices\n", ours.GetVertexCount(),
                         reference.GetVertexCount());
            status = 1;
        }
        std::printf("%7d atoms, %7d vertices: Update %.3f ms, straight submission %.3f ms, ratio %.2f\n", atoms,
                    ours.GetVertexCount(), tOurs * 1e3, tReference * 1e3, tOurs / tReference);
    }
    // The databases and managers were local to the loop body, so they are already destroyed when
    // their folder is deleted.
    std::filesystem::remove_all(scratch);
    BenchConditions::Print(k_frames, "frames");
    return status;
}
