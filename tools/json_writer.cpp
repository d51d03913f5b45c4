// JSON output: strings escaped as RFC 8259 requires, fields indented two spaces per level.
#include "tools/json_writer.h"

#include <cstdio>

#include "platform/hosts/host_json.h"

namespace keldpack {

std::string JsonQuote(const std::string& text) { return platform::JsonString(text); }

// The first field after an opening brace gets no comma. Fields at depth 0 are indented two spaces.
// A null key writes no name, as for an element of an array.
void JsonWriter::Key(const char* key) {
  text_ += first_ ? "\n" : ",\n";
  text_.append(static_cast<size_t>(2 * (depth_ + 1)), ' ');
  if (key != nullptr) text_ += JsonQuote(key) + ": ";
  first_ = false;
}

void JsonWriter::String(const char* key, const std::string& value) {
  Key(key);
  text_ += JsonQuote(value);
}

void JsonWriter::Number(const char* key, uint64_t value) {
  Key(key);
  text_ += std::to_string(value);
}

void JsonWriter::Bool(const char* key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
}

void JsonWriter::Null(const char* key) {
  Key(key);
  text_ += "null";
}

void JsonWriter::BeginObject(const char* key) {
  Key(key);
  text_ += "{";
  // The first field inside the new object then gets no leading comma.
  first_ = true;
  ++depth_;
}

void JsonWriter::EndObject() { End('}'); }

void JsonWriter::BeginArray(const char* key) {
  Key(key);
  text_ += "[";
  first_ = true;
  ++depth_;
}

void JsonWriter::EndArray() { End(']'); }

void JsonWriter::End(char closing) {
  // The depth drops first, so the closing bracket lines up with the key that opened it.
  --depth_;
  // An empty array or object stays on its line.
  if (!first_) {
    text_ += "\n";
    text_.append(static_cast<size_t>(2 * (depth_ + 1)), ' ');
  }
  text_ += closing;
  // The closed value is itself a field of the enclosing level, so the next field there needs a
  // comma.
  first_ = false;
}

// Closes, at column zero, the outer object that the constructor opened.
std::string JsonWriter::Finish() { return text_ + "\n}\n"; }

}  // namespace keldpack
