// The sandbox that runs PDFium: one wasm2c instance at a time, entered under one process-wide
// lock. A trap inside the sandbox (memory fault, abort, stack exhaustion) ends the current
// host call with its failure value; the instance is then discarded and the next call gets a
// freshly initialised one. Handles given to the host carry the generation of the instance
// that made them in their upper 32 bits, so handles of a discarded instance are refused
// without entering the sandbox.
#pragma once

#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <unordered_map>

#include "pdfium.h"
#include "pdfium/fpdf_types.h"
#include "sandbox_runtime.h"
#include "system_fonts.h"

namespace engine {
struct Instance;
}

struct Z_env_instance_t {
  engine::Instance* owner;
};
struct Z_wasi_snapshot_preview1_instance_t {
  engine::Instance* owner;
};

namespace engine {

constexpr int kMaxInvokeDepth = 1024;

// A host reader given to FPDF_LoadCustomDocument, kept until the document is closed.
struct Reader {
  int (*get_block)(void* param, unsigned long position, unsigned char* buf, unsigned long size);
  void* param;
  uint32_t access = 0;  // the FPDF_FILEACCESS copy in sandbox memory
};

// A bitmap whose pixels live in a caller's buffer: drawn in the sandbox, copied out after.
struct HostBitmap {
  uint8_t* buffer;
  size_t bytes;
};

struct Instance {
  Z_pdfium_instance_t w{};
  Z_env_instance_t env{};
  Z_wasi_snapshot_preview1_instance_t wasi{};
  uint32_t generation = 0;

  // setjmp targets of the invoke_* imports, innermost last.
  jmp_buf* invokes[kMaxInvokeDepth];
  int invoke_depth = 0;

  // Table slots of the host functions the sandbox calls back.
  uint32_t get_block_slot = 0;
  uint32_t write_block_slot = 0;
  FPDF_FILEWRITE* writer = nullptr;  // the caller's sink during FPDF_SaveAs*

  uint32_t next_reader = 1;
  std::unordered_map<uint32_t, Reader> readers;            // reader id -> reader
  std::unordered_map<uint32_t, uint32_t> document_reader;  // document -> reader id
  std::unordered_map<uint32_t, uint32_t> document_data;    // document -> copied memory file
  std::unordered_map<uint32_t, HostBitmap> host_bitmaps;   // bitmap -> caller's buffer
  std::unordered_map<uint32_t, uint32_t> bitmap_buffers;   // bitmap -> pixels we allocated
  std::unordered_map<uint32_t, uint32_t> form_infos;       // form handle -> its info block
  size_t sandbox_bitmaps = 0;  // live bitmaps whose buffer the host may hold
  // Bitmaps of bitmap_buffers whose pixels are still to be zeroed (bitmap -> buffer bytes): a
  // new bitmap is cleared at its first use, unless that use fills the whole of it.
  std::unordered_map<uint32_t, uint64_t> uncleared_bitmaps;

  // The system fonts PDFium holds through its FPDF_SYSFONTINFO (system_fonts.h).
  uint32_t next_font = 1;
  std::unordered_map<uint32_t, fonts::Face> fonts;  // MapFont/GetFont handle -> face

  uint8_t* mem() { return w.w2c_memory.data; }
  uint32_t mem_size() const { return w.w2c_memory.size; }
};

// The lock every entry takes; re-entrant for calls made from inside a host callback.
std::recursive_mutex& sandbox_lock();

// Generation of the live instance, or of the one the next call will create.
uint32_t current_generation();

// The live instance, created and initialised when there is none. Null when initialisation
// failed. Caller holds sandbox_lock().
Instance* live_instance();

// Sets up per-thread state (alternate signal stack, stack bounds) before entering.
void prepare_thread();

// Marks the start and the end of a sandbox call on this thread.
jmp_buf*& trap_target();
void discard_after_trap();

// The error FPDF_GetLastError reports instead of PDFium's (after a trap), or -1.
int& error_override();

// The FPDF_GetLastError code for the last failed instance creation (FPDF_ERR_UNKNOWN or
// QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE).
int creation_error();

// The time one outermost call may run (QUIVA_ENGINE_CALL_BUDGET_MS, read once; 0 = none).
// 30 s: far above the longest legitimate call seen (a dense page at high zoom on a slow
// machine takes a few seconds), far below "the application has hung".
constexpr std::chrono::milliseconds kDefaultCallBudget{30000};
std::chrono::milliseconds call_budget();

// Start and end the budget of an outermost call (see sandbox.cpp).
void arm_budget();
void disarm_budget();

// A stale bitmap was destroyed: release what its dead instance kept for it.
void release_stale_bitmap(uint32_t generation);

inline uint32_t addr_of(const void* handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

inline bool handles_current(std::initializer_list<const void*> handles) {
  const uint32_t gen = current_generation();
  for (const void* h : handles) {
    if (h && (reinterpret_cast<uintptr_t>(h) >> 32) != gen) return false;
  }
  return true;
}

template <typename H>
H wrap(const Instance& inst, uint32_t addr) {
  if (!addr) return nullptr;
  return reinterpret_cast<H>((static_cast<uintptr_t>(inst.generation) << 32) | addr);
}

// Runs body(instance) inside the sandbox. Returns fail when a handle is stale, the instance
// cannot be created or the body traps.
template <typename R, typename F>
R enter(R fail, std::initializer_list<const void*> handles, F&& body) {
  std::lock_guard<std::recursive_mutex> guard(sandbox_lock());
  if (!handles_current(handles)) return fail;
  error_override() = -1;
  if (trap_target()) {
    // Re-entered from a host callback inside a sandbox call: the outer entry handles traps.
    Instance* inst = live_instance();
    return inst ? body(*inst) : fail;
  }
  prepare_thread();
  Instance* inst = live_instance();
  if (!inst) {
    error_override() = creation_error();
    return fail;
  }
  jmp_buf target;
  if (setjmp(target) != 0) {
    trap_target() = nullptr;
    disarm_budget();
    discard_after_trap();
    return fail;
  }
  arm_budget();
  trap_target() = &target;
  R result = body(*inst);
  trap_target() = nullptr;
  disarm_budget();
  return result;
}

template <typename F>
void enter_void(std::initializer_list<const void*> handles, F&& body) {
  enter<int>(0, handles, [&](Instance& inst) {
    body(inst);
    return 0;
  });
}

// Scratch space on the sandbox's own stack for small arguments, released at scope end.
class StackFrame {
 public:
  explicit StackFrame(Instance& inst)
      : inst_(inst), saved_(Z_pdfiumZ_emscripten_stack_get_current(&inst.w)) {}
  ~StackFrame() { Z_pdfiumZ__emscripten_stack_restore(&inst_.w, saved_); }
  StackFrame(const StackFrame&) = delete;
  StackFrame& operator=(const StackFrame&) = delete;

  // Zeroed space of n bytes, 16-byte aligned.
  uint32_t alloc(uint32_t n) {
    uint32_t p = Z_pdfiumZ__emscripten_stack_alloc(&inst_.w, (n + 15u) & ~15u);
    std::memset(inst_.mem() + p, 0, n);
    return p;
  }

 private:
  Instance& inst_;
  uint32_t saved_;
};

// A block of the sandbox heap, freed at scope end. addr() is 0 when n was 0 or malloc failed.
class HeapBlock {
 public:
  HeapBlock(Instance& inst, size_t n) : inst_(inst) {
    if (n > 0 && n < (size_t{1} << 31)) addr_ = Z_pdfiumZ_malloc(&inst.w, static_cast<uint32_t>(n));
  }
  ~HeapBlock() {
    if (addr_) Z_pdfiumZ_free(&inst_.w, addr_);
  }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  uint32_t addr() const { return addr_; }
  uint32_t release() {
    uint32_t a = addr_;
    addr_ = 0;
    return a;
  }

 private:
  Instance& inst_;
  uint32_t addr_ = 0;
};

// Bounds-checked view of sandbox memory; traps on a range outside the memory.
inline uint8_t* sandbox_ptr(Instance& inst, uint32_t addr, uint64_t len) {
  if (static_cast<uint64_t>(addr) + len > inst.mem_size()) sandbox_trap(WASM_RT_TRAP_OOB);
  return inst.mem() + addr;
}

}  // namespace engine
