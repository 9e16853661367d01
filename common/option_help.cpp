/*
 * Formats --help in two plain columns, lists the same options for shell completion, and builds the
 * checks on option values. use_plain_help installs one PlainHelp formatter, which subcommands
 * created later inherit, so its tables serve the whole tree. takes stores each option's
 * OptionValue there and hooks its accepts function into the parse; help and listing then look the
 * value up by the option's address. Reaching for the tables on an app without this formatter
 * throws.
 */
#include "common/option_help.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace {

constexpr std::size_t kWidth = 79;   // a line of an 80-column terminal, its last left free
constexpr std::size_t kColumn = 26;  // where an option's words start

// The listing ends the parse as --help does, with what it prints.
class OptionListing : public CLI::Success {
 public:
  // CLI11's App::exit does not print the text of a Success it does not know by name, so whoever
  // catches this has to print what().
  explicit OptionListing(std::string text)
      : CLI::Success(kOptionListing, std::move(text), CLI::ExitCodes::Success) {}
};

// `text` from column `column` up to kWidth, each further line indented to `column`; the
// first line starts at `used`.
std::string wrapped(const std::string& text, std::size_t column, std::size_t used) {
  std::string out;
  // Reading word by word folds each run of whitespace, line breaks included, into one space.
  std::istringstream words(text);
  std::size_t at = used;
  bool first = true;
  for (std::string word; words >> word;) {
    // The 1 is the space before the word: from 70, a word of 8 letters ends at 79 and stays, one
    // of 9 moves down. The first word of a line is not moved, so one longer than the line overruns
    // it instead of looping or leaving a blank line.
    if (!first && at + 1 + word.size() > kWidth) {
      out += '\n' + std::string(column, ' ');
      at = column;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    first = false;
  }
  return out + '\n';
}

// "  tag   words", the words on the next line where the tag reaches their column.
std::string two_columns(const std::string& tag, const std::string& words) {
  const std::string head = "  " + tag;
  if (words.empty()) return head + '\n';
  // At least two spaces must part the tag from its words. With the two in front, a tag of 22
  // characters makes 24 and just fits; one of 23 sends the words to the next line.
  if (head.size() + 2 > kColumn)
    return head + '\n' + std::string(kColumn, ' ') + wrapped(words, kColumn, kColumn);
  return head + std::string(kColumn - head.size(), ' ') + wrapped(words, kColumn, kColumn);
}

// Short names come first, whatever order they were declared in. A purely positional option has
// neither kind and gives an empty string.
std::string names_of(const CLI::Option& option, const std::string& joint) {
  std::vector<std::string> names;
  for (const std::string& s : option.get_snames()) names.push_back("-" + s);
  for (const std::string& l : option.get_lnames()) names.push_back("--" + l);
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : joint) + n;
  return out;
}

// The help of this file; it also keeps what each option takes and each app's examples,
// for the whole tree of subcommands that shares it.
class PlainHelp : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode /*mode*/) const override {
    std::string out;
    if (!app->get_description().empty()) out += wrapped(app->get_description(), 0, 0) + '\n';
    out += usage(*app, name);
    out += arguments(*app);
    out += groups(*app);
    out += subcommands(*app);
    out += examples(*app);
    std::istringstream footer(app->get_footer());
    bool first = true;
    // The footer is wrapped line by line because wrapped() would otherwise join its lines into one
    // paragraph. Empty lines stay as blank ones.
    for (std::string line; std::getline(footer, line); first = false) {
      out += (first ? "\n" : "") + (line.empty() ? "\n" : wrapped(line, 0, 0));
    }
    return out;
  }

  // The keys are addresses, which hold because CLI11 keeps each option on the heap and does not
  // move it when more are added.
  std::map<const CLI::Option*, OptionValue> values;
  std::map<const CLI::App*, std::vector<Example>> examples_of;

 private:
  // An option without an entry, such as a flag, shows its names alone; "-C,--data-dir" with a
  // folder value shows as "-C, --data-dir DIR".
  std::string tag(const CLI::Option& option) const {
    const auto found = values.find(&option);
    const std::string names = names_of(option, ", ");
    return found == values.end() ? names : names + " " + found->second.placeholder;
  }

  static std::string usage(const CLI::App& app, const std::string& name) {
    std::string out = "Usage: " + name + " [OPTIONS]";
    for (const CLI::Option* p :
         app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
      // A required argument stands bare, an optional one in brackets.
      out += " " + (p->get_required() ? p->get_name() : "[" + p->get_name() + "]");
    }
    // The filter that accepts everything asks for the subcommands defined; called without one,
    // CLI11 returns only those met in the parse.
    if (!app.get_subcommands([](const CLI::App*) { return true; }).empty())
      out += " SUBCOMMAND ...";
    return out + '\n';
  }

  static std::string arguments(const CLI::App& app) {
    std::string out;
    for (const CLI::Option* p :
         app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
      out += two_columns(p->get_name(), p->get_description());
    }
    return out.empty() ? out : "\nArguments:\n" + out;
  }

  std::string groups(const CLI::App& app) const {
    std::vector<std::string> order = app.get_groups();
    // use_plain_help defines the help and version flags before other options, so their group would
    // come first if it were not moved. The stable form keeps the other groups in order of first
    // use.
    std::stable_partition(order.begin(), order.end(),
                          [](const std::string& g) { return g != kAboutGroup; });
    std::string out;
    for (const std::string& group : order) {
      if (group.empty()) continue;  // hidden
      std::string lines;
      for (const CLI::Option* o : app.get_options([&group](const CLI::Option* o) {
             return o->get_group() == group && o->nonpositional();
           })) {
        lines += two_columns(tag(*o), o->get_description());
      }
      // A group with only positional options leaves no lines and gets no heading; arguments()
      // shows those.
      if (lines.empty()) continue;
      // A subcommand's few options stand under "Options:" alone.
      if (group != "Options") out += "\n" + group + ":\n";
      out += lines;
    }
    return out.empty() ? out : "\nOptions:\n" + out;
  }

  static std::string subcommands(const CLI::App& app) {
    std::string out;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
      out += two_columns(sub->get_name(), sub->get_description());
    }
    return out.empty() ? out : "\nSubcommands:\n" + out;
  }

  std::string examples(const CLI::App& app) const {
    // Looked up by app, so a subcommand shows its own examples and not its parent's.
    const auto found = examples_of.find(&app);
    if (found == examples_of.end()) return {};
    std::string out = "\nExamples:\n";
    for (const auto& [command, what] : found->second) out += two_columns(command, what);
    return out;
  }
};

PlainHelp& plain_help(const CLI::App& app) {
  // The cast gives null when the app still has CLI11's own formatter. The result can be changed
  // even through a const app, because the formatter is a separate object that the apps share.
  auto* help = dynamic_cast<PlainHelp*>(app.get_formatter().get());
  if (!help) throw std::logic_error(app.get_name() + ": use_plain_help was not called first");
  return *help;
}

// These words are part of the --list-options format, so the completion that reads it has to change
// along with them.
const char* kind_word(const OptionValue& value) {
  switch (value.kind) {
    case OptionValue::Kind::Folder:
      return "dir";
    case OptionValue::Kind::File:
      return "file";
    case OptionValue::Kind::Number:
      return "number";
    case OptionValue::Kind::Choice:
      return "choice";
    case OptionValue::Kind::Text:
      break;
  }
  return "text";
}

// Hidden options, the listing among them, are not listed.
std::string listing(const CLI::App& app) {
  std::string out;
  // Goes up only for options without a dashed name, so the first positional is @1 however many
  // named options come before it.
  int place = 0;
  for (const CLI::Option* o :
       app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); })) {
    const OptionValue* value = value_of(app, *o);
    std::string kind = value ? kind_word(*value) : "flag";
    if (value) {
      // Spaces separate the choices in the output, so a choice must not contain one.
      for (const std::string& c : value->choices) kind += " " + c;
      if (value->kind == OptionValue::Kind::Number) {
        kind += " " + std::to_string(value->low) + " " + std::to_string(value->high);
      }
    }
    out += (o->nonpositional() ? names_of(*o, ",") : "@" + std::to_string(++place)) + '\t' + kind +
           '\n';
  }
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    out += sub->get_name() + "\tsubcommand\n";
  }
  return out;
}

// Every character a decimal digit, the number from `low` to `high`.
std::optional<std::uint64_t> decimal(const std::string& text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and takes no sign for an unsigned type, and it reports a number too
  // big for 64 bits. For "12ms" it succeeds but stops at the "m", which is why the end is compared
  // too.
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc{} || stop != end) return std::nullopt;
  return n;
}

// For values that are only names during the parse: whether the file or folder exists is not
// checked here.
bool any_text(std::string& /*text*/) {
  return true;
}

}  // namespace

OptionValue folder_value() {
  return {"DIR", OptionValue::Kind::Folder, "a folder", {}, 0, 0, any_text};
}

OptionValue file_value(const std::string& placeholder, const std::string& what) {
  return {placeholder, OptionValue::Kind::File, what, {}, 0, 0, any_text};
}

OptionValue number_value(const std::string& placeholder, std::uint64_t low, std::uint64_t high,
                         const std::string& unit) {
  // Written back in plain decimal: CLI11 would read "010" as octal.
  auto accepts = [low, high](std::string& text) {
    const std::optional<std::uint64_t> n = decimal(text);
    // With a range of 0 to 20, "010" passes and is rewritten as "10", while "21" is refused and
    // left as typed.
    if (!n || *n < low || *n > high) return false;
    text = std::to_string(*n);
    return true;
  };
  return {placeholder,
          OptionValue::Kind::Number,
          "a whole number" + (unit.empty() ? "" : " of " + unit) + " from " + std::to_string(low) +
              " to " + std::to_string(high),
          {},
          low,
          high,
          accepts};
}

OptionValue choice_value(const std::string& placeholder, const std::vector<std::string>& choices) {
  // The choices are copied into the function because it runs during the parse, after this call has
  // returned. The match is exact, case included.
  auto accepts = [choices](std::string& text) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
  };
  return {
      placeholder, OptionValue::Kind::Choice, "one of " + word_list(choices, "or"), choices, 0, 0,
      accepts};
}

OptionValue text_value(const std::string& placeholder, const std::string& what,
                       std::function<bool(std::string&)> accepts) {
  return {placeholder, OptionValue::Kind::Text, what, {}, 0, 0, std::move(accepts)};
}

std::string word_list(const std::vector<std::string>& words, const std::string& last_joint) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word takes the joint instead of a comma, so two words give "a or b" and a single
    // one stands alone.
    if (i > 0) out += i + 1 == words.size() ? " " + last_joint + " " : ", ";
    out += words[i];
  }
  return out;
}

void use_plain_help(CLI::App& app, const std::string& version) {
  // A subcommand takes its parent's formatter at the moment it is created; one added before this
  // line would keep the default, and takes() on it would throw.
  app.formatter(std::make_shared<PlainHelp>());
  app.set_help_flag("-h,--help", "Print this help, and exit")->group(kAboutGroup);
  if (!version.empty()) {
    app.set_version_flag("--version", version, "Print the version, and exit")->group(kAboutGroup);
  }
}

void set_examples(CLI::App& app, std::vector<Example> examples) {
  plain_help(app).examples_of[&app] = std::move(examples);
}

CLI::Option* takes(CLI::App& app, CLI::Option* option, OptionValue value) {
  // `accepts` answers with a bool, while a CLI11 validator reports failure by a non-empty string;
  // the lambda below turns one into the other. It has its own copy because `value` is moved into
  // the table afterwards.
  std::function<bool(std::string&)> accepts = value.accepts;
  // A transform, not a check: the text it rewrites is what CLI11 then converts. What is
  // refused is the message's own words: the usage error quotes the value given.
  option->transform(CLI::Validator(
      [accepts](std::string& text) { return accepts(text) ? std::string() : "given " + text; },
      value.what));
  // Last, because the validator above still reads value.what.
  plain_help(app).values[option] = std::move(value);
  return option;
}

// The pointer leads into the table itself and stays good as more options are added, since a map
// does not move its entries.
const OptionValue* value_of(const CLI::App& app, const CLI::Option& option) {
  const auto& values = plain_help(app).values;
  const auto found = values.find(&option);
  return found == values.end() ? nullptr : &found->second;
}

void add_option_list(CLI::App& app) {
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) add_option_list(*sub);
  // The listing is built when the flag is met, through a reference, so `app` must still be alive
  // then. The empty group hides the flag from --help and from the listing itself. Triggering
  // during the parse lets it work even when required arguments are missing.
  app.add_flag_callback("--list-options", [&app] { throw OptionListing(listing(app)); })
      ->group("")
      ->trigger_on_parse();
}
