// Instance lifecycle, the module's imports, and the fault handling of the sandbox.
#include "sandbox.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {
namespace {

// Read by the signal handler: initial-exec TLS needs no allocation on first access.
#define ENGINE_TLS __thread __attribute__((tls_model("initial-exec")))
ENGINE_TLS jmp_buf* t_trap_target;
ENGINE_TLS uintptr_t t_guard_lo;
ENGINE_TLS uintptr_t t_guard_hi;
ENGINE_TLS bool t_thread_ready;
ENGINE_TLS int t_trap_code;  // the code of the last trap on this thread

std::recursive_mutex g_lock;
Instance* g_instance = nullptr;
uint32_t g_generation = 1;
int g_error_override = -1;
int g_create_error = FPDF_ERR_UNKNOWN;  // why the last instance could not be created
bool g_module_ready = false;

int engine_error_for(int trap) {
  if (trap == SANDBOX_TRAP_DEADLINE) return QUIVA_ENGINE_ERR_TIMEOUT;
  if (trap == SANDBOX_TRAP_NO_ADDRESS_SPACE) return QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE;
  return FPDF_ERR_UNKNOWN;
}

// --- The call budget. Every outermost call bumps g_call_seq (odd while a call runs, even
// between calls) with a plain relaxed store: no lock, no clock, no system call per call. A
// watchdog thread, started at the first call, looks at the counter at its own period (an
// eighth of the budget) and raises sandbox_interrupt_flag once it has seen the same call
// running for the whole budget; the generated code polls the flag and traps. A call thus stops
// between one budget and a quarter more after it started.
//
// The flag may be raised only for the call the watchdog saw: the watchdog announces itself in
// g_firing, then checks the counter again before raising, and a call that ends sees either
// the announcement or the raised flag (both sides order their store before their load with a
// full fence) and then clears the flag under g_watch_mutex, after the watchdog is done. So no
// flag outlives its call, and the next call starts with it down.
// Never destroyed: the watchdog still uses it when the process exits.
std::mutex& g_watch_mutex = *new std::mutex;
std::atomic<bool> g_watch_started{false};
std::atomic<uint64_t> g_call_seq{0};
std::atomic<int> g_firing{0};

std::chrono::steady_clock::duration watch_period() {
  return std::max<std::chrono::steady_clock::duration>(call_budget() / 8,
                                                       std::chrono::milliseconds(1));
}

void watchdog() {
  const auto budget = call_budget();
  const auto period = watch_period();
  uint64_t seen = 0;  // the running call seen at an earlier look, or 0
  auto seen_since = std::chrono::steady_clock::now();
  uint64_t fired = 0;
  for (;;) {
    std::this_thread::sleep_for(period);
    const uint64_t seq = g_call_seq.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if ((seq & 1) == 0 || seq != seen) {
      // Idle, or another call than at the last look: this call's time counts from now.
      seen = seq & 1 ? seq : 0;
      seen_since = now;
      continue;
    }
    if (seq == fired || now - seen_since < budget) continue;
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    g_firing.store(1, std::memory_order_seq_cst);
    if (g_call_seq.load(std::memory_order_seq_cst) == seq) {
      __atomic_store_n(&sandbox_interrupt_flag, 1, __ATOMIC_RELAXED);
      fired = seq;
    }
    g_firing.store(0, std::memory_order_release);
  }
}

// Memories of discarded instances that still back bitmaps the host may read.
struct Retired {
  uint32_t generation;
  uint8_t* base;
  size_t bitmaps;
};
std::vector<Retired> g_retired;

// Function type ids as registered by the generated code.
uint32_t g_type_i_i, g_type_ii_i, g_type_iii_i, g_type_iiii_i;
uint32_t g_type_iiiii_i, g_type_7i_i;
uint32_t g_type_v, g_type_i_v, g_type_ii_v, g_type_iii_v, g_type_iiii_v, g_type_9i_v;

struct sigaction g_previous_segv;
struct sigaction g_previous_bus;

// Per-thread alternate signal stack, released when the thread ends.
struct AltStack {
  void* base = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!base) return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == base) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(base, size);
  }
};
thread_local AltStack t_alt_stack;

void chain_or_crash(int sig, siginfo_t* info, void* context) {
  const struct sigaction& prev = sig == SIGBUS ? g_previous_bus : g_previous_segv;
  if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
    prev.sa_sigaction(sig, info, context);
    return;
  }
  if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
    return;
  }
  // Not a sandbox fault: restore the default action so the process crashes visibly. A fault
  // raised by the hardware repeats when the handler returns; a sent signal is raised again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (info->si_code <= 0) raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* context) {
  jmp_buf* target = t_trap_target;
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (target && info->si_code > 0) {
    if (sandbox_address_in_memory(address)) {
      t_trap_code = WASM_RT_TRAP_OOB;
      longjmp(*target, WASM_RT_TRAP_OOB);
    }
    if (address >= t_guard_lo && address < t_guard_hi) {
      t_trap_code = WASM_RT_TRAP_EXHAUSTION;
      longjmp(*target, WASM_RT_TRAP_EXHAUSTION);
    }
  }
  chain_or_crash(sig, info, context);
}

// The handler is installed when the library is loaded, not at its first call: the dynamic
// linker runs this while it holds its own lock, so the libraries of a pool that load side by
// side and are first called side by side still install their handlers one at a time, each
// chaining to the one before it. The library is linked never to be unloaded (-z nodelete), so
// the handler stays valid for the library a host loads and then refuses.
__attribute__((constructor)) void install_fault_handler() {
  struct sigaction sa {};
  sa.sa_sigaction = on_fault;
  // SA_NODEFER: the handler leaves by longjmp, which does not restore the signal mask.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  // The previous actions are read before this handler is installed: a fault of another
  // library instance on another thread may reach this handler as soon as it is in place, and
  // it must find them already written (sigaction fills its old-action result only after the
  // new one is active).
  sigaction(SIGSEGV, nullptr, &g_previous_segv);
  sigaction(SIGBUS, nullptr, &g_previous_bus);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}

uint32_t type_of(uint32_t params, uint32_t results) {
  switch (params) {
    case 0:
      return wasm_rt_register_func_type(0, results, WASM_RT_I32);
    case 1:
      return wasm_rt_register_func_type(1, results, WASM_RT_I32, WASM_RT_I32);
    case 2:
      return wasm_rt_register_func_type(2, results, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32);
    case 3:
      return wasm_rt_register_func_type(3, results, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32);
    case 4:
      return wasm_rt_register_func_type(4, results, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32, WASM_RT_I32);
    case 5:
      return wasm_rt_register_func_type(5, results, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32, WASM_RT_I32, WASM_RT_I32);
    case 7:
      return wasm_rt_register_func_type(7, results, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32);
    default:
      return wasm_rt_register_func_type(9, results, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32,
                                        WASM_RT_I32, WASM_RT_I32);
  }
}

void prepare_module() {
  if (g_module_ready) return;
  Z_pdfium_init_module();
  g_type_i_i = type_of(1, 1);
  g_type_ii_i = type_of(2, 1);
  g_type_iii_i = type_of(3, 1);
  g_type_iiii_i = type_of(4, 1);
  g_type_iiiii_i = type_of(5, 1);
  g_type_7i_i = type_of(7, 1);
  g_type_v = wasm_rt_register_func_type(0, 0);
  g_type_i_v = type_of(1, 0);
  g_type_ii_v = type_of(2, 0);
  g_type_iii_v = type_of(3, 0);
  g_type_iiii_v = type_of(4, 0);
  g_type_9i_v = type_of(9, 0);
  g_module_ready = true;
}

// m_GetBlock of FPDF_FILEACCESS, called by PDFium inside the sandbox: reads straight into
// sandbox memory through the caller's reader.
uint32_t host_get_block(void* module_instance, uint32_t param, uint32_t position, uint32_t buf,
                        uint32_t size) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  auto it = inst.readers.find(param);
  if (it == inst.readers.end() || !it->second.get_block) return 0;
  uint8_t* dest = sandbox_ptr(inst, buf, size);
  return it->second.get_block(it->second.param, position, dest, size) ? 1 : 0;
}

// WriteBlock of FPDF_FILEWRITE: hands the block to the caller's sink unchanged.
uint32_t host_write_block(void* module_instance, uint32_t self, uint32_t data, uint32_t size) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  if (!inst.writer || !inst.writer->WriteBlock) return 0;
  const uint8_t* src = sandbox_ptr(inst, data, size);
  return inst.writer->WriteBlock(inst.writer, src, size) ? 1 : 0;
}

uint32_t add_table_function(Instance& inst, uint32_t type, wasm_rt_function_ptr_t fn) {
  wasm_rt_funcref_t ref{type, fn, &inst};
  uint32_t slot = wasm_rt_grow_funcref_table(&inst.w.w2c___indirect_function_table, 1, ref);
  if (slot == UINT32_MAX) sandbox_trap(WASM_RT_TRAP_OOB);
  return slot;
}

// --- The FPDF_SYSFONTINFO of every instance: PDFium's font mapper asks these host functions
// for system fonts (system_fonts.h); a handle names a face in Instance::fonts.

// A NUL-terminated string in sandbox memory, at most 1 KiB; empty when it runs off either.
std::string sandbox_string(Instance& inst, uint32_t at) {
  if (!at || at >= inst.mem_size()) return {};
  const uint32_t limit = std::min<uint32_t>(inst.mem_size() - at, 1024);
  const char* p = reinterpret_cast<const char*>(inst.mem() + at);
  const size_t n = strnlen(p, limit);
  return n < limit ? std::string(p, n) : std::string();
}

uint32_t keep_font(Instance& inst, const fonts::Face& face) {
  uint32_t id = inst.next_font++;
  if (id == 0) id = inst.next_font++;
  inst.fonts[id] = face;
  return id;
}

void host_font_release(void*, uint32_t) {}

void host_font_enum(void* module_instance, uint32_t, uint32_t mapper) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  for (const auto& [family, charset] : fonts::installed_families()) {
    StackFrame frame(inst);
    const uint32_t name = frame.alloc(static_cast<uint32_t>(family.size() + 1));
    std::memcpy(sandbox_ptr(inst, name, family.size()), family.data(), family.size());
    Z_pdfiumZ_FPDF_AddInstalledFont(&inst.w, mapper, name, static_cast<uint32_t>(charset));
  }
}

uint32_t host_font_map(void* module_instance, uint32_t, uint32_t weight, uint32_t italic,
                       uint32_t charset, uint32_t pitch_family, uint32_t face_at,
                       uint32_t exact_at) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  fonts::Request request;
  request.weight = static_cast<int32_t>(weight);
  request.italic = italic != 0;
  request.charset = static_cast<int32_t>(charset);
  request.pitch_family = static_cast<int32_t>(pitch_family);
  request.face = sandbox_string(inst, face_at);
  if (exact_at) std::memset(sandbox_ptr(inst, exact_at, 4), 0, 4);
  fonts::Face face;
  if (!fonts::map_font(request, &face)) return 0;
  return keep_font(inst, face);
}

uint32_t host_font_get(void* module_instance, uint32_t, uint32_t face_at) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  fonts::Face face;
  if (!fonts::font_by_family(sandbox_string(inst, face_at), &face)) return 0;
  return keep_font(inst, face);
}

uint32_t host_font_data(void* module_instance, uint32_t, uint32_t font, uint32_t table,
                        uint32_t buffer, uint32_t size) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  auto it = inst.fonts.find(font);
  if (it == inst.fonts.end()) return 0;
  uint8_t* dest = buffer && size ? sandbox_ptr(inst, buffer, size) : nullptr;
  return static_cast<uint32_t>(fonts::font_data(it->second, table, dest, dest ? size : 0));
}

// The length counts no terminating NUL: this PDFium keeps every byte the call reports as the
// name (a counted NUL would end up inside its family names). A NUL follows when it fits.
uint32_t host_font_face_name(void* module_instance, uint32_t, uint32_t font, uint32_t buffer,
                             uint32_t size) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  auto it = inst.fonts.find(font);
  if (it == inst.fonts.end()) return 0;
  const std::string& name = it->second.family;
  const uint32_t length = static_cast<uint32_t>(name.size());
  if (buffer && size >= length) {
    const uint32_t n = size > length ? length + 1 : length;
    std::memcpy(sandbox_ptr(inst, buffer, n), name.c_str(), n);
  }
  return length;
}

uint32_t host_font_charset(void* module_instance, uint32_t, uint32_t font) {
  Instance& inst = *static_cast<Instance*>(module_instance);
  auto it = inst.fonts.find(font);
  return it == inst.fonts.end() ? 0 : static_cast<uint32_t>(it->second.charset);
}

void host_font_delete(void* module_instance, uint32_t, uint32_t font) {
  static_cast<Instance*>(module_instance)->fonts.erase(font);
}

// Hands PDFium the system font interface (version 1: the version and eight functions).
void install_system_fonts(Instance& inst) {
  const uint32_t slots[8] = {
      add_table_function(inst, g_type_i_v,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_release)),
      add_table_function(inst, g_type_ii_v,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_enum)),
      add_table_function(inst, g_type_7i_i,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_map)),
      add_table_function(inst, g_type_ii_i,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_get)),
      add_table_function(inst, g_type_iiiii_i,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_data)),
      add_table_function(inst, g_type_iiii_i,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_face_name)),
      add_table_function(inst, g_type_ii_i,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_charset)),
      add_table_function(inst, g_type_ii_v,
                         reinterpret_cast<wasm_rt_function_ptr_t>(&host_font_delete)),
  };
  // PDFium keeps the pointer for the instance's whole life.
  const uint32_t info = Z_pdfiumZ_malloc(&inst.w, 36);
  if (!info) sandbox_trap(WASM_RT_TRAP_OOB);
  const uint32_t version = 1;
  std::memcpy(sandbox_ptr(inst, info, 4), &version, 4);
  std::memcpy(sandbox_ptr(inst, info + 4, sizeof slots), slots, sizeof slots);
  Z_pdfiumZ_FPDF_SetSystemFontInfo(&inst.w, info);
}

void free_instance(Instance* inst) {
  Z_pdfium_free(&inst->w);
  delete inst;
}

Instance* create_instance() {
  prepare_module();
  auto* inst = new (std::nothrow) Instance();
  if (!inst) return nullptr;
  inst->generation = g_generation;
  inst->env.owner = inst;
  inst->wasi.owner = inst;
  jmp_buf target;
  if (setjmp(target) != 0) {
    t_trap_target = nullptr;
    g_create_error = engine_error_for(t_trap_code);
    free_instance(inst);
    ++g_generation;
    return nullptr;
  }
  t_trap_target = &target;
  Z_pdfium_instantiate(&inst->w, &inst->env, &inst->wasi);
  Z_pdfiumZ_emscripten_stack_init(&inst->w);
  Z_pdfiumZ___wasm_call_ctors(&inst->w);
  inst->get_block_slot = add_table_function(
      *inst, g_type_iiii_i, reinterpret_cast<wasm_rt_function_ptr_t>(&host_get_block));
  inst->write_block_slot = add_table_function(
      *inst, g_type_iii_i, reinterpret_cast<wasm_rt_function_ptr_t>(&host_write_block));
  Z_pdfiumZ_PDFiumExt_Init(&inst->w);
  Z_pdfiumZ_FPDF_InitLibrary(&inst->w);
  install_system_fonts(*inst);
  t_trap_target = nullptr;
  return inst;
}

// --- invoke_*: calls through the table under a host setjmp, the catch side of the module's
// setjmp/longjmp.

template <typename Fn>
Fn table_function(Instance& inst, uint32_t index, uint32_t type, void** module_instance) {
  const wasm_rt_funcref_table_t& table = inst.w.w2c___indirect_function_table;
  if (index >= table.size || !table.data[index].func || table.data[index].func_type != type)
    sandbox_trap(WASM_RT_TRAP_CALL_INDIRECT);
  *module_instance = table.data[index].module_instance;
  return reinterpret_cast<Fn>(table.data[index].func);
}

template <typename R, typename... A>
R invoke(Z_env_instance_t* env, uint32_t type, uint32_t index, A... args) {
  Instance& inst = *env->owner;
  const uint32_t sp = Z_pdfiumZ_emscripten_stack_get_current(&inst.w);
  const int slot = inst.invoke_depth;
  if (slot >= kMaxInvokeDepth) sandbox_trap(WASM_RT_TRAP_EXHAUSTION);
  jmp_buf target;
  inst.invokes[slot] = &target;
  inst.invoke_depth = slot + 1;
  if (setjmp(target) == 0) {
    void* module_instance = nullptr;
    auto fn = table_function<R (*)(void*, A...)>(inst, index, type, &module_instance);
    if constexpr (std::is_void_v<R>) {
      fn(module_instance, args...);
      inst.invoke_depth = slot;
      return;
    } else {
      R result = fn(module_instance, args...);
      inst.invoke_depth = slot;
      return result;
    }
  }
  // The callee longjmp'ed: restore the sandbox stack and tell the module it threw.
  inst.invoke_depth = slot;
  Z_pdfiumZ__emscripten_stack_restore(&inst.w, sp);
  Z_pdfiumZ_setThrew(&inst.w, 1, 0);
  if constexpr (!std::is_void_v<R>) return R{};
}

constexpr uint32_t kEBADF = 8;  // the module's errno numbers (WASI)
constexpr uint32_t kENOENT = 44;

uint32_t neg(uint32_t e) { return static_cast<uint32_t>(-static_cast<int32_t>(e)); }

void write_tm(Instance& inst, uint32_t at, const struct tm& tm) {
  int32_t fields[10] = {
      tm.tm_sec,  tm.tm_min,  tm.tm_hour, tm.tm_mday,  tm.tm_mon,
      tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst, static_cast<int32_t>(tm.tm_gmtoff)};
  std::memcpy(sandbox_ptr(inst, at, sizeof fields), fields, sizeof fields);
}

time_t time_arg(uint32_t lo, uint32_t hi) {
  return static_cast<time_t>(static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo));
}

}  // namespace

std::recursive_mutex& sandbox_lock() { return g_lock; }
uint32_t current_generation() { return g_generation; }
int& error_override() { return g_error_override; }
int creation_error() { return g_create_error; }
int last_trap_code() { return t_trap_code; }

std::chrono::milliseconds call_budget() {
  static const std::chrono::milliseconds budget = [] {
    const char* text = std::getenv("QUIVA_ENGINE_CALL_BUDGET_MS");
    if (text && *text) {
      char* end = nullptr;
      errno = 0;
      const long long ms = std::strtoll(text, &end, 10);
      if (errno == 0 && end && *end == '\0' && ms >= 0) return std::chrono::milliseconds(ms);
      std::fprintf(stderr, "pdfium: ignoring QUIVA_ENGINE_CALL_BUDGET_MS=%s\n", text);
    }
    return kDefaultCallBudget;
  }();
  return budget;
}

void arm_budget() {
  if (call_budget().count() == 0) return;
  if (!g_watch_started.load(std::memory_order_relaxed)) {
    // Under the sandbox lock: only one thread of this library gets here at a time.
    g_watch_started.store(true, std::memory_order_relaxed);
    std::thread(watchdog).detach();
  }
  // Only the thread holding the sandbox lock writes the counter.
  g_call_seq.store(g_call_seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void disarm_budget() {
  if (call_budget().count() == 0) return;
  g_call_seq.store(g_call_seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (g_firing.load(std::memory_order_acquire) == 0 &&
      __atomic_load_n(&sandbox_interrupt_flag, __ATOMIC_RELAXED) == 0)
    return;
  // The watchdog is raising the flag for this call, or has: take it down once it is done.
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  __atomic_store_n(&sandbox_interrupt_flag, 0, __ATOMIC_RELAXED);
}
jmp_buf*& trap_target() { return t_trap_target; }

Instance* live_instance() {
  if (!g_instance) g_instance = create_instance();
  return g_instance;
}

void prepare_thread() {
  if (t_thread_ready) return;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) ||
      current.ss_size < 32768) {
    const size_t size = 64 * 1024;
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      stack_t ss{};
      ss.ss_sp = base;
      ss.ss_size = size;
      if (sigaltstack(&ss, nullptr) == 0) {
        t_alt_stack.base = base;
        t_alt_stack.size = size;
      } else {
        munmap(base, size);
      }
    }
  }
  // The thread's stack guard: a fault just below the lowest stack address while in the
  // sandbox is the sandbox's recursion running out of stack.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* lo = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &lo, &size) == 0) {
      t_guard_lo = reinterpret_cast<uintptr_t>(lo) - (1u << 20);
      t_guard_hi = reinterpret_cast<uintptr_t>(lo) + 65536;
    }
    pthread_attr_destroy(&attr);
  }
  t_thread_ready = true;
}

void discard_after_trap() {
  Instance* inst = g_instance;
  g_instance = nullptr;
  ++g_generation;
  g_error_override = engine_error_for(t_trap_code);
  if (!inst) return;
  if (inst->sandbox_bitmaps > 0) {
    // The host may still read those bitmaps' pixels: keep the pages until they are destroyed.
    uint8_t* base = nullptr;
    sandbox_detach_memory(&inst->w.w2c_memory, &base);
    g_retired.push_back({inst->generation, base, inst->sandbox_bitmaps});
  }
  free_instance(inst);
}

void release_stale_bitmap(uint32_t generation) {
  for (auto it = g_retired.begin(); it != g_retired.end(); ++it) {
    if (it->generation != generation) continue;
    if (--it->bitmaps == 0) {
      sandbox_unmap_memory(it->base);
      g_retired.erase(it);
    }
    return;
  }
}

}  // namespace engine

using engine::Instance;
using engine::invoke;
using engine::neg;
using engine::sandbox_ptr;

extern "C" {

void sandbox_trap(int code) {
  jmp_buf* target = engine::t_trap_target;
  if (!target) {
    std::fprintf(stderr, "pdfium: sandbox trap outside a call: %s\n",
                 wasm_rt_strerror(static_cast<wasm_rt_trap_t>(code)));
    std::abort();
  }
  engine::t_trap_code = code;
  longjmp(*target, code ? code : 1);
}

// --- env

void Z_envZ___assert_fail(Z_env_instance_t*, u32, u32, u32, u32) {
  sandbox_trap(WASM_RT_TRAP_UNREACHABLE);
}
void Z_envZ__abort_js(Z_env_instance_t*) { sandbox_trap(WASM_RT_TRAP_UNREACHABLE); }

// The sandbox reads no files: PDFium reads documents through the host's callbacks.
u32 Z_envZ___syscall_fcntl64(Z_env_instance_t*, u32, u32, u32) { return neg(engine::kEBADF); }
u32 Z_envZ___syscall_fstat64(Z_env_instance_t*, u32, u32) { return neg(engine::kEBADF); }
u32 Z_envZ___syscall_ftruncate64(Z_env_instance_t*, u32, u32, u32) { return neg(engine::kEBADF); }
u32 Z_envZ___syscall_getdents64(Z_env_instance_t*, u32, u32, u32) { return neg(engine::kEBADF); }
u32 Z_envZ___syscall_ioctl(Z_env_instance_t*, u32, u32, u32) { return neg(engine::kEBADF); }
u32 Z_envZ___syscall_lstat64(Z_env_instance_t*, u32, u32) { return neg(engine::kENOENT); }
u32 Z_envZ___syscall_newfstatat(Z_env_instance_t*, u32, u32, u32, u32) {
  return neg(engine::kENOENT);
}
u32 Z_envZ___syscall_openat(Z_env_instance_t*, u32, u32, u32, u32) { return neg(engine::kENOENT); }
u32 Z_envZ___syscall_rmdir(Z_env_instance_t*, u32) { return neg(engine::kENOENT); }
u32 Z_envZ___syscall_stat64(Z_env_instance_t*, u32, u32) { return neg(engine::kENOENT); }
u32 Z_envZ___syscall_unlinkat(Z_env_instance_t*, u32, u32, u32) { return neg(engine::kENOENT); }

void Z_envZ__emscripten_memcpy_js(Z_env_instance_t* env, u32 dest, u32 src, u32 n) {
  Instance& inst = *env->owner;
  std::memmove(sandbox_ptr(inst, dest, n), sandbox_ptr(inst, src, n), n);
}

void Z_envZ__emscripten_throw_longjmp(Z_env_instance_t* env) {
  Instance& inst = *env->owner;
  if (inst.invoke_depth <= 0) sandbox_trap(WASM_RT_TRAP_UNCAUGHT_EXCEPTION);
  longjmp(*inst.invokes[inst.invoke_depth - 1], 1);
}

void Z_envZ__gmtime_js(Z_env_instance_t* env, u32 lo, u32 hi, u32 tm_at) {
  time_t t = engine::time_arg(lo, hi);
  struct tm tm {};
  gmtime_r(&t, &tm);
  engine::write_tm(*env->owner, tm_at, tm);
}

void Z_envZ__localtime_js(Z_env_instance_t* env, u32 lo, u32 hi, u32 tm_at) {
  time_t t = engine::time_arg(lo, hi);
  struct tm tm {};
  localtime_r(&t, &tm);
  engine::write_tm(*env->owner, tm_at, tm);
}

void Z_envZ__tzset_js(Z_env_instance_t* env, u32 timezone_at, u32 daylight_at, u32 std_name,
                      u32 dst_name) {
  Instance& inst = *env->owner;
  tzset();
  int32_t offset = static_cast<int32_t>(::timezone);
  int32_t dst = ::daylight;
  std::memcpy(sandbox_ptr(inst, timezone_at, 4), &offset, 4);
  std::memcpy(sandbox_ptr(inst, daylight_at, 4), &dst, 4);
  auto put_name = [&](u32 at, const char* name) {
    char buf[7] = {};
    std::snprintf(buf, sizeof buf, "%s", name ? name : "UTC");
    std::memcpy(sandbox_ptr(inst, at, sizeof buf), buf, sizeof buf);
  };
  put_name(std_name, tzname[0]);
  put_name(dst_name, tzname[1]);
}

f64 Z_envZ_emscripten_date_now(Z_env_instance_t*) {
  using namespace std::chrono;
  return static_cast<f64>(
             duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
         1000.0;
}

// Grows linear memory to at least `requested` bytes, with some headroom as emscripten does.
u32 Z_envZ_emscripten_resize_heap(Z_env_instance_t* env, u32 requested) {
  Instance& inst = *env->owner;
  wasm_rt_memory_t& mem = inst.w.w2c_memory;
  const uint64_t page = 65536;
  const uint64_t old_size = mem.size;
  const uint64_t max_size = static_cast<uint64_t>(mem.max_pages) * page;
  if (requested <= old_size) return 1;
  if (requested > max_size) return 0;
  for (int cut = 1; cut <= 4; cut *= 2) {
    uint64_t grown = old_size + old_size / (5 * cut);
    grown = std::min<uint64_t>(grown, static_cast<uint64_t>(requested) + (100u << 20));
    uint64_t target = std::max<uint64_t>(requested, grown);
    target = std::min<uint64_t>(max_size, (target + page - 1) / page * page);
    const uint32_t delta = static_cast<uint32_t>((target - old_size) / page);
    if (wasm_rt_grow_memory(&mem, delta) != UINT32_MAX) return 1;
  }
  return 0;
}

u32 Z_envZ_invoke_ii(Z_env_instance_t* e, u32 i, u32 a) {
  return invoke<u32>(e, engine::g_type_i_i, i, a);
}
u32 Z_envZ_invoke_iii(Z_env_instance_t* e, u32 i, u32 a, u32 b) {
  return invoke<u32>(e, engine::g_type_ii_i, i, a, b);
}
u32 Z_envZ_invoke_iiii(Z_env_instance_t* e, u32 i, u32 a, u32 b, u32 c) {
  return invoke<u32>(e, engine::g_type_iii_i, i, a, b, c);
}
u32 Z_envZ_invoke_iiiii(Z_env_instance_t* e, u32 i, u32 a, u32 b, u32 c, u32 d) {
  return invoke<u32>(e, engine::g_type_iiii_i, i, a, b, c, d);
}
void Z_envZ_invoke_v(Z_env_instance_t* e, u32 i) { invoke<void>(e, engine::g_type_v, i); }
void Z_envZ_invoke_vi(Z_env_instance_t* e, u32 i, u32 a) {
  invoke<void>(e, engine::g_type_i_v, i, a);
}
void Z_envZ_invoke_vii(Z_env_instance_t* e, u32 i, u32 a, u32 b) {
  invoke<void>(e, engine::g_type_ii_v, i, a, b);
}
void Z_envZ_invoke_viii(Z_env_instance_t* e, u32 i, u32 a, u32 b, u32 c) {
  invoke<void>(e, engine::g_type_iii_v, i, a, b, c);
}
void Z_envZ_invoke_viiii(Z_env_instance_t* e, u32 i, u32 a, u32 b, u32 c, u32 d) {
  invoke<void>(e, engine::g_type_iiii_v, i, a, b, c, d);
}
void Z_envZ_invoke_viiiiiiiii(Z_env_instance_t* e, u32 i, u32 a, u32 b, u32 c, u32 d, u32 f, u32 g,
                              u32 h, u32 j, u32 k) {
  invoke<void>(e, engine::g_type_9i_v, i, a, b, c, d, f, g, h, j, k);
}

// --- wasi_snapshot_preview1

u32 Z_wasi_snapshot_preview1Z_environ_sizes_get(Z_wasi_snapshot_preview1_instance_t* w,
                                                u32 count_at, u32 size_at) {
  Instance& inst = *w->owner;
  std::memset(sandbox_ptr(inst, count_at, 4), 0, 4);
  std::memset(sandbox_ptr(inst, size_at, 4), 0, 4);
  return 0;
}
u32 Z_wasi_snapshot_preview1Z_environ_get(Z_wasi_snapshot_preview1_instance_t*, u32, u32) {
  return 0;
}
u32 Z_wasi_snapshot_preview1Z_fd_close(Z_wasi_snapshot_preview1_instance_t*, u32) {
  return engine::kEBADF;
}
u32 Z_wasi_snapshot_preview1Z_fd_read(Z_wasi_snapshot_preview1_instance_t*, u32, u32, u32, u32) {
  return engine::kEBADF;
}
u32 Z_wasi_snapshot_preview1Z_fd_seek(Z_wasi_snapshot_preview1_instance_t*, u32, u32, u32, u32,
                                      u32) {
  return engine::kEBADF;
}
u32 Z_wasi_snapshot_preview1Z_fd_sync(Z_wasi_snapshot_preview1_instance_t*, u32) {
  return engine::kEBADF;
}

// Output to the module's stdout and stderr goes to the process's stderr.
u32 Z_wasi_snapshot_preview1Z_fd_write(Z_wasi_snapshot_preview1_instance_t* w, u32 fd, u32 iovs,
                                       u32 count, u32 written_at) {
  Instance& inst = *w->owner;
  if (fd != 1 && fd != 2) return engine::kEBADF;
  uint64_t total = 0;
  const uint8_t* vec = sandbox_ptr(inst, iovs, static_cast<uint64_t>(count) * 8);
  for (u32 k = 0; k < count; ++k) {
    uint32_t buf, len;
    std::memcpy(&buf, vec + 8 * k, 4);
    std::memcpy(&len, vec + 8 * k + 4, 4);
    const uint8_t* data = sandbox_ptr(inst, buf, len);
    if (len) (void)!fwrite(data, 1, len, stderr);
    total += len;
  }
  uint32_t n = static_cast<uint32_t>(total);
  std::memcpy(sandbox_ptr(inst, written_at, 4), &n, 4);
  return 0;
}

}  // extern "C"
