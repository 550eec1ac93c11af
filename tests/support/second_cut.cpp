/*
 * Checks that an interrupted change survives a second power loss during its finish. CutEveryFinish
 * replays each prefix of the change's writes, and where MarkedOperation-style marking makes the
 * engine offer a finish, it records that finish with FinishAndRead. It then cuts the finish at
 * each of its writes on a copy and runs FinishAndRead again, comparing each result with the whole
 * finish's outcome. DiskState is the usual reader: a text built from the sfdisk dump and a
 * per-volume digest, so two disks compare equal exactly when these texts match.
 */
#include "tests/support/second_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/kv_sector.h"
#include "engine/table/table_edit.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/hpfs_files.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sha256.h"

namespace {

// These three classify a table entry's type byte for DiskState::operator(); any type none of them
// accepts is hashed sector by sector.
bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }
bool IsFat(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x11 || type == 0x14 || type == 0x16;
}
bool IsHpfs(uint8_t type) { return type == 0x07 || type == 0x17; }

// The first line where two states differ, for the failure's message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  // Backs up from the first differing character to the start of its line. Example: a "x\nab\n" and
  // b "x\nac\n" differ at 3, the newline before it is at 1, so both lines are taken from 2: "ab"
  // and "ac".
  const size_t from = a.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t begin = from == std::string::npos ? 0 : from + 1;
  // When no newline follows, find gives npos and substr takes the rest of the string.
  return "\n  was: " + a.substr(begin, a.find('\n', begin) - begin) + "\n  now: " +
         b.substr(begin, b.find('\n', begin) - begin);
}

// The next start on image, the user answering Yes: its code (-1 when nothing is marked), the writes it made
// in *made, and in *state the disk it leaves (not read when nothing is marked). The writes are laid on the
// image for the reader and taken back after, so that image stays as it was.
int FinishAndRead(const std::string& image, const DiskReader& read, const std::vector<std::string>& args,
                  std::string* state, std::vector<RecordedWrite>* made = nullptr) {
  std::vector<RecordedWrite> writes;
  int rc;
  {
    // The block bounds the lifetime of the scratch layer and the recorder; the recorded writes are
    // copied out before both end, and the file is then changed only by the ApplyWrite calls below.
    ScratchWrites scratch;
    WriteRecorder recorder;
    rc = FinishInterruptedOn(image, args);
    writes = recorder.landed();
  }
  // Nothing was marked, so neither state nor made is touched.
  if (rc == -1) return rc;
  std::vector<std::vector<uint8_t>> before;
  // Every range is saved before any write is applied, so each saved copy holds the file's bytes
  // from before the finish, even where two writes overlap.
  for (const RecordedWrite& w : writes) before.push_back(ReadBytes(image, uint64_t{w.first} * 512, uint64_t{w.count} * 512));
  for (const RecordedWrite& w : writes) ApplyWrite(image, w, w.count);
  *state = read(image);
  // Restores in reverse order of application; since each saved copy predates all writes, the file
  // ends byte for byte as it was on entry.
  for (size_t i = writes.size(); i-- > 0;) WriteBytes(image, uint64_t{writes[i].first} * 512, before[i]);
  if (made != nullptr) *made = std::move(writes);
  return rc;
}

}  // namespace

std::string SecondCutTally::Describe() const {
  return std::to_string(marked) + " marked cuts, finishes of up to " + std::to_string(finishWrites) + " writes, " +
         std::to_string(secondCuts) + " finish cuts: " + std::to_string(refinished) + " finished by the next start, " +
         std::to_string(alreadyFinished) + " finished as they stood";
}

SecondCutTally CutEveryFinish(const std::string& original, const std::vector<RecordedWrite>& writes,
                              const DiskReader& read, const SecondCutOptions& options) {
  // The tally counts only what this run saw; finishWrites keeps the largest finish, not a sum.
  SecondCutTally tally;
  TempDir dir;
  // One scratch image, overwritten for each first cut, so the replayed image itself is never
  // written by a finish.
  const std::string cut = dir.File("cut.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "the change cut after " << point.writesApplied << " of " << writes.size()
                                    << " writes");
    // An unselected first cut is skipped before anything is counted.
    if (options.select && !options.select(image)) return;
    // The whole finish of this state, recorded: every cut of it must end as it ends.
    CopyImage(image, cut);
    std::vector<RecordedWrite> finish;
    std::string finished;
    // The finish is recorded on cut but undone by FinishAndRead, so cut still holds the first
    // cut's state when the loop below starts.
    const int rc = FinishAndRead(cut, read, options.engineArgs, &finished, &finish);
    if (rc == -1) return;  // nothing marked: the change's own crash tests judge these states
    ++tally.marked;
    ASSERT_EQ(rc, kOk) << "the interrupted change was not finished";
    ASSERT_FALSE(finish.empty());
    // A marked state must finish with at least one write.
    tally.finishWrites = std::max(tally.finishWrites, finish.size());

    // Every cut of the finish, from none of its writes to all but the last.
    for (size_t applied = 0; applied < finish.size(); ++applied) {
      SCOPED_TRACE(testing::Message() << "its finish cut after " << applied << " of " << finish.size() << " writes");
      ++tally.secondCuts;
      std::string state;
      // Each try is undone again by FinishAndRead, so the loop's own ApplyWrite is the only thing
      // that advances cut.
      const int again = FinishAndRead(cut, read, options.engineArgs, &state);
      if (again == -1) {
        ++tally.alreadyFinished;
        // FinishAndRead does not read the disk when nothing is marked, so it is read here.
        state = read(cut);
        EXPECT_EQ(state, finished) << "nothing is offered, and the disk is not the finished one"
                                   << FirstDifference(finished, state);
      } else {
        ++tally.refinished;
        EXPECT_EQ(again, kOk) << "the next start did not finish the change";
        EXPECT_EQ(state, finished) << "finished again, the disk differs" << FirstDifference(finished, state);
      }
      // gtest failures persist for the whole test, so after the first failure every later first
      // cut also returns here at its first second cut.
      if (testing::Test::HasFailure()) return;
      // Lays the next write of the recorded finish on cut, making the next iteration's state one
      // write further along.
      ApplyWrite(cut, finish[applied], finish[applied].count);
    }
  });
  return tally;
}

uint32_t MarkedOperation(const ImageBytes& bytes) {
  // The 64 bytes at 446 are the four 16-byte primary entries; entry offset 4 is the type, 8 the
  // first sector, 12 the sector count.
  const std::vector<uint8_t> table = bytes(446, 64);
  for (size_t slot = 0; slot < 4; ++slot) {
    const uint8_t* e = table.data() + 16 * slot;
    if (e[4] != kInProgressType) continue;
    // The last sector of the entry: start 63 and count 100 give sector 162, read at byte 162 ×
    // 512.
    const std::vector<uint8_t> record = bytes((uint64_t{GetLe32(e, 8)} + GetLe32(e, 12) - 1) * 512, 512);
    // Only the first marked entry is examined; if it has no finish record the answer is 0 even if
    // a later entry is also marked.
    if (GetLe32(record.data(), 0) != kKvSignature || GetLe32(record.data(), 4) != kKvKindFinishJournal) return 0;
    return GetLe32(record.data(), 8);
  }
  return 0;
}

uint32_t MarkedOperation(const std::string& image) {
  // The same lookup with the file itself as the byte view.
  return MarkedOperation([&image](uint64_t offset, uint64_t count) { return ReadBytes(image, offset, count); });
}

std::string FatVolumeState(const std::string& image, uint64_t start) {
  const FatReading reading = ReadFatVolume(image, start);
  // Keeps an unreadable volume comparable: two unreadable volumes give the same line.
  if (!reading.read) return "no FAT volume to read\n";
  std::string state = reading.metadataDigest + "\n";
  // One line per file, so a change to one file shows in FirstDifference as that file's line.
  for (const FileSectors& f : reading.files) state += "  " + f.path + " " + HashOfSectors(image, f) + "\n";
  return state;
}

std::string DiskState::HpfsVolume(const std::string& image, uint64_t start) {
  std::string state;
  {
    // Resets the scripted user so the check runs with default answers (no cancel, show calls
    // answered 0), whatever an earlier test or reading left.
    ResetUi();
    std::vector<std::string> args{image};
    args.insert(args.end(), engineArgs_.begin(), engineArgs_.end());
    // The session lives only in this block, so the engine is closed before the image is read by
    // the listing below.
    EngineSession engine(args);
    pi* p = engine.at(0, static_cast<uint32_t>(start), kKindHpfs);
    if (p == nullptr) {
      state += "the engine lists no HPFS volume\n";
    } else {
      HpfsVolumeState volume;
      HpfsCheckStats s{};
      // The check's code and statistics go into the state; allocation sectors are summed with the
      // attribute ones and free with reserved.
      const int rc = CheckHpfsVolume(p, &volume, &s);
      state += "check " + std::to_string(rc) + ": " + std::to_string(s.TotalSects) + " sectors, " +
               std::to_string(s.SystemSects) + " system, " + std::to_string(s.Dirs) + " directories, " +
               std::to_string(s.DirblkSects) + " in directory blocks, " + std::to_string(s.Files) + " files of " +
               std::to_string(s.FileBytes) + " bytes in " + std::to_string(s.FileSects) + " sectors, " +
               std::to_string(s.AllocSects + s.EaAllocSects) + " allocation, " + std::to_string(s.EaSects) +
               " attribute, " + std::to_string(s.BadSects) + " bad, " + std::to_string(s.FreeSects + s.ReserveSects) +
               " free\n";
    }
  }
  // A second, engine-independent reading of the same volume; its error text, if any, becomes part
  // of the state.
  const HpfsListing listing = ReadHpfsListing(image, start);
  state += "listing of " + std::to_string(listing.sectors) + " sectors" +
           (listing.error.empty() ? "" : ", " + listing.error) + "\n";
  for (const std::string& d : listing.dirs) state += "  " + d + "/\n";
  for (const auto& [path, file] : listing.files) {
    state += "  " + path + " " + std::to_string(file.first) + " " + file.second + "\n";
  }
  return state;
}

std::string DiskState::operator()(const std::string& image) {
  // dumps_ runs sfdisk once per distinct table and hands back the same dump for a repeat.
  const std::vector<DumpEntry>& dump = dumps_.Of(image);
  std::string state = DumpText(dump);
  for (const DumpEntry& e : dump) {
    // The extended entry's contents are the logical partitions, which appear as entries of their
    // own.
    if (IsExtended(e.type)) continue;
    state += std::to_string(e.number) + ": ";
    if (IsFat(e.type)) {
      state += FatVolumeState(image, e.start);
    } else if (IsHpfs(e.type)) {
      state += HpfsVolume(image, e.start);
    } else {
      Sha256 sha;
      // Hashes in chunks of 2048 sectors, the last one shorter: a 5000-sector partition is read as
      // 2048, 2048 and 904.
      for (uint64_t s = 0; s < e.size; s += 2048) {
        const std::vector<uint8_t> bytes = ReadBytes(image, (e.start + s) * 512, std::min<uint64_t>(2048, e.size - s) * 512);
        sha.Update(bytes.data(), bytes.size());
      }
      state += sha.HexDigest() + "\n";
    }
  }
  return state;
}
