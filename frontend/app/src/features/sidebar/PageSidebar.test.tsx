import * as Tooltip from "@radix-ui/react-tooltip";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bookmark } from "../../bridge/commands";
import type { FakeBridge } from "../../bridge/fakeBridge";
import { i18n } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { markFirstScreenShown, resetFirstScreenForTests } from "../../state/firstScreen";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "../annotations/model";
import { installIntersectionObserver } from "../../test/intersectionObserver";
import { resetStoreWithTabs } from "../../test/testStore";
import { BANNER_MS, PageSidebar } from "./PageSidebar";
import { KEEP_MARGIN, NEAR_MARGIN } from "./pageImages";

let observers: ReturnType<typeof installIntersectionObserver>;
beforeEach(() => {
  observers = installIntersectionObserver();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const image = (page: number) => ({ data: `IMG${page}`, width: 612, height: 792, page_index: page });

/** Opens a document of `pages` pages whose renders wait until the test answers them. */
async function openSidebar(pages: number) {
  const bridge = await resetStoreWithTabs(["/d/a.pdf"], pages);
  const pending: { page: number; scale: number; answer(ok: boolean): void }[] = [];
  bridge.handle(
    "render_page",
    (args) =>
      new Promise((resolve, reject) => {
        const page = args.pageIndex as number;
        const scale = (args.options as { scale: number }).scale;
        pending.push({ page, scale, answer: (ok) => (ok ? resolve(image(page)) : reject({ kind: "pdf" })) });
      }),
  );
  render(
    <I18nextProvider i18n={i18n}>
      <Tooltip.Provider>
        <PageSidebar />
      </Tooltip.Provider>
    </I18nextProvider>,
  );
  return { bridge, pending };
}

const rows = () => [...document.querySelectorAll<HTMLElement>("[data-sidebar-list] [data-index]")];
const rowsAt = (indexes: number[]) => rows().filter((r) => indexes.includes(Number(r.dataset.index)));
const bring = (indexes: number[], margin = NEAR_MARGIN, near = true) =>
  act(() => observers.observer(margin).report(rowsAt(indexes), near));

describe("page tabs", () => {
  it("list nothing and render nothing until the first page is on screen", async () => {
    resetFirstScreenForTests(false);
    const { pending } = await openSidebar(3);
    expect(rows()).toHaveLength(0);
    act(() => markFirstScreenShown());
    expect(rows()).toHaveLength(3);
    bring([0, 1, 2]);
    expect(pending.map((p) => p.page)).toEqual([0]);
  });

  it("a document of 120 pages lists 50, then 100, then all 120", async () => {
    await openSidebar(120);
    expect(rows()).toHaveLength(50);
    expect(screen.getByText("Mostrate 50 di 120 pagine")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Carica altre 50" }));
    expect(rows()).toHaveLength(100);
    fireEvent.click(screen.getByRole("button", { name: "Carica altre 20" }));
    expect(rows()).toHaveLength(120);
    expect(screen.queryByText(/Carica altre/)).toBeNull();
    // The page list lists the same way.
    act(() => useAppStore.getState().setSidebarTab("pages"));
    expect(rows()).toHaveLength(50);
  });

  it("renders only listed pages near view, in page order, one at a time; the first failure ends it", async () => {
    const { pending } = await openSidebar(2000);
    bring([7, 3, 5]);
    expect(pending.map((p) => [p.page, p.scale])).toEqual([[3, 1]]);
    await act(async () => pending[0]!.answer(true));
    expect(pending.map((p) => p.page)).toEqual([3, 5]);
    expect(within(rowsAt([3])[0]!).getByRole("img", { name: "Pagina 4" })).toHaveAttribute(
      "src",
      "data:image/png;base64,IMG3",
    );
    await act(async () => pending[1]!.answer(false));
    bring([8, 9]);
    expect(pending.map((p) => p.page)).toEqual([3, 5]);
    expect(rowsAt([5, 7])[0]!).toHaveTextContent("PDF");
  });

  it("releases the image of a page scrolled far away, keeps its shape, and renders it again on return", async () => {
    const { pending } = await openSidebar(2000);
    bring([0]);
    await act(async () => pending[0]!.answer(true));
    const shape = () => (rowsAt([0])[0]!.querySelector(".sidebar-thumb-page") as HTMLElement).style.aspectRatio;
    expect(shape()).toMatch(new RegExp(`^${612 / 792}( / 1)?$`));
    bring([0], NEAR_MARGIN, false);
    bring([0], KEEP_MARGIN, false);
    expect(within(rowsAt([0])[0]!).queryByRole("img")).toBeNull();
    expect(shape()).toMatch(new RegExp(`^${612 / 792}( / 1)?$`));
    bring([0]);
    expect(pending.map((p) => p.page)).toEqual([0, 0]);
  });

  it("the page list renders at 0.8 and goes to a page by click, Enter and Space", async () => {
    const { pending } = await openSidebar(5);
    act(() => useAppStore.getState().setSidebarTab("pages"));
    bring([0, 1]);
    expect(pending.map((p) => p.scale)).toEqual([0.8]);
    for (const [fire, page] of [
      [(el: HTMLElement) => fireEvent.click(el), 2],
      [(el: HTMLElement) => fireEvent.keyDown(el, { key: "Enter" }), 3],
      [(el: HTMLElement) => fireEvent.keyDown(el, { key: " " }), 4],
    ] as const) {
      fire(rowsAt([page])[0]!);
      expect(useAppStore.getState().currentPage).toBe(page);
      expect(rowsAt([page])[0]!).toHaveAttribute("aria-current", "page");
    }
  });
});

describe("page operations", () => {
  async function withOperations(pages = 3) {
    const opened = await openSidebar(pages);
    opened.bridge.handle("rotate_page", (args) => args.outputPath);
    opened.bridge.handle("delete_page", (args) => args.outputPath);
    return opened;
  }

  it("rotate left sends 270 over the document itself and opens it again at a new file version", async () => {
    const { bridge } = await withOperations();
    const version = useAppStore.getState().fileVersion;
    fireEvent.contextMenu(rowsAt([2])[0]!, { clientX: 40, clientY: 50 });
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Ruota a sinistra" })));
    expect(bridge.callsOf("rotate_page")).toEqual([
      { path: "/d/a.pdf", pageIndex: 2, degrees: 270, outputPath: "/d/a.pdf" },
    ]);
    expect(bridge.callsOf("open_pdf")).toHaveLength(2);
    expect(useAppStore.getState().fileVersion).toBe(version + 1);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("delete asks first: cancelling sends nothing, confirming deletes and reopens", async () => {
    const { bridge } = await withOperations();
    act(() => useAppStore.getState().setSidebarTab("pages"));
    fireEvent.click(within(rowsAt([1])[0]!).getByRole("button", { name: "Elimina pagina" }));
    const dialog = screen.getByRole("alertdialog", { name: "Eliminare la pagina 2?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Annulla" }));
    expect(bridge.callsOf("delete_page")).toHaveLength(0);
    expect(useAppStore.getState().currentPage).toBe(0); // the click on the button is not a row click

    fireEvent.click(within(rowsAt([1])[0]!).getByRole("button", { name: "Elimina pagina" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Elimina" })));
    expect(bridge.callsOf("delete_page")).toEqual([{ path: "/d/a.pdf", pageIndex: 1, outputPath: "/d/a.pdf" }]);
    expect(bridge.callsOf("open_pdf")).toHaveLength(2);
  });

  it("a refused write shows the banner for 3.2 s and does not reopen the document", async () => {
    const { bridge } = await withOperations(1);
    bridge.handle("delete_page", () =>
      Promise.reject({ kind: "pdf", code: "last_page", message: "cannot delete the only page" }),
    );
    const version = useAppStore.getState().fileVersion;
    vi.useFakeTimers();
    fireEvent.contextMenu(rowsAt([0])[0]!);
    fireEvent.click(screen.getByRole("menuitem", { name: "Elimina pagina" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Elimina" })));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Errore eliminazione pagina: Non puoi eliminare l'unica pagina di un documento.",
    );
    expect(bridge.callsOf("open_pdf")).toHaveLength(1);
    expect(useAppStore.getState().fileVersion).toBe(version);
    await act(() => vi.advanceTimersByTimeAsync(BANNER_MS));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("frame", () => {
  it("moves to the other side, resizes between 240 and 450 px from its inner edge, and has four tabs", async () => {
    await openSidebar(3);
    expect(screen.getByRole("button", { name: "Annotazioni" })).toBeInTheDocument();
    const aside = document.querySelector<HTMLElement>(".page-sidebar")!;
    const handle = screen.getByRole("separator");
    const dragBy = (dx: number) => {
      fireEvent.pointerDown(handle, { clientX: 500, pointerId: 1 });
      fireEvent.pointerMove(handle, { clientX: 500 + dx, pointerId: 1 });
      fireEvent.pointerUp(handle, { pointerId: 1 });
    };
    dragBy(-50); // on the right, dragging left widens
    expect(aside.style.width).toBe("330px");
    dragBy(-500);
    expect(aside.style.width).toBe("450px");
    fireEvent.click(screen.getByRole("button", { name: "Sposta a sinistra" }));
    expect(useAppStore.getState().sidebarPosition).toBe("left");
    dragBy(-500); // on the left, dragging left narrows
    expect(aside.style.width).toBe("240px");
    expect(screen.getByRole("button", { name: "Sposta a destra" })).toBeInTheDocument();
  });
});

describe("annotations tab", () => {
  it("lists the current document's annotations and a row goes to its page and selects it", async () => {
    await openSidebar(5);
    const store = useAnnotationStore.getState();
    store.setActiveFile("/d/a.pdf");
    const note = createAnnotation(
      "sticky-note",
      { pageIndex: 3, box: { x: 0.1, y: 0.1, width: 0, height: 0 } },
      DEFAULT_TOOL_PREFERENCES,
      {
        text: "Firmare qui",
      },
    );
    act(() => store.addAnnotation(note));
    fireEvent.click(screen.getByRole("button", { name: "Annotazioni" }));
    expect(useAppStore.getState().sidebarTab).toBe("annotations");
    fireEvent.click(screen.getByRole("button", { name: "Nota adesiva: Firmare qui" }));
    expect(useAppStore.getState().currentPage).toBe(3);
    expect(useAnnotationStore.getState().selectedId).toBe(note.id);
  });
});

describe("bookmarks", () => {
  const TREE: Bookmark[] = [
    {
      title: "Capitolo 1",
      page_index: 0,
      level: 0,
      children: [
        {
          title: "Sezione 1.1",
          page_index: 1,
          level: 1,
          children: [
            {
              title: "Paragrafo 1.1.1",
              page_index: 1,
              level: 2,
              children: [{ title: "Punto a", page_index: 2, level: 3, children: [] }],
            },
          ],
        },
      ],
    },
    { title: "Senza pagina", page_index: null, level: 0, children: [] },
  ];

  async function openOutline(answer: (bridge: FakeBridge) => void) {
    const bridge = await resetStoreWithTabs(["/d/a.pdf"], 3);
    bridge.handle("render_page", () => new Promise(() => {}));
    answer(bridge);
    act(() => useAppStore.getState().setSidebarTab("bookmarks"));
    render(
      <I18nextProvider i18n={i18n}>
        <Tooltip.Provider>
          <PageSidebar />
        </Tooltip.Provider>
      </I18nextProvider>,
    );
    return bridge;
  }

  it("shows the tree with depths 0 and 1 open, deeper ones closed, and goes to a node's page", async () => {
    await openOutline((b) => b.handle("get_bookmarks", () => TREE));
    await screen.findByRole("tree");
    expect(useAppStore.getState().bookmarks).toEqual(TREE);
    expect(screen.getByRole("treeitem", { name: "Capitolo 1" })).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("treeitem", { name: "Sezione 1.1" })).toHaveAttribute("aria-expanded", "true");
    const deep = screen.getByRole("treeitem", { name: "Paragrafo 1.1.1" });
    expect(deep).toHaveAttribute("aria-expanded", "false");
    expect(screen.queryByText("Punto a")).toBeNull();
    fireEvent.click(within(deep).getByRole("button", { name: "Espandi" }));
    fireEvent.click(screen.getByText("Punto a"));
    expect(useAppStore.getState().currentPage).toBe(2);
    // A node without a page shows no number and goes nowhere.
    const none = screen.getByRole("treeitem", { name: "Senza pagina" });
    expect(none.textContent).toBe("Senza pagina");
    fireEvent.click(screen.getByText("Senza pagina"));
    expect(useAppStore.getState().currentPage).toBe(2);
  });

  it("a failure shows the empty outline", async () => {
    await openOutline((b) => b.handle("get_bookmarks", () => Promise.reject({ kind: "pdf" })));
    expect(await screen.findByText("Nessun segnalibro")).toBeInTheDocument();
    expect(useAppStore.getState().bookmarks).toEqual([]);
  });

  it("is read again for a new file version", async () => {
    const bridge = await openOutline((b) => b.handle("get_bookmarks", () => TREE));
    await screen.findByRole("tree");
    act(() => useAppStore.getState().bumpFileVersion());
    await vi.waitFor(() => expect(bridge.callsOf("get_bookmarks")).toHaveLength(2));
  });
});
