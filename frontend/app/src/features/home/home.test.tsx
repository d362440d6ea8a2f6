import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { t } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { KEYS, writePreference } from "../../state/preferences";
import { HomeScreen } from "./HomeScreen";
import { parseRecentLimit } from "./recentLimit";
import { relativeTime } from "./relativeTime";
import { exportText, textExportPath } from "./textExport";

const NOW = Date.UTC(2026, 4, 20, 12, 0, 0);
const MIN = 60_000;

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ recentFiles: [], favoriteFiles: [], currentFile: null });
});
afterEach(cleanup);

describe("relativeTime (Italian)", () => {
  it.each([
    [0, "Adesso"],
    [0.9 * MIN, "Adesso"],
    [1 * MIN, "1 min fa"],
    [59 * MIN, "59 min fa"],
    [60 * MIN, "1h fa"],
    [3 * 60 * MIN, "3h fa"],
    [23.9 * 60 * MIN, "23h fa"],
    [30 * 60 * MIN, "Ieri"],
    [3 * 24 * 60 * MIN, "3g fa"],
    [6.9 * 24 * 60 * MIN, "6g fa"],
    [10 * 24 * 60 * MIN, "10 mag"],
  ])("%d ms ago reads %j", (ago, text) => {
    expect(relativeTime(NOW - ago, NOW, t, "it")).toBe(text);
  });
});

describe("recent limit", () => {
  it.each([
    ["3", 3],
    ["30", 30],
    [5, 5],
    ["0", 10],
    ["abc", 10],
    ["", 10],
    [null, 10],
    ["-4", 10],
  ])("%j counts as %d", (value, limit) => {
    expect(parseRecentLimit(value)).toBe(limit);
  });

  const recent = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ path: `/d/f${i + 1}.pdf`, name: `f${i + 1}.pdf`, openedAt: NOW - i * MIN }));
  const listed = () => screen.queryAllByText(/^f\d\.pdf$/).map((e) => e.textContent);

  it("lists the first files up to the limit, follows a change, and hides stars beyond it", async () => {
    installFakeBridge();
    localStorage.setItem(KEYS.recentLimit, "3");
    useAppStore.setState({ recentFiles: recent(5), favoriteFiles: ["/d/f2.pdf", "/d/f4.pdf"] });
    render(<HomeScreen />);
    expect(listed()).toEqual(["f1.pdf", "f2.pdf", "f3.pdf"]);

    fireEvent.click(screen.getByRole("button", { name: /Preferiti/ }));
    expect(listed()).toEqual(["f2.pdf"]);

    fireEvent.click(screen.getByRole("button", { name: "Recenti" }));
    act(() => writePreference(KEYS.recentLimit, 5));
    expect(listed()).toEqual(["f1.pdf", "f2.pdf", "f3.pdf", "f4.pdf", "f5.pdf"]);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: KEYS.recentLimit, newValue: "0" }));
    });
    expect(listed()).toHaveLength(5); // 0 counts as 10
  });
});

describe("the recent section and the recommended band", () => {
  const scroller = () => document.querySelector("[data-home-screen] > div")!;

  it("shows the six recommended cards under their heading and the empty message when nothing was opened", () => {
    render(<HomeScreen />);
    const heading = screen.getByRole("heading", { name: "Strumenti consigliati" });
    const cards = heading.parentElement!.querySelectorAll("[data-recommended] button");
    expect([...cards].map((c) => c.querySelector("span > span")?.textContent)).toEqual([
      "Commenta",
      "Firma",
      "Compila e firma",
      "Modifica PDF",
      "Esporta PDF",
      "Crea PDF",
    ]);
    expect(screen.getByText("Nessun file aperto di recente")).toBeInTheDocument();
    expect(screen.queryByText("Cancella recenti")).toBeNull();
  });

  it("follows the grid setting while it is shown, from this window and from another", () => {
    render(<HomeScreen />);
    expect(scroller()).toHaveClass("home-grid");
    act(() => writePreference(KEYS.showGrid, false));
    expect(scroller()).not.toHaveClass("home-grid");
    act(() => {
      localStorage.setItem(KEYS.showGrid, "true");
      window.dispatchEvent(new StorageEvent("storage", { key: KEYS.showGrid, newValue: "true" }));
    });
    expect(scroller()).toHaveClass("home-grid");
  });

  it("switches list and grid at once and keeps the choice when the screen is built again", () => {
    useAppStore.setState({ recentFiles: [{ path: "/d/a.pdf", name: "a.pdf", openedAt: Date.now() }] });
    const first = render(<HomeScreen />);
    expect(screen.getByText("NOME")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Vista griglia" }));
    expect(screen.queryByText("NOME")).toBeNull();
    expect(screen.getByRole("button", { name: /^PDF\s*a\.pdf/ })).toBeInTheDocument(); // a grid card
    first.unmount(); // as when the settings view replaces the editor
    render(<HomeScreen />);
    expect(screen.getByRole("button", { name: "Vista griglia" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByText("NOME")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Vista elenco" }));
    expect(screen.getByText("NOME")).toBeInTheDocument();
  });
});

describe("My computer", () => {
  it("lists the XDG Downloads folder and keeps only the latest folder's reply", async () => {
    const replies: Record<string, (v: unknown) => void> = {};
    const bridge = installFakeBridge({
      get_user_folders: () => ({ desktop: "/h/Scrivania", documents: "/h/Documenti", downloads: "/h/Scaricati" }),
      list_pdf_files: (args) =>
        args.dirPath === "/h/Scaricati"
          ? [{ name: "a.pdf", path: "/h/Scaricati/a.pdf", is_dir: false }]
          : new Promise((resolve) => (replies[String(args.dirPath)] = resolve)),
    });
    render(<HomeScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Il mio computer" }));
    await screen.findByText("a.pdf");
    expect(screen.getByText("1 file")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Documenti" }));
    fireEvent.click(screen.getByRole("button", { name: "Desktop" }));
    await waitFor(() => expect(Object.keys(replies).sort()).toEqual(["/h/Documenti", "/h/Scrivania"]));
    await act(async () =>
      replies["/h/Scrivania"]!([{ name: "desk.pdf", path: "/h/Scrivania/desk.pdf", is_dir: false }]),
    );
    await act(async () =>
      replies["/h/Documenti"]!([{ name: "late.pdf", path: "/h/Documenti/late.pdf", is_dir: false }]),
    );
    expect(screen.getByText("desk.pdf")).toBeTruthy();
    expect(screen.queryByText("late.pdf")).toBeNull();
    expect(bridge.callsOf("list_pdf_files").map((a) => a.dirPath)).toEqual([
      "/h/Scaricati",
      "/h/Documenti",
      "/h/Scrivania",
    ]);
  });

  it("a failed listing shows the folder's empty message; a drop of report.PDF opens nothing", async () => {
    const bridge = installFakeBridge({ get_user_folders: () => Promise.reject({ kind: "pdf", message: "x" }) });
    render(<HomeScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Il mio computer" }));
    await screen.findByText("Nessun PDF trovato in Download");
    const zone = screen.getByText("Trascina un PDF qui").parentElement!;
    const file = Object.assign(new File(["%PDF"], "report.PDF"), { path: "/d/report.PDF" });
    fireEvent.drop(zone, { dataTransfer: { files: [file] } });
    const ok = Object.assign(new File(["%PDF"], "ok.pdf"), { path: "/d/ok.pdf" });
    bridge.handle("open_pdf", () => ({ page_count: 1, file_size: 4 }));
    fireEvent.drop(zone, { dataTransfer: { files: [ok] } });
    await waitFor(() => expect(bridge.callsOf("open_pdf")).toEqual([{ path: "/d/ok.pdf" }]));
  });
});

describe("open a document, then act", () => {
  it("acts 200 ms after a new document is current, and never when none opens", async () => {
    vi.useFakeTimers();
    try {
      const { openThenAct } = await import("./openThenAct");
      const openFile = vi.fn(async () => {});
      useAppStore.setState({ openFile, currentFile: "/d/old.pdf" });
      const acted = vi.fn();
      openThenAct(useAppStore, acted);
      vi.advanceTimersByTime(1000);
      useAppStore.setState({ currentFile: "/d/new.pdf" });
      vi.advanceTimersByTime(100 + 199);
      expect(acted).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(acted).toHaveBeenCalledTimes(1);

      const never = vi.fn();
      openThenAct(useAppStore, never); // the current document stays the same
      vi.advanceTimersByTime(10_000);
      expect(never).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the recommended annotation actions", () => {
  it.each([
    ["Commenta", "highlight"],
    ["Firma", "signature"],
    ["Compila e firma", "text"],
  ])("%s opens a document, then takes the %s tool", async (label, tool) => {
    const { useAnnotationStore } = await import("../annotations/annotationStore");
    useAnnotationStore.getState().setActiveTool("select");
    const openFile = vi.fn(async () => {
      useAppStore.setState({ currentFile: "/d/new.pdf" });
    });
    useAppStore.setState({ openFile, currentFile: null });
    render(<HomeScreen />);
    const card = screen.getAllByRole("button").find((b) => b.querySelector("span span")?.textContent === label);
    fireEvent.click(card!);
    expect(openFile).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(useAnnotationStore.getState().activeTool).toBe(tool));
  });
});

describe("text exports", () => {
  it.each([
    ["/d/Report.PDF", "txt", "/d/Report.txt"],
    ["/d/report.pdf", "csv", "/d/report.csv"],
    ["/d/report.pdf.bak", "txt", "/d/report.pdf.bak.txt"],
  ] as const)("%s exported as %s is proposed as %s", (path, kind, proposed) => {
    expect(textExportPath(path, kind)).toBe(proposed);
  });

  it("writes the chosen file, and a cancelled save dialog calls nothing", async () => {
    const bridge = installFakeBridge();
    const answers: (string | null)[] = ["/d/out.csv", null];
    bridge.handle("plugin:dialog|save", () => answers.shift() ?? null);
    bridge.handle("pdf_to_csv", () => null);
    await expect(exportText("/d/a.pdf", "csv")).resolves.toBe("/d/out.csv");
    expect(bridge.callsOf("plugin:dialog|save")[0]).toEqual({
      options: { defaultPath: "/d/a.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
    });
    await expect(exportText("/d/a.pdf", "txt")).resolves.toBeNull();
    expect(bridge.callsOf("pdf_to_csv")).toEqual([{ path: "/d/a.pdf", outputPath: "/d/out.csv" }]);
    expect(bridge.callsOf("pdf_to_txt")).toEqual([]);
  });
});
