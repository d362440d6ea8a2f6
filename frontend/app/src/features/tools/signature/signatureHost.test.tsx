import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { resetStoreWithTabs } from "../../../test/testStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import { dispatchMenuCommand } from "../../tools/catalogue";
import { ToolDialogHost } from "../../tools/ToolDialogHost";

const renderHost = () =>
  render(
    <Tooltip.Provider>
      <ToolDialogHost />
    </Tooltip.Provider>,
  );
const dialog = () => screen.queryByRole("dialog", { name: "Firma" });

beforeEach(async () => {
  await resetStoreWithTabs(["/d/a.pdf"]);
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  useAnnotationStore.getState().setActiveFile("/d/a.pdf");
});

describe("opening the signature dialog", () => {
  it("the menu's signature id opens it; closing discards what was drawn", async () => {
    renderHost();
    act(() => dispatchMenuCommand("signature"));
    await userEvent.click(await screen.findByRole("button", { name: "Scrivi" }));
    await userEvent.type(screen.getByRole("textbox"), "Anna");
    await userEvent.click(screen.getByRole("button", { name: "Annulla" }));
    expect(dialog()).toBeNull();
    act(() => dispatchMenuCommand("signature"));
    // A fresh dialog: the draw tab, no name.
    expect(await screen.findByRole("button", { name: "Disegna" })).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(screen.getByRole("button", { name: "Scrivi" }));
    expect(screen.getByRole("textbox")).toHaveValue("");
  });

  it("an area dragged with the signature tool opens it, and closing clears the area", async () => {
    renderHost();
    expect(dialog()).toBeNull();
    act(() =>
      useAnnotationStore.getState().setPendingSignatureArea({ x: 0.1, y: 0.2, width: 0.3, height: 0.05, pageIndex: 2 }),
    );
    expect(await screen.findByRole("dialog", { name: "Firma" })).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(dialog()).toBeNull();
    expect(useAnnotationStore.getState().pendingSignatureArea).toBeNull();
  });
});
