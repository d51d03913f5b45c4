// RestoreState: the one process-wide record shared by the entry, the restore job, the parser,
// the disk code and the dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "core/payload_format.h"
#include "core/disk_geometry.h"

namespace platform {
struct Dialog;
class ReplacingFile;
class Semaphore;
class Volume;
class Vwin32Device;
}  // namespace platform

namespace keld {

constexpr size_t kMessageBufferBytes = 32765;
constexpr size_t kInputBufferBytes = 8192;
// The platform's path length (Linux's PATH_MAX less its NUL): a deep folder must not cut the path.
constexpr size_t kModulePathChars = 4095;
constexpr size_t kDeviceParamsBytes = 296;  // the DOS DEVICEPARAMS record of the 9x family
constexpr size_t kDiskIoPacketBytes = 10;   // the DOS DISKIO packet of absolute sector requests

// A table of NUL-terminated texts: one block holding the record body and an array of pointers into it.
struct TextTable {
  char** entries = nullptr;
  char* body = nullptr;
  uint32_t count = 0;
  uint32_t bodyBytes = 0;
};

// Fields that two threads touch are atomics; the rest belongs to one thread at a time, handed over
// through the three semaphores, each created with count 0 and maximum 1:
//   "DialogSemaphore"  created by the entry before it starts the worker; released by the parser once
//                      the message table is whole, or by the restore job when it ends before that;
//                      the entry waits on it (10 s, then in steps of 1 s) before it creates the dialog.
//   "DialogInit"       created by the parser after the message table; released by the dialog at the
//                      end of its initialisation; the parser waits at most 10 s on it.
//   "ThreadSem"        created by the restore job before it opens its own file; released by the
//                      dialog when OK or Test only is accepted; the parser waits on it without limit.
// None is closed during the run: a release that comes late still finds its semaphore.
struct RestoreState {
  // Options (command line).
  char targetDrive[8] = {'a', ':', 0, 0, 0, 0, 0, 0};
  int driveFromCommandLine = 0;
  int helpRequested = 0;
  std::atomic<int> forceFormat{0};
  int quickStart = 0;
  int quitDelaySeconds = 5;
  int integrityCheck = 0;  // /I: decode and check the payload, no dialog, nothing written
  const char* imageFileName = nullptr;
  // The image file of /D=: a temporary file beside the target, put in its place only when the
  // image is whole and its checksum matches. Empty with imageFileName set: the file is refused.
  platform::ReplacingFile* imageFile = nullptr;
  int imageFileProblem = 0;  // why imageFileName cannot be written (ImageFileProblem)
  char imageFileReason[256] = {};  // the system's words for it, when it gave any

  // Platform.
  int isNtFamily = 0;
  std::atomic<platform::Dialog*> dialogWindow{nullptr};

  // Status.
  // The status that ended the run, 0 while none has; the exit code is jobStatus OR cancelled.
  // Set by the restore job, the parser (cleared at each block it takes) and the track writer.
  std::atomic<int32_t> jobStatus{0};
  // The result of the last low-level step (header, drive opening, one track, the decompressor),
  // written by each of them; the restore job and the parser read it right after the step.
  std::atomic<int32_t> lastResult{0};
  // Picks the closing message: 0 success, anything else failure. The decompressor stores every
  // parser result in it, the restore job its own failures, the dialog 1 when the user stops.
  std::atomic<int32_t> outcome{0};
  // The parser's last result as the decompressor keeps it (non-zero stops decoding); written by
  // the decompressor only, taken into outcome by the restore job when outcome is still 0.
  std::atomic<int32_t> stopCode{0};
  std::atomic<int> cancelled{0};
  std::atomic<int> jobRunning{0};
  std::atomic<int> jobEnded{0};  // the restore job has left its thread (early failures included)
  std::atomic<int> goAheadGiven{0};  // the dialog released the job to write, convert or test
  std::atomic<int> runClosed{0};     // the closing message is chosen: a stop no longer changes it
  std::atomic<int> runSettled{0};    // after runClosed: the image file is in place or dropped

  // Mode.
  std::atomic<int> testOnly{0};
  std::atomic<int> passwordProtected{0};
  std::atomic<int> driveOpened{0};
  std::atomic<int32_t> largeMedium{0};

  // Checksum.
  int hasStoredChecksum = 0;
  uint32_t storedChecksum = 0;
  uint32_t runningChecksum = 0;
  int checksumComplete = 0;

  // Geometry.
  uint8_t payloadGeometry[kDiskGeometryBytes] = {};
  Geometry geometry;
  uint8_t bootParameters[kBootParameterBytes] = {};
  uint32_t imageBytes = 0;
  uint16_t cylinderCount = 0;
  uint16_t currentCylinder = 0;
  uint16_t currentHead = 0;

  // Buffers.
  char* messageBuffer = nullptr;
  uint8_t* inputBuffer = nullptr;
  uint8_t* trackBuffer = nullptr;
  uint8_t* verifyBuffer = nullptr;
  uint16_t trackBytes = 0;

  // Payload.
  char modulePath[kModulePathChars + 1] = {};
  std::FILE* payloadFile = nullptr;
  uint16_t payloadMagic = 0;
  int32_t compressedRemaining = 0;

  // Tables.
  TextTable messageTable;
  TextTable textTable;
  std::atomic<int> messageTableReady{0};  // the message table is whole and "DialogInit" exists

  // Parser.
  // Where the record stream stands, as the restorer follows it; the stream's own position between
  // deliveries is the record parser's.
  uint8_t parseState = kParseTag;
  uint32_t trackFilled = 0;
  uint16_t trackSectors = 0;
  uint32_t sectorsRemaining = 0;
  uint32_t totalSectors = 0;
  int imageComplete = 0;        // the last track has been handed on

  // Track writer and drive.
  uint16_t sectorsThisTrack = 0;
  uint32_t sectorsUnwritten = 0;  // image sectors not yet written (both families' track writers)
  platform::Volume* deviceHandle = nullptr;
  platform::Vwin32Device* vwin32Handle = nullptr;
  int useDosSectorIo = 0;
  uint8_t* bootBuffer = nullptr;
  int paramsChanged = 0;
  uint8_t deviceParams[kDeviceParamsBytes] = {};       // the block of the 9x parameter requests
  uint8_t savedDeviceParams[kDeviceParamsBytes] = {};  // the drive's, restored at the release
  uint8_t deviceBpb[kBootParameterBytes] = {};         // the BPB of the last get request
  uint8_t diskIoPacket[kDiskIoPacketBytes] = {};

  // Dialog.
  std::atomic<uint16_t> progressPercent{0};
  std::atomic<char> progressColour{'W'};

  // Hand-over.
  platform::Semaphore* dialogSemaphore = nullptr;
  platform::Semaphore* dialogInit = nullptr;
  platform::Semaphore* threadSem = nullptr;
};

// The record of this process. Tests reset it with ResetRestoreState between cases.
extern RestoreState gState;
void ResetRestoreState();

}  // namespace keld
