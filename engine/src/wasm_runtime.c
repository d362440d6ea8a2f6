/* The runtime that wasm2c's generated code links against (the functions declared in
 * wasm-rt.h), in place of wabt's stock wasm-rt-impl.c. It differs from the stock one in what
 * matters for a library loaded into someone else's process:
 *   - no process-wide signal handler: traps are delivered to the adapter (sandbox_trap), and
 *     the adapter's own SIGSEGV handler only claims faults inside the sandbox's reservation;
 *   - every reservation is recorded so that the handler can tell sandbox faults from others.
 * Linear memory is reserved whole and committed with mprotect as it grows, so host pointers
 * into it never move.
 *
 * The reservation is what makes the generated code safe without bounds checks: a load or
 * store reads base + index + offset, with any 32-bit index and the static offset of the
 * instruction, and every such address must land in pages this runtime owns (committed, or
 * PROT_NONE so that it faults into the sandbox's trap). That needs 4 GiB for the index plus
 * the largest offset and access size of the module. wabt's stock runtime reserves 4 GiB more
 * for any offset a module could have; this module's largest is under 2 MiB (measured by
 * split_wasm2c.py into module_limits.h and checked below), so 4 GiB + 16 MiB suffices and
 * halves the address space the engine needs. */
#include "sandbox_runtime.h"

#include "module_limits.h"

#include <assert.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#define PAGE_SIZE 65536u
#define GUARD_BYTES (UINT64_C(16) << 20)
#define RESERVATION ((UINT64_C(4) << 30) + GUARD_BYTES)

_Static_assert(SANDBOX_MODULE_ACCESS_END <= GUARD_BYTES,
               "a static offset of the module reaches past the reservation's guard");

/* Raised by the adapter's watchdog, polled by the generated code (split_wasm2c.py). */
int sandbox_interrupt_flag;

void sandbox_interrupted(void) { sandbox_trap(SANDBOX_TRAP_DEADLINE); }
#define MAX_REGIONS 4

typedef struct FuncType {
  wasm_rt_type_t* params;
  wasm_rt_type_t* results;
  uint32_t param_count;
  uint32_t result_count;
} FuncType;

static FuncType* g_func_types;
static uint32_t g_func_type_count;

/* Reserved ranges, read by the signal handler: plain atomics, no locks. */
static _Atomic(uintptr_t) g_region_base[MAX_REGIONS];

int sandbox_address_in_memory(uintptr_t address) {
  for (int i = 0; i < MAX_REGIONS; ++i) {
    uintptr_t base = atomic_load_explicit(&g_region_base[i], memory_order_acquire);
    if (base != 0 && address >= base && address - base < RESERVATION) return 1;
  }
  return 0;
}

static void region_add(uintptr_t base) {
  for (int i = 0; i < MAX_REGIONS; ++i) {
    uintptr_t expected = 0;
    if (atomic_compare_exchange_strong(&g_region_base[i], &expected, base)) return;
  }
  fprintf(stderr, "pdfium: too many sandbox memories\n");
  abort();
}

static void region_remove(uintptr_t base) {
  for (int i = 0; i < MAX_REGIONS; ++i) {
    uintptr_t expected = base;
    if (atomic_compare_exchange_strong(&g_region_base[i], &expected, 0)) return;
  }
}

void wasm_rt_trap(wasm_rt_trap_t code) { sandbox_trap((int)code); }

void wasm_rt_init(void) {}

bool wasm_rt_is_initialized(void) { return true; }

void wasm_rt_free(void) {
  for (uint32_t i = 0; i < g_func_type_count; ++i) {
    free(g_func_types[i].params);
    free(g_func_types[i].results);
  }
  free(g_func_types);
  g_func_types = NULL;
  g_func_type_count = 0;
}

static bool func_types_equal(const FuncType* a, const FuncType* b) {
  if (a->param_count != b->param_count || a->result_count != b->result_count) return false;
  for (uint32_t i = 0; i < a->param_count; ++i)
    if (a->params[i] != b->params[i]) return false;
  for (uint32_t i = 0; i < a->result_count; ++i)
    if (a->results[i] != b->results[i]) return false;
  return true;
}

uint32_t wasm_rt_register_func_type(uint32_t param_count, uint32_t result_count, ...) {
  wasm_rt_type_t params[32];
  wasm_rt_type_t results[8];
  if (param_count > 32 || result_count > 8) {
    fprintf(stderr, "pdfium: function type too large\n");
    abort();
  }
  va_list args;
  va_start(args, result_count);
  for (uint32_t i = 0; i < param_count; ++i) params[i] = va_arg(args, wasm_rt_type_t);
  for (uint32_t i = 0; i < result_count; ++i) results[i] = va_arg(args, wasm_rt_type_t);
  va_end(args);
  FuncType probe = {params, results, param_count, result_count};
  for (uint32_t i = 0; i < g_func_type_count; ++i)
    if (func_types_equal(&g_func_types[i], &probe)) return i + 1;

  FuncType* grown = realloc(g_func_types, (g_func_type_count + 1) * sizeof(FuncType));
  if (!grown) abort();
  g_func_types = grown;
  FuncType* t = &g_func_types[g_func_type_count];
  t->params = malloc(param_count * sizeof(wasm_rt_type_t) + 1);
  t->results = malloc(result_count * sizeof(wasm_rt_type_t) + 1);
  if (!t->params || !t->results) abort();
  memcpy(t->params, params, param_count * sizeof(wasm_rt_type_t));
  memcpy(t->results, results, result_count * sizeof(wasm_rt_type_t));
  t->param_count = param_count;
  t->result_count = result_count;
  return ++g_func_type_count;
}

/* The module uses no wasm exceptions (setjmp/longjmp go through the invoke_* imports); these
 * exist for the linker and trap if ever reached. */
uint32_t wasm_rt_register_tag(uint32_t size) {
  (void)size;
  return 0;
}
void wasm_rt_load_exception(uint32_t tag, uint32_t size, const void* values) {
  (void)tag;
  (void)size;
  (void)values;
}
void wasm_rt_throw(void) { sandbox_trap(WASM_RT_TRAP_UNCAUGHT_EXCEPTION); }
static WASM_RT_UNWIND_TARGET* g_unwind_target;
WASM_RT_UNWIND_TARGET* wasm_rt_get_unwind_target(void) { return g_unwind_target; }
void wasm_rt_set_unwind_target(WASM_RT_UNWIND_TARGET* target) { g_unwind_target = target; }
uint32_t wasm_rt_exception_tag(void) { return 0; }
uint32_t wasm_rt_exception_size(void) { return 0; }
void* wasm_rt_exception(void) { return NULL; }

void wasm_rt_allocate_memory(wasm_rt_memory_t* memory, uint32_t initial_pages, uint32_t max_pages) {
  memory->data = NULL;
  memory->size = 0;
  memory->pages = 0;
  memory->max_pages = max_pages;
  void* addr =
      mmap(NULL, RESERVATION, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (addr == MAP_FAILED) {
    /* Out of address space (ulimit -v): report it as a trap of the current sandbox call. */
    sandbox_trap(SANDBOX_TRAP_NO_ADDRESS_SPACE);
  }
  uint64_t bytes = (uint64_t)initial_pages * PAGE_SIZE;
  if (bytes && mprotect(addr, bytes, PROT_READ | PROT_WRITE) != 0) {
    munmap(addr, RESERVATION);
    sandbox_trap(SANDBOX_TRAP_NO_ADDRESS_SPACE);
  }
  region_add((uintptr_t)addr);
  memory->data = addr;
  memory->size = (uint32_t)bytes;
  memory->pages = initial_pages;
}

uint32_t wasm_rt_grow_memory(wasm_rt_memory_t* memory, uint32_t delta) {
  uint32_t old_pages = memory->pages;
  uint64_t new_pages = (uint64_t)old_pages + delta;
  if (new_pages > memory->max_pages || new_pages > 65536) return (uint32_t)-1;
  if (delta == 0) return old_pages;
  uint64_t old_size = (uint64_t)old_pages * PAGE_SIZE;
  uint64_t delta_size = (uint64_t)delta * PAGE_SIZE;
  if (mprotect(memory->data + old_size, delta_size, PROT_READ | PROT_WRITE) != 0)
    return (uint32_t)-1;
  memory->pages = (uint32_t)new_pages;
  memory->size = (uint32_t)(new_pages * PAGE_SIZE);
  return old_pages;
}

void sandbox_detach_memory(wasm_rt_memory_t* memory, uint8_t** base) {
  *base = memory->data;
  if (memory->data) region_remove((uintptr_t)memory->data);
  memory->data = NULL;
  memory->size = 0;
  memory->pages = 0;
}

void sandbox_unmap_memory(uint8_t* base) {
  if (base) munmap(base, RESERVATION);
}

void wasm_rt_free_memory(wasm_rt_memory_t* memory) {
  if (!memory->data) return;
  region_remove((uintptr_t)memory->data);
  munmap(memory->data, RESERVATION);
  memory->data = NULL;
  memory->size = 0;
  memory->pages = 0;
}

#define DEFINE_TABLE_OPS(type)                                                               \
  void wasm_rt_allocate_##type##_table(wasm_rt_##type##_table_t* table, uint32_t elements,   \
                                       uint32_t max_elements) {                              \
    table->size = elements;                                                                  \
    table->max_size = max_elements;                                                          \
    table->data = calloc(elements ? elements : 1, sizeof(wasm_rt_##type##_t));               \
    if (!table->data) sandbox_trap(WASM_RT_TRAP_OOB);                                        \
  }                                                                                          \
  void wasm_rt_free_##type##_table(wasm_rt_##type##_table_t* table) {                        \
    free(table->data);                                                                       \
    table->data = NULL;                                                                      \
    table->size = 0;                                                                         \
  }                                                                                          \
  uint32_t wasm_rt_grow_##type##_table(wasm_rt_##type##_table_t* table, uint32_t delta,      \
                                       wasm_rt_##type##_t init) {                            \
    uint32_t old_elems = table->size;                                                        \
    uint64_t new_elems = (uint64_t)table->size + delta;                                      \
    if (new_elems > table->max_size || new_elems > (UINT32_C(1) << 24)) return (uint32_t)-1; \
    if (delta == 0) return old_elems;                                                        \
    void* new_data = realloc(table->data, new_elems * sizeof(wasm_rt_##type##_t));           \
    if (!new_data) return (uint32_t)-1;                                                      \
    table->data = new_data;                                                                  \
    table->size = (uint32_t)new_elems;                                                       \
    for (uint32_t i = old_elems; i < new_elems; i++) table->data[i] = init;                  \
    return old_elems;                                                                        \
  }

DEFINE_TABLE_OPS(funcref)
DEFINE_TABLE_OPS(externref)

const char* wasm_rt_strerror(wasm_rt_trap_t trap) {
  switch (trap) {
    case WASM_RT_TRAP_NONE:
      return "no error";
    case WASM_RT_TRAP_OOB:
      return "out-of-bounds access in linear memory or a table";
    case WASM_RT_TRAP_INT_OVERFLOW:
      return "integer overflow on divide or truncation";
    case WASM_RT_TRAP_DIV_BY_ZERO:
      return "integer divide by zero";
    case WASM_RT_TRAP_INVALID_CONVERSION:
      return "conversion from NaN to integer";
    case WASM_RT_TRAP_UNREACHABLE:
      return "unreachable executed (abort)";
    case WASM_RT_TRAP_CALL_INDIRECT:
      return "invalid indirect call";
    case WASM_RT_TRAP_UNCAUGHT_EXCEPTION:
      return "uncaught exception";
    case WASM_RT_TRAP_EXHAUSTION:
      return "call stack exhausted";
  }
  if ((int)trap == SANDBOX_TRAP_DEADLINE) return "call ran past its time budget";
  if ((int)trap == SANDBOX_TRAP_NO_ADDRESS_SPACE) return "no address space for linear memory";
  return "unknown trap";
}
