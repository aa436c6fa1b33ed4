/*
 * Tests loading of the AES passphrase file. A missing file is created once with random bytes that
 * only its owner can read, and later calls read it back unchanged. Concurrent first calls all end
 * with the same passphrase. A file of the wrong length or an unusable path gives an error code.
 * The file location comes from an environment setting. Each test uses its own folder from
 * MakeTestFolder and compares the bytes on disk with the loaded array as strings.
 */
#include "core/Passphrase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TestPassphrase.h"
#include "core/Utilities.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which
// then fails the comparisons.
std::string FileBytes(const std::string& AFileName) {
    std::ifstream file(AFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copies the fixed-size array into a string so gtest can compare it with file contents and print
// it.
std::string AsText(const TAesPassphrase& APassphrase) { return {APassphrase.begin(), APassphrase.end()}; }

}  // namespace

TEST(Passphrase, MissingFileIsMadeOnceWithRandomBytesReadableOnlyByItsOwner) {
    // The path lies two folders below the test folder, so the load must also create the missing
    // parent folders.
    const std::string file = MakeTestFolder("plinthar-pp") + "/Brevasko/Plinthar/passphrase";
    TAesPassphrase first{};
    ASSERT_EQ(LoadAesPassphrase(file, first), 0);

    EXPECT_EQ(FileBytes(file), AsText(first));
    struct stat facts {};
    ASSERT_EQ(::stat(file.c_str(), &facts), 0);
    // Only the owner's read and write bits may be set; group and others get none.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_NE(AsText(first), std::string(AesPassphraseLength, '\0'));

    TAesPassphrase second{};
    ASSERT_EQ(LoadAesPassphrase(file, second), 0);
    EXPECT_EQ(second, first) << "an existing file is read, never replaced";
    // Exactly one entry in the folder: nothing used while writing the passphrase is left beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
}

TEST(Passphrase, ConcurrentFirstStartsAllGetTheOnePassphraseThatWon) {
    const std::string file = MakeTestFolder("plinthar-pp") + "/passphrase";
    constexpr int Starters = 8;
    std::vector<TAesPassphrase> seen(Starters);
    std::vector<int32_t> results(Starters, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < Starters; ++i) {
        // Each thread writes only its own slot of results and seen, so the vectors need no lock.
        // The -1 start value exposes a thread that never stored a result.
        threads.emplace_back([&, i] { results[i] = LoadAesPassphrase(file, seen[i]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < Starters; ++i) {
        EXPECT_EQ(results[i], 0);
        // Every thread, whether it created the file or lost the race, must hold the same bytes as
        // thread 0.
        EXPECT_EQ(seen[i], seen[0]);
    }
    EXPECT_EQ(FileBytes(file), AsText(seen[0]));
}

TEST(Passphrase, FileOfAnotherLengthIsAnErrorAndLeavesTheOutputAlone) {
    const std::string folder = MakeTestFolder("plinthar-pp");
    for (const std::size_t length :
         {std::size_t{0}, AesPassphraseLength - 1, AesPassphraseLength + 1, std::size_t{4096}}) {
        const std::string file = folder + "/passphrase-" + std::to_string(length);
        std::ofstream(file, std::ios::binary) << std::string(length, 'k');
        TAesPassphrase kept;
        kept.fill('x');
        EXPECT_EQ(LoadAesPassphrase(file, kept), PASSPHRASE_BAD_LENGTH) << length;
        EXPECT_EQ(AsText(kept), std::string(AesPassphraseLength, 'x')) << length;
        EXPECT_EQ(FileBytes(file).size(), length) << "a bad file is never replaced";
    }
}

TEST(Passphrase, UnusableLocationGivesTheSystemError) {
    const std::string folder = MakeTestFolder("plinthar-pp");
    std::ofstream(folder + "/plain-file") << "not a folder";
    TAesPassphrase kept{};
    // The system's errno is returned as it stands: ENOTDIR for a path through a regular file,
    // EISDIR for a folder itself.
    EXPECT_EQ(LoadAesPassphrase(folder + "/plain-file/passphrase", kept), ENOTDIR);
    EXPECT_EQ(LoadAesPassphrase(folder, kept), EISDIR);
    // For an empty path only a nonzero result is required.
    EXPECT_NE(LoadAesPassphrase("", kept), 0);
}

TEST(Passphrase, SettingNamesTheFileAndTheProcessReadsIt) {
    EXPECT_EQ(AesPassphraseFile(), TestPassphraseFile());
    ::setenv("PLINTHAR_PASSPHRASE_FILE", "", 1);
    EXPECT_EQ(AesPassphraseFile(), TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/passphrase");
    ::setenv("PLINTHAR_PASSPHRASE_FILE", TestPassphraseFile().c_str(), 1);

    TAesPassphrase process{};
    ASSERT_EQ(AesPassphrase(process), 0);
    EXPECT_EQ(AsText(process), TestPassphraseText);
}
