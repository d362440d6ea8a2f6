import * as Tooltip from "@radix-ui/react-tooltip";
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SearchHit } from "../../bridge/commands";
import { i18n } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { SinglePageView } from "../viewer/SinglePageView";
import { SearchBar } from "./SearchBar";
import { SEARCH_DELAY_MS } from "./searchScheduler";

const HITS: SearchHit[] = [
  { page_index: 0, snippet: "primo lorem", match_start: 6, match_len: 5 },
  { page_index: 1, snippet: "perché <b>lorem</b> città", match_start: 11, match_len: 5 },
  { page_index: 1, snippet: "ancora lorem", match_start: 7, match_len: 5 },
];

async function openBar(hits: SearchHit[] = HITS) {
  const bridge = await resetStoreWithTabs(["/d/a.pdf"], 5);
  bridge.handle("search_pdf", () => hits);
  act(() => useAppStore.getState().toggleSearch());
  render(
    <I18nextProvider i18n={i18n}>
      <Tooltip.Provider>
        <SearchBar />
      </Tooltip.Provider>
    </I18nextProvider>,
  );
  return bridge;
}

const field = () => screen.getByRole("textbox", { name: "Cerca nel documento…" });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

afterEach(() => vi.useRealTimers());

describe("search bar", () => {
  it("searches after the pause, shows the counter and the hits with the matched part marked as text", async () => {
    vi.useFakeTimers();
    const bridge = await openBar();
    type("l");
    type("lorem");
    expect(screen.getByRole("status")).toHaveTextContent("Caricamento...");
    await wait(SEARCH_DELAY_MS);
    expect(bridge.callsOf("search_pdf")).toEqual([{ path: "/d/a.pdf", query: "lorem", mode: "contains" }]);
    expect(screen.getByText("1 / 3")).toBeInTheDocument();
    const marks = [...document.querySelectorAll("mark")].map((m) => m.textContent);
    expect(marks).toEqual(["lorem", "lorem", "lorem"]);
    // The snippet's markup is text, never elements.
    expect(document.querySelector(".search-hit-list b")).toBeNull();
    expect(screen.getByText(/perché <b>/)).toBeInTheDocument();
    expect(useAppStore.getState().currentPage).toBe(0);
  });

  it("Enter and Shift+Enter step through the hits and turn to their pages, going round at the ends", async () => {
    vi.useFakeTimers();
    await openBar();
    type("lorem");
    await wait(SEARCH_DELAY_MS);
    const steps: [boolean, string, number][] = [
      [false, "2 / 3", 1],
      [false, "3 / 3", 1],
      [false, "1 / 3", 0],
      [true, "3 / 3", 1],
    ];
    for (const [shiftKey, counter, page] of steps) {
      fireEvent.keyDown(field(), { key: "Enter", shiftKey });
      expect(screen.getByText(counter)).toBeInTheDocument();
      expect(useAppStore.getState().currentPage).toBe(page);
    }
    // A click on a row selects it.
    fireEvent.click(screen.getByText(/primo/).closest("button")!);
    expect(screen.getByText("1 / 3")).toBeInTheDocument();
  });

  it("Enter during the wait searches at once and goes to the first hit's page", async () => {
    vi.useFakeTimers();
    const bridge = await openBar([{ page_index: 3, snippet: "lorem", match_start: 0, match_len: 5 }]);
    type("lorem");
    fireEvent.keyDown(field(), { key: "Enter" });
    await wait(0);
    expect(bridge.callsOf("search_pdf")).toHaveLength(1);
    expect(useAppStore.getState().currentPage).toBe(3);
    await wait(SEARCH_DELAY_MS);
    expect(bridge.callsOf("search_pdf")).toHaveLength(1);
  });

  it("ignores keys and searches nothing during a composition", async () => {
    vi.useFakeTimers();
    const bridge = await openBar();
    fireEvent.compositionStart(field());
    type("ni");
    fireEvent.keyDown(field(), { key: "Enter" });
    fireEvent.keyDown(field(), { key: "Escape" });
    await wait(2 * SEARCH_DELAY_MS);
    expect(bridge.callsOf("search_pdf")).toHaveLength(0);
    expect(useAppStore.getState().searchOpen).toBe(true);
    fireEvent.compositionEnd(field(), { target: { value: "日本" } });
    await wait(SEARCH_DELAY_MS);
    expect(bridge.callsOf("search_pdf").map((a) => a.query)).toEqual(["日本"]);
  });

  it("a mode change clears the hits and searches again; a failure shows the error, no hits shows its text", async () => {
    vi.useFakeTimers();
    const bridge = await openBar();
    type("lorem");
    await wait(SEARCH_DELAY_MS);
    bridge.handle("search_pdf", () => Promise.reject({ kind: "pdf", message: "boom" }));
    fireEvent.click(screen.getByRole("button", { name: "Parola intera" }));
    expect(screen.queryByText("1 / 3")).toBeNull();
    await wait(SEARCH_DELAY_MS);
    expect(bridge.callsOf("search_pdf").at(-1)).toMatchObject({ mode: "whole-word" });
    expect(screen.getByRole("status")).toHaveTextContent("Errore");
    bridge.handle("search_pdf", () => []);
    fireEvent.click(screen.getByRole("button", { name: "Espressione regolare" }));
    await wait(SEARCH_DELAY_MS);
    expect(screen.getByRole("status")).toHaveTextContent("Nessun risultato");
  });

  it("Escape closes the bar; the clear button empties the query and keeps the focus", async () => {
    await openBar();
    await userEvent.type(field(), "ab");
    await userEvent.click(screen.getByRole("button", { name: "Cancella ricerca" }));
    expect(useAppStore.getState().searchQuery).toBe("");
    expect(field()).toHaveFocus();
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(useAppStore.getState().searchOpen).toBe(false);
  });
});

describe("hit boxes on the page", () => {
  it("draws one box per rectangle of the shown page, the selected hit's one marked, scaled to the layer", async () => {
    const bridge = await resetStoreWithTabs(["/d/a.pdf"], 5);
    // A page of 600 × 800 points at zoom 1 (rendered at 1.5).
    bridge.handle("render_page", () => ({ data: "AAAA", width: 900, height: 1200, page_index: 1 }));
    const rects = [0, 1, 2].map((i) => ({ left: 100, top: 700 - i * 100, right: 160, bottom: 690 - i * 100 }));
    bridge.handle("get_search_rects", () => rects);
    act(() => {
      const s = useAppStore.getState();
      s.setCurrentPage(1);
      s.toggleSearch();
      s.setSearchQuery("lorem");
      // Hits 1 and 2 (third of the list) are on page 1: the third hit is the second box.
      s.setSearchResults([...HITS, { page_index: 1, snippet: "x", match_start: 0, match_len: 1 }]);
      s.setSearchResultIndex(2);
    });
    render(
      <I18nextProvider i18n={i18n}>
        <SinglePageView path="/d/a.pdf" onPageMenu={() => {}} />
      </I18nextProvider>,
    );
    await vi.waitFor(() => expect(document.querySelectorAll(".search-hit")).toHaveLength(3));
    expect(bridge.callsOf("get_search_rects")).toEqual([
      { path: "/d/a.pdf", pageIndex: 1, query: "lorem", mode: "contains" },
    ]);
    const boxes = [...document.querySelectorAll<HTMLElement>(".search-hit")];
    expect(boxes.map((b) => b.classList.contains("search-hit-selected"))).toEqual([false, true, false]);
    expect(boxes[0]!.style.cssText).toContain("left: 99px; top: 99px; width: 62px; height: 12px");

    // The continuous view draws none; a query too short asks for none.
    act(() => useAppStore.getState().setSearchQuery("l"));
    expect(document.querySelectorAll(".search-hit")).toHaveLength(0);
  });
});
