// quivepic's command line. Errors: "quivepic: FILE: reason" on stderr and exit status 1
// (also for a damaged file's info); usage errors exit 2.

#include "tools/quivepic/cli.h"

#include <CLI/CLI.hpp>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/data_folder.h"
#include "common/saver_state.h"
#include "common/starter_record.h"
#include "platform/safe_text.h"
#include "platform/usage_error.h"
#include "platform/video.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/fractals.h"
#include "tools/quivepic/picture_decode.h"
#include "tools/quivepic/picture_info.h"
#include "tools/quivepic/png_io.h"
#include "tools/quivepic/screen_picture.h"

namespace {

// Turns a command line into one deferred action and runs it. Parsing fills a shared Args, and the
// chosen subcommand's callback merely stores a function; run_quivepic then enters the -C folder
// and calls that function, so relative paths resolve from there. The actions read a whole file,
// convert it in memory and write the result. Their file errors travel as Failure to the single
// handler in run_quivepic, while parse errors end with the usage status before any folder is
// entered.
constexpr int kFailed = 1;
constexpr char kIdent[] = "QP";
constexpr char kOptionsName[] = "QUIVELON.OPT";

// A failure that names the file it concerns.
struct Failure {
  std::string file;
  std::string reason;
};

// Runs f and passes its result on, void included, turning a standard exception into a Failure that
// names the file. Failure does not derive from std::exception, so one thrown inside f passes
// through with its own file name intact.
template <typename F>
auto about(const std::string& file, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    throw Failure{file, e.what()};
  }
}

std::array<Rgb8, 256> png_palette(const std::array<DacEntry, 256>& dac) {
  std::array<Rgb8, 256> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = {dac_to_8bit(dac[i].r), dac_to_8bit(dac[i].g), dac_to_8bit(dac[i].b)};
  }
  return out;
}

// What a damaged file's report lists, as one line.
std::string damage_of(const PictureReport& report) {
  std::string line;
  // The separator goes before each entry but the first: "a" and "b" give "a; b", and an empty list
  // gives an empty line.
  for (const std::string& d : report.damage) line += (line.empty() ? "" : "; ") + d;
  return line;
}

// A damaged file still decodes to what the program would show, unless nothing of it does.
void decode(const std::string& in, const std::string& out, int palette,
            std::optional<std::uint32_t> seed) {
  const std::vector<std::uint8_t> file = about(in, [&] { return read_whole_file(in); });
  const PictureReport report = examine_picture(file);
  // Damage alone does not stop the decode: with at least one pixel written the PNG is still
  // produced, the damage goes to stderr and the exit status stays 0. With none, this throws before
  // the output file is touched.
  if (!report.damage.empty() && report.pixels_written == 0) {
    throw Failure{in, "damaged, nothing of it decodes: " + damage_of(report)};
  }
  const DecodedPicture decoded = decode_picture(file, static_cast<std::int16_t>(palette), seed);
  Image screen(kScreenWidth, kScreenHeight);
  std::copy_n(decoded.video_memory.begin(), kScreenBytes, screen.pixels.begin());
  const std::vector<std::uint8_t> png = encode_indexed_png(screen, png_palette(decoded.dac));
  // Written before the damage warning, so a failed write is reported alone.
  about(out, [&] { write_file_replacing(out, png); });
  if (!report.damage.empty()) {
    std::cerr << "quivepic: " << safe_text(in) << ": damaged: " << safe_text(damage_of(report))
              << "\n";
  }
}

// The screen's pixels from the PNG, and the line that says how they were taken.
Image screen_pixels(const std::string& in, bool indices, std::string& summary) {
  const std::vector<std::uint8_t> file = about(in, [&] { return read_whole_file(in); });
  if (indices) {
    Image image = about(in, [&] { return decode_indexed_png(file, kScreenWidth, kScreenHeight); });
    // An empty string means the indices are acceptable; otherwise it is the reason shown to the
    // user.
    if (const std::string why = indices_refusal(image); !why.empty()) throw Failure{in, why};
    summary = "took " + std::to_string(image.width) + "x" + std::to_string(image.height) +
              " indices as they are, at the top left";
    return image;
  }
  const RgbaImage picture = about(in, [&] { return decode_png_rgba(file); });
  FittedPicture fitted = fit_by_luma(picture);
  summary = fitted.summary;
  // A member of a local is not moved implicitly on return; without std::move the pixels would be
  // copied.
  return std::move(fitted.screen);
}

// The folder --picture writes into: -C's, else the one the programs' search finds, made
// from the installed one as they would make it.
std::filesystem::path picture_folder(bool given) {
  std::error_code ec;
  // run_quivepic has already entered -C's folder, so the current path is that folder.
  if (given) return std::filesystem::current_path(ec);
  const DataFolder folder = find_data_folder({}, process_places());
  if (!folder.error.empty()) throw Failure{"data folder", folder.error};
  // A user folder may first have to be made; a folder from another source is used as found.
  if (folder.source == DataFolderSource::User) {
    std::string note;
    const std::string why = ensure_user_folder(folder.path, installed_data_dir(), "quivepic", note);
    if (!why.empty()) throw Failure{"data folder", why};
    std::cerr << note;
  }
  return folder.path;
}

// The default ident is the one generate uses too. A picture of 0 means --picture was absent, and
// encode then writes to out.
struct EncodeArgs {
  std::string in, out, ident = kIdent;
  bool indices = false;
  int picture = 0;  // 1-9 when --picture is given
};

void encode(const EncodeArgs& a, bool data_dir_given) {
  std::string summary;
  // The PNG is read and encoded before a data folder is looked up or made, so an unusable PNG
  // leaves no new folder behind. The summary is held back until the write has succeeded.
  const Image image = screen_pixels(a.in, a.indices, summary);
  const std::vector<std::uint8_t> pic = encode_picture(image, a.ident);
  if (a.picture == 0) {
    about(a.out, [&] { write_file_replacing(a.out, pic); });
    std::cout << summary << "\n";
    return;
  }
  // A single digit is enough because the parser limits the number to 1 through kPictureCount: 3
  // becomes '3', which gives QUIV0003.PIC.
  const std::string name = picture_file_name(static_cast<char>('0' + a.picture));
  const std::filesystem::path folder = picture_folder(data_dir_given);
  const std::filesystem::path written =
      about((folder / name).string(), [&] { return replace_in_folder(folder, name, pic); });
  std::cout << summary << "\nwrote " << safe_text(written.string()) << "\n";
}

void info(const std::string& in) {
  const std::vector<std::uint8_t> file = about(in, [&] { return read_whole_file(in); });
  const PictureReport report = examine_picture(file);
  // The report is printed before the failure is thrown, so a damaged file is still described in
  // full on stdout.
  std::cout << safe_text(in) << ":\n" << report.text;
  if (!report.damage.empty()) throw Failure{in, "damaged: " + damage_of(report)};
}

void generate(int n, const std::string& out) {
  const std::vector<std::uint8_t> pic = encode_picture(render_picture(n), kIdent);
  about(out, [&] { write_file_replacing(out, pic); });
}

std::vector<std::uint8_t> starter_options() {
  const OPT_RECORD_LAYOUT r = starter_record();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
  // Copies the record's raw bytes, in its memory layout, into the vector before the local record
  // goes away.
  return {bytes, bytes + sizeof r};
}

// The program finds its options file whatever the case of its name: any such file counts.
bool options_file_present(const std::filesystem::path& dir) {
  std::error_code ec;
  // If the folder cannot be opened, ec is set and the loop runs zero times; the check after it
  // keeps that from passing for "no options file".
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    // toupper is undefined for negative values, which a plain char can hold for non-ASCII names,
    // hence the cast to unsigned char.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == kOptionsName) return true;
  }
  if (ec) throw Failure{dir.string(), ec.message()};
  return false;
}

void write_starter_options(const std::string& dir) {
  // Needed besides write_file_if_absent, which is given one exact spelling: on a case-sensitive
  // file system "quivelon.opt" would otherwise gain a second file beside it. Finding one counts as
  // success.
  if (options_file_present(dir)) return;
  const std::string path = (std::filesystem::path(dir) / kOptionsName).string();
  about(path, [&] { write_file_if_absent(path, starter_options()); });
}

// A CLI11 validator: an empty result accepts the text, anything else is the error message. The
// limit matches encode_picture, which throws on a longer ident.
std::string check_ident(const std::string& text) {
  return text.size() > 3 ? "an ident has at most three characters" : "";
}

// Filled by the parser and read later by the stored action. Subcommands can share in and out
// because at most one of them is accepted per run; starter-options keeps its folder in out.
struct Args {
  std::string data_dir;
  bool print_data_dir = false;
  std::string in, out;
  EncodeArgs encode;
  int palette = 1;
  int number = 1;
  std::optional<std::uint32_t> seed;
};

// The lambdas hold references to a and action, so both must outlive the parse and the action's
// run. Callbacks fire during parsing, before -C is entered, which is why they store the work
// instead of doing it.
void define(CLI::App& app, Args& a, std::function<void()>& action) {
  // One, unless --print-data-dir asks for none: checked once the line is read.
  app.require_subcommand(0, 1);
  // Before or after the subcommand's name: "quivepic -C DIR info F" or "quivepic info -C DIR F".
  app.add_option("-C,--data-dir", a.data_dir,
                 "Enter this folder first; relative paths are then taken from it");
  app.add_flag("--print-data-dir", a.print_data_dir,
               "Print the data folder (the current one, or -C's), and exit");
  app.footer("Data folder: the current one, or -C's");
  app.fallthrough();
  CLI::App* dec = app.add_subcommand("decode", "Decode a picture file to a 320x200 indexed PNG");
  dec->add_option("IN.PIC", a.in, "picture file")->required();
  dec->add_option("OUT.png", a.out, "PNG to write")->required();
  dec->add_option("--palette", a.palette, "palette 1-7 as the preview builds it (0: none)")
      ->check(CLI::Range(0, 7));
  dec->add_option("--seed", a.seed, "time of day, in ms, that palette 7 draws from");
  dec->callback([&] { action = [&] { decode(a.in, a.out, a.palette, a.seed); }; });

  CLI::App* enc = app.add_subcommand(
      "encode", "Encode any PNG as a picture file: by its luma, scaled to fit and centred");
  enc->footer(
      "The saver colours a picture through its own palette, rolling entries 16-255: a "
      "picture is taken by its luma, dark to light onto those entries; the border and "
      "transparent areas are 0. An indexed PNG too is taken so, unless --indices is given: "
      "then its indices are the screen's pixels, unscaled at the top left: 0 or 16-255, and "
      "only 0 in rows 182-199 (the colour bar's).");
  enc->add_option("IN.png", a.encode.in, "PNG to encode")->required();
  CLI::Option* out = enc->add_option("OUT.PIC", a.encode.out, "picture file to write");
  CLI::Option* picture =
      enc->add_option(
             "--picture", a.encode.picture,
             "instead of OUT.PIC: write picture N (QUIV000N.PIC) into the data folder that "
             "quiveopt and quivelon find, or into -C's")
          ->check(CLI::Range(1, kPictureCount))
          ->excludes(out);
  enc->add_flag("--indices", a.encode.indices,
                "take an indexed PNG's indices as the screen's pixels (0, 16-255)");
  enc->add_option("--ident", a.encode.ident, "identification text, up to three characters")
      ->check(check_ident);
  // The two option pointers are captured by value: they are locals of define, which has returned
  // by the time parsing calls this. Giving both options is already refused by excludes, leaving
  // the case of neither to check here.
  enc->callback([&, out, picture] {
    if (out->count() == 0 && picture->count() == 0) {
      throw CLI::RequiredError("OUT.PIC or --picture");
    }
    // An empty -C value counts as not given, just as in run_quivepic, which then enters no folder.
    action = [&] { encode(a.encode, !a.data_dir.empty()); };
  });

  CLI::App* inf = app.add_subcommand("info", "Describe a picture file and what its decode does");
  inf->add_option("IN.PIC", a.in, "picture file")->required();
  inf->callback([&] { action = [&] { info(a.in); }; });

  CLI::App* gen = app.add_subcommand("generate", "Render and encode one of the nine pictures");
  gen->add_option("N", a.number, "picture number 1-9")
      ->required()
      ->check(CLI::Range(1, kPictureCount));
  gen->add_option("OUT.PIC", a.out, "picture file to write")->required();
  gen->callback([&] { action = [&] { generate(a.number, a.out); }; });

  CLI::App* opt = app.add_subcommand(
      "starter-options", "Write DIR/QUIVELON.OPT with the starter options unless one is there");
  // Checked when it is written, after -C: a relative DIR is taken from there.
  opt->add_option("DIR", a.out, "data directory")->required();
  opt->callback([&] { action = [&] { write_starter_options(a.out); }; });
}

// CLI11's message, with the values it quotes from the command line made safe to print.
std::string usage_failure(const CLI::App*, const CLI::Error& e) {
  return usage_error("quivepic", e.what());
}

}  // namespace

int run_quivepic(int argc, const char* const* argv) {
  CLI::App app{"quivepic: the picture files of quiveopt"};
  app.name("quivepic");
  app.set_version_flag("--version", "quivepic " QUIVEPIC_VERSION);
  app.failure_message(usage_failure);
  Args args;
  std::function<void()> action;
  define(app, args, action);
  try {
    app.parse(argc, argv);
    // Thrown inside the try, so a missing subcommand is reported through the same handler as
    // CLI11's own errors.
    if (!args.print_data_dir && app.get_subcommands().empty()) {
      throw CLI::RequiredError::Subcommand(1);
    }
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    // Help and version requests also arrive as ParseError, with the Success code, and keep their
    // status of 0. CLI11's various error codes all collapse into kUsageStatus.
    return e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success) ? status : kUsageStatus;
  }
  // Must come before both the printing and the action, since each depends on the current folder.
  if (!args.data_dir.empty()) {
    if (const std::string why = enter_data_dir(args.data_dir); !why.empty()) {
      std::cerr << "quivepic: " << why << "\n";
      return kFailed;
    }
  }
  // Takes precedence over a subcommand given on the same line: its action is stored but not run.
  if (args.print_data_dir) {
    // The tool's data folder is the current one, or -C's.
    std::error_code ec;
    std::cout << safe_text(std::filesystem::current_path(ec).string()) << "\n";
    return 0;
  }
  try {
    // Never an empty function here: a line without a subcommand has either failed above or
    // returned after printing the folder.
    action();
  } catch (const Failure& f) {
    std::cerr << "quivepic: " << safe_text(f.file) << ": " << safe_text(f.reason) << "\n";
    return kFailed;
  }
  return 0;
}
