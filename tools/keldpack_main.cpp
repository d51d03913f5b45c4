// keldpack: packs a raw diskette image into a self-restoring image file, and inspects such files.
#include <CLI/CLI.hpp>

#include "tools/info_command.h"
#include "tools/pack_command.h"

int main(int argc, char** argv) {
  CLI::App app{"keldpack: makes and inspects KELD self-restoring diskette images"};
  app.require_subcommand(1);

  keldpack::PackOptions pack;
  CLI::App* packCommand = app.add_subcommand("pack", "Pack a raw diskette image into a self-restoring image file");
  packCommand->add_option("IMAGE", pack.image, "Raw diskette image (320 KB to 2.88 MB, or a larger FAT medium)")
      ->required();
  packCommand->add_option("-o,--output", pack.output, "Self-restoring image file to write")->required();
  packCommand->add_option("--label", pack.label, "Label text file (code page 437)");
  packCommand->add_option("--message", pack.message, "Message-to-user text file (code page 437)");
  packCommand->add_option("--technical", pack.technical, "Technical-data text file (code page 437)");
  packCommand->add_option("--stub", pack.stub, "keld program to copy in front (default: the keld beside keldpack)");
  packCommand->add_option("--level", pack.level,
                          "Compression level: 0 stores, 1 to 9 as gzip counts them, 10 to 12 take longer for a "
                          "smaller file (images above 16 MiB are compressed piecewise, at most at level 9)")
      ->check(CLI::Range(0, keld::kHighestLevel))
      ->capture_default_str();
  packCommand->add_option("--password", pack.password,
                          "Ask for this password before restoring (1 to 12 printable ASCII characters, letters "
                          "in either case). The image is stored through a byte substitution derived from the "
                          "password and the program: it keeps casual readers out, it is NOT encryption. The "
                          "file restores only behind the keld program it was packed with.");

  std::string infoPath;
  CLI::App* infoCommand = app.add_subcommand("info", "Show what a self-restoring image file holds");
  infoCommand->add_option("FILE", infoPath, "Self-restoring image file")->required();

  CLI11_PARSE(app, argc, argv);

  if (*packCommand) {
    pack.protect = packCommand->count("--password") > 0;
    return keldpack::RunPack(pack);
  }
  return keldpack::RunInfo(infoPath);
}
