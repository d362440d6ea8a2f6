import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { DEFAULT_TOOL_PREFERENCES } from "../annotations/model";
import { KEYS, SETTINGS_CHANGED_EVENT } from "../../state/preferences";
import { parseHexColor } from "./CustomColorPicker";
import { SettingsView } from "./SettingsView";

const root = () => document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute("style");
  root().className = "dark";
  useAppStore.setState({ currentView: "settings", theme: "dark" });
});
afterEach(cleanup);

describe("appearance in the settings view", () => {
  it("an accent swatch sets --primary and --color-primary and stores the name", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Verde" }));
    expect(root().style.getPropertyValue("--primary")).toBe("142 60% 32%");
    expect(root().style.getPropertyValue("--color-primary")).toBe("hsl(142 60% 32%)");
    expect(localStorage.getItem(KEYS.accent)).toBe("green");
    expect(screen.getByRole("button", { name: "Verde" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("a custom colour applies only when valid, lower-cased, and makes custom current", () => {
    render(<SettingsView />);
    const field = screen.getByRole("textbox", { name: "Personalizzato" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "#3B82F6" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(root().style.getPropertyValue("--primary")).toBe("217 91% 60%");
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#3b82f6");
    expect(localStorage.getItem(KEYS.accent)).toBe("custom");

    const again = screen.getByRole("textbox", { name: "Personalizzato" }) as HTMLInputElement;
    fireEvent.change(again, { target: { value: "#12345" } });
    fireEvent.blur(again);
    expect(again.value).toBe("#3b82f6");
    expect(root().style.getPropertyValue("--primary")).toBe("217 91% 60%");
  });

  it.each([
    ["#3b82f6", "#3b82f6"],
    ["  #ABCDEF ", "#abcdef"],
    ["3b82f6", null],
    ["#3b82f", null],
    ["#3b82fg", null],
    ["#3b82f6a", null],
  ])("parseHexColor(%j) = %j", (text, hex) => {
    expect(parseHexColor(text)).toBe(hex);
  });

  it("text and icon sizes scale the root; light keeps the accent", () => {
    render(<SettingsView />);
    const [uiLarge, iconLarge] = screen.getAllByRole("button", { name: "Grande" });
    fireEvent.click(uiLarge!);
    expect(root().style.fontSize).toBe("18.4px");
    expect(localStorage.getItem(KEYS.fontSize)).toBe("large");
    fireEvent.click(screen.getAllByRole("button", { name: "Piccola" })[1]!);
    expect(root().style.getPropertyValue("--icon-scale")).toBe("0.8");
    expect(iconLarge).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Verde" }));
    fireEvent.click(screen.getByRole("button", { name: /Chiaro/ }));
    expect(root().classList.contains("light")).toBe(true);
    expect(root().style.getPropertyValue("--primary")).toBe("142 60% 32%");
  });

  it("reduced motion starts from the system and sets the root class", () => {
    window.matchMedia = ((q: string) => ({ matches: true, media: q })) as unknown as typeof window.matchMedia;
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    const motion = screen.getByRole("switch", { name: "Riduci animazioni" });
    expect(motion.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(motion);
    expect(localStorage.getItem(KEYS.reducedMotion)).toBe("false");
    expect(root().classList.contains("quiva-reduced-motion")).toBe(false);
    fireEvent.click(motion);
    expect(root().classList.contains("quiva-reduced-motion")).toBe(true);
  });
});

describe("editor settings", () => {
  it("the snap switch starts off and stores its position", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Editor" }));
    const snap = screen.getByRole("switch", { name: "Aggancia alla griglia" });
    expect(snap).toHaveAttribute("aria-checked", "false");
    fireEvent.click(snap);
    expect(localStorage.getItem(KEYS.snapGrid)).toBe("true");
    expect(snap).toHaveAttribute("aria-checked", "true");
    fireEvent.click(snap);
    expect(localStorage.getItem(KEYS.snapGrid)).toBe("false");
  });
});

describe("general settings", () => {
  it("the recent limit is stored and announced; the language waits for a restart", () => {
    const announced: unknown[] = [];
    const listen = (e: Event) => announced.push((e as CustomEvent).detail);
    window.addEventListener(SETTINGS_CHANGED_EVENT, listen);
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    fireEvent.click(screen.getByRole("button", { name: "File recenti" }));
    fireEvent.click(screen.getByRole("option", { name: "20 file" }));
    expect(localStorage.getItem(KEYS.recentLimit)).toBe("20");
    expect(announced).toEqual([{ key: KEYS.recentLimit, value: "20" }]);
    window.removeEventListener(SETTINGS_CHANGED_EVENT, listen);

    fireEvent.click(screen.getByRole("button", { name: "Lingua" }));
    fireEvent.click(screen.getByRole("option", { name: "English" }));
    expect(localStorage.getItem(KEYS.language)).toBe("en");
    expect(screen.getByText("Impostazioni")).toBeTruthy();
  });

  it("the about box shows the version and build; back returns to the editor", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    expect(screen.getByText("0.2.7 (release)")).toBeTruthy();
    expect(screen.getByText("2026-10-26")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Torna all'editor" }));
    expect(useAppStore.getState().currentView).toBe("editor");
  });

  it("the annotation row puts the tool settings back to their defaults and stores them so", () => {
    const store = useAnnotationStore.getState();
    act(() => {
      store.setActiveTool("rectangle");
      store.setActiveColor("#FF0000");
      store.setActiveStrokeWidth(6);
      store.setActiveTextFontSize(24);
      store.setActiveTextFontFamily("Courier");
      store.setActiveTextBold(true);
      store.setActiveTextItalic(true);
    });
    expect(localStorage.getItem(KEYS.annotationPreferences)).toContain("#FF0000");
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    expect(screen.getByText("Preferenze annotazioni")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Ripristina preferenze annotazioni" }));
    const after = useAnnotationStore.getState();
    expect({
      activeTool: after.activeTool,
      activeColor: after.activeColor,
      activeStrokeWidth: after.activeStrokeWidth,
      activeTextFontSize: after.activeTextFontSize,
      activeTextFontFamily: after.activeTextFontFamily,
      activeTextBold: after.activeTextBold,
      activeTextItalic: after.activeTextItalic,
    }).toEqual(DEFAULT_TOOL_PREFERENCES);
    expect(localStorage.getItem(KEYS.annotationPreferences) ?? "").not.toContain("#FF0000");
  });

  it("reset asks first, and cancel hides the question", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    fireEvent.click(screen.getByRole("button", { name: "Ripristina" }));
    expect(screen.getByText("Sei sicuro di voler ripristinare tutte le impostazioni?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Annulla" }));
    expect(screen.queryByText("Sei sicuro di voler ripristinare tutte le impostazioni?")).toBeNull();
  });
});

describe("the custom colour panel", () => {
  const openPanel = () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Personalizzato" }));
    return screen.getByRole("dialog", { name: "Personalizzato" });
  };
  const primary = () => root().style.getPropertyValue("--primary");
  const square = () => screen.getByRole("slider", { name: "Saturazione e luminosità" });
  const hue = () => screen.getByRole("slider", { name: "Tonalità" });
  const digits = () => screen.getByRole("textbox", { name: "Codice esadecimale" }) as HTMLInputElement;

  /** Animation frames run only when the test says so. */
  function holdFrames() {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => {
      frames[id - 1] = () => {};
    });
    return () => frames.splice(0).forEach((cb) => cb(0));
  }
  afterEach(() => vi.unstubAllGlobals());

  it("opens on the stored colour; the arrow keys move saturation, value and hue, clamped at the ends", () => {
    localStorage.setItem(KEYS.accentCustom, "#ff0000");
    openPanel();
    expect(digits().value).toBe("FF0000");
    fireEvent.keyDown(square(), { key: "ArrowLeft", shiftKey: true }); // saturation 1 -> 0.9
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#ff1919");
    expect(localStorage.getItem(KEYS.accent)).toBe("custom");
    expect(primary()).toBe("0 100% 55%");
    for (let i = 0; i < 15; i++) fireEvent.keyDown(square(), { key: "ArrowDown", shiftKey: true });
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#000000"); // value stops at 0
    expect(square().getAttribute("aria-valuetext")).toBe("Saturazione 90%, luminosità 0%");
    fireEvent.keyDown(square(), { key: "ArrowUp", shiftKey: true });
    fireEvent.keyDown(square(), { key: "End" });
    expect(square().getAttribute("aria-valuetext")).toBe("Saturazione 100%, luminosità 10%");
    for (let i = 0; i < 40; i++) fireEvent.keyDown(hue(), { key: "ArrowRight", shiftKey: true });
    expect(hue().getAttribute("aria-valuenow")).toBe("359"); // the bar ends at 359, it does not wrap
    fireEvent.keyDown(hue(), { key: "Home" });
    fireEvent.keyDown(hue(), { key: "ArrowLeft" });
    expect(hue().getAttribute("aria-valuenow")).toBe("0");
    fireEvent.keyDown(hue(), { key: "PageUp" }); // +10 degrees, saturation 1, value 0.1
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#1a0400");
  });

  it("keeps the hue while the colour passes through black", () => {
    localStorage.setItem(KEYS.accentCustom, "#0000ff");
    openPanel();
    for (let i = 0; i < 10; i++) fireEvent.keyDown(square(), { key: "ArrowDown", shiftKey: true });
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#000000");
    fireEvent.keyDown(square(), { key: "ArrowUp", shiftKey: true });
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#00001a");
    expect(hue().getAttribute("aria-valuenow")).toBe("240");
  });

  it("a drag reports at most one colour per frame, clamps outside the square, and the last one on release", () => {
    const runFrames = holdFrames();
    openPanel();
    vi.spyOn(square(), "getBoundingClientRect").mockReturnValue(
      DOMRect.fromRect({ x: 100, y: 50, width: 200, height: 100 }),
    );
    fireEvent.keyDown(hue(), { key: "Home" }); // hue 0 (red); keys report at once
    const writes: string[] = [];
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, k, v) {
      if (k === KEYS.accentCustom) writes.push(v);
    });
    fireEvent.pointerDown(square(), { button: 0, pointerId: 1, clientX: 300, clientY: 50 }); // s 1, v 1
    fireEvent.pointerMove(square(), { pointerId: 1, clientX: 200, clientY: 100 }); // s 0.5, v 0.5
    fireEvent.pointerMove(square(), { pointerId: 1, clientX: 900, clientY: -40 }); // outside: s 1, v 1
    expect(writes).toEqual([]);
    act(runFrames);
    expect(writes).toEqual(["#ff0000"]);
    fireEvent.pointerMove(square(), { pointerId: 1, clientX: 0, clientY: 500 }); // s 0, v 0
    fireEvent.pointerUp(square(), { pointerId: 1, clientX: 0, clientY: 500 });
    expect(writes).toEqual(["#ff0000", "#000000"]);
    fireEvent.pointerMove(square(), { pointerId: 1, clientX: 200, clientY: 100 }); // released: ignored
    act(runFrames);
    expect(writes).toEqual(["#ff0000", "#000000"]);
    setItem.mockRestore();
  });

  it("the hexadecimal field keeps only digits, applies six, and refuses the rest without losing the colour", () => {
    localStorage.setItem(KEYS.accent, "custom");
    localStorage.setItem(KEYS.accentCustom, "#3b82f6");
    openPanel();
    fireEvent.change(digits(), { target: { value: "#12zz" } });
    expect(digits().value).toBe("12");
    fireEvent.blur(digits());
    expect(digits().value).toBe("3B82F6");
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#3b82f6");
    fireEvent.change(digits(), { target: { value: "aa4c0e" } });
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#aa4c0e");
    expect(primary()).toBe("24 85% 36%");
    expect(digits().value).toBe("AA4C0E");
    expect((screen.getByRole("textbox", { name: "Personalizzato" }) as HTMLInputElement).value).toBe("#aa4c0e");
  });

  it("a preset applies at once; Escape closes the panel", () => {
    openPanel();
    fireEvent.click(screen.getByRole("button", { name: "#22c55e" }));
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#22c55e");
    expect(digits().value).toBe("22C55E");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the eyedropper only where the web view has one, and takes its colour", async () => {
    openPanel();
    expect(screen.queryByRole("button", { name: "Contagocce" })).toBeNull();
    cleanup();
    const open = vi.fn().mockResolvedValue({ sRGBHex: "#10B981" });
    vi.stubGlobal(
      "EyeDropper",
      class {
        open = open;
      },
    );
    openPanel();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Contagocce" })));
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#10b981");
    expect(open).toHaveBeenCalledTimes(1);
  });
});
