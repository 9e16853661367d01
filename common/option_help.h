#pragma once
// The three programs' --help as people read it: options in groups, each with its value in
// a word and what it takes in plain words, then examples; and --list-options, the same
// options as the bash completion reads them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The groups --help shows options in, in the order they are first used; kAboutGroup last.
inline constexpr char kShowGroup[] = "What to show";
inline constexpr char kFilesGroup[] = "Where the files are";
inline constexpr char kScriptedGroup[] = "Scripted runs, on a virtual clock";
inline constexpr char kAboutGroup[] = "About the program";

// What an option's value is, said once: the word of its help line (DIR), what the
// completion offers, and the words its messages use ("a folder").
struct OptionValue {
  enum class Kind { Folder, File, Number, Choice, Text };
  std::string placeholder;
  Kind kind = Kind::Text;
  std::string what;
  std::vector<std::string> choices;  // Kind::Choice
  std::uint64_t low = 0, high = 0;   // Kind::Number
  // Takes the text as given, or rewrites it; false: not a value of this option.
  std::function<bool(std::string&)> accepts;
};

OptionValue folder_value();
OptionValue file_value(const std::string& placeholder, const std::string& what);
// A whole number, written in decimal, from `low` to `high`; `unit` as its messages say it
// ("ms").
OptionValue number_value(const std::string& placeholder, std::uint64_t low, std::uint64_t high,
                         const std::string& unit = "");
OptionValue choice_value(const std::string& placeholder, const std::vector<std::string>& choices);
OptionValue text_value(const std::string& placeholder, const std::string& what,
                       std::function<bool(std::string&)> accepts);

// "a, b or c".
std::string word_list(const std::vector<std::string>& words, const std::string& last_joint);

// A command and what it does, for the Examples of --help.
using Example = std::pair<std::string, std::string>;

// Gives `app` the help of this file, and its -h,--help and --version (when `version` is not
// empty) in kAboutGroup. First, before any option or subcommand is added: they share it.
void use_plain_help(CLI::App& app, const std::string& version);
// The examples `app`'s --help ends with, before its footer.
void set_examples(CLI::App& app, std::vector<Example> examples);

// Gives `option` of `app` its value: its check, its word in --help, its words in messages.
CLI::Option* takes(CLI::App& app, CLI::Option* option, OptionValue value);
// The value takes() gave `option` of any app of `app`'s tree, or none (a flag).
const OptionValue* value_of(const CLI::App& app, const CLI::Option& option);

// Adds the hidden --list-options to `app` and each of its subcommands, once all their
// options are defined. It prints one line per option, positional and subcommand:
//   NAMES<TAB>KIND
// NAMES the option's names joined by "," (a positional: "@" and its place, from 1; a
// subcommand: its name), KIND one of flag, dir, file, text, "number LOW HIGH", "choice" and
// its values separated by spaces, or subcommand. It ends the parse with a CLI::Success named
// kOptionListing whose what() is the listing.
void add_option_list(CLI::App& app);
inline constexpr char kOptionListing[] = "OptionListing";
