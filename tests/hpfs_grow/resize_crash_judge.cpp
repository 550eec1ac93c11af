/*
 * Replays an HPFS resize's recorded writes from a copy of the disk as it was, and sorts each crash
 * point into one of four ends. ReplayResize records the change's writes, takes the digest of the
 * uninterrupted result, and feeds every crash point in write order to one ResizeCrashJudge. The
 * judge keeps state across points (newSeen_ and the tally), so a judge serves one replay in order.
 * Unmarked points go through the engine's check. Marked ones are finished, with the writes kept in
 * scratch memory, and compared with the old volume or with the new digest.
 */
#include "tests/hpfs_grow/resize_crash_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/recovery/finish_record.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/support/engine_session.h"
#include "tests/support/sha256.h"

namespace {

// Indexed by CrashEnd, so the order must stay OldClean, MarkedToOld, MarkedToNew, NewClean.
constexpr const char* kEndNames[] = {"old clean", "marked then finished to old", "marked then finished to new",
                                     "new clean"};

// Bit 0 of the byte at offset 8 of partition sector 17, the spare block, is the dirty flag that
// Unclean compares. start is widened before the add so the byte offset cannot overflow 32 bits.
uint8_t SpareFlags(const ImageBytes& bytes, uint32_t start) { return bytes((uint64_t{start} + 17) * 512 + 8, 1)[0]; }

MbrSlot SlotOf(const ImageBytes& bytes) {
  // The first MBR entry is 16 bytes at offset 446: the type byte at 4, then start and sector count
  // as little-endian 32-bit values at 8 and 12.
  const std::vector<uint8_t> e = bytes(446, 16);
  return MbrSlot{e[4], GetLe32(e.data(), 8), GetLe32(e.data(), 12)};
}

// VolumeDigest of what bytes shows.
std::string DigestOf(const ImageBytes& bytes, uint32_t start, uint32_t roomSects) {
  Sha256 digest;
  // Hashes in pieces of 2048 sectors with a short last piece: a roomSects of 5000 gives 2048, 2048
  // and 904.
  for (uint64_t s = 0; s < roomSects; s += 2048) {
    const std::vector<uint8_t> chunk = bytes((start + s) * 512, std::min<uint64_t>(2048, roomSects - s) * 512);
    digest.Update(chunk.data(), chunk.size());
  }
  return digest.HexDigest();
}

}  // namespace

std::vector<RecordedWrite> RecordedResize(const std::function<int()>& change) {
  WriteRecorder recorder;
  // The recorder is constructed before change runs so that it sees every write.
  EXPECT_EQ(change(), kOk);
  return recorder.landed();
}

std::string ResizeCrashTally::Describe() const {
  std::string out = std::to_string(writes) + " writes, " + std::to_string(points) + " points:";
  for (size_t e = 0; e < static_cast<size_t>(CrashEnd::Count); ++e) {
    out += std::string(e == 0 ? " " : ", ") + std::to_string(ends[e]) + " " + kEndNames[e];
  }
  // judged differs from points only when a shard judged its own share of the points.
  if (judged != points) out += "; " + std::to_string(judged) + " of them judged by this shard";
  return out;
}

ResizeCrashJudge::ResizeCrashJudge(const HpfsDisk& disk, uint32_t oldSects, uint32_t newSects,
                                   uint32_t roomSects, std::string newDigest, ResizeTree tree,
                                   CrashPointShard shard)
    : disk_(disk),
      oldSects_(oldSects),
      newSects_(newSects),
      roomSects_(roomSects),
      newDigest_(std::move(newDigest)),
      tree_(std::move(tree)),
      shard_(shard),
      type_(ReadMbrSlot(disk.image).type),
      dirty_(ReadBytes(disk.image, (uint64_t{disk.start} + 17) * 512 + 8, 1)[0] & 0x01) {}

void ResizeCrashJudge::Fail(const CrashPoint& point, const std::string& what) {
  // Counts every failure but describes only the first ten: the post-increment lets counts 0 to 9
  // through.
  if (tally_.failures++ < 10) {
    ADD_FAILURE() << "after " << point.writesApplied << " writes and " << point.tornSectors << " sectors: " << what;
  }
}

std::string ResizeCrashJudge::Unclean(const std::string& image, const ImageBytes& bytes, uint32_t sects, bool also) const {
  // The check opens the image by path, while the flag is read from bytes. Callers therefore pass
  // the matching view: the raw image, or the finished scratch view.
  HpfsDisk at = disk_;
  at.image = image;
  HpfsSession session(at);
  if (session.partition() == nullptr) return "no HPFS partition listed";
  HpfsCheckStats stats{};
  const int code = CheckHpfs(session.partition(), &stats);
  std::string out;
  if (code != kOk) out += "check " + std::to_string(code) + "; ";
  if (stats.Files != tree_.files || stats.FileBytes != tree_.fileBytes) {
    out += std::to_string(stats.Files) + " files of " + std::to_string(stats.FileBytes) + " bytes; ";
  }
  // The volume is held to a multiple of 4 sectors, so an entry of 20003 must give a TotalSects of
  // 20000.
  if (stats.TotalSects != (sects & ~3u)) {
    out += "a volume of " + std::to_string(stats.TotalSects) + " in an entry of " + std::to_string(sects) + "; ";
  }
  if ((SpareFlags(bytes, disk_.start) & 0x01) != dirty_) out += "the dirty flag changed; ";
  // Only unmarked points run the tree's extra check; a finished undo of a shrink skips it.
  if (also && tree_.also) out += tree_.also(at);
  return out;
}

void ResizeCrashJudge::Judge(const std::string& image, const CrashPoint& point) {
  ++tally_.points;
  const ImageBytes onDisk = [&image](uint64_t offset, uint64_t count) { return ReadBytes(image, offset, count); };
  const MbrSlot slot = SlotOf(onDisk);
  // 0x3C in the type byte is the mark that a change was interrupted.
  const bool marked = slot.type == 0x3C;
  // Points must arrive in write order. Once an unmarked entry with the new size and the original
  // type has appeared, any later marked or old-sized point fails.
  if (!marked && slot.sects == newSects_ && slot.type == type_) newSeen_ = true;
  if (newSeen_ && (marked || slot.sects != newSects_)) return Fail(point, "the old volume or a mark after the new volume");
  const uint32_t operation = MarkedOperation(onDisk);
  // The end is told from the entry and the record alone. A marked shrink's moves finish back to
  // the old size; any other record finishes to the new volume.
  const CrashEnd end = !marked ? (slot.sects == newSects_ ? CrashEnd::NewClean : CrashEnd::OldClean)
                       : operation == kFinishHpfsShrinkMoves ? CrashEnd::MarkedToOld
                                                             : CrashEnd::MarkedToNew;
  ++tally_.ends[static_cast<size_t>(end)];
  // Ends and order are tallied at every point, but only the shard's own points get the costly
  // checks below.
  if (!shard_.Holds(point)) return;
  ++tally_.judged;
  if (!marked) {
    if (slot.type != type_) return Fail(point, "type " + std::to_string(slot.type));
    // A NewClean point already has newSects, so only an OldClean one needs its size checked.
    if (end == CrashEnd::OldClean && slot.sects != oldSects_) return Fail(point, "an entry of " + std::to_string(slot.sects));
    if (const std::string u = Unclean(image, onDisk, slot.sects, true); !u.empty()) return Fail(point, u);
    return;
  }
  // Finished and judged in memory over the image, which the next crash point goes on from.
  const ScratchWrites scratch;
  const ImageBytes finished = [&](uint64_t offset, uint64_t count) { return scratch.Read(image, 0, offset, count); };
  if (const int code = FinishInterruptedOn(image, {"/IPE"}); code != kOk) {
    return Fail(point, "finishing answered " + std::to_string(code));
  }
  const MbrSlot after = SlotOf(finished);
  if (after.type != type_) return Fail(point, "finished to type " + std::to_string(after.type));
  if (end == CrashEnd::MarkedToOld) {
    if (after.sects != oldSects_) return Fail(point, "a shrink's moves finished to " + std::to_string(after.sects));
    if (const std::string u = Unclean(image, finished, after.sects, false); !u.empty()) return Fail(point, "finished: " + u);
    return;
  }
  // A finish to the new volume must match the uninterrupted change byte for byte over roomSects
  // sectors; passing the check is not enough.
  if (after.sects != newSects_ || DigestOf(finished, disk_.start, roomSects_) != newDigest_) {
    return Fail(point, "finishing record " + std::to_string(operation) + " gave another volume");
  }
}

ResizeCrashTally ReplayResize(const TempDir& dir, const HpfsDisk& disk, uint32_t newSects, ResizeTree tree,
                              const std::function<int()>& change, CrashPointShard shard) {
  // The copy is taken before the change runs, so every crash point starts from the volume as it
  // was.
  const std::string original = dir.File("replay.original.img");
  CopyImage(disk.image, original);
  const uint32_t oldSects = ReadMbrSlot(original).sects;
  // The digest spans the larger size. A shrink from 60000 to 24000 therefore also compares sectors
  // 24000 to 59999.
  const uint32_t roomSects = std::max(oldSects, newSects);
  const std::vector<RecordedWrite> writes = RecordedResize(change);
  EXPECT_EQ(ReadMbrSlot(disk.image).sects, newSects);
  HpfsDisk before = disk;
  before.image = original;
  // oldSects comes from the untouched copy and newDigest from disk, which the change has resized.
  ResizeCrashJudge judge(before, oldSects, newSects, roomSects, VolumeDigest(disk, roomSects), std::move(tree), shard);
  judge.SetWrites(writes.size());
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) { judge.Judge(image, point); },
                    ReplayOptions{true});
  // A shortfall means some of the shard's points stopped before judged was counted, as a point
  // that fails the order check does.
  EXPECT_EQ(judge.tally().judged, shard.Share(judge.tally().points)) << "crash points of shard " << shard.index
                                                                     << " left unjudged";
  return judge.tally();
}
