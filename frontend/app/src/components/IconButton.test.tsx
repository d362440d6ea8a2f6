import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen } from "@testing-library/react";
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

  it("without a tooltip keeps the native title it is given", async () => {
    const { button } = show({ tooltip: false, title: "Zoom in" });
    expect(button).toHaveAttribute("title", "Zoom in");
    expect(await tooltipAfterFocus(button)).toBeNull();
  });
});
