/*
 * Tests the file-backed registry, where each hive is a text file in registry editor export format
 * under the machine root, read and changed through the Reg* calls. The fixture points
 * PLINTHAR_ROOT at a new temporary folder for each test, so every hive starts absent. The tests
 * check the exact file text, round trips of each value type, names that ignore case, refusal of
 * unreadable hives, symbolic links and unstorable names, file modes under any umask, changes made
 * by other processes through HelperProcess, grouped writes, and writers in parallel threads and
 * processes.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "PlatformTestSupport.h"
#include "platform/RegistryHive.h"
#include "platform/SysError.h"

using namespace plat;

namespace {

// Members are built in declaration order, so Root exists before Env reads its path, and torn down
// in reverse, so PLINTHAR_ROOT is restored before the folder goes.
class RegistryTest : public ::testing::Test {
protected:
    testsupport::TTempFolder Root;
    plat_test::ScopedEnv Env{"PLINTHAR_ROOT", Root.Path()};

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Counts line feeds: a text whose last line ends in a break has as many lines as this returns,
    // which gives the line numbers expected in error messages.
    static size_t LineCount(const std::string& text) {
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // Parent folders are made first because in the fresh root the Registry folder does not exist
    // yet.
    static void Spill(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(RegistryTest, HivesLiveUnderTheMachineRoot) {
    EXPECT_EQ(RegHiveFile(RegHive::LocalMachine), Root / "Registry/HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(RegHiveFile(RegHive::CurrentUser), Root / ("Users/" + UserName() + "/NTUSER.reg"));
}

TEST_F(RegistryTest, TheUsersHiveIsPrivate) {
    ASSERT_TRUE(RegCreateKey(RegHive::LocalMachine, "K"));
    ASSERT_TRUE(RegCreateKey(RegHive::CurrentUser, "K"));
    auto mode = [](const std::string& file) {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
    };
    using std::filesystem::perms;
    // The user's hive must be exactly owner read and write; the machine hive only must not be
    // writable by others.
    EXPECT_EQ(mode(RegHiveFile(RegHive::CurrentUser)), perms::owner_read | perms::owner_write);
    EXPECT_EQ(mode(RegHiveFile(RegHive::LocalMachine)) & perms::others_write, perms::none);
}

TEST_F(RegistryTest, WritesTheEditorExportFormat) {
    ASSERT_TRUE(
        RegWriteString(RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar", "Title", "say \"hi\" in C:\\temp"));
    ASSERT_TRUE(RegWriteDword(RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar", "Left", 10));
    ASSERT_TRUE(RegWriteString(RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar", "Path", "%TMP%", true));
    ASSERT_TRUE(RegWriteString(RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar", "", "default"));
    ASSERT_TRUE(RegCreateKey(RegHive::CurrentUser, "Software\\alpha"));  // sorts before Brevasko
    // Keys are sorted ignoring case ("alpha" before "Brevasko") and every ancestor gets its own
    // section; values keep their write order; quotes and backslashes are escaped; the nameless
    // value is written as @; a dword is eight lowercase hex digits; an expandable string is hex(2)
    // of its UTF-16LE bytes plus a zero terminator, so "%TMP%" gives 5 characters times 2 bytes
    // plus 2, or 12 pairs.
    EXPECT_EQ(Slurp(RegHiveFile(RegHive::CurrentUser)),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\alpha]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Brevasko]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Brevasko\\WinPlinthar]\n"
              "\"Title\"=\"say \\\"hi\\\" in C:\\\\temp\"\n"
              "\"Left\"=dword:0000000a\n"
              "\"Path\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\n"
              "@=\"default\"\n"
              "\n");
}

TEST_F(RegistryTest, ValuesReadBackWithTheirTypes) {
    // 100 characters become 202 bytes in hex(2), each written as three characters, which can only
    // fit within 80 columns over continuation lines.
    const std::string longText(100, 'x');  // its hex(2) form wraps over several lines
    // Line breaks of both kinds and multi-byte UTF-8 must survive the file and come back byte for
    // byte as a plain String.
    const std::string multiLine = "line one\r\nline two\n\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";
    ASSERT_TRUE(RegWriteString(RegHive::LocalMachine, "K", "S", "plain \xE2\x82\xAC"));
    ASSERT_TRUE(RegWriteString(RegHive::LocalMachine, "K", "E", longText, true));
    ASSERT_TRUE(RegWriteString(RegHive::LocalMachine, "K", "M", multiLine));
    // The largest dword, to catch sign or width loss on the way through hex text.
    ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "K", "D", 0xFFFFFFFF));
    ASSERT_TRUE(RegWriteString(RegHive::LocalMachine, "K", "Empty", ""));

    struct Case {
        const char* Name;
        RegType Type;
        std::string Text;
        uint32_t Dword;
    } cases[] = {
        {"S", RegType::String, "plain \xE2\x82\xAC", 0},
        {"E", RegType::ExpandString, longText, 0},
        {"M", RegType::String, multiLine, 0},
        {"D", RegType::Dword, "", 0xFFFFFFFF},
        {"Empty", RegType::String, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto value = RegReadValue(RegHive::LocalMachine, "K", c.Name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->Type, c.Type);
        EXPECT_EQ(value->Text, c.Text);
        // String values carry a Dword of 0, and the dword value an empty Text.
        EXPECT_EQ(value->Dword, c.Dword);
    }
    // Every line of the file is a section, a value, a continuation or blank.
    std::istringstream lines(Slurp(RegHiveFile(RegHive::LocalMachine)));
    // The hive text is checked line by line for the 80-column bound.
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    // Leading and trailing backslashes are ignored and names match regardless of case; the key and
    // value keep the spelling of their first write ("MyApp", "WindowState") while the data is that
    // of the last write, "2".
    ASSERT_TRUE(RegWriteString(RegHive::CurrentUser, "\\Software\\MyApp", "WindowState", "1"));
    ASSERT_TRUE(RegWriteString(RegHive::CurrentUser, "SOFTWARE\\myapp\\", "windowstate", "2"));
    EXPECT_TRUE(RegKeyExists(RegHive::CurrentUser, "software\\MYAPP"));
    EXPECT_EQ(RegReadValue(RegHive::CurrentUser, "Software\\MyApp", "WINDOWSTATE")->Text, "2");
    EXPECT_EQ(RegSubKeyNames(RegHive::CurrentUser, "software"), std::vector<std::string>{"MyApp"});
    EXPECT_EQ(RegValueNames(RegHive::CurrentUser, "Software\\MyApp"), std::vector<std::string>{"WindowState"});
}

TEST_F(RegistryTest, MissingKeysAndValuesAreReportedNotCreated) {
    // Reads on absent keys and values fail without creating anything; the check below shows not
    // even the hive folder appears.
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "Nothing\\Here"));
    EXPECT_FALSE(RegReadValue(RegHive::LocalMachine, "Nothing", "Value").has_value());
    EXPECT_FALSE(RegValueExists(RegHive::LocalMachine, "Nothing", "Value"));
    EXPECT_TRUE(RegSubKeyNames(RegHive::LocalMachine, "Nothing").empty());
    // Reading never makes the hive or its folder.
    EXPECT_FALSE(std::filesystem::exists(Root / "Registry"));

    ASSERT_TRUE(RegCreateKey(RegHive::LocalMachine, "A\\B"));
    // Deleting an absent value or key fails with ENOENT; a path of only a separator names no
    // deletable key and fails with EINVAL.
    EXPECT_FALSE(RegDeleteValue(RegHive::LocalMachine, "A\\B", "None"));
    EXPECT_EQ(LastError(), ENOENT);
    EXPECT_FALSE(RegDeleteKey(RegHive::LocalMachine, "A\\C"));
    EXPECT_EQ(LastError(), ENOENT);
    EXPECT_FALSE(RegDeleteKey(RegHive::LocalMachine, "\\"));
    EXPECT_EQ(LastError(), EINVAL);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeys) {
    const char* base = "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application";
    ASSERT_TRUE(RegWriteString(RegHive::LocalMachine, std::string(base) + "\\Src1", "EventMessageFile", "/x"));
    ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, std::string(base) + "\\Src1\\Deeper", "V", 1));
    ASSERT_TRUE(RegCreateKey(RegHive::LocalMachine, std::string(base) + "\\Src2"));
    // The key is named in other case and still deleted, with its subkey Deeper, while its sibling
    // Src2 remains.
    ASSERT_TRUE(RegDeleteKey(RegHive::LocalMachine, std::string(base) + "\\SRC1"));
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, std::string(base) + "\\Src1\\Deeper"));
    EXPECT_EQ(RegSubKeyNames(RegHive::LocalMachine, base), std::vector<std::string>{"Src2"});

    ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "K", "A", 1));
    ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "K", "B", 2));
    // A value is deleted by a name differing only in case.
    ASSERT_TRUE(RegDeleteValue(RegHive::LocalMachine, "K", "a"));
    EXPECT_EQ(RegValueNames(RegHive::LocalMachine, "K"), std::vector<std::string>{"B"});
}

TEST_F(RegistryTest, NamesTheFileCannotHoldAreRefused) {
    // Line break characters cannot be held in a line-based hive, so the name is refused with
    // EINVAL and, as the last check shows, the write leaves no key behind.
    EXPECT_FALSE(RegWriteString(RegHive::LocalMachine, "Bad\nKey", "V", "x"));
    EXPECT_EQ(LastError(), EINVAL);
    EXPECT_FALSE(RegWriteString(RegHive::LocalMachine, "Key", "Bad\rName", "x"));
    EXPECT_EQ(LastError(), EINVAL);
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "Key"));
}

TEST_F(RegistryTest, ReadsAHandWrittenHive) {
    // CR LF line ends, a BOM, a comment, odd case, blanks around "=", a wrapped list and
    // a key given in two sections.
    Spill(RegHiveFile(RegHive::LocalMachine),
          "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
          "\r\n"
          "; written by hand\r\n"
          "[hkey_local_machine\\Software\\Tool]\r\n"
          "\"Count\" = DWORD:0000FFFF\r\n"
          "\"Dir\"=hex(2):25,00,54,00,\\\r\n"
          "  4d,00,50,00,25,00,00,00\r\n"
          "@=\"top\"\r\n"
          "\"Twice\"=\"one\"\r\n"
          "\r\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TOOL]\r\n"
          "\"TWICE\"=\"two\"\r\n");
    // The upper-case DWORD type and the blanks around the equals sign are still read.
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, "Software\\Tool", "count")->Dword, 0xFFFFu);
    auto dir = RegReadValue(RegHive::LocalMachine, "Software\\Tool", "Dir");
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->Type, RegType::ExpandString);
    // The continuation line ending in a backslash is joined, and the hex(2) bytes decode to
    // "%TMP%".
    EXPECT_EQ(dir->Text, "%TMP%");
    // The @ line reads back as the value with the empty name.
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, "Software\\Tool", "")->Text, "top");
    // A value given twice keeps its first spelling and place and its last data.
    EXPECT_EQ(RegValueNames(RegHive::LocalMachine, "Software\\Tool"),
              (std::vector<std::string>{"Count", "Dir", "", "Twice"}));
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, "Software\\Tool", "twice")->Text, "two");
}

TEST_F(RegistryTest, AnUnreadableHiveIsNeverOverwritten) {
    // The text holds a valid-looking section, yet the missing header makes the whole file
    // unreadable, so the write fails with EINVAL and the file stays byte for byte as it was.
    const std::string garbage = "this is not a hive\n[HKEY_LOCAL_MACHINE\\X]\n";
    Spill(RegHiveFile(RegHive::LocalMachine), garbage);
    EXPECT_FALSE(RegWriteDword(RegHive::LocalMachine, "X", "V", 1));
    EXPECT_EQ(LastError(), EINVAL);
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "X"));
    EXPECT_EQ(Slurp(RegHiveFile(RegHive::LocalMachine)), garbage);

    // A section of the other hive or a value of a type we do not keep is refused too.
    for (const char* text : {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n",
                             "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n\"Q\"=hex(b):00\n",
                             "Windows Registry Editor Version 5.00\n\"V\"=\"value outside a key\"\n"}) {
        SCOPED_TRACE(text);
        Spill(RegHiveFile(RegHive::LocalMachine), text);
        // A refused write leaves the file untouched in each case.
        EXPECT_FALSE(RegCreateKey(RegHive::LocalMachine, "Y"));
        EXPECT_EQ(Slurp(RegHiveFile(RegHive::LocalMachine)), text);
    }
}

// A hive that does not read is never an empty hive: every call fails, nothing is written
// over it, and the error names the file and the line, until the file is repaired.
TEST_F(RegistryTest, AHiveThatDoesNotReadIsAnErrorNamingTheFileAndTheLine) {
    // A readable hive with one value gives the good text that the cases below damage and, at the
    // end, restore.
    ASSERT_TRUE(RegWriteString(RegHive::LocalMachine, "SYSTEM\\Eventlog\\System\\Q", "EventMessageFile", "/bin/q"));
    const std::string file = RegHiveFile(RegHive::LocalMachine);
    const std::string good = Slurp(file);
    // An empty string means the hive reads.
    EXPECT_EQ(RegHiveError(RegHive::LocalMachine), "");
    // Line numbers come from the good text: it ends in a blank line, so with N line feeds the
    // value line is N-1 and the appended text starts line N+1; cutting two characters into
    // "/bin/q" leaves line N-1 without its break.
    const struct {
        std::string Text;
        std::string Error;  // after "<file> does not read"
    } cases[] = {
        // The error never quotes the file: a mistake or a link may have made a secret file the hive.
        {"root:$6$secret:19000:0:99999:7:::\n" + good,
         " at line 1: another text stands where the header \"Windows Registry Editor Version 5.00\" belongs"},
        {"", " at line 1: the file is empty; a hive starts with \"Windows Registry Editor Version 5.00\""},
        {"\n\n", " at line 1: the file holds no header; a hive starts with \"Windows Registry Editor Version 5.00\""},
        // Cut in a line that would still read as a value: dword 0, had it ended in a line break.
        {good + "\"TypesSupported\"=dword:00", " at line " + std::to_string(LineCount(good) + 1) +
                                                   ": it has no line break: the file ends in the middle of a line"},
        {good.substr(0, good.find("/bin/q") + 2), " at line " + std::to_string(LineCount(good) - 1) +
                                                      ": it has no line break: the file ends in the middle of a line"},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\secret\n",
         " at line 2: a key without its closing \"]\""},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\secret]\n",
         " at line 2: a key outside HKEY_LOCAL_MACHINE"},
        {"Windows Registry Editor Version 5.00\n\"secret\"=\"x\"\n", " at line 2: a value before any key"},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\nsecret\n",
         " at line 3: neither a key nor a value"},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n\"secret\" x\n",
         " at line 3: a value name without \"=\""},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n\"Q\"=hex(b):secret\n",
         " at line 3: a value of no type this registry keeps"},
    };
    // For every case each call fails with EINVAL, the error names file and line, and even a write
    // leaves the text as it was.
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        Spill(file, text);
        EXPECT_EQ(RegHiveError(RegHive::LocalMachine), "The registry hive " + file + " does not read" + error);
        // Cleared first, so an errno left from an earlier call cannot satisfy the EINVAL check.
        errno = 0;
        EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "SYSTEM"));
        EXPECT_EQ(LastError(), EINVAL);
        EXPECT_EQ(RegFindSubKeyWith(RegHive::LocalMachine, "SYSTEM\\Eventlog", "Q"), std::nullopt);
        EXPECT_EQ(LastError(), EINVAL);
        EXPECT_FALSE(RegCreateKey(RegHive::LocalMachine, "Y"));
        EXPECT_EQ(Slurp(file), text);
    }

    // A folder where the file belongs.
    std::filesystem::remove(file);
    // A folder at the hive's path gives EISDIR, and the message ends with that error's text
    // instead of a line.
    std::filesystem::create_directory(file);
    EXPECT_EQ(RegHiveError(RegHive::LocalMachine), "The registry hive " + file + " does not read: Is a directory");
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "SYSTEM"));
    EXPECT_EQ(LastError(), EISDIR);
    std::filesystem::remove(file);

    Spill(file, good);
    EXPECT_EQ(RegHiveError(RegHive::LocalMachine), "");
    // Writing the good text back is enough for the hive to read again; the lookup returns the name
    // of the child of SYSTEM\Eventlog holding "q", matched regardless of case.
    EXPECT_EQ(RegFindSubKeyWith(RegHive::LocalMachine, "SYSTEM\\Eventlog", "q"), "System");
}

// The registry of a root service is never turned against other files: a hive that is a
// symbolic link (to a secret file, or dangling) does not read and is not replaced through,
// and a lock file that is a dangling link does not create its target. Each error names the
// link, never what its target holds.
TEST_F(RegistryTest, LinksAtTheHiveOrItsLockAreRefusedAndNothingOutsideChanges) {
    ASSERT_TRUE(RegCreateKey(RegHive::LocalMachine, "SYSTEM"));
    const std::string file = RegHiveFile(RegHive::LocalMachine);
    const std::string lock = file + ".lock";
    const std::string good = Slurp(file);
    testsupport::TTempFolder outside{"plinthar-registry-victim"};
    const std::string secret = outside / "shadow";
    Spill(secret, "root:$6$secret:19000:0:99999:7:::\n");
    const std::string made = outside / "made";

    // The targets are an existing secret file and a path that does not exist; for each, the hive
    // is swapped for a link, reads fail with ELOOP, a write leaves the link in place, and the real
    // hive is put back.
    for (const std::string& target : {secret, made}) {
        SCOPED_TRACE(target);
        std::filesystem::rename(file, file + ".kept");
        std::filesystem::create_symlink(target, file);
        EXPECT_EQ(RegHiveError(RegHive::LocalMachine),
                  "The registry hive " + file + " does not read: It is a symbolic link, and links are not followed");
        EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "SYSTEM"));
        EXPECT_EQ(LastError(), ELOOP);
        EXPECT_FALSE(RegCreateKey(RegHive::LocalMachine, "Other"));
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        std::filesystem::remove(file);
        std::filesystem::rename(file + ".kept", file);
    }
    // Neither the reads nor the refused writes changed the secret file.
    EXPECT_EQ(Slurp(secret), "root:$6$secret:19000:0:99999:7:::\n");

    std::filesystem::remove(lock);
    // The lock is replaced by a link to a path that does not exist, which a write must not create.
    std::filesystem::create_symlink(made, lock);
    EXPECT_EQ(RegHiveError(RegHive::LocalMachine),
              "The registry lock " + lock + " does not open: It is a symbolic link, and links are not followed");
    EXPECT_FALSE(RegCreateKey(RegHive::LocalMachine, "Other"));
    EXPECT_EQ(LastError(), ELOOP);
    EXPECT_TRUE(RegKeyExists(RegHive::LocalMachine, "SYSTEM")) << "reading takes no lock";
    EXPECT_FALSE(std::filesystem::exists(made)) << "created through the lock's link";
    EXPECT_EQ(Slurp(file), good);

    std::filesystem::remove(lock);
    EXPECT_EQ(RegHiveError(RegHive::LocalMachine), "");
    // With the link gone the lock opens again and writes succeed.
    EXPECT_TRUE(RegCreateKey(RegHive::LocalMachine, "Other"));
}

// The machine hive is readable by every user, as the registry it stands in for, and a user's
// hive by that user alone: each written with its mode whatever the umask.
TEST_F(RegistryTest, EachHiveIsWrittenWithItsOwnModeWhateverTheUmask) {
    // Under both umasks the machine hive must end up exactly 0644 and the user hive exactly 0600;
    // the value written is the mask, so each round really rewrites the file.
    for (const mode_t mask : {0000, 0077}) {
        SCOPED_TRACE(mask);
        plat_test::ScopedUmask umask(mask);
        ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "K", "V", mask));
        ASSERT_TRUE(RegWriteDword(RegHive::CurrentUser, "K", "V", mask));
        EXPECT_EQ(plat_test::ModeOf(RegHiveFile(RegHive::LocalMachine)), 0644);
        EXPECT_EQ(plat_test::ModeOf(RegHiveFile(RegHive::CurrentUser)), 0600);
    }
}

// The process reads the hive from its copy, yet sees every change another process makes,
// whether it replaces the file (as this registry does) or rewrites it in place.
TEST_F(RegistryTest, AChangeMadeByAnotherProcessIsSeen) {
    ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "K", "V", 1));
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, "K", "V")->Dword, 1u);
    const std::string file = RegHiveFile(RegHive::LocalMachine);

    Spill(file + ".new", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\"V\"=dword:00000002\n");
    // Replacing the file by rename gives a new file, and the next read sees dword 2.
    std::filesystem::rename(file + ".new", file);
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, "K", "V")->Dword, 2u);

    // Rewriting the same file in place must be seen as well, with K gone and Other present.
    Spill(file, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Other]\n");
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "K"));
    EXPECT_TRUE(RegKeyExists(RegHive::LocalMachine, "Other"));

    // A write starts from the file as it is now, not from the copy.
    {
        // The helper takes a name prefix and a count; as the check below shows, it wrote "theirs0"
        // under Software\Concurrent.
        plat_test::HelperProcess other({"regwrite", "theirs", "1"});
        ASSERT_TRUE(other.Started());
        EXPECT_EQ(other.Wait(), 0);
    }
    // The write must start from the file holding the helper's value, so both names and the key
    // Other survive.
    ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "Software\\Concurrent", "mine", 1));
    EXPECT_EQ(RegValueNames(RegHive::LocalMachine, "Software\\Concurrent"),
              (std::vector<std::string>{"theirs0", "mine"}));
    EXPECT_TRUE(RegKeyExists(RegHive::LocalMachine, "Other"));

    // No file at all is an empty hive, and the next write makes one.
    std::filesystem::remove(file);
    // With no file, a read fails with ENOENT, and the write that follows makes the file anew.
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, "Other"));
    EXPECT_EQ(LastError(), ENOENT);
    ASSERT_TRUE(RegCreateKey(RegHive::LocalMachine, "Again"));
    EXPECT_TRUE(std::filesystem::exists(file));
}

// Groups of values and keys change with one write: all of a group, or none of it.
TEST_F(RegistryTest, GroupsOfValuesAndKeysAreWrittenTogether) {
    // 300 keys spread over C0 to C9, each with two values, go in as one call of 600 writes.
    std::vector<RegValueWrite> values;
    for (int i = 0; i < 300; ++i) {
        const std::string key = "Eventlog\\C" + std::to_string(i % 10) + "\\S" + std::to_string(i);
        values.push_back({key, "EventMessageFile", RegValue{RegType::String, "/bin/s", 0}});
        values.push_back({key, "TypesSupported", RegValue{RegType::Dword, {}, 7}});
    }
    ASSERT_TRUE(RegWriteValues(RegHive::LocalMachine, values));
    EXPECT_EQ(RegSubKeyNames(RegHive::LocalMachine, "Eventlog").size(), 10u);
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, "Eventlog\\C9\\S299", "TypesSupported")->Dword, 7u);
    // No temporary file is left beside the hive after the write.
    EXPECT_FALSE(std::filesystem::exists(RegHiveFile(RegHive::LocalMachine) + ".tmp"));

    // One bad name refuses the whole group.
    const std::string before = Slurp(RegHiveFile(RegHive::LocalMachine));
    // The first entry is good and the second has a line break in its name; the whole group is
    // refused and the file keeps its bytes.
    std::vector<RegValueWrite> bad{{"New\\One", "V", RegValue{}}, {"New\\Two", "bad\nname", RegValue{}}};
    EXPECT_FALSE(RegWriteValues(RegHive::LocalMachine, bad));
    EXPECT_EQ(LastError(), EINVAL);
    EXPECT_EQ(Slurp(RegHiveFile(RegHive::LocalMachine)), before);

    std::vector<std::string> keys, missing;
    for (int i = 0; i < 300; ++i) keys.push_back("Eventlog\\C" + std::to_string(i % 10) + "\\S" + std::to_string(i));
    keys.push_back("Eventlog\\C0\\Gone");
    // One of the 301 keys is absent: the call fails with ENOENT and lists only that key in
    // missing, yet, as the next check shows, the keys it found are gone.
    EXPECT_FALSE(RegDeleteKeys(RegHive::LocalMachine, keys, &missing));
    EXPECT_EQ(LastError(), ENOENT);
    EXPECT_EQ(missing, std::vector<std::string>{"Eventlog\\C0\\Gone"});
    EXPECT_TRUE(RegSubKeyNames(RegHive::LocalMachine, "Eventlog\\C3").empty());
    keys.pop_back();
    // All 300 were deleted by the previous call, so each is now reported missing.
    EXPECT_FALSE(RegDeleteKeys(RegHive::LocalMachine, keys, &missing));
    EXPECT_EQ(missing.size(), 300u);
}

TEST(RegistryHiveText, SerialisedHivesParseToTheSameText) {
    // A hive built in memory, serialised and parsed again must give the same text: a 300-character
    // expandable string that wraps, a name with a quote and a backslash, a nameless dword, and a
    // value on the hive's root. Lookups by key and value name then ignore case.
    detail::RegistryHive hive("HKEY_LOCAL_MACHINE");
    bool created = false;
    auto* key = hive.Create({"Zeta", "Sub"}, created);
    key->SetValue("Wide", RegValue{RegType::ExpandString, std::string(300, 'w'), 0});
    key->SetValue("Quote\"Back\\", RegValue{RegType::String, "\"\\", 0});
    hive.Create({"alpha"}, created)->SetValue("", RegValue{RegType::Dword, {}, 7});
    hive.Root().SetValue("AtRoot", RegValue{RegType::String, "r", 0});
    const std::string text = hive.Serialize();
    detail::RegistryHive again("HKEY_LOCAL_MACHINE");
    ASSERT_TRUE(again.Parse(text));
    EXPECT_EQ(again.Serialize(), text);
    EXPECT_EQ(again.Find({"zeta", "SUB"})->FindValue("quote\"back\\")->Text, "\"\\");
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
    // Six threads write 40 distinct names each; all 240 must be present, so no writer's change may
    // overwrite another's.
    constexpr int Threads = 6, Writes = 40;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < Writes; ++i)
                EXPECT_TRUE(RegWriteDword(RegHive::LocalMachine, "Software\\Concurrent",
                                          "t" + std::to_string(t) + "_" + std::to_string(i), static_cast<uint32_t>(i)));
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(RegValueNames(RegHive::LocalMachine, "Software\\Concurrent").size(), size_t{Threads * Writes});
}

// Two helper processes and this process each write 150 distinct names to the same key at once,
// giving 450 in all.
TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
    constexpr int Writes = 150;
    {
        // Two helpers and this process's own thread, all on the same key at once.
        plat_test::HelperProcess first({"regwrite", "p1_", std::to_string(Writes)});
        plat_test::HelperProcess second({"regwrite", "p2_", std::to_string(Writes)});
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(second.Started());
        for (int i = 0; i < Writes; ++i)
            ASSERT_TRUE(RegWriteDword(RegHive::LocalMachine, "Software\\Concurrent", "me_" + std::to_string(i), 1));
        EXPECT_EQ(first.Wait(), 0);
        EXPECT_EQ(second.Wait(), 0);
    }
    auto names = RegValueNames(RegHive::LocalMachine, "Software\\Concurrent");
    EXPECT_EQ(names.size(), size_t{3 * Writes});
    for (const char* prefix : {"p1_", "p2_", "me_"}) {
        // Every 37th index is checked by name: 0, 37, 74, 111 and 148 for each prefix.
        for (int i = 0; i < Writes; i += 37) {
            std::string name = prefix + std::to_string(i);
            EXPECT_TRUE(RegValueExists(RegHive::LocalMachine, "Software\\Concurrent", name)) << name;
        }
    }
    // The parallel writes leave no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(RegHiveFile(RegHive::LocalMachine) + ".tmp"));
}

}  // namespace
