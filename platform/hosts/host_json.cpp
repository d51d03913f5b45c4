// The JSON lines of the console host. Each object is written whole, with one fputs and a flush, so
// that a reader sees it as soon as it is there and never half of one.
#include "platform/hosts/host_json.h"

namespace platform {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// The newline is joined to the object before the single fputs, so the object and its terminator go
// out together. The flush makes the line visible to a reader at once.
void JsonLines::Emit(const std::string& object) {
  const std::string line = object + "\n";
  std::fputs(line.c_str(), output_);
  std::fflush(output_);
}

// Missing entries are written as empty strings; a one-element vector gives an empty "message" and
// "technical". Entries past the third are ignored.
void JsonLines::Texts(const std::vector<std::string>& texts) {
  const auto at = [&texts](size_t k) { return JsonString(k < texts.size() ? texts[k] : std::string()); };
  Emit("{\"type\":\"texts\",\"label\":" + at(0) + ",\"message\":" + at(1) + ",\"technical\":" + at(2) + "}");
}

void JsonLines::Line(const std::string& text) { Emit("{\"type\":\"line\",\"text\":" + JsonString(text) + "}"); }

void JsonLines::Question(const std::string& text) {
  Emit("{\"type\":\"question\",\"text\":" + JsonString(text) + "}");
}

// The number is written as bare decimal digits, not as a JSON string.
void JsonLines::Destination(size_t number, const std::string& name) {
  Emit("{\"type\":\"destination\",\"number\":" + std::to_string(number) + ",\"name\":" + JsonString(name) + "}");
}

void JsonLines::Note(const std::string& text) { Emit("{\"type\":\"note\",\"text\":" + JsonString(text) + "}"); }

void JsonLines::Box(const std::string& title, const std::string& text) {
  Emit("{\"type\":\"box\",\"title\":" + JsonString(title) + ",\"text\":" + JsonString(text) + "}");
}

// The words are joined with commas; an empty vector gives "takes":[].
void JsonLines::Waiting(const std::string& dialog, const std::string& text, const std::vector<std::string>& takes) {
  std::string list;
  for (const std::string& word : takes) list += (list.empty() ? "" : ",") + JsonString(word);
  Emit("{\"type\":\"waiting\",\"dialog\":" + JsonString(dialog) + ",\"text\":" + JsonString(text) +
       ",\"takes\":[" + list + "]}");
}

// All three counts are written as unquoted decimal numbers.
void JsonLines::Progress(const std::string& phase, uint64_t track, uint64_t tracks, uint32_t percent) {
  Emit("{\"type\":\"progress\",\"phase\":" + JsonString(phase) + ",\"track\":" + std::to_string(track) +
       ",\"tracks\":" + std::to_string(tracks) + ",\"percent\":" + std::to_string(percent) + "}");
}

// The status is written as a signed decimal number.
void JsonLines::End(int status) { Emit("{\"type\":\"end\",\"status\":" + std::to_string(status) + "}"); }

}  // namespace platform
