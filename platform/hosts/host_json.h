// The console host's output as JSON lines (KELD_UI=json): one object a line, for scripts and other
// programs. Every object has "type"; the types and their fields are listed in the README.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

class JsonLines {
 public:
  explicit JsonLines(std::FILE* output) : output_(output) {}

  void Texts(const std::vector<std::string>& texts);       // {"type":"texts","label","message","technical"}
  void Line(const std::string& text);                       // {"type":"line","text"}: a message-list item
  void Question(const std::string& text);                   // {"type":"question","text"}: one of its two texts
  void Destination(size_t number, const std::string& name); // {"type":"destination","number","name"}
  void Note(const std::string& text);                       // {"type":"note","text"}: refusals, notes
  void Box(const std::string& title, const std::string& text);  // {"type":"box","title","text"}
  // {"type":"waiting","dialog","text","takes":[...]}: the dialog on top waits for one of those words.
  void Waiting(const std::string& dialog, const std::string& text, const std::vector<std::string>& takes);
  // {"type":"progress","phase","track","tracks","percent"}
  void Progress(const std::string& phase, uint64_t track, uint64_t tracks, uint32_t percent);
  void End(int status);                                     // {"type":"end","status"}

 private:
  void Emit(const std::string& object);

  std::FILE* output_;
};

// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text);

}  // namespace platform
