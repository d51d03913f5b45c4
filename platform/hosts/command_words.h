// The words of the console host and what each does, handed in by the program: the platform itself
// knows none of the program's dialogs or controls.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class CommandAction {
  kPress,   // presses `control` of the top dialog once it is enabled and shown
  kEscape,  // the cancel command (Escape) of whatever dialog is on top
  kSelect,  // drop-down `control`: the item the argument names ("drive X:")
  kType,    // edit `control`: the argument becomes its text; a masked entry asks without echo
  kChoose,  // drop-down `control`: an item by its number from 1, its name, or "file" (the file port)
  kNumber,  // `control` takes the argument, a whole number from 1
  kListDrives,  // lists the drive map, marking the item selected in drop-down `control` if shown
  kNameFile,    // drop-down `control`: selects the vocabulary's file item, the argument its file's name
};

struct CommandWord {
  const char* word;      // may hold a space ("print label"); matched without regard to case
  CommandAction action;
  int dialog;            // the resource id of the dialog it acts on; 0: whichever dialog is on top
  int control;
  int flags;             // kOpensDialog, kSecret
};

// A dialog the console can name: its prompt ("keld print>") and what it waits for, in words.
struct ConsoleDialog {
  int resource;
  const char* name;  // "" for the main dialog, whose prompt is plain "keld>"
  // One sentence: what the dialog waits for now and which words answer it (on the dialog thread).
  std::string (*waitingFor)();
};

// A press that starts something which may open a dialog a moment later (on another thread): the
// commands after it wait for that dialog, or until the program is idle again.
constexpr int kOpensDialog = 1;
// On a terminal, the word alone asks for its argument without echo.
constexpr int kSecret = 2;
// A stop: when its control cannot be used there is nothing to stop, and the word is dropped with a
// note instead of being refused (the words after it still act).
constexpr int kStop = 4;

struct ConsoleVocabulary {
  const CommandWord* words;
  size_t wordCount;
  int messageList;        // list box whose items are printed as they are appended
  int questionDialog;     // its two texts are printed as "? text"; it takes nothing but answers
  int questionTexts[2];
  int questionNo;         // the answer given when the input has ended
  int mainDialog;         // where Quit is pressed at the end of the input
  int quit;
  const ConsoleDialog* dialogs;
  size_t dialogCount;
  const char* fileItem;   // the drop-down item that asks for the name of a file to write (kNameFile)
};

// Kept by pointer: the vocabulary must outlive the dialogs.
void SetConsoleVocabulary(const ConsoleVocabulary* vocabulary);
const ConsoleVocabulary* CurrentConsoleVocabulary();

}  // namespace platform
