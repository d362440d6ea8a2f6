/* The link between the wasm runtime (wasm_runtime.c) and the adapter's sandbox entry. */
#ifndef QUIVA_ENGINE_SANDBOX_RUNTIME_H
#define QUIVA_ENGINE_SANDBOX_RUNTIME_H

#include <stdint.h>

#include "wasm-rt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Trap codes of the adapter, past wabt's wasm_rt_trap_t values. */
#define SANDBOX_TRAP_DEADLINE 100         /* the call ran past its time budget */
#define SANDBOX_TRAP_NO_ADDRESS_SPACE 101 /* linear memory could not be reserved */

/* Ends the current sandbox call with a trap: jumps back to the entry of the innermost host
 * call into the sandbox on this thread. Aborts when no sandbox call is active. */
WASM_RT_NO_RETURN void sandbox_trap(int code);

/* Non-zero while the watchdog asks the running call to stop; the generated code polls it at
 * every function entry and loop head and calls sandbox_interrupted (a trap with
 * SANDBOX_TRAP_DEADLINE). Written only by the adapter (sandbox.cpp), under its watchdog lock. */
extern int sandbox_interrupt_flag;
WASM_RT_NO_RETURN void sandbox_interrupted(void);

/* Non-zero when the address lies in the reservation of a live sandbox memory. Safe to call
 * from a signal handler. */
int sandbox_address_in_memory(uintptr_t address);

/* Takes a memory out of the runtime's care without unmapping it (its pages stay readable
 * for the host until sandbox_unmap_memory). */
void sandbox_detach_memory(wasm_rt_memory_t* memory, uint8_t** base);
void sandbox_unmap_memory(uint8_t* base);

#ifdef __cplusplus
}
#endif

#endif
