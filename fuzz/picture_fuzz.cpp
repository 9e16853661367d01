// The picture reader and decoder on any file, after any earlier content of SECTOR: the
// decode ends, leaves every byte outside the 64 KiB window alone and gives what the row
// steps give, one byte per read through READ_PIC_FILE.
//
// Input: a flags byte (bit 0: the picture file exists), then up to 512 bytes that SECTOR
// holds from before, then the file.

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/picture.h"
#include "common/picture_show.h"
#include "fuzz/fuzz_check.h"
#include "platform/memory_host_fs.h"
#include "platform/pc.h"
#include "platform/testing/fault_host_fs.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "tests/preview/reference_decoder.h"

namespace {

constexpr char kDir[] = "/pics";
constexpr char kPicName[] = "QUIV0001.PIC";

struct Machine {
  explicit Machine(MemoryHostFs& files) : log(files) {
    pc->dos.set_host_fs(log);
    pc->dos.set_current_directory(kDir, kProgramName);
    set_program_path(*s, kProgramName);
    s->OPT_RECORD.OPT_FILE_NAME.assign(kPicName);
  }

  FaultHostFs log;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<ProgramState> s = std::make_unique<ProgramState>(*pc);
};

// The Pc's bytes in front of the window and between it and the DOS layer: the decoder
// has no business there. Poisoned for AddressSanitizer while the decode runs, and compared
// afterwards for builds without it.
class WindowFence {
 public:
  explicit WindowFence(Pc& pc)
      : before_(reinterpret_cast<std::uint8_t*>(&pc)),
        before_size_(static_cast<std::size_t>(pc.video_memory.data() - before_)),
        after_(pc.video_memory.data() + pc.video_memory.size()),
        after_size_(static_cast<std::size_t>(reinterpret_cast<std::uint8_t*>(&pc.dos) - after_)),
        saved_before_(before_, before_ + before_size_),
        saved_after_(after_, after_ + after_size_) {
    fuzz_expect(reinterpret_cast<std::uint8_t*>(&pc.dos) > after_, "Pc layout: dos after window");
    ASAN_POISON_MEMORY_REGION(before_, before_size_);
    ASAN_POISON_MEMORY_REGION(after_, after_size_);
  }
  ~WindowFence() {
    ASAN_UNPOISON_MEMORY_REGION(before_, before_size_);
    ASAN_UNPOISON_MEMORY_REGION(after_, after_size_);
    fuzz_expect(std::memcmp(before_, saved_before_.data(), before_size_) == 0,
                "the decode wrote in front of the window");
    fuzz_expect(std::memcmp(after_, saved_after_.data(), after_size_) == 0,
                "the decode wrote behind the window");
  }
  WindowFence(const WindowFence&) = delete;
  WindowFence& operator=(const WindowFence&) = delete;

 private:
  std::uint8_t* before_;
  std::size_t before_size_;
  std::uint8_t* after_;
  std::size_t after_size_;
  std::vector<std::uint8_t> saved_before_;
  std::vector<std::uint8_t> saved_after_;
};

void decode_fenced(Machine& m) {
  WindowFence fence(*m.pc);
  load_picture(*m.s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const bool file_exists = (in.byte() & 1) != 0;
  const std::span<const std::uint8_t> prior = in.take(sizeof(ProgramState::SECTOR));
  const std::span<const std::uint8_t> file = in.rest();

  MemoryHostFs files;
  files.make_dir(kDir);
  if (file_exists) files.put(std::string(kDir) + "/" + kPicName, as_text(file));
  Machine program(files);
  Machine reference(files);
  for (Machine* m : {&program, &reference})
    std::memcpy(m->s->SECTOR.data(), prior.data(), prior.size());

  decode_fenced(program);
  load_picture(*reference.s, [](SaverState& s) { reference_expand(s); });

  const ProgramState& a = *program.s;
  const ProgramState& b = *reference.s;
  fuzz_expect(program.pc->video_memory == reference.pc->video_memory,
              "pixels differ from the row steps");
  fuzz_expect(std::memcmp(&a.PIC_HDR, &b.PIC_HDR, sizeof a.PIC_HDR) == 0, "header differs");
  fuzz_expect(a.SECTOR == b.SECTOR && a.SLOC == b.SLOC, "reader state differs");
  fuzz_expect(a.FILE_RESULT == b.FILE_RESULT, "file result differs");
  // One record read per record, one ahead, and the two that fill the buffer; a short
  // record takes a second host read that finds the end.
  const std::size_t most_reads = 2 * (file.size() / kPicRecordSize + 3);
  fuzz_expect(program.log.count(HostOp::Read) <= most_reads, "read past the file's records");
  fuzz_expect(program.log.open_descriptors() == 0, "the picture file stayed open");
  return 0;
}
