/*
 * Boots a kernel under qemu once for a batch of volumes. Each volume is a raw window of its image
 * attached as a virtio disk, and a shell script on a control disk tells the guest to age and then
 * check each. The guest writes its report into the control disk behind the script. The host reads
 * it up to a NUL, splits it by "@@" tags into per-volume listing, aging and kernel-log parts, and
 * fills a VolumeResult for each. ReadingDifferences compares one result's listing with an expected
 * manifest.
 */
#include "tests/kernel_oracle/kernel_oracle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/disk_image.h"

namespace sorvane::kernel_oracle {

namespace {

// The control image is 64 MiB and sparse: the script starts at offset 0 and the report at 8 MiB.
constexpr uint64_t kJobBytes = 8ull << 20;        // the job script; the result follows it
constexpr uint64_t kControlBytes = 64ull << 20;

std::string OracleDir() { return SORVANE_KERNEL_ORACLE_DIR; }

// Quotes text as a JSON string by putting a backslash before each " and \; every other character
// goes through unchanged.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Reads from 8 MiB up to the first NUL; bytes the guest didn't write stay zero in the sparse
// image, so the report ends there.
std::string ReadResult(const std::string& control) {
  std::ifstream in(control, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(kJobBytes));
  std::string out;
  std::getline(in, out, '\0');
  return out;
}

// A guest that shows nothing new on its console for this long is taken for hung: the guest writes a line
// there after each volume, so a slow machine only takes longer.
constexpr auto kGuestIdleLimit = std::chrono::seconds(300);

// Runs command (qemu) until it ends, its output into outputFile. Answers its exit status, or -1 when it was
// stopped for showing no progress on the console file.
int RunGuest(const std::string& command, const std::string& console, const std::string& outputFile) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Its own process group, so that kill(-pid) stops both the shell and the qemu it starts.
    setpgid(0, 0);
    const std::string line = command + " >" + Quote(outputFile) + " 2>&1";
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  using Clock = std::chrono::steady_clock;
  auto progressAt = Clock::now();
  uint64_t shown = 0;
  for (;;) {
    int status = 0;
    // Polled every 50 ms; a guest ended by a signal counts as -1.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    struct stat st {};
    // Any change in the console file's size counts as progress and restarts the idle clock.
    if (stat(console.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) != shown) {
      shown = static_cast<uint64_t>(st.st_size);
      progressAt = Clock::now();
    }
    if (Clock::now() - progressAt > kGuestIdleLimit) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Case-insensitive match on lines that mention hpfs, I/O errors or failed block requests.
bool KernelLogProblem(const std::string& line) {
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("hpfs") != std::string::npos || lower.find("i/o error") != std::string::npos ||
         lower.find("blk_update_request") != std::string::npos;
}

}  // namespace

std::string ReadingDifferences(const VolumeResult& result, const hpfs_builder::Manifest& expected, uint32_t sectors) {
  // A failed result answers its own description.
  if (!result.ok()) return result.Describe();
  hpfs_builder::CompareOptions options;
  // The only volume figure compared is the size, and only when sectors isn't 0.
  options.volume = false;
  std::string differences = hpfs_builder::ManifestDifferences(expected, result.manifest, options);
  if (sectors != 0 && result.manifest.volume.sectors != sectors) {
    differences += "a volume of " + std::to_string(result.manifest.volume.sectors) + " sectors, not " +
                   std::to_string(sectors) + "\n";
  }
  return differences;
}

std::string VolumeResult::Describe() const {
  std::ostringstream out;
  out << "volume " << name << (listed ? " listed" : " not listed") << "\n";
  for (const auto& p : problems) out << "  " << p << "\n";
  // The guest's output is shown only for a failed volume.
  if (!ok()) out << "--- output ---\n" << log;
  return out.str();
}

std::vector<VolumeResult> RunKernel(const std::vector<VolumeJob>& jobs) {
  std::vector<VolumeResult> results(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) results[i].name = jobs[i].name;
  auto failAll = [&](const std::string& why) {
    for (auto& r : results) r.problems.push_back(why);
    return results;
  };
  // With no jobs there is no boot, and the results are empty.
  if (jobs.empty()) return results;
  if (jobs.size() > 24) return failAll("more than 24 volumes for one boot");

  TempDir dir;
  std::string control = dir.File("control.img"), console = dir.File("console.log");
  std::ostringstream script, devices;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const VolumeJob& j = jobs[i];
    std::string serial = "v" + std::to_string(i);
    // A volume with a plan has it written to /tmp through a here-document with a quoted delimiter,
    // so the shell leaves its text unexpanded. Every volume is then checked, and each step
    // announces itself on descriptor 3.
    if (!j.plan.empty()) {
      script << "cat >/tmp/plan." << serial << " <<'SORVANE_PLAN_END'\n" << j.plan << "SORVANE_PLAN_END\n";
      script << "age " << j.name << " " << serial << " /tmp/plan." << serial << "\n";
      script << "echo @@aged " << j.name << " >&3\n";
    }
    script << "check " << j.name << " " << serial << "\n";
    script << "echo @@checked " << j.name << " >&3\n";
    // The window starts at start * 512 bytes, e.g. 63 gives 32256, and spans sectors * 512 bytes.
    // It is read-only when there is nothing to age, and the serial v0, v1, … is the name the
    // script uses.
    devices << " -blockdev " << Quote("{\"driver\":\"raw\",\"node-name\":\"" + serial + "\",\"offset\":" +
                                      std::to_string(uint64_t{j.start} * 512) + ",\"size\":" +
                                      std::to_string(uint64_t{j.sectors} * 512) + ",\"read-only\":" +
                                      (j.plan.empty() ? "true" : "false") +
                                      ",\"file\":{\"driver\":\"file\",\"locking\":\"off\",\"filename\":" + Json(j.image) +
                                      "}}")
            << " -device virtio-blk-pci,drive=" << serial << ",serial=" << serial;
  }
  std::string job = script.str();
  // The script must end before the report area at 8 MiB.
  if (job.size() >= kJobBytes) return failAll("job too large");
  MakeSparseImage(control, kControlBytes);
  WriteBytes(control, 0, std::vector<uint8_t>(job.begin(), job.end()));

  // qemu with software emulation, the console written to a file, and -no-reboot, so that a guest
  // reboot or panic ends qemu instead of starting again.
  std::string command = "qemu-system-x86_64 -machine q35,accel=tcg -bios /usr/share/qemu/qboot.rom -m 512 "
                        "-nodefaults -nographic -no-reboot -serial file:" + Quote(console) +
                        " -kernel " + Quote(OracleDir() + "/vmlinux") + " -initrd " +
                        Quote(OracleDir() + "/initramfs.cpio.gz") +
                        " -append 'console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off'"
                        " -drive if=none,id=control,format=raw,file=" + Quote(control) +
                        " -device virtio-blk-pci,drive=control,serial=control" + devices.str();
  const std::string outputFile = dir.File("qemu.out");
  const int status = RunGuest(command, console, outputFile);
  // A failed or stalled boot gives every volume the same reason, qemu's own output and the last
  // 4000 characters of the console.
  if (status != 0) {
    std::ifstream output(outputFile);
    std::stringstream qemuOutput;
    qemuOutput << output.rdbuf();
    std::ifstream in(console);
    std::stringstream tail;
    tail << in.rdbuf();
    std::string text = tail.str();
    if (text.size() > 4000) text = text.substr(text.size() - 4000);
    const std::string ended = status < 0 ? "qemu showed nothing new for " + std::to_string(kGuestIdleLimit.count()) + " s"
                                         : "qemu ended with " + std::to_string(status);
    return failAll(ended + ": " + qemuOutput.str() + "\nconsole:\n" + text);
  }

  // Sections: "@@manifest|@@aging NAME", lines, "@@status NAME CODE", "@@log NAME", kernel lines.
  std::istringstream lines(ReadResult(control));
  std::string line;
  VolumeResult* current = nullptr;
  // Which section the lines now belong to; plain lines are sorted by it.
  enum { kNone, kManifest, kAging, kLog } part = kNone;
  std::map<std::string, std::string> manifests;
  std::map<std::string, bool> listedOk;
  bool ended = false, warning = false, benign = false;
  while (std::getline(lines, line)) {
    if (line.rfind("@@", 0) == 0) {
      std::istringstream words(line);
      std::string tag, name;
      words >> tag >> name;
      // Without this tag, every volume is marked below as unfinished.
      if (tag == "@@end") {
        ended = true;
        break;
      }
      // Kept in the current volume's log and parsed after the loop.
      if (tag == "@@filled") {
        if (current != nullptr) current->log += line + "\n";
        continue;
      }
      auto it = std::find_if(results.begin(), results.end(), [&](const VolumeResult& r) { return r.name == name; });
      // An error inside an aging section belongs to the current volume even though its second word
      // names no volume.
      if (tag == "@@error" && part == kAging && current != nullptr) {
        current->problems.push_back("aging: " + line);
        current->log += line + "\n";
        continue;
      }
      // A tag with an unknown name is a problem of the current volume, or dropped when there is
      // none yet.
      if (it == results.end()) {
        if (current != nullptr) current->problems.push_back(line);
        continue;
      }
      current = &*it;
      current->log += line + "\n";
      if (tag == "@@manifest") part = kManifest;
      else if (tag == "@@aging") part = kAging;
      else if (tag == "@@log") part = kLog;
      else if (tag == "@@status") {
        int code = -1;
        words >> code;
        if (part == kManifest) listedOk[name] = code == 0;
        else if (code != 0) current->problems.push_back("aging pass failed: " + line);
      } else {
        current->problems.push_back(line);
      }
      continue;
    }
    // Lines before the first tag belong to no volume and are dropped.
    if (current == nullptr) continue;
    current->log += line + "\n";
    if (part == kManifest) {
      manifests[current->name] += line + "\n";
    } else if (part == kLog && line.find("[ cut here ]") != std::string::npos) {
      warning = true;
    } else if (part == kLog && warning) {
      // A kernel warning block: the memcpy bounds check's report on the kernel's own copy of an fnode's
      // tree into a new allocation sector is a false alarm of that check, not an HPFS error.
      if (line.find("field-spanning write") != std::string::npos) benign = true;
      if (!benign && KernelLogProblem(line)) current->problems.push_back("kernel: " + line);
      // The end marker closes the block and clears both flags.
      if (line.find("---[ end trace") != std::string::npos) warning = benign = false;
    } else if (part == kLog && KernelLogProblem(line)) {
      current->problems.push_back("kernel: " + line);
    }
  }
  // The sizes `fill` reached ("@@filled PATH SIZE").
  for (auto& r : results) {
    std::istringstream log(r.log);
    while (std::getline(log, line)) {
      if (line.rfind("@@filled ", 0) != 0) continue;
      std::istringstream words(line);
      std::string tag, path;
      uint64_t size = 0;
      words >> tag >> path >> size;
      r.filled[hpfs_builder::UnescapePath(path)] = size;
    }
  }
  for (auto& r : results) {
    if (!ended) r.problems.push_back("the guest did not finish its job");
    auto m = manifests.find(r.name);
    // "no listing" is added only when no other problem already explains why.
    if (m == manifests.end() || !listedOk[r.name]) {
      if (r.problems.empty()) r.problems.push_back("no listing");
      continue;
    }
    try {
      r.manifest = hpfs_builder::ParseManifest(m->second);
      r.listed = true;
    } catch (const std::exception& e) {
      r.problems.push_back(std::string("unreadable listing: ") + e.what());
    }
  }
  return results;
}

}  // namespace sorvane::kernel_oracle
