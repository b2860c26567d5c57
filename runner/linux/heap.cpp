// The allocator's settings, read by jemalloc when the process starts.
//
// Loading the data folder touches about a hundred megabytes of memory the process never used
// before (parsed documents, then the records). With 4 KiB pages that is tens of thousands of page
// faults, which cost more than reading and parsing everything, and the first load of the day is
// the one the staff wait for. On huge pages the same load takes a few hundred faults.
// One arena: the threads that read the documents in parallel fill the same huge pages instead of
// each starting its own, which would be cleared by the system and mostly left empty.
// Huge pages are only asked for: where the system gives none, the settings change nothing.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:always,narenas:1";
}
