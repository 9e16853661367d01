#pragma once
// What the three programs say when their command line is read: --help, --version and
// --list-options, or a usage error as one line that says what would work.

#include <iosfwd>
#include <string>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

// The line of a usage error for `error`, raised while `app` (set up with use_plain_help)
// read its command line: "--data-dir needs a folder: -C DIR or --data-dir=DIR",
// "unknown option --colours; did you mean --colors?".
std::string usage_line(const CLI::App& app, const CLI::ParseError& error);

// Ends a parse that `error` stopped: help, version or option listing on `out` and exit
// status 0; else the usage error's two lines on `err` and kUsageStatus.
int finish_parse(const CLI::App& app, const CLI::ParseError& error, std::ostream& out,
                 std::ostream& err);
