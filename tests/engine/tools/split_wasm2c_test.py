"""The generated-code rewrites of engine/tools/split_wasm2c.py on small pieces of wasm2c output."""
import importlib.util
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "engine", "tools", "split_wasm2c.py")
spec = importlib.util.spec_from_file_location("split_wasm2c", SCRIPT)
split = importlib.util.module_from_spec(spec)
spec.loader.exec_module(split)


def store(base, value, offset=None, op="i32_store_b"):
    """wasm2c's lines for a store of `value` at `base` + `offset`."""
    address = "(u64)(w2c_i0)" + ("" if offset is None else " + %d" % offset)
    return ["  w2c_i0 = %s;" % base, "  w2c_i1 = %s;" % value,
            "  %s(w2c_membase, %s, w2c_i1);" % (op, address)]


STORE_LOW = store("w2c_l7", "w2c_p6", 224)
STORE_HIGH = store("w2c_l7", "w2c_l8", 228)
LOAD = ["  w2c_i0 = w2c_l7;", "  w2c_i1 = w2c_l7;",
        "  w2c_j1 = i64_load_b(w2c_membase, (u64)(w2c_i1) + 224u);"]
FORWARDED = "  w2c_j1 = ((u64)(w2c_l8) << 32) | (u64)(w2c_p6);"


class ForwardStoredPairs(unittest.TestCase):
    def rewrite(self, lines):
        body = list(lines)
        count = split.forward_stored_pairs(body)
        return body, count

    def test_forwarded_pairs(self):
        cases = {
            "low word first": STORE_LOW + STORE_HIGH + LOAD,
            "high word first": STORE_HIGH + STORE_LOW + LOAD,
            "older value of a word replaced": store("w2c_l7", "5u", 224) + STORE_HIGH + STORE_LOW
                + LOAD,
        }
        for name, lines in cases.items():
            with self.subTest(name):
                body, count = self.rewrite(lines)
                self.assertEqual(count, 1)
                self.assertEqual(body[-1], FORWARDED)
                # The stores themselves stay: later code may read the words.
                self.assertEqual(body[:-1], lines[:-1])

    def test_constants_and_offset_zero(self):
        lines = store("w2c_l2", "7u") + store("w2c_l2", "4294967295u", 4) + [
            "  w2c_i0 = w2c_l2;", "  w2c_j0 = i64_load_b(w2c_membase, (u64)(w2c_i0));"]
        body, count = self.rewrite(lines)
        self.assertEqual(count, 1)
        self.assertEqual(body[-1], "  w2c_j0 = ((u64)(4294967295u) << 32) | (u64)(7u);")

    def test_loads_left_alone(self):
        other_base = store("w2c_l9", "w2c_l3", 16)
        overlapping = store("w2c_l7", "w2c_l3", 226)
        byte_store = store("w2c_l7", "w2c_l3", 229, op="i32_store8_b")
        cases = {
            "one word unknown": STORE_HIGH + LOAD,
            "a store through another base between": STORE_LOW + STORE_HIGH + other_base + LOAD,
            "an overlapping store between": STORE_LOW + STORE_HIGH + overlapping + LOAD,
            "a byte store between": STORE_LOW + STORE_HIGH + byte_store + LOAD,
            "a label between": STORE_LOW + STORE_HIGH + ["  w2c_B3:;"] + LOAD,
            "the base local set between": STORE_LOW + STORE_HIGH + ["  w2c_l7 = w2c_i0;"] + LOAD,
            "a stored local set between": STORE_LOW + STORE_HIGH + ["  w2c_l8 = w2c_i0;"] + LOAD,
            "a call between": STORE_LOW + STORE_HIGH + ["  w2c_f12(instance, w2c_i0);"] + LOAD,
            "another offset": STORE_LOW + STORE_HIGH + [LOAD[0], LOAD[1], LOAD[2].replace("224u", "220u")],
            "another base": STORE_LOW + STORE_HIGH + [LOAD[0], "  w2c_i1 = w2c_l9;", LOAD[2]],
        }
        for name, lines in cases.items():
            with self.subTest(name):
                body, count = self.rewrite(lines)
                self.assertEqual(count, 0)
                self.assertEqual(body, lines)


def function(name, *lines):
    return ["u32 %s(Z_pdfium_instance_t* instance, u32 w2c_p0) {" % name, "  FUNC_PROLOGUE;"] + list(
        lines) + ["  return w2c_p0;", "}"]


class DropBoundedEntryPolls(unittest.TestCase):
    def test_only_functions_without_loops_and_calls_lose_their_poll(self):
        cases = {
            "straight code": (["  w2c_p0 += 1u;"], False),
            "a branch forward": (["  if (w2c_p0) {goto w2c_B0;}", "  w2c_p0 = 0u;", "  w2c_B0:;"],
                                 False),
            "a loop": (["  w2c_L0: ", "  w2c_p0 -= 1u;", "  if (w2c_p0) {goto w2c_L0;}"], True),
            "a direct call": (["  w2c_p0 = w2c_f7(instance, w2c_p0);"], True),
            "a call of an inline copy": (["  w2c_p0 = w2c_f7_inl(instance, w2c_p0);"], True),
            "an import": (["  w2c_p0 = (*Z_envZ_invoke_ii)(instance->Z_env_instance, w2c_p0, 1u);"],
                          True),
            "an indirect call": ([
                "  w2c_p0 = CALL_INDIRECT(instance->w2c___indirect_function_table, u32 (*)(void*, "
                "u32), 1, w2c_p0, instance->w2c___indirect_function_table.data[w2c_p0]"
                ".module_instance, w2c_p0);"], True),
        }
        for name, (lines, polls) in cases.items():
            with self.subTest(name):
                body = function("w2c_f1", *lines) + function("w2c_f2")
                split.drop_bounded_entry_polls(body, [0, len(body) - 4])
                # The second function (straight code) never keeps its poll, whatever the first has.
                self.assertEqual(body.count("  FUNC_PROLOGUE;"), 1 if polls else 0)
                self.assertEqual(body[1] == "  FUNC_PROLOGUE;", polls)


if __name__ == "__main__":
    unittest.main()
