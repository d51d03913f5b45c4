// The process's table of named objects: two CreateSemaphore calls with one name reach one object,
// which lives until its last handle is closed. Each system keeps its own object behind the entry.
#pragma once

#include <string>

namespace platform {

// The part of an object the table counts; each system's object derives from it.
struct NamedObject {
  int handles = 0;
  std::string name;  // empty: unnamed, never in the table
};

// The open object called `name` with one more handle. When none is open, or `name` is null,
// `make(context)` makes one, entered under `name`; null, with nothing entered, when `make` fails.
// `make` runs under the table's lock, so that two threads asking for one name make it once.
NamedObject* OpenNamedObject(const char* name, NamedObject* (*make)(const void* context), const void* context);

// Drops one handle; the last takes the object out of the table and hands it to `destroy`, still
// under the table's lock, so that no thread can open it meanwhile.
void CloseNamedObject(NamedObject* object, void (*destroy)(NamedObject* object));

}  // namespace platform
