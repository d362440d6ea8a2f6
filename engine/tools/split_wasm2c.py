#!/usr/bin/env python3
"""Splits wasm2c's single C file into translation units that compile in parallel.

Output in OUT_DIR:
  module_common.h  the generated prelude (types, macros, inline helpers) and a declaration of
                   every module function, with external (hidden) linkage instead of static,
                   and static inline copies of the small leaf functions
  module_limits.h  the largest end of a load or store past its 32-bit index, which the
                   runtime's reservation must cover
  module_init.c    globals, data and element segments, instantiation and the exported wrappers
  module_fN.c      the function bodies, cut at function boundaries into chunks of similar size

usage: split_wasm2c.py INPUT.c HEADER_NAME OUT_DIR CHUNKS
"""
import os
import re
import sys

DECL = re.compile(r"^static [A-Za-z0-9_]+\*? ?w2c_[A-Za-z0-9_]+\(.*\);$")
DEF = re.compile(r"^static [A-Za-z0-9_]+\*? ?w2c_[A-Za-z0-9_]+\(")
EXPORT = re.compile(r"^[A-Za-z_][A-Za-z0-9_ ]*\*? ?Z_[A-Za-z0-9_]+\(")


# Loads and stores through a base pointer that each function reads once. The generated code
# passes &instance->w2c_memory to every access, and since a store through a byte pointer may
# change any object, the compiler reloads memory->data after every store. Our runtime never
# moves linear memory (it is reserved whole and grown in place), so the base read at function
# entry stays valid for the whole call, memory.grow included.
#
# Unlike wasm2c's own loads, these do not pin every loaded value in a general register with an
# empty asm statement. That asm only keeps a load whose value is never used from being dropped
# (such a load could still trap on the guard pages); it also stops the compiler from folding
# loads into arithmetic and sends every float load through an integer register. Dropping an
# unused load never touches memory outside the reservation: what is read is still bounded by it.
ACCESSORS = {
    "i32_load": ("u32", "u32", "u32"), "i64_load": ("u64", "u64", "u64"),
    "f32_load": ("f32", "f32", "f32"), "f64_load": ("f64", "f64", "f64"),
    "i32_load8_s": ("s8", "s32", "u32"), "i64_load8_s": ("s8", "s64", "u64"),
    "i32_load8_u": ("u8", "u32", "u32"), "i64_load8_u": ("u8", "u64", "u64"),
    "i32_load16_s": ("s16", "s32", "u32"), "i64_load16_s": ("s16", "s64", "u64"),
    "i32_load16_u": ("u16", "u32", "u32"), "i64_load16_u": ("u16", "u64", "u64"),
    "i64_load32_s": ("s32", "s64", "u64"), "i64_load32_u": ("u32", "u64", "u64"),
}
STORES = {
    "i32_store": ("u32", "u32"), "i64_store": ("u64", "u64"), "f32_store": ("f32", "f32"),
    "f64_store": ("f64", "f64"), "i32_store8": ("u8", "u32"), "i32_store16": ("u16", "u32"),
    "i64_store8": ("u8", "u64"), "i64_store16": ("u16", "u64"), "i64_store32": ("u32", "u64"),
}
FAST_ACCESS = "\n".join(
    ["/* Accessors over a cached memory base (see split_wasm2c.py). */"]
    + ["static inline %s %s_b(u8* base, u64 addr) { %s r; wasm_rt_memcpy(&r, base + addr, "
       "sizeof(r)); return (%s)(%s)r; }" % (t3, n, t1, t3, t2)
       for n, (t1, t2, t3) in ACCESSORS.items()]
    + ["static inline void %s_b(u8* base, u64 addr, %s v) { %s w = (%s)v; "
       "wasm_rt_memcpy(base + addr, &w, sizeof(w)); }" % (n, t2, t1, t1)
       for n, (t1, t2) in STORES.items()])
ACCESS_CALL = re.compile(r"\b(%s)\(&instance->w2c_memory, " % "|".join(
    sorted(list(ACCESSORS) + list(STORES), key=len, reverse=True)))


def cache_memory_base(body, starts):
    bounds = starts + [len(body)]
    for k, start in enumerate(starts):
        head = start
        while not body[head].rstrip().endswith("{"):
            head += 1
        used = False
        for i in range(head + 1, bounds[k + 1]):
            if "&instance->w2c_memory, " in body[i]:
                new = ACCESS_CALL.sub(lambda m: m.group(1) + "_b(w2c_membase, ", body[i])
                if new != body[i]:
                    body[i] = new
                    used = True
        if used:
            body[head] = body[head] + " u8* const w2c_membase = instance->w2c_memory.data;"


# A 64-bit load of two 32-bit words that the same block has just stored (PDFium passes a span,
# pointer and size, by value: it writes both fields to its stack frame and copies the pair with
# one i64 load). The processor cannot forward two stores to one wider load, so such a load waits
# until both stores have left the store buffer, in a glyph loop once per pixel. The value is
# known: it is the two stored words, low one first (the module is little-endian), so the load
# is replaced by them. The stores stay. Only a run of plain lines between the stores and the
# load is followed (stack values set from locals or constants, 32-bit stores), so no local and
# no other memory changes on the way; a store through another base may alias anything and
# forgets what was known.
RUN_SET = re.compile(r"^\s*(w2c_i\d+) = (w2c_[lp]\d+|\d+u);$")
RUN_STORE32 = re.compile(
    r"^\s*i32_store_b\(w2c_membase, \(u64\)\((w2c_i\d+)\)(?: \+ (\d+))?, (w2c_i\d+)\);$")
LOAD64 = re.compile(
    r"^(\s*)(w2c_j\d+) = i64_load_b\(w2c_membase, \(u64\)\((w2c_i\d+)\)(?: \+ (\d+)u)?\);$")


def forward_stored_pairs(body):
    """Replaces each i64 load of two words just stored by the words; returns how many."""
    count = 0
    for i, line in enumerate(body):
        load = LOAD64.match(line)
        if not load:
            continue
        first = i
        while first > 0 and (RUN_SET.match(body[first - 1]) or RUN_STORE32.match(body[first - 1])):
            first -= 1
        stack, words = {}, {}
        for run_line in body[first:i]:
            m = RUN_SET.match(run_line)
            if m:
                stack[m.group(1)] = m.group(2)
                continue
            m = RUN_STORE32.match(run_line)
            base, offset, value = stack.get(m.group(1)), int(m.group(2) or 0), stack.get(m.group(3))
            if base is None or not base.startswith("w2c_"):
                words.clear()
                continue
            for key in [k for k in words if k[0] != base or abs(k[1] - offset) < 4]:
                del words[key]
            if value is not None:
                words[(base, offset)] = value
        base, offset = stack.get(load.group(3)), int(load.group(4) or 0)
        low, high = words.get((base, offset)), words.get((base, offset + 4))
        if base is not None and low is not None and high is not None:
            body[i] = "%s%s = ((u64)(%s) << 32) | (u64)(%s);" % (load.group(1), load.group(2),
                                                                high, low)
            count += 1
    return count


# The call budget: every loop head and the entry of every function that loops or calls (see
# drop_bounded_entry_polls) poll a flag that the adapter's watchdog raises when the current call
# has run past its time; a raised flag ends the call with a trap, like any other trap of the
# module. The poll is one relaxed load and a branch.
POLL = "\n".join([
    "/* The call budget (see split_wasm2c.py and sandbox_runtime.h). */",
    "extern int sandbox_interrupt_flag __attribute__((visibility(\"hidden\")));",
    "WASM_RT_NO_RETURN void sandbox_interrupted(void) __attribute__((visibility(\"hidden\")));",
    "#define SANDBOX_POLL() do { if (UNLIKELY(__atomic_load_n(&sandbox_interrupt_flag, "
    "__ATOMIC_RELAXED))) sandbox_interrupted(); } while (0)",
    "#undef FUNC_PROLOGUE",
    "#undef FUNC_EPILOGUE",
    "#define FUNC_PROLOGUE SANDBOX_POLL()",
    "#define FUNC_EPILOGUE",
])
LOOP_LABEL = re.compile(r"^(\s*w2c_L\d+:)\s*$")

# Small leaf functions (no calls of any kind) get a static inline copy in module_common.h, and
# every direct call uses that copy, so that a call from another translation unit can be inlined
# as the compiler would inline it within one (a byte test, a field read, toupper). The original
# definition stays for the function table and the exports.
LEAF_MAX_LINES = 40
DIRECT_CALL = re.compile(r"\b(w2c_[A-Za-z0-9_]+)\(instance\b")
ANY_CALL = re.compile(r"\b(?:w2c_[A-Za-z0-9_]+|Z_[A-Za-z0-9_]+|CALL_INDIRECT)\(")
DEF_NAME = re.compile(r"^[A-Za-z0-9_]+\*? ?(w2c_[A-Za-z0-9_]+)\(")


def inline_leaves(body, starts):
    """Returns the inline copies of the small leaf functions and renames their direct calls."""
    bounds = starts + [len(body)]
    copies, names = [], set()
    for k, start in enumerate(starts):
        end = next((i for i in range(start, bounds[k + 1]) if body[i] == "}"), None)
        if end is None or end - start > LEAF_MAX_LINES:
            continue
        if any(ANY_CALL.search(l) for l in body[start + 1:end]):
            continue
        name = DEF_NAME.match(body[start]).group(1)
        head = body[start].replace(name + "(", name + "_inl(", 1)
        copies.append("static inline " + head)
        copies.extend(body[start + 1:end + 1])
        names.add(name)
    rename = lambda m: m.group(1) + "_inl(instance" if m.group(1) in names else m.group(0)
    for i, l in enumerate(body):
        if "(instance" in l:
            body[i] = DIRECT_CALL.sub(rename, l)
    return copies

# A function with no loop and no call runs through its body once, in bounded time, so its entry
# poll is left out (about a fifth of the functions, many of them per-pixel helpers). Every other
# function keeps its entry poll, and every loop its head poll, so any unbounded run, a loop or a
# recursion, still passes a poll again and again.
ENTRY_POLL = "  FUNC_PROLOGUE;"
LOOP_REF = re.compile(r"\bw2c_L\d+\b")
IMPORT_CALL = re.compile(r"\(\*Z_[A-Za-z0-9_]+\)\(")  # (*Z_envZ_invoke_ii)(instance->Z_env_instance, ...)


def drop_bounded_entry_polls(body, starts):
    """Removes the entry poll of the functions without loops and calls; returns how many."""
    bounds = starts + [len(body)]
    count = 0
    for k, start in enumerate(starts):
        lines = range(start + 1, bounds[k + 1])
        if any(LOOP_REF.search(body[i]) or ANY_CALL.search(body[i]) or IMPORT_CALL.search(body[i])
               for i in lines):
            continue
        poll = next((i for i in lines if body[i] == ENTRY_POLL), None)
        if poll is not None:
            body[poll] = ""
            count += 1
    return count


# Every memory access of the generated code: accessor(&instance->w2c_memory, (u64)(x)[ + N]).
ACCESS_ANY = re.compile(r"\b([a-z0-9_]+)\(&instance->w2c_memory, ")
ACCESS_OFFSET = re.compile(r"\(&instance->w2c_memory, \(u64\)\(w2c_[a-z0-9]+\)(?: \+ (\d+)u?)?[,)]")
ACCESS_SIZE = {"8": 1, "16": 2, "32": 4}


def access_bytes(name):
    m = re.search(r"(?:load|store)(8|16|32)", name)
    if m:
        return ACCESS_SIZE[m.group(1)]
    return 8 if name.startswith(("i64", "f64")) else 4


def largest_access_end(text):
    """The largest static offset plus access size of any load or store."""
    end = 0
    for m in ACCESS_ANY.finditer(text):
        name = m.group(1)
        if name in ("wasm_rt_allocate_memory", "wasm_rt_free_memory", "wasm_rt_grow_memory"):
            continue
        if name not in ACCESSORS and name not in STORES:
            fail("unexpected memory access " + name)
        o = ACCESS_OFFSET.match(text, m.end() - len("(&instance->w2c_memory, "))
        if not o:
            fail("unexpected address form at " + text[m.start():m.start() + 80])
        end = max(end, int(o.group(1) or 0) + access_bytes(name))
    return end


def fail(msg):
    sys.stderr.write("split_wasm2c: " + msg + "\n")
    sys.exit(1)


def write_file(path, text):
    # Always rewritten (the build tool compares times); ccache makes recompiling them cheap.
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 5:
        fail("usage: split_wasm2c.py INPUT.c HEADER_NAME OUT_DIR CHUNKS")
    src, header, out_dir, chunks = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(src, encoding="utf-8") as f:
        lines = f.read().split("\n")

    # Layout of wasm2c 1.0.x output: prelude, declarations, init/data/elem section, function
    # definitions, exported wrappers and instantiation.
    decl_start = next((i for i, l in enumerate(lines) if DECL.match(l)), None)
    if decl_start is None:
        fail("no function declarations found")
    init_start = next((i for i in range(decl_start, len(lines))
                       if lines[i].startswith("static ") and not DECL.match(lines[i])), None)
    def_start = next((i for i in range(init_start, len(lines))
                      if DEF.match(lines[i]) and lines[i].rstrip().endswith("{")), None)
    # The first definition ends the init section; it must not be one of the init helpers.
    while def_start is not None and "init_" in lines[def_start].split("(")[0]:
        def_start = next((i for i in range(def_start + 1, len(lines))
                          if DEF.match(lines[i])), None)
    if init_start is None or def_start is None:
        fail("unexpected layout (init or definitions not found)")
    export_start = next((i for i in range(def_start, len(lines)) if EXPORT.match(lines[i])), None)
    if export_start is None:
        fail("no exported wrappers found")

    prelude = lines[:decl_start]
    ft = [i for i, l in enumerate(prelude) if re.match(r"^static u32 func_types\[\d+\];$", l)]
    if len(ft) != 1:
        fail("func_types table not found")
    func_types_def = prelude[ft[0]][len("static "):]
    prelude[ft[0]] = "extern " + func_types_def
    for i, l in enumerate(prelude):
        if l.startswith("static bool s_module_initialized"):
            prelude[i] = ""
    if not any(l == '#include "%s"' % header for l in prelude):
        fail("the prelude does not include " + header)

    prelude.append(FAST_ACCESS)
    prelude.append(POLL)


    # Function bodies: every top-level "static ... w2c_x(" line starts one, "}" alone ends it.
    body = lines[def_start:export_start]
    starts = [i for i, l in enumerate(body) if DEF.match(l)]
    if not starts:
        fail("no function definitions found")
    for i in starts:
        body[i] = body[i][len("static "):]
    access_end = largest_access_end("\n".join(body))
    drop_bounded_entry_polls(body, starts)
    for i, l in enumerate(body):
        m = LOOP_LABEL.match(l)
        if m:
            body[i] = m.group(1) + " SANDBOX_POLL();"
    cache_memory_base(body, starts)
    forward_stored_pairs(body)
    leaf_copies = inline_leaves(body, starts)
    decls = [l[len("static "):] if DECL.match(l) else l for l in lines[decl_start:init_start]]
    common = ("/* Generated from wasm2c output by split_wasm2c.py. */\n"
              "#ifndef MODULE_COMMON_H_\n#define MODULE_COMMON_H_\n"
              + "\n".join(prelude) + "\n" + "\n".join(decls) + "\n"
              + "\n".join(leaf_copies) + "\n#endif\n")
    bounds = starts + [len(body)]
    total = len(body)
    parts, begin, target = [], 0, total / chunks
    for k in range(1, len(bounds)):
        if bounds[k] - begin >= target and len(parts) < chunks - 1:
            parts.append((begin, bounds[k]))
            begin = bounds[k]
    parts.append((begin, total))
    while len(parts) < chunks:
        parts.append((total, total))

    os.makedirs(out_dir, exist_ok=True)
    write_file(os.path.join(out_dir, "module_common.h"), common)
    write_file(os.path.join(out_dir, "module_limits.h"),
               "/* Generated by split_wasm2c.py. */\n"
               "#define SANDBOX_MODULE_ACCESS_END %du\n" % access_end)
    for n, (a, b) in enumerate(parts):
        text = '#include "module_common.h"\n' + "\n".join(body[a:b]) + "\n"
        write_file(os.path.join(out_dir, "module_f%d.c" % n), text)
    init = ('#include "module_common.h"\n' + func_types_def + "\n"
            "static bool s_module_initialized = false;\n"
            + "\n".join(lines[init_start:def_start]) + "\n"
            + "\n".join(lines[export_start:]) + "\n")
    write_file(os.path.join(out_dir, "module_init.c"), init)


if __name__ == "__main__":
    main()
