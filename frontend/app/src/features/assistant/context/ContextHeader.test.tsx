import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { i18n, t } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import { ContextHeader } from "./ContextHeader";
import { publishContext, publishIndexing, resetPublished } from "./events";
import { ensureSession, resetSessions } from "./session";

const PATH = "/docs/report.pdf";

beforeEach(async () => {
  resetSessions();
  resetPublished();
  await resetStoreWithTabs([PATH], 95);
  useAnnotationStore.setState({ annotations: {} });
});

describe("the context header", () => {
  it("follows the build's progress, then shows the pages of the last context", () => {
    ensureSession();
    const { container } = render(<ContextHeader />);
    expect(container).toBeEmptyDOMElement();

    act(() => publishIndexing({ identity: PATH, fileVersion: 1, indexing: true, done: 40, total: 95 }));
    expect(screen.getByRole("status")).toHaveTextContent(`${t("ai.context_indexing")}40/95`);

    act(() => {
      publishIndexing({ identity: PATH, fileVersion: 1, indexing: false, done: 95, total: 95 });
      publishContext(PATH, 1, { pages: [0, 4, 7], pageCount: 95, scanned: false });
    });
    expect(screen.getByRole("status")).toHaveTextContent(
      `${t("ai.context_pages", { count: 3 })}${t("ai.context_of_total", { total: 95 })}`,
    );
    expect(screen.queryByText(t("ai.context_scanned"))).toBeNull();
    expect(screen.queryByText(t("ai.unsaved_changes"))).toBeNull();
  });

  it("ignores what was published for another file or version, and adds the scan and unsaved notes", async () => {
    ensureSession();
    render(<ContextHeader />);
    act(() => publishIndexing({ identity: PATH, fileVersion: 0, indexing: true, done: 1, total: 95 }));
    act(() => publishContext("/docs/other.pdf", 1, { pages: [1], pageCount: 3, scanned: true }));
    expect(screen.queryByRole("status")).toBeNull();

    act(() => publishContext(PATH, 1, { pages: [], pageCount: 95, scanned: true }));
    expect(screen.getByText(t("ai.context_scanned"))).toBeInTheDocument();
    act(() => (ensureSession().dirty = true));
    act(() => publishContext(PATH, 1, { pages: [], pageCount: 95, scanned: true }));
    expect(screen.getByText(t("ai.unsaved_changes"))).toBeInTheDocument();

    await act(() => useAppStore.getState().reloadTab(PATH));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("says one page in the singular", () => {
    ensureSession();
    render(<ContextHeader />);
    act(() => publishContext(PATH, 1, { pages: [7], pageCount: 95, scanned: false }));
    expect(screen.getByRole("status")).toHaveTextContent(`${t("ai.context_pages_one", { count: 1 })}`);
  });

  it.each([
    ["it", "1 pagina nel contesto", "2 pagine nel contesto"],
    ["en", "1 page in context", "2 pages in context"],
    ["de", "1 Seite im Kontext", "2 Seiten im Kontext"],
    ["fr", "1 page dans le contexte", "2 pages dans le contexte"],
    ["es", "1 página en el contexto", "2 páginas en el contexto"],
  ])("counts pages in %s", (lng, one, two) => {
    expect(i18n.t("ai.context_pages", { count: 1, lng })).toBe(one);
    expect(i18n.t("ai.context_pages", { count: 2, lng })).toBe(two);
  });
});
