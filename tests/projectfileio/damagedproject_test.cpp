// A bounded fuzz loop over a whole project: its metadata archive, backup and container are
// damaged at random (flipped bytes, cut, grown, swapped, removed), then the project is
// opened for reading and for writing. Whatever opens either reports its metadata as lost or
// holds every key it had: no damage passes as a sound project with missing metadata.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>

#include "dbtestsupport.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectio.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::MetadataOrigin;

// The keys of a project's database, read through a copy of its accessor.
std::map<std::string, std::string> KeysOf(ProjectIO::DBAccessor db) { return QvTest::AllKeys(db); }

std::string Damage(std::string bytes, std::mt19937& random) {
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    switch (random() % 6) {
        case 0:  // a few flipped bytes
            for (int i = 0, n = 1 + int(random() % 4); i < n && !bytes.empty(); ++i) bytes[pick(bytes.size())] ^= char(1 + random() % 255);
            break;
        case 1:  // cut short
            bytes.resize(pick(bytes.size()));
            break;
        case 2:  // grown with garbage
            for (int i = 0, n = 1 + int(random() % 64); i < n; ++i) bytes.push_back(char(random()));
            break;
        case 3:  // a run of zeros
            if (!bytes.empty()) {
                const size_t at = pick(bytes.size());
                std::fill(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1 + pick(64))), '\0');
            }
            break;
        case 4:  // one byte dropped
            if (!bytes.empty()) bytes.erase(pick(bytes.size()), 1);
            break;
        default:  // emptied
            bytes.clear();
    }
    return bytes;
}

TEST(DamagedProjectTest, NoDamageOpensAsSoundWithItsMetadataLost) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    const fs::path pristine = dir / "pristine";
    {
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(pristine, "p"));
        p.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(8), 1, 0);
        ASSERT_TRUE(p.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(8)), 0, 0, p.GetReserver().MakeReservation(512), false).IsOk());
        p.FinilizeConversion();
        p.SetVoxelSize(glm::vec3(0.5f, 0.25f, 4.0f));
        p.GetDBAccessor().PutString("note", std::string(3000, 'n'));  // spans more than one zip block
        ASSERT_TRUE(p.Finish());
    }
    // Reopened once for writing: the backup exists from then on.
    ASSERT_FALSE(QvTest::OpenProjectLogged(pristine / "p").IsEmpty());
    std::map<std::string, std::string> expected;
    {
        ProjectIO::Project p = QvTest::OpenProjectLogged(pristine / "p", ProjectIO::OpenMode::ReadOnly);
        ASSERT_FALSE(p.IsEmpty());
        expected = KeysOf(p.GetDBAccessor());
    }
    ASSERT_TRUE(expected.count("voxelSize"));
    const std::string files[] = {"p.qvm", "p.bak", "p.qvg"};
    std::map<std::string, std::string> original;
    for (const std::string& f : files) original[f] = QvTest::ReadFileBytes(pristine / "p" / f);

    std::mt19937 random(20261214);
    const auto start = std::chrono::steady_clock::now();
    int iterations = 0, opened = 0, reportedLost = 0;
    // Bounded in count and in time, so that a slow machine still finishes; a longer run sets
    // QVISTOR_DAMAGE_ROUNDS and QVISTOR_DAMAGE_SECONDS.
    const char* rounds = std::getenv("QVISTOR_DAMAGE_ROUNDS");
    const char* limit = std::getenv("QVISTOR_DAMAGE_SECONDS");
    const int maxRounds = rounds ? std::atoi(rounds) : 400;
    const auto maxTime = std::chrono::seconds(limit ? std::atoi(limit) : 60);
    for (; iterations < maxRounds && std::chrono::steady_clock::now() - start < maxTime; ++iterations) {
        const fs::path copy = dir / ("case" + std::to_string(iterations % 4));
        fs::remove_all(copy);
        fs::create_directories(copy / "p");
        for (const std::string& f : files) {
            const unsigned what = random() % 4;
            if (what == 0) continue;  // this file goes missing
            std::string bytes = original[f];
            if (what == 1 || (f == "p.qvm" && what == 2)) bytes = Damage(bytes, random);
            QvTest::WriteFileBytes(copy / "p" / f, bytes);
        }
        const bool readOnly = iterations % 2 == 0;
        SCOPED_TRACE("iteration " + std::to_string(iterations) + (readOnly ? " read-only" : " read-write"));
        QvTest::DialogScript dialogs;
        QvTest::LogRecorder log;
        ProjectIO::Project p = QvTest::OpenProjectLogged(
            copy / "p", readOnly ? ProjectIO::OpenMode::ReadOnly : ProjectIO::OpenMode::ReadWrite);
        if (p.IsEmpty() || p.GetStatus() != ProjectIO::PS_VALID) continue;
        ++opened;
        const MetadataOrigin origin = p.GetMetadataOrigin();
        if (origin == MetadataOrigin::Lost || origin == MetadataOrigin::Missing) {
            ++reportedLost;
            continue;
        }
        auto keys = KeysOf(p.GetDBAccessor());
        for (const auto& [key, value] : expected) {
            ASSERT_TRUE(keys.count(key)) << "\"" << key << "\" lost while the metadata came from "
                                         << ProjectIO::MetadataOriginName(origin);
            // The current experiment's registration is rewritten on every opening.
            if (key.rfind("::dirs::", 0) != 0) {
                EXPECT_EQ(keys[key], value) << key;
            }
        }
        p.Close();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d damaged projects in %.1f s: %d opened, %d of them reported their metadata lost\n", iterations,
                seconds, opened, reportedLost);
    EXPECT_GT(opened, 0);
    EXPECT_GT(reportedLost, 0);
}

}  // namespace
