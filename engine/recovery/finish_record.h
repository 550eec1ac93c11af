// The finish journal: how a change that rewrites a volume's own structures in place survives being cut off
// in the middle of it.
//
// Before the partition takes the in-progress type 0x3C, every sector that the change writes while it
// carries that type is laid down whole in sectors of the partition that neither the old nor the new volume
// uses (the journal), and the partition's last sector gets a record: the KV sector's signature with a kind
// of its own, what the change is, the partition as the table shows it, what it becomes, and where the
// journal lies, the record and the journal each under a checksum. While the type is 0x3C the change only
// copies the journal's blocks to their places, in order. Copying a block again gives the same sectors, so a
// change cut off anywhere in that window is finished by copying every block once more from the first: no
// note of how far the copying had come is needed, and none can be wrong. After the last block the
// partition gets its new type byte, then the record is overwritten with zeros; an entry marked at another
// size than its final one gets that size with its type in one write, and only then does the record go (so
// the record always lies inside the partition while the type is 0x3C). A conversion keeps the KV sector of its own kind in that sector and the record inside
// it (EmbedFinishRecord).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/recovery/journal_targets.h"

constexpr uint32_t kKvKindFinishJournal = 5;

// The largest journal a change lays down or a finisher reads (64 MiB): a record that names more is no record
// of ours. A change whose journal would be larger is refused before its marked window.
constexpr uint32_t kMostJournalSects = 131072;

// What the change was. A finisher refuses a record whose operation it does not know. New kinds are added
// at the end; a number once given keeps its meaning.
enum : uint32_t {
  kFinishFatResize = 1,
  kFinishHpfsGrow = 2,
  kFinishMove = 3,
  kFinishHpfsShrink = 4,
  kFinishHpfsShrinkMoves = 5,    // a shrink's moves below its new end; the volume keeps its size
  kFinishSectorMove = 6,         // a move that copies every sector of the partition
  kFinishConversion = 7,         // a FAT volume's conversion to HPFS
  kFinishExtendedStart = 8,      // a move of the extended partition's start (finish_move.h)
  // A FAT volume's clusters emptied ahead of a conversion or a move (fat_vacate_commit.h): the volume stays
  // FAT at its size; the entry may be marked smaller than that while the window runs.
  kFinishConversionVacate = 9,
  kFinishMoveVacate = 10,
};

// The windows that lay down a vacating's FAT and directory writes.
constexpr bool IsVacateRecordKind(uint32_t operation) {
  return operation == kFinishConversionVacate || operation == kFinishMoveVacate;
}

// A move that copies every sector keeps a record only with room to shift the sectors its record displaces
// out of the copy's way: a volume and a distance of at least this many sectors.
constexpr uint32_t kLeastSectorMoveSects = 16;

// Bits of FinishRecord::MoveFlags.
enum : uint32_t {
  kMoveRecordLogical = 0x01,     // a logical partition: its EPBR follows it
  kMoveRecordPatchHidden = 0x02, // the boot sector's hidden-sectors field follows the new start
  kMoveRecordUnchecked = 0x04,   // a FAT move before its copy: bad sectors not yet known, nothing copied
  // The partition held no volume this engine reads (listed unformatted): it moves as it is and is finished
  // so. Without it, a move of a FAT or HPFS partition moves a volume and must leave one.
  kMoveRecordUnformatted = 0x08,
};

struct FinishRecord {
  uint32_t Operation = 0;
  uint32_t PartitionStart = 0;  // absolute, as the table has it while the type is 0x3C (a move: widened)
  uint32_t PartitionSects = 0;  // the same; the record lies in the last of them
  uint32_t FinalSects = 0;      // the entry's size once the change is finished
  uint8_t OldType = 0;
  uint8_t FinalType = 0;
  uint8_t FinalFsKind = 0;
  uint32_t OldVolumeSects = 0;  // the old and the new layout, for anyone who reads the record by hand
  uint32_t NewVolumeSects = 0;
  uint32_t JournalFirst = 0;  // partition-relative
  uint32_t JournalSects = 0;  // the block list, then the data
  uint32_t BlockCount = 0;
  uint32_t JournalSum = 0;
  // A move (finish_move.h): where the volume was and goes (absolute), how far the copy came (a volume
  // offset: toward the disk's start every sector below it is copied, toward the end every sector from it
  // on), and which of the record's two copies is the newer one.
  uint32_t OldStart = 0;
  uint32_t NewStart = 0;
  uint32_t Progress = 0;
  uint32_t Sequence = 0;
  uint32_t MoveFlags = 0;
  // A move that copies every sector (kFinishSectorMove): the record takes the place of the volume's last
  // two sectors, whose bytes lie meanwhile at DisplacedAt (absolute, two sectors) under DisplacedSum.
  uint32_t DisplacedAt = 0;
  uint32_t DisplacedSum = 0;
  // A FAT move that met bad sectors: the clusters its moved FAT marks bad (those that lie on a bad sector at
  // the new place), so that a finisher gives the moved volume the same FAT.
  static constexpr uint32_t kMostBadTargets = 200;
  uint32_t BadTargetCount = 0;
  uint16_t BadTargets[kMostBadTargets] = {};
};

// Sectors a journal of blocks blocks and dataSects sectors of data takes on the disk.
uint64_t JournalSectorsFor(uint64_t blocks, uint64_t dataSects);

// The blocks of a change, gathered in memory.
class FinishJournal {
 public:
  // The journal of a change of that operation (kFinish*): it takes only blocks of the kinds its window
  // writes (journal_targets.h).
  explicit FinishJournal(uint32_t operation) : operation_(operation) {}

  // count sectors of bytes that go to target (partition-relative, 512-byte sectors), a block of that kind.
  // 0, 3, or 56 (kInternalError) for a kind the operation's window never writes.
  [[nodiscard]] int Add(JournalTarget kind, uint32_t target, uint32_t count, const uint8_t* bytes);
  // The data of the last block added go to target as well, a block of that kind. 0, 3 or 56 as Add.
  [[nodiscard]] int AddCopyOfLast(JournalTarget kind, uint32_t target);
  // Sectors the journal takes on the disk: its block list and its data.
  uint32_t Sectors() const;
  // Lays the journal down at first, then the record at the partition's last sector, and reads the journal
  // back through ReadFinishJournal. The record's partition and journal fields are filled in here.
  // 0, 3 (also for a journal larger than kMostJournalSects), kCrcError when what was written does not read
  // back, or an I/O code.
  [[nodiscard]] int Write(int handle, uint32_t first, FinishRecord* record) const;
  // The same without the record: the caller writes it (EmbedFinishRecord) and reads it back through
  // CheckFinishRecordWritten.
  [[nodiscard]] int WriteJournal(int handle, uint32_t first, FinishRecord* record) const;

 private:
  struct Block {
    uint32_t Target, Count, DataAt;
  };
  uint32_t ListSectors() const;
  uint32_t operation_;
  std::vector<Block> blocks_;
  std::vector<uint8_t> data_;
};

// The checksum of the record (over its bytes before 0x1FC, stored at 0x1FC) and of the journal (over its
// sectors, stored in the record at 0x030): the common CRC-32.
uint32_t FinishChecksum(const uint8_t* bytes, uint64_t size);

// The FAT types a finished change may leave in the entry.
bool IsFinishableFatType(uint8_t type);

// The record at the last sector of the partition behind handle, if that sector holds one whose checksum
// holds and whose partition is the one the table shows. A move keeps its record in the last two sectors
// by turns; the newer one whose checksum holds is taken. A move that copies every sector also keeps it in
// the partition's first sector while the last two hold none (finish_move.h). 0, kNotSupported (no such
// record), or an I/O code.
[[nodiscard]] int ReadFinishRecord(int handle, FinishRecord* record);
// What the sectors where ReadFinishRecord looks hold when it finds no record there: nothing of ours, a record
// whose checksum fails, a whole record that does not fit the partition (its counts or its places), or a
// record kept in two places whose copies differ (or one of them missing). Whole: a record that is read.
enum class RecordTrace { None, Damaged, Unfitting, Unmatched, Whole };
// 0 with *trace, or an I/O code.
[[nodiscard]] int TraceFinishRecord(int handle, RecordTrace* trace);
// Whether the record a finisher would find is the one written, naming the journal written: 0 or kCrcError.
[[nodiscard]] int CheckFinishRecordWritten(int handle, const FinishRecord& record);
// The 512-byte image of a record, its checksum included.
void EncodeFinishRecord(const FinishRecord& record, uint8_t* sector);
// A conversion's KV sector (kind 1, kv_sector.h) stays in the partition's last sector with every field of
// its kind; the record, checksum and all, lies in bytes that kind leaves unused, and ReadFinishRecord finds
// it there. kvSector holds a built kind-1 image.
void EmbedFinishRecord(const FinishRecord& record, uint8_t* kvSector);
// The record's journal read whole, its checksum checked and every block inside the partition, clear of the
// journal and the record; every count bounded by the sectors that hold it. 0, 3, kCrcError, or an I/O code.
[[nodiscard]] int LoadFinishJournal(int handle, const FinishRecord& record, HeapBlock<uint8_t>* journal);
// Sector sect (partition-relative) as a replay of the loaded journal leaves it: the bytes of the last block
// that writes it, or null when no block does.
const uint8_t* JournaledSector(const FinishRecord& record, const uint8_t* journal, uint32_t sect);
// Every block of the loaded journal in its order: where it goes, how many sectors, and their bytes.
void ForEachJournalBlock(const FinishRecord& record, const uint8_t* journal,
                         const std::function<void(uint32_t target, uint32_t count, const uint8_t* bytes)>& visit);
// Copies every block of the journal to its place. The whole journal is read and its checksum checked before
// the first block is copied. 0, 3, kCrcError, or an I/O code.
[[nodiscard]] int ReplayFinishJournal(int handle, const FinishRecord& record);
// The same from a journal loaded already (LoadFinishJournal): exactly those bytes are copied. 0 or an I/O code.
[[nodiscard]] int ReplayLoadedJournal(int handle, const FinishRecord& record, const uint8_t* journal);
// After the last block: the entry's own type and final size, and the record overwritten with zeros. An
// entry marked larger or smaller than its final size takes both with one write, and the record, outside
// the entry or in a sector its volume does not use, goes after it.
[[nodiscard]] int CloseFinishWindow(pi* p, int handle, const FinishRecord& record);
