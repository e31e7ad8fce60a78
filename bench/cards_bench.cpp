// Listing a project's cards: GetProjectCards("Brain") over 200 stored cards (each with a
// 24 KB picture and a 3 KB thumbnail as Base64), with 200 cards each of the neighbouring
// projects "Brain2" and "Brainstem" in the same card database, beside python3-plyvel
// iterating the same keys and values of the same database in the same run. Goal: faster
// than the reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cards/cardmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "benchconditions.h"

namespace {

constexpr int k_cards = 200;
constexpr int k_rounds = 20;

// Only the settings, picture and thumbnail carry weight here. The title stays 14 digits for every
// index used: i = 7 gives "20260102031007".
CardRecord MakeCard(int i) {
    CardRecord card;
    card.m_title = "2026010203" + std::to_string(1000 + i);
    card.m_description = "No Description";
    card.m_projectName = "Brain";
    card.m_shaderSettings = std::string(1500, 'j');
    card.m_imageDataFull = std::string(24 * 1024, char('A' + i % 26));
    card.m_imageDataThumbnail = std::string(3 * 1024, 'B');
    card.m_currentFrame = i % 7;
    card.m_hasPose = true;
    return card;
}

}  // namespace

int main() {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "qvistor-cards-bench";
    std::filesystem::remove_all(home);
    // Set before the folder is looked up and before the CardManager is constructed, so both work
    // in the emptied bench home and not in the user's own data.
    setenv("QVISTOR_HOME", home.c_str(), 1);
    const std::string folder = KZ::FileSystem::GetAbsolutePath("cards", KZ::Location::LocalAppData).string();
    double ours = 1e30;
    size_t listed = 0;
    {
        // The scope closes the manager before the reference runs. A LevelDB database can be open
        // in one process at a time, so plyvel could not open it while this object lived.
        CardManager cards;
        if (!cards.HasDatabase()) {
            fprintf(stderr, "the card database could not be made in %s\n", folder.c_str());
            return 1;
        }
        // "Brain" is a text prefix of both other names. A walk that matched the bare name without
        // its "::" separator would list 600 cards instead of 200.
        for (const char* project : {"Brain", "Brain2", "Brainstem"})
            for (int i = 0; i < k_cards; ++i) {
                char name[40];
                // Eight hex digits and 24 more make a name of 32 characters. The unsigned product
                // wraps at 32 bits, which scatters the order: i = 1 starts with 9e3779b1 and i = 2
                // with 3c6ef362, so cards are not stored in key order.
                snprintf(name, sizeof(name), "%08x%024x", i * 2654435761u, i);
                CardRecord card = MakeCard(i);
                card.m_projectName = project;
                cards.SaveCardToDB(project, name, card);
            }
        for (int round = 0; round < k_rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            // The returned container is a temporary that dies at the end of this statement, so
            // freeing the cards is timed too.
            listed = cards.GetProjectCards("Brain").size();
            ours = std::min(ours, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    // The reference: the same walk with plyvel, keys and values copied into a dict.
    const std::string script = home.string() + "/reference.py";
    FILE* file = fopen(script.c_str(), "w");
    if (!file) return 1;
    // The database is opened outside the timed loop. The count and the best milliseconds are
    // printed in the order the fscanf below reads them.
    fputs("import sys, time, plyvel\n"
          "db = plyvel.DB(sys.argv[1])\n"
          "best = 1e30\n"
          "for _ in range(int(sys.argv[2])):\n"
          "    t = time.perf_counter()\n"
          "    cards = {k[len(b'Brain::'):]: v for k, v in db.iterator(prefix=b'Brain::')}\n"
          "    best = min(best, (time.perf_counter() - t) * 1000)\n"
          "print(len(cards), best)\n",
          file);
    // Closing flushes the script to disk, which must happen before Python is started on it.
    fclose(file);
    const std::string command = "/usr/bin/python3 " + script + " " + folder + " " + std::to_string(k_rounds);
    FILE* pipe = popen(command.c_str(), "r");
    int referenceCount = 0;
    double reference = 0;
    // If the import or the open fails, Python prints nothing to the pipe, so fewer than two values
    // are read.
    if (!pipe || fscanf(pipe, "%d %lf", &referenceCount, &reference) != 2) {
        fprintf(stderr, "the plyvel reference did not run (python3-plyvel, scripts/bench-deps.sh)\n");
        if (pipe) pclose(pipe);
        return 1;
    }
    pclose(pipe);
    printf("GetProjectCards of %zu cards (of %d stored): %.3f ms (best of %d)\n", listed, 3 * k_cards, ours, k_rounds);
    printf("plyvel prefix walk of %d cards: %.3f ms (best of %d)\n", referenceCount, reference, k_rounds);
    printf("ratio ours / reference: %.2f\n", ours / reference);
    std::filesystem::remove_all(home);
    BenchConditions::Print(k_rounds, "rounds, the fastest taken");
    // The exit code checks the counts alone: both sides must have found exactly 200 cards. A slow
    // run still returns 0.
    return listed == size_t(k_cards) && referenceCount == k_cards ? 0 : 1;
}
