// The table of named objects, the same on every system.
#include "platform/os/named_objects.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Guards the table and every object's handle count; both functions hold it for their whole run.
std::mutex tableMutex;
std::map<std::string, NamedObject*>& Table() {
  // Allocated once and never destroyed, so a close that runs during static destruction still finds
  // the table.
  static auto* table = new std::map<std::string, NamedObject*>();
  return *table;
}

}  // namespace

NamedObject* OpenNamedObject(const char* name, NamedObject* (*make)(const void* context), const void* context) {
  std::lock_guard<std::mutex> lock(tableMutex);
  NamedObject* object = nullptr;
  if (name != nullptr) {
    auto it = Table().find(name);
    if (it != Table().end()) object = it->second;
  }
  if (object == nullptr) {
    object = make(context);
    if (object == nullptr) return nullptr;
    if (name != nullptr) {
      object->name = name;
      Table().insert({object->name, object});
    }
  }
  // A found object and a newly made one both gain a handle here, so the first open leaves the
  // count at 1.
  ++object->handles;
  return object;
}

void CloseNamedObject(NamedObject* object, void (*destroy)(NamedObject* object)) {
  std::lock_guard<std::mutex> lock(tableMutex);
  if (--object->handles > 0) return;
  if (!object->name.empty()) Table().erase(Table().find(object->name));
  destroy(object);
}

}  // namespace platform
