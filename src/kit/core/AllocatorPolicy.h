// How the process's allocator hands large blocks back to the system: settled once, at the start
// of the program (and of each test binary, which runs as the program does), before any thread.
#pragma once

namespace kit {

// Blocks of 128 KiB and more are mapped of their own and unmapped when freed, wherever they were
// allocated and freed. For the picture cache: frames are decoded on its threads and freed on the
// main thread, and left to its own rule the allocator raises that size as large blocks are freed
// and keeps them in the decoding thread's arena, so a tour of animated posters keeps hundreds of
// megabytes it no longer uses. The cost: every such block is a fresh mapping, paid in page faults
// as it is first written; code that needs blocks of that size at a steady rate (the video frame
// renderer) keeps and reuses its own. VELMORA_ALLOCATOR=system leaves the allocator's own rule
// (for the benchmark that weighs the two). False when the allocator kept its rule.
bool applyAllocatorPolicy();

} // namespace kit
