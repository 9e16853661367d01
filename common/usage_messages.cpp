/*
 * Turns a CLI11 parse error into the text and exit status a program ends with. finish_parse
 * separates listings and successful early exits from real errors, and usage_line picks a line
 * builder by the error's class. Most builders cut names out of CLI11's English message and look
 * them up in the app tree, so they depend on fixed phrases such as " is required" and " requires
 * ". Several return CLI11's own message when a lookup finds nothing. The app must still hold the
 * state of the failed parse, because chosen subcommands and left-over arguments are read from it.
 */
#include "common/usage_messages.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <numeric>
#include <ostream>
#include <vector>

#include "common/option_help.h"
#include "platform/exit_status.h"
#include "platform/usage_error.h"

namespace {

// `app` and the subcommands the command line chose below it, the deepest last.
std::vector<const CLI::App*> chosen_chain(const CLI::App& app) {
  std::vector<const CLI::App*> chain{&app};
  // Without a filter, get_subcommands gives only the subcommands that were parsed, so the walk
  // stops at the deepest chosen one. The chain starts with `app`, so callers may use back()
  // unchecked.
  while (!chain.back()->get_subcommands().empty())
    chain.push_back(chain.back()->get_subcommands()[0]);
  return chain;
}

void every_app(const CLI::App& app, std::vector<const CLI::App*>& apps) {
  apps.push_back(&app);
  // The always-true filter makes CLI11 return every subcommand, chosen or not. Parents are
  // appended before their children, and what `apps` already holds stays in front.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    every_app(*sub, apps);
  }
}

// The option CLI11 names `name` in its message: in the chosen subcommands first (several
// subcommands have an IN.PIC), then anywhere.
const CLI::Option* option_named(const CLI::App& app, const std::string& name) {
  std::vector<const CLI::App*> apps = chosen_chain(app);
  // Reversed so that the deepest subcommand's option wins when a name occurs at several levels.
  // every_app then adds the chosen apps a second time, which is harmless because the first match
  // returns.
  std::reverse(apps.begin(), apps.end());
  every_app(app, apps);
  for (const CLI::App* a : apps) {
    for (const CLI::Option* o : a->get_options()) {
      if (o->get_name() == name) return o;
    }
  }
  return nullptr;
}

// What `message` says before `separator`: the option's name in CLI11's messages.
std::string before(const std::string& message, const std::string& separator) {
  const std::size_t at = message.find(separator);
  // An empty result means the separator is absent; required_line relies on that to fall back to
  // the whole message.
  return at == std::string::npos ? std::string() : message.substr(0, at);
}

std::string after(const std::string& message, const std::string& separator) {
  const std::size_t at = message.find(separator);
  return at == std::string::npos ? std::string() : message.substr(at + separator.size());
}

// "-C DIR or --data-dir=DIR".
std::string ways_to_give(const CLI::Option& option, const OptionValue& value) {
  std::vector<std::string> ways;
  for (const std::string& s : option.get_snames())
    ways.push_back("-" + s + " " + value.placeholder);
  for (const std::string& l : option.get_lnames())
    ways.push_back("--" + l + "=" + value.placeholder);
  return word_list(ways, "or");
}

std::string mismatch_line(const CLI::App& app, const CLI::Option* option,
                          const std::string& message) {
  const OptionValue* value = option ? value_of(app, *option) : nullptr;
  if (!value) return message;
  // The message text tells the two cases apart: with " missing" in it the line lists the ways to
  // give the value, and any other mismatch is worded as a repeated option.
  if (message.find(" missing") != std::string::npos) {
    return option->get_name() + " needs " + value->what + ": " + ways_to_give(*option, *value);
  }
  return option->get_name() + " is given more than once; give it once";
}

std::string value_line(const CLI::App& app, const CLI::Option* option, const std::string& message) {
  const OptionValue* value = option ? value_of(app, *option) : nullptr;
  if (!value) return message;
  // Empty when the message has no ": given " part; the line then ends after what the value must
  // be.
  const std::string given = after(message, ": given ");
  return option->get_name() + " must be " + value->what + (given.empty() ? "" : ", not " + given);
}

// "quivepic decode".
std::string path_of(const CLI::App& app) {
  const CLI::App* parent = app.get_parent();
  return parent ? path_of(*parent) + " " + app.get_name() : app.get_name();
}

std::vector<std::string> positionals(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* p :
       app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
    // Optional positionals are put in brackets, so the names can be joined directly into a usage
    // pattern.
    names.push_back(p->get_required() ? p->get_name() : "[" + p->get_name() + "]");
  }
  return names;
}

std::vector<std::string> subcommand_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  return names;
}

bool has_subcommands(const CLI::App& app) {
  return !subcommand_names(app).empty();
}

std::string required_line(const CLI::App& app, const std::string& message) {
  const CLI::App& deepest = *chosen_chain(app).back();
  // Tested before the message is parsed: while a subcommand is still to be chosen, the line names
  // the choices whatever CLI11 said was required.
  if (has_subcommands(deepest) && deepest.get_subcommands().empty()) {
    return "a subcommand is needed: " + word_list(subcommand_names(deepest), "or");
  }
  const std::string missing = before(message, " is required");
  if (missing.empty()) return message;
  // The program's name starts the line already.
  std::string line = (deepest.get_parent() ? deepest.get_name() + " needs " : "needs ") + missing;
  // The usage pattern is added only when the missing thing is a known option or positional; for
  // other wording the line ends after the name.
  if (option_named(app, missing) != nullptr) {
    line += ": " + path_of(deepest);
    for (const std::string& p : positionals(deepest)) line += " " + p;
  }
  return line;
}

std::string needs_line(const CLI::App& app, const std::string& message) {
  const std::string wanted = after(message, " requires ");
  const CLI::Option* option = option_named(app, wanted);
  // The placeholder shows that the wanted option takes a value: "--a requires --b" becomes "--a
  // needs --b DIR" if the placeholder of --b is DIR, and "--a needs --b" if it has no value entry.
  const OptionValue* value = option ? value_of(app, *option) : nullptr;
  return before(message, " requires ") + " needs " + wanted +
         (value ? " " + value->placeholder : "");
}

std::string excludes_line(const std::string& message) {
  return before(message, " excludes ") + " and " + after(message, " excludes ") +
         " cannot be given together; choose one";
}

// Levenshtein distance kept in a single row: after pass i, row[j] is the cost of turning the first
// i characters of `a` into the first j of `b`. "--colours" to "--colors" costs 1, one deletion.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before the overwrite, since the next column needs the previous pass's value as its
      // diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The one of `names` a typing slip away from `typed` ("--colours": "--colors"), or none.
std::string nearest(const std::string& typed, const std::vector<std::string>& names) {
  std::string best;
  // One more than the largest distance accepted, as the test below is strict. Up to 11 typed
  // characters allow 2 edits; 12 allow 3, because 12 / 4 = 3. On a tie the earlier name stays.
  std::size_t best_distance = std::max<std::size_t>(2, typed.size() / 4) + 1;
  for (const std::string& n : names) {
    const std::size_t d = edit_distance(typed, n);
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

std::string with_guess(const std::string& line, const std::string& typed,
                       const std::vector<std::string>& names) {
  const std::string guess = nearest(typed, names);
  return guess.empty() ? line : line + "; did you mean " + guess + "?";
}

std::vector<std::string> option_names(const CLI::App& app) {
  std::vector<std::string> names;
  // Only the chosen chain is searched, outermost app first, so a guess is never an option of a
  // subcommand that was not chosen.
  for (const CLI::App* a : chosen_chain(app)) {
    for (const CLI::Option* o : a->get_options()) {
      if (o->get_group().empty()) continue;  // hidden
      for (const std::string& s : o->get_snames()) names.push_back("-" + s);
      for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    }
  }
  return names;
}

std::string extra_line(const CLI::App& app, const std::string& message) {
  // The argument `true` also collects what chosen subcommands left over. Only the first one is
  // reported.
  const std::vector<std::string> extras = app.remaining(true);
  if (extras.empty()) return message;
  const std::string& extra = extras.front();
  // A lone "-" is not taken for an option and is handled as an argument below.
  if (extra.size() > 1 && extra[0] == '-') {
    // The value is cut off so that it does not count as edits: "--colours=3" is compared as
    // "--colours". Without '=', find gives npos and the whole text is kept.
    const std::string typed = extra.substr(0, extra.find('='));
    return with_guess("unknown option " + typed, typed, option_names(app));
  }
  const CLI::App& deepest = *chosen_chain(app).back();
  if (has_subcommands(deepest)) {
    const std::vector<std::string> names = subcommand_names(deepest);
    const std::string line = "unknown subcommand " + extra;
    const std::string guessed = with_guess(line, extra, names);
    // An unchanged line means no name was near enough, so all subcommands are listed instead.
    return guessed != line ? guessed : line + "; the subcommands are " + word_list(names, "and");
  }
  const std::vector<std::string> takes = positionals(deepest);
  std::string words;
  for (const std::string& p : takes) words += " " + p;
  return "unexpected argument " + extra + ": " + path_of(deepest) +
         (takes.empty() ? " takes options only" : " takes" + words);
}

}  // namespace

std::string usage_line(const CLI::App& app, const CLI::ParseError& error) {
  std::string message = error.what();
  // The class decides which phrases to expect in the message; a class not tested here keeps
  // CLI11's wording.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    return mismatch_line(app, option_named(app, before(message, ": ")), message);
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    return value_line(app, option_named(app, before(message, ": ")), message);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error)) return required_line(app, message);
  if (dynamic_cast<const CLI::RequiresError*>(&error)) return needs_line(app, message);
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) return excludes_line(message);
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return extra_line(app, message);
  return message;
}

int finish_parse(const CLI::App& app, const CLI::ParseError& error, std::ostream& out,
                 std::ostream& err) {
  // Recognised by the error's name and handled before the exit code is looked at, so the listing
  // is written as it stands and not through app.exit.
  if (error.get_name() == kOptionListing) {
    out << error.what();
    return 0;
  }
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    return app.exit(error, out, err);
  }
  err << usage_error(app.get_name(), usage_line(app, error));
  return kUsageStatus;
}
