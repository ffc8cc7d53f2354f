// The rows of a csv or json table formed on several threads at once and written in
// their order by the calling thread: the rows are independent of each other, and a
// long table costs far more to form than to write.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/options.h"
#include "cli/table_writers.h"
#include "door/platform.h"

namespace cli {

// When a table's rows are formed on threads, and on how many.
struct RowThreads {
  // At most this many workers, and no more than the hardware threads the process may
  // run on beside the calling thread, which forms rows too while it waits for the
  // next block; a machine with one forms the rows on the calling thread alone.
  unsigned workers = 8;
  // Whether workers is taken as it stands, whatever the machine has.
  bool exactWorkers = false;
  // Tables of fewer rows are formed on the calling thread: starting the threads
  // would cost more than they save.
  std::uint64_t leastRows = 32768;
  // The rows of a block that a worker forms at once; 0: as many as fit in 64 KiB.
  std::uint64_t blockRows = 0;
};

// The settings for the runs that follow (tests force the threads with them).
void setRowThreads(const RowThreads& threads);
RowThreads rowThreads();

// Writes the rows of the request's table (json, or else csv) to out, after what out
// has collected and in the order writeTable gives them, each row's text as CsvWriter
// or JsonWriter writes it (the json separators included, the head and the end not),
// on the workers of os. False, with nothing written, where the writer had better
// form them on the calling thread: fewer rows than leastRows, one hardware thread
// (as in the web page, which has no other), a range whose values need more than 18
// digits, or no worker that could be started (no thread, or no memory for the
// blocks). A failed write ends the run as RawOutput does; the workers are joined on
// every way out.
bool writeRowsOnThreads(textio::Platform& os, const Request& request,
                        const std::vector<Material>& materials, bool json, RawOutput& out);

}  // namespace cli
