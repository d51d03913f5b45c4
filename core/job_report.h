// How the code below the dialog tells the user and the dialog what happens: lines for the message
// list, the progress band, the run's changes of state, and the work that may still change the
// dialogs without the user. The dialog layer (ui/) implements it; nothing below it knows who shows
// what, or whether anyone does.
#pragma once

#include <cstdint>

namespace keld {

// The band's colour says which operation it shows.
constexpr char kColourFormat = 'F';
constexpr char kColourWrite = 'W';
constexpr char kColourError = 'E';
constexpr char kColourRepaint = 0;  // the dialog's own repaint: the colour last drawn

// Where the restore job stands, as the dialog reacts to it. Reported by the job's thread, in this
// order; a run that fails stops at any of them and reports kJobEnded.
enum JobState : int {
  kJobDialogReady,     // the dialog has initialised (or was not waited for longer): texts may follow
  kJobTextsReady,      // the text table is whole: the texts can be printed, Help used
  kJobPasswordNeeded,  // the image is protected: the password field is wanted
  kJobGoAheadNeeded,   // nothing more happens until OK or Test only is accepted
  kJobEnded,           // the job has said its closing words and is leaving its thread
};

// One line (code page 437; line feeds left out, cut at 255 characters).
void ReportLine(const char* text);
// One line per line of a text (code page 437).
void ReportLines(const char* text);
// The band: `done` of `total` in the operation's colour.
void ReportProgress(uint32_t done, uint32_t total, char colour);
// The restore job's state changes, reported on its thread.
void ReportJobState(JobState state);
// Work besides the restore job (a print request, a document on its way to the printer) that may
// still change the dialogs: begun where it is started, ended by the thread that did it, after
// everything it showed.
void ReportWorkBegins();
void ReportWorkEnds();

}  // namespace keld
