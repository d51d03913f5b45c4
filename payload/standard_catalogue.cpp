// The standard message catalogue: the 110 numbered texts that every payload's message table carries.
//
// The row numbers are the interface between a payload and the program, so rows are never moved or
// dropped; unused rows stay as empty texts. Rows 5 to 10 hold code page 437 bytes (the degree sign
// and the banner box, 51 characters wide), written as escapes so that the source stays ASCII.
#include "payload/standard_catalogue.h"

namespace keld {

namespace {

// Each row's number comes from its position in this list, not from the label comment beside it, so
// inserting or removing a line renumbers every row after it. Rows 0 to 92 are the
// kMinimumMessageRows that every payload holds; rows from 93 on are ones a payload may lack, and
// the restorer then falls back to these texts. Texts with %s, %lu, %c, %u or %08lX read as
// printf-style formats, so the kind and order of their placeholders decide what must go with them;
// change a placeholder only together with its use.
const char* const kStandardRows[kStandardCatalogueRows] = {
    /*   0 */ "\nInsert a diskette in drive %s and press enter or type another letter or ESCape\n",
    /*   1 */ "Will not process a not removable media",
    /*   2 */ "Write error, be sure the diskette is not write protected",
    /*   3 */ "The operation was interrupted",
    /*   4 */ "Write error, diskette is write protected.",
    /*   5 */ "The system returns the error n\xF8 ",
    /*   6 */ "\n\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n",
    /*   7 */ "\xBA            -- KELD   Version 4.31 --            \xBA\n",
    /*   8 */ "\xBA            Made by the KELD project             \xBA\n",
    /*   9 */ "\xBAWindows and DOS Self restorable diskette image   \xBA\n",
    /*  10 */ "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n",
    /*  11 */ " - Usage:\n  KELDFILE[.exe] [d:] [/F] ...\n",
    /*  12 */ "where:\n  KELDFILE is the name of the KELD file\n",
    /*  13 */ "  d: is the target diskette drive (A: if omitted) \n",
    /*  14 */ "  /F or -F to force target formatting\n  /D=filename.img convert KELD to image file\n",
    /*  15 */ "  /H or -H to display this message\n  /I check file integrity\n",
    /*  16 */ "  /PLn  Print label      (n = 1 to 3 for lpt1 to lpt3)\n  or /PLf=PrtFile for printing to file\n",
    /*  17 */ "  /PRn  Print references (if n is omitted, lpt1 is assumed)\n  or /PRf=PrtFile for printing to file\n",
    /*  18 */ "  /PMn  Print message    (no prompt if n is present)\n  or /PMf=PrtFile for printing to file\n",
    /*  19 */ "  /Q or -q starts operation without pressing OK",
    /*  20 */ "  /Tn Terminates the program at end without pressing Quit",
    /*  21 */ "    n is the delay in second. T0 does not quit.",
    /*  22 */ "KELD- Self Restorable Diskette Image\n",
    /*  23 */ "  /Q or -q suppress percent display\n",
    /*  24 */ "",
    /*  25 */ "KELD is made by the KELD project.",
    /*  26 */ "You are running a DOS programs under Windows NT/2K/XP\ndo not ignore system error messages and stop the program\nif such message occures.\nUse a FORMATTED Diskette",
    /*  27 */ "Cannot open %s",
    /*  28 */ "KELD: can't open \n%s]",
    /*  29 */ "KELD: please, run the file from a command prompt",
    /*  30 */ "Label text : ==================================================",
    /*  31 */ "Message to user text : ========================================",
    /*  32 */ "Technical data text : =========================================",
    /*  33 */ "The operation completed with no error.",
    /*  34 */ "\nYou may need to format the diskette before using it\n",
    /*  35 */ "lpt1",
    /*  36 */ "lpt2",
    /*  37 */ "lpt3",
    /*  38 */ "\nMessage printing",
    /*  39 */ "\nReference printing",
    /*  40 */ "\nLabel printing",
    /*  41 */ "\nPlease, be sure your printer is ready on parallel port 1\nOr type 2 or 3 for Lpt2 or Lpt3 or B to bypass printing\nType P to print: \n",
    /*  42 */ "Now you MUST REMOVE the diskette from the drive.",
    /*  43 */ "\nInvalid password, please re-enter or press Control-C to abort\n",
    /*  44 */ "KELD: can't open %s\n",
    /*  45 */ "\nPrinter not ready\n",
    /*  46 */ "\nWorking... This may take some time",
    /*  47 */ "\nInvalid password, please re-enter\n",
    /*  48 */ "\nThis file is password protected, please enter the password:",
    /*  49 */ "\n%s %s\n",
    /*  50 */ "\n%s Do you want to replace it (Y / N) ?    ",
    /*  51 */ "\n%s Output file:\n%s [%s] already exists.",
    /*  52 */ "Enter file name to print to:",
    /*  53 */ "\n%s %s",
    /*  54 */ "Error formatting the output diskette",
    /*  55 */ "Formatting while copying",
    /*  56 */ "Output volume full, aborting.",
    /*  57 */ "The diskette is not ready.",
    /*  58 */ "The diskette drive letter is not current, use only primary address.",
    /*  59 */ "Invalid Drive address",
    /*  60 */ "KELD    Are you sure you want to stop diskette writing .",
    /*  61 */ "The diskette will not be useable",
    /*  62 */ "The output file already exists",
    /*  63 */ "Do you want to replace it ?",
    /*  64 */ "KELD - the KELD project",
    /*  65 */ "\n%s Expected/Actual CheckSums are:X\"%08lX\",X\"%08lX\"",
    /*  66 */ "KELD: can't open %s\n \\007",
    /*  67 */ " percent copied",
    /*  68 */ "Image for a %lu bytes diskette",
    /*  69 */ "%s Open drive error =%u",
    /*  70 */ " or error during operation.",
    /*  71 */ "\nImage for a %lu bytes diskette",
    /*  72 */ "Yes",
    /*  73 */ "No",
    /*  74 */ "Put a diskette in drive and press Ok (diskette will be ERASED)",
    /*  75 */ "Drive",
    /*  76 */ "&Help",
    /*  77 */ "Password",
    /*  78 */ "Print &data",
    /*  79 */ "Print &message",
    /*  80 */ "Print &label",
    /*  81 */ "&Quit",
    /*  82 */ "&Cancel",
    /*  83 */ "&Ok",
    /*  84 */ "Y/N",
    /*  85 */ "Enter file name to print to:",
    /*  86 */ "KELD cannot write on the source file diskette.",
    /*  87 */ "Test &only",
    /*  88 */ "Your diskette is locked by another program or is in use in a session. Be sure to disable Norton Antivirus Autocheck / diskette check option before running this program !",
    /*  89 */ "Restart the program with Administrator rights.",
    /*  90 */ "Incompatible image file and diskette size",
    /*  91 */ "Unsupported operation",
    /*  92 */ "Are you sure you want to write to drive %c ?",
    /*  93 */ "",
    /*  94 */ "",
    /*  95 */ "",
    /*  96 */ "",
    /*  97 */ "",
    /*  98 */ "",
    /*  99 */ "Print operation",
    /* 100 */ "Printer selection:",
    /* 101 */ "P~rint to file",
    /* 102 */ "~Preferences",
    /* 103 */ "Number of copies",
    /* 104 */ "Prin~t",
    /* 105 */ "~Cancel",
    /* 106 */ "",
    /* 107 */ "",
    /* 108 */ "",
    /* 109 */ "",
};

}  // namespace

// Bounds-checked: any row from kStandardCatalogueRows up gives the empty literal instead of a read
// past the array, so the result can be printed without a check. An empty result does not mean out
// of range, though: rows 24, 93 to 98 and 106 to 109 are empty as well.
const char* StandardMessage(uint32_t row) {
  return row < kStandardCatalogueRows ? kStandardRows[row] : "";
}

// Rows are laid end to end, each closed by one NUL, so row N is found by skipping N NULs from the
// start. That is why unused rows stay as empty texts: each still adds its single NUL and keeps the
// rows after it in place. The size is the sum of the row lengths plus 110, and rows 93 to 98 show
// up as six NULs in a row.
std::string StandardCatalogueBody() {
  std::string body;
  // The range-for walks the whole array in row order, row 0 first, so the order of the body is the
  // row numbering.
  for (const char* row : kStandardRows) {
    // Appending a const char* copies up to its first NUL. An embedded \0 in a literal would cut
    // that row short at that point, though the separator below still keeps the later rows in
    // place.
    body += row;
    // This is a char, not the string "\0": that literal reads as empty, so appending it would add
    // nothing and every row would run into the next.
    body += '\0';
  }
  // std::string keeps the embedded NULs, so the record body's length is .size(); the length of
  // .c_str() stops at row 0.
  return body;
}

}  // namespace keld
