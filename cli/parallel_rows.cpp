#include "cli/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "calc/calculation.h"

namespace cli {

namespace {

RowThreads settings;

// What the workers read and none of them changes: the rows and how each is formed.
struct Table {
  const Request& request;
  const std::vector<Material>& materials;
  bool json = false;
  std::vector<std::string> leads;  // each material's, as RowLead gives it
  std::optional<DecimalRange::Floats> range;
  std::uint64_t temperatures = 0;  // the rows of each material
  std::uint64_t rows = 0;

  float temperatureAt(std::uint64_t index) const {
    return range ? range->at(index) : request.maxTemperatures.values[index];
  }
};

// A block's place in the ring of blocks in flight.
struct Slot {
  // 1 + the number of the block whose text stands in the slot; 0 before the first.
  // Its length is stored before it.
  std::atomic<std::uint32_t> formed{0};
  std::size_t length = 0;
};

// Waits a while for condition by asking it again and again; whether it came. A wake
// from a sleep costs the writer far more than a block's write takes.
template <typename Condition>
bool spinUntil(const Condition& condition) {
  for (int round = 0; round < 4096; ++round) {
    if (condition()) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return condition();
}

// The workers and the blocks they form: block k holds the rows from k * blockRows on,
// in slot k % slotCount. A worker takes the next block that no one has taken and
// waits until the writer has written what its slot held; the writer waits for each
// block in turn, and while it waits forms the next blocks that no one has taken and
// whose slots are free, so that it is one of those who form them. So at most
// slotCount blocks are in flight, however long the table.
// Who waits asks for a while before it sleeps. The writer wakes the workers that
// sleep until a slot is free once half the slots are free, or before it sleeps
// itself: a wake costs the writer a system call, and workers far ahead would
// otherwise be woken for every block. The threads, their lock and the conditions
// they sleep on are the platform's.
class RowWorkers {
 public:
  RowWorkers(textio::Platform& os, Table table, std::uint64_t blockRows, std::size_t rowRoom,
             std::uint32_t blockCount, std::uint32_t slotCount)
      : table_(std::move(table)),
        blockRows_(blockRows),
        blockBytes_(blockRows * rowRoom),
        blockCount_(blockCount),
        slotCount_(slotCount),
        text_(new char[blockBytes_ * slotCount]),
        slots_(new Slot[slotCount]),
        threads_(os.makeWorkers(waitConditions)) {}
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;
  // Stops the workers where they are and waits for them, however the writer's loop
  // was left.
  ~RowWorkers() {
    if (!threads_) return;
    {
      const textio::WorkersLock lock(*threads_);
      stopping_.store(true);
    }
    threads_->tellAll(slotFreed);
    threads_->join();
  }

  // Starts up to count workers; how many could be started.
  std::size_t start(unsigned count) {
    std::size_t started = 0;
    while (threads_ && started < count && threads_->start([this] { work(); })) ++started;
    return started;
  }

  // Writes the blocks in their order as they are formed.
  void writeAll(RawOutput& out) {
    for (std::uint32_t block = 0; block < blockCount_; ++block) {
      const Slot& slot = slots_[block % slotCount_];
      auto formed = [&] { return slot.formed.load() == block + 1; };
      while (!formed() && formNextFree(block)) {
      }
      if (!spinUntil(formed)) {
        const textio::WorkersLock lock(*threads_);
        if (sleepingWorkers_.load() > 0) threads_->tellAll(slotFreed);
        awaited_.store(block);
        while (!formed()) threads_->wait(blockFormed);
        awaited_.store(noBlock);
      }
      out.writeThrough(textOf(block), slot.length);
      written_.store(block + 1);
      if (sleepingWorkers_.load() > 0 && next_.load() - (block + 1) <= slotCount_ / 2) {
        { const textio::WorkersLock lock(*threads_); }
        threads_->tellAll(slotFreed);
      }
    }
  }

 private:
  char* textOf(std::uint32_t block) const {
    return text_.get() + static_cast<std::size_t>(block % slotCount_) * blockBytes_;
  }

  // Forms the next block that no one has taken, where its slot is free while the
  // writer writes block writing (the block that the slot held before is written);
  // whether there was one.
  bool formNextFree(std::uint32_t writing) {
    std::uint32_t block = next_.load();
    while (block < blockCount_ && block - writing < slotCount_) {
      if (next_.compare_exchange_weak(block, block + 1)) {
        formInSlot(block);
        return true;
      }
    }
    return false;
  }

  void work() {
    for (;;) {
      const std::uint32_t block = next_.fetch_add(1);
      if (block >= blockCount_) return;
      // The slot is free once the block that it held before is written.
      auto free = [&] { return stopping_.load() || block < written_.load() + slotCount_; };
      if (!spinUntil(free)) {
        const textio::WorkersLock lock(*threads_);
        sleepingWorkers_.fetch_add(1);
        while (!free()) threads_->wait(slotFreed);
        sleepingWorkers_.fetch_sub(1);
      }
      if (stopping_.load()) return;
      formInSlot(block);
      // Whether the writer sleeps for this block is asked under the lock, under
      // which the writer says what it waits for and looks at the slot before it
      // sleeps: so one of the two sees the other's store, whatever the ordering of
      // atomics the machine (or an emulator of it) gives.
      bool awaited = false;
      {
        const textio::WorkersLock lock(*threads_);
        awaited = awaited_.load() == block;
      }
      if (awaited) threads_->tellOne(blockFormed);
    }
  }

  // Forms a block that this thread has taken in its slot, which is free, and marks it
  // formed.
  void formInSlot(std::uint32_t block) {
    Slot& slot = slots_[block % slotCount_];
    slot.length = form(block, textOf(block));
    slot.formed.store(block + 1);
  }

  // The text of a block's rows at text; gives its length.
  std::size_t form(std::uint32_t block, char* const text) const {
    std::uint64_t row = block * blockRows_;
    const std::uint64_t end = std::min(row + blockRows_, table_.rows);
    std::size_t material = static_cast<std::size_t>(row / table_.temperatures);
    std::uint64_t temperature = row % table_.temperatures;
    calc::ExpansionConditions conditions =
        rowConditions(table_.request, table_.materials[material], 0);
    calc::Expansion expansion(conditions);
    char* at = text;
    for (; row < end; ++row) {
      conditions.maxTemperature = table_.temperatureAt(temperature);
      // No row fails here (a failure would be reported by this thread): a row's
      // results are linear in its temperature, and those at the ends, the largest,
      // were calculated for the chart's frame before any row was formed.
      const calc::ExpansionResults results = expansion.at(conditions.maxTemperature);
      if (table_.json && row > 0) at = textAt(at, jsonRowSeparator);
      at = textAt(at, table_.leads[material]);
      at = table_.json ? jsonFiguresAt(at, conditions, results)
                       : csvFiguresAt(at, conditions, results);
      if (++temperature == table_.temperatures && row + 1 < end) {
        temperature = 0;
        conditions = rowConditions(table_.request, table_.materials[++material], 0);
        expansion = calc::Expansion(conditions);
      }
    }
    return static_cast<std::size_t>(at - text);
  }

  const Table table_;
  const std::uint64_t blockRows_;
  const std::size_t blockBytes_;
  const std::uint32_t blockCount_;
  const std::uint32_t slotCount_;
  const std::unique_ptr<char[]> text_;
  const std::unique_ptr<Slot[]> slots_;
  // Sequentially consistent throughout: a sleeper's mark and the condition that it
  // checks under the mutex are seen in one order by the thread that would wake it.
  std::atomic<std::uint32_t> next_{0};     // the next block to take
  std::atomic<std::uint32_t> written_{0};  // the blocks written
  std::atomic<bool> stopping_{false};
  static constexpr std::uint32_t noBlock = ~std::uint32_t{0};
  std::atomic<std::uint32_t> awaited_{noBlock};  // the block that the writer sleeps for
  std::atomic<unsigned> sleepingWorkers_{0};     // the workers that sleep for a slot
  // The conditions: the block that the writer waits for is formed; a slot is free.
  static constexpr std::size_t blockFormed = 0;
  static constexpr std::size_t slotFreed = 1;
  static constexpr std::size_t waitConditions = 2;
  // Last, so that the workers are stopped and joined before anything they read goes.
  const std::unique_ptr<textio::Workers> threads_;
};

}  // namespace

void setRowThreads(const RowThreads& threads) { settings = threads; }

RowThreads rowThreads() { return settings; }

namespace {

// The workers of the request's rows, started; nothing where they are not worth it or
// could not be started.
// The room of a block: the rows' texts are about half the room that a row is given.
constexpr std::size_t blockBytes = 131072;

std::unique_ptr<RowWorkers> startedWorkers(textio::Platform& os, const Request& request,
                                           const std::vector<Material>& materials, bool json) {
  // The writer forms blocks too, so it counts as one of the hardware threads.
  const unsigned workers = settings.exactWorkers
                               ? settings.workers
                               : std::min(settings.workers, std::max(os.hardwareThreads(), 1u) - 1);
  const std::uint64_t temperatures = request.maxTemperatures.count();
  const std::uint64_t rows = temperatures * materials.size();
  if (workers == 0 || rows < settings.leastRows) return nullptr;
  try {
    Table table{request, materials, json, {}, {}, temperatures, rows};
    if (request.maxTemperatures.range) {
      table.range = request.maxTemperatures.range->floats();
      if (!table.range) return nullptr;
    }
    std::size_t longestLead = 0;
    for (const Material& material : materials) {
      table.leads.emplace_back(RowLead(json).of(material, rowConditions(request, material, 0)));
      longestLead = std::max(longestLead, table.leads.back().size());
    }
    const std::size_t rowRoom = jsonRowSeparator.size() + longestLead + rowFiguresRoom;
    const std::uint64_t blockRows =
        settings.blockRows != 0 ? settings.blockRows : std::max<std::uint64_t>(1, blockBytes / rowRoom);
    const std::uint64_t blockCount = (rows + blockRows - 1) / blockRows;
    if (blockCount >= (std::uint64_t{1} << 31) || blockRows > (std::uint64_t{1} << 24))
      return nullptr;
    // Two slots a worker, and at least eight: with few workers the writer, which
    // forms blocks too, would otherwise find no free slot ahead and wait.
    const unsigned slots = std::max(2 * workers, 8u);
    auto started = std::make_unique<RowWorkers>(os, std::move(table), blockRows, rowRoom,
                                                static_cast<std::uint32_t>(blockCount),
                                                static_cast<std::uint32_t>(slots));
    if (started->start(workers) == 0) return nullptr;
    return started;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool writeRowsOnThreads(textio::Platform& os, const Request& request,
                        const std::vector<Material>& materials, bool json, RawOutput& out) {
  const std::unique_ptr<RowWorkers> workers = startedWorkers(os, request, materials, json);
  if (!workers) return false;
  workers->writeAll(out);
  return true;
}

}  // namespace cli
