#pragma once
// SQLite's file system with the injected write faults of platform/fs/write_faults.h: every write,
// truncation and sync of a database or journal file first asks WriteFails(), and fails as on a full
// disk when told to (temporary files are not counted). Databases opened while a fault is armed use
// it; everything else goes straight to SQLite's own.

namespace p2q {

// The name of that file system, registered with SQLite on first use (never as the default).
const char* FaultVfsName();

}  // namespace p2q
