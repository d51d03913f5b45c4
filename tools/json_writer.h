// A JSON object written field by field, for the --json reports that scripts read.
#pragma once

#include <cstdint>
#include <string>

namespace keldpack {

class JsonWriter {
 public:
  JsonWriter() { text_ = "{"; }
  void String(const char* key, const std::string& value);
  void Number(const char* key, uint64_t value);
  void Bool(const char* key, bool value);
  void Null(const char* key);
  // A nested object: its fields follow until EndObject. Inside an array the key is nullptr.
  void BeginObject(const char* key);
  void EndObject();
  // An array of objects: each begins with BeginObject(nullptr).
  void BeginArray(const char* key);
  void EndArray();
  // The whole object, ended, with a line feed.
  std::string Finish();

 private:
  void Key(const char* key);
  void End(char closing);
  std::string text_;
  bool first_ = true;
  int depth_ = 0;
};

// `text` (UTF-8) as a JSON string literal with its quotes.
std::string JsonQuote(const std::string& text);

}  // namespace keldpack
