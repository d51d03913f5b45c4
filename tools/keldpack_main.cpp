// keldpack: packs a raw diskette image into a self-restoring image file, and inspects, verifies and
// unpacks such files. Exit status: 0 success, 1 refused or failed, 2 a command line it cannot use.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/program_version.h"
#include "platform/os/standard_streams.h"
#include "tools/compare_command.h"
#include "tools/extract_command.h"
#include "tools/info_command.h"
#include "tools/input_files.h"
#include "tools/list_command.h"
#include "tools/pack_command.h"

namespace {

// The status for a command line that cannot be used, as the footer states.
constexpr int kUsageStatus = 2;

const char kFooter[] =
    "Exit status: 0 success; 1 refused, damaged or failed; 2 a command line keldpack cannot use.\n"
    "See keldpack(1) for the details.";

// "0" to "12", or "max".
std::string LevelProblem(std::string& word) {
  // An empty string accepts the word, as a CLI11 validator requires. "max" is accepted before any
  // number is parsed.
  if (word == "max") return {};
  char* end = nullptr;
  const long level = std::strtol(word.c_str(), &end, 10);
  // `end` must reach the end of the word. For example, "9x" stops at 'x' and is refused, and an
  // empty word is refused before that.
  if (word.empty() || *end != '\0' || level < 0 || level > keld::kHighestLevel) {
    return "the level is 0 to " + std::to_string(keld::kHighestLevel) + ", or max";
  }
  return {};
}

// CLI11 takes an unknown first word for a missing command; what is wrong is said here instead.
// Returns -1 when the first word is one CLI11 should parse.
int RefuseFirstWord(const CLI::App& app, int argc, char** argv) {
  std::string commands;
  bool known = false;
  const std::string first = argc > 1 ? argv[1] : "";
  // Gathers the names of all commands, both for the messages and to recognise the first word.
  for (const CLI::App* command : app.get_subcommands(std::function<bool(const CLI::App*)>())) {
    commands += (commands.empty() ? "" : ", ") + command->get_name();
    if (command->get_name() == first) known = true;
  }
  // Help and version flags are left to CLI11, which handles them before any command.
  if (known || first == "-h" || first == "--help" || first == "--version") return -1;
  // No word at all was given.
  if (argc < 2) {
    std::fprintf(stderr, "keldpack: name a command: %s (keldpack help shows them)\n", commands.c_str());
  } else if (first[0] == '-') {
    std::fprintf(stderr, "keldpack: no option %s; before a command only --help and --version are known\n",
                 first.c_str());
  } else {
    std::fprintf(stderr, "keldpack: no command '%s'; the commands are %s\n", first.c_str(), commands.c_str());
  }
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be taken by an output file.
  platform::EnsureStandardStreams();
  CLI::App app{"keldpack: makes, inspects and unpacks KELD self-restoring diskette images"};
  app.set_version_flag("--version", std::string("keldpack ") + keld::kProgramVersion);
  app.footer(kFooter);
  // Exactly one command. Without one, parsing fails with the usage status.
  app.require_subcommand(1);

  keldpack::PackOptions pack;
  CLI::App* packCommand = app.add_subcommand("pack", "Pack a raw diskette image into a self-restoring image file");
  packCommand->add_option("IMAGE", pack.image,
                          "Raw diskette image (320 KB to 2.88 MB, or a larger FAT medium), a diskette drive "
                          "(/dev/fd0, a removable block device) or a drive word (a:, see KELD_DRIVES)")
      ->required();
  packCommand->add_option("-o,--output", pack.output, "Self-restoring image file to write")->required();
  packCommand->add_option("--label", pack.label, "Label text file (UTF-8, or code page 437)");
  packCommand->add_option("--message", pack.message, "Message-to-user text file (UTF-8, or code page 437)");
  packCommand->add_option("--technical", pack.technical, "Technical-data text file (UTF-8, or code page 437)");
  packCommand->add_option("--stub", pack.stub,
                          "keld program to copy in front (default: the installed or neighbouring keld)");
  // Kept as text so "max" can be given. It starts as the default level, which the help shows.
  std::string levelWord = std::to_string(keld::kDefaultLevel);
  packCommand->add_option("--system", pack.system,
                          "linux or windows: the system the file runs on, and so the program in front of the "
                          "payload (keld or keld.exe); an output name ending in .exe chooses windows")
      ->check(CLI::IsMember({"linux", "windows"}, CLI::ignore_case));
  packCommand->add_option("--level", levelWord,
                          "Compression level: 0 stores, 1 to 9 as gzip counts them, 10 to 12 take longer for a "
                          "smaller file, max the smallest (zopfli; a minute or more for a 1.44 MB diskette). "
                          "Images above 16 MiB are compressed piecewise, at most at level 9")
      ->check(CLI::Validator(LevelProblem, "0-12|max"))
      ->capture_default_str();
  packCommand->add_option("--pad-to", pack.padToKilobytes,
                          "Fill a shorter image up to this diskette size with F6h; the size in KB: 160, 180, "
                          "320, 360, 720, 1200, 1440, 1680 or 2880");
  packCommand->add_option("--password", pack.password,
                          "Ask for this password before restoring (1 to 12 printable ASCII characters, letters "
                          "in either case). The image is stored through a byte substitution derived from the "
                          "password and the program: it keeps casual readers out, it is NOT encryption. The "
                          "file restores only behind the keld program it was packed with.");
  packCommand->add_flag("-f,--force", pack.force, "Replace an existing output file");
  packCommand->add_flag("--allow-bad-sectors", pack.allowBadSectors,
                        "Reading a drive: fill unreadable sectors with F6h (listed in the technical text) "
                        "instead of failing");

  keldpack::InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "Show what a self-restoring image file holds");
  infoCommand->add_option("FILE", info.path, "Self-restoring image file")->required();
  infoCommand->add_flag("--json", info.json, "The report as one JSON object");
  infoCommand->add_flag("--verify", info.verify, "Decode and check the whole image too (as verify does)");
  infoCommand->add_option("--password", info.password, "The password of a protected image (to check its CRC-32)");

  keldpack::InfoOptions verify;
  // Verify runs RunInfo with full decoding and a one-line result for each file.
  verify.verify = true;
  verify.brief = true;
  std::vector<std::string> verifyFiles;
  CLI::App* verifyCommand =
      app.add_subcommand("verify", "Decode self-restoring image files whole and check their checksums and records");
  verifyCommand->add_option("FILE", verifyFiles, "Self-restoring image files; one line each")->required();
  verifyCommand->add_flag("--json", verify.json, "The report as one JSON object");
  verifyCommand->add_option("--password", verify.password, "The password of a protected image");

  keldpack::ExtractOptions extract;
  CLI::App* extractCommand =
      app.add_subcommand("extract", "Write the diskette image (and its texts) out of a self-restoring image file");
  extractCommand->add_option("FILE", extract.file, "Self-restoring image file")->required();
  extractCommand->add_option("-o,--output", extract.output, "Raw image file to write")->required();
  extractCommand->add_option("--texts", extract.textsDir,
                             "Folder for label.txt, message.txt and technical.txt (UTF-8)");
  extractCommand->add_option("--password", extract.password, "The password of a protected image");
  extractCommand->add_flag("-f,--force", extract.force, "Replace existing output files");

  keldpack::CompareOptions compare;
  CLI::App* compareCommand = app.add_subcommand(
      "compare", "Check a diskette (or an image file) sector by sector against a self-restoring image file");
  compareCommand->add_option("FILE", compare.file, "Self-restoring image file")->required();
  compareCommand->add_option("SOURCE", compare.source,
                             "Diskette drive (/dev/fd0, a removable block device, a drive word such as a:) or "
                             "image file; only read")
      ->required();
  compareCommand->add_flag("--json", compare.json, "The report as one JSON object");
  compareCommand->add_option("--password", compare.password, "The password of a protected image");

  keldpack::ListOptions list;
  CLI::App* listCommand =
      app.add_subcommand("list", "List the files on the diskette image (FAT12 or FAT16) of a self-restoring file");
  listCommand->add_option("FILE", list.file, "Self-restoring image file, or a plain diskette image")->required();
  listCommand->add_flag("--json", list.json, "The listing as one JSON object");
  listCommand->add_option("--password", list.password, "The password of a protected image");

  std::string helpTopic;
  CLI::App* helpCommand = app.add_subcommand("help", "Show the help of keldpack or of one command");
  helpCommand->add_option("COMMAND", helpTopic, "pack, info, verify, extract, compare or list");

  // Runs before parsing, so CLI11 never reports an unknown first word as a missing command.
  const int refused = RefuseFirstWord(app, argc, argv);
  if (refused >= 0) return refused;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // `exit` prints the message. Help and version give 0, and every other parse error maps to 2.
    const int status = app.exit(e);
    return status == 0 ? 0 : kUsageStatus;
  }

  if (*helpCommand) {
    // Without a topic, the help shown is the one for keldpack itself.
    if (helpTopic.empty()) {
      // app.help() would show the help of the command given, which is help itself.
      std::fputs(app.get_formatter()->make_help(&app, "keldpack", CLI::AppFormatMode::Normal).c_str(), stdout);
      return 0;
    }
    for (CLI::App* command : {packCommand, infoCommand, verifyCommand, extractCommand, compareCommand, listCommand}) {
      if (command->get_name() == helpTopic) {
        std::fputs(command->help().c_str(), stdout);
        return 0;
      }
    }
    // An unknown topic is a usage error.
    std::fprintf(stderr, "keldpack: no command '%s'; the commands are pack, info, verify, extract, compare, list\n", helpTopic.c_str());
    return kUsageStatus;
  }
  // These read FILE through the restorer's reader, whose open would wait for a writer on a pipe.
  std::vector<const std::string*> files{&info.path, &extract.file, &compare.file, &list.file};
  // The pointers stay valid because `verifyFiles` is not changed after this.
  for (const std::string& file : verifyFiles) files.push_back(&file);
  for (const std::string* file : files) {
    std::string error;
    if (keldpack::IsPipe(*file, &error)) {
      std::fprintf(stderr, "keldpack: %s\n", error.c_str());
      return 1;
    }
  }
  if (*packCommand) {
    // Counting the option rather than testing the text means a password given as an empty string
    // still counts as given.
    pack.protect = packCommand->count("--password") > 0;
    // `stoi` sees only a word that LevelProblem accepted, so it cannot fail here.
    pack.level = levelWord == "max" ? keld::kMaxLevel : std::stoi(levelWord);
    return keldpack::RunPack(pack);
  }
  if (*infoCommand) {
    info.hasPassword = infoCommand->count("--password") > 0;
    return keldpack::RunInfo(info);
  }
  if (*verifyCommand) {
    verify.hasPassword = verifyCommand->count("--password") > 0;
    return keldpack::RunVerify(verify, verifyFiles);
  }
  if (*compareCommand) {
    compare.hasPassword = compareCommand->count("--password") > 0;
    return keldpack::RunCompare(compare);
  }
  if (*listCommand) {
    list.hasPassword = listCommand->count("--password") > 0;
    return keldpack::RunList(list);
  }
  // One command was required and help has returned, so extract is the only one left.
  extract.hasPassword = extractCommand->count("--password") > 0;
  return keldpack::RunExtract(extract);
}
