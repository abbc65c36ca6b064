#pragma once
// The heap in large pages. An import keeps hundreds of thousands of small records, lines and keys
// on the heap: in small (4 KB) pages every first touch of a page costs a page fault, and looking
// them up misses the processor's address cache again and again. Where the system has large pages
// (2 MB) and the C library grows its heap at the program break, the heap takes a large room the
// first time it grows, marked for large pages before any of it is touched; blocks of up to 32 MB
// come from that room too, rather than from mappings of their own in small pages, taken and given
// back one by one. The room is address space only: memory is taken as it is used.

namespace p2q {

// Called first thing in main, before any other thread starts. Does nothing where the system or the
// C library has no such thing (Windows among them), and nothing when called again.
void GrowHeapInLargePages();

// The same for the calling thread's own heap, for a thread that builds much on the heap (the rule
// library made ready beside the import): the C library gives such a thread a heap of its own and
// grows it a page at a time, a system call each, which cost that thread a fifth of its time. Takes
// a room of a few tens of megabytes at once, marked for large pages. Does nothing where
// GrowHeapInLargePages does nothing.
void GrowThreadHeapInLargePages();

}  // namespace p2q
