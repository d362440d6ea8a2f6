import { fireEvent, render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { describe, expect, it } from "vitest";
import { i18n } from "../../i18n";
import { firstScreenShown, resetFirstScreenForTests } from "../../state/firstScreen";
import { KEYS } from "../../state/preferences";
import { PageLayer } from "./PageLayer";
import type { PageRenderState } from "./pageRender";

const state = (url: string): PageRenderState => ({
  page: { url, width: 100, height: 140, page_index: 0 },
  committedZoom: 1,
  logicalWidth: 100,
  logicalHeight: 140,
  loading: false,
  error: null,
});

const layer = (url: string, zoom = 1) => (
  <I18nextProvider i18n={i18n}>
    <PageLayer render={state(url)} zoom={zoom} pageIndex={0} />
  </I18nextProvider>
);

describe("page layer image", () => {
  it("keeps its source while shown and drops it when it leaves the page", () => {
    const view = render(layer("blob:one"));
    const img = view.container.querySelector("img")!;
    // Re-renders (a zoom change, a new image) keep the one element with the current source.
    view.rerender(layer("blob:one", 1.5));
    view.rerender(layer("blob:two", 1.5));
    expect(view.container.querySelector("img")).toBe(img);
    expect(img.getAttribute("src")).toBe("blob:two");
    view.unmount();
    expect(img.hasAttribute("src")).toBe(false);
  });
});

describe("the start's first page image", () => {
  it.each([
    ["on the start's first screen, is recorded as the start-up preview's place", false, true],
    ["after the first screen, is not", true, false],
  ])("%s", async (_, shownBefore, recorded) => {
    resetFirstScreenForTests(shownBefore);
    const view = render(layer("blob:one"));
    fireEvent.load(view.container.querySelector("img")!);
    expect(localStorage.getItem(KEYS.startupPreviewPlace) !== null).toBe(recorded);
    // And the first screen counts as up once that image is painted.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    expect(firstScreenShown()).toBe(true);
  });
});
