import { act, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { i18n } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { SinglePageView } from "./SinglePageView";
import { StatusBar } from "./StatusBar";

const view = (path: string) =>
  render(
    <I18nextProvider i18n={i18n}>
      <SinglePageView path={path} onPageMenu={() => {}} />
      <StatusBar />
    </I18nextProvider>,
  );

const NAME_PATH = "/d/<img src=x onerror=alert(1)>.pdf";

describe("single page view and status bar", () => {
  it("shows the loading text, then the page image, and the status line", async () => {
    let answer: (v: unknown) => void = () => {};
    installFakeBridge({
      open_pdf: () => ({ page_count: 3, file_size: 1536 }),
      render_page: () => new Promise((r) => (answer = r)),
    });
    await useAppStore.getState().openFileFromPath(NAME_PATH);
    view(NAME_PATH);
    expect(screen.getByText("Rendering pagina 1 di 3…")).toBeInTheDocument();
    expect(screen.getByRole("contentinfo")).toHaveTextContent("<img src=x onerror=alert(1)>.pdfPagina 1 / 3100%1.5 KB");
    await act(async () => answer({ data: "AAAA", width: 893, height: 1263, page_index: 0 }));
    expect(document.querySelectorAll("img")).toHaveLength(1);
    // The PNG reaches the image as a blob URL, not as a Base64 data URL.
    expect(screen.getByRole("img", { name: "Pagina 1" }).getAttribute("src")).toMatch(/^blob:/);
    useAppStore.getState().closeTab(0);
  });

  it("gives the page box the page's own shape before its image arrives", async () => {
    const bridge = installFakeBridge({
      open_pdf: () => ({ page_count: 2, file_size: 4096 }),
      render_page: () => new Promise(() => {}),
      get_page_dimensions: (args) => (args.pageIndex === 1 ? { width: 842, height: 595 } : { width: 612, height: 792 }),
    });
    await useAppStore.getState().openFileFromPath("/d/letter.pdf");
    view("/d/letter.pdf");
    const box = () => document.querySelector<HTMLElement>(".pdf-page-chrome")!;
    await act(async () => {});
    expect(box()).toHaveStyle({ width: "612px", height: "792px" });
    act(() => useAppStore.getState().setCurrentPage(1));
    await act(async () => {});
    expect(box()).toHaveStyle({ width: "842px", height: "595px" });
    expect(bridge.callsOf("get_page_dimensions")).toEqual([
      { path: "/d/letter.pdf", pageIndex: 0 },
      { path: "/d/letter.pdf", pageIndex: 1 },
    ]);
    useAppStore.getState().closeTab(0);
  });

  it("shows the error panel with the page count and size", async () => {
    installFakeBridge({
      open_pdf: () => ({ page_count: 2, file_size: 4096 }),
      render_page: () => Promise.reject({ kind: "pdf", code: "pdf", message: "bad" }),
    });
    await useAppStore.getState().openFileFromPath("/d/a.pdf");
    view("/d/a.pdf");
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Rendering non disponibile");
    expect(alert).toHaveTextContent("Non è stato possibile elaborare il PDF.");
    expect(alert).toHaveTextContent("2 pagine · 4 KB");
    useAppStore.getState().closeTab(0);
  });
});
