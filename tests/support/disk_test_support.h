// Shared fixture of the disk tests: an image in memory, a virtual floppy mapped to A:, and a drive
// run that opens the drive through the record parser's drive phase and hands it the image track by
// track.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "disk/drive_open.h"
#include "core/target_drive.h"
#include "records/record_parser.h"
#include "core/disk_geometry.h"
#include "core/le_bytes.h"
#include "platform/media/drives.h"
#include "platform/os/error_map.h"
#include "platform/media/medium_faults.h"
#include "platform/media/volume.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "tests/support/test_support.h"

namespace keld::testing {

// Rows of the built-in geometry table.
constexpr size_t kRow720K = 2, kRow1440K = 4, kRow2880K = 5;

// The image checksum is the standard CRC-32: zlib's serves as the reference.
inline uint32_t Crc32(const std::vector<uint8_t>& bytes, size_t count) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(count)));
}

class DiskRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRestoreState();
    floppy_ = dir_ + "/a.img";
    MapDrives("A=" + floppy_);
    gState.drive.isNtFamily = 1;
    gState.dialog.messageBuffer = messageBuffer_;
  }
  void TearDown() override {
    if (gState.drive.deviceHandle != nullptr) platform::CloseVolume(gState.drive.deviceHandle);
    std::free(gState.parser.trackBuffer);
    std::free(gState.parser.verifyBuffer);
    ResetRestoreState();
    platform::ClearMediumFaults();
    unsetenv("KELD_DRIVES");
    platform::RefreshDrives();
    // Some tests start the fixture over within one test: each start finds the folder empty.
    folder_.Empty();
  }

  static void MapDrives(const std::string& spec) {
    setenv("KELD_DRIVES", spec.c_str(), 1);
    platform::RefreshDrives();
  }

  // An image of a built-in format, filled with noise.
  void UseTableImage(size_t row) {
    Geometry g = UnpackGeometry(kGeometryTable[row]);
    // The cylinders follow from the counts (the table's own cylinder byte is not what is tested here).
    g.cylinders = static_cast<uint16_t>(TotalSectors(g) / (g.sectorsPerTrack * g.heads));
    UseGeometry(g);
  }

  void UseGeometry(const Geometry& g) {
    PackGeometry(g, gState.payload.payloadGeometry);
    std::memcpy(gState.payload.bootParameters, gState.payload.payloadGeometry, kBootParameterBytes);
    gState.parser.geometry = g;
    gState.parser.cylinderCount = g.cylinders;
    gState.payload.imageBytes = TotalSectors(g) * g.bytesPerSector;
    gState.drive.largeMedium = uint64_t{gState.payload.imageBytes} > kLargeMediumBytes ? kLargeMediumFlag : 0;
    image_.resize(gState.payload.imageBytes);
    std::mt19937 noise(7);
    for (uint8_t& b : image_) b = static_cast<uint8_t>(noise());
  }

  // A virtual floppy of `bytes` bytes, each `fill`.
  void MakeFloppy(size_t bytes, uint8_t fill = 0xE5) {
    std::vector<uint8_t> content(bytes, fill);
    WriteFile(floppy_, content);
  }
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The drive run of the record parser: open, initialise, one WriteTrack per track, release.
  // `beforeTrack` sees the index of each track before it is handed over.
  int32_t RunDrive(const std::function<void(uint32_t)>& beforeTrack = nullptr) {
    ::testing::internal::CaptureStderr();
    int32_t status = DriveRun(beforeTrack);
    if (gState.drive.driveOpened) ReleaseDrive();
    messages_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  bool Shown(uint32_t row) const { return messages_.find(Msg(row)) != std::string::npos; }

  std::vector<platform::TrackAddress> AllTracksFrom(uint32_t cylinder, uint32_t head) const {
    std::vector<platform::TrackAddress> tracks;
    for (uint32_t c = cylinder; c < gState.parser.cylinderCount; ++c)
      for (uint32_t h = (c == cylinder ? head : 0); h < gState.parser.geometry.heads; ++h) tracks.push_back({c, h});
    return tracks;
  }

  keld::testing::TemporaryFolder folder_{"keld_disk"};
  const std::string dir_ = folder_.path();
  std::string floppy_, messages_;
  char messageBuffer_[kMessageBufferBytes] = {};
  std::vector<uint8_t> image_;

 private:
  int32_t DriveRun(const std::function<void(uint32_t)>& beforeTrack) {
    gState.job.jobStatus = 0;
    if (const int32_t prepared = PrepareDiskette(); prepared != 0) {
      if (gState.job.jobStatus == 0) gState.job.jobStatus = prepared;
      return prepared;
    }
    if (gState.job.jobStatus != 0) return gState.job.jobStatus;
    const Geometry& g = gState.parser.geometry;
    const uint32_t trackBytes = uint32_t{g.sectorsPerTrack} * g.bytesPerSector;
    for (uint32_t done = 0, track = 0; done < image_.size(); done += trackBytes, ++track) {
      if (beforeTrack) beforeTrack(track);
      if (gState.job.cancelled) {
        gState.job.outcome = kStatusStopped;
        gState.job.jobStatus = kStatusStopped;
        return kStatusStopped;
      }
      size_t bytes = std::min<size_t>(trackBytes, image_.size() - done);
      std::memcpy(gState.parser.trackBuffer, image_.data() + done, bytes);
      int32_t result = WriteTrack();
      if (result != 0) {
        if (gState.job.jobStatus == 0) gState.job.jobStatus = result;
        return result;
      }
    }
    return gState.job.jobStatus;
  }
};

}  // namespace keld::testing
