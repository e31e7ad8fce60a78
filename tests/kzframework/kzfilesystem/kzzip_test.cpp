/*
 * Checks that ZipWriter and ZipReader agree with each other and, for stored and deflated entries,
 * with unzip and Python's zipfile, which must be installed. Archives are built through a writer
 * callback in memory or by a writer on disk, then read back; some are changed first at computed
 * offsets to see that the reader refuses them. Those offsets rest on the layout that the writer
 * produces: a 30-byte local header, the name, a 20-byte zip64 field and then the data. A change to
 * that layout breaks the offsets here as well.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "kzframework/kzkeys.h"
#include "support/testsupport.h"
#include "ziptestsupport.h"

using namespace ZipTest;

namespace {

// One file to pack. The method is the number stored in the zip header, 0 for stored and 8 for
// deflated; entries with method 30 or with scrambling stay out of the checks by outside tools.
struct EntrySpec {
    std::string name;
    std::string bytes;
    int method;
    bool scramble;
};

std::vector<EntrySpec> MixedEntries() {
    return {
        {"readme.txt", "plain text at the root", 0, false},
        {"img/a.raw", RandomBytes(5000, 1), 0, false},
        {"img/b.txt", Compressible(70000), 8, false},
        {"img/deep/c.bin", Compressible(50000), 30, false},
        {"img/deep/empty0", "", 0, false},
        {"img/deep/empty8", "", 8, false},
        {"img/deep/empty30", "", 30, false},
        {"secret/s0.bin", RandomBytes(777, 2), 0, true},
        {"secret/s8.txt", Compressible(9000), 8, true},
        {"secret/s30.txt", Compressible(12000), 30, true},
    };
}

std::string MixedArchive(const char* key) {
    return BuildArchive(
        [](KZ::ZipWriter& writer) {
            // Each level gets an entry of its own, ahead of its files, or the files in it could
            // not be found by name.
            EXPECT_TRUE(writer.AddDirectory("img/"));
            EXPECT_TRUE(writer.AddDirectory("img/deep/"));
            EXPECT_TRUE(writer.AddDirectory("secret/", true));
            for (const auto& entry : MixedEntries())
                EXPECT_TRUE(writer.AddFile(entry.name, MemoryHandle(entry.bytes), entry.method, entry.scramble))
                    << entry.name;
        },
        key);
}

// `unzip -t` tests the archive, then Python's zipfile runs the checks of `script` on it
// (sys.argv[1] is the archive, then `arguments`).
void ExpectOutsideToolsRead(const QvTest::ScratchDir& dir, const std::filesystem::path& path, const std::string& script,
                            const std::string& arguments = "") {
    // The quotes keep the shell from splitting the path, which must not contain a single quote
    // itself.
    const std::string quoted = "'" + path.string() + "'";
    const std::string unzipLog = (dir / "unzip.log").string();
    // The exit status decides. The output of unzip goes to a file whose text is shown if the check
    // fails.
    EXPECT_EQ(std::system(("unzip -t " + quoted + " >'" + unzipLog + "' 2>&1").c_str()), 0)
        << QvTest::ReadFileBytes(unzipLog);
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before python3 starts. In the script, testzip returns None when every
    // checksum matches.
    std::ofstream(dir / "check.py") << "import sys, zipfile\n"
                                       "z = zipfile.ZipFile(sys.argv[1])\n"
                                       "assert z.testzip() is None\n"
                                    << script;
    // The arguments are not quoted, so several words reach the script as several values. A failed
    // assert makes Python exit with a status other than 0, which fails this check.
    EXPECT_EQ(std::system(("python3 '" + (dir / "check.py").string() + "' " + quoted + " " + arguments).c_str()), 0);
}

// Copies the bytes because the offset need not be aligned for a uint32_t. The value comes out in
// the byte order of the machine, which is that of a zip file on little-endian ones, and four bytes
// must exist at the offset.
uint32_t ReadU32(const std::string& bytes, size_t at) {
    uint32_t value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

}  // namespace

TEST(ZipTest, RoundTripOfEveryMethodAndScrambling) {
    const std::string key = "unit-test-key";
    const std::string archive = MixedArchive(key.c_str());
    KZ::ZipReader reader(MemoryHandle(archive), key.c_str());
    ASSERT_TRUE(reader.IsValid());
    for (const auto& entry : MixedEntries()) {
        EXPECT_TRUE(reader.FileExists(entry.name)) << entry.name;
        KZ::FileHandle file = reader.OpenFile(entry.name.c_str());
        ASSERT_TRUE(file.Valid()) << entry.name;
        // The entries share one archive, yet each handle starts at 0 of its own content.
        EXPECT_EQ(file.Tell(), 0u);
        EXPECT_EQ(Contents(file), entry.bytes) << entry.name;
        EXPECT_EQ(file.GetPath(), entry.name);
    }
    EXPECT_TRUE(reader.DirExists("img/deep"));
    EXPECT_TRUE(reader.DirExists("secret"));
    EXPECT_FALSE(reader.FileExists("img/missing"));
    EXPECT_FALSE(reader.OpenFile("img/missing").Valid());

    // Folder entries take no index: the first file is entry 0.
    const auto* img = reader.GetDirectory("img/");
    ASSERT_NE(img, nullptr);
    // The empty name and . both mean the root and give the same object. Below, img has deep as its
    // one sub-folder, and a.raw is entry 1 although three folders were written ahead of
    // readme.txt.
    EXPECT_EQ(reader.GetDirectory(""), reader.GetDirectory("."));
    EXPECT_EQ(img->m_files.at("a.raw"), 1);
    EXPECT_EQ(reader.GetDirectory("")->m_files.at("readme.txt"), 0);
    EXPECT_EQ(img->m_subdirectories.size(), 1u);
}

TEST(ZipTest, ReadsFromSeveralThreadsAtOnce) {
    const std::string archive = MixedArchive("k");
    KZ::ZipReader reader(MemoryHandle(archive), "k");
    // Four threads open all ten entries five times through one shared reader, 200 reads in all. A
    // read that disturbed the position of another would show up as a mismatch.
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                for (const auto& entry : MixedEntries())
                    if (Contents(reader.OpenFile(entry.name)) != entry.bytes) ++mismatches;
        });
    // The threads use the reader, the counter and no copies of them, so they must have ended
    // before the count is compared and the locals go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(ZipTest, LayoutSizesAndNames) {
    // An archive without entries is the zip64 record, the locator and the end record.
    const std::string empty = BuildArchive([](KZ::ZipWriter&) {});
    // 98 is 56 for the zip64 end record, 20 for its locator and 22 for the end record. Tests below
    // count back from the end of an archive with these numbers.
    EXPECT_EQ(empty.size(), 98u);
    EXPECT_EQ(ReadU32(empty, 0), KZ::END_OF_CENTRAL_DIRECTORY_64_SIGN);
    EXPECT_TRUE(KZ::ZipReader(MemoryHandle(empty)).IsValid());

    // A stored file of 1000 bytes occupies 30 + name + 20 + 1000 bytes before the next header.
    const std::string twoFiles = BuildArchive([](KZ::ZipWriter& writer) {
        writer.AddFile("one.bin", MemoryHandle(std::string(1000, 'x')), 0);
        writer.AddFile("two.bin", MemoryHandle("y"), 0);
    });
    // one.bin has 7 characters, so the second header starts at 1057. The 20 bytes are the zip64
    // field: 4 for its tag and length and 8 for each of the two sizes.
    EXPECT_EQ(ReadU32(twoFiles, 30 + 7 + 20 + 1000), KZ::LOCAL_HEADER);

    // ISO 8859-1 0xE9 is stored as code page 437 0x82, in the local and the central header.
    const std::string accented = BuildArchive([](KZ::ZipWriter& writer) {
        writer.AddFile("caf\xE9.txt", MemoryHandle("coffee"), 0);
    });
    size_t stored = 0;
    for (size_t at = accented.find("caf\x82.txt"); at != std::string::npos; at = accented.find("caf\x82.txt", at + 1))
        ++stored;
    EXPECT_EQ(stored, 2u);
    KZ::ZipReader reader(MemoryHandle(accented));
    EXPECT_EQ(Contents(reader.OpenFile("caf\xE9.txt")), "coffee");
    EXPECT_EQ(Contents(reader.OpenFile("caf\xC3\xA9.txt")), "coffee");  // UTF-8 spelling of the same name
}

TEST(ZipTest, ScramblingKeepsTheChecksumAndNeedsTheKey) {
    const std::string content = Compressible(3000);
    const std::string archive = BuildArchive(
        [&](KZ::ZipWriter& writer) {
            writer.AddFile("plain.txt", MemoryHandle(content), 8);
            writer.AddFile("hidden.txt", MemoryHandle(content), 8, true);
        },
        "right");
    KZ::ZipReader right(MemoryHandle(archive), "right");
    ASSERT_EQ(right.GetEntries().size(), 2u);
    // The two entries have the same content and differ in name and scrambling, so equal checksums
    // mean that the CRC covers the original bytes and not the scrambled ones.
    EXPECT_EQ(right.GetEntries()[0].header.CRC32, right.GetEntries()[1].header.CRC32);
    // The name is scrambled along with the data, so it cannot be found in the raw bytes.
    EXPECT_EQ(archive.find("hidden.txt"), std::string::npos);

    QvTest::LogRecorder log;
    // A wrong key does not invalidate the archive. Both entries are still listed, but the
    // scrambled one comes out under some other name, so a lookup misses it, while the plain one
    // reads as usual.
    KZ::ZipReader wrong(MemoryHandle(archive), "wrong");
    EXPECT_FALSE(wrong.FileExists("hidden.txt"));
    EXPECT_EQ(Contents(wrong.OpenFile("plain.txt")), content);
    ASSERT_EQ(wrong.GetEntries().size(), 2u);
    EXPECT_NE(wrong.GetEntries()[1].filename, "hidden.txt");
}

TEST(ZipTest, BuiltInArchiveKeyReadsBack) {
    // Held in a string of its own, so that the pointer from c_str() stays valid for the writer and
    // for the reader.
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Archive);
    const std::string archive = BuildArchive(
        [](KZ::ZipWriter& writer) { writer.AddFile("k.txt", MemoryHandle("keyed"), 30, true); }, key.c_str());
    KZ::ZipReader reader(MemoryHandle(archive), key.c_str());
    EXPECT_EQ(Contents(reader.OpenFile("k.txt")), "keyed");
}

TEST(ZipTest, OutsideToolsReadStoredAndDeflatedEntries) {
    QvTest::ScratchDir dir;
    const auto path = dir / "tools.zip";
    {
        // The writer has its own block, so it has finished and is gone before the outside tools
        // open the file.
        KZ::ZipWriter writer(path);
        writer.AddDirectory("docs/");
        writer.AddDirectory("docs/sub/");
        writer.AddFile("docs/stored.bin", MemoryHandle(RandomBytes(4096, 7)), 0);
        writer.AddFile("docs/sub/deflated.txt", MemoryHandle(Compressible(100000)), 8);
        writer.AddFile("caf\xE9.txt", MemoryHandle("coffee"), 8);
        ASSERT_TRUE(writer.Finish());
    }
    ExpectOutsideToolsRead(
        dir, path,
        "names = z.namelist()\n"
        "assert names == ['docs/', 'docs/sub/', 'docs/stored.bin', 'docs/sub/deflated.txt', 'caf\\u00e9.txt'], names\n"
        "assert len(z.read('docs/sub/deflated.txt')) == 100000\n"
        "assert z.read('caf\\u00e9.txt') == b'coffee'\n");
}

TEST(ZipTest, DamagedArchivesAreRefusedWithALogLine) {
    const std::string good = MixedArchive("");
    struct Case {
        const char* what;
        std::string bytes;
        const char* log;  // null: refused silently
    };
    std::string wrongEnd = good;
    // The end record takes the last 22 bytes, so this hits the first letter of its signature.
    wrongEnd[wrongEnd.size() - 22] = 'X';
    std::string wrongLocal = good;
    // Starting at 4 skips the signature at the very beginning, so this finds the second local
    // header and leaves the first intact.
    const size_t secondLocal = good.find("PK\x03\x04", 4);
    wrongLocal[secondLocal + 2] = 'Z';
    std::string wrongCentral = good;
    wrongCentral[good.find("PK\x01\x02") + 3] = 9;
    // A name carries no checksum: one changed byte in either copy must not pass as another entry.
    std::string renamedLocal = good;
    // The name starts 30 bytes into a local header and 46 bytes into a central one. Flipping the
    // lowest bit changes its first character but no length, so both headers still parse, and it
    // takes a comparison of the two names to notice.
    renamedLocal[secondLocal + 30] ^= 0x01;
    std::string renamedCentral = good;
    renamedCentral[good.find("PK\x01\x02") + 46] ^= 0x01;
    const Case cases[] = {
        {"empty", "", nullptr},
        {"not a zip", "hello world, this is text", nullptr},
        {"end record damaged", wrongEnd, "missing end of central directory sign"},
        {"local header damaged", wrongLocal, "missing local header"},
        {"central record damaged", wrongCentral, "missing central directory file header"},
        {"local name changed", renamedLocal, "names an entry differently"},
        {"central name changed", renamedCentral, "names an entry differently"},
        {"cut in the middle", good.substr(0, good.size() / 2), "missing end of central directory sign"},
        {"cut before the end record", good.substr(0, good.size() - 10), "missing end of central directory sign"},
        {"only the signature", good.substr(0, 4), "missing end of central directory sign"},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the message of one from passing for that of the next,
        // and the silent cases depend on it to be empty. It has to exist before the reader, which
        // logs while it is being built.
        QvTest::LogRecorder log;
        KZ::ZipReader reader(MemoryHandle(c.bytes), "");
        EXPECT_FALSE(reader.IsValid()) << c.what;
        if (c.log)
            EXPECT_TRUE(log.Contains(c.log)) << c.what << ": " << log.Text();
        else
            EXPECT_EQ(log.Text(), "") << c.what;
        for (const auto& entry : MixedEntries()) reader.OpenFile(entry.name);  // must not crash
    }
}

TEST(ZipTest, ClaimedSizesBeyondTheArchiveAreNotTrusted) {
    const std::string content = Compressible(4000);
    auto archiveWith = [&](int method) {
        return BuildArchive([&](KZ::ZipWriter& writer) { writer.AddFile("bomb.bin", MemoryHandle(content), method); });
    };
    struct Case {
        int method;
        // Selects which of the two sizes in the local header gets the false claim; the other one
        // keeps its true value.
        bool patchUncompressed;  // else the compressed size
        uint64_t claim;
    };
    // 1 << 40 is a tebibyte, and 1000000 is likewise more than the whole archive holds. 4001 is a
    // believable size, one more than the 4000 bytes that really come out, so it takes the actual
    // result of inflating to tell that it is wrong.
    const Case cases[] = {
        {8, true, uint64_t(1) << 40}, {30, true, uint64_t(1) << 40}, {0, true, uint64_t(1) << 40},
        {0, false, uint64_t(1) << 40}, {8, false, 1000000},           {8, true, 4001},
    };
    for (const auto& c : cases) {
        std::string bytes = archiveWith(c.method);
        // The local zip64 field sits right after the 30-byte header and the 8-byte name.
        const size_t field = 30 + 8 + 4 + (c.patchUncompressed ? 0 : 8);
        // Behind the tag and length of the field, the uncompressed size comes first, at 42, and
        // the compressed size follows at 50. The copy in the central directory stays as it was.
        memcpy(&bytes[field], &c.claim, 8);
        QvTest::LogRecorder log;
        KZ::ZipReader reader(MemoryHandle(bytes));
        EXPECT_FALSE(reader.OpenFile("bomb.bin").Valid()) << c.method << " " << c.claim;
        EXPECT_NE(log.Text(), "") << c.method;
    }

    // A record count the central directory cannot hold.
    std::string bytes = archiveWith(0);
    const uint64_t count = uint64_t(1) << 50;
    // The tail of 98 bytes starts with the zip64 end record, which keeps the total number of
    // records in the 8 bytes at offset 32. The reader has to hold this number against the size of
    // the directory before it relies on it.
    const size_t end64 = bytes.size() - 98;
    memcpy(&bytes[end64 + 32], &count, 8);
    QvTest::LogRecorder log;
    EXPECT_FALSE(KZ::ZipReader(MemoryHandle(bytes)).IsValid());
    EXPECT_TRUE(log.Contains("central directory")) << log.Text();
}

TEST(ZipTest, DamagedCompressedDataIsRefused) {
    for (int method : {8, 30}) {
        std::string bytes = BuildArchive([&](KZ::ZipWriter& writer) {
            writer.AddFile("data.bin", MemoryHandle(Compressible(20000)), method);
        });
        // The data starts at 30 + 8 + 20 = 58, and 40 bytes of it are overwritten. The headers
        // stay intact, so the failure has to come from decompressing the entry, and the log must
        // name that entry.
        for (size_t at = 30 + 8 + 20; at < 30 + 8 + 20 + 40; ++at) bytes[at] = static_cast<char>(0xA5);
        QvTest::LogRecorder log;
        KZ::ZipReader reader(MemoryHandle(bytes));
        EXPECT_FALSE(reader.OpenFile("data.bin").Valid()) << method;
        EXPECT_TRUE(log.Contains("data.bin")) << log.Text();
    }
    std::string bytes = BuildArchive([](KZ::ZipWriter& writer) { writer.AddFile("m.bin", MemoryHandle("abc"), 0); });
    // Bytes 8 and 9 of a local header hold the method, low byte first, so this turns the 0 into
    // 12.
    bytes[8] = 12;  // a method the reader does not know
    QvTest::LogRecorder log;
    EXPECT_FALSE(KZ::ZipReader(MemoryHandle(bytes)).OpenFile("m.bin").Valid());
    EXPECT_TRUE(log.Contains("unsupported compression method")) << log.Text();
}

TEST(ZipTest, UnzipExtractsTheTreeAndRefusesNamesThatLeaveIt) {
    QvTest::ScratchDir dir;
    const std::string key = "k";
    KZ::ZipReader reader(MemoryHandle(MixedArchive(key.c_str())), key.c_str());
    ASSERT_TRUE(reader.UnzipTo(dir / "out"));
    for (const auto& entry : MixedEntries())
        EXPECT_EQ(QvTest::ReadFileBytes(dir / "out" / entry.name), entry.bytes) << entry.name;

    // Same-length placeholders patched into climbing and absolute names after writing.
    const std::string evil = BuildArchive([](KZ::ZipWriter& writer) {
        writer.AddDirectory("XX/");
        writer.AddFile("XX/escape.txt", MemoryHandle("climbed"), 0);
        writer.AddDirectory("YYYY/");
        writer.AddFile("YYYY/abs.txt", MemoryHandle("absolute"), 0);
        writer.AddFile("fine.txt", MemoryHandle("fine"), 0);
    });
    // XX/ and ../ have 3 characters, YYYY/ and /tmp/ have 5, so no offset or length in the headers
    // has to change.
    std::string patched = Patch(Patch(evil, "XX/", "../"), "YYYY/", "/tmp/");
    QvTest::LogRecorder log;
    // The names are turned away while the reader is being built: the log is checked before
    // anything is extracted.
    KZ::ZipReader bad(MemoryHandle(patched));
    EXPECT_TRUE(log.Contains("leaves its folder")) << log.Text();
    // The target lies one level further down, so that ../escape.txt would land in inner, still
    // within the scratch folder, where its absence can be checked.
    std::filesystem::create_directories(dir / "inner");
    bad.UnzipTo(dir / "inner" / "target");
    EXPECT_EQ(QvTest::ReadFileBytes(dir / "inner" / "target" / "fine.txt"), "fine");
    EXPECT_FALSE(std::filesystem::exists(dir / "inner" / "escape.txt"));
    // Another file of this name may already exist on the machine, so the check fails only if the
    // file holds the text of this archive.
    EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt") && QvTest::ReadFileBytes("/tmp/abs.txt") == "absolute");
}

TEST(ZipTest, FileWithoutItsFolderEntryIsOnlyReachableById) {
    const std::string bytes = BuildArchive([](KZ::ZipWriter& writer) {
        writer.AddFile("orphan/file.txt", MemoryHandle("alone"), 0);
    });
    QvTest::LogRecorder log;
    KZ::ZipReader reader(MemoryHandle(bytes));
    EXPECT_TRUE(reader.IsValid());
    EXPECT_TRUE(log.Contains("Cannot add file to zip; directory not found"));
    EXPECT_FALSE(reader.FileExists("orphan/file.txt"));
    // The entry stays in the list, and so keeps its index, although no folder leads to it by name.
    EXPECT_EQ(reader.GetEntries().size(), 1u);
}

TEST(ZipTest, WriterRefusesBadArguments) {
    QvTest::LogRecorder log;
    const std::string bytes = BuildArchive([](KZ::ZipWriter& writer) {
        EXPECT_FALSE(writer.AddFile("../up.txt", MemoryHandle("x"), 0));
        EXPECT_FALSE(writer.AddFile("/abs.txt", MemoryHandle("x"), 0));
        EXPECT_FALSE(writer.AddFile("", MemoryHandle("x"), 0));
        // A name of 1024 characters is over the accepted length, and 14 below is not a method that
        // the writer takes.
        EXPECT_FALSE(writer.AddFile(std::string(1024, 'n'), MemoryHandle("x"), 0));
        EXPECT_FALSE(writer.AddFile("m.txt", MemoryHandle("x"), 14));
        EXPECT_FALSE(writer.AddDirectory("nofinalslash"));
        // Refused calls must leave nothing in the archive and must not stop the writer: after six
        // refusals this entry still goes in, and it is the one that is read back.
        EXPECT_TRUE(writer.AddFile("ok.txt", MemoryHandle("x"), 0));
    });
    EXPECT_TRUE(log.Contains("refused")) << log.Text();
    KZ::ZipReader reader(MemoryHandle(bytes));
    EXPECT_EQ(reader.GetEntries().size(), 1u);
}

TEST(ZipTest, FailedWriteKeepsTheOldArchiveAndReportsIt) {
    QvTest::ScratchDir dir;
    const auto target = dir / "archive.zip";
    QvTest::WriteFileBytes(target, "old archive");

    // Writes beyond a small file size limit fail, as on a full disk.
    struct rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    // Crossing the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Lowers the soft limit alone, so the process may raise it again afterwards. The 100000 random
    // bytes are stored without compression and cannot fit into 16384.
    small.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool finished = true;
    {
        QvTest::LogRecorder log;
        KZ::ZipWriter writer(target);
        writer.AddFile("big.bin", MemoryHandle(RandomBytes(100000, 3)), 0);
        // The result is carried out of the block, so that it can be checked once the writer is
        // gone and the limit is back.
        finished = writer.Finish();
        EXPECT_TRUE(log.Contains("was not written")) << log.Text();
    }
    // The limit holds for the whole process, so it is put back before the checks; otherwise it
    // would also hit the later writes in this test.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(finished);
    EXPECT_EQ(QvTest::ReadFileBytes(target), "old archive");
    // Counts what is in the folder: archive.zip must be the one thing there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left

    // A folder that cannot take the temporary file.
    QvTest::LogRecorder log;
    KZ::ZipWriter nowhere(dir / "missing-folder" / "a.zip");
    EXPECT_FALSE(nowhere.AddFile("x.txt", MemoryHandle("x"), 0));
    // Finish has to report the failure too, since a caller may ignore the result of AddFile, and
    // the missing folder must not be created along the way.
    EXPECT_FALSE(nowhere.Finish());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));

    // Success replaces the old archive in one step.
    KZ::ZipWriter writer(target);
    writer.AddFile("new.txt", MemoryHandle("new"), 8);
    ASSERT_TRUE(writer.Finish());
    KZ::ZipReader reader(KZ::OpenDiskFile(target, KZ::IFile::FILE_READ));
    EXPECT_EQ(Contents(reader.OpenFile("new.txt")), "new");
}

// An entry deflated in chunks on several threads (larger than one chunk) reads back whole with
// our reader, unzip and Python's zipfile, at the default level and at the fastest.
TEST(ZipTest, LargeDeflatedEntriesReadBackEverywhere) {
    QvTest::ScratchDir dir;
    const auto path = dir / "large.zip";
    // 9 MiB in all: 5 that shrink well, 3 of random bytes that hardly shrink, then 1 more that
    // does, so one entry has to pass from one kind of data to the other and back.
    const std::string big = Compressible(5u << 20) + RandomBytes(3u << 20, 11) + Compressible(1u << 20);
    {
        KZ::ZipWriter writer(path);
        ASSERT_TRUE(writer.AddFile("best.bin", MemoryHandle(big), 8));
        // Takes effect for files added from here on, so best.bin keeps the default level within
        // the same archive.
        writer.SetDeflateLevel(1);
        ASSERT_TRUE(writer.AddFile("fast.bin", MemoryHandle(big), 8));
        ASSERT_TRUE(writer.Finish());
    }
    KZ::ZipReader reader(KZ::OpenDiskFile(path, KZ::IFile::FILE_READ), "");
    ASSERT_TRUE(reader.IsValid());
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of raw bytes on
    // a mismatch.
    for (const char* name : {"best.bin", "fast.bin"}) EXPECT_TRUE(Contents(reader.OpenFile(name)) == big) << name;

    // The size travels as sys.argv[2], because the script itself is fixed text. If the assert
    // fails, Python prints the length that it found.
    ExpectOutsideToolsRead(dir, path,
                           "best, fast = z.read('best.bin'), z.read('fast.bin')\n"
                           "assert best == fast and len(best) == int(sys.argv[2]), len(best)\n",
                           std::to_string(big.size()));
}
