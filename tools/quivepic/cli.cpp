// quivepic's command line. Errors: "quivepic: FILE: reason" on stderr and exit status 1
// (also for a damaged file's info); usage errors exit 2.

#include "tools/quivepic/cli.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/data_folder.h"
#include "common/option_help.h"
#include "common/saver_state.h"
#include "common/starter_record.h"
#include "common/usage_messages.h"
#include "platform/safe_text.h"
#include "platform/video.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/fractals.h"
#include "tools/quivepic/picture_decode.h"
#include "tools/quivepic/picture_info.h"
#include "tools/quivepic/png_io.h"
#include "tools/quivepic/screen_picture.h"

namespace {

// Turns the command line into one stored action, then runs it. define() binds the options to a
// single Args object, and the callback of the chosen subcommand stores a closure over it.
// run_quivepic() parses, enters the -C folder and only then calls the closure, so relative file
// names are resolved after the folder change. The actions build their whole result in memory
// before they write a file, and pass file access through about(), which turns an exception into a
// Failure naming the file. run_quivepic() prints that Failure and returns kFailed.
constexpr int kFailed = 1;
constexpr char kIdent[] = "QP";
// Kept in capitals: options_file_present() compares it with names it has turned to upper case.
constexpr char kOptionsName[] = "QUIVELON.OPT";

// A failure that names the file it concerns.
struct Failure {
  std::string file;
  std::string reason;
};

// Runs `f` and hands back its result by value. Failure does not derive from std::exception, so one
// thrown inside `f` passes through with the file it already names.
template <typename F>
auto about(const std::string& file, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    throw Failure{file, e.what()};
  }
}

// What a damaged file's report lists, as one line.
std::string damage_of(const PictureReport& report) {
  std::string line;
  // The separator goes before every entry but the first: "a" and "b" give "a; b", and an empty
  // list gives an empty line.
  for (const std::string& d : report.damage) line += (line.empty() ? "" : "; ") + d;
  return line;
}

// The picture file at `in`; a PNG is refused with what would make a picture of it.
std::vector<std::uint8_t> read_picture_file(const std::string& in) {
  std::vector<std::uint8_t> file = about(in, [&] { return read_whole_file(in); });
  if (has_png_signature(file)) {
    throw Failure{in, "a PNG image, not a picture file; to make a picture of it: quivepic encode " +
                          shell_quote(in) + " OUT.PIC"};
  }
  return file;
}

// A damaged file still decodes to what the program would show, unless nothing of it does.
void decode(const std::string& in, const std::string& out, int palette,
            std::optional<std::uint32_t> seed) {
  const std::vector<std::uint8_t> file = read_picture_file(in);
  const PictureReport report = examine_picture(file);
  // Both conditions are needed: a file with some pixels written goes on to a PNG, and its damage
  // becomes a warning below. Throwing here, before the write, leaves an existing `out` untouched.
  if (!report.damage.empty() && report.pixels_written == 0) {
    throw Failure{in, "damaged, nothing of it decodes: " + damage_of(report)};
  }
  const std::vector<std::uint8_t> png =
      screen_png(decode_picture(file, static_cast<std::int16_t>(palette), seed));
  // Failures here are about the output, so they carry `out`, not `in`.
  about(out, [&] { write_file_replacing(out, png); });
  if (!report.damage.empty()) {
    // A warning, not a Failure: the PNG has been written and the exit status stays 0.
    std::cerr << "quivepic: " << safe_text(in) << ": damaged: " << safe_text(damage_of(report))
              << "\n";
  }
}

// The screen's pixels from the PNG, and the line that says how they were taken.
Image screen_pixels(const std::string& in, bool indices, std::string& summary) {
  if (indices) {
    const std::vector<std::uint8_t> file = about(in, [&] { return read_whole_file(in); });
    Image image = about(in, [&] { return decode_indexed_png(file, kScreenWidth, kScreenHeight); });
    // An empty reason means the indices can be used; anything else stops the encode before a file
    // is touched.
    if (const std::string why = indices_refusal(image); !why.empty()) throw Failure{in, why};
    summary = "took " + std::to_string(image.width) + "x" + std::to_string(image.height) +
              " indices as they are, at the top left";
    return image;
  }
  // The file, its row reader and the fitting share one lambda, so an error while rows are still
  // being read also names `in`, and the file stays open until the fitting is done.
  FittedPicture fitted = about(in, [&] {
    InputFile file(in);
    RgbaPngRows rows(file);
    return fit_by_luma(rows);
  });
  summary = fitted.summary;
  // A member of a local is not moved by a plain return, so without std::move the pixels would be
  // copied.
  return std::move(fitted.screen);
}

// The folder --picture writes into: -C's, else the one the programs' search finds, made
// from the installed one as they would make it.
std::filesystem::path picture_folder(bool given) {
  std::error_code ec;
  // run_quivepic() has already entered -C's folder by now, so the current folder is the one asked
  // for.
  if (given) return std::filesystem::current_path(ec);
  const DataFolder folder = find_data_folder({}, process_places());
  if (!folder.error.empty()) throw Failure{"data folder", folder.error};
  // Only a folder of the user's own goes through ensure_user_folder(); any other source is used as
  // it was found.
  if (folder.source == DataFolderSource::User) {
    std::string note;
    const std::string why = ensure_user_folder(folder.path, installed_data_dir(), "quivepic", note);
    if (!why.empty()) throw Failure{"data folder", why};
    // Sent to stderr, so that stdout holds only the summary and the path written.
    std::cerr << note;
  }
  return folder.path;
}

struct EncodeArgs {
  std::string in, out, ident = kIdent;
  bool indices = false;
  // 0 means not given, and encode() then writes to `out`. The option's range starts at 1, so a
  // user cannot enter 0.
  int picture = 0;  // 1-9 when --picture is given
};

void encode(const EncodeArgs& a, bool data_dir_given) {
  std::string summary;
  const Image image = screen_pixels(a.in, a.indices, summary);
  // Encoding comes before picture_folder(), so an image that is refused never causes a user folder
  // to be made.
  const std::vector<std::uint8_t> pic = encode_picture(image, a.ident);
  if (a.picture == 0) {
    about(a.out, [&] { write_file_replacing(a.out, pic); });
    std::cout << summary << "\n";
    return;
  }
  // Picture 4 becomes the character '4'. This works for a single digit only, which the option's
  // range has to guarantee.
  const std::string name = picture_file_name(static_cast<char>('0' + a.picture));
  const std::filesystem::path folder = picture_folder(data_dir_given);
  // The path printed is the one replace_in_folder() returns, not the one joined here, which serves
  // only to name the file in an error.
  const std::filesystem::path written =
      about((folder / name).string(), [&] { return replace_in_folder(folder, name, pic); });
  std::cout << summary << "\nwrote " << safe_text(written.string()) << "\n";
}

void info(const std::string& in) {
  const std::vector<std::uint8_t> file = read_picture_file(in);
  const PictureReport report = examine_picture(file);
  std::cout << safe_text(in) << ":\n" << report.text;
  // Thrown after the report is printed, so a damaged file is still described in full while the
  // exit status is 1.
  if (!report.damage.empty()) throw Failure{in, "damaged: " + damage_of(report)};
}

void generate(int n, const std::string& out) {
  const std::vector<std::uint8_t> pic = encode_picture(render_picture(n), kIdent);
  about(out, [&] { write_file_replacing(out, pic); });
}

std::vector<std::uint8_t> starter_options() {
  const OPT_RECORD_LAYOUT r = starter_record();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
  // Copies the record's bytes as they lie in memory, so the struct's layout is the file's layout.
  // The copy is made before `r` goes out of scope.
  return {bytes, bytes + sizeof r};
}

// The program finds its options file whatever the case of its name: any such file counts.
bool options_file_present(const std::filesystem::path& dir) {
  std::error_code ec;
  // With `ec` given, a folder that cannot be opened yields an empty loop instead of an exception;
  // the check after the loop reports it.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    // The cast to unsigned char matters: toupper() is undefined for a negative char, which a byte
    // above 127 can be.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == kOptionsName) return true;
  }
  if (ec) throw Failure{dir.string(), ec.message()};
  return false;
}

void write_starter_options(const std::string& dir) {
  // A file already there counts as success: nothing is written or printed, and the exit status is
  // 0.
  if (options_file_present(dir)) return;
  const std::string path = (std::filesystem::path(dir) / kOptionsName).string();
  // write_file_if_absent() never replaces, which covers a file that appears after the check above.
  // Its result is dropped, so that case also ends as success.
  about(path, [&] { write_file_if_absent(path, starter_options()); });
}

// The stored action refers to this object instead of copying it, so it must live until the action
// has run.
struct Args {
  std::string data_dir;
  bool print_data_dir = false;
  // Shared between subcommands, as at most one can be given. For starter-options `out` is a
  // folder, for the others that use it a file.
  std::string in, out;
  EncodeArgs encode;
  int palette = 1;
  int number = 1;
  std::optional<std::uint32_t> seed;
};

OptionValue picture_file() {
  return file_value("IN.PIC", "a picture file");
}

// Nothing is carried out here or during the parse: the callbacks only fill `action`. `a` and
// `action` are held by reference and must outlive both the parse and the call.
void define(CLI::App& app, Args& a, std::function<void()>& action) {
  // The seed is a 32-bit value, so the option's range ends at the largest one.
  constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
  // One, unless --print-data-dir asks for none: checked once the line is read.
  app.require_subcommand(0, 1);
  // Before or after the subcommand's name: "quivepic -C DIR info F" or "quivepic info -C DIR F".
  takes(app,
        app.add_option("-C,--data-dir", a.data_dir,
                       "Enter DIR first; relative paths are then taken from it"),
        folder_value())
      ->group(kFilesGroup);
  app.add_flag("--print-data-dir", a.print_data_dir,
               "Print the data folder (the current one, or -C's), and exit")
      ->group(kFilesGroup);
  app.footer("Data folder: the current one, or -C's");
  // CLI11 subcommands inherit this setting when they are created, so it has to come before the
  // first add_subcommand(). It is what lets -C follow the subcommand's name.
  app.fallthrough();
  CLI::App* dec = app.add_subcommand("decode", "Decode a picture file to a 320x200 indexed PNG");
  takes(*dec, dec->add_option("IN.PIC", a.in, "The picture file to read")->required(),
        picture_file());
  takes(*dec, dec->add_option("OUT.png", a.out, "The PNG to write")->required(),
        file_value("OUT.png", "a file name"));
  takes(*dec,
        dec->add_option("--palette", a.palette,
                        "The palette, 1 to 7, as the preview builds it; 0: none (default 1)"),
        number_value("N", 0, 7));
  takes(*dec,
        dec->add_option("--seed", a.seed,
                        "The time of day, in ms, that palette 7 draws from (default: the real "
                        "time)"),
        number_value("MS", 0, kMost));
  dec->callback([&] { action = [&] { decode(a.in, a.out, a.palette, a.seed); }; });

  CLI::App* enc = app.add_subcommand(
      "encode", "Encode any PNG as a picture file: by its luma, scaled to fit and centred");
  enc->footer(
      "The saver colours a picture through its own palette, rolling entries 16-255: a "
      "picture is taken by its luma, dark to light onto those entries; the border and "
      "transparent areas are 0. An indexed PNG too is taken so, unless --indices is given: "
      "then its indices are the screen's pixels, unscaled at the top left: 0 or 16-255, and "
      "only 0 in rows 182-199 (the colour bar's).");
  takes(*enc, enc->add_option("IN.png", a.encode.in, "The PNG to encode")->required(),
        file_value("IN.png", "a PNG"));
  CLI::Option* out =
      takes(*enc, enc->add_option("OUT.PIC", a.encode.out, "The picture file to write"),
            file_value("OUT.PIC", "a file name"));
  CLI::Option* picture =
      takes(*enc,
            enc->add_option("--picture", a.encode.picture,
                            "Instead of OUT.PIC: picture N, 1 to 9 (QUIV000N.PIC), into the "
                            "data folder quiveopt and quivelon find, or into -C's"),
            number_value("N", 1, kPictureCount))
          ->excludes(out);
  enc->add_flag("--indices", a.encode.indices,
                "Take an indexed PNG's indices as the screen's pixels (0, 16-255)");
  takes(*enc,
        enc->add_option("--ident", a.encode.ident,
                        "The identification text, at most three characters (default QP)"),
        text_value("XYZ", "at most three characters",
                   [](std::string& text) { return text.size() <= 3; }));
  // `out` and `picture` are captured by value: they are locals of define(), which has returned by
  // the time the parse calls this.
  enc->callback([&, out, picture] {
    // excludes() refuses both targets together and this refuses neither, so exactly one is left.
    // "encode a.png" alone is therefore a usage error.
    if (out->count() == 0 && picture->count() == 0) {
      throw CLI::RequiredError("OUT.PIC or --picture N");
    }
    action = [&] { encode(a.encode, !a.data_dir.empty()); };
  });

  CLI::App* inf = app.add_subcommand("info", "Describe a picture file and what its decode does");
  takes(*inf, inf->add_option("IN.PIC", a.in, "The picture file to describe")->required(),
        picture_file());
  inf->callback([&] { action = [&] { info(a.in); }; });

  CLI::App* gen = app.add_subcommand("generate", "Render and encode one of the nine pictures");
  takes(*gen, gen->add_option("N", a.number, "The picture's number, 1 to 9")->required(),
        number_value("N", 1, kPictureCount));
  takes(*gen, gen->add_option("OUT.PIC", a.out, "The picture file to write")->required(),
        file_value("OUT.PIC", "a file name"));
  gen->callback([&] { action = [&] { generate(a.number, a.out); }; });

  CLI::App* opt = app.add_subcommand(
      "starter-options", "Write DIR/QUIVELON.OPT with the starter options unless one is there");
  // Checked when it is written, after -C: a relative DIR is taken from there.
  takes(*opt, opt->add_option("DIR", a.out, "The data folder")->required(), folder_value());
  opt->callback([&] { action = [&] { write_starter_options(a.out); }; });
  set_examples(app, {{"quivepic encode mine.png --picture 1",
                      "Your own PNG as picture 1 of the data folder quiveopt and quivelon find"},
                     {"quivepic decode QUIV0004.PIC four.png --palette 3",
                      "Picture 4 as the preview shows it in palette 3"},
                     {"quivepic info QUIV0001.PIC", "What a picture file holds"}});
  add_option_list(app);
}

}  // namespace

int run_quivepic(int argc, const char* const* argv) {
  CLI::App app{"quivepic: the picture files of quiveopt"};
  app.name("quivepic");
  use_plain_help(app, "quivepic " QUIVEPIC_VERSION);
  Args args;
  std::function<void()> action;
  define(app, args, action);
  try {
    app.parse(argc, argv);
    // Checked after the parse, as --print-data-dir may stand anywhere on the line, and inside the
    // try, so that it ends like any other usage error.
    if (!args.print_data_dir && app.get_subcommands().empty()) {
      throw CLI::RequiredError::Subcommand(1);
    }
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports requests for help as a ParseError, so this is not only the path for
    // mistakes; hence both streams are passed.
    return finish_parse(app, e, std::cout, std::cerr);
  }
  // Must come after the parse and before the action: it changes the current folder that relative
  // names and picture_folder() depend on.
  if (!args.data_dir.empty()) {
    if (const std::string why = enter_data_dir(args.data_dir); !why.empty()) {
      std::cerr << "quivepic: " << why << "\n";
      return kFailed;
    }
  }
  // Takes precedence over a subcommand: if one was given as well, its action is never run.
  if (args.print_data_dir) {
    // The tool's data folder is the current one, or -C's.
    std::error_code ec;
    std::cout << safe_text(std::filesystem::current_path(ec).string()) << "\n";
    return 0;
  }
  try {
    // Never empty here: without a subcommand, the function has already returned through the parse
    // error or --print-data-dir.
    action();
  } catch (const Failure& f) {
    std::cerr << "quivepic: " << safe_text(f.file) << ": " << safe_text(f.reason) << "\n";
    return kFailed;
  }
  return 0;
}
