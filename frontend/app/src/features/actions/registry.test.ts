import { act } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { i18n, TABLES } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "../annotations/model";
import { DROPDOWN_GROUPS, MENU_GROUPS } from "../tools/catalogue";
import { SHOW_DOCUMENT_END_EVENT as VIEW_END_EVENT } from "../viewer/ContinuousView";
import { SHOW_DOCUMENT_END_EVENT } from "./events";
import { ACTIONS, getAction, isAvailable, runAction } from "./registry";

const PATH = "/d/a.pdf";

describe("the action registry", () => {
  it("names every grouped tool, and every available entry has its label in every language", () => {
    for (const id of [...MENU_GROUPS.flat(), ...DROPDOWN_GROUPS.flat()]) expect(getAction(id), id).toBeDefined();
    for (const entry of ACTIONS.values()) {
      if (!isAvailable(entry)) continue;
      const keys = [entry.label, entry.dropdownLabel, entry.help?.label, entry.card?.description];
      for (const lang of Object.keys(TABLES)) {
        for (const key of keys)
          if (key) expect(i18n.exists(key, { lng: lang }), `${entry.id}: ${key} (${lang})`).toBe(true);
      }
    }
  });

  it("sends End's event under the name the continuous view answers", () => {
    expect(SHOW_DOCUMENT_END_EVENT).toBe(VIEW_END_EVENT);
  });

  it("runs nothing that is not built, not enabled or needs a missing document", async () => {
    await resetStoreWithTabs([]);
    const sent: unknown[] = [];
    const onMenu = (e: Event) => sent.push((e as CustomEvent).detail);
    window.addEventListener("quiva-menu", onMenu);
    try {
      expect(runAction("no-such-action")).toBe(false);
      expect(runAction("ocr")).toBe(false);
      expect(runAction("split")).toBe(false);
      expect(runAction("merge")).toBe(true);
    } finally {
      window.removeEventListener("quiva-menu", onMenu);
    }
    expect(sent).toEqual(["merge"]);
  });

  describe("Escape", () => {
    let id: string;
    beforeEach(async () => {
      await resetStoreWithTabs([PATH]);
      useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
      useAnnotationStore.getState().setActiveFile(PATH);
      const record = createAnnotation(
        "rectangle",
        { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 } },
        DEFAULT_TOOL_PREFERENCES,
      );
      id = record.id;
      useAnnotationStore.getState().addAnnotation(record);
    });

    it("clears the selection first, closes the search bar next, and only then the file", () => {
      act(() => {
        useAnnotationStore.getState().selectAnnotation(id);
        useAppStore.getState().toggleSearch();
      });
      const steps: [string | null, boolean, string | null][] = [];
      for (let i = 0; i < 3; i++) {
        act(() => void runAction("escape"));
        const s = useAppStore.getState();
        steps.push([useAnnotationStore.getState().selectedId, s.searchOpen, s.currentFile]);
      }
      expect(steps).toEqual([
        [null, true, PATH],
        [null, false, PATH],
        [null, false, null],
      ]);
    });
  });
});
