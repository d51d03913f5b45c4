// The main dialog: start, Test only, stop, Quit, Help and the drive choice.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hosts/dialog.h"

namespace keld {

int MainDlg(platform::DialogHandle dialog, int event, int id, intptr_t param);
void FillDriveList(platform::DialogHandle dialog);

// The drive list's item that writes the image into a file instead of a diskette.
inline constexpr char kImageFileItem[] = "Image file...";
// Whether that item is selected, and the file named for it so far ("" for none); dialog thread.
bool ImageFileItemSelected(platform::DialogHandle dialog);
const std::string& ChosenImageFile();
void CenterDialog(platform::DialogHandle dialog);
void ShowHelp();

// The password check of the go-ahead: builds the table from the typed password (upper-cased here)
// and deciphers the stored marker with it. True when the two agree.
bool CheckPassword(const char* typed);

}  // namespace keld
