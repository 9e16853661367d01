// The password encoding, the check at start and what Change Password stores.

#include "quiveopt/password.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "quiveopt/menu.h"
#include "quiveopt/quiveopt.h"
#include "tests/program/program_run.h"
#include "tests/support/keys.h"

namespace {

// Checks the password from its encoding to its place in the options file. Each character is ORed
// with the length and with 16 times its position, and the gate compares encoded forms, so
// different entries can match. The first tests call the encoder directly; the others play key
// scripts through the whole program, and those for Change Password then read the stored bytes from
// offset 23 on. Because a refused password also exits with code 0, scripts that only enter a
// password leave out the Exit item, so that an exit can only mean refusal.
std::string encoded(std::string_view text) {
  return ENCODE_PASSWORD(STRING13(text)).str();
}

TEST(EncodePassword, OrsLengthAndPositionIntoEachCharacter) {
  struct Case {
    const char* name;
    std::string plain;
    std::string coded;
  };
  // For "abc" the length is 3: 61h|03h|10h = 73h 's', 62h|03h|20h = 63h 'c' and 63h|03h|30h = 73h
  // 's'. Zero bytes show the added bits alone, up to 0Dh|D0h = DDh at position 13.
  const Case cases[] = {
      {"worked example", "abc", "scs"},
      {"empty stays empty", "", ""},
      {"one character", "A", "Q"},                       // 41h | 01h | 10h
      {"zero bytes", std::string(2, '\0'), "\x12\x22"},  // n 2, positions 10h and 20h
      {"all bits already set", "\xFF\xFF", "\xFF\xFF"},
      {"thirteen characters", std::string(13, '\0'),
       "\x1D\x2D\x3D\x4D\x5D\x6D\x7D\x8D\x9D\xAD\xBD\xCD\xDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.plain), c.coded);
  }
}

TEST(EncodePassword, LetterCaseCountsOnlyWhereThePositionLacksBit5) {
  for (std::size_t pos = 1; pos <= 13; ++pos) {
    SCOPED_TRACE(pos);
    std::string lower(13, 'q');
    std::string upper = lower;
    upper[pos - 1] = 'Q';
    // Upper and lower case differ only in bit 5. The position supplies that bit at 2, 3, 6, 7, 10
    // and 11, where case is lost; the length 13 (0Dh) never supplies it.
    const bool position_sets_bit5 = ((pos * 16) & 0x20) != 0;
    EXPECT_EQ(encoded(lower) == encoded(upper), position_sets_bit5);
  }
}

TEST(PassPassword, LetsInOnlyAMatchingEntry) {
  struct Case {
    const char* name;
    std::string stored;  // plain text of the stored password
    const char* script;
    bool passes;
  };
  // The length counts as well as the characters. "ax", a backspace and "b" make four characters
  // against a stored two, and 20 typed letters are cut to the 13 that match.
  const Case cases[] = {
      {"empty matches Enter alone", "", "\\r", true},
      {"empty refuses a character", "", " \\r", false},
      {"exact entry", "abc", "abc\\r", true},
      {"capital at position 1 differs", "abc", "Abc\\r", false},
      {"capitals at positions 2 and 3 do not", "abc", "aBC\\r", true},
      {"one short", "abc", "ab\\r", false},
      {"backspace is a character", "ab", "ax\\bb\\r", false},
      {"the same bits from other letters", "abc", "acc\\r", true},  // b|c == c|c here
      {"keys after the 13th are dropped", "abcdefghijklm", "abcdefghijklmnopqrst\\r", true},
      {"a key without a character adds 0 and its scan code", std::string("\0;", 2), "\\s3B\\r",
       true},
      {"Esc is a character", kEscText, "\\e\\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.write_options(sample_options(c.stored));
    const RunOutcome r = run.run(c.script);
    EXPECT_EQ(r.state, c.passes ? RunState::Waiting : RunState::Exited);
    // The menu's prompt must be there exactly when the entry passes, so a refused entry must not
    // even draw the menu.
    EXPECT_EQ(run.shows(14, MENU_START, "Select option to change:", TEXT_COLOR), c.passes);
    if (!c.passes) {
      EXPECT_EQ(r.exit_code, 0);
    }
  }
}

TEST(PassPassword, AStoredLengthAbove13NeverMatches) {
  for (int length : {14, 15, 100, 255}) {
    SCOPED_TRACE(length);
    OPT_RECORD_LAYOUT r = sample_options("abcdefghijklm");
    // Set after the encoding, so the characters are still those for length 13 and only the length
    // byte is wrong.
    r.OPT_PASSWORD.len = static_cast<std::uint8_t>(length);
    ProgramRun run;
    run.write_options(r);
    EXPECT_EQ(run.run("abcdefghijklm\\r").exit_code, 0);
    // The 14th key is dropped, so even this entry has length 13 and cannot equal a stored 14.
    EXPECT_EQ(run.run("abcdefghijklmn\\r").exit_code, 0);
  }
}

TEST(PassPassword, NothingIsEchoedAndTheCursorStaysBehindThePrompt) {
  ProgramRun run;
  run.write_options(sample_options("secret"));
  // There is no Enter, so the run stops in the middle of the entry with the prompt still on the
  // screen.
  run.run("secr");
  EXPECT_TRUE(run.shows(24, 1, "Enter Password:", 15));
  EXPECT_TRUE(run.shows(24, 16, std::string(64, ' '), kBlankAttr));
  EXPECT_EQ(run.pc->text.cursor_row, 24);
  EXPECT_EQ(run.pc->text.cursor_col, 16);
}

// What positions 1 to 13 of the stored password hold after Change Password with `entry`.
std::string expected_store(std::string_view entry, const std::string& full_name) {
  std::string out = encoded(entry);
  for (std::size_t k = entry.size() + 1; k <= 13; ++k) {
    // Position k takes character 2k of the full name, counted from 1, or zero past its end. For
    // "q" and C:\QUIVEOPT.EXE, positions 2 to 7 get characters 4 to 14, "QIEP.X", and positions 8
    // to 13 get zeros.
    out += 2 * k <= full_name.size() ? full_name[2 * k - 1] : '\0';
  }
  return out;
}

TEST(ChangePassword, StoresTheEncodingAndFillsFromTheProgramName) {
  struct Case {
    const char* name;
    const char* subdir;  // the current directory below the test's directory
    std::string entry;
  };
  const Case cases[] = {
      {"empty entry fills all 13", "saver", ""},
      {"three characters", "saver", "abc"},
      {"lower-case directory still fills upper case", "lower.dir", "xy"},
      {"thirteen characters leave nothing to fill", "saver", "abcdefghijklm"},
      {"a root-like drive has a 15-character name", "no*dos", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    const std::filesystem::path cwd = run.dir.file(c.subdir);
    std::filesystem::create_directory(cwd);
    run.pc->dos.set_current_directory(cwd.string(), kProgramName);
    const std::string full_name = run.program_name();
    ASSERT_EQ(full_name.substr(full_name.size() - 13), "\\QUIVEOPT.EXE");
    // The fill copies these characters, so the lower-case directory counts only if the expanded
    // name is already in upper case.
    for (char ch : full_name) ASSERT_FALSE(ch >= 'a' && ch <= 'z') << full_name;

    const RunOutcome r = run.run("\\r6\\r" + c.entry + "\\r8\\r9\\r");
    ASSERT_EQ(r.exit_code, 0);
    const std::string file = run.dir.read(std::string(c.subdir) + "/QUIVELON.OPT");
    ASSERT_EQ(file.size(), 37u);
    EXPECT_EQ(static_cast<std::size_t>(file[23]), c.entry.size());
    EXPECT_EQ(file.substr(24), expected_store(c.entry, full_name));
  }
}

TEST(ChangePassword, TheFieldStaysBlankAndTheNewPasswordGuardsTheNextStart) {
  ProgramRun run;
  run.write_options(sample_options("old"));
  run.run("old\\r6\\rnew!\\r");
  EXPECT_TRUE(run.shows(9, INPUT_START, std::string(13, ' '), INPUT_COLOR));
  EXPECT_EQ(run.pc->text.cursor_row, 14);  // back at the selection
  // The first run never saved, so the old password still opens the file here. This time 8 stores
  // the new one.
  run.run("old\\r6\\rnew!\\r8\\r9\\r");
  ProgramRun next;
  next.dir.write("QUIVELON.OPT", run.options_file());
  EXPECT_EQ(next.run("old\\r").exit_code, 0);
  EXPECT_EQ(next.run("new!\\r").state, RunState::Waiting);
}

}  // namespace
