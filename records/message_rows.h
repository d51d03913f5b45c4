// The rows of the message table that the program shows, by what they say. The numbers are the
// interface between a payload and the program: they never change.
#pragma once

#include <cstdint>

namespace keld {

constexpr uint32_t kMsgInsertDiskette = 0;        // formatted into by the write confirmation
constexpr uint32_t kMsgWriteError = 2;            // closing message of most failures
constexpr uint32_t kMsgInterrupted = 3;           // closing message of a stopped run
constexpr uint32_t kMsgWriteProtected = 4;
constexpr uint32_t kMsgCannotOpen = 27;           // "Cannot open %s": image or print file
constexpr uint32_t kMsgCannotOpenOwnFile = 28;    // "KELD: can't open \n%s]"
constexpr uint32_t kMsgRunFromPrompt = 29;
constexpr uint32_t kMsgLabelHeading = 30;
constexpr uint32_t kMsgMessageHeading = 31;
constexpr uint32_t kMsgTechnicalHeading = 32;
constexpr uint32_t kMsgCompleted = 33;            // closing message of a successful run
constexpr uint32_t kMsgRemoveDiskette = 42;
constexpr uint32_t kMsgWorking = 46;              // the go-ahead was accepted
constexpr uint32_t kMsgInvalidPassword = 47;
constexpr uint32_t kMsgPasswordPrompt = 48;
constexpr uint32_t kMsgFormattingWhileCopying = 55;
constexpr uint32_t kMsgVolumeFull = 56;           // a short write to the image file
constexpr uint32_t kMsgNotReady = 57;
constexpr uint32_t kMsgInvalidDrive = 59;         // the drive cannot be opened again
constexpr uint32_t kMsgStopQuestion = 60;         // stop confirmation, first line
constexpr uint32_t kMsgStopConsequence = 61;      // stop confirmation, second line
constexpr uint32_t kMsgTitle = 64;                // caption of the Yes/No prompt
constexpr uint32_t kMsgChecksums = 65;            // "%s Expected/Actual CheckSums are: ..."
constexpr uint32_t kMsgImageSize = 68;            // "Image for a %lu bytes diskette"
constexpr uint32_t kMsgOpenDriveError = 69;       // "%s Open drive error =%u"
constexpr uint32_t kMsgYes = 72;
constexpr uint32_t kMsgNo = 73;
constexpr uint32_t kMsgInstruction = 74;          // captions of the main dialog: rows 74 to 83, 87
constexpr uint32_t kMsgDriveCaption = 75;
constexpr uint32_t kMsgHelpButton = 76;
constexpr uint32_t kMsgPasswordCaption = 77;
constexpr uint32_t kMsgPrintDataButton = 78;
constexpr uint32_t kMsgPrintMessageButton = 79;
constexpr uint32_t kMsgPrintLabelButton = 80;
constexpr uint32_t kMsgQuitButton = 81;
constexpr uint32_t kMsgCancelButton = 82;
constexpr uint32_t kMsgOkButton = 83;
constexpr uint32_t kMsgPrintFileCaption = 85;     // caption of the print-to-file dialog
constexpr uint32_t kMsgOwnDrive = 86;             // the target drive holds the program's own file
constexpr uint32_t kMsgTestOnlyButton = 87;
constexpr uint32_t kMsgDriveInUse = 88;
constexpr uint32_t kMsgNeedRawAccess = 89;
constexpr uint32_t kMsgImageTooLarge = 90;        // the image does not fit the diskette
constexpr uint32_t kMsgConfirmDrive = 92;         // "Are you sure you want to write to drive %c ?"
// The usage text (/H and the Help button): the rows that describe this program's options. The
// rows between them describe the DOS program's, which this one does not have.
inline constexpr uint32_t kMsgUsageRows[] = {11, 12, 13, 14, 15, 19, 20, 21, 22, 25};

// The rows of the text table, the payload's second record; its fourth is the password marker
// (layout::kPasswordMarkerRow).
constexpr uint32_t kLabelRow = 0;
constexpr uint32_t kMessageToUserRow = 1;
constexpr uint32_t kTechnicalDataRow = 2;

}  // namespace keld
