import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { IconButton, type IconButtonProps } from "./IconButton";

function show(props: Partial<IconButtonProps> = {}) {
  const onClick = vi.fn();
  render(
    <Tooltip.Provider delayDuration={0}>
      <IconButton look="toolbar" label="Zoom in" onClick={onClick} {...props}>
        <svg aria-hidden="true" />
      </IconButton>
    </Tooltip.Provider>,
  );
  return { onClick, button: screen.getByRole("button", { name: "Zoom in" }) };
}

/** Keyboard focus opens a Radix tooltip at once; its text is repeated in a hidden live region. */
async function tooltipAfterFocus(button: HTMLElement): Promise<string | null> {
  await act(async () => {
    button.focus();
  });
  return screen.queryByRole("tooltip")?.textContent ?? null;
}

describe("IconButton", () => {
  it("is a plain button named by its label, with the label as its tooltip", async () => {
    const { button, onClick } = show();
    expect(button).toHaveAttribute("type", "button");
    expect(button).not.toHaveAttribute("aria-pressed");
    expect(await tooltipAfterFocus(button)).toBe("Zoom in");
    await userEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it.each([
    { pressed: true, shown: "true" },
    { pressed: false, shown: "false" },
  ])("as a toggle shows aria-pressed=$shown", ({ pressed, shown }) => {
    expect(show({ pressed }).button).toHaveAttribute("aria-pressed", shown);
  });

  it("ignores clicks while disabled", async () => {
    const { button, onClick } = show({ disabled: true });
    expect(button).toBeDisabled();
    await userEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("takes a tooltip text of its own", async () => {
    const own = show({ tooltip: "Alignment: left" });
    expect(await tooltipAfterFocus(own.button)).toBe("Alignment: left");
  });

  it("hovering one button after another shows the tooltip of the one under the pointer", async () => {
    render(
      <Tooltip.Provider delayDuration={0}>
        {["Pagina precedente (←)", "Pagina successiva (→)", "Riduci zoom (Ctrl+-)"].map((label) => (
          <IconButton key={label} look="toolbar" label={label}>
            <svg aria-hidden="true" />
          </IconButton>
        ))}
      </Tooltip.Provider>,
    );
    const user = userEvent.setup();
    for (const label of [
      "Pagina precedente (←)",
      "Pagina successiva (→)",
      "Riduci zoom (Ctrl+-)",
      "Pagina precedente (←)",
    ]) {
      await user.hover(screen.getByRole("button", { name: label }));
      await waitFor(() => expect(screen.queryAllByRole("tooltip").map((tip) => tip.textContent)).toEqual([label]));
    }
    await user.unhover(screen.getByRole("button", { name: "Pagina precedente (←)" }));
    await waitFor(() => expect(screen.queryByRole("tooltip")).toBeNull());
  });

  it("without a tooltip keeps the native title it is given", async () => {
    const { button } = show({ tooltip: false, title: "Zoom in" });
    expect(button).toHaveAttribute("title", "Zoom in");
    expect(await tooltipAfterFocus(button)).toBeNull();
  });
});
