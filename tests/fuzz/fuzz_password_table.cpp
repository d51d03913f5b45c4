// Fuzz harness: the password substitution table over any program bytes and password, and the
// check of a typed password against any text table's marker.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/restore_state.h"
#include "payload/substitution_table.h"
#include "ui/main_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  keld::ResetRestoreState();
  // 13 bytes of password, then a marker text, then the program's bytes.
  char password[14] = {};
  std::memcpy(password, data, 13);
  const size_t markerBytes = data[13] % 20;
  if (size < 14 + markerBytes) return 0;
  const uint8_t* marker = data + 14;
  const uint8_t* program = marker + markerBytes;
  const size_t programBytes = size - 14 - markerBytes;
  const uint32_t payloadOffset = static_cast<uint32_t>(programBytes);
  uint8_t table[keld::kSubstitutionEntries];
  keld::DeriveSubstitutionTable(
      password, payloadOffset,
      [&](uint32_t position) -> int { return position < programBytes ? program[position] : -1; }, table);

  // The text table as the parser leaves it: four texts, the last the marker as the record holds it.
  keld::TextTable& texts = keld::gState.parser.textTable;
  texts.bodyBytes = static_cast<uint32_t>(3 + markerBytes + 1);
  texts.body = static_cast<char*>(std::calloc(texts.bodyBytes + 1, 1));
  std::memcpy(texts.body + 3, marker, markerBytes);
  texts.count = 4;
  char* entries[4] = {texts.body, texts.body + 1, texts.body + 2, texts.body + 3};
  texts.entries = entries;
  keld::gState.parser.passwordProtected = 1;
  keld::CheckPassword(password);
  std::free(texts.body);
  texts = keld::TextTable{};
  return 0;
}
