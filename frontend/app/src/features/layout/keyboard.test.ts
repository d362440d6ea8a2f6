import { describe, expect, it } from "vitest";
import { isWithheldBrowserKey, keyAction, menuZoomIn, menuZoomOut, type KeyContext, type KeyLike } from "./keyboard";

function press(key: string, mods: Partial<KeyLike> = {}): KeyLike {
  const letter = /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` : "";
  return {
    key,
    code: letter,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    isComposing: false,
    getModifierState: () => false,
    target: document.body,
    ...mods,
  };
}

const doc: KeyContext = { hasDocument: true, currentPage: 1, pageCount: 3, zoom: 0.8 };

describe("keyAction", () => {
  it.each([
    { name: "ArrowRight: next page", e: press("ArrowRight"), ctx: doc, want: "next_page" },
    { name: "PageDown: next page", e: press("PageDown"), ctx: doc, want: "next_page" },
    { name: "ArrowDown on the last page", e: press("ArrowDown"), ctx: { ...doc, currentPage: 2 }, want: null },
    { name: "ArrowUp: previous page", e: press("ArrowUp"), ctx: doc, want: "prev_page" },
    { name: "ArrowLeft on the first page", e: press("ArrowLeft"), ctx: { ...doc, currentPage: 0 }, want: null },
    { name: "Home", e: press("Home"), ctx: doc, want: "first_page" },
    { name: "End: the end of the last page", e: press("End"), ctx: doc, want: "last_page" },
    {
      name: "Ctrl+= from 0.8: next preset step",
      e: press("=", { ctrlKey: true }),
      ctx: doc,
      want: "zoom_step_in",
    },
    {
      name: "Ctrl+- from 0.8: preset step below",
      e: press("-", { ctrlKey: true }),
      ctx: doc,
      want: "zoom_step_out",
    },
    { name: "Meta counts as Ctrl", e: press("=", { metaKey: true }), ctx: doc, want: "zoom_step_in" },
    { name: "Ctrl+F: search bar", e: press("f", { ctrlKey: true }), ctx: doc, want: "search" },
    { name: "Ctrl+Shift+F: nothing", e: press("F", { ctrlKey: true, shiftKey: true }), ctx: doc, want: null },
    {
      name: "Ctrl+F without a document",
      e: press("f", { ctrlKey: true }),
      ctx: { ...doc, hasDocument: false },
      want: null,
    },
    { name: "Ctrl+= at 3 does nothing", e: press("=", { ctrlKey: true }), ctx: { ...doc, zoom: 3 }, want: null },
    { name: "Ctrl+- at 0.25 does nothing", e: press("-", { ctrlKey: true }), ctx: { ...doc, zoom: 0.25 }, want: null },
    { name: "Ctrl+0: zoom 1", e: press("0", { ctrlKey: true }), ctx: doc, want: "actual_size" },
    { name: "F11: full screen", e: press("F11"), ctx: doc, want: "fullscreen" },
    { name: "Ctrl+O with a document", e: press("o", { ctrlKey: true }), ctx: doc, want: "open" },
    {
      name: "Ctrl+O without a document",
      e: press("O", { ctrlKey: true }),
      ctx: { ...doc, hasDocument: false },
      want: "open",
    },
    {
      name: "Ctrl+/ toggles the shortcuts",
      e: press("/", { ctrlKey: true }),
      ctx: doc,
      want: "shortcuts",
    },
    {
      name: "F1 toggles the shortcuts",
      e: press("F1"),
      ctx: { ...doc, hasDocument: false },
      want: "shortcuts",
    },
    { name: "Ctrl+, opens the settings", e: press(",", { ctrlKey: true }), ctx: doc, want: "settings" },
    { name: "Ctrl+S saves", e: press("s", { ctrlKey: true }), ctx: doc, want: "save" },
    {
      name: "Ctrl+Shift+S saves as",
      e: press("S", { ctrlKey: true, shiftKey: true }),
      ctx: doc,
      want: "save_as",
    },
    { name: "Ctrl+S with caps lock still saves", e: press("S", { ctrlKey: true }), ctx: doc, want: "save" },
    {
      name: "Ctrl+S without a document",
      e: press("s", { ctrlKey: true }),
      ctx: { ...doc, hasDocument: false },
      want: null,
    },
    {
      name: "Ctrl+, without a document",
      e: press(",", { metaKey: true }),
      ctx: { ...doc, hasDocument: false },
      want: "settings",
    },
    { name: "a plain comma is nothing", e: press(","), ctx: doc, want: null },
    { name: "arrows without a document", e: press("ArrowRight"), ctx: { ...doc, hasDocument: false }, want: null },
    {
      name: "Escape: the escape step (selection, search bar, then the file)",
      e: press("Escape"),
      ctx: doc,
      want: "escape",
    },
    { name: "Escape without a document", e: press("Escape"), ctx: { ...doc, hasDocument: false }, want: null },
    { name: "Ctrl+Escape is not closing", e: press("Escape", { ctrlKey: true }), ctx: doc, want: null },
    { name: "composition", e: press("ArrowRight", { isComposing: true }), ctx: doc, want: null },
    { name: "Alt+ArrowRight is not navigation", e: press("ArrowRight", { altKey: true }), ctx: doc, want: null },
  ])("$name", ({ e, ctx, want }) => {
    expect(keyAction(e, ctx, false)).toEqual(want);
  });

  it("leaves keys aimed at editable fields to the field", () => {
    const input = document.createElement("input");
    const editable = document.createElement("div");
    editable.setAttribute("contenteditable", "true");
    const inner = document.createElement("span");
    editable.append(inner);
    const shielded = document.createElement("span");
    const off = document.createElement("div");
    off.setAttribute("contenteditable", "false");
    off.append(shielded);
    editable.append(off);
    for (const [name, target, want] of [
      ["input", input, null],
      ["inside editable content", inner, null],
      ["inside a non-editable island", shielded, "next_page"],
    ] as const) {
      expect(keyAction(press("ArrowRight", { target }), doc, false), name).toEqual(want);
    }
    // Ctrl+O, Escape and the help keys as well, with or without a document.
    for (const e of [
      press("o", { ctrlKey: true, target: input }),
      press("Escape", { target: input }),
      press("F1", { target: inner }),
    ]) {
      expect(keyAction(e, doc, false), e.key).toBeNull();
      expect(keyAction(e, { ...doc, hasDocument: false }, false), e.key).toBeNull();
    }
  });

  it("does nothing while a dialog or menu is open", () => {
    for (const e of [press("ArrowRight"), press("o", { ctrlKey: true }), press("F1"), press("Escape")]) {
      expect(keyAction(e, doc, true)).toBeNull();
    }
  });
});

describe("menu zoom steps", () => {
  it.each([
    [menuZoomIn, 2.9, 3],
    [menuZoomIn, 3, 3],
    [menuZoomIn, 1, 1.25],
    [menuZoomOut, 0.3, 0.25],
    [menuZoomOut, 0.25, 0.25],
    [menuZoomOut, 1, 0.75],
  ])("%o(%s) = %s", (fn, from, to) => {
    expect(fn(from)).toBe(to);
  });
});

describe("isWithheldBrowserKey", () => {
  const field = document.createElement("textarea");
  it.each([
    { name: "F5", e: press("F5"), withheld: true },
    { name: "F12", e: press("F12"), withheld: true },
    { name: "BrowserBack", e: press("BrowserBack"), withheld: true },
    { name: "Ctrl+R", e: press("r", { ctrlKey: true }), withheld: true },
    {
      name: "Ctrl+R by physical key on another layout",
      e: { ...press("к", { ctrlKey: true }), code: "KeyR" },
      withheld: true,
    },
    { name: "Ctrl+Shift+I", e: press("I", { ctrlKey: true, shiftKey: true }), withheld: true },
    { name: "Meta+Alt+I", e: press("i", { metaKey: true, altKey: true }), withheld: true },
    { name: "Alt+ArrowLeft", e: press("ArrowLeft", { altKey: true }), withheld: true },
    { name: "Alt+d", e: press("d", { altKey: true }), withheld: true },
    { name: "Alt+x", e: press("x", { altKey: true }), withheld: false },
    { name: "Ctrl+U on the page", e: press("u", { ctrlKey: true }), withheld: true },
    { name: "Ctrl+U in a text field", e: press("u", { ctrlKey: true, target: field }), withheld: false },
    { name: "Ctrl+P reaches the page", e: press("p", { ctrlKey: true }), withheld: false },
    { name: "Ctrl+F reaches the page", e: press("f", { ctrlKey: true }), withheld: false },
    { name: "Ctrl+O reaches the page", e: press("o", { ctrlKey: true }), withheld: false },
    { name: "Ctrl+Shift+P", e: press("P", { ctrlKey: true, shiftKey: true }), withheld: true },
    { name: "Ctrl+Alt+R (AltGr layouts)", e: press("r", { ctrlKey: true, altKey: true }), withheld: false },
    {
      name: "AltGraph held",
      e: press("r", { ctrlKey: true, getModifierState: (k: string) => k === "AltGraph" }),
      withheld: false,
    },
    { name: "composition", e: press("r", { ctrlKey: true, isComposing: true }), withheld: false },
    { name: "plain letter", e: press("r"), withheld: false },
    { name: "ArrowRight", e: press("ArrowRight"), withheld: false },
  ])("$name", ({ e, withheld }) => {
    expect(isWithheldBrowserKey(e)).toBe(withheld);
  });
});
